// Drawing a flowchart: the model becomes a layout graph (one box per node, one cluster per
// subgraph), the layered layout places everything, and the SVG is written in layers: subgraphs
// (outer first), edges, nodes, edge labels.
#include <algorithm>
#include <cmath>

#include "diagrams.h"
#include "flowchart/model.h"
#include "nimbet/layout/layout.h"
#include "shapes.h"
#include "svg.h"

namespace nimbet::mermaid {
namespace {

using flowchart::Flowchart;
using layout::Point;
using layout::Rect;

constexpr double kEdgeLabelPadding = 4.0;
constexpr double kClusterPadding = 8.0;
constexpr double kClusterTitleGap = 4.0;
constexpr double kThickFactor = 2.0;
constexpr double kDottedDash = 3.0;
constexpr double kGroupStroke = 1.0;

layout::RankDirection rank_direction(flowchart::Direction direction) {
  switch (direction) {
    case flowchart::Direction::TopBottom: return layout::RankDirection::top_bottom;
    case flowchart::Direction::BottomTop: return layout::RankDirection::bottom_top;
    case flowchart::Direction::LeftRight: return layout::RankDirection::left_right;
    case flowchart::Direction::RightLeft: return layout::RankDirection::right_left;
  }
  return layout::RankDirection::top_bottom;
}

// The look of a node or subgraph: "default" class, then its classes in order, then its style.
StyleOverrides resolved_style(const Flowchart& chart, const std::vector<std::string>& classes,
                              const StyleOverrides& own) {
  StyleOverrides style;
  if (const auto* def = chart.class_def("default")) style.apply(*def);
  for (const auto& name : classes)
    if (const auto* def = chart.class_def(name)) style.apply(*def);
  style.apply(own);
  return style;
}

Label styled(Label label, const StyleOverrides& style) {
  for (auto& line : label.lines)
    for (auto& run : line.runs) {
      if (style.bold) run.bold = run.bold || *style.bold;
      if (style.italic) run.italic = run.italic || *style.italic;
    }
  return label;
}

// Uniform cubic B-spline through the route's points, clamped at both ends: the smooth curve
// whose control polygon is the route.
std::string basis_curve(const std::vector<Point>& points) {
  std::string d;
  // Routes of long edges have a point per rank; every point adds about three pairs of numbers.
  d.reserve(32 + 48 * points.size());
  auto pt = [&d](const char* command, double x, double y) {
    d += command;
    append_number(d, x);
    d += ' ';
    append_number(d, y);
  };
  pt("M ", points[0].x, points[0].y);
  if (points.size() == 2) {
    pt(" L ", points[1].x, points[1].y);
    return d;
  }
  const Point& p0 = points[0];
  const Point& p1 = points[1];
  pt(" L ", (5 * p0.x + p1.x) / 6, (5 * p0.y + p1.y) / 6);
  auto segment = [&](const Point& a, const Point& b, const Point& c) {
    pt(" C ", (2 * a.x + b.x) / 3, (2 * a.y + b.y) / 3);
    pt(" ", (a.x + 2 * b.x) / 3, (a.y + 2 * b.y) / 3);
    pt(" ", (a.x + 4 * b.x + c.x) / 6, (a.y + 4 * b.y + c.y) / 6);
  };
  for (std::size_t i = 2; i < points.size(); ++i) segment(points[i - 2], points[i - 1], points[i]);
  const Point& last = points.back();
  segment(points[points.size() - 2], last, last);
  pt(" L ", last.x, last.y);
  return d;
}

// Moves the route's end at `end_index` back along its last segment by `length`, so that a marker
// drawn beyond the new end reaches the old one.
void shorten(std::vector<Point>& points, bool at_start, double length) {
  const std::size_t end = at_start ? 0 : points.size() - 1;
  const std::size_t next = at_start ? 1 : points.size() - 2;
  const double dx = points[end].x - points[next].x, dy = points[end].y - points[next].y;
  const double span = std::hypot(dx, dy);
  if (span <= 0) return;
  const double cut = std::min(length, span * 0.9);
  points[end].x -= dx / span * cut;
  points[end].y -= dy / span * cut;
}

std::optional<MarkerShape> marker_shape(flowchart::End end) {
  switch (end) {
    case flowchart::End::Arrow: return MarkerShape::Arrow;
    case flowchart::End::Circle: return MarkerShape::Circle;
    case flowchart::End::Cross: return MarkerShape::Cross;
    case flowchart::End::None: return std::nullopt;
  }
  return std::nullopt;
}

std::string dashes(const std::vector<double>& values) {
  std::string out;
  for (double v : values) out += (out.empty() ? "" : " ") + format_number(v);
  return out;
}

}  // namespace

tl::expected<std::string, Failure> draw_flowchart(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = flowchart::parse(source, theme);
  if (!parsed) return tl::unexpected(parsed.error());
  const Flowchart& chart = *parsed;

  layout::Graph graph;
  graph.direction = rank_direction(chart.direction);

  // Clusters in declaration order: a parent is always declared before its children.
  std::vector<Size> title_sizes;
  for (const auto& subgraph : chart.subgraphs) {
    const Size title = measure(subgraph.title, theme.group_title_font_size);
    title_sizes.push_back(title);
    std::optional<layout::ClusterId> parent;
    if (subgraph.parent) parent = layout::ClusterId{static_cast<std::uint32_t>(*subgraph.parent)};
    std::optional<layout::RankDirection> direction;
    if (subgraph.direction) direction = rank_direction(*subgraph.direction);
    graph.add_cluster(parent, layout::Size{title.width, title.height > 0 ? title.height + kClusterTitleGap : 0},
                      kClusterPadding, direction);
  }
  std::vector<std::optional<std::size_t>> cluster_of(chart.nodes.size());
  for (std::size_t s = 0; s < chart.subgraphs.size(); ++s)
    for (const auto node : chart.subgraphs[s].nodes) cluster_of[node] = s;

  std::vector<Label> labels;
  std::vector<StyleOverrides> node_styles;
  for (std::size_t i = 0; i < chart.nodes.size(); ++i) {
    const auto& node = chart.nodes[i];
    node_styles.push_back(resolved_style(chart, node.classes, node.style));
    labels.push_back(styled(node.label, node_styles.back()));
    const bool labelled = node.shape != flowchart::Shape::SmallCircle &&
                          node.shape != flowchart::Shape::FramedCircle;
    const Size text = labelled ? measure(labels.back(), theme.font_size) : Size{};
    std::optional<layout::ClusterId> cluster;
    if (cluster_of[i]) cluster = layout::ClusterId{static_cast<std::uint32_t>(*cluster_of[i])};
    graph.add_node(shape_size(node.shape, text), cluster);
  }

  // An empty subgraph gets an invisible placeholder, so that its box has room for its title.
  std::vector<std::optional<std::size_t>> first_node(chart.subgraphs.size());
  for (std::size_t s = chart.subgraphs.size(); s-- > 0;) {
    const auto& subgraph = chart.subgraphs[s];
    if (!subgraph.nodes.empty()) first_node[s] = subgraph.nodes.front();
    for (const auto child : subgraph.subgraphs)
      if (!first_node[s]) first_node[s] = first_node[child];
  }
  std::size_t placeholders = 0;
  for (std::size_t s = chart.subgraphs.size(); s-- > 0;) {
    if (first_node[s]) continue;
    const auto id = graph.add_node(layout::Size{std::max(title_sizes[s].width, 40.0), 10.0},
                                   layout::ClusterId{static_cast<std::uint32_t>(s)});
    first_node[s] = id.index;
    ++placeholders;
    for (auto p = chart.subgraphs[s].parent; p && !first_node[*p]; p = chart.subgraphs[*p].parent)
      first_node[*p] = id.index;
  }
  if (placeholders + chart.nodes.size() == 0) {
    // A chart with nothing in it is an empty drawing of the canvas margin alone.
    return SvgDocument(theme, "flowchart").finish(0, 0, chart.accessible_title,
                                                  chart.accessible_description);
  }

  std::vector<Size> edge_label_sizes;
  for (const auto& edge : chart.edges) {
    const Size text = measure(edge.label, theme.label_font_size);
    edge_label_sizes.push_back(text);
    std::optional<layout::Size> label;
    if (!edge.label.empty())
      label = layout::Size{text.width + 2 * kEdgeLabelPadding, text.height + 2 * kEdgeLabelPadding};
    // A subgraph end is the subgraph's box: the layout ranks the whole subgraph by it and stops
    // the route at its border.
    layout::Edge link{{}, {}, edge.length, 1, label, std::nullopt, std::nullopt};
    const auto index = [](const flowchart::Endpoint& end) { return static_cast<std::uint32_t>(end.index); };
    if (edge.from.subgraph)
      link.source_cluster = layout::ClusterId{index(edge.from)};
    else
      link.source = layout::NodeId{index(edge.from)};
    if (edge.to.subgraph)
      link.target_cluster = layout::ClusterId{index(edge.to)};
    else
      link.target = layout::NodeId{index(edge.to)};
    graph.edges.push_back(link);
  }

  const auto placed = layout::layout(graph);
  if (!placed) return tl::unexpected(Error::TooLarge);

  SvgDocument document(theme, "flowchart");
  SvgWriter& svg = document.body();

  for (std::size_t s = 0; s < chart.subgraphs.size(); ++s) {
    const auto& subgraph = chart.subgraphs[s];
    const Rect& box = placed->clusters[s];
    const StyleOverrides style = resolved_style(chart, subgraph.classes, subgraph.style);
    Paint paint{style.fill.value_or(theme.group_fill),
                           style.stroke.value_or(theme.group_border),
                           style.stroke_width.value_or(kGroupStroke),
                           style.dash_array.value_or(std::vector<double>{})};
    draw_shape(svg, flowchart::Shape::Rectangle, box, paint);
    const double title_y = box.y + kClusterPadding + title_sizes[s].height / 2;
    draw_label(svg, styled(subgraph.title, style), box.x + box.width / 2, title_y,
               theme.group_title_font_size, style.text_color.value_or(theme.group_title_color));
  }

  for (std::size_t e = 0; e < chart.edges.size(); ++e) {
    const auto& edge = chart.edges[e];
    if (edge.stroke == flowchart::Stroke::Invisible) continue;
    std::vector<Point> points = placed->edges[e].points;
    if (points.size() < 2) continue;
    if (!edge.from.subgraph) {
      const auto& box = placed->nodes[edge.from.index];
      points.front() = clip_to_outline(chart.nodes[edge.from.index].shape, box, points.front());
    }
    if (!edge.to.subgraph) {
      const auto& box = placed->nodes[edge.to.index];
      points.back() = clip_to_outline(chart.nodes[edge.to.index].shape, box, points.back());
    }
    const Color stroke = edge.style.stroke.value_or(theme.line_color);
    double width = edge.style.stroke_width.value_or(theme.stroke_width);
    if (edge.stroke == flowchart::Stroke::Thick && !edge.style.stroke_width) width *= kThickFactor;
    const auto start = marker_shape(edge.start);
    const auto end = marker_shape(edge.end);
    if (start) shorten(points, true, marker_length(*start));
    if (end) shorten(points, false, marker_length(*end));
    svg.start("path").attr("d", basis_curve(points)).attr("fill", "none").attr("stroke", stroke)
        .attr("stroke-width", width);
    if (edge.style.dash_array) {
      if (!edge.style.dash_array->empty()) svg.attr("stroke-dasharray", dashes(*edge.style.dash_array));
    } else if (edge.stroke == flowchart::Stroke::Dotted) {
      svg.attr("stroke-dasharray", dashes({kDottedDash, kDottedDash}));
    }
    if (start) svg.attr("marker-start", document.marker(*start, stroke));
    if (end) svg.attr("marker-end", document.marker(*end, stroke));
    svg.empty();
  }

  for (std::size_t i = 0; i < chart.nodes.size(); ++i) {
    const auto& node = chart.nodes[i];
    const auto& style = node_styles[i];
    const Rect& box = placed->nodes[i];
    Paint paint{style.fill.value_or(theme.node_fill), style.stroke.value_or(theme.node_border),
                           style.stroke_width.value_or(theme.stroke_width),
                           style.dash_array.value_or(std::vector<double>{})};
    draw_shape(svg, node.shape, box, paint);
    if (node.shape == flowchart::Shape::SmallCircle || node.shape == flowchart::Shape::FramedCircle) continue;
    const Point centre = label_centre(node.shape, box);
    draw_label(svg, labels[i], centre.x, centre.y, theme.font_size,
               style.text_color.value_or(theme.text_color));
  }

  for (std::size_t e = 0; e < chart.edges.size(); ++e) {
    const auto& edge = chart.edges[e];
    const auto& label_box = placed->edges[e].label;
    if (edge.label.empty() || !label_box || edge.stroke == flowchart::Stroke::Invisible) continue;
    const Point centre = label_box->center();
    const Size text = edge_label_sizes[e];
    svg.start("rect").attr("x", centre.x - text.width / 2 - kEdgeLabelPadding / 2)
        .attr("y", centre.y - text.height / 2).attr("width", text.width + kEdgeLabelPadding)
        .attr("height", text.height).attr("fill", theme.edge_label_background).empty();
    draw_label(svg, edge.label, centre.x, centre.y, theme.label_font_size,
               edge.style.text_color.value_or(theme.edge_label_text_color));
  }

  return std::move(document).finish(placed->size.width, placed->size.height, chart.accessible_title,
                                    chart.accessible_description);
}

}  // namespace nimbet::mermaid
