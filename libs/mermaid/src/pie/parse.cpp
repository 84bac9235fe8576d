// Pie chart text: a header "pie", optionally followed by "showData" and "title ...", then title,
// accessibility and slice lines ("label" : value).
#include <charconv>
#include <cmath>

#include "pie/pie.h"
#include "source.h"
#include "text.h"

namespace nimbet::mermaid {
namespace {

// Bounds the legend; 16 KiB of the shortest slice lines holds fewer than 3,000 slices.
constexpr std::size_t kMaxSlices = 5'000;

bool take_word(std::string_view& text, std::string_view word) {
  if (!text.starts_with(word)) return false;
  const std::string_view rest = text.substr(word.size());
  if (!rest.empty() && !is_white_space(static_cast<unsigned char>(rest.front())) &&
      rest.front() != ':' && rest.front() != ';')
    return false;
  text = trim(rest);
  return true;
}

// "accTitle: text" and "accDescr: text"; a braced description may span lines.
bool accessibility_line(std::string_view line, LineReader& lines, PieChart& chart, bool& failed) {
  std::string_view rest = line;
  if (take_word(rest, "accTitle")) {
    if (rest.empty() || rest.front() != ':') return failed = true;
    chart.accessible_title = std::string(trim(rest.substr(1)));
    return true;
  }
  if (!take_word(rest, "accDescr")) return false;
  if (!rest.empty() && rest.front() == ':') {
    chart.accessible_description = std::string(trim(rest.substr(1)));
    return true;
  }
  if (rest.empty() || rest.front() != '{') return failed = true;
  rest = trim(rest.substr(1));
  std::string description;
  for (;;) {
    const auto close = rest.find('}');
    if (!description.empty() && !trim(rest.substr(0, close)).empty()) description += '\n';
    description += trim(rest.substr(0, close));
    if (close != std::string_view::npos) break;
    const auto next = lines.next();
    if (!next) return failed = true;
    rest = *next;
  }
  chart.accessible_description = description;
  return true;
}

std::optional<double> slice_value(std::string_view text) {
  // Digits with an optional fraction; a sign, an exponent or anything after it is an error.
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

}  // namespace

tl::expected<PieChart, Error> parse_pie(std::string_view source) {
  PieChart chart;
  const auto offset = header_offset(source);
  if (!offset) return tl::unexpected(Error::NoDiagram);
  LineReader lines(source.substr(*offset));
  std::string_view header = trim(*lines.next());
  if (!take_word(header, "pie")) return tl::unexpected(Error::Syntax);
  if (take_word(header, "showData")) chart.show_data = true;
  if (take_word(header, "title")) {
    chart.title = std::string(header);
    header = {};
  }
  if (!header.empty() && header != ";") return tl::unexpected(Error::Syntax);

  while (const auto raw = lines.next()) {
    if (is_blank_or_comment(*raw)) continue;
    std::string_view line = trim(*raw);
    if (line.back() == ';') line = trim(line.substr(0, line.size() - 1));
    std::string_view rest = line;
    if (take_word(rest, "title")) {
      chart.title = std::string(rest);
      continue;
    }
    if (line == "showData") {
      chart.show_data = true;
      continue;
    }
    bool failed = false;
    if (accessibility_line(line, lines, chart, failed)) {
      if (failed) return tl::unexpected(Error::Syntax);
      continue;
    }
    if (line.front() != '"') return tl::unexpected(Error::Syntax);
    const auto close = line.find('"', 1);
    if (close == std::string_view::npos) return tl::unexpected(Error::Syntax);
    const std::string label = decode_entities(line.substr(1, close - 1));
    rest = trim(line.substr(close + 1));
    if (rest.empty() || rest.front() != ':') return tl::unexpected(Error::Syntax);
    const auto value = slice_value(trim(rest.substr(1)));
    if (!value) return tl::unexpected(Error::Syntax);
    bool known = false;
    for (const auto& slice : chart.slices) known = known || slice.label == label;
    if (known) continue;
    if (chart.slices.size() == kMaxSlices) return tl::unexpected(Error::TooLarge);
    chart.slices.push_back(PieSlice{label, *value});
  }
  return chart;
}

}  // namespace nimbet::mermaid
