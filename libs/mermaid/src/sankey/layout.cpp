// Placing a Sankey diagram: nodes in columns by their depth from the sources, as tall as the flow
// through them, then moved up and down a few rounds towards where their bands would run straight,
// as far as the nodes of a column leave room for one another.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "sankey/model.h"

namespace nimbet::mermaid::sankey {
namespace {

// Mermaid draws on a fixed plot of this size; the gap between two nodes of a
// column leaves room for a label of two lines.
constexpr double kPlotWidth = 600.0;
constexpr double kMinPlotHeight = 400.0;
constexpr double kNodeGap = 27.0;
// A column of many nodes makes the plot taller rather than squeezing its nodes to slivers.
constexpr double kHeightPerNode = 40.0;
constexpr int kRelaxRounds = 6;

struct Graph {
  std::vector<std::vector<std::size_t>> outgoing, incoming;  // flow indices per node
};

double centre(const NodeBox& box) { return (box.y0 + box.y1) / 2; }

void move_to(NodeBox& box, double y0) {
  const double height = box.y1 - box.y0;
  box.y0 = y0;
  box.y1 = y0 + height;
}

// Pushes overlapping nodes of a column apart, downwards first, then upwards from the bottom when
// the last one leaves the plot.
void resolve_overlaps(std::vector<NodeBox>& boxes, std::vector<std::size_t>& column, double height) {
  std::stable_sort(column.begin(), column.end(),
                   [&](std::size_t a, std::size_t b) { return boxes[a].y0 < boxes[b].y0; });
  double y = 0;
  for (const std::size_t node : column) {
    if (boxes[node].y0 < y) move_to(boxes[node], y);
    y = boxes[node].y1 + kNodeGap;
  }
  y = height;
  for (auto it = column.rbegin(); it != column.rend(); ++it) {
    NodeBox& box = boxes[*it];
    if (box.y1 > y) move_to(box, box.y0 - (box.y1 - y));
    y = box.y0 - kNodeGap;
  }
}

// Where each band meets its nodes: bands leave a node in the order of their targets' heights and
// reach one in the order of their sources', so that the bands of one node never cross at it.
void stack_bands(const Diagram& diagram, const Graph& graph, Layout& layout) {
  for (std::size_t i = 0; i < layout.nodes.size(); ++i) {
    const auto stack = [&](std::vector<std::size_t> flows, bool at_source) {
      const auto other_end = [&](std::size_t f) {
        return centre(layout.nodes[at_source ? diagram.flows[f].target : diagram.flows[f].source]);
      };
      std::stable_sort(flows.begin(), flows.end(),
                       [&](std::size_t a, std::size_t b) { return other_end(a) < other_end(b); });
      double y = layout.nodes[i].y0;
      for (const std::size_t f : flows) {
        Band& band = layout.bands[f];
        (at_source ? band.source_y : band.target_y) = y + band.width / 2;
        y += band.width;
      }
    };
    stack(graph.outgoing[i], true);
    stack(graph.incoming[i], false);
  }
}

// Moves each node towards the height at which its bands to the next column (or from the one
// before) would run straight, weighted by their values, one column after the other.
void relax(const Diagram& diagram, const Graph& graph, Layout& layout,
           std::vector<std::vector<std::size_t>>& columns, bool to_targets, double alpha) {
  const auto step = [&](std::vector<std::size_t>& column) {
    for (const std::size_t node : column) {
      NodeBox& box = layout.nodes[node];
      double weighted = 0, weight = 0;
      for (const std::size_t f : to_targets ? graph.outgoing[node] : graph.incoming[node]) {
        const Band& band = layout.bands[f];
        const double here = to_targets ? band.source_y : band.target_y;
        const double there = to_targets ? band.target_y : band.source_y;
        weighted += (there - (here - box.y0)) * diagram.flows[f].value;
        weight += diagram.flows[f].value;
      }
      if (weight <= 0) continue;
      move_to(box, box.y0 + (weighted / weight - box.y0) * alpha);
    }
    resolve_overlaps(layout.nodes, column, layout.height);
  };
  if (to_targets)
    for (auto it = columns.rbegin(); it != columns.rend(); ++it) step(*it);
  else
    for (auto& column : columns) step(column);
  stack_bands(diagram, graph, layout);
}

}  // namespace

Layout lay_out(const Diagram& diagram, const std::vector<double>& label_widths) {
  Layout layout;
  const std::size_t n = diagram.nodes.size();
  layout.nodes.resize(n);
  layout.bands.resize(diagram.flows.size());
  layout.width = kPlotWidth;
  layout.height = kMinPlotHeight;
  if (n == 0) return layout;

  Graph graph;
  graph.outgoing.resize(n);
  graph.incoming.resize(n);
  for (std::size_t f = 0; f < diagram.flows.size(); ++f) {
    graph.outgoing[diagram.flows[f].source].push_back(f);
    graph.incoming[diagram.flows[f].target].push_back(f);
  }

  // Depths along a topological order (Kahn's), which the acyclic flows always complete.
  std::vector<std::size_t> depth(n, 0), waiting(n), ready;
  for (std::size_t i = 0; i < n; ++i) {
    waiting[i] = graph.incoming[i].size();
    if (waiting[i] == 0) ready.push_back(i);
  }
  for (std::size_t at = 0; at < ready.size(); ++at) {
    const std::size_t node = ready[at];
    for (const std::size_t f : graph.outgoing[node]) {
      const std::size_t target = diagram.flows[f].target;
      depth[target] = std::max(depth[target], depth[node] + 1);
      if (--waiting[target] == 0) ready.push_back(target);
    }
  }
  const std::size_t last_column = *std::max_element(depth.begin(), depth.end());
  layout.columns = last_column + 1;
  std::vector<std::vector<std::size_t>> columns(layout.columns);
  std::size_t tallest_column = 0;
  for (std::size_t i = 0; i < n; ++i) {
    NodeBox& box = layout.nodes[i];
    box.column = graph.outgoing[i].empty() ? last_column : depth[i];
    double in = 0, out = 0;
    for (const std::size_t f : graph.incoming[i]) in += diagram.flows[f].value;
    for (const std::size_t f : graph.outgoing[i]) out += diagram.flows[f].value;
    box.value = std::max(in, out);
    columns[box.column].push_back(i);
    tallest_column = std::max(tallest_column, columns[box.column].size());
  }
  layout.height = std::max(kMinPlotHeight, static_cast<double>(tallest_column) * kHeightPerNode);

  // One scale from value to height for the whole plot: the one that fits the fullest column.
  double scale = -1;
  for (const auto& column : columns) {
    double total = 0;
    for (const std::size_t node : column) total += layout.nodes[node].value;
    if (total <= 0) continue;
    const double fits = (layout.height - static_cast<double>(column.size() - 1) * kNodeGap) / total;
    scale = scale < 0 ? fits : std::min(scale, fits);
  }
  if (!(scale > 0) || !std::isfinite(scale)) scale = 0;

  // Each space between columns holds the widest label of the column on its left, and the last
  // one also the widest of the last column; spaces grow alike to fill Mermaid's plot width.
  std::vector<double> widest(layout.columns, 0.0), column_x(layout.columns, 0.0);
  for (std::size_t i = 0; i < n && i < label_widths.size(); ++i)
    widest[layout.nodes[i].column] = std::max(widest[layout.nodes[i].column], label_widths[i]);
  const auto room = [&](double width) { return width > 0 ? width + 2 * kLabelGap : 0.0; };
  std::vector<double> spaces;
  for (std::size_t c = 0; c < last_column; ++c)
    spaces.push_back(kNodeWidth + room(widest[c]) + (c + 1 == last_column ? room(widest[last_column]) : 0.0));
  double total = std::accumulate(spaces.begin(), spaces.end(), 0.0);
  if (last_column > 0 && total < kPlotWidth - kNodeWidth) {
    const double grow = (kPlotWidth - kNodeWidth - total) / static_cast<double>(last_column);
    for (double& space : spaces) space += grow;
    total = kPlotWidth - kNodeWidth;
  }
  for (std::size_t c = 1; c < layout.columns; ++c) column_x[c] = column_x[c - 1] + spaces[c - 1];
  layout.width = std::max(kPlotWidth, total + kNodeWidth);
  for (const auto& column : columns) {
    // Stacked in the order first named, the space left over shared out between them.
    double y = 0;
    for (const std::size_t node : column) {
      NodeBox& box = layout.nodes[node];
      box.x0 = column_x[box.column];
      box.x1 = box.x0 + kNodeWidth;
      box.y0 = y;
      box.y1 = y + box.value * scale;
      y = box.y1 + kNodeGap;
    }
    const double spare = std::max(0.0, (layout.height - (y - kNodeGap)) / static_cast<double>(column.size() + 1));
    for (std::size_t i = 0; i < column.size(); ++i)
      move_to(layout.nodes[column[i]], layout.nodes[column[i]].y0 + spare * static_cast<double>(i + 1));
  }

  for (std::size_t f = 0; f < diagram.flows.size(); ++f) layout.bands[f].width = diagram.flows[f].value * scale;
  stack_bands(diagram, graph, layout);
  for (int round = 0; round < kRelaxRounds; ++round) {
    const double alpha = std::pow(0.99, round);
    relax(diagram, graph, layout, columns, true, alpha);
    relax(diagram, graph, layout, columns, false, alpha);
  }
  return layout;
}

}  // namespace nimbet::mermaid::sankey
