// Checks an SVG document with a real XML parser: well-formed, the root an <svg> in the SVG
// namespace with a positive width, height and viewBox, and nothing that reaches outside it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nimbet::mermaid {

// Empty when the document passes; otherwise what is wrong with it.
std::string svg_problems(std::string_view svg);

// A <g> element of the drawing: its attributes, the local names of the elements inside it (at any
// depth, in document order) and its text.
struct Group {
  std::map<std::string, std::string> attributes;
  std::vector<std::string> elements;
  std::string text;

  std::string at(const std::string& attribute) const {
    const auto it = attributes.find(attribute);
    return it == attributes.end() ? "" : it->second;
  }
};

// The groups whose class is `role` ("node", "edge", ...), in document order.
std::vector<Group> groups_of(std::string_view svg, std::string_view role);

}  // namespace nimbet::mermaid
