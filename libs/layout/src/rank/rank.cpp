// Ranking.
//
// pre:  the working edges form a directed acyclic graph without self loops.
// post: every node has a rank >= 0 and every edge spans at least its minimum length. Each
//       connected component is ranked on its own by network simplex and starts at rank 0.
//       If the chains of points that long edges will need exceed kMaxChainPoints, the layout
//       stops with an error instead.
//
// Clusters do not constrain the ranks: a cluster's box spans the ranks of its members, and the
// vertical placement leaves room above and below for its padding and title.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "phases.h"
#include "rank/network_simplex.h"

namespace nimbet::layout::detail {

void rank_run(WorkGraph& g) {
  const auto n = static_cast<std::uint32_t>(g.nodes.size());
  const Adjacency adjacency(g);
  std::vector<std::uint32_t> component(n, kNone), local(n, 0), members, stack;
  std::vector<RankEdge> edges;
  for (std::uint32_t root = 0; root < n; ++root) {
    if (component[root] != kNone) continue;
    members.clear();
    component[root] = root;
    stack.push_back(root);
    while (!stack.empty()) {
      const std::uint32_t v = stack.back();
      stack.pop_back();
      members.push_back(v);
      for (const auto* list : {&adjacency.out[v], &adjacency.in[v]})
        for (std::uint32_t e : *list) {
          const std::uint32_t w = g.edges[e].source == v ? g.edges[e].target : g.edges[e].source;
          if (component[w] != kNone) continue;
          component[w] = root;
          stack.push_back(w);
        }
    }
    std::sort(members.begin(), members.end());
    for (std::uint32_t i = 0; i < members.size(); ++i) local[members[i]] = i;
    edges.clear();
    for (std::uint32_t v : members)
      for (std::uint32_t e : adjacency.out[v]) {
        const WorkEdge& we = g.edges[e];
        edges.push_back({local[we.source], local[we.target], we.min_length, we.weight});
      }
    const std::vector<int> ranks =
        network_simplex(static_cast<std::uint32_t>(members.size()), edges);
    for (std::uint32_t i = 0; i < members.size(); ++i) g.nodes[members[i]].rank = ranks[i];
  }
  std::uint64_t points = 0;
  for (const WorkEdge& e : g.edges)
    points += static_cast<std::uint64_t>(g.nodes[e.target].rank - g.nodes[e.source].rank - 1);
  if (points > kMaxChainPoints)
    g.error = LayoutError{LayoutErrorKind::too_large,
                          "the edges span " + std::to_string(points) +
                              " ranks in all; at most " + std::to_string(kMaxChainPoints) +
                              " can be laid out"};
}

}  // namespace nimbet::layout::detail
