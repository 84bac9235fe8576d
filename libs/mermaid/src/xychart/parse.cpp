// XY chart text: a header "xychart" or "xychart-beta", optionally "horizontal" or "vertical", then
// title, x-axis, y-axis, bar, line and accessibility statements, one per line.
#include <charconv>
#include <cmath>

#include "nimbet/decimal/read.h"
#include "svg.h"
#include "text.h"
#include "xychart/model.h"

namespace nimbet::mermaid::xychart {
namespace {

tl::unexpected<std::string> problem(std::string what) { return tl::unexpected(std::move(what)); }

// An optional sign, digits with an optional fraction, or a fraction alone: no exponent, no words.
std::optional<double> number(std::string_view text) {
  text = trim(text);
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
  for (char c : digits)
    if ((c < '0' || c > '9') && c != '.') return std::nullopt;
  const bool negative = text.front() == '-';
  const std::optional<double> value = decimal::read_whole(digits, decimal::Format::Fixed);
  if (!value) return std::nullopt;
  return negative ? -*value : *value;
}

std::string_view without_semicolon(std::string_view text) {
  return text.ends_with(';') ? trim(text.substr(0, text.size() - 1)) : text;
}

// A title or category as written: quoted text loses its quotes; entity codes are decoded.
tl::expected<std::string, std::string> text_of(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '"') {
    std::string_view rest = text;
    const auto quoted = take_quoted(rest);
    if (!quoted) return problem("text without its closing quote");
    if (!rest.empty()) return problem("unexpected " + quoted_excerpt(rest) + " after a quoted text");
    return decode_entities(*quoted);
  }
  return decode_entities(text);
}

// "[a, "b c", 3]": the items between the brackets, split at commas outside quotes.
tl::expected<std::vector<std::string_view>, std::string> bracketed_items(std::string_view text) {
  text = trim(text);
  if (text.empty() || text.front() != '[') return problem("expected \"[\"");
  if (text.back() != ']') return problem("list without its closing \"]\"");
  const std::string_view inside = text.substr(1, text.size() - 2);
  std::vector<std::string_view> items;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i <= inside.size(); ++i) {
    if (i < inside.size() && inside[i] == '"') quoted = !quoted;
    if (i == inside.size() || (!quoted && inside[i] == ',')) {
      items.push_back(trim(inside.substr(start, i - start)));
      start = i + 1;
    }
  }
  if (quoted) return problem("list item without its closing quote");
  if (items.size() == 1 && items.front().empty()) items.clear();
  for (const auto item : items)
    if (item.empty()) return problem("empty item in a list");
  return items;
}

// "min --> max" at the end of `text`: the range, and `text` becomes what stands before it.
tl::expected<std::optional<Range>, std::string> trailing_range(std::string_view& text) {
  const auto arrow = text.rfind("-->");
  if (arrow == std::string_view::npos) return std::nullopt;
  const std::string_view max_text = trim(text.substr(arrow + 3));
  std::string_view before = trim(text.substr(0, arrow));
  const auto space = before.find_last_of(" \t");
  const std::string_view min_text = space == std::string_view::npos ? before : before.substr(space + 1);
  const auto min = number(min_text), max = number(max_text);
  if (!min || !max)
    return problem("axis range " + quoted_excerpt(trim(text.substr(before.size() - min_text.size()))) +
                          " is not \"number --> number\"");
  if (*min > *max)
    return problem("axis range runs from " + format_number(*min) + " down to " + format_number(*max));
  text = space == std::string_view::npos ? std::string_view{} : trim(before.substr(0, space));
  return Range{*min, *max};
}

}  // namespace

