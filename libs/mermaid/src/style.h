// The CSS subset that diagrams accept in style, classDef and linkStyle statements.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nimbet/mermaid/render.h"
#include "text.h"

namespace nimbet::mermaid {

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa", rgb()/rgba() with numbers or percentages, the CSS
// colour names, "transparent" and "none"; anything else is not a colour.
std::optional<Color> parse_css_color(std::string_view text);

// What a statement changes of an element's look; an absent field keeps the theme's value.
struct StyleOverrides {
  std::optional<Color> fill;
  std::optional<Color> stroke;
  std::optional<Color> text_color;
  std::optional<double> stroke_width;
  std::optional<std::vector<double>> dash_array;  // empty: a solid line
  std::optional<double> font_size;
  std::optional<bool> bold;
  std::optional<bool> italic;

  // Fields set in `later` replace the ones here.
  void apply(const StyleOverrides& later);
  friend bool operator==(const StyleOverrides&, const StyleOverrides&) = default;
};

// Declarations "name:value" separated by commas (commas inside parentheses, or escaped as "\,",
// belong to the value). Unknown names and values that do not parse are ignored, so a style that
// asks for something unsupported still draws with the rest.
StyleOverrides parse_style(std::string_view declarations);

// Font sizes above this are ignored: they would only make drawings too large to show.
inline constexpr double kMaxFontSize = 200.0;

// Named styles from "classDef name ..." statements, in the order declared.
using ClassDefs = std::vector<std::pair<std::string, StyleOverrides>>;

// The look of an element: the "default" class, then its classes in order, then its own style.
// A class declared twice takes its first declaration.
StyleOverrides resolved_style(const ClassDefs& class_defs, const std::vector<std::string>& classes,
                              const StyleOverrides& own);

// `label` with the style's bold and italic added to every run.
Label styled(Label label, const StyleOverrides& style);

// `top` laid over the opaque `bottom`: the opaque colour the eye sees.
Color composite_over(Color top, Color bottom);

}  // namespace nimbet::mermaid
