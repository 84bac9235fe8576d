// Drawing a block diagram: composites as groups with their title at the top, blocks in the
// flowchart's shapes, block arrows as arrow outlines around their label, and edges as straight
// lines between the blocks' middles, cut at their outlines, as Mermaid draws them.
#include <algorithm>
#include <cmath>

#include "block/model.h"
#include "diagrams.h"
#include "svg.h"

namespace nimbet::mermaid::block {
namespace {

using layout::Point;
using layout::Rect;

// Mermaid's block labels stand on one line for about 30 characters.
constexpr double kLabelWrapWidth = 250.0;
constexpr double kArrowPadding = 6.0;
constexpr double kGroupStroke = 1.0;
constexpr double kThickFactor = 2.0;
constexpr double kDottedDash = 3.0;
constexpr double kTitleGap = 4.0;
constexpr double kLoopReach = 24.0;

struct Look {
  Label label;
  double font_size = 14;
  Color text;
  Paint paint;
};

bool points(const std::vector<Way>& ways, Way way) {
  const bool x = std::find(ways.begin(), ways.end(), Way::X) != ways.end();
  const bool y = std::find(ways.begin(), ways.end(), Way::Y) != ways.end();
  if ((way == Way::Left || way == Way::Right) && x) return true;
  if ((way == Way::Up || way == Way::Down) && y) return true;
  return std::find(ways.begin(), ways.end(), way) != ways.end();
}

// A block arrow's parts: the body around the label, how far heads flare beyond it and how long
// they are.
struct ArrowMetrics {
  Size body;
  double flare = 0;
  double across = 0;  // length of a head pointing left or right
  double along = 0;   // ... up or down
};

ArrowMetrics arrow_metrics(Size label, double font_size) {
  ArrowMetrics m;
  m.body = Size{label.width + 2 * kArrowPadding,
                std::max(label.height, font_size * kLineHeight) + 2 * kArrowPadding};
  m.flare = m.body.height / 4;
  m.across = m.body.height / 2 + m.flare;
  m.along = std::min(m.body.width / 2 + m.flare, m.body.height);
  return m;
}

Size arrow_size(const std::vector<Way>& ways, const ArrowMetrics& m) {
  const int across = points(ways, Way::Left) + points(ways, Way::Right);
  const int along = points(ways, Way::Up) + points(ways, Way::Down);
  return Size{m.body.width + across * m.across + (along > 0 ? 2 * m.flare : 0),
              m.body.height + along * m.along + (across > 0 ? 2 * m.flare : 0)};
}

// The outline of a block arrow in `box`, clockwise from the body's top left corner, and the
// body's middle, where the label goes.
std::pair<std::vector<Point>, Point> arrow_outline(const std::vector<Way>& ways, const ArrowMetrics& m,
                                                   const Rect& box) {
  const bool left = points(ways, Way::Left), right = points(ways, Way::Right);
  const bool up = points(ways, Way::Up), down = points(ways, Way::Down);
  const bool across = left || right, along = up || down;
  const double x0 = box.x, y0 = box.y, x1 = box.x + box.width, y1 = box.y + box.height;
  const double bx0 = x0 + (left ? m.across : along ? m.flare : 0);
  const double bx1 = x1 - (right ? m.across : along ? m.flare : 0);
  const double by0 = y0 + (up ? m.along : across ? m.flare : 0);
  const double by1 = y1 - (down ? m.along : across ? m.flare : 0);
  const double cx = (bx0 + bx1) / 2, cy = (by0 + by1) / 2;
  std::vector<Point> outline{{bx0, by0}};
  if (up) outline.insert(outline.end(), {{bx0 - m.flare, by0}, {cx, y0}, {bx1 + m.flare, by0}});
  outline.push_back({bx1, by0});
  if (right) outline.insert(outline.end(), {{bx1, by0 - m.flare}, {x1, cy}, {bx1, by1 + m.flare}});
  outline.push_back({bx1, by1});
  if (down) outline.insert(outline.end(), {{bx1 + m.flare, by1}, {cx, y1}, {bx0 - m.flare, by1}});
  outline.push_back({bx0, by1});
  if (left) outline.insert(outline.end(), {{bx0, by1 + m.flare}, {x0, cy}, {bx0, by0 - m.flare}});
  return {outline, Point{cx, cy}};
}

// Where the segment from the box's middle towards `outside` leaves the box (`outside` itself
// when it lies within): the outlines of rectangles are their boxes, and the other shapes' clipping
// starts from there.
Point onto_box(const Rect& box, Point outside) {
  const Point c = box.center();
  const double dx = outside.x - c.x, dy = outside.y - c.y;
  double t = 1;
  if (dx != 0) t = std::min(t, box.width / 2 / std::abs(dx));
  if (dy != 0) t = std::min(t, box.height / 2 / std::abs(dy));
  return Point{c.x + dx * t, c.y + dy * t};
}

std::optional<MarkerShape> marker_shape(End end) {
  switch (end) {
    case End::Arrow: return MarkerShape::Arrow;
    case End::Circle: return MarkerShape::Circle;
    case End::Cross: return MarkerShape::Cross;
    case End::None: return std::nullopt;
  }
  return std::nullopt;
}

void draw_edge_line(SvgDocument& document, const BlockDiagram& diagram, const Edge& edge,
                    const Placement& placement, Color stroke, double width, Point& label_at) {
  SvgWriter& svg = document.body();
  const Block& from = diagram.blocks[edge.from];
  const Block& to = diagram.blocks[edge.to];
  const Rect& a = placement.shapes[edge.from];
  const Rect& b = placement.shapes[edge.to];
  const auto outline_of = [](const Block& block) {
    return block.kind == BlockKind::Node ? block.shape : Shape::Rectangle;
  };
  std::string d;
  if (edge.from == edge.to) {
    // A loop out of the right side and back.
    const double x = a.x + a.width, top = a.y + a.height / 3, bottom = a.y + 2 * a.height / 3;
    d = "M" + format_number(x) + "," + format_number(top) + " C" + format_number(x + kLoopReach) + "," +
        format_number(top - kLoopReach / 2) + " " + format_number(x + kLoopReach) + "," +
        format_number(bottom + kLoopReach / 2) + " " + format_number(x) + "," + format_number(bottom);
    label_at = Point{x + kLoopReach, a.y + a.height / 2};
  } else {
    Point start = a.center(), end = b.center();
    label_at = start;
    if (std::hypot(end.x - start.x, end.y - start.y) < 1e-6) return;
    start = clip_to_outline(outline_of(from), a, onto_box(a, b.center()));
    end = clip_to_outline(outline_of(to), b, onto_box(b, a.center()));
    label_at = Point{(start.x + end.x) / 2, (start.y + end.y) / 2};
    const double length = std::hypot(end.x - start.x, end.y - start.y);
    if (length > 0) {
      const double ux = (end.x - start.x) / length, uy = (end.y - start.y) / length;
      if (const auto marker = marker_shape(edge.start)) {
        const double cut = std::min(marker_length(*marker), length / 2);
        start = Point{start.x + ux * cut, start.y + uy * cut};
      }
      if (const auto marker = marker_shape(edge.end)) {
        const double cut = std::min(marker_length(*marker), length / 2);
        end = Point{end.x - ux * cut, end.y - uy * cut};
      }
    }
    d = "M" + format_number(start.x) + "," + format_number(start.y) + " L" + format_number(end.x) + "," +
        format_number(end.y);
  }
  svg.group("edge").attr("data-from", from.id).attr("data-to", to.id).open();
  svg.start("path").attr("d", d).attr("fill", "none").attr("stroke", stroke).attr("stroke-width", width);
  if (edge.stroke == Stroke::Dotted)
    svg.attr("stroke-dasharray", format_number(kDottedDash) + " " + format_number(kDottedDash));
  if (const auto marker = marker_shape(edge.start)) svg.attr("marker-start", document.marker(*marker, stroke));
  if (const auto marker = marker_shape(edge.end)) svg.attr("marker-end", document.marker(*marker, stroke));
  svg.empty().end("g");
}

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source, theme);
  if (!parsed) return tl::unexpected(parsed.error());
  const BlockDiagram& diagram = *parsed;

