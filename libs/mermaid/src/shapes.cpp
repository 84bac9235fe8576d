/*
 * Measures, places and draws flowchart node shapes as SVG. It also maps shape names to Shape
 * values and reads the pixel size from the header of a Base64 data image URL. For one box, sizing
 * (shape_size), label placement (label_centre), edge clipping (clip_to_outline) and drawing
 * (draw_shape, draw_node) all rely on the same helpers: cylinder_cap, document_wave, brace_radius,
 * folder_tab and the like. Changing one of those helpers therefore moves the outline, the label
 * and the edge ends together. Icon and image shapes take a separate path, stacking the asset above
 * or below the label instead of drawing an outline around it.
 */
#include "shapes.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <string>

namespace nimbet::mermaid {
namespace {

using layout::Point;
using layout::Rect;

// Fixed sizes in SVG user units. Each one is usually read both by shape_size, which reserves room,
// and by draw_shape or label_centre, which use that room, so a change here must keep those callers
// in step.
constexpr double kSubroutineInset = 8.0;
constexpr double kStackOffset = 6.0;
constexpr double kNotch = 12.0;
constexpr double kDoubleCircleGap = 5.0;
constexpr double kSmallCircle = 14.0;
constexpr double kTextShapePadding = 4.0;
constexpr double kFrame = 8.0;             // the band of lined and divided shapes
constexpr double kPaneOffset = 10.0;
constexpr double kDocumentOffset = 5.0;    // between the sheets of a stack of documents
constexpr double kForkLength = 70.0;
constexpr double kForkThickness = 10.0;
constexpr double kHourglass = 30.0;
constexpr double kBoltWidth = 35.0;
constexpr double kBoltGap = 7.0;
constexpr double kFilledCircle = 14.0;
constexpr double kCrossedCircle = 60.0;
constexpr double kBrowserBar = 18.0;
constexpr double kConsoleBand = 14.0;
constexpr double kWindowRadius = 6.0;
constexpr double kIconSize = 48.0;          // an icon's side when "h:" and "w:" leave it open
constexpr double kIconFramePadding = 4.0;
constexpr double kImageSize = 60.0;         // an image's side when neither text nor header tells it
constexpr double kAssetLabelGap = 8.0;      // between an icon or image and its label

// Vertical radius of a cylinder's elliptical cap. It grows more slowly than the width: for width
// 100 it is 50 / (2.5 + 2) ≈ 11.1.
double cylinder_cap(double width) { return width / 2 / (2.5 + width / 50); }

// Short alias that keeps the long SVG path strings readable.
std::string n(double value) { return format_number(value); }

// Builds a closed path with M for the first point, L for each one after it and a final Z. Passing
// an empty vector yields just " Z".
std::string polygon_path(const std::vector<Point>& points) {
  std::string d;
  for (const auto& p : points) d += (d.empty() ? "M " : " L ") + n(p.x) + " " + n(p.y);
  return d + " Z";
}

// Corners of the shapes whose outline is a polygon; empty for the others.
std::vector<Point> polygon(Shape shape, const Rect& b) {
  // slant is how far lean and trapezoid sides shift over the full height. Because h / 2 is cut
  // from each end, shape_size adds h to these shapes' width.
  const double x = b.x, y = b.y, w = b.width, h = b.height, cx = x + w / 2, cy = y + h / 2;
  const double slant = h / 2;
  switch (shape) {
    case Shape::Rhombus: return {{cx, y}, {x + w, cy}, {cx, y + h}, {x, cy}};
    case Shape::Hexagon: {
      // The hexagon's side points sit h / 4 in from each end, which is why shape_size adds h / 2
      // to the width.
      const double m = h / 4;
      return {{x + m, y}, {x + w - m, y}, {x + w, cy}, {x + w - m, y + h}, {x + m, y + h}, {x, cy}};
    }
    case Shape::LeanRight: return {{x + slant, y}, {x + w, y}, {x + w - slant, y + h}, {x, y + h}};
    case Shape::LeanLeft: return {{x, y}, {x + w - slant, y}, {x + w, y + h}, {x + slant, y + h}};
    case Shape::Trapezoid: return {{x + slant, y}, {x + w - slant, y}, {x + w, y + h}, {x, y + h}};
    case Shape::InvertedTrapezoid: return {{x, y}, {x + w, y}, {x + w - slant, y + h}, {x + slant, y + h}};
    // The fifth point cuts a notch h / 4 deep into the left side. shape_size adds the same h / 4
    // to the width.
    case Shape::Asymmetric: return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x + h / 4, cy}};
    case Shape::Triangle: return {{cx, y}, {x + w, y + h}, {x, y + h}};
    case Shape::NotchedRectangle:
      return {{x + kNotch, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y + kNotch}};
    // The two triangles meet in the middle: the outline crosses itself there.
    case Shape::Hourglass: return {{x, y}, {x + w, y}, {x, y + h}, {x + w, y + h}};
    case Shape::Bolt: {
      // The gap between the bolt's two halves scales with its height. At the default 35 × 70 size,
      // g = 7 × 70 / 70 = 7.
      const double g = kBoltGap * h / (2 * kBoltWidth);
      return {{x + w, y}, {x, cy + g / 2}, {x + w - 2 * g, cy + g / 2},
              {x, y + h}, {x + w, cy - g / 2}, {x + 2 * g, cy - g / 2}};
    }
    // The top corners are cut back by 10% of the width and 20% of the height.
    case Shape::LoopLimit:
      return {{x + 0.1 * w, y}, {x + 0.9 * w, y}, {x + w, y + 0.2 * h}, {x + w, y + h}, {x, y + h},
              {x, y + 0.2 * h}};
    case Shape::FlippedTriangle: return {{x, y}, {x + w, y}, {cx, y + h}};
    // The top edge rises from a third of the way down on the left to the top-right corner.
    case Shape::SlopedRectangle: return {{x, y + h / 3}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    // Shapes with curves or several parts have no single polygon. Callers test for the empty
    // result and take their own route.
    default: return {};
  }
}

// `count` points along the ellipse around `centre` from angle `from` to `to` (radians, y down).
void add_arc(std::vector<Point>& points, Point centre, double rx, double ry, double from, double to,
             int count) {
  // Produces count + 1 points, both ends included, so count must be at least 1 because each step
  // divides by it.
  for (int i = 0; i <= count; ++i) {
    const double a = from + (to - from) * i / count;
    points.push_back({centre.x + rx * std::cos(a), centre.y + ry * std::sin(a)});
  }
}

// Points evenly spaced around the ellipse inside `b`, starting at the top: where bangs have their
// spikes and clouds the joints between their puffs.
std::vector<Point> ring(const Rect& b, int count) {
  std::vector<Point> points;
  // Stops one step short of a full turn so the first point is not repeated. For count 4 the angles
  // are −π/2, 0, π/2 and π: top, right, bottom, left.
  add_arc(points, b.center(), b.width / 2, b.height / 2, -std::numbers::pi / 2,
          -std::numbers::pi / 2 + 2 * std::numbers::pi * (count - 1) / count, count - 1);
  return points;
}
// The number of puffs a cloud is drawn with. Clipping follows a finer 36-point ring instead.
constexpr int kCloudPuffs = 9;

// The tips of a bang's spikes around its box, about as far apart on every side.
std::vector<Point> bang_tips(const Rect& b) {
  // About one spike per 32 units of side. For a 100 × 40 box, across = lround(3.125) = 3 and down
  // = lround(1.25) = 1, giving 2 × (3 + 1) = 8 tips. The clamps keep at least 2 across, 1 down and
  // never more than 64 per side.
  constexpr double kSpacing = 32;
  const int across = std::clamp(static_cast<int>(std::lround(b.width / kSpacing)), 2, 64);
  const int down = std::clamp(static_cast<int>(std::lround(b.height / kSpacing)), 1, 64);
  std::vector<Point> points;
  // The walk goes clockwise: top, right, bottom, then left. Each side leaves out its end corner,
  // because that corner is where the next side starts.
  for (int i = 0; i < across; ++i) points.push_back({b.x + b.width * i / across, b.y});
  for (int i = 0; i < down; ++i) points.push_back({b.x + b.width, b.y + b.height * i / down});
  for (int i = 0; i < across; ++i) points.push_back({b.x + b.width * (across - i) / across, b.y + b.height});
  for (int i = 0; i < down; ++i) points.push_back({b.x, b.y + b.height * (down - i) / down});
  return points;
}

// The outline edges are clipped to where it is not the box itself: the polygon, or curves
// followed closely enough by straight pieces. Empty means the box.
std::vector<Point> outline(Shape shape, const Rect& b) {
  // Polygon shapes are handled first, so the cases below only see shapes polygon() leaves empty.
  if (auto corners = polygon(shape, b); !corners.empty()) return corners;
  const double x = b.x, y = b.y, w = b.width, h = b.height;
  switch (shape) {
    case Shape::CurvedTrapezoid: {
      const double r = h / 2;
      // Begins at the bottom end of the right-hand arc and runs along the straight left edges. The
      // arc then goes from the top (−π/2) around the right to the bottom (π/2) in 12 steps, which
      // closes the loop.
      std::vector<Point> points{{x + w - r, y + h}, {x + h / 4, y + h}, {x, y + h / 2}, {x + h / 4, y}};
      add_arc(points, {x + w - r, y + h / 2}, r, r, -std::numbers::pi / 2, std::numbers::pi / 2, 12);
      return points;
    }
    case Shape::Bucket: {
      const double inset = w * 0.12;
      // Follows the bucket's sloping sides with a trapezoid. The rim ellipses are left out, so
      // edges stop on the straight lines.
      return {{x, y}, {x + w, y}, {x + w - inset, y + h}, {x + inset, y + h}};
    }
    // A 36-point ellipse stands in for the puffs, which bulge only slightly beyond it.
    case Shape::Cloud: return ring(b, 36);
    default: return {};
  }
}

// These shapes are clipped against a circle of half the box's smaller side rather than against a
// polygon.
bool round_shape(Shape shape) {
  return shape == Shape::Circle || shape == Shape::DoubleCircle || shape == Shape::SmallCircle ||
         shape == Shape::FramedCircle || shape == Shape::FilledCircle || shape == Shape::CrossedCircle;
}

// stroke-dasharray is written only when dashes are set, joined by single spaces, for example "4
// 3".
void apply_paint(SvgWriter& svg, const Paint& paint) {
  svg.attr("fill", paint.fill).attr("stroke", paint.stroke).attr("stroke-width", paint.stroke_width);
  if (!paint.dash_array.empty()) {
    std::string dashes;
    for (double d : paint.dash_array) dashes += (dashes.empty() ? "" : " ") + n(d);
    svg.attr("stroke-dasharray", dashes);
  }
}

// Each helper opens an element, adds its geometry and paint, and closes it as an empty element.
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
  // Negative radii are raised to 0, so inner rings computed as w / 2 minus a gap never write a
  // negative r on very small circles.
  svg.start("circle").attr("cx", centre.x).attr("cy", centre.y).attr("r", std::max(0.0, radius));
  apply_paint(svg, paint);
  svg.empty();
}

