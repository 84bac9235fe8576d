// Drawing a radar chart: the title on top, a graticule of `ticks` rings (circles or polygons),
// one axis line per axis from the centre with its caption beyond the end, each curve as a closed
// shape through its values (smooth over circles, straight over polygons) in the palette's colours,
// and the legend in the top right corner, where Mermaid puts it.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "chart.h"
#include "diagrams.h"
#include "palette.h"
#include "radar/model.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid::radar {
namespace {

constexpr double kRadius = 300.0;
constexpr double kCaptionGap = 8.0;        // between an axis's end and its caption
constexpr double kLegendGap = 24.0;        // between the graticule and the legend
constexpr double kCurveTension = 0.17;     // of the smooth curves, as in Mermaid
constexpr double kCurveOpacity = 0.5;
constexpr double kGraticuleOpacity = 0.3;
constexpr double kCurveStroke = 2.0;
constexpr double kAxisStroke = 2.0;
constexpr double kOutlineShade = 0.8;      // curves' outlines, darker than their light fills

struct Point {
  double x, y;
};

// Axis `index` of `count` points from the centre, the first straight up, then clockwise.
double axis_angle(std::size_t index, std::size_t count) {
  return 2 * std::numbers::pi * static_cast<double>(index) / static_cast<double>(count) -
         std::numbers::pi / 2;
}

std::string points_text(const std::vector<Point>& points) {
  std::string out;
  for (const auto& p : points) {
    if (!out.empty()) out += ' ';
    append_number(out, p.x);
    out += ',';
    append_number(out, p.y);
  }
  return out;
}

// A closed curve through `points`: each stretch a cubic whose handles follow the neighbours'
// direction (a Catmull-Rom spline at Mermaid's tension).
std::string smooth_closed_path(const std::vector<Point>& p) {
  const std::size_t n = p.size();
  std::string d = "M";
  append_number(d, p[0].x);
  d += ',';
  append_number(d, p[0].y);
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p0 = p[(i + n - 1) % n];
    const Point& p1 = p[i];
    const Point& p2 = p[(i + 1) % n];
    const Point& p3 = p[(i + 2) % n];
    const Point c1{p1.x + (p2.x - p0.x) * kCurveTension, p1.y + (p2.y - p0.y) * kCurveTension};
    const Point c2{p2.x - (p3.x - p1.x) * kCurveTension, p2.y - (p3.y - p1.y) * kCurveTension};
    d += " C";
    for (const Point& q : {c1, c2, p2}) {
      if (d.back() != 'C') d += ' ';
      append_number(d, q.x);
      d += ',';
      append_number(d, q.y);
    }
  }
  return d + " Z";
}

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto chart = parse(source);
  if (!chart) return tl::unexpected(chart.error());
  SvgDocument document(theme, "radar");
  SvgWriter& svg = document.body();
  const auto palette = chart_palette(theme);
  const std::size_t axes = chart->axes.size();

  double low = chart->min;
  double high = 0;
  if (chart->max) {
    high = *chart->max;
  } else {
    bool any = false;
    for (const auto& curve : chart->curves)
      for (double v : curve.values) high = any ? std::max(high, v) : v, any = true;
  }
  // Where a value lies between the centre (at min) and the rim (at max); values beyond either
  // are held at it, and an empty range puts every value at the centre.
  const auto radius_of = [&](double value) {
    if (!(high > low)) return 0.0;
    return kRadius * (std::clamp(value, low, high) - low) / (high - low);
  };

  // Captions stand beyond the ends of the axes, anchored away from the centre.
  const double caption_size = theme.tiny_font_size;
  struct Caption {
    Point at;
    TextAnchor anchor;
    double width;
  };
  std::vector<Caption> captions;
  double reach_left = kRadius, reach_right = kRadius, reach_up = kRadius, reach_down = kRadius;
  for (std::size_t i = 0; i < axes; ++i) {
    const double angle = axis_angle(i, axes);
    const double c = std::cos(angle), s = std::sin(angle);
    const double r = kRadius + kCaptionGap;
    Caption caption{{r * c, r * s}, TextAnchor::Middle,
                    text_width(chart->axes[i].label, caption_size)};
    if (c > 0.1) caption.anchor = TextAnchor::Start;
    if (c < -0.1) caption.anchor = TextAnchor::End;
    const double half_height = caption_size * kLineHeight / 2;
    caption.at.y += s * half_height;
    const double left = caption.anchor == TextAnchor::Start ? caption.at.x
                        : caption.anchor == TextAnchor::End ? caption.at.x - caption.width
                                                            : caption.at.x - caption.width / 2;
    reach_left = std::max(reach_left, -left);
    reach_right = std::max(reach_right, left + caption.width);
    reach_up = std::max(reach_up, -(caption.at.y - half_height));
    reach_down = std::max(reach_down, caption.at.y + half_height);
    captions.push_back(caption);
  }

  std::vector<LegendEntry> legend;
  if (chart->show_legend)
    for (const auto& curve : chart->curves)
      legend.push_back(LegendEntry{curve.id, curve.label, palette_color(palette, legend.size())});
  const Size legend_box = legend_size(legend, theme.small_font_size);
  const double legend_block = legend.empty() ? 0 : kLegendGap + legend_box.width;

  const double title_space = title_height(chart->title, theme.title_font_size);
  const double chart_width = reach_left + reach_right + legend_block;
  const double width = std::max(chart_width, text_width(chart->title, theme.title_font_size));
  const double cx = (width - chart_width) / 2 + reach_left;
  const double cy = title_space + reach_up;
  const double height = cy + std::max(reach_down, legend_box.height - reach_up);
  const auto at = [&](double radius, std::size_t axis) {
    const double angle = axis_angle(axis, axes);
    return Point{cx + radius * std::cos(angle), cy + radius * std::sin(angle)};
  };

  draw_title(svg, width / 2, chart->title, theme.title_font_size, theme.text_color);

  svg.group("graticule").open();
  for (int tick = 1; tick <= chart->ticks; ++tick) {
    const double r = kRadius * tick / chart->ticks;
    if (chart->graticule == Graticule::Circle) {
      svg.start("circle").attr("cx", cx).attr("cy", cy).attr("r", r);
    } else {
      if (axes == 0) break;
      std::vector<Point> ring;
      for (std::size_t i = 0; i < axes; ++i) ring.push_back(at(r, i));
      svg.start("polygon").attr("points", points_text(ring));
    }
    svg.attr("fill", theme.grid_color).attr("fill-opacity", kGraticuleOpacity)
        .attr("stroke", theme.grid_color).attr("stroke-width", 1.0).empty();
  }
  svg.end("g");

  for (std::size_t i = 0; i < axes; ++i) {
    const Point end = at(kRadius, i);
    svg.group("axis").attr("data-id", chart->axes[i].id).open();
    svg.start("line").attr("x1", cx).attr("y1", cy).attr("x2", end.x).attr("y2", end.y)
        .attr("stroke", theme.line_color).attr("stroke-width", kAxisStroke).empty();
    draw_text(svg, cx + captions[i].at.x, cy + captions[i].at.y, chart->axes[i].label, caption_size,
              theme.text_color, captions[i].anchor);
    svg.end("g");
  }

  for (std::size_t c = 0; c < chart->curves.size(); ++c) {
    const auto& curve = chart->curves[c];
    // Mermaid leaves out a curve whose values do not match the axes one to one.
    if (axes == 0 || curve.values.size() != axes) continue;
    std::vector<Point> points;
    for (std::size_t i = 0; i < axes; ++i) points.push_back(at(radius_of(curve.values[i]), i));
    const Color color = palette_color(palette, c);
    svg.group("curve").attr("data-id", curve.id).open();
    if (chart->graticule == Graticule::Circle)
      svg.start("path").attr("d", smooth_closed_path(points));
    else
      svg.start("polygon").attr("points", points_text(points));
    svg.attr("fill", color).attr("fill-opacity", kCurveOpacity).attr("stroke", shade(color, kOutlineShade))
        .attr("stroke-width", kCurveStroke).empty();
    svg.end("g");
  }

  if (!legend.empty())
    draw_legend(svg, cx + reach_right + kLegendGap, cy - reach_up, legend, theme.small_font_size,
                theme.grid_color, theme.text_color);

  const auto& accessibility = chart->accessibility;
  const std::string& title = !accessibility.title.empty() ? accessibility.title : chart->title;
  return std::move(document).finish(width, height, title, accessibility.description);
}

}  // namespace nimbet::mermaid::radar
