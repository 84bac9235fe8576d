/*
 * Places ranks from top to bottom. Each rank is as tall as twice the largest up or down half of
 * its nodes. Consecutive ranks are parted by the rank separation, plus the largest tail room of
 * the clusters ending on the upper rank, plus the largest head room of the clusters starting on
 * the lower rank. Each cluster's top and bottom then sit that much room outside its first and last
 * ranks.
 */
#include <algorithm>

#include "position/position.h"

namespace nimbet::layout::detail {

void place_ranks(WorkGraph& g, const std::vector<double>& extra_tail) {
  const std::size_t count = g.layers.size();
  std::vector<double> half(count, 0), head_gap(count, 0), tail_gap(count, 0);
  for (std::size_t r = 0; r < count; ++r)
    for (std::uint32_t v : g.layers[r])
      half[r] = std::max({half[r], g.nodes[v].up, g.nodes[v].down});
  // Room a cluster needs above its first rank (head) and below its last (tail), counting the
  // clusters inside it that start or end on the same rank. Children come after their parents.
  std::vector<double> head(g.clusters.size(), 0), tail(g.clusters.size(), 0);
  // Going from the highest index down handles every child before its parent. A child's head or
  // tail is therefore already folded into its parent's before the parent adds its own padding and
  // band.
  for (std::uint32_t c = static_cast<std::uint32_t>(g.clusters.size()); c-- > 0;) {
    const WorkCluster& cluster = g.clusters[c];
    const Bands band = bands(g, cluster);
    head[c] += cluster.padding + band.top;
    tail[c] += cluster.padding + band.bottom + extra_tail[c];
    const auto first = static_cast<std::size_t>(cluster.first_rank);
    const auto last = static_cast<std::size_t>(cluster.last_rank);
    head_gap[first] = std::max(head_gap[first], head[c]);
    tail_gap[last] = std::max(tail_gap[last], tail[c]);
    if (cluster.parent == kNone) continue;
    const WorkCluster& parent = g.clusters[cluster.parent];
    if (parent.first_rank == cluster.first_rank)
      head[cluster.parent] = std::max(head[cluster.parent], head[c]);
    if (parent.last_rank == cluster.last_rank)
      tail[cluster.parent] = std::max(tail[cluster.parent], tail[c]);
  }
  g.rank_top.assign(count, 0);
  g.rank_bottom.assign(count, 0);
  double y = 0;
  for (std::size_t r = 0; r < count; ++r) {
    if (r > 0) y += tail_gap[r - 1] + g.separation.rank;
    y += head_gap[r];
    g.rank_top[r] = y;
    // Nodes centre on the rank's middle line. With y at 50 and half at 10, the rank spans 50 to 70
    // and its nodes sit at 60.
    g.rank_bottom[r] = y + 2 * half[r];
    for (std::uint32_t v : g.layers[r]) g.nodes[v].y = y + half[r];
    y = g.rank_bottom[r];
  }
  for (std::uint32_t c = 0; c < g.clusters.size(); ++c) {
    WorkCluster& cluster = g.clusters[c];
    cluster.top = g.rank_top[static_cast<std::size_t>(cluster.first_rank)] - head[c];
    cluster.bottom = g.rank_bottom[static_cast<std::size_t>(cluster.last_rank)] + tail[c];
  }
}

}  // namespace nimbet::layout::detail
