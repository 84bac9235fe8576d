// A mind map as its text declares it: one root and its branches, nested by indentation, each node
// with its shape, text and the icon and classes its annotation lines give it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/layout/layout.h"
#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::mindmap {

enum class NodeShape { Default, Square, Rounded, Circle, Bang, Cloud, Hexagon };

struct Node {
  std::string id;
  std::string text;                   // as written, quotes and Markdown marks included
  NodeShape shape = NodeShape::Default;
  std::string icon;                   // "::icon(...)": kept, not drawn (we carry no icon font)
  std::vector<std::string> classes;   // ":::a b"
  std::size_t line = 0;
  std::size_t depth = 0;
  std::optional<std::size_t> parent;
  std::vector<std::size_t> children;
};

struct Mindmap {
  Accessibility accessibility;
  std::vector<Node> nodes;            // in the order written; the first is the root
};

inline constexpr std::size_t kMaxNodes = 5'000;
inline constexpr std::size_t kMaxDepth = 100;

tl::expected<Mindmap, Failure> parse(std::string_view source);

// Where each node goes: its box, with the root's centre at the origin, and the branch of the
// root's children it belongs to (the root's own is none). Exposed for the geometry tests.
struct Placement {
  std::vector<layout::Rect> boxes;
  std::vector<std::optional<std::size_t>> branch;
};
Placement place(const Mindmap& mindmap, const DiagramTheme& theme);

}  // namespace nimbet::mermaid::mindmap