void line(SvgWriter& svg, Point a, Point b, const Paint& paint) {
  path(svg, "M " + n(a.x) + " " + n(a.y) + " L " + n(b.x) + " " + n(b.y), paint);
}

// unfilled keeps the stroke and dashes but makes the fill transparent, for open strokes such as
// braces and cap lines that must not paint the area they enclose. solid fills with the stroke
// colour and drops dashes, for dots.
Paint unfilled(const Paint& paint) { return {Color{0, 0, 0, 0}, paint.stroke, paint.stroke_width, paint.dash_array}; }
Paint solid(const Paint& paint) { return {paint.stroke, paint.stroke, paint.stroke_width, {}}; }

// A sheet whose lower edge is a wave: down on the left, up towards the right.
double document_wave(double height) { return height / 10; }

// Runs across the top and down the right side to a − h / 10 above the bottom, then follows one
// cubic back to the left. For h = 40 (a = 4) the ends sit at y + 36 and the control points at y +
// 28 and y + 44.
std::string document_path(const Rect& b) {
  const double x = b.x, y = b.y, w = b.width, h = b.height, a = document_wave(h);
  return "M " + n(x) + " " + n(y) + " H " + n(x + w) + " V " + n(y + h - a) + " C " + n(x + w * 0.75) +
         " " + n(y + h - 3 * a) + " " + n(x + w * 0.25) + " " + n(y + h + a) + " " + n(x) + " " +
         n(y + h - a) + " Z";
}

// The wave's height at `at_x`, found along the curve (it is a cubic in its parameter, not in x).
double document_wave_y(const Rect& b, double at_x) {
  const double x = b.x, y = b.y, w = b.width, h = b.height, a = document_wave(h);
  const Point p0{x + w, y + h - a}, p1{x + w * 0.75, y + h - 3 * a}, p2{x + w * 0.25, y + h + a},
      p3{x, y + h - a};
  // Samples the same cubic as document_path at 65 parameter steps, starting at the right end (t =
  // 0). It returns the y of the sample nearest at_x in x, which is accurate to about a 64th of the
  // width. The control points must match document_path.
  double best_y = p0.y, best_dx = std::abs(at_x - p0.x);
  for (int i = 1; i <= 64; ++i) {
    const double t = i / 64.0, u = 1 - t;
    const double px = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
    const double py = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
    if (std::abs(at_x - px) < best_dx) best_dx = std::abs(at_x - px), best_y = py;
  }
  return best_y;
}

// At least 5, otherwise 10% of the height, but never above a quarter of the height so the four
// arcs of a brace fit. Height 30 gives 5; height 10 gives min(5, 2.5) = 2.5.
double brace_radius(double height) { return std::min(std::max(5.0, height * 0.1), height / 4); }

// The same curve as cylinder_cap, but driven by height, because this cylinder lies on its side.
double horizontal_cap(double height) { return height / 2 / (2.5 + height / 50); }

double bow_depth(double height) { return height / 6; }

// The folder tab is 16% of the height, kept between 8 and 14. A height of 50 gives 8.
double folder_tab(double height) { return std::clamp(height * 0.16, 8.0, 14.0); }

double bucket_rim(double width) { return std::clamp(width * 0.08, 5.0, 12.0); }

// Returns the head's diameter: twice a radius of 23% of the width, clamped to 16–56. Width 100
// gives 46.
double person_head(double width) { return std::clamp(width * 0.23, 16.0, 56.0) * 2; }