  std::vector<Look> looks(diagram.blocks.size());
  std::vector<Size> natural(diagram.blocks.size());
  std::vector<ArrowMetrics> arrows(diagram.blocks.size());
  for (std::size_t i = 1; i < diagram.blocks.size(); ++i) {
    const Block& block = diagram.blocks[i];
    if (block.kind == BlockKind::Space) continue;
    const StyleOverrides style = resolved_style(diagram.class_defs, block.classes, block.style);
    Look& look = looks[i];
    const bool group = block.kind == BlockKind::Composite;
    look.font_size = style.font_size.value_or(group ? theme.group_title_font_size : theme.font_size);
    look.label = wrap_label(styled(block.label, style), kLabelWrapWidth, look.font_size);
    look.text = style.text_color.value_or(group ? theme.group_title_color : theme.text_color);
    look.paint = Paint{style.fill.value_or(group ? theme.group_fill : theme.node_fill),
                       style.stroke.value_or(group ? theme.group_border : theme.node_border),
                       style.stroke_width.value_or(group ? kGroupStroke : theme.stroke_width),
                       style.dash_array.value_or(std::vector<double>{})};
    const Size text = measure(look.label, look.font_size);
    switch (block.kind) {
      case BlockKind::Composite:
        if (!look.label.empty()) natural[i] = Size{text.width, text.height + kTitleGap};
        break;
      case BlockKind::Arrow:
        arrows[i] = arrow_metrics(text, look.font_size);
        natural[i] = arrow_size(block.ways, arrows[i]);
        break;
      case BlockKind::Node: {
        const auto size = shape_size(block.shape, text);
        natural[i] = Size{size.width, size.height};
        break;
      }
      case BlockKind::Space: break;
    }
  }
  const Placement placement = place(diagram, natural);

