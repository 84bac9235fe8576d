#include "chart.h"

#include <algorithm>

namespace nimbet::mermaid {
namespace {

constexpr double kLegendSquare = 18.0;
constexpr double kLegendRowGap = 4.0;
constexpr double kLegendTextGap = 8.0;  // between a square and its text
constexpr double kTitleGap = 16.0;      // between a title and the drawing below it

double legend_row(double font_size) { return std::max(kLegendSquare, font_size * kLineHeight) + kLegendRowGap; }

}  // namespace

Size legend_size(const std::vector<LegendEntry>& entries, double font_size) {
  if (entries.empty()) return {};
  double text = 0;
  for (const auto& entry : entries) text = std::max(text, text_width(entry.text, font_size));
  return Size{kLegendSquare + kLegendTextGap + text,
              static_cast<double>(entries.size()) * legend_row(font_size) - kLegendRowGap};
}

void draw_legend(SvgWriter& svg, double x, double y, const std::vector<LegendEntry>& entries,
                 double font_size, Color outline, Color text_color) {
  const double row = legend_row(font_size);
  for (const auto& entry : entries) {
    const double row_middle = y + (row - kLegendRowGap) / 2;
    svg.group("legend").attr("data-label", entry.id).open();
    svg.start("rect").attr("x", x).attr("y", row_middle - kLegendSquare / 2)
        .attr("width", kLegendSquare).attr("height", kLegendSquare).attr("fill", entry.color)
        .attr("stroke", outline).attr("stroke-width", 1.0).empty();
    draw_text(svg, x + kLegendSquare + kLegendTextGap, row_middle, entry.text, font_size, text_color,
              TextAnchor::Start);
    svg.end("g");
    y += row;
  }
}

double title_height(std::string_view title, double font_size) {
  return title.empty() ? 0 : font_size * kLineHeight + kTitleGap;
}

void draw_title(SvgWriter& svg, double centre_x, std::string_view title, double font_size, Color color) {
  if (title.empty()) return;
  svg.group("title").open();
  draw_text(svg, centre_x, font_size * kLineHeight / 2, title, font_size, color);
  svg.end("g");
}

}  // namespace nimbet::mermaid
