// The promises of `layout` (see check.h) over a table of shapes in every rank direction, plus the
// ones check.h cannot see from one result: determinism and the direction of edges.
#include <gtest/gtest.h>

#include "graphs.h"
#include "nimbet/layout/check.h"
#include "nimbet/layout/layout.h"

namespace nimbet::layout {
namespace {

constexpr RankDirection kDirections[] = {RankDirection::top_bottom, RankDirection::bottom_top,
                                         RankDirection::left_right, RankDirection::right_left};

const char* name(RankDirection d) {
  switch (d) {
    case RankDirection::top_bottom: return "top-bottom";
    case RankDirection::bottom_top: return "bottom-top";
    case RankDirection::left_right: return "left-right";
    case RankDirection::right_left: return "right-left";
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
          case RankDirection::top_bottom: room = t.y - (s.y + s.height); break;
          case RankDirection::bottom_top: room = s.y - (t.y + t.height); break;
          case RankDirection::left_right: room = t.x - (s.x + s.width); break;
          case RankDirection::right_left: room = s.x - (t.x + t.width); break;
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
  const auto own = graph.add_cluster(std::nullopt, {50, 14}, 6, RankDirection::left_right);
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
