// Crossing reduction.
//
// pre:  every working edge spans exactly one rank; every cluster has a point on each rank of its
//       span.
// post: every node has its position (`order`) within its rank and `layers` lists each rank left to
//       right. On every rank the members of each cluster stand side by side, and any two sibling
//       clusters stand in the same order on every rank they share, so that cluster boxes can be
//       drawn without overlapping. The result is the order with the fewest crossings seen.
//
// Method. An initial order by depth-first search from the top ranks (nodes joined by edges start
// near each other). Then layer sweeps, alternately downwards and upwards: each rank is sorted by
// the weighted barycenter of its neighbours on the rank just fixed (Sugiyama, Tagawa and Toda
// 1981), grouped by cluster, and a transposition pass swaps neighbours while that removes
// crossings (Gansner et al. 1993). Every other pair of sweeps breaks ties to the right. After each
// sweep the sibling clusters are put in one order by the mean relative position of their members'
// neighbours.
// The work of a sweep follows what changed: a later transposition pass visits only ranks next to
// a swap, and the crossings are recounted only between ranks of which one changed.
// In a graph without clusters, the one-to-one links that make up long edges (Links) are handled in
// bulk: a sweep merges them, in the fixed rank's order, with the sorted other nodes; crossings
// with them are counted from how many stand left of each other edge's ends; and transposition
// weighs two linked neighbours from their links, and skips them while the sweep's order of the
// links holds. The orders are the same as without this.
#include <algorithm>
#include <optional>

#include "order/order.h"
#include "phases.h"

