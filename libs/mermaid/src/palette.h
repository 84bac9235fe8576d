// Colours derived from a theme for charts whose parts need telling apart (pie slices, chart
// series, quadrants): one list per theme, used in order and repeated when a chart has more parts.
#pragma once

#include <vector>

#include "nimbet/mermaid/render.h"

namespace nimbet::mermaid {

// Hues spread around the colour wheel from the node border's hue, light enough that text in the
// theme's text colour stays readable on them. Opaque, all different.
std::vector<Color> chart_palette(const DiagramTheme& theme);

// The colour of part `index` (counting from 0) of a chart.
Color palette_color(const std::vector<Color>& palette, std::size_t index);

// `color` with its red, green and blue scaled by `factor` (below 1: darker), alpha kept; for the
// outline and text of a part drawn in a light palette colour.
Color shade(Color color, double factor);

}  // namespace nimbet::mermaid
