// A Mermaid diagram as the page's image element: the SVG as a Base64 data URL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace nimbet::mermaid {
struct DiagramTheme;
}

namespace nimbet::preview {

// The theme every diagram of the preview is drawn with.
const mermaid::DiagramTheme& preview_theme() noexcept;

// Renders `source`; when its SVG fits in `svg_budget` (bytes of SVG text, shared by the page's
// diagrams), lowers the budget by its length and returns
// <img class="mermaid" alt="Mermaid diagram" src="data:image/svg+xml;base64,..."> and a line
// feed. A diagram that cannot be drawn, or does not fit, gives nothing and costs nothing.
std::optional<std::string> mermaid_image(std::string_view source, std::uint64_t& svg_budget);

}  // namespace nimbet::preview
