/*
 * Turns each rank into a left-to-right sequence of cluster openings, nodes and cluster closings,
 * emitting one spacing rule between every pair of adjacent entries. It also gives each cluster a
 * rule for its minimum width. For each node it records gap_after, the summed distance from that
 * node's centre to the next node's centre on the rank, which the coordinate step uses.
 */
#include <algorithm>

#include "position/position.h"

namespace nimbet::layout::detail {
namespace {

// Chain and placeholder nodes claim half the edge separation, and other nodes half the node
// separation. Two neighbours together keep the sum of their halves.
double half_gap(const WorkGraph& g, const WorkNode& node) {
  const bool line = node.kind == NodeKind::Chain || node.kind == NodeKind::Placeholder;
  return (line ? g.separation.edge : g.separation.node) / 2;
}

}  // namespace

Spacing spacing_rules(const WorkGraph& g) {
  const auto n = static_cast<std::uint32_t>(g.nodes.size());
  auto left_side = [n](std::uint32_t c) { return n + 2 * c; };
  auto right_side = [n](std::uint32_t c) { return n + 2 * c + 1; };
  Spacing out;
  out.gap_after.assign(n, 0);
  std::vector<Bands> band(g.clusters.size());
  for (std::uint32_t c = 0; c < g.clusters.size(); ++c) {
    band[c] = bands(g, g.clusters[c]);
    // Right side at least min_width after left side, so a cluster that is empty on some rank still
    // keeps its padding and title width.
    out.rules.push_back({left_side(c), right_side(c), band[c].min_width});
  }
  enum class Kind { None, Node, Open, Close };
  std::vector<std::uint32_t> open, path;
  for (const auto& layer : g.layers) {
    Kind previous = Kind::None;
    std::uint32_t previous_id = 0;  // node or cluster
    std::uint32_t last_node = kNone;
    double since_node = 0;  // distance from the last node's centre to the previous entry
    open.clear();
    // since_node adds up the distances across any cluster sides between two nodes. With node A,
    // then a closing 15 after A, then node B 12 after that closing, gap_after of A becomes 27.
    auto step = [&](Kind kind, std::uint32_t id, double distance_node, double distance_open,
                    double distance_close) {
      double d = 0;
      if (previous == Kind::Node) d = distance_node;
      if (previous == Kind::Open) d = distance_open;
      if (previous == Kind::Close) d = distance_close;
      if (previous != Kind::None) {
        const std::uint32_t before = previous == Kind::Node   ? previous_id
                                     : previous == Kind::Open ? left_side(previous_id)
                                                              : right_side(previous_id);
        const std::uint32_t after = kind == Kind::Node   ? id
                                    : kind == Kind::Open ? left_side(id)
                                                         : right_side(id);
        out.rules.push_back({before, after, d});
      }
      since_node += d;
      if (kind == Kind::Node) {
        if (last_node != kNone) out.gap_after[last_node] = since_node;
        last_node = id;
        since_node = 0;
      }
      previous = kind;
      previous_id = id;
    };
    auto close = [&](std::uint32_t c) {
      const double pad = g.clusters[c].padding;
      // After a node, the closing needs that node's right half plus padding. Straight after this
      // cluster's own opening it needs both paddings and the left band. After another closing it
      // needs one padding.
      const double after_node = previous == Kind::Node ? g.nodes[previous_id].right : 0;
      step(Kind::Close, c, after_node + pad, 2 * pad + band[c].left, pad);
    };
    auto open_cluster = [&](std::uint32_t c) {
      const double node_gap = g.separation.node;
      // After a node, an opening keeps that node's right half, its half gap and half the node
      // separation. After a parent's opening it keeps the parent's padding and left band. After a
      // closing it keeps the full node separation.
      const double after_node =
          previous == Kind::Node ? g.nodes[previous_id].right + half_gap(g, g.nodes[previous_id]) +
                                       node_gap / 2
                                 : 0;
      const double after_open =
          previous == Kind::Open ? g.clusters[previous_id].padding + band[previous_id].left : 0;
      step(Kind::Open, c, after_node, after_open, node_gap);
    };
    for (std::uint32_t v : layer) {
      path.clear();
      for (std::uint32_t c = g.nodes[v].cluster; c != kNone; c = g.clusters[c].parent)
        path.push_back(c);
      // path lists the node's clusters outermost first, matching the order of open.
      std::reverse(path.begin(), path.end());
      std::size_t common = 0;
      while (common < open.size() && common < path.size() && open[common] == path[common]) ++common;
      // Clusters that are open but not around this node close innermost first, before the node's
      // own new clusters open.
      while (open.size() > common) {
        close(open.back());
        open.pop_back();
      }
      for (std::size_t i = common; i < path.size(); ++i) {
        open_cluster(path[i]);
        open.push_back(path[i]);
      }
      const WorkNode& node = g.nodes[v];
      // Right half of the previous node, both half gaps and this node's left half. With right 20,
      // node separation 10 for both and left 15, the result is 20 + 5 + 5 + 15 = 45.
      const double from_node = previous == Kind::Node ? g.nodes[previous_id].right +
                                                            half_gap(g, g.nodes[previous_id]) +
                                                            half_gap(g, node) + node.left
                                                      : 0;
      const double from_open = previous == Kind::Open ? g.clusters[previous_id].padding +
                                                            band[previous_id].left + node.left
                                                      : 0;
      const double from_close =
          previous == Kind::Close ? g.separation.node / 2 + half_gap(g, node) + node.left : 0;
      step(Kind::Node, v, from_node, from_open, from_close);
    }
    // Closes every cluster still open at the end of the rank, so each opening gets its matching
    // closing.
    while (!open.empty()) {
      close(open.back());
      open.pop_back();
    }
  }
  return out;
}

}  // namespace nimbet::layout::detail