// The square an icon frame takes, and the box of an image, before its label.
double icon_frame(Shape shape, const NodeOptions& options) {
  // The larger of the "w:" and "h:" options sets the side. A missing or non-positive side falls
  // back to 48, and the result is capped at kMaxImageSide. Framed icon shapes add padding on both
  // sides: w: 30 gives 30 for Icon and 38 for the others.
  double side = std::max(options.width.value_or(0), options.height.value_or(0));
  if (side <= 0) side = kIconSize;
  side = std::min(side, kMaxImageSide);
  return shape == Shape::Icon ? side : side + 2 * kIconFramePadding;
}

Size image_box(const NodeOptions& options) {
  const Size natural = options.image_natural;
  const bool known = natural.width > 0 && natural.height > 0;
  // Explicit sizes win. Missing ones take the image's natural size when its header gave one.
  double width = options.width.value_or(known ? natural.width : 0);
  double height = options.height.value_or(known ? natural.height : 0);
  // With keep_aspect and a known natural size, the height always follows the width. A natural 200
  // × 100 image with only h: 50 gets width 50 × 2 = 100 and height 100 / 2 = 50.
  if (options.keep_aspect && known) {
    const double ratio = natural.width / natural.height;
    if (options.height && !options.width) width = *options.height * ratio;
    if (width <= 0) width = natural.width;
    height = width / ratio;
  }
  // With nothing known, the box is a 60 × 60 square. One known side is copied to the other.
  if (width <= 0) width = height > 0 ? height : kImageSize;
  if (height <= 0) height = width;
  // Each side is clamped to [1, kMaxImageSide] on its own, so clamping one side can change the
  // ratio set above.
  return {std::clamp(width, 1.0, kMaxImageSide), std::clamp(height, 1.0, kMaxImageSide)};
}

// These shapes stack an asset and a label instead of drawing an outline around the label.
bool asset_shape(Shape shape) {
  return shape == Shape::Icon || shape == Shape::IconSquare || shape == Shape::IconCircle ||
         shape == Shape::IconRounded || shape == Shape::Image;
}

Size asset_size(Shape shape, const NodeOptions& options) {
  if (shape == Shape::Image) return image_box(options);
  const double side = icon_frame(shape, options);
  return {side, side};
}

}  // namespace

// Looks up the name by an exact, case-sensitive match in a linear search over the table; several
// aliases lead to each shape. An unknown name gives nullopt.
std::optional<Shape> shape_named(std::string_view name) {
  struct Name {
    std::string_view name;
    Shape shape;
  };
  static constexpr Name kNames[] = {
      {"rect", Shape::Rectangle}, {"rectangle", Shape::Rectangle}, {"proc", Shape::Rectangle},
      {"process", Shape::Rectangle}, {"rounded", Shape::Round}, {"event", Shape::Round},
      {"stadium", Shape::Stadium}, {"pill", Shape::Stadium}, {"terminal", Shape::Stadium},
      {"fr-rect", Shape::Subroutine}, {"subroutine", Shape::Subroutine}, {"subproc", Shape::Subroutine},
      {"subprocess", Shape::Subroutine}, {"framed-rectangle", Shape::Subroutine},
      {"cyl", Shape::Cylinder}, {"cylinder", Shape::Cylinder}, {"db", Shape::Cylinder},
      {"database", Shape::Cylinder}, {"datastore", Shape::DataStore}, {"data-store", Shape::DataStore},
      {"folder", Shape::Folder}, {"directory", Shape::Folder}, {"bucket", Shape::Bucket},
      {"console", Shape::Console}, {"browser", Shape::Browser}, {"person", Shape::Person},
      {"circle", Shape::Circle}, {"circ", Shape::Circle}, {"bang", Shape::Bang}, {"cloud", Shape::Cloud},
      {"diam", Shape::Rhombus}, {"diamond", Shape::Rhombus}, {"decision", Shape::Rhombus},
      {"question", Shape::Rhombus}, {"hex", Shape::Hexagon}, {"hexagon", Shape::Hexagon},
      {"prepare", Shape::Hexagon}, {"lean-r", Shape::LeanRight}, {"lean-right", Shape::LeanRight},
      {"in-out", Shape::LeanRight}, {"lean-l", Shape::LeanLeft}, {"lean-left", Shape::LeanLeft},
      {"out-in", Shape::LeanLeft}, {"trap-b", Shape::Trapezoid}, {"trapezoid", Shape::Trapezoid},
      {"trapezoid-bottom", Shape::Trapezoid}, {"priority", Shape::Trapezoid},
      {"trap-t", Shape::InvertedTrapezoid}, {"inv-trapezoid", Shape::InvertedTrapezoid},
      {"trapezoid-top", Shape::InvertedTrapezoid}, {"manual", Shape::InvertedTrapezoid},
      {"dbl-circ", Shape::DoubleCircle}, {"double-circle", Shape::DoubleCircle},
      {"doublecircle", Shape::DoubleCircle}, {"text", Shape::Text},
      {"notch-rect", Shape::NotchedRectangle}, {"notched-rectangle", Shape::NotchedRectangle},
      {"card", Shape::NotchedRectangle}, {"lin-rect", Shape::LinedRectangle},
      {"lined-rectangle", Shape::LinedRectangle}, {"lined-process", Shape::LinedRectangle},
      {"lin-proc", Shape::LinedRectangle}, {"shaded-process", Shape::LinedRectangle},
      {"sm-circ", Shape::SmallCircle}, {"small-circle", Shape::SmallCircle}, {"start", Shape::SmallCircle},
      {"fr-circ", Shape::FramedCircle}, {"framed-circle", Shape::FramedCircle}, {"stop", Shape::FramedCircle},
      {"fork", Shape::Fork}, {"join", Shape::Fork}, {"hourglass", Shape::Hourglass},
      {"collate", Shape::Hourglass}, {"brace", Shape::BraceLeft}, {"brace-l", Shape::BraceLeft},
      {"comment", Shape::BraceLeft}, {"brace-r", Shape::BraceRight}, {"braces", Shape::Braces},
      {"bolt", Shape::Bolt}, {"com-link", Shape::Bolt}, {"lightning-bolt", Shape::Bolt},
      {"doc", Shape::Document}, {"document", Shape::Document}, {"delay", Shape::Delay},
      {"half-rounded-rectangle", Shape::Delay}, {"h-cyl", Shape::HorizontalCylinder},
      {"das", Shape::HorizontalCylinder}, {"horizontal-cylinder", Shape::HorizontalCylinder},
      {"lin-cyl", Shape::LinedCylinder}, {"disk", Shape::LinedCylinder},
      {"lined-cylinder", Shape::LinedCylinder}, {"curv-trap", Shape::CurvedTrapezoid},
      {"curved-trapezoid", Shape::CurvedTrapezoid}, {"display", Shape::CurvedTrapezoid},
      {"div-rect", Shape::DividedRectangle}, {"div-proc", Shape::DividedRectangle},
      {"divided-rectangle", Shape::DividedRectangle}, {"divided-process", Shape::DividedRectangle},
      {"tri", Shape::Triangle}, {"triangle", Shape::Triangle}, {"extract", Shape::Triangle},
      {"win-pane", Shape::WindowPane}, {"internal-storage", Shape::WindowPane},
      {"window-pane", Shape::WindowPane}, {"f-circ", Shape::FilledCircle},
      {"junction", Shape::FilledCircle}, {"filled-circle", Shape::FilledCircle},
      {"notch-pent", Shape::LoopLimit}, {"loop-limit", Shape::LoopLimit},
      {"notched-pentagon", Shape::LoopLimit}, {"flip-tri", Shape::FlippedTriangle},
      {"manual-file", Shape::FlippedTriangle}, {"flipped-triangle", Shape::FlippedTriangle},
      {"sl-rect", Shape::SlopedRectangle}, {"manual-input", Shape::SlopedRectangle},
      {"sloped-rectangle", Shape::SlopedRectangle}, {"docs", Shape::StackedDocument},
      {"documents", Shape::StackedDocument}, {"st-doc", Shape::StackedDocument},
      {"stacked-document", Shape::StackedDocument}, {"st-rect", Shape::StackedRectangle},
      {"procs", Shape::StackedRectangle}, {"processes", Shape::StackedRectangle},
      {"stacked-rectangle", Shape::StackedRectangle}, {"bow-rect", Shape::BowTieRectangle},
      {"stored-data", Shape::BowTieRectangle}, {"bow-tie-rectangle", Shape::BowTieRectangle},
      {"cross-circ", Shape::CrossedCircle}, {"summary", Shape::CrossedCircle},
      {"crossed-circle", Shape::CrossedCircle}, {"tag-doc", Shape::TaggedDocument},
      {"tagged-document", Shape::TaggedDocument}, {"tag-rect", Shape::TaggedRectangle},
      {"tagged-rectangle", Shape::TaggedRectangle}, {"tag-proc", Shape::TaggedRectangle},
      {"tagged-process", Shape::TaggedRectangle}, {"flag", Shape::PaperTape},
      {"paper-tape", Shape::PaperTape}, {"odd", Shape::Asymmetric}, {"lin-doc", Shape::LinedDocument},
      {"lined-document", Shape::LinedDocument},
  };
  // Every alias appears once, so the first match is the only one.
  for (const auto& entry : kNames)
    if (entry.name == name) return entry.shape;
  return std::nullopt;
}