tl::expected<Chart, Failure> parse(std::string_view source) {
  Chart chart;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  std::string_view rest = without_semicolon(header->text);
  if (!take_keyword(rest, "xychart-beta") && !take_keyword(rest, "xychart"))
    return tl::unexpected(reader.failure(*header, "expected \"xychart\""));
  if (take_keyword(rest, "horizontal"))
    chart.horizontal = true;
  else
    take_keyword(rest, "vertical");
  if (!rest.empty())
    return tl::unexpected(reader.failure(*header, "unexpected " + quoted_excerpt(rest) + " after xychart"));

  const auto fail = [&](const SourceLine& line, std::string what) {
    return tl::unexpected(reader.failure(line, std::move(what)));
  };
  while (auto line = reader.next()) {
    line->text = without_semicolon(line->text);
    if (line->text.empty()) continue;
    if (const auto shared = reader.shared_statement(*line, chart.accessibility)) {
      if (!*shared) return tl::unexpected(shared->error());
      continue;
    }
    rest = line->text;
    if (take_keyword(rest, "title")) {
      auto title = text_of(rest);
      if (!title) return fail(*line, title.error());
      chart.title = std::move(*title);
    } else if (take_keyword(rest, "x-axis")) {
      XAxis axis;
      // A quoted title may hold a bracket; the list starts after it.
      std::size_t list_at = 0;
      if (!rest.empty() && rest.front() == '"') {
        const auto close = rest.find('"', 1);
        list_at = close == std::string_view::npos ? std::string_view::npos : rest.find('[', close);
      } else {
        list_at = rest.find('[');
      }
      if (list_at != std::string_view::npos) {
        const auto items = bracketed_items(rest.substr(list_at));
        if (!items) return fail(*line, "x-axis categories: " + items.error());
        if (items->empty()) return fail(*line, "x-axis categories: the list is empty");
        if (items->size() > kMaxCategories) return tl::unexpected(Error::TooLarge);
        for (const auto item : *items) {
          auto category = text_of(item);
          if (!category) return fail(*line, "x-axis category: " + category.error());
          axis.categories.push_back(std::move(*category));
        }
        rest = trim(rest.substr(0, list_at));
      } else {
        auto range = trailing_range(rest);
        if (!range) return fail(*line, range.error());
        axis.range = *range;
      }
      auto title = text_of(rest);
      if (!title) return fail(*line, "x-axis title: " + title.error());
      axis.title = std::move(*title);
      chart.x = std::move(axis);
    } else if (take_keyword(rest, "y-axis")) {
      YAxis axis;
      auto range = trailing_range(rest);
      if (!range) return fail(*line, range.error());
      axis.range = *range;
      auto title = text_of(rest);
      if (!title) return fail(*line, "y-axis title: " + title.error());
      axis.title = std::move(*title);
      chart.y = std::move(axis);
    } else if (const bool bar = take_keyword(rest, "bar"); bar || take_keyword(rest, "line")) {
      Series series;
      series.type = bar ? SeriesType::Bar : SeriesType::Line;
      const auto bracket = rest.rfind('[');
      if (bracket == std::string_view::npos)
        return fail(*line, std::string(bar ? "bar" : "line") + " without its values in [ ]");
      const auto items = bracketed_items(rest.substr(bracket));
      if (!items) return fail(*line, std::string(bar ? "bar" : "line") + " values: " + items.error());
      if (items->empty()) return fail(*line, std::string(bar ? "bar" : "line") + " values: the list is empty");
      if (items->size() > kMaxValues) return tl::unexpected(Error::TooLarge);
      for (const auto item : *items) {
        const auto value = number(item);
        if (!value) return fail(*line, "value " + quoted_excerpt(item) + " is not a number");
        series.values.push_back(*value);
      }
      auto name = text_of(rest.substr(0, bracket));
      if (!name) return fail(*line, "series name: " + name.error());
      series.name = std::move(*name);
      if (chart.series.size() == kMaxSeries) return tl::unexpected(Error::TooLarge);
      chart.series.push_back(std::move(series));
    } else {
      return fail(*line, "unknown statement " + quoted_excerpt(line->text));
    }
  }
  return chart;
}

}  // namespace nimbet::mermaid::xychart
