// Graphs shared by the layout tests: small shapes that exercise one feature each, and seeded
// random graphs for the properties that must hold everywhere.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "nimbet/layout/graph.h"

namespace nimbet::layout::testing {

// Pairs a graph with the name that test output reports for it; shape_table returns a list of
// these.
struct NamedGraph {
  std::string name;
  Graph graph;
};

// The default 60 by 30 box serves for node sizes, cluster titles and edge labels alike.
inline Size box(double w = 60, double h = 30) { return {w, h}; }

// A random graph: `nodes` nodes of varied size, `edges` edges between random nodes (so cycles,
// self loops and parallel edges happen), some with labels, and `clusters` nested clusters holding
// a share of the nodes. With `cluster_ends`, some edges start or end at a random cluster instead.
inline Graph random_graph(std::uint64_t seed, std::size_t nodes, std::size_t edges,
                          std::size_t clusters = 0, bool acyclic = false, bool cluster_ends = false) {
  // The sequence of std::mt19937_64 is fixed by the standard, so a given seed and set of counts
  // always yields the same graph.
  std::mt19937_64 random(seed);
  // The result lies in [0, count); every caller makes sure count is not zero (c > 0, clusters > 0,
  // nodes > 0).
  auto pick = [&](std::size_t count) { return static_cast<std::uint32_t>(random() % count); };
  Graph g;
  for (std::size_t c = 0; c < clusters; ++c) {
    std::optional<ClusterId> parent;
    // A parent is always drawn from the clusters already added (index below c), so parents come
    // before their children. Cluster 0 is always top-level, and about half of the rest get a
    // parent.
    if (c > 0 && random() % 2) parent = ClusterId{pick(c)};
    // Title width is 20 to 99, title height 14, and padding 0 to 11.
    g.add_cluster(parent, box(static_cast<double>(20 + random() % 80), 14),
                  static_cast<double>(random() % 12));
  }
  for (std::size_t v = 0; v < nodes; ++v) {
    std::optional<ClusterId> cluster;
    // When clusters exist, about two nodes in three go into a random cluster and the rest stay
    // top-level. Without clusters, the short circuit means no number is drawn at all.
    if (clusters > 0 && random() % 3 != 0) cluster = ClusterId{pick(clusters)};
    // Width is 10 to 99 and height 10 to 49.
    g.add_node(box(static_cast<double>(10 + random() % 90), static_cast<double>(10 + random() % 40)),
               cluster);
  }
  // The nodes > 0 test keeps pick from dividing by zero when edges are asked for but there are no
  // nodes.
  for (std::size_t e = 0; e < edges && nodes > 0; ++e) {
    std::uint32_t a = pick(nodes), b = pick(nodes);
    // In acyclic mode, self loops are skipped, so fewer than `edges` edges may result, and node
    // ends always run from lower to higher index. Parallel edges can still occur.
    if (acyclic) {
      if (a == b) continue;
      if (a > b) std::swap(a, b);
    }
    std::optional<Size> label;
    // About one edge in five gets a label 20 to 59 wide and 12 tall.
    if (random() % 5 == 0) label = box(static_cast<double>(20 + random() % 40), 12);
    // Minimum length is 2 with chance one in three, otherwise 1. Weight is 1 to 3.
    const int min_length = 1 + static_cast<int>(random() % 3 == 0);
    const int weight = 1 + static_cast<int>(pick(3));
    // Without cluster ends, ends is fixed at 3 (node to node) and no number is drawn. Otherwise
    // the four end combinations are equally likely, and both ends may pick the same cluster.
    const auto ends = cluster_ends && clusters > 0 ? random() % 4 : 3;
    if (ends == 0)
      g.add_edge(ClusterId{pick(clusters)}, NodeId{b}, min_length, weight, label);
    else if (ends == 1)
      g.add_edge(NodeId{a}, ClusterId{pick(clusters)}, min_length, weight, label);
    else if (ends == 2)
      g.add_edge(ClusterId{pick(clusters)}, ClusterId{pick(clusters)}, min_length, weight, label);
    else
      g.add_edge(NodeId{a}, NodeId{b}, min_length, weight, label);
  }
  return g;
}

// A flowchart-like graph: a main path with branches that rejoin it, in the way people draw
// processes.
inline Graph flowchart(std::uint64_t seed, std::size_t nodes) {
  // Node widths are 40 to 119 and heights 30 to 49.
  std::mt19937_64 random(seed);
  Graph g;
  for (std::size_t v = 0; v < nodes; ++v)
    g.add_node(box(static_cast<double>(40 + random() % 80), static_cast<double>(30 + random() % 20)));
  for (std::uint32_t v = 1; v < nodes; ++v) {
    // Each node after the first gets an edge from one of the up to four nodes just before it. This
    // keeps the graph connected along a main path with short branches that rejoin it.
    const auto back = static_cast<std::uint32_t>(1 + random() % std::min<std::size_t>(v, 4));
    g.add_edge(NodeId{v - back}, NodeId{v});
    // With chance one in four, an extra edge goes 2 to 4 nodes ahead, taken modulo nodes. Near the
    // end it wraps: with 60 nodes and v = 57, 57 + 4 = 61 becomes node 1, a backward edge that
    // closes a cycle.
    if (random() % 4 == 0 && v + 2 < nodes)
      g.add_edge(NodeId{v}, NodeId{static_cast<std::uint32_t>(v + 2 + random() % 3) %
                                   static_cast<std::uint32_t>(nodes)});
  }
  return g;
}

// The list holds the single-feature shapes first, then the three seeded random families, then one
// flowchart, always in the same order.
inline std::vector<NamedGraph> shape_table() {
  std::vector<NamedGraph> table;
  {
    Graph g;
    // A graph with no nodes, edges or clusters.
    table.push_back({"empty", g});
  }
  {
    Graph g;
    g.add_node(box());
    table.push_back({"single node", g});
  }
  {
    Graph g;
    const auto a = g.add_node(box()), b = g.add_node(box()), c = g.add_node(box());
    g.add_edge(a, b);
    g.add_edge(b, c);
    // Since a to b to c already takes two steps, the edge a to c has to span two ranks.
    g.add_edge(a, c);
    table.push_back({"triangle with a long edge", g});
  }
  {
    Graph g;
    const auto a = g.add_node(box()), b = g.add_node(box()), c = g.add_node(box());
    g.add_edge(a, b);
    g.add_edge(b, c);
    // c to a closes a cycle, so some edge has to be reversed.
    g.add_edge(c, a);
    table.push_back({"cycle", g});
  }
  {
    Graph g;
    const auto a = g.add_node(box()), b = g.add_node(box());
    // Four parallel edges from a to b plus one from b to a.
    for (int i = 0; i < 4; ++i) g.add_edge(a, b);
    g.add_edge(b, a);
    table.push_back({"parallel edges both ways", g});
  }
  {
    Graph g;
    const auto a = g.add_node(box()), b = g.add_node(box(20, 20));
    // Three self loops on a, of which only the middle one is labelled, plus a self loop on the
    // smaller node b.
    for (int i = 0; i < 3; ++i) g.add_edge(a, a, 1, 1, i == 1 ? std::optional<Size>(box(30, 12)) : std::nullopt);
    g.add_edge(a, b);
    g.add_edge(b, b);
    table.push_back({"self loops with a label", g});
  }
  {
    Graph g;
    const auto a = g.add_node(box()), b = g.add_node(box()), c = g.add_node(box());
    g.add_edge(a, b, 1, 1, box(80, 20));
    // A minimum length of 3 combined with a tall, narrow label.
    g.add_edge(a, c, 3, 1, box(10, 40));
    g.add_edge(b, c);
    table.push_back({"labels and minimum lengths", g});
  }
  {
    Graph g;
    const auto outer = g.add_cluster(std::nullopt, box(120, 16), 10);
    const auto inner = g.add_cluster(outer, box(40, 16), 6);
    const auto empty = g.add_cluster(outer, box(70, 16), 4);
    (void)empty;
    const auto a = g.add_node(box(), inner), b = g.add_node(box(), inner);
    // c belongs to outer directly, while d and e are top-level.
    const auto c = g.add_node(box(), outer), d = g.add_node(box());
    const auto e = g.add_node(box());
    g.add_edge(d, a);
    g.add_edge(a, b);
    g.add_edge(b, c);
    g.add_edge(c, e);
    g.add_edge(d, e);
    g.add_edge(a, e, 1, 1, box(30, 12));
    table.push_back({"nested clusters with an empty one", g});
  }
  {
    Graph g;
    const auto left = g.add_cluster(std::nullopt, box(50, 14));
    const auto right = g.add_cluster(std::nullopt, box(50, 14));
    std::vector<NodeId> l, r;
    for (int i = 0; i < 4; ++i) {
      l.push_back(g.add_node(box(), left));
      r.push_back(g.add_node(box(), right));
    }
    for (int i = 0; i < 4; ++i) {
      // For i = 0 this adds l0 to r3 and r0 to l1, so edges run both ways between the two clusters
      // and form cycles through them.
      g.add_edge(l[static_cast<std::size_t>(i)], r[static_cast<std::size_t>(3 - i)]);
      g.add_edge(r[static_cast<std::size_t>(i)], l[static_cast<std::size_t>((i + 1) % 4)]);
    }
    table.push_back({"two clusters pulling across", g});
  }
  {
    Graph g;
    for (int i = 0; i < 6; ++i) g.add_node(box(0, 0));
    for (std::uint32_t i = 0; i + 1 < 6; ++i) g.add_edge(NodeId{i}, NodeId{i + 1});
    g.add_edge(NodeId{0}, NodeId{5});
    // The three separation values are all set to 0.
    g.separation = {0, 0, 0};
    table.push_back({"zero-size nodes with no separation", g});
  }
  {
    // A left-right cluster that no edge crosses, holding a top-bottom one, beside a crossed one.
    Graph g;
    const auto side = g.add_cluster(std::nullopt, box(60, 14), 6, RankDirection::LeftRight);
    const auto deeper = g.add_cluster(side, box(30, 14), 4, RankDirection::TopBottom);
    const auto crossed = g.add_cluster(std::nullopt, box(40, 14), 6, RankDirection::RightLeft);
    const auto a = g.add_node(box(), side), b = g.add_node(box(), side);
    const auto c = g.add_node(box(30, 20), deeper), d = g.add_node(box(30, 20), deeper);
    const auto e = g.add_node(box(), crossed), f = g.add_node(box());
    g.add_edge(a, b, 1, 1, box(20, 10));
    g.add_edge(b, c);
    g.add_edge(c, d);
    // A self loop on a node inside the left-right cluster.
    g.add_edge(a, a);
    // f lies outside every cluster, so this edge enters the right-left cluster from outside.
    g.add_edge(f, e);
    table.push_back({"clusters with directions of their own", g});
  }
  {
    // Edges into and out of clusters: plain, nested, empty, between a cluster and its own contents,
    // closing cycles through a cluster, and into a cluster with a direction of its own.
    Graph g;
    const auto outer = g.add_cluster(std::nullopt, box(80, 14), 8);
    const auto inner = g.add_cluster(outer, box(40, 14), 6);
    const auto empty = g.add_cluster(std::nullopt, box(50, 14), 6);
    const auto turned = g.add_cluster(std::nullopt, box(50, 14), 6, RankDirection::LeftRight);
    const auto u = g.add_node(box()), v = g.add_node(box());
    const auto a = g.add_node(box(), inner), b = g.add_node(box(), inner), c = g.add_node(box(), outer);
    const auto t1 = g.add_node(box(), turned), t2 = g.add_node(box(), turned);
    g.add_edge(a, b);
    g.add_edge(u, outer);
    g.add_edge(inner, v, 1, 1, box(30, 12));
    g.add_edge(outer, empty);
    // This edge joins node c to the very cluster that contains it.
    g.add_edge(c, outer);
    g.add_edge(inner, inner);
    // Together with u to outer, this edge closes a cycle through a cluster.
    g.add_edge(b, u);
    g.add_edge(v, turned);
    g.add_edge(t1, t2);
    // Minimum length 2, between two top-level clusters, one of which holds no nodes.
    g.add_edge(turned, empty, 2);
    table.push_back({"edges with cluster ends", g});
  }
  for (std::uint64_t seed = 1; seed <= 6; ++seed)
    table.push_back({"random " + std::to_string(seed), random_graph(seed, 12 + seed * 5, 20 + seed * 8)});
  for (std::uint64_t seed = 1; seed <= 6; ++seed)
    table.push_back({"random with clusters " + std::to_string(seed),
                     random_graph(seed * 31, 15 + seed * 4, 18 + seed * 6, 2 + seed)});
  for (std::uint64_t seed = 1; seed <= 4; ++seed)
    table.push_back({"random with cluster ends " + std::to_string(seed),
                     random_graph(seed * 43, 14 + seed * 4, 16 + seed * 6, 2 + seed, false, true)});
  // Seed 7, with 60 nodes.
  table.push_back({"flowchart", flowchart(7, 60)});
  return table;
}

}  // namespace nimbet::layout::testing
