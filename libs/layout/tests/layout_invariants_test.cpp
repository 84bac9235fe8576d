// The promises of `layout` (see check.h) over a table of shapes in every rank direction, plus the
// ones check.h cannot see from one result: determinism and the direction of edges.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphs.h"
#include "nimbet/layout/check.h"
#include "nimbet/layout/layout.h"

namespace nimbet::layout {
namespace {

constexpr RankDirection kDirections[] = {RankDirection::TopBottom, RankDirection::BottomTop,
                                         RankDirection::LeftRight, RankDirection::RightLeft};

const char* name(RankDirection d) {
  switch (d) {
    case RankDirection::TopBottom: return "top-bottom";
    case RankDirection::BottomTop: return "bottom-top";
    case RankDirection::LeftRight: return "left-right";
    case RankDirection::RightLeft: return "right-left";
  }
  return "?";
}

TEST(Layout, KeepsEveryPromiseOnEveryShapeInEveryDirection) {
  for (auto& [label, graph] : testing::shape_table()) {
    for (RankDirection direction : kDirections) {
      graph.direction = direction;
      const auto result = layout(graph);
      ASSERT_TRUE(result) << label << ", " << name(direction) << ": " << result.error().message;
      const auto violation = find_violation(graph, *result);
      EXPECT_FALSE(violation) << label << ", " << name(direction) << ": " << *violation;
    }
  }
}

TEST(Layout, GivesTheSameDrawingBitForBit) {
  for (const auto& [label, graph] : testing::shape_table()) {
    const auto first = layout(graph);
    const auto second = layout(Graph(graph));
    ASSERT_TRUE(first && second) << label;
    EXPECT_TRUE(*first == *second) << label;
  }
}

// In an acyclic graph every edge points the way of the rank direction, by at least the rank
// separation between the two boxes per rank of minimum length.
TEST(Layout, PointsEveryEdgeOfAnAcyclicGraphAlongTheRankDirection) {
  for (RankDirection direction : kDirections) {
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
      Graph graph = testing::random_graph(seed, 30, 50, 0, true);
      graph.direction = direction;
      const auto result = layout(graph);
      ASSERT_TRUE(result);
      for (std::size_t i = 0; i < graph.edges.size(); ++i) {
        const Edge& e = graph.edges[i];
        const Rect& s = result->nodes[e.source.index];
        const Rect& t = result->nodes[e.target.index];
        const double gap = graph.separation.rank * e.min_length;
        double room = 0;
        switch (direction) {
          case RankDirection::TopBottom: room = t.y - (s.y + s.height); break;
          case RankDirection::BottomTop: room = s.y - (t.y + t.height); break;
          case RankDirection::LeftRight: room = t.x - (s.x + s.width); break;
          case RankDirection::RightLeft: room = s.x - (t.x + t.width); break;
        }
        EXPECT_GE(room, gap - 1e-9) << name(direction) << " seed " << seed << " edge " << i;
      }
    }
  }
}

TEST(Layout, PlacesAClusterTitleAtTheTopOfItsBoxInEveryDirection) {
  for (RankDirection direction : kDirections) {
    Graph graph;
    const auto c = graph.add_cluster(std::nullopt, {40, 18}, 5);
    const auto a = graph.add_node({30, 30}, c);
    graph.direction = direction;
    const auto result = layout(graph);
    ASSERT_TRUE(result);
    const Rect& box = result->clusters[c.index];
    const Rect& node = result->nodes[a.index];
    EXPECT_GE(node.y - box.y, 5 + 18 - 1e-9) << name(direction);
    EXPECT_GE(box.width, 40 + 2 * 5 - 1e-9) << name(direction);
  }
}

TEST(Layout, LaysOutAClusterThatNoEdgeCrossesInItsOwnDirection) {
  Graph graph;
  const auto own = graph.add_cluster(std::nullopt, {50, 14}, 6, RankDirection::LeftRight);
  const auto a = graph.add_node({40, 20}, own), b = graph.add_node({40, 20}, own);
  const auto c = graph.add_node({40, 20}), d = graph.add_node({40, 20});
  graph.add_edge(a, b);
  graph.add_edge(c, d);
  const auto result = layout(graph);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->nodes[a.index].y, result->nodes[b.index].y);
  EXPECT_LT(result->nodes[a.index].x + 40, result->nodes[b.index].x);
  EXPECT_LT(result->nodes[c.index].y + 20, result->nodes[d.index].y);

  // Once an edge joins the cluster to the outside, it follows the graph's direction.
  graph.add_edge(c, a);
  const auto crossed = layout(graph);
  ASSERT_TRUE(crossed);
  EXPECT_LT(crossed->nodes[a.index].y + 20, crossed->nodes[b.index].y);
  EXPECT_FALSE(find_violation(graph, *crossed));
}

