// A radar chart as its text declares it: axes around a centre and curves of one value per axis.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::radar {

struct Axis {
  std::string id;
  std::string label;  // the id when none is given

  friend bool operator==(const Axis&, const Axis&) = default;
};

struct Curve {
  std::string id;
  std::string label;
  // In axis order. A curve written with fewer or more values than there are axes keeps them as
  // written and is left out of the drawing (but not the legend), as Mermaid does.
  std::vector<double> values;

  friend bool operator==(const Curve&, const Curve&) = default;
};

enum class Graticule { Circle, Polygon };

struct Chart {
  std::string title;
  Accessibility accessibility;
  std::vector<Axis> axes;
  std::vector<Curve> curves;
  bool show_legend = true;
  int ticks = 5;
  std::optional<double> max;  // absent: the largest value of the curves
  double min = 0;
  Graticule graticule = Graticule::Circle;
};

// Beyond these a chart is no longer readable; they also bound the drawing's size.
inline constexpr std::size_t kMaxAxes = 500;
inline constexpr std::size_t kMaxCurves = 500;
inline constexpr int kMaxTicks = 100;

tl::expected<Chart, Failure> parse(std::string_view source);

}  // namespace nimbet::mermaid::radar
