// A Sankey diagram as its text declares it, and where its nodes and bands go.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"

namespace nimbet::mermaid::sankey {

struct Flow {
  std::size_t source = 0;  // indices into Diagram::nodes
  std::size_t target = 0;
  double value = 0;

  friend bool operator==(const Flow&, const Flow&) = default;
};

struct Diagram {
  std::vector<std::string> nodes;  // in the order first named
  std::vector<Flow> flows;         // in the order written; a repeated pair is a second band
};

// 16 KiB of the shortest rows ("a,b,1") hold under 3,000 flows; the caps leave room above that
// while keeping the layout's passes over all flows cheap.
inline constexpr std::size_t kMaxFlows = 10'000;
inline constexpr std::size_t kMaxNodes = 10'000;

tl::expected<Diagram, Failure> parse(std::string_view source);

// Nodes are bars this wide, as in Mermaid.
inline constexpr double kNodeWidth = 10.0;

// Where everything stands, in drawing units with the origin at the top left of the plot.
struct NodeBox {
  std::size_t column = 0;
  double value = 0;  // the larger of what flows in and what flows out
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

struct Band {
  double width = 0;     // thickness, proportional to the flow's value
  double source_y = 0;  // middle of the band where it leaves its source
  double target_y = 0;  // ... and where it reaches its target
};

struct Layout {
  double width = 0, height = 0;
  std::size_t columns = 0;
  std::vector<NodeBox> nodes;  // as Diagram::nodes
  std::vector<Band> bands;     // as Diagram::flows
};

// Columns by depth (a node with no outgoing flow goes to the last column), heights in proportion
// to flow, and vertical places relaxed so that bands run as straight as they can. Labels of
// `label_widths` (one per node, none when empty) stand right of their nodes and left of those in
// the last column: columns stand far enough apart for them. The diagram must be acyclic, as
// parse() guarantees.
Layout lay_out(const Diagram& diagram, const std::vector<double>& label_widths = {});

// The space between a node and its label.
inline constexpr double kLabelGap = 6.0;

}  // namespace nimbet::mermaid::sankey
