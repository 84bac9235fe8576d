// Drawing a class diagram: each class a box of three compartments (annotations and name, fields,
// methods) with rules between them, namespaces clusters, relations edges with their markers and
// cardinalities, notes boxes of their own.
#include <algorithm>

#include "class_diagram/model.h"
#include "diagrams.h"
#include "graph_drawing.h"
#include "svg.h"

namespace nimbet::mermaid::class_diagram {
namespace {

constexpr double kPaddingX = 10.0;      // between a compartment's text and the box's sides
constexpr double kPaddingY = 6.0;       // above and below each compartment's lines
constexpr double kMinWidth = 80.0;
constexpr double kGroupStroke = 1.0;
constexpr double kNotePadding = 8.0;
constexpr double kDottedDash = 3.0;

std::optional<MarkerShape> marker(End end) {
  switch (end) {
    case End::Triangle: return MarkerShape::TriangleHollow;
    case End::FilledDiamond: return MarkerShape::DiamondFilled;
    case End::HollowDiamond: return MarkerShape::DiamondHollow;
    case End::Arrow: return MarkerShape::OpenArrow;
    case End::Lollipop: return MarkerShape::Lollipop;
    case End::None: return std::nullopt;
  }
  return std::nullopt;
}

// The box of one class, measured once, and the drawing of its inside.
struct Compartments {
  Label head;      // annotations, then the name in bold
  std::vector<Member> fields;
  std::vector<Member> methods;
  double font_size = 14;
  Size head_size;
  double width = 0;
  double line_height = 0;

  double head_height() const { return head_size.height + 2 * kPaddingY; }
  double part_height(std::size_t lines) const {
    return static_cast<double>(lines) * line_height + 2 * kPaddingY;
  }
  Size size() const {
    return {width, head_height() + part_height(fields.size()) + part_height(methods.size())};
  }
};

Compartments measure_class(const Class& cls, const StyleOverrides& style, double font_size) {
  Compartments parts;
  parts.font_size = font_size;
  parts.line_height = kLineHeight * font_size;
  for (const auto& annotation : cls.annotations) {
    Label line = plain_label("\u00ab" + annotation + "\u00bb");
    parts.head.lines.insert(parts.head.lines.end(), line.lines.begin(), line.lines.end());
  }
  Label name = cls.name;
  for (auto& line : name.lines)
    for (auto& run : line.runs) run.bold = true;
  name = styled(std::move(name), style);
  parts.head.lines.insert(parts.head.lines.end(), name.lines.begin(), name.lines.end());
  parts.fields = cls.fields;
  parts.methods = cls.methods;
  parts.head_size = measure(parts.head, font_size);
  double widest = parts.head_size.width;
  for (const auto* list : {&parts.fields, &parts.methods})
    for (const auto& member : *list) widest = std::max(widest, text_width(member.text, font_size));
  parts.width = std::max(kMinWidth, widest + 2 * kPaddingX);
  return parts;
}

void draw_members(SvgWriter& svg, const std::vector<Member>& members, double x, double top,
                  double line_height, double font_size, Color color) {
  double y = top + kPaddingY + line_height / 2;
  for (const auto& member : members) {
    svg.start("text").attr("xml:space", "preserve").attr("x", x).attr("y", y + font_size * 0.35)
        .attr("font-size", font_size).attr("fill", color);
    if (member.is_abstract) svg.attr("font-style", "italic");
    if (member.is_static) svg.attr("text-decoration", "underline");
    svg.open().text(member.text).end("text");
    y += line_height;
  }
}

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source, theme);
  if (!parsed) return tl::unexpected(parsed.error());
  const ClassDiagram& diagram = *parsed;

  GraphDrawing graph;
  graph.direction = diagram.direction;

  for (const auto& space : diagram.namespaces) {
    GraphCluster cluster;
    cluster.id = space.id;
    cluster.title = plain_label(space.id);
    cluster.title_font_size = theme.group_title_font_size;
    cluster.title_color = theme.group_title_color;
    cluster.paint = Paint{theme.group_fill, theme.group_border, kGroupStroke, {}};
    cluster.parent = space.parent;
    if (space.parent) graph.clusters[*space.parent].clusters.push_back(graph.clusters.size());
    graph.clusters.push_back(std::move(cluster));
  }

