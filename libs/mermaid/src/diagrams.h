// The drawing entry of each kind drawn so far. Each takes the whole source (its header line is the
// first meaningful one, already recognised) and returns the SVG document or an error.
#pragma once

#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"

namespace nimbet::mermaid {

tl::expected<std::string, Failure> draw_pie(std::string_view source, const DiagramTheme& theme);
tl::expected<std::string, Failure> draw_flowchart(std::string_view source, const DiagramTheme& theme);

}  // namespace nimbet::mermaid
