// The graph the phases work on: the input's nodes first (same indices), then the points that the
// phases add (chain points of long edges, label boxes, placeholders of empty clusters), all in the
// orientation of a top-to-bottom layout. Every field is typed; the phases fill them in order.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "nimbet/layout/graph.h"
#include "nimbet/layout/layout.h"

namespace nimbet::layout::detail {

inline constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

enum class NodeKind : std::uint8_t { Real, Chain, Label, Placeholder };

struct WorkNode {
  NodeKind kind = NodeKind::Real;
  double width = 0;   // the node's own box
  double height = 0;
  // Room the node claims around its centre in the ordering direction (x) and across ranks (y):
  // its box plus whatever is drawn beside it, such as self loops and their labels.
  double left = 0, right = 0, up = 0, down = 0;
  std::uint32_t cluster = kNone;  // innermost cluster
  std::uint32_t edge = kNone;     // the input edge of a chain point or label
  int rank = 0;
  std::uint32_t order = 0;  // position in its rank
  double x = 0, y = 0;      // centre
};

struct WorkEdge {
  std::uint32_t source = 0;
  std::uint32_t target = 0;
  int min_length = 1;
  int weight = 1;
  std::uint32_t input = kNone;  // the input edge it stands for
  // A cluster end: ranking places the cluster's borders, and the node above stands in for the
  // cluster until ranking picks the member the route runs to.
  std::uint32_t source_cluster = kNone;
  std::uint32_t target_cluster = kNone;
};

struct WorkCluster {
  std::uint32_t parent = kNone;
  std::vector<std::uint32_t> children;
  double padding = 0;
  Size title;  // in final orientation
  int first_rank = 0, last_rank = -1;  // ranks holding a member, after ranking
  double left = 0, right = 0, top = 0, bottom = 0;  // box in layout orientation
};

// What becomes of each input edge.
struct EdgeRecord {
  // The nodes the route joins, from input source to input target, and the clusters whose boxes it
  // stops at instead of those nodes' outlines.
  std::uint32_t source_node = kNone, target_node = kNone;
  std::uint32_t source_cluster = kNone, target_cluster = kNone;
  bool self_loop = false;
  bool reversed = false;  // laid out from target to source to keep the graph acyclic
  std::uint32_t loop_slot = 0;  // position among its node's loops
  std::vector<std::uint32_t> chain;  // points of a long edge, from working source to target
  std::uint32_t label_node = kNone;
  std::uint32_t parallel_slot = 0, parallel_count = 1;  // among edges joining the same two nodes
  std::vector<Point> points;
  std::optional<Rect> label;
};

struct WorkGraph {
  const Graph* input = nullptr;
  Separations separation;
  std::vector<WorkNode> nodes;
  std::vector<WorkEdge> edges;
  std::vector<WorkCluster> clusters;
  std::vector<EdgeRecord> records;
  std::vector<std::vector<std::uint32_t>> layers;  // node indices by rank, in order
  std::vector<double> rank_top, rank_bottom;      // y span of each rank
  bool label_ranks = false;  // ranks were doubled to give labels a rank of their own
  std::vector<Rect> cluster_boxes;  // final boxes
  Size size;
  // Set by a phase that finds the graph cannot be laid out within the limits; the run stops.
  std::optional<LayoutError> error;
};

// Adjacency of the working edges, rebuilt by a phase when it needs it.
struct Adjacency {
  std::vector<std::vector<std::uint32_t>> out, in;  // edge indices
  explicit Adjacency(const WorkGraph& g) : out(g.nodes.size()), in(g.nodes.size()) {
    for (std::uint32_t e = 0; e < g.edges.size(); ++e) {
      out[g.edges[e].source].push_back(e);
      in[g.edges[e].target].push_back(e);
    }
  }
};

}  // namespace nimbet::layout::detail
