// A flowchart as its text declares it: nodes, edges and subgraphs with their looks, before layout.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/layout/graph.h"
#include "nimbet/mermaid/render.h"
#include "shapes.h"
#include "style.h"
#include "text.h"

namespace nimbet::mermaid::flowchart {

using Shape = mermaid::Shape;

using Direction = layout::RankDirection;

struct Node {
  std::string id;
  Label label;              // the id when the text gives no label
  Shape shape = Shape::Rectangle;
  NodeOptions options;      // icon and image nodes: their picture, size and label position
  std::vector<std::string> classes;
  StyleOverrides style;     // from "style" statements, applied over the classes
};

enum class Stroke { Solid, Thick, Dotted, Invisible };
enum class End { None, Arrow, Circle, Cross };

// One end of an edge: a node or a subgraph, by index.
struct Endpoint {
  bool subgraph = false;
  std::size_t index = 0;
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

struct Edge {
  Endpoint from;
  Endpoint to;
  Label label;
  Stroke stroke = Stroke::Solid;
  End start = End::None;
  End end = End::Arrow;
  int length = 1;           // ranks between the ends, from extra dashes
  StyleOverrides style;     // from "linkStyle"
  std::string id;           // "A e1@--> B": the first edge to take an id keeps it
  // From "e1@{ ... }". Animation means nothing in a still image and is only kept; the curve
  // names one of Mermaid's interpolations ("basis", "linear", "step", ...) as written.
  bool animate = false;
  std::string animation;
  std::string curve;
};

struct Subgraph {
  std::string id;
  Label title;
  std::optional<Direction> direction;
  std::optional<std::size_t> parent;
  std::vector<std::size_t> nodes;      // direct members
  std::vector<std::size_t> subgraphs;  // direct children
  std::vector<std::string> classes;
  StyleOverrides style;
};

struct Flowchart {
  Direction direction = Direction::TopBottom;
  std::vector<Node> nodes;             // in order of first mention
  std::vector<Edge> edges;             // in order of writing
  std::vector<Subgraph> subgraphs;     // in order of their "subgraph" lines
  std::vector<std::pair<std::string, StyleOverrides>> class_defs;
  std::string accessible_title;
  std::string accessible_description;

  const StyleOverrides* class_def(std::string_view name) const;
};

// Caps that bound the work any text can ask for; beyond them the chart is TooLarge.
inline constexpr std::size_t kMaxNodes = 2'000;
inline constexpr std::size_t kMaxEdges = 4'000;
inline constexpr std::size_t kMaxSubgraphs = 500;
inline constexpr std::size_t kMaxSubgraphDepth = 64;

// Node labels are wrapped (Markdown strings) at the theme's font size, edge labels at its label size.
// A failure in the text says on which line and what was not understood.
tl::expected<Flowchart, Failure> parse(std::string_view source, const DiagramTheme& theme);

}  // namespace nimbet::mermaid::flowchart