namespace nimbet::layout::detail {
namespace {

// Sweeps from one start stop when this many in a row found no fewer crossings, and in any case
// after the most: each sweep costs a pass over the graph. Sweeps keep finding the odd crossing
// to remove long after the first few, so a small graph, where they cost next to nothing, gets a
// longer search.
struct SweepBudget {
  int without_gain;
  int most;
};
constexpr SweepBudget kSweeps{4, 24};
constexpr SweepBudget kSmallGraphSweeps{12, 80};
constexpr std::size_t kMaxNodesOfSmallGraph = 400;
// Transposition passes per sweep; each pass can only remove crossings, but slowly on wide ranks.
constexpr int kMaxTransposePasses = 4;
// Graphs up to this many nodes and points are ordered from more than one start.
constexpr std::size_t kMaxNodesForMoreStarts = 1500;

// Which way the depth-first search of an initial order walks.
enum class Walk { Downwards, DownwardsLastFirst, Upwards, UpwardsLastFirst };

Layers initial_order(const WorkGraph& g, const Neighbours& neighbours, Walk walk) {
  int top_rank = -1;
  for (const WorkNode& node : g.nodes) top_rank = std::max(top_rank, node.rank);
  Layers layers(static_cast<std::size_t>(top_rank + 1));
  const bool upwards = walk == Walk::Upwards || walk == Walk::UpwardsLastFirst;
  // The nodes by rank from the walk's first rank, in index order within a rank: a counting sort.
  std::vector<std::uint32_t> first(layers.size() + 1, 0);
  auto slot = [&](std::uint32_t v) {
    const auto rank = static_cast<std::size_t>(g.nodes[v].rank);
    return upwards ? layers.size() - 1 - rank : rank;
  };
  for (std::uint32_t v = 0; v < g.nodes.size(); ++v) ++first[slot(v) + 1];
  for (std::size_t r = 0; r < layers.size(); ++r) first[r + 1] += first[r];
  std::vector<std::uint32_t> starts(g.nodes.size());
  for (std::uint32_t v = 0; v < g.nodes.size(); ++v) starts[first[slot(v)]++] = v;
  std::vector<bool> seen(g.nodes.size(), false);
  std::vector<std::uint32_t> stack;
  for (std::uint32_t start : starts) {
    if (seen[start]) continue;
    seen[start] = true;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::uint32_t v = stack.back();
      stack.pop_back();
      layers[static_cast<std::size_t>(g.nodes[v].rank)].push_back(v);
      const auto next = upwards ? neighbours.up(v) : neighbours.down(v);
      auto push = [&](std::uint32_t w) {
        if (seen[w]) return;
        seen[w] = true;
        stack.push_back(w);
      };
      if (walk == Walk::DownwardsLastFirst || walk == Walk::UpwardsLastFirst)
        for (const auto& link : next) push(link.node);
      else
        for (auto it = next.rbegin(); it != next.rend(); ++it) push(it->node);
    }
  }
  return layers;
}

void number(const Layers& layers, std::vector<std::uint32_t>& position) {
  for (const auto& layer : layers)
    for (std::uint32_t i = 0; i < layer.size(); ++i) position[layer[i]] = i;
}

// The place each cluster wants among its siblings: the mean relative position of its members'
// neighbours (a member without neighbours counts where it stands). Taking the neighbours rather
// than the members themselves lets sibling clusters trade places between sweeps, towards what they
// are joined to; the members' own positions would only repeat the order they already have.
void cluster_keys(const WorkGraph& g, const Layers& layers, const Neighbours& neighbours,
                  const std::vector<std::uint32_t>& position, std::vector<double>& key) {
  std::vector<double> sum(g.clusters.size(), 0);
  std::vector<double> count(g.clusters.size(), 0);
  auto relative = [&](std::uint32_t v) {
    return (position[v] + 0.5) /
           static_cast<double>(layers[static_cast<std::size_t>(g.nodes[v].rank)].size());
  };
  for (const auto& layer : layers)
    for (std::uint32_t v : layer) {
      const std::uint32_t c = g.nodes[v].cluster;
      if (c == kNone) continue;
      double total = 0, weights = 0;
      for (const auto list : {neighbours.up(v), neighbours.down(v)})
        for (const auto& [w, weight] : list) {
          total += relative(w);
          weights += 1;
        }
      sum[c] += weights > 0 ? total / weights : relative(v);
      count[c] += 1;
    }
  for (std::uint32_t c = static_cast<std::uint32_t>(g.clusters.size()); c-- > 0;) {
    key[c] = count[c] > 0 ? sum[c] / count[c] : 0;
    const std::uint32_t parent = g.clusters[c].parent;
    if (parent == kNone) continue;
    sum[parent] += sum[c];
    count[parent] += count[c];
  }
}

// Transposition passes until one swaps nothing. The first pass visits every rank; a later one only
// the ranks that could swap now: a rank can only gain from a swap if it or a neighbouring rank
// changed since it was last visited. A rank that changes is followed by its lower neighbour in the
// same pass (visited after it) and by itself and its upper neighbour in the next.
//
// With links, `in_order` tells for each rank whether its links towards the rank the sweep fixed
// before it keep that rank's order, as the sweep leaves them; a swap in a rank takes that away from
// the rank itself and from the one fixed after it.
void transpose(Layers& layers, const WorkGraph& g, const Neighbours& neighbours,
               const Links* links, bool downwards, std::vector<bool>& in_order,
               std::vector<std::uint32_t>& position, Transposer& transposer) {
  const std::size_t count = layers.size();
  std::vector<bool> visit(count, true), next(count, false);
  for (int pass = 0; pass < kMaxTransposePasses; ++pass) {
    bool improved = false;
    for (std::size_t r = 0; r < count; ++r) {
      if (!visit[r]) continue;
      if (!(links ? transposer.run(layers[r], r, g, *links, neighbours, position, in_order[r])
                  : transposer.run(layers[r], g, neighbours, position)))
        continue;
      in_order[r] = false;
      if (downwards && r + 1 < count) in_order[r + 1] = false;
      if (!downwards && r > 0) in_order[r - 1] = false;
      improved = true;
      if (r > 0) next[r - 1] = true;
      next[r] = true;
      if (r + 1 < count) visit[r + 1] = true;
    }
    if (!improved) break;
    visit.swap(next);
    next.assign(count, false);
  }
}

}  // namespace

