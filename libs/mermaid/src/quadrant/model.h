// A quadrant chart as its text declares it: two axes of two ends each, the four quadrants' texts
// and points placed in the unit square.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::quadrant {

// How a point looks; an absent field keeps the class's value, then the theme's.
struct PointStyle {
  std::optional<double> radius;
  std::optional<Color> color;
  std::optional<Color> stroke_color;
  std::optional<double> stroke_width;

  // Fields set in `later` replace the ones here.
  void apply(const PointStyle& later);
  friend bool operator==(const PointStyle&, const PointStyle&) = default;
};

struct Point {
  std::string name;
  double x = 0, y = 0;        // both in [0, 1]; y grows upwards
  std::string class_name;     // from "Name:::class", may be empty
  PointStyle style;           // its own, written after the coordinates

  friend bool operator==(const Point&, const Point&) = default;
};

struct Chart {
  std::string title;
  std::string x_left, x_right;    // "x-axis Low --> High"
  std::string y_bottom, y_top;
  std::array<std::string, 4> quadrants;  // quadrant-1 (top right) to quadrant-4 (bottom right)
  std::vector<Point> points;
  std::vector<std::pair<std::string, PointStyle>> class_defs;  // in the order declared
  Accessibility accessibility;

  // The style of `point`: its class's, then its own.
  PointStyle style_of(const Point& point) const;
};

inline constexpr std::size_t kMaxPoints = 5'000;
inline constexpr std::size_t kMaxClassDefs = 1'000;
// Radii and stroke widths beyond this would only make the drawing a blot.
inline constexpr double kMaxPointSize = 100.0;

tl::expected<Chart, Failure> parse(std::string_view source);

}  // namespace nimbet::mermaid::quadrant

namespace nimbet::mermaid::quadrant {

// Where the chart's parts fall, before any SVG is written.
struct Placement {
  double plot_left = 0, plot_top = 0, plot_width = 0, plot_height = 0;
  bool x_labels_on_top = false;  // Mermaid moves them up when there are no points
  std::vector<std::pair<double, double>> centres;  // of the points, in order
  double width = 0, height = 0;
};

Placement place(const Chart& chart, const DiagramTheme& theme);

}  // namespace nimbet::mermaid::quadrant
