#include <algorithm>

#include "order/order.h"

namespace nimbet::layout::detail {
namespace {

// Crossings among the edges of u and v towards one neighbouring rank when u stands left of v:
// pairs (a, b), a a neighbour position of u and b of v, with a > b. Both lists are sorted.
std::uint64_t pair_crossings(const std::vector<std::uint32_t>& a,
                             const std::vector<std::uint32_t>& b) {
  std::uint64_t count = 0;
  std::size_t i = 0;
  for (std::uint32_t x : b) {
    while (i < a.size() && a[i] <= x) ++i;
    count += a.size() - i;
  }
  return count;
}

void positions_of(const std::vector<std::pair<std::uint32_t, int>>& list,
                  const std::vector<std::uint32_t>& position, std::vector<std::uint32_t>& out) {
  out.clear();
  for (const auto& [w, weight] : list) out.push_back(position[w]);
  std::sort(out.begin(), out.end());
}

}  // namespace

bool transpose_layer(std::vector<std::uint32_t>& layer, const WorkGraph& g,
                     const Neighbours& neighbours, std::vector<std::uint32_t>& position) {
  bool improved = false;
  std::vector<std::uint32_t> ua, va, ub, vb;
  for (std::size_t i = 0; i + 1 < layer.size(); ++i) {
    const std::uint32_t u = layer[i], v = layer[i + 1];
    if (g.nodes[u].cluster != g.nodes[v].cluster) continue;
    positions_of(neighbours.up[u], position, ua);
    positions_of(neighbours.up[v], position, va);
    positions_of(neighbours.down[u], position, ub);
    positions_of(neighbours.down[v], position, vb);
    const std::uint64_t now = pair_crossings(ua, va) + pair_crossings(ub, vb);
    const std::uint64_t swapped = pair_crossings(va, ua) + pair_crossings(vb, ub);
    if (swapped >= now) continue;
    std::swap(layer[i], layer[i + 1]);
    position[u] = static_cast<std::uint32_t>(i + 1);
    position[v] = static_cast<std::uint32_t>(i);
    improved = true;
  }
  return improved;
}

}  // namespace nimbet::layout::detail
