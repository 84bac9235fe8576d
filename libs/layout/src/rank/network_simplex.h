#pragma once

#include <cstdint>
#include <vector>

namespace nimbet::layout::detail {

struct RankEdge {
  std::uint32_t source, target;
  int min_length;
  int weight;
};

// Ranks of a connected acyclic graph of `node_count` nodes that minimise the sum of
// weight * (rank(target) - rank(source)) subject to rank(target) - rank(source) >= min_length,
// by network simplex (Gansner, Koutsofios, North and Vo, "A technique for drawing directed
// graphs", 1993). The smallest rank is 0.
std::vector<int> network_simplex(std::uint32_t node_count, const std::vector<RankEdge>& edges);

}  // namespace nimbet::layout::detail
