// An architecture diagram as its text declares it: services and junctions, the groups that hold
// them, and edges that leave and enter them at named sides.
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

namespace nimbet::mermaid::architecture {

enum class Side { Left, Right, Top, Bottom };

struct Group {
  std::string id;
  std::string icon;                    // empty: none
  std::string title;
  std::optional<std::size_t> parent;   // index into Diagram::groups
};

// A service or a junction: the things edges connect.
struct Node {
  std::string id;
  bool junction = false;
  std::string icon;                    // a service's icon name; empty: none
  std::string icon_text;               // "service id "text"[Title]": text drawn in the icon's place
  std::string title;
  std::optional<std::size_t> group;
};

struct EdgeEnd {
  std::size_t node = 0;
  Side side = Side::Right;
  bool group = false;                  // "{group}": the edge meets the node's group, not the node
  bool arrow = false;                  // "<" on the left end, ">" on the right one
};

struct Edge {
  EdgeEnd from;
  EdgeEnd to;
  std::string title;                   // "-[title]-"
};

struct Diagram {
  std::string title;
  Accessibility accessibility;
  std::vector<Group> groups;           // parents before their children
  std::vector<Node> nodes;
  std::vector<Edge> edges;
};

// Bounds on what one diagram may declare; 16 KiB of source holds far fewer of each.
inline constexpr std::size_t kMaxNodes = 1'000;
inline constexpr std::size_t kMaxGroups = 200;
inline constexpr std::size_t kMaxEdges = 2'000;
inline constexpr std::size_t kMaxGroupDepth = 20;

tl::expected<Diagram, Failure> parse(std::string_view source);

// Where the drawing puts each node (a service's icon, a junction's point) and each group, from
// the top left corner of the page below any title.
struct Placement {
  std::vector<layout::Rect> nodes;
  std::vector<layout::Rect> groups;
  double width = 0;
  double height = 0;
};
Placement place(const Diagram& diagram, const DiagramTheme& theme);

}  // namespace nimbet::mermaid::architecture
