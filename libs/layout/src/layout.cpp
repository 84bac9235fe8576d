// The layout as one flat list of phases. Each phase that changes the graph in a way the result
// must not show has an undo step; the list runs forwards, then the undo steps run backwards, so
// every phase sees the graph exactly as its predecessor left it and every change is taken back by
// the phase that made it.
#include "nimbet/layout/layout.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "phases.h"

namespace nimbet::layout {
namespace detail {
namespace {

// layout_flat calls each non-null run in list order and then each non-null undo in reverse order.
// A null run marks a phase that only undoes, and a null undo marks a phase that leaves nothing to
// take back.
struct Phase {
  void (*run)(WorkGraph&);
  void (*undo)(WorkGraph&);
};

// translate has only an undo step so that it runs last: it moves the finished drawing to (0, 0).
constexpr Phase kPhases[] = {
    {nullptr, translate_undo},         // translate.cpp
    {orient_run, orient_undo},         // orient.cpp
    {self_loops_run, self_loops_undo}, // self_loops.cpp
    {label_ranks_run, nullptr},        // label_ranks.cpp
    {acyclic_run, acyclic_undo},       // acyclic.cpp
    {rank_run, nullptr},               // rank/
    {chains_run, chains_undo},         // chains.cpp
    {order_run, nullptr},              // order/
    {position_run, nullptr},           // position/
};

// The isfinite test comes first because comparisons with NaN are always false. Without it, NaN
// would pass both range checks. For example, -0.5, NaN and infinity all count as bad.
bool bad_extent(double value) { return !std::isfinite(value) || value < 0 || value > kMaxExtent; }

// Shorthand for the decimal text of a count in error messages.
std::string n(std::size_t value) { return std::to_string(value); }

LayoutError error(LayoutErrorKind kind, std::string message) {
  return LayoutError{kind, std::move(message)};
}

}  // namespace

// Returns the first problem it finds, checking in this order: graph sizes, direction, separations,
// clusters, nodes, then edges. Returns nullopt when everything passes. Every index that later
// steps follow (cluster parents, node clusters, edge ends) is range-checked here.
std::optional<LayoutError> validate(const Graph& graph) {
  using K = LayoutErrorKind;
  const std::string extent_rule = "must be finite, at least 0 and at most 1000000";
  if (graph.nodes.size() > kMaxNodes)
    return error(K::TooLarge, "the graph has " + n(graph.nodes.size()) + " nodes; at most " +
                                   n(kMaxNodes) + " can be laid out");
  if (graph.edges.size() > kMaxEdges)
    return error(K::TooLarge, "the graph has " + n(graph.edges.size()) + " edges; at most " +
                                   n(kMaxEdges) + " can be laid out");
  if (graph.clusters.size() > kMaxClusters)
    return error(K::TooLarge, "the graph has " + n(graph.clusters.size()) +
                                   " clusters; at most " + n(kMaxClusters) + " can be laid out");
  // Only the underlying values 0 to 3 are accepted, so a direction cast from any other integer is
  // rejected.
  auto bad_direction = [](RankDirection d) { return static_cast<unsigned>(d) > 3; };
  if (bad_direction(graph.direction))
    return error(K::InvalidDirection, "the rank direction is not one of the four");
  const auto& sep = graph.separation;
  if (bad_extent(sep.node) || bad_extent(sep.edge) || bad_extent(sep.rank))
    return error(K::InvalidSize, "every separation " + extent_rule);
  // A top-level cluster has depth 1. Because every parent comes earlier, depth[parent] is already
  // final when its child is reached. For example, cluster 0 at the top has depth 1, and cluster 1
  // with parent 0 has depth 2.
  std::vector<std::size_t> depth(graph.clusters.size(), 1);
  for (std::size_t i = 0; i < graph.clusters.size(); ++i) {
    const Cluster& c = graph.clusters[i];
    // Requiring earlier parents rules out parent cycles. It also lets single forward passes, here
    // and in build_work_graph, read a parent's data before the child's.
    if (c.parent && c.parent->index >= i)
      return error(K::UnknownCluster, "cluster " + n(i) + " names parent " +
                                           n(c.parent->index) + ", which is not an earlier cluster");
    if (c.direction && bad_direction(*c.direction))
      return error(K::InvalidDirection,
                   "cluster " + n(i) + " has a rank direction that is not one of the four");
    if (c.parent) depth[i] = depth[c.parent->index] + 1;
    if (depth[i] > kMaxClusterDepth)
      return error(K::TooLarge, "cluster " + n(i) + " is nested " + n(depth[i]) +
                                     " deep; at most " + n(kMaxClusterDepth) + " levels are allowed");
    if (bad_extent(c.padding) || bad_extent(c.title.width) || bad_extent(c.title.height))
      return error(K::InvalidSize, "cluster " + n(i) + ": padding and title size " + extent_rule);
  }
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const Node& node = graph.nodes[i];
    if (bad_extent(node.size.width) || bad_extent(node.size.height))
      return error(K::InvalidSize, "node " + n(i) + ": width and height " + extent_rule);
    if (node.cluster && node.cluster->index >= graph.clusters.size())
      return error(K::UnknownCluster, "node " + n(i) + " names cluster " +
                                           n(node.cluster->index) + ", which does not exist");
  }
  for (std::size_t i = 0; i < graph.edges.size(); ++i) {
    const Edge& edge = graph.edges[i];
    // A cluster end is checked against the clusters and its node index is ignored. The node index
    // is checked only when the end has no cluster.
    for (const auto& [node, cluster] : {std::pair{edge.source, edge.source_cluster},
                                        std::pair{edge.target, edge.target_cluster}}) {
      if (cluster && cluster->index >= graph.clusters.size())
        return error(K::UnknownCluster, "edge " + n(i) + " names cluster " + n(cluster->index) +
                                             ", which does not exist");
      if (!cluster && node.index >= graph.nodes.size())
        return error(K::UnknownNode,
                     "edge " + n(i) + " names node " + n(node.index) + ", which does not exist");
    }
    // min_length must be at least 1, so every edge spans at least one rank before label_ranks
    // doubles it.
    if (edge.min_length < 1 || edge.min_length > kMaxMinLength)
      return error(K::InvalidEdge, "edge " + n(i) + " has minimum length " +
                                        std::to_string(edge.min_length) + "; it must be 1 to " +
                                        std::to_string(kMaxMinLength));
    if (edge.weight < 0 || edge.weight > kMaxWeight)
      return error(K::InvalidEdge, "edge " + n(i) + " has weight " + std::to_string(edge.weight) +
                                        "; it must be 0 to " + std::to_string(kMaxWeight));
    if (edge.label && (bad_extent(edge.label->width) || bad_extent(edge.label->height)))
      return error(K::InvalidSize, "edge " + n(i) + ": label width and height " + extent_rule);
  }
  return std::nullopt;
}

// Work node i is input node i for every input node, and placeholders are appended after them.
// layout_flat relies on this when it reads back the first graph.nodes.size() work nodes.
void build_work_graph(const Graph& graph, WorkGraph& g) {
  g.input = &graph;
  g.separation = graph.separation;
  g.nodes.resize(graph.nodes.size());
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    WorkNode& node = g.nodes[i];
    node.width = graph.nodes[i].size.width;
    node.height = graph.nodes[i].size.height;
    if (graph.nodes[i].cluster) node.cluster = graph.nodes[i].cluster->index;
  }
  g.clusters.resize(graph.clusters.size());
  for (std::uint32_t i = 0; i < graph.clusters.size(); ++i) {
    const Cluster& c = graph.clusters[i];
    g.clusters[i].padding = c.padding;
    g.clusters[i].title = c.title;
    if (c.parent) {
      g.clusters[i].parent = c.parent->index;
      // The parent's index is smaller than i, and g.clusters is already sized, so the parent's
      // entry exists when the child is added.
      g.clusters[c.parent->index].children.push_back(i);
    }
  }
  // A cluster without any node still gets a box: an empty point holds its place in the ranks.
  std::vector<bool> occupied(graph.clusters.size(), false);
  // A cluster counts as occupied when a node sits directly in it or it has a child cluster. For
  // example, a cluster with neither gets one placeholder node.
  for (const Node& node : graph.nodes)
    if (node.cluster) occupied[node.cluster->index] = true;
  for (std::uint32_t i = 0; i < graph.clusters.size(); ++i)
    if (g.clusters[i].parent != kNone) occupied[g.clusters[i].parent] = true;
  for (std::uint32_t i = 0; i < graph.clusters.size(); ++i) {
    if (occupied[i]) continue;
    WorkNode placeholder;
    placeholder.kind = NodeKind::Placeholder;
    placeholder.cluster = i;
    g.nodes.push_back(placeholder);
  }
  g.records.resize(graph.edges.size());
  bool cluster_ends = false;
  for (const Edge& e : graph.edges) cluster_ends = cluster_ends || e.source_cluster || e.target_cluster;
  // The first node (by index) under each cluster stands in for it until ranking is done.
  std::vector<std::uint32_t> stand_in;
  if (cluster_ends) {
    stand_in.assign(graph.clusters.size(), kNone);
    for (std::uint32_t v = 0; v < g.nodes.size(); ++v)
      for (std::uint32_t c = g.nodes[v].cluster; c != kNone && stand_in[c] == kNone;
           c = g.clusters[c].parent)
        stand_in[c] = v;
  }
  // True when c is outer or lies anywhere inside it. A c of kNone gives false.
  auto holds = [&](std::uint32_t outer, std::uint32_t c) {
    for (; c != kNone; c = g.clusters[c].parent)
      if (c == outer) return true;
    return false;
  };
  for (std::uint32_t i = 0; i < graph.edges.size(); ++i) {
    const Edge& e = graph.edges[i];
    WorkEdge w{e.source.index, e.target.index, e.min_length, e.weight, i};
    if (e.source_cluster) {
      w.source_cluster = e.source_cluster->index;
      w.source = stand_in[w.source_cluster];
    }
    if (e.target_cluster) {
      w.target_cluster = e.target_cluster->index;
      w.target = stand_in[w.target_cluster];
    }
    // A cluster joined to something inside it cannot be ranked before or after it: the end is
    // its stand-in node.
    const std::uint32_t source_inner = e.source_cluster ? w.source_cluster : g.nodes[w.source].cluster;
    const std::uint32_t target_inner = e.target_cluster ? w.target_cluster : g.nodes[w.target].cluster;
    if ((w.source_cluster != kNone && holds(w.source_cluster, target_inner)) ||
        (w.target_cluster != kNone && holds(w.target_cluster, source_inner)))
      w.source_cluster = w.target_cluster = kNone;
    // Records are indexed by input edge, so the routes collected at the end come out in input edge
    // order.
    EdgeRecord& record = g.records[i];
    record.source_node = w.source;
    record.target_node = w.target;
    record.source_cluster = w.source_cluster;
    record.target_cluster = w.target_cluster;
    g.edges.push_back(w);
  }
}

