// Post-conditions of single phases that the finished layout cannot show: acyclicity after cycle
// breaking, optimal ranks, one-rank edges after chaining, contiguous clusters after ordering.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

#include "graphs.h"
#include "order/order.h"
#include "phases.h"
#include "rank/network_simplex.h"

namespace nimbet::layout::detail {
namespace {

// Acyclic as ranking sees the graph: an edge with a cluster end runs to the cluster's top border
// (from its bottom one), and every cluster's top comes before its contents, its bottom after them.
bool acyclic(const WorkGraph& g) {
  const auto n = static_cast<std::uint32_t>(g.nodes.size());
  const auto count = n + 2 * static_cast<std::uint32_t>(g.clusters.size());
  std::vector<std::vector<std::uint32_t>> out(count);
  auto top = [n](std::uint32_t c) { return n + 2 * c; };
  auto bottom = [n](std::uint32_t c) { return n + 2 * c + 1; };
  for (std::uint32_t v = 0; v < n; ++v)
    if (const std::uint32_t c = g.nodes[v].cluster; c != kNone) {
      out[top(c)].push_back(v);
      out[v].push_back(bottom(c));
    }
  for (std::uint32_t c = 0; c < g.clusters.size(); ++c)
    if (const std::uint32_t p = g.clusters[c].parent; p != kNone) {
      out[top(p)].push_back(top(c));
      out[bottom(c)].push_back(bottom(p));
    }
  for (const WorkEdge& e : g.edges)
    out[e.source_cluster != kNone ? bottom(e.source_cluster) : e.source].push_back(
        e.target_cluster != kNone ? top(e.target_cluster) : e.target);
  std::vector<std::uint32_t> pending(count, 0), ready;
  for (const auto& list : out)
    for (std::uint32_t w : list) ++pending[w];
  for (std::uint32_t v = 0; v < count; ++v)
    if (pending[v] == 0) ready.push_back(v);
  std::size_t seen = 0;
  while (!ready.empty()) {
    const std::uint32_t v = ready.back();
    ready.pop_back();
    ++seen;
    for (std::uint32_t w : out[v])
      if (--pending[w] == 0) ready.push_back(w);
  }
  return seen == count;
}

// Runs the phases up to and including `last` (an index into the run order below).
WorkGraph run_until(const Graph& graph, int last) {
  WorkGraph g;
  build_work_graph(graph, g);
  void (*const phases[])(WorkGraph&) = {orient_run, self_loops_run, label_ranks_run, acyclic_run,
                                        rank_run,   chains_run,     order_run};
  for (int i = 0; i <= last; ++i) phases[i](g);
  return g;
}
constexpr int kAcyclic = 3, kRank = 4, kChains = 5, kOrder = 6;

// The ranks of `g` as layers, each in node order: the state before ordering starts.
Layers layers_by_rank(const WorkGraph& g) {
  int top_rank = 0;
  for (const WorkNode& node : g.nodes) top_rank = std::max(top_rank, node.rank);
  Layers layers(static_cast<std::size_t>(top_rank + 1));
  for (std::uint32_t v = 0; v < g.nodes.size(); ++v)
    layers[static_cast<std::size_t>(g.nodes[v].rank)].push_back(v);
  return layers;
}

std::vector<testing::NamedGraph> cyclic_table() {
  std::vector<testing::NamedGraph> table = testing::shape_table();
  for (std::uint64_t seed = 100; seed < 110; ++seed)
    table.push_back({"dense random " + std::to_string(seed), testing::random_graph(seed, 20, 80, 4)});
  return table;
}

TEST(CycleBreaking, LeavesAnAcyclicGraphAndReversesOnlyWhatItMarks) {
  for (const auto& [name, graph] : cyclic_table()) {
    const WorkGraph g = run_until(graph, kAcyclic);
    EXPECT_TRUE(acyclic(g)) << name;
    for (const WorkEdge& e : g.edges) {
      const EdgeRecord& input = g.records[e.input];
      const bool reversed = input.reversed;
      EXPECT_EQ(e.source, reversed ? input.target_node : input.source_node) << name;
      EXPECT_EQ(e.target, reversed ? input.source_node : input.target_node) << name;
      EXPECT_EQ(e.source_cluster, reversed ? input.target_cluster : input.source_cluster) << name;
      EXPECT_EQ(e.target_cluster, reversed ? input.source_cluster : input.target_cluster) << name;
    }
  }
}

TEST(CycleBreaking, ReversesNothingInAnAcyclicGraph) {
  const Graph graph = testing::random_graph(5, 40, 90, 0, true);
  const WorkGraph g = run_until(graph, kAcyclic);
  for (const EdgeRecord& record : g.records) EXPECT_FALSE(record.reversed);
}

TEST(CycleBreaking, RestoresEveryRouteToItsInputDirection) {
  Graph graph;
  const auto a = graph.add_node({40, 20}), b = graph.add_node({40, 20});
  graph.add_edge(a, b);
  graph.add_edge(b, a);
  const auto result = layout(graph);
  ASSERT_TRUE(result);
  // Both edges join the same two boxes; each starts at its own source.
  EXPECT_LT(result->edges[0].points.front().y, result->edges[0].points.back().y);
  EXPECT_GT(result->edges[1].points.front().y, result->edges[1].points.back().y);
}

// The least weighted length over all feasible rankings, by trying every ranking with ranks up to
// the sum of minimum lengths (an optimal ranking never needs more).
long brute_force_length(std::uint32_t n, const std::vector<RankEdge>& edges) {
  int top = 0;
  for (const RankEdge& e : edges) top += e.min_length;
  std::vector<int> rank(n, 0);
  long best = std::numeric_limits<long>::max();
  std::function<void(std::uint32_t)> assign = [&](std::uint32_t v) {
    if (v == n) {
      long length = 0;
      for (const RankEdge& e : edges) {
        const int span = rank[e.target] - rank[e.source];
        if (span < e.min_length) return;
        length += static_cast<long>(span) * e.weight;
      }
      best = std::min(best, length);
      return;
    }
    for (int r = 0; r <= top; ++r) {
      rank[v] = r;
      assign(v + 1);
    }
  };
  assign(0);
  return best;
}

TEST(NetworkSimplex, FindsTheShortestFeasibleRanking) {
  std::mt19937_64 random(42);
  for (int trial = 0; trial < 60; ++trial) {
    const std::uint32_t n = 2 + static_cast<std::uint32_t>(random() % 4);
    std::vector<RankEdge> edges;
    // A spanning path keeps the graph connected; more edges go forwards in index order.
    for (std::uint32_t v = 1; v < n; ++v) {
      const auto u = static_cast<std::uint32_t>(random() % v);
      edges.push_back({u, v, 1 + static_cast<int>(random() % 2), static_cast<int>(random() % 4)});
    }
    for (int extra = static_cast<int>(random() % 4); extra > 0; --extra) {
      const auto a = static_cast<std::uint32_t>(random() % n), b = static_cast<std::uint32_t>(random() % n);
      if (a == b) continue;
      edges.push_back({std::min(a, b), std::max(a, b), 1 + static_cast<int>(random() % 3),
                       static_cast<int>(random() % 5)});
    }
    const std::vector<int> rank = network_simplex(n, edges);
    long length = 0;
    for (const RankEdge& e : edges) {
      ASSERT_GE(rank[e.target] - rank[e.source], e.min_length) << "trial " << trial;
      length += static_cast<long>(rank[e.target] - rank[e.source]) * e.weight;
    }
    EXPECT_EQ(length, brute_force_length(n, edges)) << "trial " << trial;
    EXPECT_EQ(*std::min_element(rank.begin(), rank.end()), 0) << "trial " << trial;
  }
}

TEST(Ranking, RespectsMinimumLengthsAndStartsEveryComponentAtZero) {
  for (const auto& [name, graph] : cyclic_table()) {
    const WorkGraph g = run_until(graph, kRank);
    for (const WorkEdge& e : g.edges)
      EXPECT_GE(g.nodes[e.target].rank - g.nodes[e.source].rank, e.min_length) << name;
    for (const WorkNode& node : g.nodes) EXPECT_GE(node.rank, 0) << name;
  }
}

TEST(Chains, LeaveOnlyOneRankEdgesAndLabelsOnTheMiddleRank) {
  for (const auto& [name, graph] : cyclic_table()) {
    const WorkGraph g = run_until(graph, kChains);
    for (const WorkEdge& e : g.edges)
      EXPECT_EQ(g.nodes[e.target].rank - g.nodes[e.source].rank, 1) << name;
    for (std::size_t i = 0; i < g.records.size(); ++i) {
      const EdgeRecord& record = g.records[i];
      EXPECT_EQ(record.label_node != kNone, graph.edges[i].label && !record.self_loop) << name;
      if (record.label_node == kNone) continue;
      const int a = g.nodes[record.source_node].rank, b = g.nodes[record.target_node].rank;
      EXPECT_EQ(g.nodes[record.label_node].rank, std::min(a, b) + (std::max(a, b) - std::min(a, b)) / 2)
          << name;
    }
  }
}

TEST(Chains, RunInsideTheClustersTheyLeaveAndEnterOnTheRanksThoseSpan) {
  // s1 -> s2 in one cluster, t1 -> t2 -> t3 in a sibling; s1 -> t3 leaves the first cluster and
  // enters the second, whose span it reaches before its target.
  Graph graph;
  const ClusterId source_side = graph.add_cluster();
  const ClusterId target_side = graph.add_cluster();
  const NodeId s1 = graph.add_node({30, 20}, source_side), s2 = graph.add_node({30, 20}, source_side);
  const NodeId t1 = graph.add_node({30, 20}, target_side), t2 = graph.add_node({30, 20}, target_side);
  const NodeId t3 = graph.add_node({30, 20}, target_side);
  graph.add_edge(s1, s2);
  graph.add_edge(t1, t2);
  graph.add_edge(t2, t3);
  graph.add_edge(s2, t1);
  const EdgeId across = graph.add_edge(s1, t3);
  const WorkGraph g = run_until(graph, kChains);
  const EdgeRecord& record = g.records[across.index];
  ASSERT_FALSE(record.chain.empty());
  const WorkCluster& from = g.clusters[source_side.index];
  const WorkCluster& to = g.clusters[target_side.index];
  bool entered = false;
  for (std::uint32_t point : record.chain) {
    const WorkNode& node = g.nodes[point];
    const std::uint32_t expected = node.rank <= from.last_rank   ? source_side.index
                                   : node.rank >= to.first_rank ? target_side.index
                                                                : kNone;
    EXPECT_EQ(node.cluster, expected) << "rank " << node.rank;
    entered = entered || node.cluster == target_side.index;
  }
  EXPECT_TRUE(entered);
}

TEST(Ordering, KeepsClusterMembersTogetherInOneSiblingOrder) {
  for (const auto& [name, graph] : cyclic_table()) {
    const WorkGraph g = run_until(graph, kOrder);
    // Each cluster's members on a rank form one run, and clusters keep their relative order.
    std::vector<std::vector<std::pair<int, std::uint32_t>>> before(g.clusters.size());
    for (std::size_t r = 0; r < g.layers.size(); ++r) {
      const auto& layer = g.layers[r];
      for (std::uint32_t c = 0; c < g.clusters.size(); ++c) {
        int first = -1, last = -1, count = 0;
        for (std::size_t i = 0; i < layer.size(); ++i) {
          bool member = false;
          for (std::uint32_t a = g.nodes[layer[i]].cluster; a != kNone; a = g.clusters[a].parent)
            member = member || a == c;
          if (!member) continue;
          if (first < 0) first = static_cast<int>(i);
          last = static_cast<int>(i);
          ++count;
        }
        EXPECT_TRUE(count == 0 || last - first + 1 == count) << name << " rank " << r << " cluster " << c;
        if (count > 0) before[c].push_back({static_cast<int>(r), static_cast<std::uint32_t>(first)});
      }
      for (std::size_t i = 0; i < layer.size(); ++i) EXPECT_EQ(g.nodes[layer[i]].order, i) << name;
    }
    // Every cluster has a point on each rank of its span.
    for (std::uint32_t c = 0; c < g.clusters.size(); ++c)
      EXPECT_EQ(before[c].size(),
                static_cast<std::size_t>(g.clusters[c].last_rank - g.clusters[c].first_rank + 1))
          << name << " cluster " << c;
  }
}

TEST(Ordering, DrawsAGraphThatHasAPlanarLayeringWithoutCrossings) {
  // Two ranks joined crosswise in the input order: a1->b2, a2->b1, a3->b3 can be uncrossed.
  Graph graph;
  std::vector<NodeId> a, b;
  for (int i = 0; i < 5; ++i) a.push_back(graph.add_node({30, 20}));
  for (int i = 0; i < 5; ++i) b.push_back(graph.add_node({30, 20}));
  for (std::size_t i = 0; i < 5; ++i) graph.add_edge(a[i], b[4 - i]);
  for (std::size_t i = 0; i + 1 < 5; ++i) graph.add_edge(a[i], b[3 - i]);
  const WorkGraph g = run_until(graph, kOrder);
  const Neighbours neighbours(g);
  std::vector<std::uint32_t> position(g.nodes.size());
  for (const WorkNode& node : g.nodes) position[static_cast<std::size_t>(&node - g.nodes.data())] = node.order;
  EXPECT_EQ(count_crossings(g.layers, neighbours, position), 0u);
}

TEST(Crossings, CountsEveryPairOfCrossingEdges) {
  // Complete bipartite K(3,3) in any order has C(3,2) * C(3,2) = 9 crossings.
  Graph graph;
  for (int i = 0; i < 6; ++i) graph.add_node({10, 10});
  for (std::uint32_t i = 0; i < 3; ++i)
    for (std::uint32_t j = 3; j < 6; ++j) graph.add_edge(NodeId{i}, NodeId{j});
  WorkGraph g = run_until(graph, kChains);
  g.layers = {{0, 1, 2}, {3, 4, 5}};
  std::vector<std::uint32_t> position{0, 1, 2, 0, 1, 2};
  EXPECT_EQ(count_crossings(g.layers, Neighbours(g), position), 9u);
}

TEST(Crossings, MatchAPairByPairCountFromFewToMany) {
  // The count switches from insertion sort to the tree part way through a pair of ranks when
  // the crossings are many: the laid-out order has few, shuffled ranks have many, and a few
  // swaps fall in between. The count through links reads them in bulk while they keep their
  // order (the laid-out order and a few swaps) and counts every edge once they do not.
  for (const Graph& graph :
       {testing::random_graph(8, 60, 150, 3), testing::random_graph(9, 80, 120)}) {
    WorkGraph g = run_until(graph, kOrder);
    const Neighbours neighbours(g);
    const Links links(g, neighbours, g.layers.size());
    std::vector<std::uint32_t> position(g.nodes.size());
    auto pairwise = [&] {
      std::uint64_t total = 0;
      for (const WorkEdge& e : g.edges)
        for (const WorkEdge& f : g.edges)
          if (g.nodes[e.source].rank == g.nodes[f.source].rank && position[e.source] < position[f.source] &&
              position[e.target] > position[f.target])
            ++total;
      return total;
    };
    std::mt19937_64 random(3);
    for (int step = 0; step < 12; ++step) {
      if (step > 0)
        for (auto& layer : g.layers) {
          if (step < 6 && layer.size() > 1)
            std::swap(layer[random() % layer.size()], layer[random() % layer.size()]);
          else if (step >= 6)
            std::shuffle(layer.begin(), layer.end(), random);
        }
      for (const auto& layer : g.layers)
        for (std::uint32_t i = 0; i < layer.size(); ++i) position[layer[i]] = i;
      EXPECT_EQ(count_crossings(g.layers, neighbours, position), pairwise()) << "step " << step;
      std::uint64_t through_links = 0;
      CrossingScratch scratch;
      for (std::size_t r = 0; r + 1 < g.layers.size(); ++r)
        through_links += count_crossings_between(g.layers, r, links, neighbours, position, scratch);
      EXPECT_EQ(through_links, pairwise()) << "step " << step;
    }
  }
}

TEST(Ordering, MergingLinkedNodesSortsARankAsTheArrangerDoes) {
  // Ranks of a graph with long edges in random orders, sorted by the barycentre keys of a sweep in
  // either direction and with ties either way; mean positions often tie with a linked node's key.
  const Graph graph = testing::random_graph(12, 50, 110);
  WorkGraph g = run_until(graph, kChains);
  Layers layers = layers_by_rank(g);
  const Neighbours neighbours(g);
  const Links links(g, neighbours, layers.size());
  Arranger arranger(g);
  LinkedArranger linked;
  std::vector<std::uint32_t> position(g.nodes.size());
  std::vector<double> key(g.nodes.size()), no_clusters;
  std::mt19937_64 random(4);
  std::size_t linked_nodes = 0;
  for (int round = 0; round < 8; ++round) {
    for (auto& layer : layers) std::shuffle(layer.begin(), layer.end(), random);
    for (const auto& layer : layers)
      for (std::uint32_t i = 0; i < layer.size(); ++i) position[layer[i]] = i;
    const bool downwards = round % 2 == 0, bias_right = round % 4 >= 2;
    for (std::size_t r = 1; r + 1 < layers.size(); ++r) {
      for (std::uint32_t v : layers[r]) {
        const auto fixed = downwards ? neighbours.up(v) : neighbours.down(v);
        double sum = 0;
        for (const auto& link : fixed) sum += position[link.node];
        key[v] = fixed.empty() ? position[v] : sum / static_cast<double>(fixed.size());
        linked_nodes += (downwards ? links.above(v) : links.below(v)) != kNone;
      }
      std::vector<std::uint32_t> expected = layers[r], merged = layers[r];
      arranger.arrange(expected, key, no_clusters, bias_right);
      linked.arrange(merged, layers[downwards ? r - 1 : r + 1], downwards,
                     downwards ? links.unlinked_above(r) : links.unlinked_below(r), links, key,
                     position, bias_right);
      EXPECT_EQ(merged, expected) << "round " << round << " rank " << r;
    }
  }
  EXPECT_GT(linked_nodes, 100u);
}

TEST(Ordering, TranspositionThroughLinksSwapsAsTheListsDo) {
  // After a downward sweep of merged ranks, each rank is transposed on its own from the same
  // state three ways: with the lists of every node, with links over every pair, and with links
  // over the pairs holding an unlinked node only.
  const Graph graph = testing::random_graph(17, 120, 300);
  WorkGraph g = run_until(graph, kChains);
  Layers layers = layers_by_rank(g);
  const Neighbours neighbours(g);
  const Links links(g, neighbours, layers.size());
  LinkedArranger linked;
  std::vector<std::uint32_t> position(g.nodes.size());
  std::vector<double> key(g.nodes.size());
  std::mt19937_64 random(8);
  std::size_t swaps = 0;
  for (int round = 0; round < 6; ++round) {
    for (auto& layer : layers) std::shuffle(layer.begin(), layer.end(), random);
    for (const auto& layer : layers)
      for (std::uint32_t i = 0; i < layer.size(); ++i) position[layer[i]] = i;
    for (std::size_t r = 1; r < layers.size(); ++r) {
      for (std::uint32_t v : links.unlinked_above(r)) {
        double sum = 0;
        for (const auto& link : neighbours.up(v)) sum += position[link.node];
        const auto count = static_cast<double>(neighbours.up(v).size());
        key[v] = count == 0 ? position[v] : sum / count;
      }
      linked.arrange(layers[r], layers[r - 1], true, links.unlinked_above(r), links, key, position,
                     round % 2 == 1);
      for (std::uint32_t i = 0; i < layers[r].size(); ++i) position[layers[r][i]] = i;
    }
    for (std::size_t r = 0; r < layers.size(); ++r) {
      std::vector<std::uint32_t> results[3];
      for (int way = 0; way < 3; ++way) {
        Transposer transposer;
        std::vector<std::uint32_t> layer = layers[r];
        std::vector<std::uint32_t> moved = position;
        if (way == 0)
          transposer.run(layer, g, neighbours, moved);
        else
          transposer.run(layer, r, g, links, neighbours, moved, way == 2);
        for (std::uint32_t i = 0; i < layer.size(); ++i) EXPECT_EQ(moved[layer[i]], i);
        results[way] = layer;
      }
      EXPECT_EQ(results[1], results[0]) << "round " << round << " rank " << r;
      EXPECT_EQ(results[2], results[0]) << "round " << round << " rank " << r;
      swaps += results[0] != layers[r];
    }
  }
  EXPECT_GT(swaps, 10u);
}

TEST(Crossings, TallyRecountsExactlyTheRanksThatChanged) {
  // Reorders a few ranks of a laid-out graph at a time and compares the running tally with a
  // full count: a pair of ranks left stale would show as a difference.
  const Graph graph = testing::random_graph(21, 40, 90, 3);
  WorkGraph g = run_until(graph, kOrder);
  const Neighbours neighbours(g);
  std::vector<std::uint32_t> position(g.nodes.size());
  auto number = [&] {
    for (const auto& layer : g.layers)
      for (std::uint32_t i = 0; i < layer.size(); ++i) position[layer[i]] = i;
  };
  number();
  CrossingTally tally;
  ASSERT_EQ(tally.count(g.layers, neighbours, position), count_crossings(g.layers, neighbours, position));
  std::mt19937_64 random(5);
  for (int step = 0; step < 40; ++step) {
    for (int k = 0; k < 1 + step % 3; ++k) {
      auto& layer = g.layers[random() % g.layers.size()];
      if (layer.size() > 1) std::swap(layer[random() % layer.size()], layer[random() % layer.size()]);
    }
    number();
    EXPECT_EQ(tally.count(g.layers, neighbours, position), count_crossings(g.layers, neighbours, position))
        << "step " << step;
  }
}

}  // namespace
}  // namespace nimbet::layout::detail
