// Drawing a graph of boxes, clusters and edges through the layered layout: the kinds whose
// diagrams are graphs (flowcharts, states, classes, entities, requirements) describe what to draw
// here and get the layout, the edge routing and the SVG layers from one place.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/layout/layout.h"
#include "shapes.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid {

// A node: a shape sized around its label.
struct GraphBox {
  std::string id;                 // the diagram's name for it, for the drawing's data-id
  Shape shape = Shape::Rectangle;
  NodeOptions options;            // size, image or icon of the node, where its shape takes them
  Label label;                    // empty: the shape shows no text and is sized for none
  double font_size = 14;
  Color text_color;
  Paint paint;
  // A node whose inside its kind draws itself (a class's compartments, an entity's rows): it is
  // laid out at `content_size` instead of around its label, and `draw_content` is called inside
  // its group, after the shape, with the placed box.
  std::optional<Size> content_size;
  std::function<void(SvgWriter&, const layout::Rect&)> draw_content;
  // Room kept free on both sides of the shape across the ranks (left and right in a top-down
  // graph, above and below in a left-right one), as much on both sides so that edges still aim at
  // the shape's middle, for something its kind draws beside it (a state's note). The shape, its
  // edges and `draw_content` see the box without it.
  double side_room = 0;
};

// A box around some nodes and clusters, with its title at the top.
struct GraphCluster {
  std::string id;
  Label title;
  double title_font_size = 13;
  Color title_color;
  Paint paint;
  std::optional<std::size_t> parent;                  // declared before its children
  std::optional<layout::RankDirection> direction;     // its own, while no edge leaves it
  std::vector<std::size_t> boxes;                     // direct members
  std::vector<std::size_t> clusters;                  // direct children
};

// One end of an edge: a box or a cluster, by index.
struct GraphEnd {
  bool cluster = false;
  std::size_t index = 0;
  friend bool operator==(const GraphEnd&, const GraphEnd&) = default;
};

// How an edge's route becomes a line: a smooth curve whose control polygon is the route (the
// default), straight segments, or runs along and across the ranks that turn in the gaps between
// ranks, with square or round corners.
enum class EdgeCurve { Basis, Linear, Step, Rounded };

struct GraphEdge {
  GraphEnd from;
  GraphEnd to;
  Label label;
  double label_font_size = 12;
  Color label_color;
  std::optional<MarkerShape> start;
  std::optional<MarkerShape> end;
  Color stroke;
  double stroke_width = 1;
  std::vector<double> dash_array;  // empty: a solid line
  int length = 1;                  // ranks between the ends at least
  bool visible = true;             // an invisible edge still takes part in the layout
  EdgeCurve curve = EdgeCurve::Basis;
  // Text at each end of the line, beside it (class cardinalities), set at `end_label_font_size`.
  Label start_label;
  Label end_label;
  double end_label_font_size = 11;
};

struct GraphDrawing {
  layout::RankDirection direction = layout::RankDirection::TopBottom;
  std::vector<GraphBox> boxes;
  std::vector<GraphCluster> clusters;  // a parent before its children
  std::vector<GraphEdge> edges;
};

// Space around a cluster's content, and between its title and the content.
inline constexpr double kClusterPadding = 8.0;
inline constexpr double kClusterTitleGap = 4.0;
// The largest radius of a rounded edge's corners.
inline constexpr double kEdgeCornerRadius = 5.0;
// Space around an edge label's text, inside the space the layout keeps for it.
inline constexpr double kEdgeLabelPadding = 4.0;

// Lays the graph out and draws it into `document` in layers: clusters (outer first), edges,
// boxes, edge labels. Returns the drawing's size (zero for a graph with nothing in it), or
// TooLarge when the layout refuses the graph.
tl::expected<layout::Size, Failure> draw_graph(SvgDocument& document, const GraphDrawing& graph);

}  // namespace nimbet::mermaid
