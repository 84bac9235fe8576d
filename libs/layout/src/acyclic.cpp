// Cycle breaking.
//
// run   pre:  no self loops among the working edges.
//       post: the working edges form a directed acyclic graph. The reversed edges are a feedback
//             arc set found by depth-first search (nodes and edges in index order, so the choice
//             is deterministic): an edge into a node still on the search stack closes a cycle and
//             is turned round. Its record is marked reversed.
// undo  pre:  every route runs from the working source to the working target.
//       post: the routes of reversed edges run from their input source to their input target.
#include <algorithm>
#include <utility>
#include <vector>

#include "phases.h"

namespace nimbet::layout::detail {

void acyclic_run(WorkGraph& g) {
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
  for (std::size_t e = 0; e < g.edges.size(); ++e) {
    if (!reverse[e]) continue;
    std::swap(g.edges[e].source, g.edges[e].target);
    g.records[g.edges[e].input].reversed = true;
  }
}

void acyclic_undo(WorkGraph& g) {
  for (EdgeRecord& record : g.records)
    if (record.reversed && !record.self_loop) std::reverse(record.points.begin(), record.points.end());
}

}  // namespace nimbet::layout::detail
