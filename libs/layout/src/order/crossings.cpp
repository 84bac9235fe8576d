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

namespace {

std::uint64_t count_inversions(std::vector<std::uint32_t>& lower_ends, std::size_t lower_width,
                               CrossingScratch& scratch) {
  std::vector<std::uint32_t>& tree = scratch.tree;
  // Crossings are the inversions among the lower ends. Between most pairs of ranks there are
  // few, and an insertion sort counts them at about one step per edge; once it has moved more
  // than one place per edge, the ends it has not reached are counted with the tree.
  const std::size_t count = lower_ends.size();
  std::uint64_t total = 0;
  std::size_t done = 0;
  for (std::size_t moves = 0; done < count && moves <= count; ++done) {
    const std::uint32_t end = lower_ends[done];
    std::size_t j = done;
    for (; j > 0 && lower_ends[j - 1] > end; --j) lower_ends[j] = lower_ends[j - 1];
    lower_ends[j] = end;
    moves += done - j;
    total += done - j;
  }
  if (done == count) return total;
  tree.assign(lower_width + 1, 0);
  auto insert = [&](std::uint32_t end) {
    for (std::size_t i = end + 1; i <= lower_width; i += i & (~i + 1)) ++tree[i];
  };
  for (std::size_t k = 0; k < done; ++k) insert(lower_ends[k]);
  for (std::size_t k = done; k < count; ++k) {
    // Edges inserted so far whose lower end lies to the right of this one cross it.
    const std::uint32_t end = lower_ends[k];
    std::uint64_t not_right = 0;
    for (std::size_t i = end + 1; i > 0; i -= i & (~i + 1)) not_right += tree[i];
    total += k - not_right;
    insert(end);
  }
  return total;
}

// Every edge between `upper` and the next rank, counted as inversions of the lower ends.
std::uint64_t count_all(const std::vector<std::uint32_t>& upper, std::size_t lower_width,
                        const Neighbours& neighbours, const std::vector<std::uint32_t>& position,
                        CrossingScratch& scratch) {
  std::vector<std::uint32_t>& lower_ends = scratch.lower_ends;
  // Sized first and then filled: this runs for every pair of ranks that changed in a sweep.
  std::size_t ends = 0;
  for (std::uint32_t v : upper) ends += neighbours.down(v).size();
  lower_ends.resize(ends);
  std::uint32_t* out = lower_ends.data();
  for (std::uint32_t v : upper) {
    std::uint32_t* const first = out;
    for (const auto& [w, weight] : neighbours.down(v)) *out++ = position[w];
    if (out - first > 1) std::sort(first, out);
  }
  return count_inversions(lower_ends, lower_width, scratch);
}

}  // namespace

std::uint64_t count_crossings_between(const std::vector<std::uint32_t>& upper,
                                      std::size_t lower_width, const Neighbours& neighbours,
                                      const std::vector<std::uint32_t>& position,
                                      CrossingScratch& scratch) {
  // Between most pairs of ranks of a long chain no two edges cross: no node's leftmost lower end
  // lies left of a lower end of a node before it. That is read without building anything.
  {
    std::uint32_t reached = 0;  // the rightmost lower end so far
    bool crossed = false;
    for (std::uint32_t v : upper) {
      const auto links = neighbours.down(v);
      if (links.empty()) continue;
      std::uint32_t low = position[links[0].node], high = low;
      for (std::size_t i = 1; i < links.size(); ++i) {
        low = std::min(low, position[links[i].node]);
        high = std::max(high, position[links[i].node]);
      }
      if (low < reached) {
        crossed = true;
        break;
      }
      reached = std::max(reached, high);
    }
    if (!crossed) return 0;
  }
  return count_all(upper, lower_width, neighbours, position, scratch);
}

