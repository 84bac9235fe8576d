// Rendering a document body the way the preview does, with the diagram renderer replaced so that
// the tests control what a Mermaid block yields.
#pragma once

#include <string>
#include <string_view>

#include "page.h"

namespace nimbet::preview::testing {

// Draws a "diagram" whose text is the source with "<svg>" around it; fails for the source "bad".
inline std::optional<std::string> fake_diagram(std::string_view source, std::uint64_t& budget) {
  if (source == "bad\n") return std::nullopt;
  return svg_image_element("<svg>" + std::string(source) + "</svg>", budget);
}

inline std::string body(std::string_view source, const AssetMap& assets = {},
                        const PageLimits& limits = {}, MermaidImageFn mermaid = fake_diagram) {
  std::string page;
  render_markdown_with(page, source, assets, limits, mermaid);
  return page;
}

}  // namespace nimbet::preview::testing
