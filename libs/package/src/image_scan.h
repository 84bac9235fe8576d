// The seam between the package reader and the Markdown parser: the destinations of every image
// start event of a parse with every optional extension switched on (tables, footnotes,
// strikethrough, task lists, smart punctuation, heading attributes, YAML-style and plus-delimited
// metadata blocks, math, alert tags, definition lists, superscript, subscript and wiki links),
// link-reference definitions resolved, in document order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nimbet::package {

std::vector<std::string> scan_image_destinations(std::string_view markdown_body);

}  // namespace nimbet::package