// Phases run in kPhases order on a fresh WorkGraph. Stats are added to, not overwritten, so the
// recursive calls made by layout_with_cluster_directions accumulate into one total.
tl::expected<Layout, LayoutError> layout_flat(const Graph& graph, LayoutStats* stats) {
  WorkGraph g;
  build_work_graph(graph, g);
  for (const Phase& phase : kPhases) {
    if (phase.run) phase.run(g);
    // Returning here skips every undo step, because the partial work graph is discarded anyway.
    if (g.error) return tl::unexpected(std::move(*g.error));
  }
  // Stats are read before the undo steps run, so they count the working nodes and ranks built
  // during the run.
  if (stats) {
    stats->work_nodes += g.nodes.size();
    stats->ranks += g.layers.size();
  }
  // Reverse order means translate's undo, listed first, runs last, after every other change has
  // been taken back.
  for (auto it = std::rbegin(kPhases); it != std::rend(kPhases); ++it)
    if (it->undo) it->undo(g);

  Layout result;
  result.nodes.reserve(graph.nodes.size());
  // Work node positions are centres, and each is turned into a top-left box. For example, centre
  // (10, 5) with size 4 by 2 gives the box (8, 4, 4, 2).
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const WorkNode& node = g.nodes[i];
    const Size size = graph.nodes[i].size;
    result.nodes.push_back(
        Rect{node.x - size.width / 2, node.y - size.height / 2, size.width, size.height});
  }
  result.clusters = std::move(g.cluster_boxes);
  result.edges.reserve(graph.edges.size());
  // Points are moved out of the records, since g is discarded on return.
  for (EdgeRecord& record : g.records)
    result.edges.push_back(EdgeRoute{std::move(record.points), record.label});
  result.size = g.size;
  return result;
}

}  // namespace detail

// Validation comes first because layout_with_cluster_directions, its recursion and
// build_work_graph index without checks. This overload collects no stats.
tl::expected<Layout, LayoutError> layout(const Graph& graph) {
  if (auto problem = detail::validate(graph)) return tl::unexpected(std::move(*problem));
  return detail::layout_with_cluster_directions(graph, nullptr);
}

// The same path as the overload above, but the counts from every flat layout are added into stats.
tl::expected<Layout, LayoutError> layout(const Graph& graph, LayoutStats& stats) {
  if (auto problem = detail::validate(graph)) return tl::unexpected(std::move(*problem));
  return detail::layout_with_cluster_directions(graph, &stats);
}

}  // namespace nimbet::layout
