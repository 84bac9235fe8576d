// Network simplex ranking (Gansner et al. 1993), for one connected acyclic component.
//
// pre:  the nodes 0..n-1 are connected (ignoring direction) by edges that form no directed cycle;
//       every minimum length is at least 1 and every weight at least 0.
// post: every edge spans at least its minimum length; the weighted total length is minimal unless
//       the work cap below stopped the improvement early (the ranks are feasible at every step).
//       The smallest rank is 0. Deterministic: ties go to the lowest edge index.
//
// Method. Initial ranks by longest path to the sinks. A feasible spanning tree of tight edges
// (slack 0) is grown from node 0: whenever no tight edge leaves the tree, the non-tree edge of
// least slack with one end in it is made tight by shifting the whole tree. Then, while some tree
// edge has a negative cut value, the most negative one leaves the tree and the non-tree edge of
// least slack crossing the same cut the other way enters; one side of the cut moves to make it
// tight. Only the subtree under the lowest common ancestor of the entering edge's ends is
// renumbered, and candidates for entering are found from the smaller side of the cut.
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

// Work (nodes and edges visited) allowed for the improvement steps. Hand-drawn diagrams need a
// small fraction of it; the cap keeps a hostile graph from running for minutes, and stopping
// early costs only longer edges, never feasibility.
constexpr std::uint64_t kSimplexWorkBudget = 60'000'000;

struct Solver {
  std::uint32_t n;
  const std::vector<RankEdge>& edges;
  std::vector<std::vector<std::uint32_t>> incident;  // edge indices, both directions
  std::vector<int> rank;
  std::vector<bool> in_tree;  // by edge
  // Rooted tree at node 0: parent edge, postorder number and smallest postorder number below.
  std::vector<std::uint32_t> parent_edge, order, low, node_at;
  std::vector<std::int64_t> subtree_net;

