// Quadrant chart text: a header "quadrantChart", then title, x-axis, y-axis, quadrant-1 to
// quadrant-4, classDef, point ("Name:::class: [x, y] radius: 6, color: #f00") and accessibility
// statements, one per line.
#include <charconv>
#include <cmath>

#include "nimbet/decimal/read.h"
#include "quadrant/model.h"
#include "style.h"
#include "text.h"

namespace nimbet::mermaid::quadrant {
namespace {

tl::unexpected<std::string> problem(std::string what) { return tl::unexpected(std::move(what)); }

std::string_view without_semicolon(std::string_view text) {
  return text.ends_with(';') ? trim(text.substr(0, text.size() - 1)) : text;
}

// Digits with an optional fraction: no sign, no exponent.
std::optional<double> plain_number(std::string_view text) {
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  return decimal::read_whole(text, decimal::Format::Fixed);
}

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

// "Low --> High", "Low -->" or "Low": the two ends of an axis.
tl::expected<std::pair<std::string, std::string>, std::string> axis_ends(std::string_view text) {
  const auto arrow = text.find("-->");
  auto first = text_of(arrow == std::string_view::npos ? text : text.substr(0, arrow));
  if (!first) return tl::unexpected(first.error());
  std::string second;
  if (arrow != std::string_view::npos) {
    auto end = text_of(text.substr(arrow + 3));
    if (!end) return tl::unexpected(end.error());
    second = std::move(*end);
  }
  return std::pair{std::move(*first), std::move(second)};
}

// "radius: 10, color: #ff3300, stroke-color: #00f, stroke-width: 2px".
tl::expected<PointStyle, std::string> point_style(std::string_view text) {
  PointStyle style;
  for (const auto& item : comma_list(text)) {
    const auto colon = item.find(':');
    if (colon == std::string::npos) return problem("style " + quoted_excerpt(item) + " has no \":\"");
    const std::string_view name = trim(std::string_view(item).substr(0, colon));
    std::string_view value = trim(std::string_view(item).substr(colon + 1));
    const auto bad = [&] {
      return problem("style " + quoted_excerpt(name) + " has the bad value " + quoted_excerpt(value));
    };
    if (name == "radius" || name == "stroke-width") {
      if (name == "stroke-width" && value.ends_with("px")) value = trim(value.substr(0, value.size() - 2));
      const auto number = plain_number(value);
      if (!number) return bad();
      (name == "radius" ? style.radius : style.stroke_width) = std::min(*number, kMaxPointSize);
    } else if (name == "color" || name == "stroke-color") {
      const auto color = parse_css_color(value);
      if (!color) return bad();
      (name == "color" ? style.color : style.stroke_color) = *color;
    } else {
      return problem("unknown point style " + quoted_excerpt(name));
    }
  }
  return style;
}

// A coordinate as Mermaid reads them: 0 to 1 written as "0", "1", "0.25", "1.0" or ".5".
std::optional<double> coordinate(std::string_view text) {
  text = trim(text);
  const auto value = plain_number(text);
  if (!value || *value > 1) return std::nullopt;
  return value;
}

}  // namespace

void PointStyle::apply(const PointStyle& later) {
  if (later.radius) radius = later.radius;
  if (later.color) color = later.color;
  if (later.stroke_color) stroke_color = later.stroke_color;
  if (later.stroke_width) stroke_width = later.stroke_width;
}

PointStyle Chart::style_of(const Point& point) const {
  PointStyle style;
  if (!point.class_name.empty())
    for (const auto& [name, class_style] : class_defs)
      if (name == point.class_name) {
        style = class_style;
        break;
      }
  style.apply(point.style);
  return style;
}

tl::expected<Chart, Failure> parse(std::string_view source) {
  Chart chart;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  std::string_view rest = without_semicolon(header->text);
  if (!take_keyword(rest, "quadrantChart"))
    return tl::unexpected(reader.failure(*header, "expected \"quadrantChart\""));
  if (!rest.empty())
    return tl::unexpected(reader.failure(*header, "unexpected " + quoted_excerpt(rest) + " after quadrantChart"));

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
      // Mermaid shows a quadrant chart's title as written, quotes and all.
      chart.title = decode_entities(rest);
    } else if (const bool x = take_keyword(rest, "x-axis"); x || take_keyword(rest, "y-axis")) {
      auto ends = axis_ends(rest);
      if (!ends) return fail(*line, std::string(x ? "x-axis: " : "y-axis: ") + ends.error());
      (x ? chart.x_left : chart.y_bottom) = std::move(ends->first);
      (x ? chart.x_right : chart.y_top) = std::move(ends->second);
    } else if (rest.starts_with("quadrant-") && rest.size() >= 10 && rest[9] >= '1' && rest[9] <= '4' &&
               take_keyword(rest, std::string_view(line->text).substr(0, 10))) {
      auto text = text_of(rest);
      if (!text) return fail(*line, text.error());
      chart.quadrants[static_cast<std::size_t>(line->text[9] - '1')] = std::move(*text);
    } else if (take_keyword(rest, "classDef")) {
      const auto space = rest.find_first_of(" \t");
      if (rest.empty() || space == std::string_view::npos) return fail(*line, "classDef without a name and styles");
      const std::string name(rest.substr(0, space));
      const auto style = point_style(trim(rest.substr(space)));
      if (!style) return fail(*line, style.error());
      if (chart.class_defs.size() == kMaxClassDefs) return tl::unexpected(Error::TooLarge);
      chart.class_defs.emplace_back(name, *style);
    } else {
      // A point: "Name: [x, y]" with an optional ":::class" after the name and styles after "]".
      Point point;
      std::string_view after_name;
      if (!rest.empty() && rest.front() == '"') {
        std::string_view tail = rest;
        const auto quoted = take_quoted(tail);
        if (!quoted) return fail(*line, "point name without its closing quote");
        point.name = decode_entities(*quoted);
        after_name = tail;
      } else {
        const auto bracket = rest.find('[');
        const auto colon = rest.substr(0, bracket).rfind(':');
        if (bracket == std::string_view::npos || colon == std::string_view::npos)
          return fail(*line, "unknown statement " + quoted_excerpt(line->text));
        std::string_view name = trim(rest.substr(0, colon));
        after_name = rest.substr(colon);
        // "Name:::class": the colon found is the last of ":::class:".
        if (const auto marker = name.find(":::"); marker != std::string_view::npos) {
          point.class_name = std::string(trim(name.substr(marker + 3)));
          name = trim(name.substr(0, marker));
        }
        point.name = decode_entities(name);
      }
      if (after_name.starts_with(":::")) {
        after_name.remove_prefix(3);
        const auto colon = after_name.find(':');
        if (colon == std::string_view::npos) return fail(*line, "expected \":\" and [x, y] after the point's class");
        point.class_name = std::string(trim(after_name.substr(0, colon)));
        after_name = after_name.substr(colon);
      }
      if (!after_name.starts_with(':')) return fail(*line, "expected \":\" and [x, y] after the point's name");
      after_name = trim(after_name.substr(1));
      const auto close = after_name.find(']');
      if (!after_name.starts_with('[') || close == std::string_view::npos)
        return fail(*line, "expected [x, y] after the point's name");
      const std::string_view inside = after_name.substr(1, close - 1);
      const auto comma = inside.find(',');
      if (comma == std::string_view::npos) return fail(*line, "expected [x, y] after the point's name");
      const auto px = coordinate(inside.substr(0, comma)), py = coordinate(inside.substr(comma + 1));
      if (!px || !py)
        return fail(*line, "point coordinates " + quoted_excerpt(after_name.substr(0, close + 1)) +
                               " are not two numbers from 0 to 1");
      point.x = *px;
      point.y = *py;
      const auto style = point_style(trim(after_name.substr(close + 1)));
      if (!style) return fail(*line, style.error());
      point.style = *style;
      if (chart.points.size() == kMaxPoints) return tl::unexpected(Error::TooLarge);
      chart.points.push_back(std::move(point));
    }
  }
  return chart;
}

}  // namespace nimbet::mermaid::quadrant