// A cluster's members share as few ranks as their edges allow, even when an edge would pull one
// of them far down: here `late` could sit next to `sink`, four ranks below the others.
TEST(Layout, RanksEachClusterAsACompactBand) {
  Graph graph;
  const auto band = graph.add_cluster(std::nullopt, {40, 14}, 6);
  const auto first = graph.add_node({40, 20}, band), second = graph.add_node({40, 20}, band);
  const auto late = graph.add_node({40, 20}, band);
  graph.add_edge(first, second);
  NodeId previous = graph.add_node({40, 20});
  for (int i = 0; i < 4; ++i) {
    const NodeId next = graph.add_node({40, 20});
    graph.add_edge(previous, next);
    previous = next;
  }
  graph.add_edge(late, previous);
  const auto result = layout(graph);
  ASSERT_TRUE(result);
  const double y = result->nodes[late.index].y;
  EXPECT_TRUE(y == result->nodes[first.index].y || y == result->nodes[second.index].y) << y;
}

// Sibling clusters that an edge joins follow each other along the ranks, as the flow between them
// runs, instead of sharing ranks and being stacked across the flow. Two clusters joined both ways
// still lay out; only the order between them is then left to the edges.
TEST(Layout, LetsJoinedSiblingClustersFollowEachOther) {
  Graph graph;
  graph.direction = RankDirection::LeftRight;
  const auto first = graph.add_cluster(std::nullopt, {40, 14}, 6);
  const auto second = graph.add_cluster(std::nullopt, {40, 14}, 6);
  const auto third = graph.add_cluster(std::nullopt, {40, 14}, 6);
  const auto a = graph.add_node({40, 20}, first), b = graph.add_node({40, 20}, first);
  const auto lead = graph.add_node({40, 20}, second), c = graph.add_node({40, 20}, second);
  const auto d = graph.add_node({40, 20}, second);
  const auto e = graph.add_node({40, 20}, third), f = graph.add_node({40, 20}, third);
  graph.add_edge(a, b);
  graph.add_edge(lead, c);  // alone, `lead` would share the first cluster's first rank
  graph.add_edge(c, d);
  graph.add_edge(a, c);
  graph.add_edge(d, e);
  graph.add_edge(f, lead);  // the second and third clusters are joined both ways
  const auto result = layout(graph);
  ASSERT_TRUE(result);
  EXPECT_FALSE(find_violation(graph, *result));
  const Rect& one = result->clusters[first.index];
  const Rect& two = result->clusters[second.index];
  EXPECT_LT(one.x + one.width, two.x);
}

// Every joined pair counts, whatever other pairs share one of its clusters: a cluster joined to two
// others comes before both.
TEST(Layout, PutsAClusterBeforeEveryClusterItLeadsTo) {
  Graph graph;
  graph.direction = RankDirection::LeftRight;
  const auto source = graph.add_cluster(std::nullopt, {40, 14}, 6);
  const auto near = graph.add_cluster(std::nullopt, {40, 14}, 6);
  const auto far = graph.add_cluster(std::nullopt, {40, 14}, 6);
  const auto a = graph.add_node({40, 20}, source), a2 = graph.add_node({40, 20}, source);
  const auto b = graph.add_node({40, 20}, near);
  const auto lead = graph.add_node({40, 20}, far), c = graph.add_node({40, 20}, far);
  graph.add_edge(a, a2);
  graph.add_edge(lead, c);  // alone, `lead` would share the source cluster's first rank
  graph.add_edge(a, b);
  graph.add_edge(a, c);
  const auto result = layout(graph);
  ASSERT_TRUE(result);
  EXPECT_FALSE(find_violation(graph, *result));
  const Rect& first = result->clusters[source.index];
  for (const ClusterId later : {near, far}) {
    const Rect& box = result->clusters[later.index];
    EXPECT_LT(first.x + first.width, box.x) << later.index;
  }
}

