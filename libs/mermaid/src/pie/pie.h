// Pie charts: the model the parser builds and the drawing of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"

namespace nimbet::mermaid {

struct PieSlice {
  std::string label;
  double value = 0;

  friend bool operator==(const PieSlice&, const PieSlice&) = default;
};

struct PieChart {
  std::string title;
  bool show_data = false;
  std::vector<PieSlice> slices;  // in the order written; a repeated label keeps its first value
  std::string accessible_title;
  std::string accessible_description;
};

tl::expected<PieChart, Error> parse_pie(std::string_view source);

// The slice colours for `theme`: hues spread around the colour wheel from the node border's hue,
// light enough that the percentages in the theme's text colour stay readable.
std::vector<Color> pie_palette(const DiagramTheme& theme);

}  // namespace nimbet::mermaid
