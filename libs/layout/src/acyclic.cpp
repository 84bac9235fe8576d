// Cycle breaking.
//
// run   pre:  no self loops among the working edges.
//       post: the working edges form a directed acyclic graph. The reversed edges are a feedback
//             arc set found by depth-first search (nodes and edges in index order, so the choice
//             is deterministic): an edge into a node still on the search stack closes a cycle and
//             is turned round. Its record is marked reversed. When some edge ends at a cluster,
//             the choice also keeps every cluster's members between its borders (see below).
// undo  pre:  every route runs from the working source to the working target.
//       post: the routes of reversed edges run from their input source to their input target.
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "phases.h"

namespace nimbet::layout::detail {

namespace {

// With cluster ends, ranking also follows the clusters' nesting: a cluster's top border comes
// before its members and its bottom border after them, and an edge into a cluster goes to its top
// border (out of one, from its bottom). No edge can be allowed to enter a cluster between its
// borders from outside, so the order that decides the reversals treats every cluster as one block:
// within each cluster (and at the top level) its nodes and child clusters are ordered on their own,
// by the edges between them (each edge counts at the level where its two ends part), taking
// whatever no edge still waits for first and otherwise the lowest index. An edge that runs
// backwards in its level's order is reversed.
std::vector<bool> reversals_with_clusters(const WorkGraph& g) {
  const auto n = static_cast<std::uint32_t>(g.nodes.size());
  const auto clusters = static_cast<std::uint32_t>(g.clusters.size());
  // Units: nodes, then clusters as n + c. Containers: clusters, then the top level as `clusters`.
  const std::uint32_t top_level = clusters;
  auto container = [&](std::uint32_t unit) {
    const std::uint32_t c = unit < n ? g.nodes[unit].cluster : g.clusters[unit - n].parent;
    return c == kNone ? top_level : c;
  };
  std::vector<std::uint32_t> depth(clusters + 1, 0);
  for (std::uint32_t c = 0; c < clusters; ++c)
    depth[c] = g.clusters[c].parent == kNone ? 1 : depth[g.clusters[c].parent] + 1;
  auto depth_of = [&](std::uint32_t container_id) { return container_id == top_level ? 0 : depth[container_id]; };

  struct Link {
    std::uint32_t from, to, edge;
  };
  std::vector<std::vector<Link>> links(clusters + 1);
  std::vector<std::vector<std::uint32_t>> units(clusters + 1);
  for (std::uint32_t v = 0; v < n; ++v) units[container(v)].push_back(v);
  for (std::uint32_t c = 0; c < clusters; ++c) units[container(n + c)].push_back(n + c);
  for (std::uint32_t e = 0; e < g.edges.size(); ++e) {
    const WorkEdge& edge = g.edges[e];
    std::uint32_t a = edge.source_cluster != kNone ? n + edge.source_cluster : edge.source;
    std::uint32_t b = edge.target_cluster != kNone ? n + edge.target_cluster : edge.target;
    while (container(a) != container(b)) {
      if (depth_of(container(a)) >= depth_of(container(b)))
        a = n + container(a);
      else
        b = n + container(b);
    }
    links[container(a)].push_back({a, b, e});
  }

  std::vector<bool> reverse(g.edges.size(), false);
  std::vector<std::uint32_t> position(n + clusters, 0), pending(n + clusters, 0);
  std::vector<std::vector<std::uint32_t>> out(n + clusters);
  std::set<std::uint32_t> ready, blocked;
  for (std::uint32_t level = 0; level <= clusters; ++level) {
    if (links[level].empty()) continue;
    for (std::uint32_t i = 0; i < links[level].size(); ++i) {
      out[links[level][i].from].push_back(i);
      ++pending[links[level][i].to];
    }
    for (std::uint32_t u : units[level]) (pending[u] == 0 ? ready : blocked).insert(u);
    for (std::uint32_t next = 0; !ready.empty() || !blocked.empty(); ++next) {
      auto& from_set = ready.empty() ? blocked : ready;
      const std::uint32_t u = *from_set.begin();
      from_set.erase(from_set.begin());
      position[u] = next;
      for (std::uint32_t i : out[u]) {
        const std::uint32_t w = links[level][i].to;
        if (pending[w] == 0) continue;  // already placed
        if (--pending[w] == 0 && blocked.erase(w) > 0) ready.insert(w);
      }
      pending[u] = 0;
    }
    for (const Link& link : links[level]) reverse[link.edge] = position[link.to] < position[link.from];
    for (std::uint32_t u : units[level]) out[u].clear();
  }
  return reverse;
}

std::vector<bool> reversals(const WorkGraph& g) {
  const Adjacency adjacency(g);
  enum class Mark : std::uint8_t { Fresh, OnStack, Done };
  std::vector<Mark> mark(g.nodes.size(), Mark::Fresh);
  std::vector<bool> reverse(g.edges.size(), false);
  // The search keeps its own stack of (node, next out-edge) so that long paths cannot exhaust the
  // call stack.
  std::vector<std::pair<std::uint32_t, std::size_t>> stack;
  for (std::uint32_t root = 0; root < g.nodes.size(); ++root) {
    if (mark[root] != Mark::Fresh) continue;
    mark[root] = Mark::OnStack;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [v, next] = stack.back();
      if (next == adjacency.out[v].size()) {
        mark[v] = Mark::Done;
        stack.pop_back();
        continue;
      }
      const std::uint32_t e = adjacency.out[v][next++];
      const std::uint32_t w = g.edges[e].target;
      if (mark[w] == Mark::OnStack) {
        reverse[e] = true;
      } else if (mark[w] == Mark::Fresh) {
        mark[w] = Mark::OnStack;
        stack.emplace_back(w, 0);
      }
    }
  }
  return reverse;
}

}  // namespace

void acyclic_run(WorkGraph& g) {
  bool cluster_ends = false;
  for (const WorkEdge& e : g.edges)
    cluster_ends = cluster_ends || e.source_cluster != kNone || e.target_cluster != kNone;
  const std::vector<bool> reverse = cluster_ends ? reversals_with_clusters(g) : reversals(g);
  for (std::size_t e = 0; e < g.edges.size(); ++e) {
    if (!reverse[e]) continue;
    std::swap(g.edges[e].source, g.edges[e].target);
    std::swap(g.edges[e].source_cluster, g.edges[e].target_cluster);
    g.records[g.edges[e].input].reversed = true;
  }
}

void acyclic_undo(WorkGraph& g) {
  for (EdgeRecord& record : g.records)
    if (record.reversed && !record.self_loop) std::reverse(record.points.begin(), record.points.end());
}

}  // namespace nimbet::layout::detail
