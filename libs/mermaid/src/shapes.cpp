#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace nimbet::mermaid {
namespace {

using layout::Point;
using layout::Rect;

constexpr double kSubroutineInset = 8.0;
constexpr double kStackOffset = 6.0;
constexpr double kNotch = 12.0;
constexpr double kDoubleCircleGap = 5.0;
constexpr double kSmallCircle = 14.0;
constexpr double kTextShapePadding = 4.0;

double cylinder_cap(double width) { return width / 2 / (2.5 + width / 50); }

std::string n(double value) { return format_number(value); }

std::string polygon_path(const std::vector<Point>& points) {
  std::string d;
  for (const auto& p : points) d += (d.empty() ? "M " : " L ") + n(p.x) + " " + n(p.y);
  return d + " Z";
}

// Corners of the shapes whose outline is a polygon; empty for the others.
std::vector<Point> polygon(Shape shape, const Rect& b) {
  const double x = b.x, y = b.y, w = b.width, h = b.height, cx = x + w / 2, cy = y + h / 2;
  const double slant = h / 2;
  switch (shape) {
    case Shape::Rhombus: return {{cx, y}, {x + w, cy}, {cx, y + h}, {x, cy}};
    case Shape::Hexagon: {
      const double m = h / 4;
      return {{x + m, y}, {x + w - m, y}, {x + w, cy}, {x + w - m, y + h}, {x + m, y + h}, {x, cy}};
    }
    case Shape::LeanRight: return {{x + slant, y}, {x + w, y}, {x + w - slant, y + h}, {x, y + h}};
    case Shape::LeanLeft: return {{x, y}, {x + w - slant, y}, {x + w, y + h}, {x + slant, y + h}};
    case Shape::Trapezoid: return {{x + slant, y}, {x + w - slant, y}, {x + w, y + h}, {x, y + h}};
    case Shape::InvertedTrapezoid: return {{x, y}, {x + w, y}, {x + w - slant, y + h}, {x + slant, y + h}};
    case Shape::Asymmetric: return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x + h / 4, cy}};
    case Shape::Triangle: return {{cx, y}, {x + w, y + h}, {x, y + h}};
    case Shape::NotchedRectangle:
      return {{x + kNotch, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y + kNotch}};
    default: return {};
  }
}

bool round_shape(Shape shape) {
  return shape == Shape::Circle || shape == Shape::DoubleCircle || shape == Shape::SmallCircle ||
         shape == Shape::FramedCircle;
}

void apply_paint(SvgWriter& svg, const Paint& paint) {
  svg.attr("fill", paint.fill).attr("stroke", paint.stroke).attr("stroke-width", paint.stroke_width);
  if (!paint.dash_array.empty()) {
    std::string dashes;
    for (double d : paint.dash_array) dashes += (dashes.empty() ? "" : " ") + n(d);
    svg.attr("stroke-dasharray", dashes);
  }
}

void path(SvgWriter& svg, const std::string& d, const Paint& paint) {
  svg.start("path").attr("d", d);
  apply_paint(svg, paint);
  svg.empty();
}

void rect(SvgWriter& svg, const Rect& b, double radius, const Paint& paint) {
  svg.start("rect").attr("x", b.x).attr("y", b.y).attr("width", b.width).attr("height", b.height);
  if (radius > 0) svg.attr("rx", radius).attr("ry", radius);
  apply_paint(svg, paint);
  svg.empty();
}

void circle(SvgWriter& svg, Point centre, double radius, const Paint& paint) {
  svg.start("circle").attr("cx", centre.x).attr("cy", centre.y).attr("r", std::max(0.0, radius));
  apply_paint(svg, paint);
  svg.empty();
}

}  // namespace

layout::Size shape_size(Shape shape, Size label) {
  const double p = kNodePadding;
  const double w = label.width + 2 * p, h = label.height + 2 * p;
  switch (shape) {
    case Shape::Subroutine: return {w + 2 * kSubroutineInset, h};
    case Shape::Stadium: return {label.width + h, h};
    case Shape::Cylinder: return {w, h + 2 * cylinder_cap(w)};
    case Shape::Circle: {
      const double d = std::max(label.width, label.height) + 2 * p;
      return {d, d};
    }
    case Shape::DoubleCircle: {
      const double d = std::max(label.width, label.height) + 2 * p + 2 * kDoubleCircleGap;
      return {d, d};
    }
    case Shape::Rhombus: {
      const double s = label.width + label.height + 2 * p;
      return {s, s};
    }
    case Shape::Hexagon: return {w + h / 2, h};
    case Shape::LeanRight:
    case Shape::LeanLeft:
    case Shape::Trapezoid:
    case Shape::InvertedTrapezoid: return {w + h, h};
    case Shape::Asymmetric: return {w + h / 4, h};
    case Shape::SmallCircle:
    case Shape::FramedCircle: return {kSmallCircle, kSmallCircle};
    case Shape::Triangle: {
      const double width = 1.5 * w;
      return {width, std::max(width * 0.8, 3 * label.height + 2 * p)};
    }
    case Shape::Delay: return {w + h / 2, h};
    case Shape::Document: return {w, h + h / 4};
    case Shape::StackedRectangle: return {w + kStackOffset, h + kStackOffset};
    case Shape::Text: return {label.width + 2 * kTextShapePadding, label.height + 2 * kTextShapePadding};
    case Shape::NotchedRectangle:
    case Shape::Rectangle:
    case Shape::Round: return {w, h};
  }
  return {w, h};
}

