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

std::uint64_t count_crossings_between(const std::vector<std::uint32_t>& upper,
                                      std::size_t lower_width, const Neighbours& neighbours,
                                      const std::vector<std::uint32_t>& position,
                                      CrossingScratch& scratch) {
  std::vector<std::uint32_t>& lower_ends = scratch.lower_ends;
  std::vector<std::uint32_t>& tree = scratch.tree;
  lower_ends.clear();
  for (std::uint32_t v : upper) {
    const std::size_t first = lower_ends.size();
    for (const auto& [w, weight] : neighbours.down(v)) lower_ends.push_back(position[w]);
    if (lower_ends.size() - first > 1)
      std::sort(lower_ends.begin() + static_cast<std::ptrdiff_t>(first), lower_ends.end());
  }
  tree.assign(lower_width + 1, 0);
  std::uint64_t total = 0, inserted = 0;
  for (std::uint32_t end : lower_ends) {
    // Edges inserted so far whose lower end lies to the right of this one cross it.
    std::uint64_t not_right = 0;
    for (std::size_t i = end + 1; i > 0; i -= i & (~i + 1)) not_right += tree[i];
    total += inserted - not_right;
    for (std::size_t i = end + 1; i <= lower_width; i += i & (~i + 1)) ++tree[i];
    ++inserted;
  }
  return total;
}

std::uint64_t count_crossings(const Layers& layers, const Neighbours& neighbours,
                              const std::vector<std::uint32_t>& position) {
  CrossingScratch scratch;
  std::uint64_t total = 0;
  for (std::size_t r = 0; r + 1 < layers.size(); ++r)
    total += count_crossings_between(layers[r], layers[r + 1].size(), neighbours, position, scratch);
  return total;
}

std::uint64_t CrossingTally::count(const Layers& layers, const Neighbours& neighbours,
                                   const std::vector<std::uint32_t>& position) {
  const std::size_t count = layers.size();
  if (counted_.size() != count) {
    counted_ = layers;
    between_.assign(count, 0);
    for (std::size_t r = 0; r + 1 < count; ++r)
      between_[r] =
          count_crossings_between(layers[r], layers[r + 1].size(), neighbours, position, scratch_);
  } else {
    changed_.assign(count, false);
    for (std::size_t r = 0; r < count; ++r) changed_[r] = layers[r] != counted_[r];
    for (std::size_t r = 0; r + 1 < count; ++r)
      if (changed_[r] || changed_[r + 1])
        between_[r] = count_crossings_between(layers[r], layers[r + 1].size(), neighbours,
                                              position, scratch_);
    for (std::size_t r = 0; r < count; ++r)
      if (changed_[r]) counted_[r] = layers[r];
  }
  std::uint64_t total = 0;
  for (std::uint64_t c : between_) total += c;
  return total;
}

}  // namespace nimbet::layout::detail
