// Ranking.
//
// pre:  the working edges form a directed acyclic graph without self loops.
// post: every node has a rank >= 0 and every edge spans at least its minimum length. Each
//       connected component (nodes joined by edges or by sharing a cluster) is ranked on its own
//       by network simplex and starts at rank 0. The members of every cluster take consecutive
//       ranks as far as the edges allow, and an edge with a cluster end places the whole cluster
//       after its source (or before its target). Sibling clusters that an edge joins one way only
//       take ranks one after the other. If the chains of points that long edges will
//       need exceed kMaxChainPoints, the layout stops with an error instead.
//
// Clusters take part through a nesting graph (after Gansner et al. 1993, in the form dagre gives
// it): every cluster gets a top and a bottom border point, joined to each child (node, or a
// child cluster's borders) by edges so heavy that keeping the cluster short outweighs every other
// edge; a root ties the top level together with weightless edges. Lengths are stretched by
// 2 * depth + 1 so that the borders of nested clusters find ranks between the members, and once
// the borders are gone the empty ranks are dropped again, except every (2 * depth + 1)-th, which
// keeps every minimum length: any span of that many ranks holds one of them.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "phases.h"
#include "rank/network_simplex.h"

namespace nimbet::layout::detail {
namespace {

std::uint32_t find(std::vector<std::uint32_t>& parent, std::uint32_t v) {
  while (parent[v] != v) {
    parent[v] = parent[parent[v]];
    v = parent[v];
  }
  return v;
}

void unite(std::vector<std::uint32_t>& parent, std::uint32_t a, std::uint32_t b) {
  a = find(parent, a);
  b = find(parent, b);
  if (a == b) return;
  // The smaller index becomes the root, so that components are found in index order.
  if (a < b)
    parent[b] = a;
  else
    parent[a] = b;
}

// An edge into a cluster runs to the first (by index) of the cluster's nodes on its first rank, and
// one out of a cluster from such a node on its last rank: the route then only has to cross the
// cluster's border to stop there.
void route_cluster_ends(WorkGraph& g) {
  bool any = false;
  for (const WorkEdge& e : g.edges)
    any = any || e.source_cluster != kNone || e.target_cluster != kNone;
  if (!any) return;
  const std::size_t count = g.clusters.size();
  std::vector<int> first(count, std::numeric_limits<int>::max()), last(count, -1);
  for (const WorkNode& node : g.nodes)
    for (std::uint32_t c = node.cluster; c != kNone; c = g.clusters[c].parent) {
      first[c] = std::min(first[c], node.rank);
      last[c] = std::max(last[c], node.rank);
    }
  std::vector<std::uint32_t> entry(count, kNone), exit(count, kNone);
  for (std::uint32_t v = 0; v < g.nodes.size(); ++v)
    for (std::uint32_t c = g.nodes[v].cluster; c != kNone; c = g.clusters[c].parent) {
      if (entry[c] == kNone && g.nodes[v].rank == first[c]) entry[c] = v;
      if (exit[c] == kNone && g.nodes[v].rank == last[c]) exit[c] = v;
    }
  for (WorkEdge& e : g.edges) {
    if (e.source_cluster != kNone) e.source = exit[e.source_cluster];
    if (e.target_cluster != kNone) e.target = entry[e.target_cluster];
    EdgeRecord& record = g.records[e.input];
    record.source_node = record.reversed ? e.target : e.source;
    record.target_node = record.reversed ? e.source : e.target;
  }
}


// Whether the rank edges, read as arcs, form no cycle (Kahn's algorithm).
bool acyclic(std::uint32_t node_count, const std::vector<RankEdge>& edges) {
  std::vector<std::uint32_t> incoming(node_count, 0), start(node_count + 1, 0), next(edges.size());
  for (const RankEdge& e : edges) {
    ++incoming[e.target];
    ++start[e.source + 1];
  }
  for (std::uint32_t v = 0; v < node_count; ++v) start[v + 1] += start[v];
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::uint32_t i = 0; i < edges.size(); ++i) next[fill[edges[i].source]++] = edges[i].target;
  std::vector<std::uint32_t> ready;
  for (std::uint32_t v = 0; v < node_count; ++v)
    if (incoming[v] == 0) ready.push_back(v);
  std::uint32_t seen = 0;
  while (!ready.empty()) {
    const std::uint32_t v = ready.back();
    ready.pop_back();
    ++seen;
    for (std::uint32_t i = start[v]; i < start[v + 1]; ++i)
      if (--incoming[next[i]] == 0) ready.push_back(next[i]);
  }
  return seen == node_count;
}

// Constraints that make the graph flow between siblings: when an edge leads from one child of a
// cluster (or of the top level) to another and at least one of the two is a cluster, the second
// starts only after the first has ended, so sibling clusters that an edge joins follow each other
// along the ranks instead of sharing them and being stacked across the flow. Each pair counts once,
// in the order of the edges. A constraint that would close a cycle with the edges (clusters joined
// both ways) is left out: the rest still holds, and the ranking stays feasible.
void add_flow_constraints(const WorkGraph& g, const std::vector<std::uint32_t>& component_edges,
                          const std::vector<std::uint32_t>& local,
                          const std::vector<std::uint32_t>& top, const std::vector<int>& depth,
                          int height, std::uint32_t node_count, std::vector<RankEdge>& edges) {
  // The clusters around an end, outermost first; an end at a cluster includes that cluster.
  auto chain = [&](std::uint32_t node, std::uint32_t cluster, std::vector<std::uint32_t>& out) {
    out.clear();
    for (std::uint32_t c = cluster != kNone ? cluster : g.nodes[node].cluster; c != kNone;
         c = g.clusters[c].parent)
      out.push_back(c);
    std::reverse(out.begin(), out.end());
  };
  constexpr std::uint32_t kNodeItem = 0x80000000u;  // marks a node among cluster indices
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  std::vector<std::uint32_t> from_chain, to_chain;
  for (std::uint32_t e : component_edges) {
    const WorkEdge& we = g.edges[e];
    chain(we.source, we.source_cluster, from_chain);
    chain(we.target, we.target_cluster, to_chain);
    std::size_t common = 0;
    while (common < from_chain.size() && common < to_chain.size() &&
           from_chain[common] == to_chain[common])
      ++common;
    const bool from_is_cluster = common < from_chain.size();
    const bool to_is_cluster = common < to_chain.size();
    if (!from_is_cluster && !to_is_cluster) continue;  // the edge itself orders two nodes
    if ((!from_is_cluster && we.source_cluster != kNone) || (!to_is_cluster && we.target_cluster != kNone))
      continue;  // an edge between a cluster and its own contents
    pairs.emplace_back(from_is_cluster ? from_chain[common] : (kNodeItem | we.source),
                       to_is_cluster ? to_chain[common] : (kNodeItem | we.target));
  }
  if (pairs.empty()) return;
  // Each pair once, in the order its first edge came.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> unique_pairs;
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
  for (const auto& pair : pairs)
    if (seen.insert(pair).second) unique_pairs.push_back(pair);
  // A cluster's borders lie this far outside its members; a node is its own border. The second item
  // starts a whole stretch after the first ends, so that both stay on the ranks that are kept.
  auto border = [&](std::uint32_t item) { return (item & kNodeItem) ? 0 : height - depth[item] + 1; };
  auto constraint = [&](const std::pair<std::uint32_t, std::uint32_t>& pair) {
    const std::uint32_t from = (pair.first & kNodeItem) ? local[pair.first & ~kNodeItem] : top[pair.first] + 1;
    const std::uint32_t to = (pair.second & kNodeItem) ? local[pair.second & ~kNodeItem] : top[pair.second];
    const int length = std::max(1, 2 * height + 1 - border(pair.first) - border(pair.second));
    return RankEdge{from, to, length, 0};
  };
  const std::size_t before = edges.size();
  for (const auto& pair : unique_pairs) edges.push_back(constraint(pair));
  if (acyclic(node_count, edges)) return;
  // Some clusters are joined both ways. Add the constraints one by one while they keep the graph
  // acyclic; the number tried is bounded so that a hostile graph costs no more than a few full
  // passes over the edges.
  edges.resize(before);
  constexpr std::size_t kMaxTried = 64;
  for (std::size_t i = 0; i < unique_pairs.size() && i < kMaxTried; ++i) {
    edges.push_back(constraint(unique_pairs[i]));
    if (!acyclic(node_count, edges)) edges.pop_back();
  }
}

}  // namespace

