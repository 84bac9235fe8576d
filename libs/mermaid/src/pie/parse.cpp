// Pie chart text: a header "pie", optionally followed by "showData" and "title ...", then title,
// accessibility and slice lines ("label" : value), each of which may end in a semicolon.
#include "nimbet/decimal/read.h"
#include "pie/model.h"
#include "text.h"

namespace nimbet::mermaid::pie {
namespace {

std::optional<double> slice_value(std::string_view text) {
  // Digits with an optional fraction; a sign, an exponent or anything after it is an error.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  return decimal::read_whole(text, decimal::Format::Fixed);
}

std::string_view without_semicolon(std::string_view text) {
  return text.ends_with(';') ? trim(text.substr(0, text.size() - 1)) : text;
}

}  // namespace

tl::expected<Chart, Failure> parse(std::string_view source) {
  Chart chart;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  std::string_view rest = header->text;
  if (!take_keyword(rest, "pie")) return tl::unexpected(reader.failure(*header, "expected \"pie\""));
  if (take_keyword(rest, "showData")) chart.show_data = true;
  if (take_keyword(rest, "title")) {
    chart.title = std::string(rest);
    rest = {};
  }
  if (!rest.empty() && rest != ";")
    return tl::unexpected(reader.failure(*header, "unexpected \"" + std::string(rest) + "\" after pie"));

  while (auto line = reader.next()) {
    line->text = without_semicolon(line->text);
    if (line->text.empty()) continue;
    if (const auto shared = reader.shared_statement(*line, chart.accessibility, &chart.title)) {
      if (!*shared) return tl::unexpected(shared->error());
      continue;
    }
    if (line->text == "showData") {
      chart.show_data = true;
      continue;
    }
    rest = line->text;
    const auto quoted = take_quoted(rest);
    if (!quoted) {
      const bool opened = rest.front() == '"';
      return tl::unexpected(reader.failure(
          *line, opened ? "slice label without its closing quote"
                        : "expected a slice (\"label\" : value), found \"" + std::string(rest) + "\""));
    }
    if (rest.empty() || rest.front() != ':')
      return tl::unexpected(reader.failure(*line, "expected \":\" and a value after the slice label"));
    const std::string_view value_text = trim(rest.substr(1));
    const auto value = slice_value(value_text);
    if (!value)
      return tl::unexpected(reader.failure(
          *line, "slice value \"" + std::string(value_text) + "\" is not a number of 0 or more"));
    std::string label = decode_entities(*quoted);
    bool known = false;
    for (const auto& slice : chart.slices) known = known || slice.label == label;
    if (known) continue;
    if (chart.slices.size() == kMaxSlices) return tl::unexpected(Error::TooLarge);
    chart.slices.push_back(Slice{std::move(label), *value});
  }
  return chart;
}

}  // namespace nimbet::mermaid::pie
