// Chains of points for long edges, and the routes that come back from them.
//
// run   pre:  every node is ranked; every working edge spans at least one rank.
//       post: every working edge spans exactly one rank. An edge spanning k > 1 ranks is replaced
//             by a chain of k - 1 points, one per rank in between, joined by edges of the same
//             weight. A point belongs to the innermost cluster around the end it is nearer to in
//             ranks, climbing out of the source's clusters as the chain passes their last rank and
//             entering the target's as it reaches their first, so that an edge into a cluster runs
//             inside it along the ranks the cluster spans. A labelled edge
//             (when labels have ranks) gets its label as the chain point on its middle rank, sized
//             like the label. Every cluster then holds at least one point on every rank from its
//             first to its last, adding empty points where it has none, so that each rank knows
//             where the cluster's box runs. Edges joining the same two nodes over one rank are
//             numbered so that their routes can be set apart.
// undo  pre:  every node is placed (top-to-bottom frame).
//       post: every edge that is not a self loop has a route from its working source's outline
//             (the side facing the next rank, near its middle) through its chain points to its
//             working target's outline (the side facing back); parallel one-rank edges
//             bend through points spread one edge separation apart between the ranks. Labels are
//             boxes centred on their chain point.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "phases.h"

namespace nimbet::layout::detail {
namespace {

// Parallel edges stay apart even when edges may touch (edge separation 0).
constexpr double kMinParallelSpacing = 8;
// Routes leave and enter a node within this share of its half width from the middle of the side.
constexpr double kPortSpread = 1.0 / 3;

std::uint32_t common_cluster(const WorkGraph& g, std::uint32_t a, std::uint32_t b) {
  auto depth = [&](std::uint32_t c) {
    std::uint32_t d = 0;
    for (; c != kNone; c = g.clusters[c].parent) ++d;
    return d;
  };
  std::uint32_t da = depth(a), db = depth(b);
  for (; da > db; --da) a = g.clusters[a].parent;
  for (; db > da; --db) b = g.clusters[b].parent;
  while (a != b) {
    a = g.clusters[a].parent;
    b = g.clusters[b].parent;
  }
  return a;
}

std::uint32_t add_point(WorkGraph& g, NodeKind kind, int rank, std::uint32_t cluster,
                        std::uint32_t edge) {
  WorkNode node;
  node.kind = kind;
  node.rank = rank;
  node.cluster = cluster;
  node.edge = edge;
  g.nodes.push_back(node);
  return static_cast<std::uint32_t>(g.nodes.size() - 1);
}

// The point where the ray from the node's centre towards `toward` leaves its box.
Point outline_point(const WorkNode& node, Point toward, double fallback_dy) {
  const double dx = toward.x - node.x, dy = toward.y - node.y;
  const double hw = node.width / 2, hh = node.height / 2;
  if (dx == 0 && dy == 0) return {node.x, node.y + fallback_dy * hh};
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double t = std::min(dx != 0 ? hw / std::abs(dx) : kInf, dy != 0 ? hh / std::abs(dy) : kInf);
  return {node.x + t * dx, node.y + t * dy};
}

bool in_box(const WorkCluster& c, Point p) {
  return p.x > c.left && p.x < c.right && p.y > c.top && p.y < c.bottom;
}

// Cuts the route where it crosses the cluster's border, walking out from its start (or end): the
// points inside the box go and the crossing becomes the route's end.
void stop_at_cluster(const WorkCluster& c, std::vector<Point>& points, bool at_start) {
  if (!at_start) std::reverse(points.begin(), points.end());
  std::size_t out = 1;
  while (out < points.size() && in_box(c, points[out])) ++out;
  if (out < points.size() && out + 1 <= points.size()) {
    const Point a = points[out - 1], b = points[out];
    // The segment from a (inside) to b (outside) leaves through the side b lies beyond.
    double t = 1;
    if (b.x < c.left) t = std::min(t, (c.left - a.x) / (b.x - a.x));
    if (b.x > c.right) t = std::min(t, (c.right - a.x) / (b.x - a.x));
    if (b.y < c.top) t = std::min(t, (c.top - a.y) / (b.y - a.y));
    if (b.y > c.bottom) t = std::min(t, (c.bottom - a.y) / (b.y - a.y));
    t = std::clamp(t, 0.0, 1.0);
    points.erase(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(out - 1));
    points.front() = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
  }
  if (!at_start) std::reverse(points.begin(), points.end());
}

// Where a route leaves (side +1, the bottom) or enters (side -1, the top) a node: on the side that
// faces the next rank, where the line towards `toward` crosses it, but kept to the middle of that
// side so that edges fanning out of one node start together instead of from its corners.
Point port(const WorkNode& node, Point toward, double side) {
  const double dy = toward.y - node.y;
  if (dy * side <= 0) return outline_point(node, toward, side);
  const double hw = node.width / 2, hh = node.height / 2;
  const double reach = hw * kPortSpread;
  const double dx = (toward.x - node.x) * hh / std::abs(dy);
  return {node.x + std::clamp(dx, -reach, reach), node.y + side * hh};
}

}  // namespace

void chains_run(WorkGraph& g) {
  const bool swap = g.input->direction == RankDirection::LeftRight ||
                    g.input->direction == RankDirection::RightLeft;
  const std::size_t edge_count = g.edges.size();
  std::size_t points = 0;
  for (const WorkEdge& e : g.edges)
    points += static_cast<std::size_t>(g.nodes[e.target].rank - g.nodes[e.source].rank - 1);
  g.nodes.reserve(g.nodes.size() + points);
  // Rank spans of the clusters, from their members; the points placed below stay inside them.
  for (WorkCluster& c : g.clusters) {
    c.first_rank = std::numeric_limits<int>::max();
    c.last_rank = std::numeric_limits<int>::min();
  }
  for (const WorkNode& node : g.nodes)
    for (std::uint32_t c = node.cluster; c != kNone; c = g.clusters[c].parent) {
      g.clusters[c].first_rank = std::min(g.clusters[c].first_rank, node.rank);
      g.clusters[c].last_rank = std::max(g.clusters[c].last_rank, node.rank);
    }
  std::vector<std::uint32_t> descent;
  std::vector<WorkEdge> edges;
  edges.reserve(edge_count + points);
  for (std::size_t i = 0; i < edge_count; ++i) {
    const WorkEdge e = g.edges[i];
    const int from = g.nodes[e.source].rank, to = g.nodes[e.target].rank;
    if (to - from == 1) {
      edges.push_back(e);
      continue;
    }
    const std::uint32_t source_cluster = g.nodes[e.source].cluster;
    const std::uint32_t target_cluster = g.nodes[e.target].cluster;
    const std::uint32_t common = (source_cluster == kNone || target_cluster == kNone)
                                     ? kNone
                                     : common_cluster(g, source_cluster, target_cluster);
    // The target's clusters below the common one, outermost first.
    descent.clear();
    for (std::uint32_t c = target_cluster; c != common; c = g.clusters[c].parent) descent.push_back(c);
    std::reverse(descent.begin(), descent.end());
    std::size_t entered = 0;
    std::uint32_t cluster = source_cluster;
    const auto& label = g.input->edges[e.input].label;
    const int label_rank = g.label_ranks && label ? from + (to - from) / 2 : -1;
    EdgeRecord& record = g.records[e.input];
    std::uint32_t previous = e.source;
    for (int r = from + 1; r < to; ++r) {
      while (cluster != common && g.clusters[cluster].last_rank < r) cluster = g.clusters[cluster].parent;
      if (cluster == common || entered > 0)
        while (entered < descent.size() && g.clusters[descent[entered]].first_rank <= r)
          cluster = descent[entered++];
      const std::uint32_t point =
          add_point(g, r == label_rank ? NodeKind::Label : NodeKind::Chain, r, cluster, e.input);
      if (r == label_rank) {
        WorkNode& node = g.nodes[point];
        node.width = swap ? label->height : label->width;
        node.height = swap ? label->width : label->height;
        node.left = node.right = node.width / 2;
        node.up = node.down = node.height / 2;
        record.label_node = point;
      }
      record.chain.push_back(point);
      edges.push_back(WorkEdge{previous, point, 1, e.weight, e.input});
      previous = point;
    }
    edges.push_back(WorkEdge{previous, e.target, 1, e.weight, e.input});
  }
  g.edges = std::move(edges);

  // Parallel one-rank edges, numbered in edge order within each pair of nodes.
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> direct;
  for (std::uint32_t i = 0; i < g.records.size(); ++i) {
    if (g.records[i].self_loop || !g.records[i].chain.empty()) continue;
    const EdgeRecord& r = g.records[i];
    direct.emplace_back(std::min(r.source_node, r.target_node), std::max(r.source_node, r.target_node),
                        i);
  }
  std::sort(direct.begin(), direct.end());
  for (std::size_t begin = 0; begin < direct.size();) {
    std::size_t end = begin;
    while (end < direct.size() && std::get<0>(direct[end]) == std::get<0>(direct[begin]) &&
           std::get<1>(direct[end]) == std::get<1>(direct[begin]))
      ++end;
    for (std::size_t i = begin; i < end; ++i) {
      g.records[std::get<2>(direct[i])].parallel_slot = static_cast<std::uint32_t>(i - begin);
      g.records[std::get<2>(direct[i])].parallel_count = static_cast<std::uint32_t>(end - begin);
    }
    begin = end;
  }

  // An empty point wherever a cluster misses a rank.
  if (g.clusters.empty()) return;
  std::vector<std::vector<int>> ranks_held(g.clusters.size());
  for (const WorkNode& node : g.nodes)
    for (std::uint32_t c = node.cluster; c != kNone; c = g.clusters[c].parent)
      ranks_held[c].push_back(node.rank);
  std::uint64_t added = 0;
  for (std::uint32_t c = 0; c < g.clusters.size(); ++c) {
    auto& held = ranks_held[c];
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    added += static_cast<std::uint64_t>(held.back() - held.front() + 1) - held.size();
  }
  if (added > kMaxChainPoints) {
    g.error = LayoutError{LayoutErrorKind::TooLarge,
                          "the clusters span " + std::to_string(added) +
                              " empty ranks in all; at most " + std::to_string(kMaxChainPoints) +
                              " can be laid out"};
    return;
  }
  // Children come after their parents, so filling the innermost clusters first fills their
  // ancestors' ranks too.
  for (std::uint32_t c = static_cast<std::uint32_t>(g.clusters.size()); c-- > 0;) {
    const auto& held = ranks_held[c];
    std::vector<bool> has(static_cast<std::size_t>(held.back() - held.front() + 1), false);
    for (int r : held) has[static_cast<std::size_t>(r - held.front())] = true;
    for (std::uint32_t child : g.clusters[c].children)
      for (int r = g.clusters[child].first_rank; r <= g.clusters[child].last_rank; ++r)
        has[static_cast<std::size_t>(r - held.front())] = true;
    for (int r = held.front(); r <= held.back(); ++r)
      if (!has[static_cast<std::size_t>(r - held.front())])
        add_point(g, NodeKind::Placeholder, r, c, kNone);
  }
}

void chains_undo(WorkGraph& g) {
  const double spread = std::max(g.separation.edge, kMinParallelSpacing);
  for (std::uint32_t i = 0; i < g.records.size(); ++i) {
    EdgeRecord& record = g.records[i];
    if (record.self_loop) continue;
    const WorkNode& source = g.nodes[record.reversed ? record.target_node : record.source_node];
    const WorkNode& target = g.nodes[record.reversed ? record.source_node : record.target_node];
    std::vector<Point> points{{source.x, source.y}};
    if (record.parallel_count > 1) {
      const double offset =
          (static_cast<double>(record.parallel_slot) - (record.parallel_count - 1) / 2.0) * spread;
      if (offset != 0) {
        // Halfway across the gap between the two ranks, where no node reaches (halfway between the
        // centres can lie inside a tall neighbour).
        const auto upper = static_cast<std::size_t>(source.rank);
        const double gap_middle = (g.rank_bottom[upper] + g.rank_top[upper + 1]) / 2;
        points.push_back({(source.x + target.x) / 2 + offset, gap_middle});
      }
    }
    for (std::uint32_t v : record.chain) points.push_back({g.nodes[v].x, g.nodes[v].y});
    points.push_back({target.x, target.y});
    points.front() = port(source, points[1], 1);
    points.back() = port(target, points[points.size() - 2], -1);
    const std::uint32_t source_cluster = record.reversed ? record.target_cluster : record.source_cluster;
    const std::uint32_t target_cluster = record.reversed ? record.source_cluster : record.target_cluster;
    if (target_cluster != kNone) stop_at_cluster(g.clusters[target_cluster], points, false);
    if (source_cluster != kNone) stop_at_cluster(g.clusters[source_cluster], points, true);
    record.points = std::move(points);
    if (record.label_node != kNone) {
      const WorkNode& l = g.nodes[record.label_node];
      record.label = Rect{l.x - l.width / 2, l.y - l.height / 2, l.width, l.height};
    }
  }
}

}  // namespace nimbet::layout::detail
