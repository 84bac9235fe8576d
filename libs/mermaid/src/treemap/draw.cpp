// Drawing a treemap: sections as translucent frames with their name and total in a header band,
// leaves as boxes in their section's colour with the name and value set as large as the box allows.
#include <algorithm>
#include <cmath>

#include "chart.h"
#include "diagrams.h"
#include "palette.h"
#include "svg.h"
#include "text.h"
#include "treemap/layout.h"
#include "treemap/model.h"

namespace nimbet::mermaid::treemap {
namespace {

// Mermaid's plot; a treemap of many leaves grows taller so that each keeps some room.
constexpr double kPlotWidth = 980.0;
constexpr double kMinPlotHeight = 355.0;
constexpr double kAreaPerLeaf = 3'000.0;
constexpr double kMaxPlotHeight = 20'000.0;
constexpr double kHeaderInset = 6.0;      // the header's texts from the frame's sides
constexpr double kLeafInset = 4.0;        // a leaf's text from its sides
constexpr double kLargestLeafFont = 38.0;
constexpr double kSmallestLeafFont = 8.0;
constexpr double kValueFontShare = 0.6;   // a leaf's value beside the size of its name
constexpr double kSectionOpacity = 0.6;
constexpr double kLeafOpacity = 0.3;
constexpr double kLeafOutline = 3.0;
constexpr double kSectionOutline = 2.0;

Color with_alpha(Color color, double alpha) {
  color.a = static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.0, 1.0) * color.a));
  return color;
}

Color darker(Color color) {
  const auto scale = [](std::uint8_t c) { return static_cast<std::uint8_t>(std::lround(c * 0.75)); };
  return Color{scale(color.r), scale(color.g), scale(color.b), color.a};
}

// "1,234.5": thousands grouped, as Mermaid shows totals.
std::string grouped(double value) {
  std::string text = format_number(value);
  const std::size_t start = text.front() == '-' ? 1 : 0;
  std::size_t point = std::min(text.find('.'), text.size());
  while (point > start + 3) {
    point -= 3;
    text.insert(point, 1, ',');
  }
  return text;
}