// These marker shapes draw no text, even when the node has some. draw_node checks this before
// drawing a label.
bool shape_has_label(Shape shape) {
  switch (shape) {
    case Shape::SmallCircle: case Shape::FramedCircle: case Shape::Fork: case Shape::Hourglass:
    case Shape::Bolt: case Shape::FilledCircle: case Shape::CrossedCircle: return false;
    default: return true;
  }
}

layout::Size shape_size(Shape shape, Size label, const NodeOptions& options) {
  // A fork with an explicit size takes a vertical default: 10 wide and 70 long for whichever side
  // is not given. An unsized fork in the overload below is 70 × 10 instead. Both sides are clamped
  // to [1, kMaxImageSide].
  if (shape == Shape::Fork && (options.width || options.height))
    return {std::clamp(options.width.value_or(kForkThickness), 1.0, kMaxImageSide),
            std::clamp(options.height.value_or(kForkLength), 1.0, kMaxImageSide)};
  if (!asset_shape(shape)) return shape_size(shape, label);
  const Size asset = asset_size(shape, options);
  // The gap appears only when the label has width. For the default 48 icon with an 80 × 20 label,
  // the size is 80 × (48 + 8 + 20) = 80 × 76.
  const double gap = label.width > 0 ? kAssetLabelGap : 0;
  return {std::max(asset.width, label.width), asset.height + gap + label.height};
}

layout::Size shape_size(Shape shape, Size label) {
  // w and h are the label box with kNodePadding on every side. Most cases grow from these.
  const double p = kNodePadding;
  const double w = label.width + 2 * p, h = label.height + 2 * p;
  switch (shape) {
    case Shape::Subroutine: return {w + 2 * kSubroutineInset, h};
    // The round ends have radius h / 2 each, so they supply the horizontal padding: label.width +
    // h.
    case Shape::Stadium: return {label.width + h, h};
    // Both caps add their height on top of the padded label.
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
      // A diamond whose diagonals are both s holds a centred label box when (label.width +
      // label.height) / s stays at most 1, and the 2p added here keeps it below that.
      const double s = label.width + label.height + 2 * p;
      return {s, s};
    }
    case Shape::Hexagon: return {w + h / 2, h};
    case Shape::LeanRight:
    case Shape::LeanLeft:
    case Shape::Trapezoid:
    // A slant of h / 2 on each side adds h to the width.
    case Shape::InvertedTrapezoid: return {w + h, h};
    case Shape::Asymmetric: return {w + h / 4, h};
    case Shape::SmallCircle:
    case Shape::FramedCircle: return {kSmallCircle, kSmallCircle};
    case Shape::Triangle: {
      // The width is 1.5 times the padded box. The height is at least 0.8 of that width or three
      // label heights, since label_centre puts the text at 66% of the height, where the triangle
      // is wide enough.
      const double width = 1.5 * w;
      return {width, std::max(width * 0.8, 3 * label.height + 2 * p)};
    }
    case Shape::Delay: return {w + h / 2, h};
    case Shape::Document: return {w, h + h / 4};
    case Shape::StackedRectangle: return {w + kStackOffset, h + kStackOffset};
    case Shape::Text: return {label.width + 2 * kTextShapePadding, label.height + 2 * kTextShapePadding};
    case Shape::LinedRectangle: return {w + kFrame, h};
    case Shape::Fork: return {kForkLength, kForkThickness};
    case Shape::Hourglass: return {kHourglass, kHourglass};
    case Shape::BraceLeft:
    case Shape::BraceRight:
    case Shape::Braces: {
      const double height = label.height + p;
      const double r = brace_radius(height);
      // Each brace takes 2r of width: one brace for BraceLeft and BraceRight, two for Braces. The
      // height carries only half the usual padding.
      return {label.width + p + (shape == Shape::Braces ? 4 : 2) * r, height};
    }
    case Shape::Bolt: return {kBoltWidth, 2 * kBoltWidth};
    case Shape::HorizontalCylinder: {
      const double height = label.height + p;
      return {label.width + p + 2 * horizontal_cap(height), height};
    }
    // LinedCylinder is 10% taller than a plain cylinder. label_centre and draw_shape divide by 1.1
    // to get back the base height.
    case Shape::LinedCylinder: return {w, (h + 2 * cylinder_cap(w)) * 1.1};
    case Shape::CurvedTrapezoid: return {w * 1.25, h};
    case Shape::DividedRectangle: return {w, h * 1.2};
    case Shape::WindowPane: return {w + kPaneOffset, h + kPaneOffset};
    case Shape::FilledCircle: return {kFilledCircle, kFilledCircle};
    case Shape::CrossedCircle: return {kCrossedCircle, kCrossedCircle};
    case Shape::LoopLimit: return {w, h};
    case Shape::FlippedTriangle: {
      const double width = 1.5 * w;
      return {width, std::max(width * 0.8, 3 * label.height + 2 * p)};
    }
    case Shape::SlopedRectangle: return {w, h * 1.5};
    case Shape::StackedDocument: return {w + 2 * kDocumentOffset, h + h / 4 + 2 * kDocumentOffset};
    case Shape::BowTieRectangle: return {w + 2 * bow_depth(h), h};
    case Shape::TaggedDocument: return {w, h + h / 4};
    case Shape::TaggedRectangle: return {w, h};
    case Shape::PaperTape: return {w, h * 1.25};
    case Shape::LinedDocument: return {w + kFrame, h + h / 4};
    case Shape::DataStore: return {w, h};
    // These shapes get a minimum width of 90 so their tabs, bars and glyphs fit.
    case Shape::Folder: return {std::max(w, 90.0), h + folder_tab(h)};
    case Shape::Bucket: {
      // Widens by 1 / 0.88 with a floor of 80, then adds both rim heights, which depend on that
      // final width.
      const double width = std::max(w / 0.88, 80.0);
      return {width, h + 2 * bucket_rim(width)};
    }
    case Shape::Console: return {std::max(w, 90.0), h + kConsoleBand};
    case Shape::Browser: return {std::max(w, 90.0), h + kBrowserBar};
    case Shape::Person: {
      const double width = std::max(w, 100.0);
      return {width, h + person_head(width)};
    }
    // The label box is scaled by 1.4 plus a fixed margin. A padded 100 × 40 becomes 180 × 76 for a
    // bang and 160 × 70 for a cloud.
    case Shape::Bang: return {w * 1.4 + 40, h * 1.4 + 20};
    case Shape::Cloud: return {w * 1.4 + 20, h * 1.5 + 10};
    case Shape::Icon:
    case Shape::IconSquare:
    case Shape::IconCircle:
    case Shape::IconRounded:
    // Without options, assets take their default sizes through the options overload.
    case Shape::Image: return shape_size(shape, label, NodeOptions{});
    case Shape::NotchedRectangle:
    case Shape::Rectangle:
    case Shape::Round: return {w, h};
  }
  // Reached only for enumerators the switch does not list. They get the padded label box.
  return {w, h};
}

