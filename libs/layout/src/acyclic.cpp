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
// border (out of one, from its bottom). Those nesting edges cannot be turned round, so the edges
// to reverse are read off one order of nodes and borders that keeps every nesting edge forwards
// (a topological order of the nesting alone), taking whatever no edge still waits for first,
// and otherwise the lowest index. Every edge that runs backwards in that order is reversed.
std::vector<bool> reversals_with_clusters(const WorkGraph& g) {
  const auto n = static_cast<std::uint32_t>(g.nodes.size());
  const auto clusters = static_cast<std::uint32_t>(g.clusters.size());
  auto top = [n](std::uint32_t c) { return n + 2 * c; };
  auto bottom = [n](std::uint32_t c) { return n + 2 * c + 1; };
  const std::uint32_t count = n + 2 * clusters;
  std::vector<std::vector<std::uint32_t>> nesting(count), out(count);
  std::vector<std::uint32_t> nesting_in(count, 0), edges_in(count, 0);
  auto nest = [&](std::uint32_t a, std::uint32_t b) {
    nesting[a].push_back(b);
    ++nesting_in[b];
  };
  for (std::uint32_t v = 0; v < n; ++v)
    if (const std::uint32_t c = g.nodes[v].cluster; c != kNone) {
      nest(top(c), v);
      nest(v, bottom(c));
    }
  for (std::uint32_t c = 0; c < clusters; ++c)
    if (const std::uint32_t p = g.clusters[c].parent; p != kNone) {
      nest(top(p), top(c));
      nest(bottom(c), bottom(p));
    }
  auto from = [&](const WorkEdge& e) {
    return e.source_cluster != kNone ? bottom(e.source_cluster) : e.source;
  };
  auto to = [&](const WorkEdge& e) {
    return e.target_cluster != kNone ? top(e.target_cluster) : e.target;
  };
  for (std::uint32_t e = 0; e < g.edges.size(); ++e) {
    out[from(g.edges[e])].push_back(e);
    ++edges_in[to(g.edges[e])];
  }
  // Free of nesting predecessors: `ready` also has no edge waiting, `blocked` has.
  std::set<std::uint32_t> ready, blocked;
  for (std::uint32_t v = 0; v < count; ++v)
    if (nesting_in[v] == 0) (edges_in[v] == 0 ? ready : blocked).insert(v);
  std::vector<std::uint32_t> position(count, 0);
  std::vector<bool> placed(count, false);
  for (std::uint32_t next = 0; next < count; ++next) {
    auto& from_set = ready.empty() ? blocked : ready;
    const std::uint32_t v = *from_set.begin();
    from_set.erase(from_set.begin());
    placed[v] = true;
    position[v] = next;
    for (std::uint32_t w : nesting[v])
      if (--nesting_in[w] == 0) (edges_in[w] == 0 ? ready : blocked).insert(w);
    for (std::uint32_t e : out[v]) {
      const std::uint32_t w = to(g.edges[e]);
      if (placed[w]) continue;
      if (--edges_in[w] == 0 && nesting_in[w] == 0) {
        blocked.erase(w);
        ready.insert(w);
      }
    }
  }
  std::vector<bool> reverse(g.edges.size(), false);
  for (std::uint32_t e = 0; e < g.edges.size(); ++e)
    reverse[e] = position[to(g.edges[e])] < position[from(g.edges[e])];
  return reverse;
}

std::vector<bool> reversals(const WorkGraph& g) {
  const Adjacency adjacency(g);
  enum class Mark : std::uint8_t { fresh, on_stack, done };
  std::vector<Mark> mark(g.nodes.size(), Mark::fresh);
  std::vector<bool> reverse(g.edges.size(), false);
  // The search keeps its own stack of (node, next out-edge) so that long paths cannot exhaust the
  // call stack.
  std::vector<std::pair<std::uint32_t, std::size_t>> stack;
  for (std::uint32_t root = 0; root < g.nodes.size(); ++root) {
    if (mark[root] != Mark::fresh) continue;
    mark[root] = Mark::on_stack;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [v, next] = stack.back();
      if (next == adjacency.out[v].size()) {
        mark[v] = Mark::done;
        stack.pop_back();
        continue;
      }
      const std::uint32_t e = adjacency.out[v][next++];
      const std::uint32_t w = g.edges[e].target;
      if (mark[w] == Mark::on_stack) {
        reverse[e] = true;
      } else if (mark[w] == Mark::fresh) {
        mark[w] = Mark::on_stack;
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