  // An interface that only appears at lollipop ends is drawn as its name by the ring, as
  // Mermaid does, not as a class box.
  std::vector<int> lollipop_ends(diagram.classes.size(), 0), other_ends(diagram.classes.size(), 0);
  for (const auto& relation : diagram.relations) {
    ++(relation.from_end == End::Lollipop ? lollipop_ends : other_ends)[relation.from];
    ++(relation.to_end == End::Lollipop ? lollipop_ends : other_ends)[relation.to];
  }
  for (std::size_t c = 0; c < diagram.classes.size(); ++c) {
    const Class& cls = diagram.classes[c];
    const StyleOverrides style = resolved_style(diagram.class_defs, cls.classes, cls.style);
    if (lollipop_ends[c] > 0 && other_ends[c] == 0 && cls.fields.empty() && cls.methods.empty() &&
        cls.annotations.empty()) {
      GraphBox name;
      name.id = cls.id;
      name.shape = Shape::Text;
      name.font_size = style.font_size.value_or(theme.font_size);
      name.label = styled(cls.name, style);
      name.text_color = style.text_color.value_or(theme.text_color);
      if (cls.space) graph.clusters[*cls.space].boxes.push_back(graph.boxes.size());
      graph.boxes.push_back(std::move(name));
      continue;
    }
    GraphBox box;
    box.id = cls.id;
    box.shape = Shape::Rectangle;
    box.font_size = style.font_size.value_or(theme.font_size);
    box.text_color = style.text_color.value_or(theme.text_color);
    box.paint = Paint{style.fill.value_or(theme.node_fill), style.stroke.value_or(theme.node_border),
                      style.stroke_width.value_or(theme.stroke_width),
                      style.dash_array.value_or(std::vector<double>{})};
    const Compartments parts = measure_class(cls, style, box.font_size);
    box.content_size = parts.size();
    const Color text_color = box.text_color;
    const Paint rule = box.paint;
    box.draw_content = [parts, text_color, rule](SvgWriter& svg, const layout::Rect& r) {
      const double head_bottom = r.y + parts.head_height();
      draw_label(svg, parts.head, r.x + r.width / 2, r.y + parts.head_height() / 2, parts.font_size, text_color);
      const double fields_bottom = head_bottom + parts.part_height(parts.fields.size());
      for (const double y : {head_bottom, fields_bottom})
        svg.start("line").attr("x1", r.x).attr("y1", y).attr("x2", r.x + r.width).attr("y2", y)
            .attr("stroke", rule.stroke).attr("stroke-width", rule.stroke_width).empty();
      draw_members(svg, parts.fields, r.x + kPaddingX, head_bottom, parts.line_height, parts.font_size, text_color);
      draw_members(svg, parts.methods, r.x + kPaddingX, fields_bottom, parts.line_height, parts.font_size,
                   text_color);
    };
    if (cls.space) graph.clusters[*cls.space].boxes.push_back(graph.boxes.size());
    graph.boxes.push_back(std::move(box));
  }

  for (const auto& relation : diagram.relations) {
    GraphEdge edge;
    edge.from = GraphEnd{false, relation.from};
    edge.to = GraphEnd{false, relation.to};
    edge.label_font_size = theme.label_font_size;
    edge.label = wrap_label(relation.label, kEdgeLabelWrapWidth, edge.label_font_size);
    edge.label_color = theme.edge_label_text_color;
    edge.start = marker(relation.from_end);
    edge.end = marker(relation.to_end);
    edge.stroke = theme.line_color;
    edge.stroke_width = theme.stroke_width;
    if (relation.dashed) edge.dash_array = {kDottedDash, kDottedDash};
    edge.start_label = relation.from_cardinality;
    edge.end_label = relation.to_cardinality;
    edge.end_label_font_size = theme.small_font_size;
    graph.edges.push_back(std::move(edge));
  }

  for (std::size_t n = 0; n < diagram.notes.size(); ++n) {
    const Note& note = diagram.notes[n];
    GraphBox box;
    box.id = "note-" + std::to_string(n + 1);
    box.shape = Shape::Rectangle;
    box.label = note.text;
    box.font_size = theme.label_font_size;
    box.text_color = theme.note_text_color;
    box.paint = Paint{theme.note_fill, theme.note_border, kGroupStroke, {}};
    const Size text = measure(note.text, theme.label_font_size);
    box.content_size = Size{text.width + 2 * kNotePadding, text.height + 2 * kNotePadding};
    if (note.target) {
      if (const auto space = diagram.classes[*note.target].space)
        graph.clusters[*space].boxes.push_back(graph.boxes.size());
      GraphEdge tie;
      tie.from = GraphEnd{false, graph.boxes.size()};
      tie.to = GraphEnd{false, *note.target};
      tie.stroke = theme.note_border;
      tie.stroke_width = kGroupStroke;
      tie.dash_array = {kDottedDash, kDottedDash};
      graph.edges.push_back(std::move(tie));
    }
    graph.boxes.push_back(std::move(box));
  }

  SvgDocument document(theme, "classDiagram");
  const auto size = draw_graph(document, graph);
  if (!size) return tl::unexpected(size.error());
  return std::move(document).finish(size->width, size->height, diagram.accessible_title,
                                    diagram.accessible_description);
}

}  // namespace nimbet::mermaid::class_diagram
