// Node shapes that every kind draws: the box each needs around its label, its outline for clipping
// edges, and its SVG.
#pragma once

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
};

// Space between a label and its shape's border.
inline constexpr double kNodePadding = 15.0;

// The node's box for a label of `label` size.
layout::Size shape_size(Shape shape, Size label);

// Where in `box` the label's centre goes (most shapes: the middle).
layout::Point label_centre(Shape shape, const layout::Rect& box);

// The point where the segment from `outside` (on or beyond the box) to the box's centre first
// meets the shape's outline.
layout::Point clip_to_outline(Shape shape, const layout::Rect& box, layout::Point outside);

struct Paint {
  Color fill;
  Color stroke;
  double stroke_width = 1;
  std::vector<double> dash_array;
};

void draw_shape(SvgWriter& svg, Shape shape, const layout::Rect& box, const Paint& paint);

}  // namespace nimbet::mermaid
