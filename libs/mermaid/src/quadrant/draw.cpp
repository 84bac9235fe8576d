// Drawing a quadrant chart: the title on top, a square of four shaded quadrants with their texts,
// the axes' end labels beside the halves they name, and the points with their names below them.
// Quadrants count as in mathematics: 1 top right, 2 top left, 3 bottom left, 4 bottom right.
#include <algorithm>

#include "chart.h"
#include "diagrams.h"
#include "quadrant/model.h"
#include "style.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid::quadrant {
namespace {

constexpr double kPlotWidth = 440.0;
constexpr double kPlotHeight = 420.0;
constexpr double kAxisLabelGap = 6.0;   // between the square and an axis label
constexpr double kQuadrantPadding = 6.0;
constexpr double kPointRadius = 5.0;
constexpr double kPointLabelGap = 3.0;
constexpr double kBorderWidth = 1.5;
constexpr double kDividerWidth = 1.0;
// How far each quadrant's shade goes from the theme's node fill towards the background, from
// quadrant 1 (the strongest) to quadrant 4, as in Mermaid's drawing.
constexpr double kQuadrantFade[4] = {0.0, 0.27, 0.53, 0.8};

Color mix(Color from, Color to, double share) {
  const auto channel = [&](std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint8_t>(std::clamp(a + (b - a) * share + 0.5, 0.0, 255.0));
  };
  return Color{channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b), 255};
}

bool has_y_labels(const Chart& chart) { return !chart.y_bottom.empty() || !chart.y_top.empty(); }
bool has_x_labels(const Chart& chart) { return !chart.x_left.empty() || !chart.x_right.empty(); }

}  // namespace

