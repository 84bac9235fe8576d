// An XY chart as its text declares it: a category or number axis along x, a number axis along y,
// and bar and line series over the x positions.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::xychart {

struct Range {
  double min = 0;
  double max = 0;

  friend bool operator==(const Range&, const Range&) = default;
};

struct XAxis {
  std::string title;
  std::vector<std::string> categories;  // a category axis when not empty
  std::optional<Range> range;           // a number axis "min --> max"

  friend bool operator==(const XAxis&, const XAxis&) = default;
};

struct YAxis {
  std::string title;
  std::optional<Range> range;  // absent: from the values drawn

  friend bool operator==(const YAxis&, const YAxis&) = default;
};

enum class SeriesType { Bar, Line };

struct Series {
  SeriesType type = SeriesType::Bar;
  std::string name;  // may be empty
  std::vector<double> values;

  friend bool operator==(const Series&, const Series&) = default;
};

struct Chart {
  bool horizontal = false;
  std::string title;
  XAxis x;
  YAxis y;
  std::vector<Series> series;  // in the order written, which is the order drawn
  Accessibility accessibility;
};

// Caps that bound the drawing's size whatever the text.
inline constexpr std::size_t kMaxSeries = 200;
inline constexpr std::size_t kMaxValues = 10'000;      // per series
inline constexpr std::size_t kMaxCategories = 10'000;

tl::expected<Chart, Failure> parse(std::string_view source);

}  // namespace nimbet::mermaid::xychart

namespace nimbet::mermaid::xychart {

// Where the chart's parts fall, before any SVG is written (and for tests of the geometry).
struct Bar {
  std::size_t series = 0;
  std::size_t index = 0;  // of the value in its series
  double x = 0, y = 0, width = 0, height = 0;
};

struct Point {
  double x = 0, y = 0;
};

struct Tick {
  double at = 0;  // x on a horizontal axis, y on a vertical one
  std::string text;
};

struct Placement {
  double plot_left = 0, plot_top = 0, plot_width = 0, plot_height = 0;
  Range values;                           // the value axis's domain, never empty
  double baseline = 0;                    // the value bars start from: 0, or the domain's end nearer it
  std::vector<double> value_ticks;        // nice numbers inside `values`
  std::vector<Tick> category_ticks;       // along the category (x) axis
  std::vector<Tick> value_axis_ticks;     // along the value (y) axis
  std::vector<Bar> bars;                  // in drawing order
  std::vector<std::vector<Point>> lines;  // one per line series, in series order
  std::vector<std::size_t> line_series;   // the series index of each line
  double width = 0, height = 0;           // of the whole drawing
};

Placement place(const Chart& chart, const DiagramTheme& theme);

}  // namespace nimbet::mermaid::xychart
