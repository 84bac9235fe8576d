// Checks an SVG document with a real XML parser: well-formed, the root an <svg> in the SVG
// namespace with a positive width, height and viewBox, and nothing that reaches outside it.
#pragma once

#include <string>
#include <string_view>

namespace nimbet::mermaid {

// Empty when the document passes; otherwise what is wrong with it.
std::string svg_problems(std::string_view svg);

}  // namespace nimbet::mermaid
