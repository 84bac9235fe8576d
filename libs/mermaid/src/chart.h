// Pieces that charts share (pie, and the bar, line, quadrant and radar charts to come): a legend
// of colour squares and a title above the drawing.
#pragma once

#include <string>
#include <vector>

#include "svg.h"
#include "text.h"

namespace nimbet::mermaid {

struct LegendEntry {
  std::string id;     // the part it names, for the drawing's data-label
  std::string text;   // as shown
  Color color;
};

// The box a legend of `entries`, one per row, takes at `font_size` (zero for none).
Size legend_size(const std::vector<LegendEntry>& entries, double font_size);

// Draws the legend with its top left corner at (x, y): per row a square in the entry's colour,
// outlined in `outline`, and its text in `text_color` beside it.
void draw_legend(SvgWriter& svg, double x, double y, const std::vector<LegendEntry>& entries,
                 double font_size, Color outline, Color text_color);

// The height a one-line title of `font_size` takes above a drawing, its gap included (zero for
// an empty title), and the drawing of it centred on `centre_x` at the top.
double title_height(std::string_view title, double font_size);
void draw_title(SvgWriter& svg, double centre_x, std::string_view title, double font_size, Color color);

}  // namespace nimbet::mermaid