void order_run(WorkGraph& g) {
  const Neighbours neighbours(g);
  std::vector<std::uint32_t> position(g.nodes.size(), 0);
  std::vector<double> key(g.nodes.size(), 0);
  std::vector<double> cluster_key(g.clusters.size(), 0);
  Arranger arranger(g);
  Transposer transposer;
  // Without clusters a rank is one sorted run, and the links to the fixed rank keep its order:
  // only the other nodes are sorted and counted one by one. A small graph is not worth building
  // the links for.
  const bool linked = g.clusters.empty() && g.nodes.size() > kMaxNodesOfSmallGraph;
  std::optional<Links> links;
  if (linked) {
    int top_rank = -1;
    for (const WorkNode& node : g.nodes) top_rank = std::max(top_rank, node.rank);
    links.emplace(g, neighbours, static_cast<std::size_t>(top_rank + 1));
  }
  LinkedArranger linked_arranger;
  const Links* linked_only = links ? &*links : nullptr;
  std::vector<bool> in_order, pair_in_order;

  auto make_consistent = [&](Layers& layers) {
    number(layers, position);
    if (g.clusters.empty()) return;
    cluster_keys(g, layers, neighbours, position, cluster_key);
    for (auto& layer : layers) {
      for (std::uint32_t v : layer) key[v] = position[v];
      arranger.arrange(layer, key, cluster_key, false);
    }
    number(layers, position);
  };
  // Sweeps from one initial order; keeps in `best` the order with the fewest crossings seen.
  const SweepBudget budget = g.nodes.size() <= kMaxNodesOfSmallGraph ? kSmallGraphSweeps : kSweeps;
  Layers best;
  std::uint64_t best_crossings = 0;
  auto improve = [&](Layers layers) {
    make_consistent(layers);
    CrossingTally tally;
    std::uint64_t crossings = tally.count(layers, neighbours, position, linked_only);
    if (best.empty() || crossings < best_crossings) {
      best = layers;
      best_crossings = crossings;
    }
    std::uint64_t own_best = crossings;
    for (int sweep = 0, without_gain = 0;
         sweep < budget.most && without_gain < budget.without_gain && best_crossings > 0; ++sweep) {
      const bool downwards = sweep % 2 == 0;
      const bool bias_right = sweep % 4 >= 2;
      const std::size_t count = layers.size();
      for (std::size_t step = 1; step < count; ++step) {
        const std::size_t r = downwards ? step : count - 1 - step;
        auto set_key = [&](std::uint32_t v) {
          const auto fixed = downwards ? neighbours.up(v) : neighbours.down(v);
          // One neighbour, as every chain point has: its position is the mean, exactly (weight
          // times position and back is exact for weights and positions this small).
          if (fixed.size() == 1) {
            key[v] = position[fixed[0].node];
            return;
          }
          double weighted = 0, weights = 0, plain = 0;
          for (const auto& [w, weight] : fixed) {
            weighted += weight * static_cast<double>(position[w]);
            weights += weight;
            plain += position[w];
          }
          key[v] = fixed.empty()  ? position[v]
                   : weights > 0 ? weighted / weights
                                 : plain / static_cast<double>(fixed.size());
        };
        if (linked) {
          const auto unlinked =
              downwards ? linked_only->unlinked_above(r) : linked_only->unlinked_below(r);
          for (std::uint32_t v : unlinked) set_key(v);
          linked_arranger.arrange(layers[r], layers[downwards ? r - 1 : r + 1], downwards,
                                  unlinked, *linked_only, key, position, bias_right);
        } else {
          for (std::uint32_t v : layers[r]) set_key(v);
          arranger.arrange(layers[r], key, cluster_key, bias_right);
        }
        for (std::uint32_t i = 0; i < layers[r].size(); ++i) position[layers[r][i]] = i;
      }
      in_order.assign(count, true);
      transpose(layers, g, neighbours, linked_only, downwards, in_order, position, transposer);
      // Sorting and swapping keep the positions; without clusters nothing else is to be done.
      if (!linked) make_consistent(layers);
      // The links between a rank and the next keep their order where the rank fixed second
      // still has the order the sweep gave it.
      pair_in_order.assign(count, false);
      for (std::size_t r = 0; r + 1 < count; ++r)
        pair_in_order[r] = downwards ? in_order[r + 1] : in_order[r];
      crossings = tally.count(layers, neighbours, position, linked_only, &pair_in_order);
      if (crossings < best_crossings) {
        best_crossings = crossings;
        best = layers;
      }
      if (crossings < own_best) {
        own_best = crossings;
        without_gain = 0;
      } else {
        ++without_gain;
      }
    }
  };
  improve(initial_order(g, neighbours, Walk::Downwards));
  // Sweeps settle in a local minimum that depends on where they start. A diagram of the size people
  // draw by hand is cheap to order, so it is also ordered from two other starts.
  if (g.nodes.size() <= kMaxNodesForMoreStarts) {
    for (Walk walk : {Walk::DownwardsLastFirst, Walk::Upwards, Walk::UpwardsLastFirst})
      if (best_crossings > 0) improve(initial_order(g, neighbours, walk));
  }
  g.layers = std::move(best);
  for (const auto& layer : g.layers)
    for (std::uint32_t i = 0; i < layer.size(); ++i) g.nodes[layer[i]].order = i;
}

}  // namespace nimbet::layout::detail