std::uint64_t count_crossings_between(const Layers& layers, std::size_t upper_rank,
                                      const Links& links, const Neighbours& neighbours,
                                      const std::vector<std::uint32_t>& position,
                                      CrossingScratch& scratch, bool links_in_order) {
  const std::vector<std::uint32_t>& upper = layers[upper_rank];
  const std::size_t lower_width = layers[upper_rank + 1].size();
  const auto unlinked_upper = links.unlinked_below(upper_rank);
  const auto unlinked_lower = links.unlinked_above(upper_rank + 1);
  if ((unlinked_upper.size() + unlinked_lower.size()) * Links::kMostlyLinked >
      upper.size() + lower_width)
    return count_crossings_between(upper, lower_width, neighbours, position, scratch);
  if (!links_in_order) {
    std::uint32_t last = 0;
    bool first = true;
    for (std::uint32_t u : upper) {
      const std::uint32_t w = links.below(u);
      if (w == kNone) continue;
      if (!first && position[w] < last)
        return count_all(upper, lower_width, neighbours, position, scratch);
      last = position[w];
      first = false;
    }
  }
  // The unlinked nodes of both ranks by position: how many stand left of a place tells how many
  // links do.
  std::vector<std::uint32_t>& upper_nodes = scratch.upper;
  upper_nodes.assign(unlinked_upper.begin(), unlinked_upper.end());
  std::sort(upper_nodes.begin(), upper_nodes.end(),
            [&](std::uint32_t a, std::uint32_t b) { return position[a] < position[b]; });
  std::vector<std::uint32_t>& lower_places = scratch.lower;
  lower_places.clear();
  for (std::uint32_t w : unlinked_lower) lower_places.push_back(position[w]);
  std::sort(lower_places.begin(), lower_places.end());
  std::vector<std::uint32_t>& lower_ends = scratch.lower_ends;
  lower_ends.clear();
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < upper_nodes.size(); ++k) {
    const std::uint32_t u = upper_nodes[k];
    const auto links_left_above = static_cast<std::int64_t>(position[u]) - static_cast<std::int64_t>(k);
    const std::size_t first = lower_ends.size();
    for (const auto& link : neighbours.down(u)) {
      const std::uint32_t end = position[link.node];
      lower_ends.push_back(end);
      const auto unlinked_left = std::lower_bound(lower_places.begin(), lower_places.end(), end) -
                                 lower_places.begin();
      const std::int64_t links_left_below = static_cast<std::int64_t>(end) - unlinked_left;
      total += static_cast<std::uint64_t>(links_left_above > links_left_below
                                              ? links_left_above - links_left_below
                                              : links_left_below - links_left_above);
    }
    std::sort(lower_ends.begin() + static_cast<std::ptrdiff_t>(first), lower_ends.end());
  }
  return total + count_inversions(lower_ends, lower_width, scratch);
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
                                   const std::vector<std::uint32_t>& position, const Links* links,
                                   const std::vector<bool>* in_order) {
  const std::size_t count = layers.size();
  auto between = [&](std::size_t r) {
    return links ? count_crossings_between(layers, r, *links, neighbours, position, scratch_,
                                           in_order && (*in_order)[r])
                 : count_crossings_between(layers[r], layers[r + 1].size(), neighbours, position,
                                           scratch_);
  };
  if (counted_.size() != count) {
    counted_ = layers;
    between_.assign(count, 0);
    for (std::size_t r = 0; r + 1 < count; ++r)
      between_[r] = between(r);
  } else {
    changed_.assign(count, false);
    for (std::size_t r = 0; r < count; ++r) changed_[r] = layers[r] != counted_[r];
    for (std::size_t r = 0; r + 1 < count; ++r)
      if (changed_[r] || changed_[r + 1])
        between_[r] = between(r);
    for (std::size_t r = 0; r < count; ++r)
      if (changed_[r]) counted_[r] = layers[r];
  }
  std::uint64_t total = 0;
  for (std::uint64_t c : between_) total += c;
  return total;
}

}  // namespace nimbet::layout::detail
