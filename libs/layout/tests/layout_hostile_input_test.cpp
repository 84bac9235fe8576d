// Graphs built to hurt: invalid values answered with exact errors, and sizes and shapes at the
// limits laid out completely and correctly. The CTest timeout catches a hang; speed is measured
// in bench/.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "graphs.h"
#include "nimbet/layout/check.h"
#include "nimbet/layout/layout.h"

namespace nimbet::layout {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every rejected row starts from this graph: two valid 10 by 10 nodes and no edges. Any edge a row
// adds is therefore edge 0 in the expected message.
Graph two_nodes() {
  Graph g;
  g.add_node({10, 10});
  g.add_node({10, 10});
  return g;
}

// spoil turns the valid base graph into an invalid one. kind and message give the exact error
// expected back.
struct Rejected {
  const char* what;
  std::function<void(Graph&)> spoil;
  LayoutErrorKind kind;
  const char* message;
};

TEST(HostileInput, RejectsInvalidValuesWithAClearError) {
  const std::string rule = "must be finite, at least 0 and at most 1000000";
  const Rejected table[] = {
      {"NaN width", [](Graph& g) { g.nodes[1].size.width = kNaN; }, LayoutErrorKind::InvalidSize,
       "node 1: width and height must be finite, at least 0 and at most 1000000"},
      {"negative height", [](Graph& g) { g.nodes[0].size.height = -1; },
       LayoutErrorKind::InvalidSize,
       "node 0: width and height must be finite, at least 0 and at most 1000000"},
      {"infinite width", [](Graph& g) { g.nodes[0].size.width = kInf; },
       LayoutErrorKind::InvalidSize,
       "node 0: width and height must be finite, at least 0 and at most 1000000"},
      {"oversized node", [](Graph& g) { g.nodes[0].size.width = 1e6 + 1; },
       LayoutErrorKind::InvalidSize,
       "node 0: width and height must be finite, at least 0 and at most 1000000"},
      {"NaN label", [](Graph& g) { g.add_edge(NodeId{0}, NodeId{1}, 1, 1, Size{kNaN, 1}); },
       LayoutErrorKind::InvalidSize,
       "edge 0: label width and height must be finite, at least 0 and at most 1000000"},
      {"negative padding", [](Graph& g) { g.add_cluster(std::nullopt, {}, -2); },
       LayoutErrorKind::InvalidSize,
       "cluster 0: padding and title size must be finite, at least 0 and at most 1000000"},
      {"NaN separation", [](Graph& g) { g.separation.rank = kNaN; }, LayoutErrorKind::InvalidSize,
       "every separation must be finite, at least 0 and at most 1000000"},
      {"direction out of range", [](Graph& g) { g.direction = static_cast<RankDirection>(9); },
       LayoutErrorKind::InvalidDirection, "the rank direction is not one of the four"},
      {"cluster direction out of range",
       [](Graph& g) { g.add_cluster(std::nullopt, {}, 0, static_cast<RankDirection>(4)); },
       LayoutErrorKind::InvalidDirection,
       "cluster 0 has a rank direction that is not one of the four"},
      {"edge to a missing node", [](Graph& g) { g.add_edge(NodeId{0}, NodeId{7}); },
       LayoutErrorKind::UnknownNode, "edge 0 names node 7, which does not exist"},
      {"node in a missing cluster", [](Graph& g) { g.nodes[1].cluster = ClusterId{3}; },
       LayoutErrorKind::UnknownCluster, "node 1 names cluster 3, which does not exist"},
      {"cluster inside itself", [](Graph& g) { g.add_cluster(ClusterId{0}); },
       LayoutErrorKind::UnknownCluster,
       "cluster 0 names parent 0, which is not an earlier cluster"},
      {"minimum length 0", [](Graph& g) { g.add_edge(NodeId{0}, NodeId{1}, 0); },
       LayoutErrorKind::InvalidEdge, "edge 0 has minimum length 0; it must be 1 to 100"},
      {"minimum length 101", [](Graph& g) { g.add_edge(NodeId{0}, NodeId{1}, 101); },
       LayoutErrorKind::InvalidEdge, "edge 0 has minimum length 101; it must be 1 to 100"},
      {"negative weight", [](Graph& g) { g.add_edge(NodeId{0}, NodeId{1}, 1, -1); },
       LayoutErrorKind::InvalidEdge, "edge 0 has weight -1; it must be 0 to 1000"},
      {"too many nodes", [](Graph& g) { g.nodes.resize(kMaxNodes + 1); },
       LayoutErrorKind::TooLarge, "the graph has 20001 nodes; at most 20000 can be laid out"},
      {"too many edges",
       [](Graph& g) { g.edges.resize(kMaxEdges + 1, Edge{NodeId{0}, NodeId{1}, 1, 1, std::nullopt, std::nullopt, std::nullopt}); },
       LayoutErrorKind::TooLarge, "the graph has 60001 edges; at most 60000 can be laid out"},
      {"too many clusters", [](Graph& g) { g.clusters.resize(kMaxClusters + 1); },
       LayoutErrorKind::TooLarge, "the graph has 5001 clusters; at most 5000 can be laid out"},
      {"clusters nested too deep",
       [](Graph& g) {
         // This adds kMaxClusterDepth + 1 clusters, each inside the one before. The last, cluster
         // 100, is the first to exceed the limit.
         for (std::uint32_t i = 0; i <= kMaxClusterDepth; ++i)
           g.add_cluster(i == 0 ? std::nullopt : std::optional<ClusterId>(ClusterId{i - 1}));
       },
       LayoutErrorKind::TooLarge, "cluster 100 is nested 101 deep; at most 100 levels are allowed"},
      {"edges spanning too many ranks",
       [](Graph& g) {
         // The base nodes are cleared, so the chain holds nodes 0 to 4100. The expected total of
         // 405900 equals 4100 edges times 99, one less than each minimum length of 100.
         g.nodes.clear();
         for (std::uint32_t v = 0; v <= 4100; ++v) g.add_node({1, 1});
         for (std::uint32_t v = 0; v < 4100; ++v) g.add_edge(NodeId{v}, NodeId{v + 1}, 100);
       },
       LayoutErrorKind::TooLarge,
       "the edges span 405900 ranks in all; at most 400000 can be laid out"},
  };
  for (const Rejected& row : table) {
    // Each row gets a fresh graph, so no spoiling leaks into the next row.
    Graph g = two_nodes();
    row.spoil(g);
    const auto result = layout(g);
    // ASSERT stops the test here if a row lays out, because reading result.error() on a success
    // would not be valid.
    ASSERT_FALSE(result) << row.what;
    // Kind and message are compared together, so even a single changed word in the message fails
    // the row.
    EXPECT_EQ(result.error(), (LayoutError{row.kind, row.message})) << row.what;
  }
}

// build returns a graph that must lay out without error.
struct Extreme {
  const char* what;
  std::function<Graph()> build;
};

TEST(HostileInput, LaysOutExtremeShapesCompletely) {
  const Extreme table[] = {
      {"dense: 40 nodes, 500 edges with cycles",
       [] {
         // 40 nodes and 500 random edges give many cycles, parallel edges and self loops. Labels
         // are removed so that only the shape is stressed.
         Graph g = testing::random_graph(9, 40, 500);
         for (Edge& e : g.edges) e.label.reset();
         return g;
       }},
      {"large: a flowchart of 1500 nodes", [] { return testing::flowchart(10, 1500); }},
      {"one node with 150 self loops",
       [] {
         Graph g;
         const auto a = g.add_node({40, 20});
         // Every third loop has a label, so 50 of the 150 loops are labelled.
         for (int i = 0; i < 150; ++i)
           g.add_edge(a, a, 1, 1, i % 3 == 0 ? std::optional<Size>(Size{20, 10}) : std::nullopt);
         return g;
       }},
      {"300 parallel edges",
       [] {
         Graph g;
         const auto a = g.add_node({40, 20}), b = g.add_node({40, 20});
         // Odd i goes from a to b and even i from b to a: 150 edges each way.
         for (int i = 0; i < 300; ++i) g.add_edge(i % 2 ? a : b, i % 2 ? b : a);
         return g;
       }},
      {"clusters nested 100 deep with a node at every level",
       [] {
         Graph g;
         // Each cluster nests in the one before, and node i is the only direct member of cluster
         // i. The edge 0 to 99 at the end runs from the outermost level to the innermost.
         for (std::uint32_t i = 0; i < kMaxClusterDepth; ++i) {
           const auto c = g.add_cluster(i == 0 ? std::nullopt : std::optional<ClusterId>(ClusterId{i - 1}),
                                        {30, 10}, 3);
           g.add_node({20, 10}, c);
           if (i > 0) g.add_edge(NodeId{i - 1}, NodeId{i});
         }
         g.add_edge(NodeId{0}, NodeId{99});
         return g;
       }},
      {"clusters nested 100 deep, each joined as a whole to the next and to an outside node",
       [] {
         Graph g;
         // The outside node takes index 0. Each cluster edge from outside uses the longest minimum
         // length and carries a label, and each cluster is also joined to its own parent cluster.
         const auto outside = g.add_node({20, 10});
         for (std::uint32_t i = 0; i < kMaxClusterDepth; ++i) {
           const auto c = g.add_cluster(i == 0 ? std::nullopt : std::optional<ClusterId>(ClusterId{i - 1}),
                                        {30, 10}, 3);
           g.add_node({20, 10}, c);
           g.add_edge(outside, c, kMaxMinLength, 1, Size{10, 10});
           if (i > 0) g.add_edge(ClusterId{i - 1}, c);
         }
         return g;
       }},
      {"120 clusters and edges between them of the longest minimum length",
       [] {
         // 200 nodes, 150 edges and 120 clusters, with cluster ends enabled.
         Graph g = testing::random_graph(15, 200, 150, 120, false, true);
         for (Edge& e : g.edges) e.min_length = kMaxMinLength;
         return g;
       }},
      {"a star of 600 leaves on one rank",
       [] {
         Graph g;
         const auto hub = g.add_node({50, 20});
         // Every leaf is joined to the hub by its own edge; the row name states they share one
         // rank.
         for (int i = 0; i < 600; ++i) g.add_edge(hub, g.add_node({10, 10}));
         return g;
       }},
      {"zero-size nodes and separations",
       [] {
         Graph g = testing::random_graph(11, 60, 120, 5);
         for (Node& n : g.nodes) n.size = {};
         for (Edge& e : g.edges) e.label.reset();
         // The comma operator clears both the title and the padding in one statement.
         for (Cluster& c : g.clusters) c.title = {}, c.padding = 0;
         g.separation = {0, 0, 0};
         return g;
       }},
      {"every size at the limit",
       [] {
         Graph g = testing::random_graph(12, 40, 80, 4);
         // Every size is set to 1e6, the largest value the rules accept, so the coordinates grow
         // very large.
         for (Node& n : g.nodes) n.size = {1e6, 1e6};
         for (Edge& e : g.edges)
           if (e.label) e.label = Size{1e6, 1e6};
         for (Cluster& c : g.clusters) c.title = {1e6, 1e6}, c.padding = 1e6;
         g.separation = {1e6, 1e6, 1e6};
         return g;
       }},
      {"edges of the longest minimum length",
       [] {
         Graph g = testing::random_graph(13, 30, 40, 3);
         for (Edge& e : g.edges) e.min_length = kMaxMinLength;
         return g;
       }},
      {"weights 0 and at the limit",
       [] {
         Graph g = testing::random_graph(14, 50, 100, 3);
         // Odd-numbered edges get weight 0 and even-numbered ones kMaxWeight.
         for (std::size_t i = 0; i < g.edges.size(); ++i) g.edges[i].weight = i % 2 ? 0 : kMaxWeight;
         return g;
       }},
  };
  for (const Extreme& row : table) {
    const Graph graph = row.build();
    const auto result = layout(graph);
    // The streamed message is evaluated only when the assertion fails, so error() is never read on
    // a success.
    ASSERT_TRUE(result) << row.what << ": " << result.error().message;
    // find_violation checks the result against the input graph. *violation is streamed only when a
    // violation was found.
    const auto violation = find_violation(graph, *result);
    EXPECT_FALSE(violation) << row.what << ": " << *violation;
  }
}

}  // namespace
}  // namespace nimbet::layout