  Solver(std::uint32_t count, const std::vector<RankEdge>& e)
      : n(count), edges(e), incident(count), rank(count, 0), in_tree(e.size(), false),
        parent_edge(count), order(count), low(count), node_at(count), subtree_net(count), tree_edges(count),
        net(count, 0) {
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

  // Sinks at rank 0 and every other node as low as its out-edges allow (ranks are negative until
  // the final shift): sources sit next to their successors, which leaves many edges tight.
  void longest_path() {
    std::vector<std::uint32_t> pending(n, 0), ready;
    std::vector<bool> placed(n, false);
    for (const RankEdge& e : edges) ++pending[e.source];
    for (std::uint32_t v = 0; v < n; ++v)
      if (pending[v] == 0) ready.push_back(v);
    while (!ready.empty()) {
      const std::uint32_t v = ready.back();
      ready.pop_back();
      for (std::uint32_t e : incident[v]) {
        if (edges[e].target != v) continue;
        const std::uint32_t u = edges[e].source;
        const int candidate = rank[v] - edges[e].min_length;
        rank[u] = placed[u] ? std::min(rank[u], candidate) : candidate;
        placed[u] = true;
        if (--pending[u] == 0) ready.push_back(u);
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

  // Numbers the subtree under `top` in postorder from `first` on, along the tree edges, and
  // derives its parent edges and subtree sums. The whole tree is the subtree under node 0.
  void index_subtree(std::uint32_t top, std::uint32_t first) {
    std::vector<std::pair<std::uint32_t, std::size_t>>& stack = scratch_stack_;
    stack.clear();
    stack.emplace_back(top, 0);
    std::uint32_t next_order = first;
    low[top] = first;
    while (!stack.empty()) {
      auto& [v, i] = stack.back();
      bool descended = false;
      while (i < tree_edges[v].size()) {
        const std::uint32_t e = tree_edges[v][i++];
        if (e == parent_edge[v]) continue;
        const std::uint32_t w = other(e, v);
        parent_edge[w] = e;
        low[w] = next_order;
        stack.emplace_back(w, 0);
        descended = true;
        break;
      }
      if (descended) continue;
      node_at[next_order] = v;
      order[v] = next_order++;
      std::int64_t sum = net[v];
      for (std::uint32_t e : tree_edges[v])
        if (e != parent_edge[v]) sum += subtree_net[other(e, v)];
      subtree_net[v] = sum;
      stack.pop_back();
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
    for (std::uint32_t e = 0; e < edges.size(); ++e) {
      net[edges[e].source] += edges[e].weight;
      net[edges[e].target] -= edges[e].weight;
      if (!in_tree[e]) continue;
      tree_edges[edges[e].source].push_back(e);
      tree_edges[edges[e].target].push_back(e);
    }
    parent_edge[0] = kNoEdge;
    index_subtree(0, 0);
    for (std::uint64_t work = 0; work < kSimplexWorkBudget;) {
      std::uint32_t child = kNoEdge;
      std::int64_t most_negative = 0;
      for (std::uint32_t v = 1; v < n; ++v) {
        const std::int64_t cut = cut_value(v);
        if (cut < most_negative) {
          most_negative = cut;
          child = v;
        }
      }
      if (child == kNoEdge) break;
      // The leaving edge's tail side must be entered from its head side.
      const bool child_is_tail = edges[parent_edge[child]].source == child;
      // Every candidate has exactly one end under `child`, so the nodes of the smaller side,
      // listed by postorder number, reach all of them.
      const std::uint32_t inside = order[child] - low[child] + 1;
      std::uint32_t entering = kNoEdge;
      auto consider = [&](std::uint32_t v) {
        for (std::uint32_t e : incident[v]) {
          if (in_tree[e]) continue;
          const bool source_below = below(edges[e].source, child);
          const bool target_below = below(edges[e].target, child);
          if (source_below == target_below) continue;
          if (child_is_tail ? source_below : target_below) continue;
          if (entering == kNoEdge || slack(e) < slack(entering) ||
              (slack(e) == slack(entering) && e < entering))
            entering = e;
        }
      };
      if (2 * inside <= n) {
        for (std::uint32_t k = low[child]; k <= order[child]; ++k) consider(node_at[k]);
      } else {
        for (std::uint32_t k = 0; k < low[child]; ++k) consider(node_at[k]);
        for (std::uint32_t k = order[child] + 1; k < n; ++k) consider(node_at[k]);
      }
      if (entering == kNoEdge) break;
      work += n + std::min(inside, n - inside) + low[child];  // searches, shifts, numbering
      exchange(child, entering);
    }
    const int lowest = n == 0 ? 0 : *std::min_element(rank.begin(), rank.end());
    for (int& r : rank) r -= lowest;
  }

  // Replaces the tree edge above `child` by `entering`. Only the subtree under `child` moves (by
  // the entering edge's slack, which makes it tight; it had the least slack across the cut, so
  // every other edge stays feasible), and only the subtree under the lowest common ancestor of the
  // entering edge's ends changes shape, so only that part is numbered again.
  void exchange(std::uint32_t child, std::uint32_t entering) {
    const RankEdge& f = edges[entering];
    const bool target_below = below(f.target, child);
    const int delta = slack(entering);
    // Moving the other side the opposite way is the same up to the final shift to rank 0.
    if (2 * (order[child] - low[child] + 1) <= n) {
      for (std::uint32_t k = low[child]; k <= order[child]; ++k)
        rank[node_at[k]] += target_below ? -delta : delta;
    } else {
      for (std::uint32_t k = 0; k < n; ++k)
        if (k < low[child] || k > order[child]) rank[node_at[k]] += target_below ? delta : -delta;
    }
    std::uint32_t top = target_below ? f.source : f.target;
    while (!below(child, top)) top = other(parent_edge[top], top);
    const std::uint32_t leaving = parent_edge[child];
    for (std::uint32_t end : {edges[leaving].source, edges[leaving].target}) {
      auto& list = tree_edges[end];
      list.erase(std::find(list.begin(), list.end(), leaving));
    }
    in_tree[leaving] = false;
    in_tree[entering] = true;
    tree_edges[f.source].push_back(entering);
    tree_edges[f.target].push_back(entering);
    index_subtree(top, low[top]);
  }

  static constexpr std::uint32_t kNoEdge = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::vector<std::uint32_t>> tree_edges;
  std::vector<std::int64_t> net;
  std::vector<std::pair<std::uint32_t, std::size_t>> scratch_stack_;
};

}  // namespace

std::vector<int> network_simplex(std::uint32_t node_count, const std::vector<RankEdge>& edges) {
  if (node_count == 0) return {};
  Solver solver(node_count, edges);
  solver.run();
  return std::move(solver.rank);
}

}  // namespace nimbet::layout::detail