Placement place(const Chart& chart, const DiagramTheme& theme) {
  Placement p;
  const double axis_label = theme.font_size * kLineHeight;
  p.x_labels_on_top = chart.points.empty();
  const double x_band = has_x_labels(chart) ? axis_label + kAxisLabelGap : 0;
  p.plot_left = has_y_labels(chart) ? axis_label + kAxisLabelGap : 0;
  p.plot_top = title_height(chart.title, theme.title_font_size) + (p.x_labels_on_top ? x_band : 0);
  p.plot_width = kPlotWidth;
  p.plot_height = kPlotHeight;
  p.width = std::max(p.plot_left + p.plot_width, text_width(chart.title, theme.title_font_size));
  p.height = p.plot_top + p.plot_height + (p.x_labels_on_top ? 0 : x_band);
  for (const auto& point : chart.points) {
    p.centres.emplace_back(p.plot_left + point.x * p.plot_width, p.plot_top + (1 - point.y) * p.plot_height);
    // A point on the bottom edge hangs its name below the square.
    const PointStyle style = chart.style_of(point);
    const double name_bottom = p.centres.back().second + style.radius.value_or(kPointRadius) +
                               style.stroke_width.value_or(0) / 2 + kPointLabelGap +
                               theme.label_font_size * kLineHeight;
    p.height = std::max(p.height, name_bottom);
  }
  return p;
}

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto chart = parse(source);
  if (!chart) return tl::unexpected(chart.error());
  const Placement p = place(*chart, theme);
  SvgDocument document(theme, "quadrantChart");
  SvgWriter& svg = document.body();
  const double half_w = p.plot_width / 2, half_h = p.plot_height / 2;
  const double mid_x = p.plot_left + half_w, mid_y = p.plot_top + half_h;

  draw_title(svg, p.width / 2, chart->title, theme.title_font_size, theme.text_color);

  const Color base = composite_over(theme.node_fill, theme.background);
  const Color border = mix(theme.node_border, theme.background, 0.5);
  // The top left corner of each quadrant, in Mermaid's numbering.
  const std::pair<double, double> corners[4] = {
      {mid_x, p.plot_top}, {p.plot_left, p.plot_top}, {p.plot_left, mid_y}, {mid_x, mid_y}};
  for (std::size_t q = 0; q < 4; ++q) {
    const auto [x, y] = corners[q];
    svg.group("quadrant").attr("data-quadrant", static_cast<double>(q + 1)).open();
    svg.start("rect").attr("x", x).attr("y", y).attr("width", half_w).attr("height", half_h)
        .attr("fill", mix(base, theme.background, kQuadrantFade[q])).empty();
    if (!chart->quadrants[q].empty()) {
      // With points the text moves to the quadrant's top, out of their way.
      const double text_y = chart->points.empty() ? y + half_h / 2
                                                  : y + kQuadrantPadding + theme.font_size * kLineHeight / 2;
      draw_text(svg, x + half_w / 2, text_y, chart->quadrants[q], theme.font_size, theme.text_color);
    }
    svg.end("g");
  }
  svg.group("quadrant-lines").open();
  svg.start("rect").attr("x", p.plot_left).attr("y", p.plot_top).attr("width", p.plot_width)
      .attr("height", p.plot_height).attr("fill", "none").attr("stroke", border)
      .attr("stroke-width", kBorderWidth).empty();
  svg.start("line").attr("x1", mid_x).attr("y1", p.plot_top).attr("x2", mid_x)
      .attr("y2", p.plot_top + p.plot_height).attr("stroke", border).attr("stroke-width", kDividerWidth).empty();
  svg.start("line").attr("x1", p.plot_left).attr("y1", mid_y).attr("x2", p.plot_left + p.plot_width)
      .attr("y2", mid_y).attr("stroke", border).attr("stroke-width", kDividerWidth).empty();
  svg.end("g");

  // Each axis names its two halves: left and right below (or above) the square, bottom and top
  // turned up along its left side.
  const double axis_middle = theme.font_size * kLineHeight / 2;
  if (has_x_labels(*chart)) {
    const double y = p.x_labels_on_top ? p.plot_top - kAxisLabelGap - axis_middle
                                       : p.plot_top + p.plot_height + kAxisLabelGap + axis_middle;
    svg.group("axis x-axis").open();
    draw_text(svg, p.plot_left + half_w / 2, y, chart->x_left, theme.font_size, theme.text_color);
    draw_text(svg, mid_x + half_w / 2, y, chart->x_right, theme.font_size, theme.text_color);
    svg.end("g");
  }
  if (has_y_labels(*chart)) {
    svg.group("axis y-axis").open();
    const double x = p.plot_left - kAxisLabelGap - axis_middle;
    for (const auto& [text, y] : {std::pair{&chart->y_bottom, mid_y + half_h / 2}, std::pair{&chart->y_top, p.plot_top + half_h / 2}}) {
      if (text->empty()) continue;
      svg.start("g").attr("transform", "rotate(-90 " + format_number(x) + " " + format_number(y) + ")").open();
      draw_text(svg, x, y, *text, theme.font_size, theme.text_color);
      svg.end("g");
    }
    svg.end("g");
  }

  for (std::size_t i = 0; i < chart->points.size(); ++i) {
    const Point& point = chart->points[i];
    const PointStyle style = chart->style_of(point);
    const auto [cx, cy] = p.centres[i];
    const double radius = style.radius.value_or(kPointRadius);
    const Color fill = style.color.value_or(theme.line_color);
    const double stroke_width = style.stroke_width.value_or(0);
    svg.group("point").attr("data-label", point.name).attr("data-x", format_number(point.x))
        .attr("data-y", format_number(point.y)).open();
    svg.start("circle").attr("cx", cx).attr("cy", cy).attr("r", radius).attr("fill", fill);
    if (stroke_width > 0) svg.attr("stroke", style.stroke_color.value_or(fill)).attr("stroke-width", stroke_width);
    svg.empty();
    draw_text(svg, cx, cy + radius + stroke_width / 2 + kPointLabelGap + theme.label_font_size * kLineHeight / 2,
              point.name, theme.label_font_size, theme.text_color);
    svg.end("g");
  }

  const auto& accessibility = chart->accessibility;
  const std::string& title = !accessibility.title.empty() ? accessibility.title : chart->title;
  return std::move(document).finish(p.width, p.height, title, accessibility.description);
}

}  // namespace nimbet::mermaid::quadrant