// An edge to or from a cluster places the whole cluster after its source or before its target and
// stops on the cluster's border; such edges do not keep the cluster from its own direction.
TEST(Layout, PlacesAClusterByTheEdgesThatEndAtIt) {
  for (RankDirection direction : kDirections) {
    Graph graph;
    graph.direction = direction;
    const bool across = direction == RankDirection::LeftRight || direction == RankDirection::RightLeft;
    const auto own = graph.add_cluster(std::nullopt, {50, 14}, 6,
                                       across ? RankDirection::TopBottom : RankDirection::LeftRight);
    const auto before = graph.add_node({40, 20}), after = graph.add_node({40, 20});
    const auto a = graph.add_node({40, 20}, own), b = graph.add_node({40, 20}, own);
    graph.add_edge(a, b);
    graph.add_edge(before, own);
    graph.add_edge(own, after);
    graph.add_edge(after, own);  // closes a cycle through the cluster
    const auto result = layout(graph);
    ASSERT_TRUE(result) << name(direction);
    EXPECT_FALSE(find_violation(graph, *result)) << name(direction);
    const Rect& box = result->clusters[own.index];
    const Rect& s = result->nodes[before.index];
    const Rect& t = result->nodes[after.index];
    switch (direction) {
      case RankDirection::TopBottom:
        EXPECT_LT(s.y + s.height, box.y);
        EXPECT_LT(box.y + box.height, t.y);
        break;
      case RankDirection::BottomTop:
        EXPECT_GT(s.y, box.y + box.height);
        EXPECT_GT(box.y, t.y + t.height);
        break;
      case RankDirection::LeftRight:
        EXPECT_LT(s.x + s.width, box.x);
        EXPECT_LT(box.x + box.width, t.x);
        break;
      case RankDirection::RightLeft:
        EXPECT_GT(s.x, box.x + box.width);
        EXPECT_GT(box.x, t.x + t.width);
        break;
    }
    // The cluster's own direction runs across the graph's.
    const Rect& ra = result->nodes[a.index];
    const Rect& rb = result->nodes[b.index];
    if (across)
      EXPECT_LT(ra.y + ra.height, rb.y) << name(direction);
    else
      EXPECT_LT(ra.x + ra.width, rb.x) << name(direction);
  }
}

// Routes leave a node through the side that faces the next rank and enter through the side facing
// back, near the middle of that side, however far aside the other end lies.
TEST(Layout, RoutesLeaveAndEnterThroughTheFacingSides) {
  for (RankDirection direction : kDirections) {
    Graph graph;
    graph.direction = direction;
    const auto hub = graph.add_node({120, 40});
    for (int i = 0; i < 5; ++i) graph.add_edge(hub, graph.add_node({120, 40}));
    const auto result = layout(graph);
    ASSERT_TRUE(result);
    for (std::size_t i = 0; i < graph.edges.size(); ++i) {
      const Rect& s = result->nodes[graph.edges[i].source.index];
      const Rect& t = result->nodes[graph.edges[i].target.index];
      const Point first = result->edges[i].points.front(), last = result->edges[i].points.back();
      // The coordinate across the ranks, and the offset from the side's middle along it.
      auto check = [&](const Rect& r, Point p, bool leaving) {
        const bool down = direction == RankDirection::TopBottom || direction == RankDirection::LeftRight;
        const bool forwards = leaving == down;
        switch (direction) {
          case RankDirection::TopBottom:
          case RankDirection::BottomTop:
            EXPECT_DOUBLE_EQ(p.y, forwards ? r.y + r.height : r.y);
            EXPECT_LE(std::abs(p.x - r.center().x), r.width / 2 / 3 + 1e-9);
            break;
          case RankDirection::LeftRight:
          case RankDirection::RightLeft:
            EXPECT_DOUBLE_EQ(p.x, forwards ? r.x + r.width : r.x);
            EXPECT_LE(std::abs(p.y - r.center().y), r.height / 2 / 3 + 1e-9);
            break;
        }
      };
      check(s, first, true);
      check(t, last, false);
    }
  }
}

// A label widens only the gap between ranks that holds it; the other gaps keep the rank
// separation, in both orientations of the label.
TEST(Layout, SizesEachRankGapByTheLabelsInIt) {
  for (RankDirection direction : {RankDirection::TopBottom, RankDirection::LeftRight}) {
    Graph graph;
    graph.direction = direction;
    std::vector<NodeId> path;
    for (int i = 0; i < 4; ++i) path.push_back(graph.add_node({40, 20}));
    const Size label{90, 16};
    graph.add_edge(path[0], path[1]);
    graph.add_edge(path[1], path[2], 1, 1, label);
    graph.add_edge(path[2], path[3]);
    const auto result = layout(graph);
    ASSERT_TRUE(result);
    const bool across = direction == RankDirection::LeftRight;
    auto gap = [&](std::size_t i) {
      const Rect& a = result->nodes[path[i].index];
      const Rect& b = result->nodes[path[i + 1].index];
      return across ? b.x - (a.x + a.width) : b.y - (a.y + a.height);
    };
    const double rank = graph.separation.rank;
    EXPECT_NEAR(gap(0), rank, 1e-9) << name(direction);
    EXPECT_NEAR(gap(2), rank, 1e-9) << name(direction);
    EXPECT_GE(gap(1), rank + (across ? label.width : label.height) - 1e-9) << name(direction);
  }
}

TEST(Layout, SetsParallelEdgesApart) {
  Graph graph;
  const auto a = graph.add_node({60, 30}), b = graph.add_node({60, 30});
  for (int i = 0; i < 3; ++i) graph.add_edge(a, b);
  const auto result = layout(graph);
  ASSERT_TRUE(result);
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = i + 1; j < 3; ++j) EXPECT_NE(result->edges[i], result->edges[j]);
}

}  // namespace
}  // namespace nimbet::layout