// Each offset moves the label into the part of the shape that shape_size grew for the text, away
// from caps, tabs, bars and stacked sheets. A cylinder's label moves down half a cap.
layout::Point label_centre(Shape shape, const Rect& b) {
  const Point c = b.center();
  switch (shape) {
    case Shape::Cylinder: return {c.x, c.y + cylinder_cap(b.width) / 2};
    case Shape::Triangle: return {c.x, b.y + b.height * 0.66};
    case Shape::Document: return {c.x, c.y - b.height / 20};
    case Shape::StackedRectangle: return {c.x - kStackOffset / 2, c.y + kStackOffset / 2};
    case Shape::Delay: return {c.x - b.height / 8, c.y};
    case Shape::LinedRectangle: return {c.x + kFrame / 2, c.y};
    case Shape::BraceLeft: return {c.x + brace_radius(b.height), c.y};
    case Shape::BraceRight: return {c.x - brace_radius(b.height), c.y};
    case Shape::HorizontalCylinder: return {c.x - horizontal_cap(b.height) / 2, c.y};
    case Shape::LinedCylinder: {
      const double cap = cylinder_cap(b.width);
      // The label moves down half a cap plus 5% of the base height, which is half of the 10% band
      // between the two top rings.
      return {c.x, c.y + cap / 2 + (b.height / 1.1) * 0.05};
    }
    // Works out to h / 8 to the left of centre.
    case Shape::CurvedTrapezoid: return {c.x + (b.height / 4 - b.height / 2) / 2, c.y};
    // The divider sits at h / 6. The middle of the space below it is 7h / 12, which is h / 2 + h /
    // 12.
    case Shape::DividedRectangle: return {c.x, c.y + b.height / 12};
    case Shape::WindowPane: return {c.x + kPaneOffset / 2, c.y + kPaneOffset / 2};
    case Shape::FlippedTriangle: return {c.x, b.y + b.height * 0.34};
    case Shape::SlopedRectangle: return {c.x, c.y + b.height / 6};
    case Shape::StackedDocument: {
      // The front sheet is the lower-left one, the same rect draw_shape uses for it.
      const Rect front{b.x, b.y + 2 * kDocumentOffset, b.width - 2 * kDocumentOffset,
                       b.height - 2 * kDocumentOffset};
      return label_centre(Shape::Document, front);
    }
    case Shape::TaggedDocument: return label_centre(Shape::Document, b);
    case Shape::LinedDocument: {
      const Point doc = label_centre(Shape::Document, b);
      return {doc.x + kFrame / 2, doc.y};
    }
    case Shape::PaperTape: return c;
    case Shape::Folder: return {c.x, c.y + folder_tab(b.height) / 2};
    case Shape::Bucket: return {c.x, c.y + bucket_rim(b.width) / 2};
    case Shape::Console: return {c.x, c.y + kConsoleBand / 2};
    case Shape::Browser: return {c.x, c.y + kBrowserBar / 2};
    case Shape::Person: return {c.x, c.y + person_head(b.width) / 2};
    default: return c;
  }
}

// Returns where the segment from outside to the box's centre first meets the shape's outline. A
// point on the centre, or inside a round shape's radius, comes back unchanged.
layout::Point clip_to_outline(Shape shape, const Rect& box, Point outside) {
  const Point c = box.center();
  const double dx = c.x - outside.x, dy = c.y - outside.y;
  if (dx == 0 && dy == 0) return outside;
  if (round_shape(shape)) {
    // Along the segment from `outside` towards the centre, to the circle's radius.
    const double radius = std::min(box.width, box.height) / 2;
    const double length = std::hypot(dx, dy);
    if (length <= radius) return outside;
    // The fraction of the way to go. At radius 20 and distance 50, t = 0.6, stopping 30 units
    // along, 20 short of the centre.
    const double t = (length - radius) / length;
    return {outside.x + dx * t, outside.y + dy * t};
  }
  const auto corners = outline(shape, box);
  // Shapes drawn as plain or rounded boxes have no outline here, and the point comes back
  // unchanged.
  if (corners.empty()) return outside;
  // Rounding puts a segment that runs exactly through a corner a hair to either side of it; a
  // small slack keeps such a crossing, and a segment that meets no side at all starts where it
  // is rather than at the centre, under the label.
  constexpr double kSlack = 1e-9;
  double best = 1.0;
  bool crossed = false;
  // Intersects the segment with each edge p→q by Cramer's rule. t is the fraction along
  // outside→centre and u the fraction along the edge, and parallel edges are skipped. Starting
  // best at 1 (the centre) keeps the smallest t, which is the crossing nearest outside. The clamp
  // turns a t a hair below zero into 0.
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Point p = corners[i], q = corners[(i + 1) % corners.size()];
    const double ex = q.x - p.x, ey = q.y - p.y;
    const double denominator = dx * ey - dy * ex;
    if (std::abs(denominator) < 1e-12) continue;
    const double t = ((p.x - outside.x) * ey - (p.y - outside.y) * ex) / denominator;
    const double u = ((p.x - outside.x) * dy - (p.y - outside.y) * dx) / denominator;
    if (t >= -kSlack && t <= best + kSlack && u >= -kSlack && u <= 1 + kSlack) {
      best = std::clamp(t, 0.0, best);
      crossed = true;
    }
  }
  if (!crossed) return outside;
  return {outside.x + dx * best, outside.y + dy * best};
}

