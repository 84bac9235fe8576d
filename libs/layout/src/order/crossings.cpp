#include <algorithm>

#include "order/order.h"

namespace nimbet::layout::detail {

Neighbours::Neighbours(const WorkGraph& g)
    : up_start_(g.nodes.size() + 1, 0), down_start_(g.nodes.size() + 1, 0), up_(g.edges.size()),
      down_(g.edges.size()) {
  for (const WorkEdge& e : g.edges) {
    ++down_start_[e.source + 1];
    ++up_start_[e.target + 1];
  }
  for (std::size_t v = 0; v < g.nodes.size(); ++v) {
    down_start_[v + 1] += down_start_[v];
    up_start_[v + 1] += up_start_[v];
  }
  std::vector<std::uint32_t> down_fill(down_start_.begin(), down_start_.end() - 1);
  std::vector<std::uint32_t> up_fill(up_start_.begin(), up_start_.end() - 1);
  for (const WorkEdge& e : g.edges) {
    down_[down_fill[e.source]++] = Link{e.target, e.weight};
    up_[up_fill[e.target]++] = Link{e.source, e.weight};
  }
}

std::uint64_t count_crossings(const Layers& layers, const Neighbours& neighbours,
                              const std::vector<std::uint32_t>& position) {
  std::uint64_t total = 0;
  std::vector<std::uint32_t> lower_ends;
  std::vector<std::uint32_t> tree;
  for (std::size_t r = 0; r + 1 < layers.size(); ++r) {
    lower_ends.clear();
    for (std::uint32_t v : layers[r]) {
      const std::size_t first = lower_ends.size();
      for (const auto& [w, weight] : neighbours.down(v)) lower_ends.push_back(position[w]);
      std::sort(lower_ends.begin() + static_cast<std::ptrdiff_t>(first), lower_ends.end());
    }
    const std::size_t width = layers[r + 1].size();
    tree.assign(width + 1, 0);
    std::uint64_t inserted = 0;
    for (std::uint32_t end : lower_ends) {
      // Edges inserted so far whose lower end lies to the right of this one cross it.
      std::uint64_t not_right = 0;
      for (std::size_t i = end + 1; i > 0; i -= i & (~i + 1)) not_right += tree[i];
      total += inserted - not_right;
      for (std::size_t i = end + 1; i <= width; i += i & (~i + 1)) ++tree[i];
      ++inserted;
    }
  }
  return total;
}

}  // namespace nimbet::layout::detail
