// Network simplex ranking (Gansner et al. 1993), for one connected acyclic component.
//
// pre:  the nodes 0..n-1 are connected (ignoring direction) by edges that form no directed cycle;
//       every minimum length is at least 1 and every weight at least 0.
// post: every edge spans at least its minimum length; the weighted total length is minimal unless
//       the work cap below stopped the improvement early (the ranks are feasible at every step).
//       The smallest rank is 0. Deterministic: ties go to the lowest edge index.
//
// Method. Initial ranks by longest path from the sources. A feasible spanning tree of tight edges
// (slack 0) is grown from node 0: whenever no tight edge leaves the tree, the non-tree edge of
// least slack with one end in it is made tight by shifting the whole tree. Then, while some tree
// edge has a negative cut value, it leaves the tree and the non-tree edge of least slack crossing
// the same cut the other way enters; ranks are re-derived from the tree.
//
// Cut values come from subtree sums: for the tree edge between a node c and its parent, with S the
// subtree under c, the weight leaving S minus the weight entering S equals the sum over S of each
// node's (out-weight - in-weight), because edges inside S cancel. The cut value is that sum when
// the tree edge points from c to its parent and its negation otherwise.
#include "rank/network_simplex.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace nimbet::layout::detail {
namespace {

// Each simplex step costs one pass over the graph. Hand-drawn diagrams need a few steps per node;
// the cap keeps a hostile graph from running for minutes, at the price of longer edges only.
constexpr std::uint64_t kSimplexWorkBudget = 60'000'000;

struct Solver {
  std::uint32_t n;
  const std::vector<RankEdge>& edges;
  std::vector<std::vector<std::uint32_t>> incident;  // edge indices, both directions
  std::vector<int> rank;
  std::vector<bool> in_tree;  // by edge
  // Rooted tree at node 0: parent edge, postorder number and smallest postorder number below.
  std::vector<std::uint32_t> parent_edge, order, low;
  std::vector<std::int64_t> subtree_net;

  Solver(std::uint32_t count, const std::vector<RankEdge>& e)
      : n(count), edges(e), incident(count), rank(count, 0), in_tree(e.size(), false),
        parent_edge(count), order(count), low(count), subtree_net(count) {
    for (std::uint32_t i = 0; i < edges.size(); ++i) {
      incident[edges[i].source].push_back(i);
      incident[edges[i].target].push_back(i);
    }
  }

  int slack(std::uint32_t e) const {
    return rank[edges[e].target] - rank[edges[e].source] - edges[e].min_length;
  }
  std::uint32_t other(std::uint32_t e, std::uint32_t v) const {
    return edges[e].source == v ? edges[e].target : edges[e].source;
  }

  void longest_path() {
    std::vector<std::uint32_t> pending(n, 0), ready;
    for (const RankEdge& e : edges) ++pending[e.target];
    for (std::uint32_t v = 0; v < n; ++v)
      if (pending[v] == 0) ready.push_back(v);
    while (!ready.empty()) {
      const std::uint32_t v = ready.back();
      ready.pop_back();
      for (std::uint32_t e : incident[v]) {
        if (edges[e].source != v) continue;
        const std::uint32_t w = edges[e].target;
        rank[w] = std::max(rank[w], rank[v] + edges[e].min_length);
        if (--pending[w] == 0) ready.push_back(w);
      }
    }
  }

  void feasible_tree() {
    std::vector<bool> member(n, false);
    std::vector<std::uint32_t> tree{0}, stack;
    member[0] = true;
    auto grow = [&](std::uint32_t from) {
      stack.push_back(from);
      while (!stack.empty()) {
        const std::uint32_t v = stack.back();
        stack.pop_back();
        for (std::uint32_t e : incident[v]) {
          const std::uint32_t w = other(e, v);
          if (member[w] || slack(e) != 0) continue;
          member[w] = true;
          in_tree[e] = true;
          tree.push_back(w);
          stack.push_back(w);
        }
      }
    };
    grow(0);
    while (tree.size() < n) {
      std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
      for (std::uint32_t e = 0; e < edges.size(); ++e) {
        if (member[edges[e].source] == member[edges[e].target]) continue;
        if (best == std::numeric_limits<std::uint32_t>::max() || slack(e) < slack(best)) best = e;
      }
      // Moving the tree towards the outside end makes the edge tight and keeps all others feasible,
      // because this edge had the least slack of all edges leaving the tree.
      const int delta = member[edges[best].source] ? slack(best) : -slack(best);
      for (std::uint32_t v : tree) rank[v] += delta;
      const std::uint32_t outside =
          member[edges[best].source] ? edges[best].target : edges[best].source;
      member[outside] = true;
      in_tree[best] = true;
      tree.push_back(outside);
      const std::size_t before = tree.size();
      for (std::size_t i = 0; i < before; ++i) grow(tree[i]);
    }
  }