void draw_shape(SvgWriter& svg, Shape shape, const Rect& b, const Paint& paint) {
  const double x = b.x, y = b.y, w = b.width, h = b.height;
  const Point c = b.center();
  // Polygon shapes become one closed path, the same corners that clipping uses.
  if (const auto corners = polygon(shape, b); !corners.empty()) {
    path(svg, polygon_path(corners), paint);
    return;
  }
  switch (shape) {
    // Round uses a fixed corner radius of 5. Stadium uses h / 2, which turns the ends into
    // semicircles.
    case Shape::Round: rect(svg, b, 5, paint); return;
    case Shape::Stadium: rect(svg, b, h / 2, paint); return;
    case Shape::Subroutine: {
      rect(svg, b, 0, paint);
      // The two inner lines sit kSubroutineInset in from each side, the space shape_size added.
      path(svg, "M " + n(x + kSubroutineInset) + " " + n(y) + " V " + n(y + h) + " M " +
                    n(x + w - kSubroutineInset) + " " + n(y) + " V " + n(y + h), paint);
      return;
    }
    case Shape::Cylinder: {
      // Starts at the left end of the top ellipse and draws its front and then its back half with
      // two arcs. It then goes down the left side, draws the bottom's front arc and goes up the
      // right side. The top ellipse stays whole while only the front of the bottom shows.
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
      // The inner ring is 5 smaller and has a transparent fill, so the outer circle's fill shows
      // through.
      circle(svg, c, w / 2 - kDoubleCircleGap, Paint{Color{0, 0, 0, 0}, paint.stroke,
                                                      paint.stroke_width, paint.dash_array});
      return;
    // Start and stop are drawn in the node's own colours, as a ring and a ring inside a ring; the
    // filled dot is the junction.
    case Shape::SmallCircle: circle(svg, c, w / 2, paint); return;
    case Shape::FramedCircle:
      circle(svg, c, w / 2, paint);
      // The stop ring sits 3 inside the outer one, filled with the node's fill and always
      // solid-stroked.
      circle(svg, c, w / 2 - 3, Paint{paint.fill, paint.stroke, paint.stroke_width, {}});
      return;
    case Shape::Delay: {
      const double r = h / 2;
      // Flat on the left, with a semicircle of radius h / 2 closing the right end.
      path(svg, "M " + n(x) + " " + n(y) + " H " + n(x + w - r) + " A " + n(r) + " " + n(r) +
                    " 0 0 1 " + n(x + w - r) + " " + n(y + h) + " H " + n(x) + " Z", paint);
      return;
    }
    case Shape::Document: path(svg, document_path(b), paint); return;
    case Shape::StackedRectangle:
      // The rear rect is offset up and right and the front one down and left. The front is drawn
      // second so it covers the overlap.
      rect(svg, Rect{x + kStackOffset, y, w - kStackOffset, h - kStackOffset}, 0, paint);
      rect(svg, Rect{x, y + kStackOffset, w - kStackOffset, h - kStackOffset}, 0, paint);
      return;
    case Shape::Text: return;
    case Shape::LinedRectangle:
      rect(svg, b, 0, paint);
      // The line sits kFrame in from the left, which is why label_centre moves the text right by
      // kFrame / 2.
      line(svg, {x + kFrame, y}, {x + kFrame, y + h}, paint);
      return;
    case Shape::Fork: rect(svg, b, 0, paint); return;
    case Shape::BraceLeft:
    case Shape::BraceRight:
    case Shape::Braces: {
      const double r = brace_radius(h), cy = c.y;
      const std::string arc = " A " + n(r) + " " + n(r) + " 0 0 ";
      // Draws one brace from its top tip at 2r out from the edge, curving in to the edge at
      // mid-height and back out to the bottom tip. out and in swap their sweep flags with side, so
      // the mirrored brace bends the same way.
      auto brace = [&](double edge, double side) {
        // `side` is 1 for a brace that opens to the right, -1 for one that opens to the left.
        const char* out = side > 0 ? "0" : "1";
        const char* in = side > 0 ? "1" : "0";
        path(svg, "M " + n(edge + 2 * r * side) + " " + n(y) + arc + out + " " + n(edge + r * side) + " " +
                      n(y + r) + " V " + n(cy - r) + arc + in + " " + n(edge) + " " + n(cy) + arc + in +
                      " " + n(edge + r * side) + " " + n(cy + r) + " V " + n(y + h - r) + arc + out + " " +
                      n(edge + 2 * r * side) + " " + n(y + h), unfilled(paint));
      };
      if (shape != Shape::BraceRight) brace(x, 1);
      if (shape != Shape::BraceLeft) brace(x + w, -1);
      return;
    }
    case Shape::HorizontalCylinder: {
      const double rx = horizontal_cap(h), ry = h / 2;
      const std::string arc = " A " + n(rx) + " " + n(ry) + " 0 0 ";
      path(svg, "M " + n(x + rx) + " " + n(y) + " H " + n(x + w - rx) + arc + "1 " + n(x + w - rx) + " " +
                    n(y + h) + " H " + n(x + rx) + arc + "1 " + n(x + rx) + " " + n(y) + " Z", paint);
      // The second path draws the inner half of the right end's ellipse, so that end reads as the
      // cylinder's visible face.
      path(svg, "M " + n(x + w - rx) + " " + n(y) + arc + "0 " + n(x + w - rx) + " " + n(y + h), unfilled(paint));
      return;
    }
    case Shape::LinedCylinder: {
      draw_shape(svg, Shape::Cylinder, b, paint);
      // The second ring sits 10% of the base height (h / 1.1) below the top cap's centre line.
      // Only its front half is drawn.
      const double ry = cylinder_cap(w), rx = w / 2, ring = y + ry + (h / 1.1) * 0.1;
      path(svg, "M " + n(x) + " " + n(ring) + " A " + n(rx) + " " + n(ry) + " 0 0 0 " + n(x + w) + " " +
                    n(ring), unfilled(paint));
      return;
    }
    case Shape::CurvedTrapezoid: {
      const double r = h / 2;
      // Straight edges run to a point at mid-left, and a semicircle of radius h / 2 closes the
      // right side.
      path(svg, "M " + n(x + w - r) + " " + n(y) + " L " + n(x + h / 4) + " " + n(y) + " L " + n(x) + " " +
                    n(c.y) + " L " + n(x + h / 4) + " " + n(y + h) + " L " + n(x + w - r) + " " + n(y + h) +
                    " A " + n(r) + " " + n(r) + " 0 0 0 " + n(x + w - r) + " " + n(y) + " Z", paint);
      return;
    }
    case Shape::DividedRectangle:
      rect(svg, b, 0, paint);
      line(svg, {x, y + h / 6}, {x + w, y + h / 6}, paint);
      return;
    case Shape::WindowPane:
      rect(svg, b, 0, paint);
      line(svg, {x + kPaneOffset, y}, {x + kPaneOffset, y + h}, paint);
      line(svg, {x, y + kPaneOffset}, {x + w, y + kPaneOffset}, paint);
      return;
    case Shape::FilledCircle: circle(svg, c, w / 2, solid(paint)); return;
    case Shape::CrossedCircle: {
      // d = r / √2 puts the ends of both diagonals on the circle at 45°.
      const double r = w / 2, d = r / std::numbers::sqrt2;
      circle(svg, c, r, paint);
      line(svg, {c.x - d, c.y - d}, {c.x + d, c.y + d}, paint);
      line(svg, {c.x + d, c.y - d}, {c.x - d, c.y + d}, paint);
      return;
    }
    case Shape::StackedDocument: {
      // The sheets behind show only the strip above and beside the next one, so that a
      // translucent fill does not darken where they overlap.
      const double o = kDocumentOffset, sheet_w = w - 2 * o, sheet_h = h - 2 * o;
      // Each back sheet is drawn as an L-shaped strip, with a band o tall along its top and o wide
      // down its right side, ending at the height of the front sheet's wave. Sheet 2 (top-right)
      // comes first, then sheet 1, then the full front document at (x, y + 2o).
      const double back_h = sheet_h - document_wave(sheet_h);  // down to the front's wave
      for (int sheet = 2; sheet >= 1; --sheet) {
        const double left = x + sheet * o, top = y + (2 - sheet) * o;
        path(svg, polygon_path({{left, top + o}, {left, top}, {left + sheet_w, top},
                                {left + sheet_w, top + back_h}, {left + sheet_w - o, top + back_h},
                                {left + sheet_w - o, top + o}}), paint);
      }
      path(svg, document_path(Rect{x, y + 2 * o, sheet_w, sheet_h}), paint);
      return;
    }
    case Shape::BowTieRectangle: {
      const double d = bow_depth(h);
      const std::string arc = " A " + n(d) + " " + n(h / 2) + " 0 0 ";
      path(svg, "M " + n(x + d) + " " + n(y) + " H " + n(x + w) + arc + "0 " + n(x + w) + " " + n(y + h) +
                    " H " + n(x + d) + arc + "1 " + n(x + d) + " " + n(y) + " Z", paint);
      return;
    }
    case Shape::TaggedDocument: {
      path(svg, document_path(b), paint);
      // The tag is 20% of the smaller side. Its third corner is placed on the wave via
      // document_wave_y, so the tag follows the curved bottom.
      const double t = std::min(w, h) * 0.2, a = document_wave(h);
      path(svg, polygon_path({{x + w, y + h - a - t}, {x + w, y + h - a},
                              {x + w - t, document_wave_y(b, x + w - t)}}), paint);
      return;
    }
    case Shape::TaggedRectangle: {
      rect(svg, b, 0, paint);
      const double t = h * 0.2;
      path(svg, polygon_path({{x + w, y + h - t}, {x + w, y + h}, {x + w - t, y + h}}), paint);
      return;
    }
    case Shape::PaperTape: {
      // Top and bottom are matching waves of amplitude h / 10, the room PaperTape's extra quarter
      // height allows for.
      const double a = h / 10;
      path(svg, "M " + n(x) + " " + n(y + a) + " C " + n(x + w / 3) + " " + n(y - a) + " " + n(x + 2 * w / 3) +
                    " " + n(y + 3 * a) + " " + n(x + w) + " " + n(y + a) + " V " + n(y + h - a) + " C " +
                    n(x + 2 * w / 3) + " " + n(y + h + a) + " " + n(x + w / 3) + " " + n(y + h - 3 * a) + " " +
                    n(x) + " " + n(y + h - a) + " Z", paint);
      return;
    }
    case Shape::LinedDocument:
      path(svg, document_path(b), paint);
      // The line runs from the top down to the wave at x + kFrame, ending on the curve rather than
      // crossing it.
      line(svg, {x + kFrame, y}, {x + kFrame, document_wave_y(b, x + kFrame)}, paint);
      return;
    case Shape::DataStore:
      // The rect only supplies the fill, with no stroke. The top and bottom lines are the only
      // outline, so the sides stay open.
      rect(svg, b, 0, Paint{paint.fill, Color{0, 0, 0, 0}, 0, {}});
      line(svg, {x, y}, {x + w, y}, paint);
      line(svg, {x, y + h}, {x + w, y + h}, paint);
      return;
    case Shape::Folder: {
      // The tab spans 38% of the width, at least 28, and is folder_tab deep. The body's top edge
      // starts at the tab's bottom.
      const double tab = folder_tab(h), tab_width = std::max(w * 0.38, 28.0);
      path(svg, polygon_path({{x, y}, {x + tab_width, y}, {x + tab_width, y + tab}, {x + w, y + tab},
                              {x + w, y + h}, {x, y + h}}), paint);
      return;
    }
    case Shape::Bucket: {
      const double ry = bucket_rim(w), inset = w * 0.12;
      const std::string rim = " A " + n(w / 2) + " " + n(ry) + " 0 0 0 ";
      // The body runs from the rim's left end down the sloping side, along a bottom arc and up the
      // other side, closing with the rim's back half. The second path redraws the rim's front half
      // unfilled so the opening shows as a full ellipse.
      path(svg, "M " + n(x) + " " + n(y + ry) + " L " + n(x + inset) + " " + n(y + h - ry) + " A " +
                    n(w / 2 - inset) + " " + n(ry) + " 0 0 0 " + n(x + w - inset) + " " + n(y + h - ry) +
                    " L " + n(x + w) + " " + n(y + ry) + rim + n(x) + " " + n(y + ry) + " Z", paint);
      path(svg, "M " + n(x) + " " + n(y + ry) + rim + n(x + w) + " " + n(y + ry), unfilled(paint));
      return;
    }
    case Shape::Console: {
      rect(svg, b, kWindowRadius, paint);
      // A fixed 11-unit ">_" in the stroke colour, with its baseline at the bottom of the top
      // band.
      svg.start("text").attr("x", x + 8).attr("y", y + kConsoleBand).attr("font-size", 11.0)
          .attr("fill", paint.stroke).open().text(">_").end("text");
      return;
    }
    case Shape::Browser: {
      rect(svg, b, kWindowRadius, paint);
      line(svg, {x, y + kBrowserBar}, {x + w, y + kBrowserBar}, paint);
      // Three solid dots of radius 2, 7 apart, in the bar. The address field starts at x + 34 and
      // is w − 42 wide, but never under 1.
      for (int dot = 0; dot < 3; ++dot)
        circle(svg, {x + 9 + 7.0 * dot, y + kBrowserBar / 2}, 2, solid(paint));
      svg.start("rect").attr("x", x + 34).attr("y", y + 4).attr("width", std::max(w - 42, 1.0))
          .attr("height", kBrowserBar - 8).attr("rx", 3.0).attr("ry", 3.0);
      apply_paint(svg, unfilled(paint));
      svg.empty();
      return;
    }
    case Shape::Person: {
      // The head circle fills the top person_head of the box, and a rounded rect fills the rest.
      // The corner radius is the smaller of 17.7% of the width and 45% of the body height, so
      // corners never exceed the body.
      const double head = person_head(w), body_top = y + head;
      const double body_height = h - head;
      rect(svg, Rect{x, body_top, w, body_height}, std::min(w * 0.177, body_height * 0.45), paint);
      circle(svg, {c.x, y + head / 2}, head / 2, paint);
      return;
    }
    case Shape::Bang:
    case Shape::Cloud: {
      // Every pair of neighbouring points, the last wrapping to the first, is joined by an arc
      // whose radius is 0.6 of the chord. Being more than half the chord, the arc is a valid
      // shallow bulge.
      const auto points = shape == Shape::Bang ? bang_tips(b) : ring(b, kCloudPuffs);
      // Bangs join their spikes with arcs that bow inwards, clouds with puffs that bow out.
      const char* sweep = shape == Shape::Bang ? " 0 0 0 " : " 0 0 1 ";
      std::string d = "M " + n(points[0].x) + " " + n(points[0].y);
      for (std::size_t i = 1; i <= points.size(); ++i) {
        const Point from = points[i - 1], to = points[i % points.size()];
        const double chord = std::hypot(to.x - from.x, to.y - from.y);
        const double r = chord * 0.6;
        d += " A " + n(r) + " " + n(r) + sweep + n(to.x) + " " + n(to.y);
      }
      path(svg, d + " Z", paint);
      return;
    }
    // Rectangle and any shape without its own case become a plain rect.
    default: rect(svg, b, 0, paint); return;
  }
}

void draw_node(SvgWriter& svg, Shape shape, const NodeOptions& options, const Rect& box,
               const Paint& paint, const Label& label, double font_size, Color text_color) {
  // Ordinary shapes draw their outline first and their label on top, at label_centre, unless the
  // shape carries no label or the label is empty.
  if (!asset_shape(shape)) {
    draw_shape(svg, shape, box, paint);
    if (!shape_has_label(shape) || label.empty()) return;
    const Point centre = label_centre(shape, box);
    draw_label(svg, label, centre.x, centre.y, font_size, text_color);
    return;
  }
  // An icon or image above its label, or below it with "pos: t".
  const Size text = measure(label, font_size);
  const Size asset = asset_size(shape, options);
  // The gap rule matches shape_size's, so the asset, gap and text fill the box exactly when the
  // box was sized with the same measured label.
  const double gap = text.width > 0 ? kAssetLabelGap : 0;
  // With label_on_top the asset sits at the bottom of the box and the text at the top. Otherwise
  // the asset is at the top and the text below it.
  const double asset_y = options.label_on_top ? box.y + box.height - asset.height : box.y;
  const Rect frame{box.x + (box.width - asset.width) / 2, asset_y, asset.width, asset.height};
  switch (shape) {
    // No icon font reaches an inert image: the frame stands where the icon would be.
    case Shape::Icon: rect(svg, frame, 0, Paint{Color{0, 0, 0, 0}, paint.stroke, 1, {4, 3}}); break;
    case Shape::IconSquare: rect(svg, frame, 0, paint); break;
    case Shape::IconRounded: rect(svg, frame, frame.width * 0.15, paint); break;
    case Shape::IconCircle: circle(svg, frame.center(), frame.width / 2, paint); break;
    default:
      rect(svg, frame, 0, paint);
      // The image is drawn only when a source is given. preserveAspectRatio "none" stretches it to
      // the frame, so the aspect ratio rests entirely on image_box.
      if (!options.image.empty())
        svg.start("image").attr("href", options.image).attr("x", frame.x).attr("y", frame.y)
            .attr("width", frame.width).attr("height", frame.height).attr("preserveAspectRatio", "none")
            .empty();
      break;
  }
  if (label.empty()) return;
  const double label_y = options.label_on_top ? box.y + text.height / 2
                                              : frame.y + frame.height + gap + text.height / 2;
  // The text is centred horizontally on the box. Its y is the centre of the text block, placed
  // after the frame and gap, or at the top.
  draw_label(svg, label, box.x + box.width / 2, label_y, font_size, text_color);
}

namespace {

// Maps the standard Base64 alphabet to 0–63. '=' and every other character give −1.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The first `limit` bytes of well-formed Base64 text, or nothing when the text is not.
std::optional<std::string> base64_prefix(std::string_view text, std::size_t limit) {
  // Well-formed text is a multiple of 4 characters long. Up to two trailing '=' are counted as
  // padding and excluded from decoding.
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
  std::string out;
  std::uint32_t bits = 0;
  int held = 0;
  // Each character adds 6 bits, and a byte is emitted whenever 8 are held. "TWFu" gives 24 bits
  // and 3 bytes. Past limit, decoding goes on only to check the remaining characters. The bits
  // left over in the high end of the 32-bit word are shifted away without affecting the low bytes
  // read.
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const int value = base64_value(text[i]);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      if (out.size() < limit) out.push_back(static_cast<char>((bits >> held) & 0xff));
    }
  }
  // The bits a padded end leaves over must be zero, as encoders write them.
  if (held > 0 && (bits & ((1u << held) - 1)) != 0) return std::nullopt;
  // May be shorter than limit when the payload itself is shorter.
  return out;
}

