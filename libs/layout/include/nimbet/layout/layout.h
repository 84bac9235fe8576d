// Layered ("Sugiyama") layout of a directed graph.
//
// `layout` ranks the nodes so that edges point down the ranks, orders each rank to keep crossings
// few and every cluster's members side by side, places the nodes, draws a box around every cluster
// and routes every edge as a polyline from its source's outline to its target's. It keeps no state
// between calls, so calls may run concurrently, and the same graph always gives the same layout,
// bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/layout/graph.h"

namespace nimbet::layout {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(Point, Point) = default;
};

// An axis-aligned box by its top-left corner and size; y grows downwards.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  Point center() const { return {x + width / 2, y + height / 2}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct EdgeRoute {
  // At least two points: the first on the source's outline, the last on the target's. Curves
  // through them are the renderer's to draw.
  std::vector<Point> points;
  // The box of the edge's label, when the edge has one.
  std::optional<Rect> label;
  friend bool operator==(const EdgeRoute&, const EdgeRoute&) = default;
};

struct Layout {
  std::vector<Rect> nodes;     // by NodeId
  std::vector<Rect> clusters;  // by ClusterId
  std::vector<EdgeRoute> edges;  // by EdgeId
  // Every coordinate above lies in [0, size]: the drawing starts at (0, 0).
  Size size;
  friend bool operator==(const Layout&, const Layout&) = default;
};

enum class LayoutErrorKind : std::uint8_t {
  InvalidSize,        // a size, padding or separation that is NaN, infinite, negative or too big
  UnknownNode,        // an edge names a node the graph does not have
  UnknownCluster,     // a node or cluster names a cluster that does not exist (or comes later)
  InvalidEdge,        // a minimum length or weight out of range
  TooLarge,           // more nodes, edges, clusters or ranks than a layout is allowed
  InvalidDirection,   // a rank direction outside the four
};

struct LayoutError {
  LayoutErrorKind kind;
  std::string message;
  friend bool operator==(const LayoutError&, const LayoutError&) = default;
};

// Limits on one layout. They bound the work a hostile graph can cause (the ranking and ordering
// grow faster than linearly in the worst case) and keep every coordinate far from overflow.
inline constexpr std::size_t kMaxNodes = 20'000;
inline constexpr std::size_t kMaxEdges = 60'000;
inline constexpr std::size_t kMaxClusters = 5'000;
inline constexpr std::size_t kMaxClusterDepth = 100;  // clusters inside clusters
inline constexpr int kMaxMinLength = 100;
inline constexpr int kMaxWeight = 1'000;
inline constexpr double kMaxExtent = 1e6;  // any size, padding or separation
// Edges spanning several ranks become chains of points, one per rank; this bounds their total.
inline constexpr std::size_t kMaxChainPoints = 400'000;

// How much work a layout took, for benchmarks: the points the ordering and placement move (the
// input's nodes plus the points of long edges, labels and empty clusters) and the ranks they lie
// on. A graph whose clusters break away into their own directions is laid out in parts; the
// figures are summed over them.
struct LayoutStats {
  std::size_t work_nodes = 0;
  std::size_t ranks = 0;
};

tl::expected<Layout, LayoutError> layout(const Graph& graph);
// The same layout, adding its figures to `stats`.
tl::expected<Layout, LayoutError> layout(const Graph& graph, LayoutStats& stats);

}  // namespace nimbet::layout
