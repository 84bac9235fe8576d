// Drawing a flowchart: nodes become boxes, subgraphs clusters and links edges of the kit's graph
// drawing, each with its look resolved from the theme, the classes and the styles.
#include <algorithm>

#include "diagrams.h"
#include "flowchart/model.h"
#include "graph_drawing.h"
#include "svg.h"

namespace nimbet::mermaid::flowchart {
namespace {

// Turns flowchart text into an SVG string. The text is parsed, then each subgraph, node and edge
// is copied into a GraphDrawing with its look settled, and draw_graph lays out and paints it into
// an SvgDocument. Each look value comes from the resolved style when that sets one, and from the
// theme otherwise. Clusters and boxes are pushed in the same order as the chart's subgraphs and
// nodes, so the indices held in subgraph members and edge endpoints still name the same items.
constexpr double kThickFactor = 2.0;
constexpr double kDottedDash = 3.0;
// The cluster border width when the style gives none; boxes and edges fall back to the theme's
// stroke width instead.
constexpr double kGroupStroke = 1.0;

// Mermaid's interpolations by name: the straight, stepped and rounded ones as they are; the smooth
// ones (basis, cardinal, natural, monotone, bump, ...) and any other name as the one smooth curve.
EdgeCurve edge_curve(std::string_view name) {
  // For example, "stepAfter" gives Step and "monotoneX" gives Basis. An empty name never reaches
  // here, because the caller picks Rounded for it.
  if (name == "linear") return EdgeCurve::Linear;
  if (name == "step" || name == "stepBefore" || name == "stepAfter") return EdgeCurve::Step;
  if (name == "rounded") return EdgeCurve::Rounded;
  return EdgeCurve::Basis;
}

// None means no marker at that end. The return after the switch only covers a value outside the
// listed enumerators.
std::optional<MarkerShape> marker_shape(flowchart::End end) {
  switch (end) {
    case flowchart::End::Arrow: return MarkerShape::Arrow;
    case flowchart::End::Circle: return MarkerShape::Circle;
    case flowchart::End::Cross: return MarkerShape::Cross;
    case flowchart::End::None: return std::nullopt;
  }
  return std::nullopt;
}

GraphEnd graph_end(const Endpoint& end) { return GraphEnd{end.subgraph, end.index}; }

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source, theme);
  if (!parsed) return tl::unexpected(parsed.error());
  const Flowchart& chart = *parsed;

  GraphDrawing graph;
  graph.direction = chart.direction;

  for (const auto& subgraph : chart.subgraphs) {
    const StyleOverrides style = resolved_style(chart.class_defs, subgraph.classes, subgraph.style);
    GraphCluster cluster;
    cluster.id = subgraph.id;
    cluster.title = styled(subgraph.title, style);
    cluster.title_font_size = style.font_size.value_or(theme.group_title_font_size);
    cluster.title_color = style.text_color.value_or(theme.group_title_color);
    cluster.paint = Paint{style.fill.value_or(theme.group_fill), style.stroke.value_or(theme.group_border),
                          style.stroke_width.value_or(kGroupStroke),
                          style.dash_array.value_or(std::vector<double>{})};
    cluster.parent = subgraph.parent;
    if (subgraph.direction) cluster.direction = *subgraph.direction;
    cluster.boxes = subgraph.nodes;
    cluster.clusters = subgraph.subgraphs;
    graph.clusters.push_back(std::move(cluster));
  }

  for (const auto& node : chart.nodes) {
    const StyleOverrides style = resolved_style(chart.class_defs, node.classes, node.style);
    const bool labelled = shape_has_label(node.shape);
    GraphBox box;
    box.id = node.id;
    box.shape = node.shape;
    box.options = node.options;
    // The font size is settled before wrapping because the wrap uses it; shapes without a label
    // keep an empty one.
    box.font_size = style.font_size.value_or(theme.font_size);
    if (labelled) box.label = wrap_label(styled(node.label, style), kNodeLabelWrapWidth, box.font_size);
    box.text_color = style.text_color.value_or(theme.text_color);
    box.paint = Paint{style.fill.value_or(theme.node_fill), style.stroke.value_or(theme.node_border),
                      style.stroke_width.value_or(theme.stroke_width),
                      style.dash_array.value_or(std::vector<double>{})};
    graph.boxes.push_back(std::move(box));
  }

  for (const auto& link : chart.edges) {
    GraphEdge edge;
    edge.from = graph_end(link.from);
    edge.to = graph_end(link.to);
    edge.label_font_size = link.style.font_size.value_or(theme.label_font_size);
    edge.label = wrap_label(styled(link.label, link.style), kEdgeLabelWrapWidth, edge.label_font_size);
    edge.label_color = link.style.text_color.value_or(theme.edge_label_text_color);
    edge.start = marker_shape(link.start);
    edge.end = marker_shape(link.end);
    edge.stroke = link.style.stroke.value_or(theme.line_color);
    edge.stroke_width = link.style.stroke_width.value_or(theme.stroke_width);
    // Thick doubles the width only when linkStyle sets none: a theme width of 2 gives 4, while an
    // explicit stroke-width of 3 stays 3.
    if (link.stroke == flowchart::Stroke::Thick && !link.style.stroke_width) edge.stroke_width *= kThickFactor;
    // A dash array from linkStyle wins over the dotted pattern of 3 on, 3 off.
    if (link.style.dash_array)
      edge.dash_array = *link.style.dash_array;
    else if (link.stroke == flowchart::Stroke::Dotted)
      edge.dash_array = {kDottedDash, kDottedDash};
    edge.length = link.length;
    // Invisible edges are still handed to the graph, only marked as not visible.
    edge.visible = link.stroke != flowchart::Stroke::Invisible;
    // An edge that names no curve is drawn the way Mermaid draws one by default: runs along and
    // across the ranks, with rounded corners.
    edge.curve = link.curve.empty() ? EdgeCurve::Rounded : edge_curve(link.curve);
    graph.edges.push_back(std::move(edge));
  }

  SvgDocument document(theme, "flowchart");
  // A failure from draw_graph is passed on; otherwise its width and height size the finished SVG.
  const auto size = draw_graph(document, graph);
  if (!size) return tl::unexpected(size.error());
  return std::move(document).finish(size->width, size->height, chart.accessible_title,
                                    chart.accessible_description);
}

}  // namespace nimbet::mermaid::flowchart