// Reads count bytes from at, the first being most significant. The caller checks that at + count
// is within bytes.
std::uint32_t big_endian(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
// Same as big_endian, but the last byte is most significant.
std::uint32_t little_endian(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The size an image's header declares, for the formats whose header says it within a few bytes;
// JPEG hides it behind a walk of segments and stays unknown.
Size header_size(std::string_view type, std::string_view head) {
  // In PNG, bytes 1–3 read "PNG" and the IHDR chunk holds width and height as 4-byte big-endian
  // values at 16 and 20.
  if (type == "png" && head.size() >= 24 && head.substr(1, 3) == "PNG")
    return {static_cast<double>(big_endian(head, 16, 4)), static_cast<double>(big_endian(head, 20, 4))};
  // In GIF, the logical screen width and height are 2-byte little-endian values at 6 and 8.
  if (type == "gif" && head.size() >= 10 && head.substr(0, 3) == "GIF")
    return {static_cast<double>(little_endian(head, 6, 2)), static_cast<double>(little_endian(head, 8, 2))};
  // WebP's RIFF header is followed by a chunk tag at 12. All offsets read here fall within the 30
  // bytes checked, so the 32 decoded bytes are enough.
  if (type == "webp" && head.size() >= 30 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP") {
    // VP8X stores the canvas width and height minus one as 24-bit values, hence the 1.0 +.
    if (head.substr(12, 4) == "VP8X")
      return {1.0 + little_endian(head, 24, 3), 1.0 + little_endian(head, 27, 3)};
    // Lossy VP8 keeps each dimension in the low 14 bits of a 16-bit field. The top two bits, a
    // scale code, are masked off.
    if (head.substr(12, 4) == "VP8 ")
      return {static_cast<double>(little_endian(head, 26, 2) & 0x3fff),
              static_cast<double>(little_endian(head, 28, 2) & 0x3fff)};
  }
  // A zero Size means the size is unknown. JPEG and any other chunk tag end here.
  return {};
}

}  // namespace

// Gives nullopt for anything that is not a Base64 data URL of PNG, JPEG, GIF or WebP, or whose
// payload is not well-formed Base64. A readable one yields its header size, or a zero Size when
// the format hides or zeroes it.
std::optional<Size> inspect_data_image(std::string_view url) {
  // The length check comes before any parsing, so an oversized URL is never scanned or decoded.
  if (url.size() > kMaxImageUrlBytes) return std::nullopt;
  constexpr std::string_view kPrefix = "data:image/";
  constexpr std::string_view kBase64 = ";base64,";
  if (!url.starts_with(kPrefix)) return std::nullopt;
  const auto marker = url.find(kBase64);
  if (marker == std::string_view::npos) return std::nullopt;
  // The media type lies between "data:image/" and ";base64,". Any parameters placed between them
  // make it fail the type check below.
  const std::string_view type = url.substr(kPrefix.size(), marker - kPrefix.size());
  if (type != "png" && type != "jpeg" && type != "gif" && type != "webp") return std::nullopt;
  // Only the first 32 bytes are kept, but the whole payload is still checked character by
  // character.
  const auto head = base64_prefix(url.substr(marker + kBase64.size()), 32);
  if (!head) return std::nullopt;
  Size size = header_size(type, *head);
  // A header that declares a zero width or height is treated as unknown, like JPEG.
  if (!(size.width > 0 && size.height > 0)) size = {};
  return size;
}

}  // namespace nimbet::mermaid