  // Derives parent edges, postorder numbers, ranks (from the tight tree) and subtree sums.
  void index_tree() {
    std::vector<std::uint32_t> postorder;
    postorder.reserve(n);
    std::vector<bool> seen(n, false);
    std::vector<std::pair<std::uint32_t, std::size_t>> stack{{0u, 0}};
    parent_edge[0] = std::numeric_limits<std::uint32_t>::max();
    seen[0] = true;
    std::uint32_t next_order = 0;
    while (!stack.empty()) {
      auto& [v, i] = stack.back();
      if (i == 0) low[v] = next_order;
      bool descended = false;
      while (i < incident[v].size()) {
        const std::uint32_t e = incident[v][i++];
        if (!in_tree[e]) continue;
        const std::uint32_t w = other(e, v);
        if (seen[w]) continue;
        seen[w] = true;
        parent_edge[w] = e;
        rank[w] = edges[e].source == v ? rank[v] + edges[e].min_length
                                       : rank[v] - edges[e].min_length;
        stack.emplace_back(w, 0);
        descended = true;
        break;
      }
      if (descended) continue;
      order[v] = next_order++;
      postorder.push_back(v);
      stack.pop_back();
    }
    std::fill(subtree_net.begin(), subtree_net.end(), 0);
    for (const RankEdge& e : edges) {
      subtree_net[e.source] += e.weight;
      subtree_net[e.target] -= e.weight;
    }
    for (std::uint32_t v : postorder) {
      if (v == 0) continue;
      subtree_net[other(parent_edge[v], v)] += subtree_net[v];
    }
  }

  bool below(std::uint32_t v, std::uint32_t c) const {
    return low[c] <= order[v] && order[v] <= order[c];
  }

  std::int64_t cut_value(std::uint32_t child) const {
    const RankEdge& e = edges[parent_edge[child]];
    return e.source == child ? subtree_net[child] : -subtree_net[child];
  }

  void run() {
    longest_path();
    feasible_tree();
    index_tree();
    const std::uint64_t step_cost = n + edges.size() + 1;
    for (std::uint64_t work = 0; work < kSimplexWorkBudget; work += step_cost) {
      std::uint32_t child = std::numeric_limits<std::uint32_t>::max();
      for (std::uint32_t v = 1; v < n; ++v) {
        if (cut_value(v) < 0 &&
            (child == std::numeric_limits<std::uint32_t>::max() ||
             parent_edge[v] < parent_edge[child]))
          child = v;
      }
      if (child == std::numeric_limits<std::uint32_t>::max()) break;
      // The leaving edge's tail side must be entered from its head side.
      const bool child_is_tail = edges[parent_edge[child]].source == child;
      std::uint32_t entering = std::numeric_limits<std::uint32_t>::max();
      for (std::uint32_t e = 0; e < edges.size(); ++e) {
        if (in_tree[e]) continue;
        const bool source_below = below(edges[e].source, child);
        const bool target_below = below(edges[e].target, child);
        if (source_below == target_below) continue;
        if (child_is_tail ? source_below : target_below) continue;
        if (entering == std::numeric_limits<std::uint32_t>::max() || slack(e) < slack(entering))
          entering = e;
      }
      if (entering == std::numeric_limits<std::uint32_t>::max()) break;
      in_tree[parent_edge[child]] = false;
      in_tree[entering] = true;
      // Re-deriving the ranks from the new tree makes the entering edge tight; it had the least
      // slack across the cut, so every other edge stays feasible.
      index_tree();
    }
    const int lowest = n == 0 ? 0 : *std::min_element(rank.begin(), rank.end());
    for (int& r : rank) r -= lowest;
  }
};

}  // namespace

std::vector<int> network_simplex(std::uint32_t node_count, const std::vector<RankEdge>& edges) {
  if (node_count == 0) return {};
  Solver solver(node_count, edges);
  solver.run();
  return std::move(solver.rank);
}

}  // namespace nimbet::layout::detail