void rank_run(WorkGraph& g) {
  const auto n = static_cast<std::uint32_t>(g.nodes.size());
  const auto cluster_count = static_cast<std::uint32_t>(g.clusters.size());
  // Union of nodes (0..n-1) and clusters (n..n+cluster_count-1).
  std::vector<std::uint32_t> parent(n + cluster_count);
  std::iota(parent.begin(), parent.end(), 0u);
  for (const WorkEdge& e : g.edges) {
    unite(parent, e.source, e.target);
    if (e.source_cluster != kNone) unite(parent, e.source, n + e.source_cluster);
    if (e.target_cluster != kNone) unite(parent, e.target, n + e.target_cluster);
  }
  for (std::uint32_t v = 0; v < n; ++v)
    if (g.nodes[v].cluster != kNone) unite(parent, v, n + g.nodes[v].cluster);
  for (std::uint32_t c = 0; c < cluster_count; ++c)
    if (g.clusters[c].parent != kNone) unite(parent, n + c, n + g.clusters[c].parent);

  // Depth of each cluster (1 at the top level); the stretch factor follows the deepest node.
  std::vector<int> depth(cluster_count, 1);
  int height = 0;
  for (std::uint32_t c = 0; c < cluster_count; ++c) {
    if (g.clusters[c].parent != kNone) depth[c] = depth[g.clusters[c].parent] + 1;
    height = std::max(height, depth[c]);
  }
  const int stretch = 2 * height + 1;

  // Members of each component: nodes and clusters, in index order.
  std::vector<std::vector<std::uint32_t>> nodes_of(n + cluster_count), clusters_of(n + cluster_count);
  for (std::uint32_t v = 0; v < n; ++v) nodes_of[find(parent, v)].push_back(v);
  for (std::uint32_t c = 0; c < cluster_count; ++c) clusters_of[find(parent, n + c)].push_back(c);
  // Edges by component, in the order of their sources and then of each source's edges: network
  // simplex breaks ties by this order.
  const Adjacency adjacency(g);
  std::vector<std::vector<std::uint32_t>> edges_of(n + cluster_count);
  for (std::uint32_t v = 0; v < n; ++v)
    for (std::uint32_t e : adjacency.out[v]) edges_of[find(parent, v)].push_back(e);

  std::vector<std::uint32_t> local(n, 0), top(cluster_count, 0);
  std::vector<RankEdge> edges;
  std::vector<int> used, kept;
  for (std::uint32_t root = 0; root < n; ++root) {
    const auto& members = nodes_of[root];
    if (members.empty()) continue;
    const auto& clusters = clusters_of[root];
    std::uint32_t count = 0;
    for (std::uint32_t v : members) local[v] = count++;
    edges.clear();
    if (clusters.empty()) {
      for (std::uint32_t e : edges_of[root]) {
        const WorkEdge& we = g.edges[e];
        edges.push_back({local[we.source], local[we.target], we.min_length, we.weight});
      }
      const std::vector<int> ranks = network_simplex(count, edges);
      for (std::uint32_t i = 0; i < members.size(); ++i) g.nodes[members[i]].rank = ranks[i];
      continue;
    }
    // Border points of the clusters (top, then bottom), then the root.
    for (std::uint32_t c : clusters) {
      top[c] = count;
      count += 2;
    }
    const std::uint32_t nesting_root = count++;
    auto bottom = [&](std::uint32_t c) { return top[c] + 1; };
    std::int64_t total_weight = 1;
    for (std::uint32_t e : edges_of[root]) {
      const WorkEdge& we = g.edges[e];
      total_weight += we.weight;
      const std::uint32_t from = we.source_cluster != kNone ? bottom(we.source_cluster) : local[we.source];
      const std::uint32_t to = we.target_cluster != kNone ? top[we.target_cluster] : local[we.target];
      edges.push_back({from, to, we.min_length * stretch, we.weight});
    }
    // Weights are at most kMaxEdges * kMaxWeight + 1, twice that still fits an int.
    const int heavy = static_cast<int>(total_weight);
    for (std::uint32_t v : members) {
      const std::uint32_t c = g.nodes[v].cluster;
      if (c == kNone) {
        edges.push_back({nesting_root, local[v], stretch, 0});
        continue;
      }
      const int length = height - depth[c] + 1;
      edges.push_back({top[c], local[v], length, 2 * heavy});
      edges.push_back({local[v], bottom(c), length, 2 * heavy});
    }
    for (std::uint32_t c : clusters) {
      const std::uint32_t p = g.clusters[c].parent;
      if (p == kNone) {
        edges.push_back({nesting_root, top[c], height + depth[c], 0});
        continue;
      }
      edges.push_back({top[p], top[c], 1, heavy});
      edges.push_back({bottom(c), bottom(p), 1, heavy});
    }
    add_flow_constraints(g, edges_of[root], local, top, depth, height, count, edges);
    const std::vector<int> ranks = network_simplex(count, edges);
    // Only the nodes keep their ranks; the empty ranks between them go, except every stretch-th
    // counted from the lowest.
    used.clear();
    for (std::uint32_t v : members) used.push_back(ranks[local[v]]);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    kept.clear();
    for (int r = used.front(); r <= used.back(); r += stretch) kept.push_back(r);
    const auto multiples = static_cast<std::ptrdiff_t>(kept.size());
    kept.insert(kept.end(), used.begin(), used.end());
    std::inplace_merge(kept.begin(), kept.begin() + multiples, kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    for (std::uint32_t v : members)
      g.nodes[v].rank = static_cast<int>(
          std::lower_bound(kept.begin(), kept.end(), ranks[local[v]]) - kept.begin());
  }
  route_cluster_ends(g);
  std::uint64_t points = 0;
  for (const WorkEdge& e : g.edges)
    points += static_cast<std::uint64_t>(g.nodes[e.target].rank - g.nodes[e.source].rank - 1);
  if (points > kMaxChainPoints)
    g.error = LayoutError{LayoutErrorKind::TooLarge,
                          "the edges span " + std::to_string(points) +
                              " ranks in all; at most " + std::to_string(kMaxChainPoints) +
                              " can be laid out"};
}

}  // namespace nimbet::layout::detail
