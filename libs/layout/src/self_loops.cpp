// Self loops.
//
// run   pre:  every node claims exactly its own box.
//       post: no working edge joins a node to itself. Each loop has a slot among its node's loops,
//             and the node claims room on its right for the nested loops (one loop spacing each)
//             and, beyond them, for a column of the loops' labels, so that ordering and placement
//             keep neighbours clear of them.
// undo  pre:  node centres are placed (top-to-bottom frame).
//       post: every loop is routed as a rectangle-like polyline leaving the node's right side and
//             returning to it: loop i of k leaves and enters at heights +-(i+1)/(k+1) of the
//             half-height and reaches (i+1) spacings out, so loops nest without touching. Labels
//             stack beside the outermost loop, centred on the node.
#include <algorithm>
#include <vector>

#include "phases.h"

namespace nimbet::layout::detail {
namespace {

// A loop must stay visible even when edges are allowed to touch (edge separation 0).
constexpr double kMinLoopSpacing = 8;

double loop_spacing(const WorkGraph& g) { return std::max(g.separation.edge, kMinLoopSpacing); }

Size label_size(const WorkGraph& g, const Size& s) {
  const bool swap = g.input->direction == RankDirection::LeftRight ||
                    g.input->direction == RankDirection::RightLeft;
  return swap ? Size{s.height, s.width} : s;
}

struct LoopSummary {
  std::uint32_t count = 0;
  bool labelled = false;
  double label_width = 0, label_height = 0;
};

std::vector<LoopSummary> summarise(const WorkGraph& g) {
  std::vector<LoopSummary> loops(g.nodes.size());
  for (std::size_t e = 0; e < g.records.size(); ++e) {
    if (!g.records[e].self_loop) continue;
    LoopSummary& s = loops[g.records[e].source_node];
    ++s.count;
    if (const auto& label = g.input->edges[e].label) {
      const Size size = label_size(g, *label);
      s.labelled = true;
      s.label_width = std::max(s.label_width, size.width);
      s.label_height += size.height;
    }
  }
  return loops;
}

}  // namespace

void self_loops_run(WorkGraph& g) {
  std::vector<WorkEdge> kept;
  kept.reserve(g.edges.size());
  std::vector<std::uint32_t> slots(g.nodes.size(), 0);
  for (const WorkEdge& e : g.edges) {
    if (e.source != e.target) {
      kept.push_back(e);
      continue;
    }
    EdgeRecord& record = g.records[e.input];
    record.self_loop = true;
    record.loop_slot = slots[e.source]++;
  }
  g.edges = std::move(kept);
  const double spacing = loop_spacing(g);
  const auto loops = summarise(g);
  for (std::size_t v = 0; v < g.nodes.size(); ++v) {
    const LoopSummary& s = loops[v];
    if (s.count == 0) continue;
    WorkNode& node = g.nodes[v];
    node.right += spacing * s.count;
    if (s.labelled) node.right += spacing / 2 + s.label_width;
    node.up = std::max(node.up, s.label_height / 2);
    node.down = std::max(node.down, s.label_height / 2);
  }
}

void self_loops_undo(WorkGraph& g) {
  const double spacing = loop_spacing(g);
  const auto loops = summarise(g);
  std::vector<double> label_cursor(g.nodes.size(), 0);
  for (std::size_t e = 0; e < g.records.size(); ++e) {
    EdgeRecord& record = g.records[e];
    if (!record.self_loop) continue;
    const std::uint32_t v = record.source_node;
    const WorkNode& node = g.nodes[v];
    const LoopSummary& s = loops[v];
    const double side = node.x + node.width / 2;
    const double reach = side + spacing * (record.loop_slot + 1);
    const double rise = node.height / 2 * (record.loop_slot + 1) / (s.count + 1);
    record.points = {{side, node.y - rise}, {reach, node.y - rise}, {reach, node.y + rise},
                     {side, node.y + rise}};
    if (const auto& label = g.input->edges[e].label) {
      const Size size = label_size(g, *label);
      const double left = side + spacing * s.count + spacing / 2;
      const double top = node.y - s.label_height / 2 + label_cursor[v];
      label_cursor[v] += size.height;
      record.label = Rect{left, top, size.width, size.height};
    }
  }
}

}  // namespace nimbet::layout::detail
