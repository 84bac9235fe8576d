// The input of the layered layout: a directed graph of boxes, with nested clusters.
//
// Nodes, edges and clusters are numbered in the order they are added; the ids are plain indices
// into the graph's vectors, typed so that a node index cannot be passed where an edge index is
// expected. Nothing here is checked when it is added: `layout` validates the whole graph and
// answers a LayoutError for anything it cannot lay out.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

namespace nimbet::layout {

struct NodeId {
  std::uint32_t index = 0;
  friend auto operator<=>(NodeId, NodeId) = default;
};
struct EdgeId {
  std::uint32_t index = 0;
  friend auto operator<=>(EdgeId, EdgeId) = default;
};
struct ClusterId {
  std::uint32_t index = 0;
  friend auto operator<=>(ClusterId, ClusterId) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(Size, Size) = default;
};

// Where rank 0 sits and which way the ranks grow.
enum class RankDirection : std::uint8_t { TopBottom, BottomTop, LeftRight, RightLeft };

struct Node {
  Size size;
  // The innermost cluster that holds the node; none for a node at the top level.
  std::optional<ClusterId> cluster;
};

struct Edge {
  NodeId source;
  NodeId target;
  // The target's rank is at least this many ranks after the source's (1 or more).
  int min_length = 1;
  // How strongly the ranking keeps the edge short and the ordering keeps it straight (0 or more).
  int weight = 1;
  // The box of the edge's label, placed on the edge between its two ends.
  std::optional<Size> label;
  // An end may be a cluster as a whole instead of a node (the node id is then ignored): the
  // cluster is ranked after the source (or before the target) like a node would be, and the
  // route stops on the cluster's box. Between a cluster and a node or cluster inside it, the end
  // stands for the cluster's first node (by index), or an empty cluster's invisible point.
  std::optional<ClusterId> source_cluster;
  std::optional<ClusterId> target_cluster;
};

struct Cluster {
  // The cluster that holds this one; it must have been added before this one.
  std::optional<ClusterId> parent;
  // The title's box, set at the top of the cluster's box, inside it.
  Size title;
  // Free space between the cluster's box and everything inside it.
  double padding = 8;
  // A direction of its own for the cluster's contents. It applies when no edge joins a member to
  // a node outside the cluster (the contents are then laid out apart and placed as one box; edges
  // that end at the cluster itself do not count); otherwise the cluster follows the direction
  // around it.
  std::optional<RankDirection> direction;
};

// Distances, in the units of the node sizes, between neighbours of one rank (node_separation,
// and edge_separation where both neighbours are edges passing through) and between ranks.
struct Separations {
  double node = 50;
  double edge = 20;
  double rank = 50;
};

struct Graph {
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  std::vector<Cluster> clusters;
  RankDirection direction = RankDirection::TopBottom;
  Separations separation;

  NodeId add_node(Size size, std::optional<ClusterId> cluster = std::nullopt) {
    nodes.push_back(Node{size, cluster});
    return NodeId{static_cast<std::uint32_t>(nodes.size() - 1)};
  }
  EdgeId add_edge(NodeId source, NodeId target, int min_length = 1, int weight = 1,
                  std::optional<Size> label = std::nullopt) {
    edges.push_back(Edge{source, target, min_length, weight, label, std::nullopt, std::nullopt});
    return EdgeId{static_cast<std::uint32_t>(edges.size() - 1)};
  }
  EdgeId add_edge(ClusterId source, NodeId target, int min_length = 1, int weight = 1,
                  std::optional<Size> label = std::nullopt) {
    edges.push_back(Edge{NodeId{}, target, min_length, weight, label, source, std::nullopt});
    return EdgeId{static_cast<std::uint32_t>(edges.size() - 1)};
  }
  EdgeId add_edge(NodeId source, ClusterId target, int min_length = 1, int weight = 1,
                  std::optional<Size> label = std::nullopt) {
    edges.push_back(Edge{source, NodeId{}, min_length, weight, label, std::nullopt, target});
    return EdgeId{static_cast<std::uint32_t>(edges.size() - 1)};
  }
  EdgeId add_edge(ClusterId source, ClusterId target, int min_length = 1, int weight = 1,
                  std::optional<Size> label = std::nullopt) {
    edges.push_back(Edge{NodeId{}, NodeId{}, min_length, weight, label, source, target});
    return EdgeId{static_cast<std::uint32_t>(edges.size() - 1)};
  }
  ClusterId add_cluster(std::optional<ClusterId> parent = std::nullopt, Size title = {},
                        double padding = 8,
                        std::optional<RankDirection> own_direction = std::nullopt) {
    clusters.push_back(Cluster{parent, title, padding, own_direction});
    return ClusterId{static_cast<std::uint32_t>(clusters.size() - 1)};
  }
};

}  // namespace nimbet::layout