layout::Point label_centre(Shape shape, const Rect& b) {
  const Point c = b.center();
  switch (shape) {
    case Shape::Cylinder: return {c.x, c.y + cylinder_cap(b.width) / 2};
    case Shape::Triangle: return {c.x, b.y + b.height * 0.66};
    case Shape::Document: return {c.x, c.y - b.height / 20};
    case Shape::StackedRectangle: return {c.x - kStackOffset / 2, c.y + kStackOffset / 2};
    case Shape::Delay: return {c.x - b.height / 8, c.y};
    default: return c;
  }
}

layout::Point clip_to_outline(Shape shape, const Rect& box, Point outside) {
  const Point c = box.center();
  const double dx = c.x - outside.x, dy = c.y - outside.y;
  if (dx == 0 && dy == 0) return outside;
  if (round_shape(shape)) {
    // Along the segment from `outside` towards the centre, to the circle's radius.
    const double radius = std::min(box.width, box.height) / 2;
    const double length = std::hypot(dx, dy);
    if (length <= radius) return outside;
    const double t = (length - radius) / length;
    return {outside.x + dx * t, outside.y + dy * t};
  }
  const auto corners = polygon(shape, box);
  if (corners.empty()) return outside;
  double best = 1.0;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Point p = corners[i], q = corners[(i + 1) % corners.size()];
    const double ex = q.x - p.x, ey = q.y - p.y;
    const double denominator = dx * ey - dy * ex;
    if (std::abs(denominator) < 1e-12) continue;
    const double t = ((p.x - outside.x) * ey - (p.y - outside.y) * ex) / denominator;
    const double u = ((p.x - outside.x) * dy - (p.y - outside.y) * dx) / denominator;
    if (t >= 0 && t <= best && u >= 0 && u <= 1) best = t;
  }
  return {outside.x + dx * best, outside.y + dy * best};
}

void draw_shape(SvgWriter& svg, Shape shape, const Rect& b, const Paint& paint) {
  const double x = b.x, y = b.y, w = b.width, h = b.height;
  const Point c = b.center();
  if (const auto corners = polygon(shape, b); !corners.empty()) {
    path(svg, polygon_path(corners), paint);
    return;
  }
  switch (shape) {
    case Shape::Round: rect(svg, b, 5, paint); return;
    case Shape::Stadium: rect(svg, b, h / 2, paint); return;
    case Shape::Subroutine: {
      rect(svg, b, 0, paint);
      path(svg, "M " + n(x + kSubroutineInset) + " " + n(y) + " V " + n(y + h) + " M " +
                    n(x + w - kSubroutineInset) + " " + n(y) + " V " + n(y + h), paint);
      return;
    }
    case Shape::Cylinder: {
      const double ry = cylinder_cap(w), rx = w / 2;
      const std::string arc = " A " + n(rx) + " " + n(ry) + " 0 0 0 ";
      path(svg, "M " + n(x) + " " + n(y + ry) + arc + n(x + w) + " " + n(y + ry) + arc + n(x) + " " +
                    n(y + ry) + " V " + n(y + h - ry) + arc + n(x + w) + " " + n(y + h - ry) + " V " +
                    n(y + ry), paint);
      return;
    }
    case Shape::Circle: circle(svg, c, w / 2, paint); return;
    case Shape::DoubleCircle:
      circle(svg, c, w / 2, paint);
      circle(svg, c, w / 2 - kDoubleCircleGap, Paint{Color{0, 0, 0, 0}, paint.stroke,
                                                      paint.stroke_width, paint.dash_array});
      return;
    case Shape::SmallCircle: circle(svg, c, w / 2, Paint{paint.stroke, paint.stroke, paint.stroke_width, {}}); return;
    case Shape::FramedCircle:
      circle(svg, c, w / 2, paint);
      circle(svg, c, w / 2 - 3, Paint{paint.stroke, paint.stroke, 0, {}});
      return;
    case Shape::Delay: {
      const double r = h / 2;
      path(svg, "M " + n(x) + " " + n(y) + " H " + n(x + w - r) + " A " + n(r) + " " + n(r) +
                    " 0 0 1 " + n(x + w - r) + " " + n(y + h) + " H " + n(x) + " Z", paint);
      return;
    }
    case Shape::Document: {
      const double a = h / 10;
      path(svg, "M " + n(x) + " " + n(y) + " H " + n(x + w) + " V " + n(y + h - a) + " C " +
                    n(x + w * 0.75) + " " + n(y + h - 3 * a) + " " + n(x + w * 0.25) + " " +
                    n(y + h + a) + " " + n(x) + " " + n(y + h - a) + " Z", paint);
      return;
    }
    case Shape::StackedRectangle:
      rect(svg, Rect{x + kStackOffset, y, w - kStackOffset, h - kStackOffset}, 0, paint);
      rect(svg, Rect{x, y + kStackOffset, w - kStackOffset, h - kStackOffset}, 0, paint);
      return;
    case Shape::Text: return;
    default: rect(svg, b, 0, paint); return;
  }
}

}  // namespace nimbet::mermaid
