// Drawing a requirement diagram: each requirement or element is a box with its type between
// guillemets and its name in bold above a rule, its fields below; each relation a line labelled
// with its kind between guillemets, dashed with an open arrow at the destination, except
// containment, which is solid with a circled plus at the container.
#include <algorithm>

#include "diagrams.h"
#include "graph_drawing.h"
#include "requirement/model.h"
#include "svg.h"

namespace nimbet::mermaid::requirement {
namespace {

constexpr double kPadding = 10.0;
constexpr double kRuleGap = 8.0;
constexpr double kRelationDash = 10.0;
constexpr double kRelationGap = 7.0;

std::string_view risk_word(Risk risk) {
  switch (risk) {
    case Risk::Low: return "Low";
    case Risk::Medium: return "Medium";
    case Risk::High: return "High";
  }
  return "Low";
}

std::string_view verification_word(Verification verification) {
  switch (verification) {
    case Verification::Analysis: return "Analysis";
    case Verification::Inspection: return "Inspection";
    case Verification::Test: return "Test";
    case Verification::Demonstration: return "Demonstration";
  }
  return "Test";
}

// "Caption: value", the value's first line continuing the caption's.
void add_field(Label& fields, std::string_view caption, const Label& value) {
  TextLine first;
  first.runs.push_back(Run{std::string(caption) + ": ", false, false});
  if (!value.lines.empty())
    for (const auto& run : value.lines.front().runs) first.runs.push_back(run);
  fields.lines.push_back(std::move(first));
  for (std::size_t i = 1; i < value.lines.size(); ++i) fields.lines.push_back(value.lines[i]);
}

// What a box shows: the caption and name centred, the fields left-aligned under a rule.
struct Card {
  Label caption;
  Label name;
  Label fields;
  Size caption_size, name_size, fields_size;
  Size size;
};

Card card_of(const Node& node, const StyleOverrides& style, double font_size) {
  Card card;
  card.caption = styled(plain_label("<<" + std::string(type_caption(node.type)) + ">>"), style);
  card.name = node.shown_name;
  for (auto& line : card.name.lines)
    for (auto& run : line.runs) run.bold = true;
  card.name = styled(card.name, style);
  if (node.id) add_field(card.fields, "ID", plain_label(*node.id));
  if (node.text) add_field(card.fields, "Text", *node.text);
  if (node.risk) add_field(card.fields, "Risk", plain_label(risk_word(*node.risk)));
  if (node.verification) add_field(card.fields, "Verification", plain_label(verification_word(*node.verification)));
  if (node.element_type) add_field(card.fields, "Type", plain_label(*node.element_type));
  if (node.document) add_field(card.fields, "Doc Ref", plain_label(*node.document));
  card.fields = styled(card.fields, style);
  card.caption_size = measure(card.caption, font_size);
  card.name_size = measure(card.name, font_size);
  card.fields_size = measure(card.fields, font_size);
  const double width = std::max({card.caption_size.width, card.name_size.width, card.fields_size.width});
  double height = kPadding + card.caption_size.height + card.name_size.height + kRuleGap;
  if (!card.fields.empty()) height += kRuleGap + card.fields_size.height + kPadding;
  card.size = Size{width + 2 * kPadding, height};
  return card;
}

void draw_card(SvgWriter& svg, const Card& card, const layout::Rect& box, double font_size,
               Color text_color, const Paint& paint) {
  const double cx = box.x + box.width / 2;
  double y = box.y + kPadding;
  draw_label(svg, card.caption, cx, y + card.caption_size.height / 2, font_size, text_color);
  y += card.caption_size.height;
  draw_label(svg, card.name, cx, y + card.name_size.height / 2, font_size, text_color);
  y += card.name_size.height + kRuleGap;
  if (card.fields.empty()) return;
  svg.start("path").attr("d", "M " + format_number(box.x) + " " + format_number(y) + " H " +
                                   format_number(box.x + box.width))
      .attr("fill", "none").attr("stroke", paint.stroke).attr("stroke-width", paint.stroke_width).empty();
  y += kRuleGap;
  draw_label(svg, card.fields, box.x + kPadding, y + card.fields_size.height / 2, font_size,
             text_color, TextAnchor::Start);
}

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source, theme);
  if (!parsed) return tl::unexpected(parsed.error());
  const Diagram& diagram = *parsed;

  GraphDrawing graph;
  graph.direction = diagram.direction;
  for (const auto& node : diagram.nodes) {
    const StyleOverrides style = resolved_style(diagram.class_defs, node.classes, node.style);
    const double font_size = style.font_size.value_or(theme.font_size);
    Card card = card_of(node, style, font_size);
    GraphBox box;
    box.id = node.name;
    box.paint = Paint{style.fill.value_or(theme.node_fill), style.stroke.value_or(theme.node_border),
                      style.stroke_width.value_or(theme.stroke_width),
                      style.dash_array.value_or(std::vector<double>{})};
    box.font_size = font_size;
    box.text_color = style.text_color.value_or(theme.text_color);
    box.content_size = card.size;
    box.draw_content = [card = std::move(card), font_size, color = box.text_color,
                        paint = box.paint](SvgWriter& svg, const layout::Rect& placed) {
      draw_card(svg, card, placed, font_size, color, paint);
    };
    graph.boxes.push_back(std::move(box));
  }
  for (const auto& relation : diagram.relations) {
    GraphEdge edge;
    edge.from = GraphEnd{false, relation.source};
    edge.to = GraphEnd{false, relation.destination};
    edge.label_font_size = theme.label_font_size;
    edge.label = plain_label("<<" + std::string(relation_word(relation.type)) + ">>");
    edge.label_color = theme.edge_label_text_color;
    edge.stroke = theme.line_color;
    edge.stroke_width = theme.stroke_width;
    if (relation.type == RelationType::Contains) {
      edge.start = MarkerShape::CircledPlus;
    } else {
      edge.end = MarkerShape::OpenArrow;
      edge.dash_array = {kRelationDash, kRelationGap};
    }
    graph.edges.push_back(std::move(edge));
  }

  SvgDocument document(theme, "requirement");
  const auto size = draw_graph(document, graph);
  if (!size) return tl::unexpected(size.error());
  return std::move(document).finish(size->width, size->height,
                                    diagram.accessibility.title.empty() ? diagram.title : diagram.accessibility.title,
                                    diagram.accessibility.description);
}

}  // namespace nimbet::mermaid::requirement
