// Node shapes that every kind draws: the box each needs around its label, its outline for clipping
// edges, and its SVG.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nimbet/layout/layout.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid {

enum class Shape {
  Rectangle, Round, Stadium, Subroutine, Cylinder, Circle, DoubleCircle, Asymmetric, Rhombus,
  Hexagon, LeanRight, LeanLeft, Trapezoid, InvertedTrapezoid,
  // Only through "@{ shape: ... }".
  SmallCircle, FramedCircle, Document, Text, Triangle, NotchedRectangle, Delay, StackedRectangle,
  LinedRectangle, Fork, Hourglass, BraceLeft, BraceRight, Braces, Bolt, HorizontalCylinder,
  LinedCylinder, CurvedTrapezoid, DividedRectangle, WindowPane, FilledCircle, LoopLimit,
  FlippedTriangle, SlopedRectangle, StackedDocument, BowTieRectangle, CrossedCircle,
  TaggedDocument, TaggedRectangle, PaperTape, LinedDocument, DataStore, Folder, Bucket, Console,
  Browser, Person, Bang, Cloud,
  // Through "@{ icon: ... }" (by its form) and "@{ img: ... }".
  Icon, IconSquare, IconCircle, IconRounded, Image,
};

// The brackets around a node's text, as flowcharts and block diagrams write them, and the shape
// each pair gives. Longest openings first, so that "((" is not read as "(".
struct ShapeBracket {
  std::string_view open;
  std::string_view close;
  Shape shape;
};
inline constexpr ShapeBracket kShapeBrackets[] = {
    {"(((", ")))", Shape::DoubleCircle}, {"((", "))", Shape::Circle},
    {"([", "])", Shape::Stadium},        {"[(", ")]", Shape::Cylinder},
    {"[[", "]]", Shape::Subroutine},     {"[/", "/]", Shape::LeanRight},
    {"[/", "\\]", Shape::Trapezoid},     {"[\\", "\\]", Shape::LeanLeft},
    {"[\\", "/]", Shape::InvertedTrapezoid}, {"{{", "}}", Shape::Hexagon},
    {"(", ")", Shape::Round},            {"[", "]", Shape::Rectangle},
    {"{", "}", Shape::Rhombus},          {">", "]", Shape::Asymmetric},
};

// The shape a "@{ shape: NAME }" names (short names and aliases), or nothing.
std::optional<Shape> shape_named(std::string_view name);

// Whether the shape shows its label; the others are symbols of a fixed size.
bool shape_has_label(Shape shape);

// What a node may ask beyond its shape. Only icon and image nodes read it, except `width` and
// `height`, which also turn a fork bar across a left-right flow.
struct NodeOptions {
  std::optional<double> width;   // "w:": the icon or image width
  std::optional<double> height;  // "h:"
  bool label_on_top = false;     // "pos: t"
  bool keep_aspect = false;      // "constraint: on": the image height follows its width
  std::string image;             // a checked "data:image/...;base64," URL, or empty: an empty frame
  Size image_natural;            // the image's own size when its header tells it, else zero
};

// Space between a label and its shape's border.
inline constexpr double kNodePadding = 15.0;

// The node's box for a label of `label` size.
layout::Size shape_size(Shape shape, Size label);
layout::Size shape_size(Shape shape, Size label, const NodeOptions& options);

// Where in `box` the label's centre goes (most shapes: the middle).
layout::Point label_centre(Shape shape, const layout::Rect& box);

// The point where the segment from `outside` (on or beyond the box) to the box's centre first
// meets the shape's outline. A segment that only touches the outline at a corner stops there.
layout::Point clip_to_outline(Shape shape, const layout::Rect& box, layout::Point outside);

struct Paint {
  Color fill;
  Color stroke;
  double stroke_width = 1;
  std::vector<double> dash_array;
};

void draw_shape(SvgWriter& svg, Shape shape, const layout::Rect& box, const Paint& paint);

// A whole node: its shape (or icon frame and image) and its label, in `box` as shape_size gave it.
void draw_node(SvgWriter& svg, Shape shape, const NodeOptions& options, const layout::Rect& box,
               const Paint& paint, const Label& label, double font_size, Color text_color);

// Limits of an embedded image: beyond them the node draws an empty frame.
inline constexpr std::size_t kMaxImageUrlBytes = 1 << 20;
inline constexpr double kMaxImageSide = 1000.0;

// Whether `url` is a "data:image/(png|jpeg|gif|webp);base64," URL whose payload is well-formed
// Base64, and the image's own size when its header tells it (zero otherwise).
std::optional<Size> inspect_data_image(std::string_view url);

}  // namespace nimbet::mermaid
