// Drawing a pie chart: the title on top, the pie below it with each slice's percentage at three
// quarters of the radius, and a legend of colour squares to its right.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "chart.h"
#include "diagrams.h"
#include "palette.h"
#include "pie/model.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid::pie {
namespace {

constexpr double kRadius = 185.0;
constexpr double kLegendGap = 36.0;     // between the pie and the legend
constexpr double kSliceLabelRadius = 0.75;
constexpr double kSliceOutline = 2.0;
constexpr double kSmallestLabelledShare = 0.01;

std::string slice_legend(const Slice& slice, bool show_data) {
  if (!show_data) return slice.label;
  return slice.label + " [" + format_number(slice.value) + "]";
}

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto chart = parse(source);
  if (!chart) return tl::unexpected(chart.error());
  SvgDocument document(theme, "pie");
  SvgWriter& svg = document.body();
  const auto palette = chart_palette(theme);

  double total = 0;
  for (const auto& slice : chart->slices) total += slice.value;

  std::vector<LegendEntry> legend;
  for (const auto& slice : chart->slices)
    legend.push_back(LegendEntry{slice.label, slice_legend(slice, chart->show_data),
                                 palette_color(palette, legend.size())});
  const bool has_legend = !legend.empty();
  const Size legend_box = legend_size(legend, theme.font_size);
  const double legend_height = legend_box.height;
  const double legend_block = has_legend ? kLegendGap + legend_box.width : 0;

  const double pie_width = 2 * kRadius + legend_block;
  const double title_width = text_width(chart->title, theme.title_font_size);
  const double width = std::max(pie_width, title_width);
  const double title_space = title_height(chart->title, theme.title_font_size);
  const double body_height = std::max(2 * kRadius, has_legend ? legend_height : 0.0);
  const double height = title_space + body_height;

  const double left = (width - pie_width) / 2;
  const double cx = left + kRadius;
  const double cy = title_space + body_height / 2;

  draw_title(svg, width / 2, chart->title, theme.title_font_size, theme.text_color);

  svg.start("g").attr("stroke", theme.aux_color_1).attr("stroke-width", kSliceOutline)
      .attr("stroke-linejoin", "round").open();
  double angle = 0;  // clockwise from twelve o'clock
  std::size_t colour = 0;
  struct Caption {
    double x, y;
    std::string text;
    const Slice* slice;
  };
  std::vector<Caption> captions;
  for (const auto& slice : chart->slices) {
    const Color fill = palette_color(palette, colour++);
    if (total <= 0 || slice.value <= 0) continue;
    const double share = slice.value / total;
    const double sweep = share * 2 * std::numbers::pi;
    const double start = angle, end = angle + sweep;
    angle = end;
    svg.group("slice").attr("data-label", slice.label).attr("data-value", format_number(slice.value)).open();
    if (share >= 1.0 - 1e-12) {
      svg.start("circle").attr("cx", cx).attr("cy", cy).attr("r", kRadius).attr("fill", fill).empty();
    } else {
      const auto point = [&](double a, double r) {
        return format_number(cx + r * std::sin(a)) + " " + format_number(cy - r * std::cos(a));
      };
      const std::string path = "M " + format_number(cx) + " " + format_number(cy) + " L " +
                               point(start, kRadius) + " A " + format_number(kRadius) + " " +
                               format_number(kRadius) + " 0 " + (sweep > std::numbers::pi ? "1" : "0") +
                               " 1 " + point(end, kRadius) + " Z";
      svg.start("path").attr("d", path).attr("fill", fill).empty();
    }
    svg.end("g");
    // As in Mermaid, a sliver has no room for its percentage; the legend still names it.
    if (share < kSmallestLabelledShare) continue;
    const double middle = start + sweep / 2;
    captions.push_back(Caption{cx + kRadius * kSliceLabelRadius * std::sin(middle),
                               cy - kRadius * kSliceLabelRadius * std::cos(middle),
                               format_number(std::round(share * 100)) + "%", &slice});
  }
  svg.end("g");
  svg.start("circle").attr("cx", cx).attr("cy", cy).attr("r", kRadius).attr("fill", "none")
      .attr("stroke", theme.aux_color_2).attr("stroke-width", kSliceOutline).empty();
  for (const auto& caption : captions) {
    svg.group("slice-label").attr("data-label", caption.slice->label).open();
    draw_text(svg, caption.x, caption.y, caption.text, theme.font_size, theme.aux_color_1);
    svg.end("g");
  }

  if (has_legend) {
    const double legend_x = left + 2 * kRadius + kLegendGap;
    draw_legend(svg, legend_x, cy - legend_height / 2, legend, theme.font_size, theme.aux_color_1,
                theme.text_color);
  }
  const auto& accessibility = chart->accessibility;
  const std::string& title = !accessibility.title.empty() ? accessibility.title : chart->title;
  return std::move(document).finish(width, height, title, accessibility.description);
}

}  // namespace nimbet::mermaid::pie
