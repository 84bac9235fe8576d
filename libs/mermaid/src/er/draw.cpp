// Drawing an entity-relationship diagram: every entity is a table (its name in a header, then one
// row per attribute with its type, name, keys and comment in aligned columns), every relationship
// an edge whose ends carry crow's-foot markers for their cardinalities.
#include <algorithm>

#include "diagrams.h"
#include "er/model.h"
#include "graph_drawing.h"
#include "svg.h"

namespace nimbet::mermaid::er {
namespace {

// Space around the text of a cell, and the smallest box of an entity without attributes.
constexpr double kCellPaddingX = 10.0;
constexpr double kCellPaddingY = 7.0;
constexpr double kMinEntityWidth = 100.0;
constexpr double kMinEntityHeight = 75.0;
constexpr double kNonIdentifyingDash = 8.0;
constexpr double kRuleWidth = 1.0;

MarkerShape marker_shape(Cardinality cardinality) {
  switch (cardinality) {
    case Cardinality::ExactlyOne: return MarkerShape::ExactlyOne;
    case Cardinality::ZeroOrOne: return MarkerShape::ZeroOrOne;
    case Cardinality::OneOrMore: return MarkerShape::OneOrMore;
    case Cardinality::ZeroOrMore: return MarkerShape::ZeroOrMore;
  }
  return MarkerShape::ExactlyOne;
}

std::string keys_text(const std::vector<Key>& keys) {
  std::string out;
  for (const Key key : keys) {
    if (!out.empty()) out += ',';
    out += key == Key::Primary ? "PK" : key == Key::Foreign ? "FK" : "UK";
  }
  return out;
}

// An entity's table: the cells' texts and the width of each column, the columns that no attribute
// uses left out.
struct Table {
  Label header;
  std::vector<std::vector<std::string>> rows;
  std::vector<double> columns;
  double header_height = 0;
  double row_height = 0;
  Size size;
};

Table table_of(const Entity& entity, double font_size) {
  Table table;
  table.header = entity.label;
  const Size header = measure(entity.label, font_size);
  table.header_height = header.height + 2 * kCellPaddingY;
  table.row_height = font_size * kLineHeight + 2 * kCellPaddingY;
  const bool keys = std::any_of(entity.attributes.begin(), entity.attributes.end(),
                                [](const Attribute& a) { return !a.keys.empty(); });
  const bool comments = std::any_of(entity.attributes.begin(), entity.attributes.end(),
                                    [](const Attribute& a) { return !a.comment.empty(); });
  for (const auto& attribute : entity.attributes) {
    std::vector<std::string> row{attribute.type, attribute.name};
    if (keys || comments) row.push_back(keys_text(attribute.keys));
    if (comments) row.push_back(attribute.comment);
    if (table.columns.size() < row.size()) table.columns.resize(row.size(), 0);
    for (std::size_t c = 0; c < row.size(); ++c)
      table.columns[c] = std::max(table.columns[c], text_width(row[c], font_size) + 2 * kCellPaddingX);
    table.rows.push_back(std::move(row));
  }
  // A key column without keys (only comments) shrinks to its padding.
  if (!keys && comments) table.columns[2] = 2 * kCellPaddingX;
  double width = 0;
  for (const double column : table.columns) width += column;
  const double header_width = header.width + 2 * kCellPaddingX;
  if (table.rows.empty()) {
    table.size = Size{std::max(header_width + 2 * kCellPaddingX, kMinEntityWidth),
                      std::max(table.header_height + 2 * kCellPaddingY, kMinEntityHeight)};
    return table;
  }
  // A name wider than the columns widens the last one.
  if (header_width > width) {
    table.columns.back() += header_width - width;
    width = header_width;
  }
  table.size = Size{width, table.header_height + table.row_height * static_cast<double>(table.rows.size())};
  return table;
}

void draw_table(SvgWriter& svg, const Table& table, const layout::Rect& box, double font_size,
                Color text_color, const Paint& paint, Color odd_row_fill) {
  const double cx = box.x + box.width / 2;
  if (table.rows.empty()) {
    draw_label(svg, table.header, cx, box.y + box.height / 2, font_size, text_color);
    return;
  }
  draw_label(svg, table.header, cx, box.y + table.header_height / 2, font_size, text_color);
  double y = box.y + table.header_height;
  for (std::size_t r = 0; r < table.rows.size(); ++r, y += table.row_height) {
    // Rows alternate between the background and the entity's fill, as in Mermaid's tables.
    if (r % 2 == 0)
      svg.start("rect").attr("x", box.x).attr("y", y).attr("width", box.width)
          .attr("height", table.row_height).attr("fill", odd_row_fill).empty();
    double x = box.x;
    for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
      if (!table.rows[r][c].empty())
        draw_text(svg, x + kCellPaddingX, y + table.row_height / 2, table.rows[r][c], font_size,
                  text_color, TextAnchor::Start);
      x += table.columns[c];
    }
  }
  // The rules between the header and the rows, between rows and between columns, then the border
  // again over the row fills.
  std::string d;
  const double bottom = box.y + box.height;
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    const double rule_y = box.y + table.header_height + table.row_height * static_cast<double>(r);
    d += "M " + format_number(box.x) + " " + format_number(rule_y) + " H " + format_number(box.x + box.width) + " ";
  }
  double x = box.x;
  for (std::size_t c = 0; c + 1 < table.columns.size(); ++c) {
    x += table.columns[c];
    d += "M " + format_number(x) + " " + format_number(box.y + table.header_height) + " V " + format_number(bottom) + " ";
  }
  if (!d.empty()) d.pop_back();
  svg.start("path").attr("d", d).attr("fill", "none").attr("stroke", paint.stroke)
      .attr("stroke-width", kRuleWidth).empty();
  svg.start("rect").attr("x", box.x).attr("y", box.y).attr("width", box.width)
      .attr("height", box.height).attr("fill", "none").attr("stroke", paint.stroke)
      .attr("stroke-width", paint.stroke_width).empty();
}

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source, theme);
  if (!parsed) return tl::unexpected(parsed.error());
  const Diagram& diagram = *parsed;

  GraphDrawing graph;
  graph.direction = diagram.direction;
  for (const auto& entity : diagram.entities) {
    const StyleOverrides style = resolved_style(diagram.class_defs, entity.classes, entity.style);
    const double font_size = style.font_size.value_or(theme.font_size);
    Table table = table_of(Entity{entity.id, styled(entity.label, style), entity.attributes, {}, {}}, font_size);
    GraphBox box;
    box.id = entity.id;
    box.paint = Paint{style.fill.value_or(theme.node_fill), style.stroke.value_or(theme.node_border),
                      style.stroke_width.value_or(theme.stroke_width),
                      style.dash_array.value_or(std::vector<double>{})};
    box.font_size = font_size;
    box.text_color = style.text_color.value_or(theme.text_color);
    box.content_size = table.size;
    box.draw_content = [table = std::move(table), font_size, color = box.text_color, paint = box.paint,
                        odd = theme.background](SvgWriter& svg, const layout::Rect& placed) {
      draw_table(svg, table, placed, font_size, color, paint, odd);
    };
    graph.boxes.push_back(std::move(box));
  }
  for (const auto& relationship : diagram.relationships) {
    GraphEdge edge;
    edge.from = GraphEnd{false, relationship.from};
    edge.to = GraphEnd{false, relationship.to};
    edge.label_font_size = theme.label_font_size;
    edge.label = wrap_label(relationship.label, kEdgeLabelWrapWidth, edge.label_font_size);
    edge.label_color = theme.edge_label_text_color;
    edge.start = marker_shape(relationship.from_cardinality);
    edge.end = marker_shape(relationship.to_cardinality);
    edge.stroke = theme.line_color;
    edge.stroke_width = theme.stroke_width;
    if (!relationship.identifying) edge.dash_array = {kNonIdentifyingDash, kNonIdentifyingDash};
    graph.edges.push_back(std::move(edge));
  }

  SvgDocument document(theme, "er");
  const auto size = draw_graph(document, graph);
  if (!size) return tl::unexpected(size.error());
  return std::move(document).finish(size->width, size->height,
                                    diagram.accessibility.title.empty() ? diagram.title : diagram.accessibility.title,
                                    diagram.accessibility.description);
}

}  // namespace nimbet::mermaid::er
