/*
 * Builds the image element that stands in for a Mermaid diagram on the page. mermaid_image renders
 * the source with a fixed light theme, which is built once and shared. It then hands the SVG to
 * svg_image_element, which charges the SVG's byte count against the caller's budget and wraps the
 * text, Base64-encoded, in an img tag with a data URL. A failed render or an SVG larger than the
 * remaining budget yields nothing.
 */
#include "nimbet/preview/mermaid_image.h"

#include <cstring>

#include "nimbet/mermaid/render.h"
#include "nimbet/preview/base64.h"
#include "page.h"

namespace nimbet::preview {
namespace {

constexpr std::string_view kImagePrefix =
    "<img class=\"mermaid\" alt=\"Mermaid diagram\" src=\"data:image/svg+xml;base64,";
// Pins the prefix's length, so any edit to the prefix text must also update this check or the
// build fails.
static_assert(kImagePrefix.size() == 74);
constexpr std::string_view kImageSuffix = "\">\n";

// The light theme of the preview, stated here field by field: the page's look depends on it,
// whatever defaults the renderer has.
mermaid::DiagramTheme make_preview_theme() {
  using mermaid::Color;
  mermaid::DiagramTheme theme;
  theme.text_font.reset();
  theme.font_size = 14.0;
  theme.label_font_size = 12.0;
  theme.group_title_font_size = 13.0;
  theme.small_font_size = 11.0;
  theme.tiny_font_size = 9.0;
  theme.title_font_size = 16.0;
  theme.stroke_width = 1.5;
  theme.canvas_margin = 20.0;
  theme.node_fill = Color{0xec, 0xec, 0xff, 0xb2};
  theme.node_border = Color{0x93, 0x70, 0xdb, 0xff};
  theme.text_color = Color{0x33, 0x33, 0x33, 0xff};
  theme.line_color = Color{0x33, 0x33, 0x33, 0xff};
  theme.edge_label_text_color = Color{0x33, 0x33, 0x33, 0xff};
  theme.edge_label_background = Color{0xf5, 0xf3, 0xff, 0xbf};
  theme.aux_color_1 = Color{0x33, 0x33, 0x33, 0xff};
  theme.aux_color_2 = Color{0x93, 0x70, 0xdb, 0xff};
  theme.composite_fill = Color{0xff, 0xff, 0xff, 0xcc};
  theme.composite_border = Color{0x93, 0x70, 0xdb, 0xff};
  theme.composite_title_color = Color{0x33, 0x33, 0x33, 0xff};
  theme.note_fill = Color{0xff, 0xf8, 0xc8, 0xb2};
  theme.note_border = Color{0xaa, 0xaa, 0x33, 0xff};
  theme.note_text_color = Color{0x33, 0x33, 0x33, 0xff};
  theme.group_fill = Color{0xec, 0xf2, 0xdc, 0x99};
  theme.group_border = Color{0xa8, 0xae, 0x8e, 0xff};
  theme.group_title_color = Color{0x33, 0x33, 0x33, 0xff};
  theme.aux_color_3 = Color{0x80, 0x80, 0x80, 0xff};
  theme.region_border = Color{0x80, 0x80, 0x80, 0xff};
  theme.lifeline_color = Color{0xaf, 0xa5, 0xc8, 0xff};
  theme.activation_fill = Color{0xc8, 0xbe, 0xe6, 0xb4};
  theme.activation_border = Color{0x99, 0x99, 0x99, 0xff};
  theme.grid_color = Color{0xc8, 0xc8, 0xc8, 0xff};
  theme.muted_text_color = Color{0x78, 0x78, 0x78, 0xff};
  theme.face_fill = Color{0xff, 0xf8, 0xdc, 0xff};
  theme.face_detail_color = Color{0x50, 0x50, 0x50, 0xff};
  theme.background = Color{0xff, 0xff, 0xff, 0xff};
  return theme;
}

}  // namespace

const mermaid::DiagramTheme& preview_theme() noexcept {
  // A function-local static is initialised once, on the first call, and every later call returns
  // the same object.
  static const mermaid::DiagramTheme theme = make_preview_theme();  // immutable once built
  return theme;
}

std::optional<std::string> svg_image_element(std::string_view svg, std::uint64_t& svg_budget) {
  // Refusing leaves the budget untouched: with 100 bytes left and a 120-byte SVG, the result is
  // nothing and 100 stay available.
  if (svg_budget < svg.size()) return std::nullopt;  // checked before any encoding work
  // Charged by SVG size, not encoded size: 100 left and a 60-byte SVG leave 40 for later diagrams.
  svg_budget -= svg.size();
  std::string element;
  // The exact final length, so the three appends never reallocate.
  element.reserve(kImagePrefix.size() + base64_length(svg.size()) + kImageSuffix.size());
  element.append(kImagePrefix);
  append_base64(element, std::as_bytes(std::span(svg.data(), svg.size())));
  element.append(kImageSuffix);
  return element;
}

std::optional<std::string> mermaid_image(std::string_view source, std::uint64_t& svg_budget) {
  // A failed render returns before svg_image_element, so it costs no budget.
  const auto svg = mermaid::render(source, preview_theme());
  if (!svg) return std::nullopt;
  return svg_image_element(*svg, svg_budget);
}

}  // namespace nimbet::preview