  SvgDocument document(theme, "block");
  SvgWriter& svg = document.body();
  for (std::size_t i = 1; i < diagram.blocks.size(); ++i) {
    const Block& block = diagram.blocks[i];
    if (block.kind != BlockKind::Composite) continue;
    const Rect& box = placement.shapes[i];
    svg.group("composite").attr("data-id", block.id).open();
    draw_shape(svg, Shape::Rectangle, box, looks[i].paint);
    if (!looks[i].label.empty())
      draw_label(svg, looks[i].label, box.x + box.width / 2, box.y + kCellGap + (natural[i].height - kTitleGap) / 2,
                 looks[i].font_size, looks[i].text);
    svg.end("g");
  }
  for (std::size_t i = 1; i < diagram.blocks.size(); ++i) {
    const Block& block = diagram.blocks[i];
    const Rect& box = placement.shapes[i];
    if (block.kind == BlockKind::Node) {
      svg.group("block").attr("data-id", block.id).open();
      draw_node(svg, block.shape, NodeOptions{}, box, looks[i].paint, looks[i].label, looks[i].font_size,
                looks[i].text);
      svg.end("g");
    } else if (block.kind == BlockKind::Arrow) {
      const auto [outline, middle] = arrow_outline(block.ways, arrows[i], box);
      std::string points;
      for (const auto& p : outline) {
        if (!points.empty()) points += ' ';
        points += format_number(p.x) + "," + format_number(p.y);
      }
      svg.group("block-arrow").attr("data-id", block.id).open();
      svg.start("polygon").attr("points", points).attr("fill", looks[i].paint.fill)
          .attr("stroke", looks[i].paint.stroke).attr("stroke-width", looks[i].paint.stroke_width).empty();
      draw_label(svg, looks[i].label, middle.x, middle.y, looks[i].font_size, looks[i].text);
      svg.end("g");
    }
  }
  // Edge labels sit on an opaque backing: a line showing through would read as struck through.
  const Color label_backing = composite_over(theme.edge_label_background, theme.background);
  std::vector<std::pair<std::size_t, Point>> labels;
  for (std::size_t e = 0; e < diagram.edges.size(); ++e) {
    const Edge& edge = diagram.edges[e];
    if (edge.stroke == Stroke::Invisible) continue;
    const double width = theme.stroke_width * (edge.stroke == Stroke::Thick ? kThickFactor : 1.0);
    Point label_at{};
    draw_edge_line(document, diagram, edge, placement, theme.line_color, width, label_at);
    if (!edge.label.empty()) labels.emplace_back(e, label_at);
  }
  for (const auto& [e, at] : labels) {
    const Edge& edge = diagram.edges[e];
    const Label label = wrap_label(edge.label, kEdgeLabelWrapWidth, theme.label_font_size);
    const Size text = measure(label, theme.label_font_size);
    svg.group("edge-label").attr("data-from", diagram.blocks[edge.from].id)
        .attr("data-to", diagram.blocks[edge.to].id).open();
    svg.start("rect").attr("x", at.x - text.width / 2 - 2).attr("y", at.y - text.height / 2)
        .attr("width", text.width + 4).attr("height", text.height).attr("fill", label_backing).empty();
    draw_label(svg, label, at.x, at.y, theme.label_font_size, theme.edge_label_text_color);
    svg.end("g");
  }
  return std::move(document).finish(placement.size.width, placement.size.height, diagram.accessibility.title,
                                    diagram.accessibility.description);
}

}  // namespace nimbet::mermaid::block
