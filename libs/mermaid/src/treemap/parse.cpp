// Treemap text: a header "treemap" (or "treemap-beta"), then items one per line, nested by
// indentation: a section is a quoted name ("Costs" or 'Costs'), a leaf a quoted name, ":" or ","
// and a value ("Rent": 1,200). Either may end in ":::class"; "classDef name styles" declares the
// classes, and title and accessibility lines may come anywhere.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "nimbet/decimal/read.h"
#include "text.h"
#include "treemap/model.h"

namespace nimbet::mermaid::treemap {
namespace {

bool is_name_character(char c, bool first) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (!first && c >= '0' && c <= '9');
}

bool is_class_name(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!is_name_character(text[i], i == 0)) return false;
  return true;
}

// Digits with an optional fraction; commas and underscores between them group thousands.
std::optional<double> leaf_value(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c == ',' || c == '_') continue;
    if ((c < '0' || c > '9') && c != '.') return std::nullopt;
    digits += c;
  }
  if (digits.empty()) return std::nullopt;
  return decimal::read_whole(digits, decimal::Format::Fixed);
}

}  // namespace

tl::expected<Diagram, Failure> parse(std::string_view source) {
  Diagram diagram;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  std::string_view rest = header->text;
  if (!take_keyword(rest, "treemap-beta") && !take_keyword(rest, "treemap"))
    return tl::unexpected(reader.failure(*header, "expected \"treemap\" or \"treemap-beta\""));
  if (!rest.empty())
    return tl::unexpected(reader.failure(*header, "unexpected " + quoted_excerpt(rest) + " after the header"));

  std::vector<std::pair<std::size_t, std::size_t>> open;  // indentation and item of each open section
  while (const auto line = reader.next()) {
    if (const auto shared = reader.shared_statement(*line, diagram.accessibility, &diagram.title)) {
      if (!*shared) return tl::unexpected(shared->error());
      continue;
    }
    rest = line->text;
    if (take_keyword(rest, "classDef")) {
      const std::size_t space = std::min(rest.find_first_of(" \t"), rest.size());
      const std::string_view name = rest.substr(0, space);
      if (!is_class_name(name))
        return tl::unexpected(reader.failure(*line, "classDef needs a class name, found " + quoted_excerpt(name)));
      std::string_view styles = trim(rest.substr(space));
      if (styles.ends_with(';')) styles = trim(styles.substr(0, styles.size() - 1));
      diagram.class_defs.emplace_back(std::string(name), parse_style(styles));
      continue;
    }
    const char quote = rest.front();
    if (quote != '"' && quote != '\'')
      return tl::unexpected(reader.failure(
          *line, "expected a quoted section or leaf name, found " + quoted_excerpt(rest)));
    const std::size_t close = rest.find(quote, 1);
    if (close == std::string_view::npos)
      return tl::unexpected(reader.failure(*line, "name without its closing quote"));
    Item item;
    item.name = std::string(rest.substr(1, close - 1));
    rest = trim(rest.substr(close + 1));
    std::string_view class_part;
    if (const std::size_t mark = rest.find(":::"); mark != std::string_view::npos) {
      class_part = trim(rest.substr(mark + 3));
      rest = trim(rest.substr(0, mark));
      if (!is_class_name(class_part))
        return tl::unexpected(reader.failure(*line, "expected a class name after \":::\", found " +
                                                        quoted_excerpt(class_part)));
      item.class_name = std::string(class_part);
    }
    if (!rest.empty()) {
      if (rest.front() != ':' && rest.front() != ',')
        return tl::unexpected(reader.failure(*line, "unexpected " + quoted_excerpt(rest) + " after the name"));
      const std::string_view value_text = trim(rest.substr(1));
      const auto value = leaf_value(value_text);
      if (!value)
        return tl::unexpected(reader.failure(
            *line, "leaf value " + quoted_excerpt(value_text) + " is not a number of 0 or more"));
      item.leaf = true;
      item.value = *value;
    }

    while (!open.empty() && open.back().first >= line->indent) open.pop_back();
    if (diagram.items.size() == kMaxItems || open.size() == kMaxDepth) return tl::unexpected(Error::TooLarge);
    const std::size_t index = diagram.items.size();
    if (open.empty()) {
      diagram.roots.push_back(index);
    } else {
      Item& parent = diagram.items[open.back().second];
      if (parent.leaf)
        return tl::unexpected(reader.failure(
            *line, "leaf " + quoted_excerpt(parent.name) + " has a value and cannot hold items"));
      parent.children.push_back(index);
    }
    open.emplace_back(line->indent, index);
    diagram.items.push_back(std::move(item));
  }
  // Items come before the items they hold, so one backward pass sums every section.
  for (std::size_t i = diagram.items.size(); i-- > 0;) {
    Item& item = diagram.items[i];
    if (item.leaf) continue;
    item.value = 0;
    for (const std::size_t child : item.children) item.value += diagram.items[child].value;
    if (!std::isfinite(item.value)) return tl::unexpected(Failure{Error::TooLarge, 0, "the values add up beyond any number"});
  }
  double total = 0;
  for (const std::size_t root : diagram.roots) total += diagram.items[root].value;
  if (!std::isfinite(total)) return tl::unexpected(Failure{Error::TooLarge, 0, "the values add up beyond any number"});
  return diagram;
}

}  // namespace nimbet::mermaid::treemap
