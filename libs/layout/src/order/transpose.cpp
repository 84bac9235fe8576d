#include <algorithm>
#include <memory>

#include "order/order.h"

namespace nimbet::layout::detail {
namespace {

// Crossings among the edges of u and v towards one neighbouring rank when u stands left of v:
// pairs (a, b), a a neighbour position of u and b of v, with a > b. Both ranges are sorted.
std::uint64_t pair_crossings(const std::uint32_t* a, const std::uint32_t* a_end,
                             const std::uint32_t* b, const std::uint32_t* b_end) {
  std::uint64_t count = 0;
  for (; b != b_end; ++b) {
    while (a != a_end && *a <= *b) ++a;
    count += static_cast<std::uint64_t>(a_end - a);
  }
  return count;
}

// Whether any two edges between the layer and one neighbouring rank cross: some node's leftmost
// end lies left of an end of a node before it. Most ranks of a long chain have no crossing, so
// this is read before any list is built.
template <typename ListOf>
bool any_crossing(const std::vector<std::uint32_t>& layer, ListOf list_of,
                  const std::vector<std::uint32_t>& position) {
  std::uint32_t reached = 0;  // the rightmost end so far
  for (std::uint32_t v : layer) {
    const auto links = list_of(v);
    if (links.empty()) continue;
    std::uint32_t low = position[links[0].node], high = low;
    for (std::size_t i = 1; i < links.size(); ++i) {
      low = std::min(low, position[links[i].node]);
      high = std::max(high, position[links[i].node]);
    }
    if (low < reached) return true;
    reached = std::max(reached, high);
  }
  return false;
}

// Sorted neighbour positions of every node of a layer, side by side in one array.
struct Lists {
  std::vector<std::uint32_t> values, start;
  template <typename ListOf>
  void build(const std::vector<std::uint32_t>& layer, ListOf list_of,
             const std::vector<std::uint32_t>& position) {
    // Sized first and then filled: this runs for every rank of every sweep.
    start.resize(layer.size() + 1);
    start[0] = 0;
    for (std::size_t i = 0; i < layer.size(); ++i)
      start[i + 1] = start[i] + static_cast<std::uint32_t>(list_of(layer[i]).size());
    values.resize(start.back());
    std::uint32_t* out = values.data();
    for (std::uint32_t v : layer) {
      std::uint32_t* const first = out;
      for (const Neighbours::Link& link : list_of(v)) *out++ = position[link.node];
      if (out - first > 1) std::sort(first, out);
    }
  }
  // Whether any edge of `left` crosses one of `right` while left stands first: its rightmost
  // end lies beyond the other's leftmost. Most neighbours in a rank pass this test.
  bool cross(std::size_t left, std::size_t right) const {
    return start[left] != start[left + 1] && start[right] != start[right + 1] &&
           values[start[left + 1] - 1] > values[start[right]];
  }
  std::uint64_t crossings(std::size_t left, std::size_t right) const {
    return pair_crossings(values.data() + start[left], values.data() + start[left + 1],
                          values.data() + start[right], values.data() + start[right + 1]);
  }
};

}  // namespace

struct Transposer::Scratch {
  Lists above, below;
  std::vector<std::size_t> slot;
  std::vector<std::uint32_t> ends[4];  // sorted neighbour positions of a pair, in run with links
  std::vector<std::uint32_t> places;
};

Transposer::Transposer() : scratch_(std::make_unique<Scratch>()) {}
Transposer::~Transposer() = default;

bool Transposer::run(std::vector<std::uint32_t>& layer, const WorkGraph& g,
                     const Neighbours& neighbours, std::vector<std::uint32_t>& position) {
  // The neighbouring ranks stay fixed while this one changes, so each node's sorted neighbour
  // positions are computed once; `slot` maps a place in the layer to the node's lists.
  Lists& above = scratch_->above;
  Lists& below = scratch_->below;
  auto up = [&](std::uint32_t v) { return neighbours.up(v); };
  auto down = [&](std::uint32_t v) { return neighbours.down(v); };
  // Without a crossing on either side no swap can remove one.
  if (!any_crossing(layer, up, position) && !any_crossing(layer, down, position)) return false;
  above.build(layer, up, position);
  below.build(layer, down, position);
  std::vector<std::size_t>& slot = scratch_->slot;
  slot.resize(layer.size());
  for (std::size_t i = 0; i < slot.size(); ++i) slot[i] = i;
  const bool clustered = !g.clusters.empty();
  bool improved = false;
  for (std::size_t i = 0; i + 1 < layer.size(); ++i) {
    const std::uint32_t u = layer[i], v = layer[i + 1];
    if (clustered && g.nodes[u].cluster != g.nodes[v].cluster) continue;
    const std::size_t a = slot[i], b = slot[i + 1];
    if (!above.cross(a, b) && !below.cross(a, b)) continue;
    const std::uint64_t now = above.crossings(a, b) + below.crossings(a, b);
    const std::uint64_t swapped = above.crossings(b, a) + below.crossings(b, a);
    if (swapped >= now) continue;
    std::swap(layer[i], layer[i + 1]);
    std::swap(slot[i], slot[i + 1]);
    position[u] = static_cast<std::uint32_t>(i + 1);
    position[v] = static_cast<std::uint32_t>(i);
    improved = true;
  }
  return improved;
}

bool Transposer::weigh_and_swap(std::vector<std::uint32_t>& layer, std::size_t i,
                                const Links& links, const Neighbours& neighbours,
                                std::vector<std::uint32_t>& position) {
  auto& ends = scratch_->ends;
  auto sorted = [&](std::vector<std::uint32_t>& out, std::span<const Neighbours::Link> list) {
    out.clear();
    for (const auto& link : list) out.push_back(position[link.node]);
    std::sort(out.begin(), out.end());
  };
  auto crossings = [](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    return pair_crossings(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
  };
  const std::uint32_t u = layer[i], v = layer[i + 1];
  const std::uint32_t u_above = links.above(u), v_above = links.above(v);
  const std::uint32_t u_below = links.below(u), v_below = links.below(v);
  bool swap = false;
  if (u_above != kNone && v_above != kNone && u_below != kNone && v_below != kNone) {
    // Links have distinct ends: each side crosses one way or the other, so a swap gains only
    // where both sides cross.
    swap = position[u_above] > position[v_above] && position[u_below] > position[v_below];
  } else if (const auto uu = neighbours.up(u), vu = neighbours.up(v), ud = neighbours.down(u),
                        vd = neighbours.down(v);
             uu.size() <= 1 && vu.size() <= 1 && ud.size() <= 1 && vd.size() <= 1) {
    // At most one edge each way, as the ends of long edges have: two edges cross or not.
    auto crossing = [&](std::span<const Neighbours::Link> a, std::span<const Neighbours::Link> b) {
      return !a.empty() && !b.empty() && position[a[0].node] > position[b[0].node] ? 1 : 0;
    };
    const int now = crossing(uu, vu) + crossing(ud, vd);
    swap = now > 0 && crossing(vu, uu) + crossing(vd, ud) < now;
  } else {
    sorted(ends[0], neighbours.up(u));
    sorted(ends[1], neighbours.up(v));
    sorted(ends[2], neighbours.down(u));
    sorted(ends[3], neighbours.down(v));
    const std::uint64_t now = crossings(ends[0], ends[1]) + crossings(ends[2], ends[3]);
    swap = now > 0 && crossings(ends[1], ends[0]) + crossings(ends[3], ends[2]) < now;
  }
  if (!swap) return false;
  std::swap(layer[i], layer[i + 1]);
  position[u] = static_cast<std::uint32_t>(i + 1);
  position[v] = static_cast<std::uint32_t>(i);
  return true;
}

bool Transposer::run(std::vector<std::uint32_t>& layer, std::size_t rank, const WorkGraph& g,
                     const Links& links, const Neighbours& neighbours,
                     std::vector<std::uint32_t>& position, bool links_in_order) {
  // Where links are not most of the rank, the lists built once for the rank weigh its pairs
  // faster than pair by pair.
  const std::size_t unlinked = links.unlinked_above(rank).size() + links.unlinked_below(rank).size();
  if (unlinked * Links::kMostlyLinked > layer.size()) return run(layer, g, neighbours, position);
  bool improved = false;
  if (!links_in_order) {
    for (std::size_t i = 0; i + 1 < layer.size(); ++i)
      improved = weigh_and_swap(layer, i, links, neighbours, position) || improved;
    return improved;
  }
  // The pairs to weigh are those holding a node not linked on both sides, in the order of a full
  // pass: the pairs left of and at each such node's place, and the pair right of a swap when the
  // node that moved right is one of them. A swap changes the order of its own two nodes only, so
  // every other pair of linked nodes keeps its links in order.
  std::vector<std::uint32_t>& pairs = scratch_->places;
  pairs.clear();
  for (const auto list : {links.unlinked_above(rank), links.unlinked_below(rank)})
    for (std::uint32_t v : list) {
      if (position[v] > 0) pairs.push_back(position[v] - 1);
      pairs.push_back(position[v]);
    }
  std::sort(pairs.begin(), pairs.end());
  auto linked_both = [&](std::uint32_t v) {
    return links.above(v) != kNone && links.below(v) != kNone;
  };
  std::size_t next = 0, k = 0;
  bool moved = false;  // the pair at `next` holds a node that a swap moved right
  while (true) {
    std::size_t i = next;
    if (!moved) {
      while (k < pairs.size() && pairs[k] < next) ++k;
      if (k == pairs.size()) break;
      i = pairs[k];
    }
    if (i + 1 >= layer.size()) break;
    moved = false;
    if (weigh_and_swap(layer, i, links, neighbours, position)) {
      improved = true;
      moved = !linked_both(layer[i + 1]);
    }
    next = i + 1;
  }
  return improved;
}

}  // namespace nimbet::layout::detail