// `text` cut at a character so that it fits `width` at `font_size`, marked with an ellipsis.
std::string fitted(std::string_view text, double width, double font_size) {
  if (text_width(text, font_size) <= width) return std::string(text);
  const double room = width - text_width("…", font_size);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t next = at;
    next_code_point(text, next);
    if (text_width(text.substr(0, next), font_size) > room) break;
    at = next;
  }
  if (at == 0) return {};
  std::string out(text.substr(0, at));
  out.append("…");
  return out;
}

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto diagram = parse(source);
  if (!diagram) return tl::unexpected(diagram.error());
  SvgDocument document(theme, "treemap");
  SvgWriter& svg = document.body();
  const auto palette = chart_palette(theme);

  std::size_t leaves = 0;
  for (const Item& item : diagram->items) leaves += item.leaf ? 1 : 0;
  const double plot_height = std::clamp(static_cast<double>(leaves) * kAreaPerLeaf / kPlotWidth,
                                        kMinPlotHeight, kMaxPlotHeight);
  const std::vector<Box> boxes = lay_out(*diagram, kPlotWidth, plot_height);
  const double width = std::max(kPlotWidth, text_width(diagram->title, theme.title_font_size));
  const double top = title_height(diagram->title, theme.title_font_size);
  draw_title(svg, width / 2, diagram->title, theme.title_font_size, theme.text_color);

  // Each section takes the next colour of the palette, and so does a leaf that no section holds;
  // other leaves take their section's. Items come before the items they hold.
  std::vector<Color> colours(diagram->items.size());
  std::vector<bool> held(diagram->items.size(), false);
  std::size_t next_colour = 0;
  for (std::size_t i = 0; i < diagram->items.size(); ++i) {
    const Item& item = diagram->items[i];
    if (!item.leaf || !held[i]) colours[i] = palette_color(palette, next_colour++);
    for (const std::size_t child : item.children) {
      held[child] = true;
      colours[child] = colours[i];
    }
  }

  svg.start("g").attr("transform", "translate(" + format_number((width - kPlotWidth) / 2) + " " + format_number(top) + ")").open();
  for (std::size_t i = 0; i < diagram->items.size(); ++i) {
    const Item& item = diagram->items[i];
    const Box& box = boxes[i];
    const StyleOverrides style = resolved_style(diagram->class_defs,
        item.class_name.empty() ? std::vector<std::string>{} : std::vector<std::string>{item.class_name}, {});
    const Color text_color = style.text_color.value_or(theme.text_color);
    svg.group(item.leaf ? "leaf" : "section").attr("data-name", item.name).attr("data-value", format_number(item.value))
        .attr("data-x", box.x).attr("data-y", box.y).attr("data-width", box.width).attr("data-height", box.height).open();
    if (!item.leaf) {
      svg.start("rect").attr("x", box.x).attr("y", box.y).attr("width", box.width).attr("height", box.height)
          .attr("fill", style.fill.value_or(with_alpha(colours[i], kSectionOpacity)))
          .attr("stroke", style.stroke.value_or(darker(colours[i])))
          .attr("stroke-width", style.stroke_width.value_or(kSectionOutline)).empty();
      const std::string total = grouped(item.value);
      const double total_width = text_width(total, theme.small_font_size);
      const double middle = box.y + kSectionHeader / 2;
      const double room = box.width - 2 * kHeaderInset;
      const std::string name = fitted(item.name, room - total_width - kHeaderInset, theme.label_font_size);
      if (box.height >= kSectionHeader && !name.empty()) {
        svg.start("text").attr("x", box.x + kHeaderInset).attr("y", middle + theme.label_font_size * 0.35)
            .attr("font-size", theme.label_font_size).attr("font-weight", "bold").attr("fill", text_color)
            .open().text(name).end("text");
      }
      if (box.height >= kSectionHeader && total_width <= room) {
        svg.start("text").attr("x", box.x + box.width - kHeaderInset).attr("y", middle + theme.small_font_size * 0.35)
            .attr("font-size", theme.small_font_size).attr("font-style", "italic").attr("fill", text_color)
            .attr("text-anchor", "end").open().text(total).end("text");
      }
    } else {
      svg.start("rect").attr("x", box.x).attr("y", box.y).attr("width", box.width).attr("height", box.height)
          .attr("fill", style.fill.value_or(with_alpha(colours[i], kLeafOpacity)))
          .attr("stroke", style.stroke.value_or(colours[i]))
          .attr("stroke-width", style.stroke_width.value_or(kLeafOutline)).empty();
      // The name as large as fits, the value below it when there is room for both.
      const double room_width = box.width - 2 * kLeafInset, room_height = box.height - 2 * kLeafInset;
      const double cells = std::max(1.0, text_width(item.name, 1.0));
      const double size = std::min({kLargestLeafFont, room_width / cells, room_height / 1.2});
      const std::string value = grouped(item.value);
      const double value_size = std::max(kSmallestLeafFont, size * kValueFontShare);
      const bool show_value = size >= kSmallestLeafFont && size * 1.2 + value_size * 1.2 <= room_height &&
                              text_width(value, value_size) <= room_width;
      const double cx = box.x + box.width / 2, cy = box.y + box.height / 2;
      const double name_y = show_value ? cy - value_size * 0.6 : cy;
      if (size >= kSmallestLeafFont)
        draw_text(svg, cx, name_y, item.name, size, text_color);
      if (show_value)
        draw_text(svg, cx, name_y + size * 0.6 + value_size * 0.7, value, value_size, text_color);
    }
    svg.end("g");
  }
  svg.end("g");
  const auto& accessibility = diagram->accessibility;
  const std::string& title = !accessibility.title.empty() ? accessibility.title : diagram->title;
  return std::move(document).finish(width, top + plot_height, title, accessibility.description);
}

}  // namespace nimbet::mermaid::treemap
