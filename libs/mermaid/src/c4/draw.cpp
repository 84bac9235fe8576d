// Drawing a C4 diagram as Mermaid lays one out: no graph layout, but the order written. Each
// boundary (and the page itself) holds its elements in rows of `shapes_in_row`, then its nested
// boundaries in rows of `boundaries_in_row`, each sized to what it holds. Elements are C4's
// fixed-colour boxes (people with a head, cylinders for stores, pipes for queues, external ones
// grey); relationships run straight from border to border, every one after the first gently
// curved so that lines between the same rows stay apart.
#include <algorithm>
#include <cmath>

#include "c4/model.h"
#include "chart.h"
#include "diagrams.h"
#include "style.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid::c4 {
namespace {

// Mermaid's measures of a C4 drawing.
constexpr double kShapeWidth = 216.0;
constexpr double kShapeMinHeight = 60.0;
constexpr double kShapePadding = 20.0;       // text to a shape's side
constexpr double kShapeGap = 100.0;          // between shapes of a row, and between rows
constexpr double kBoundaryPadding = 50.0;    // a boundary's border to what it holds
constexpr double kBoundaryGap = 50.0;        // between boundaries side by side
constexpr double kHeadRadius = 30.0;         // a person's head
constexpr double kHeadOverlap = 12.0;        // of the head over the body
constexpr double kCylinderCap = 10.0;        // the half-height of a store's lid
constexpr double kPipeCap = 8.0;             // the half-width of a queue's end
constexpr double kTextGap = 4.0;             // between the lines of text of a shape

struct ElementColours {
  Color fill;
  Color border;
};

constexpr Color rgb(unsigned value) {
  return Color{static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
               static_cast<std::uint8_t>(value), 0xff};
}

// C4's own colours, the same in every theme: darker for people, lighter down to components,
// grey for what lies outside the system described.
ElementColours element_colours(const Element& element) {
  switch (element.family) {
    case Family::Person: return element.external ? ElementColours{rgb(0x686868), rgb(0x8a8a8a)} : ElementColours{rgb(0x08427b), rgb(0x073b6f)};
    case Family::System: return element.external ? ElementColours{rgb(0x999999), rgb(0x8a8a8a)} : ElementColours{rgb(0x1168bd), rgb(0x3c7fc0)};
    case Family::Container: return element.external ? ElementColours{rgb(0xb3b3b3), rgb(0xa6a6a6)} : ElementColours{rgb(0x438dd5), rgb(0x3c7fc0)};
    case Family::Component: return element.external ? ElementColours{rgb(0xcccccc), rgb(0xbfbfbf)} : ElementColours{rgb(0x85bbf0), rgb(0x78a8d8)};
  }
  return {};
}

std::string type_line(const Element& element) {
  std::string kind;
  switch (element.family) {
    case Family::Person: kind = "Person"; break;
    case Family::System: kind = "Software System"; break;
    case Family::Container: kind = "Container"; break;
    case Family::Component: kind = "Component"; break;
  }
  if (!element.technology.empty()) kind += ": " + element.technology;
  return "[" + kind + "]";
}

Label bold(Label label) {
  for (auto& line : label.lines)
    for (auto& run : line.runs) run.bold = true;
  return label;
}

Label italic(Label label) {
  for (auto& line : label.lines)
    for (auto& run : line.runs) run.italic = true;
  return label;
}

using Box = layout::Rect;

// The texts of an element, wrapped, and the size of the shape around them.
struct ElementText {
  Label label, type, description;
  double label_font, type_font, description_font;
  double text_height = 0;
  double width = kShapeWidth;
  double height = kShapeMinHeight;   // the whole shape, a person's head included
  double body_top = 0;               // where the body begins below the shape's top
};

double block_height(const Label& label, double font) { return measure(label, font).height; }

ElementText element_text(const Element& element, const DiagramTheme& theme) {
  ElementText t;
  t.label_font = theme.font_size;
  t.type_font = theme.small_font_size;
  t.description_font = theme.label_font_size;
  const double wrap = kShapeWidth - 2 * kShapePadding;
  t.label = bold(wrap_label(parse_label(element.label, t.label_font), wrap, t.label_font));
  t.type = wrap_label(plain_label(type_line(element)), wrap, t.type_font);
  t.description = wrap_label(parse_label(element.description, t.description_font), wrap, t.description_font);
  double widest = 0;
  for (const auto& [label, font] : {std::pair{&t.label, t.label_font}, {&t.type, t.type_font}, {&t.description, t.description_font}})
    widest = std::max(widest, measure(*label, font).width);
  t.width = std::max(kShapeWidth, widest + 2 * kShapePadding);
  t.text_height = block_height(t.label, t.label_font) + block_height(t.type, t.type_font);
  if (!t.description.empty()) t.text_height += kTextGap + block_height(t.description, t.description_font);
  double body = std::max(kShapeMinHeight, t.text_height + 2 * kShapePadding - 10);
  if (element.form == Form::Database) body += 2 * kCylinderCap;
  if (element.form == Form::Queue) t.width += 2 * kPipeCap;
  if (element.family == Family::Person) t.body_top = 2 * kHeadRadius - kHeadOverlap;
  t.height = t.body_top + body;
  return t;
}

struct BoundaryText {
  Label label, type, description;
  double label_font, type_font, description_font;
  double height = 0;   // of the title block
  double width = 0;
};

BoundaryText boundary_text(const Boundary& boundary, const DiagramTheme& theme) {
  BoundaryText t;
  t.label_font = theme.font_size + 2;
  t.type_font = theme.font_size;
  t.description_font = theme.label_font_size;
  t.label = bold(parse_label(boundary.label, t.label_font));
  if (!boundary.type.empty()) t.type = plain_label("[" + boundary.type + "]");
  t.description = wrap_label(parse_label(boundary.description, t.description_font), kShapeWidth, t.description_font);
  t.height = 8 + block_height(t.label, t.label_font) + block_height(t.type, t.type_font) +
             block_height(t.description, t.description_font);
  t.width = std::max({measure(t.label, t.label_font).width, measure(t.type, t.type_font).width,
                      measure(t.description, t.description_font).width});
  return t;
}

class Layout {
 public:
  Layout(const Diagram& diagram, const DiagramTheme& theme) : diagram_(diagram) {
    for (const auto& element : diagram.elements) texts_.push_back(element_text(element, theme));
    for (const auto& boundary : diagram.boundaries) titles_.push_back(boundary_text(boundary, theme));
    elements_.resize(diagram.elements.size());
    boundaries_.resize(diagram.boundaries.size());
    members_.resize(diagram.boundaries.size() + 1);
    children_.resize(diagram.boundaries.size() + 1);
    for (std::size_t e = 0; e < diagram.elements.size(); ++e) members_[slot(diagram.elements[e].boundary)].push_back(e);
    for (std::size_t b = 0; b < diagram.boundaries.size(); ++b) children_[slot(diagram.boundaries[b].parent)].push_back(b);
  }

  // Places what the page holds from (x, y); returns the size it takes.
  Size place_page(double x, double y) { return place_content(std::nullopt, x, y); }

  const std::vector<Box>& elements() const { return elements_; }
  const std::vector<Box>& boundaries() const { return boundaries_; }
  const std::vector<ElementText>& texts() const { return texts_; }
  const std::vector<BoundaryText>& titles() const { return titles_; }

 private:
  static std::size_t slot(std::optional<std::size_t> boundary) { return boundary ? *boundary + 1 : 0; }

  // The elements of `owner` in rows, then its boundaries in rows, from (x, y).
  Size place_content(std::optional<std::size_t> owner, double x, double y) {
    double width = 0, height = 0;
    const auto& members = members_[slot(owner)];
    double row_y = y;
    for (std::size_t first = 0; first < members.size(); first += diagram_.shapes_in_row) {
      const std::size_t last = std::min(members.size(), first + diagram_.shapes_in_row);
      double cx = x, row_height = 0;
      for (std::size_t i = first; i < last; ++i) {
        const ElementText& t = texts_[members[i]];
        elements_[members[i]] = Box{cx, row_y, t.width, t.height};
        cx += t.width + kShapeGap;
        row_height = std::max(row_height, t.height);
      }
      width = std::max(width, cx - kShapeGap - x);
      row_y += row_height + kShapeGap;
      height = row_y - kShapeGap - y;
    }
    const auto& children = children_[slot(owner)];
    double boundary_y = members.empty() ? y : y + height + kShapeGap / 2;
    for (std::size_t first = 0; first < children.size(); first += diagram_.boundaries_in_row) {
      const std::size_t last = std::min(children.size(), first + diagram_.boundaries_in_row);
      double bx = x, row_height = 0;
      for (std::size_t i = first; i < last; ++i) {
        const Size size = place_boundary(children[i], bx, boundary_y);
        bx += size.width + kBoundaryGap;
        row_height = std::max(row_height, size.height);
      }
      width = std::max(width, bx - kBoundaryGap - x);
      boundary_y += row_height + kBoundaryGap;
      height = boundary_y - kBoundaryGap - y;
    }
    return {width, height};
  }

  Size place_boundary(std::size_t b, double x, double y) {
    const BoundaryText& title = titles_[b];
    const Size inner = place_content(b, x + kBoundaryPadding, y + title.height + kBoundaryPadding / 2);
    Box box{x, y, std::max(inner.width, title.width) + 2 * kBoundaryPadding,
            title.height + kBoundaryPadding / 2 + inner.height + kBoundaryPadding};
    if (inner.width == 0 && inner.height == 0) box.height = title.height + kBoundaryPadding;
    // Centre the contents under a title wider than they are.
    if (title.width > inner.width) shift(b, (title.width - inner.width) / 2);
    boundaries_[b] = box;
    return {box.width, box.height};
  }

  void shift(std::size_t b, double dx) {
    for (const auto e : members_[b + 1]) elements_[e].x += dx;
    for (const auto c : children_[b + 1]) {
      boundaries_[c].x += dx;
      shift(c, dx);
    }
  }

  const Diagram& diagram_;
  std::vector<ElementText> texts_;
  std::vector<BoundaryText> titles_;
  std::vector<Box> elements_;
  std::vector<Box> boundaries_;
  std::vector<std::vector<std::size_t>> members_;   // per owner: slot 0 the page, b + 1 boundary b
  std::vector<std::vector<std::size_t>> children_;
};

std::string d_of(std::initializer_list<std::pair<const char*, std::vector<double>>> parts) {
  std::string d;
  for (const auto& [command, numbers] : parts) {
    if (!d.empty()) d += ' ';
    d += command;
    for (const double n : numbers) {
      d += ' ';
      append_number(d, n);
    }
  }
  return d;
}

void draw_element(SvgWriter& svg, const Element& element, const ElementText& t, const Box& box) {
  const ElementColours base = element_colours(element);
  const Color fill = element.colours.fill.value_or(base.fill);
  const Color border = element.colours.border.value_or(base.border);
  const Color text = element.colours.text.value_or(rgb(0xffffff));
  svg.group("element").attr("data-id", element.id).open();
  const double top = box.y + t.body_top, height = box.height - t.body_top;
  switch (element.form) {
    case Form::Box: {
      const double radius = element.family == Family::Person ? 24.0 : 8.0;
      svg.start("rect").attr("x", box.x).attr("y", top).attr("width", box.width).attr("height", height)
          .attr("rx", radius).attr("fill", fill).attr("stroke", border).attr("stroke-width", 1.0).empty();
      break;
    }
    case Form::Database: {
      const double rx = box.width / 2, ry = kCylinderCap, x = box.x, bottom = top + height;
      svg.start("path").attr("d", d_of({{"M", {x, top + ry}}, {"A", {rx, ry, 0, 0, 1, x + box.width, top + ry}},
                                          {"L", {x + box.width, bottom - ry}}, {"A", {rx, ry, 0, 0, 1, x, bottom - ry}}, {"Z", {}}}))
          .attr("fill", fill).attr("stroke", border).attr("stroke-width", 1.0).empty();
      svg.start("path").attr("d", d_of({{"M", {x, top + ry}}, {"A", {rx, ry, 0, 0, 0, x + box.width, top + ry}}}))
          .attr("fill", "none").attr("stroke", border).attr("stroke-width", 1.0).empty();
      break;
    }
    case Form::Queue: {
      const double rx = kPipeCap, ry = height / 2, x = box.x, right = box.x + box.width;
      svg.start("path").attr("d", d_of({{"M", {x + rx, top}}, {"L", {right - rx, top}}, {"A", {rx, ry, 0, 0, 1, right - rx, top + height}},
                                          {"L", {x + rx, top + height}}, {"A", {rx, ry, 0, 0, 1, x + rx, top}}, {"Z", {}}}))
          .attr("fill", fill).attr("stroke", border).attr("stroke-width", 1.0).empty();
      svg.start("path").attr("d", d_of({{"M", {right - rx, top}}, {"A", {rx, ry, 0, 0, 0, right - rx, top + height}}}))
          .attr("fill", "none").attr("stroke", border).attr("stroke-width", 1.0).empty();
      break;
    }
  }
  if (element.family == Family::Person)
    svg.start("circle").attr("cx", box.x + box.width / 2).attr("cy", box.y + kHeadRadius).attr("r", kHeadRadius)
        .attr("fill", fill).attr("stroke", border).attr("stroke-width", 1.0).empty();
  const double centre = box.x + box.width / 2;
  const double lid = element.form == Form::Database ? 2 * kCylinderCap : 0;
  double y = top + lid + (height - lid - t.text_height) / 2;
  const auto put = [&](const Label& label, double font) {
    const double h = block_height(label, font);
    draw_label(svg, label, centre, y + h / 2, font, text);
    y += h;
  };
  put(t.label, t.label_font);
  put(t.type, t.type_font);
  if (!t.description.empty()) {
    y += kTextGap;
    put(t.description, t.description_font);
  }
  svg.end("g");
}

void draw_boundary(SvgWriter& svg, const Boundary& boundary, const BoundaryText& t, const Box& box, const DiagramTheme& theme) {
  const bool node = boundary.kind == BoundaryKind::Node || boundary.kind == BoundaryKind::NodeLeft ||
                    boundary.kind == BoundaryKind::NodeRight;
  svg.group("boundary").attr("data-id", boundary.id).open();
  svg.start("rect").attr("x", box.x).attr("y", box.y).attr("width", box.width).attr("height", box.height)
      .attr("rx", 2.5).attr("fill", boundary.colours.fill.value_or(Color{0, 0, 0, 0}))
      .attr("stroke", boundary.colours.border.value_or(theme.group_border)).attr("stroke-width", 1.0);
  // Deployment nodes are solid; the other boundaries are drawn dashed, as in C4.
  if (!node) svg.attr("stroke-dasharray", "7 7");
  svg.empty();
  const Color colour = boundary.colours.text.value_or(theme.group_title_color);
  double y = box.y + 8;
  const auto put = [&](const Label& label, double font) {
    const double h = block_height(label, font);
    draw_label(svg, label, box.x + box.width / 2, y + h / 2, font, colour);
    y += h;
  };
  put(t.label, t.label_font);
  put(t.type, t.type_font);
  put(t.description, t.description_font);
  svg.end("g");
}

struct Point {
  double x, y;
};

// Where the segment from the centre of `box` towards `towards` leaves the box.
Point border_point(const Box& box, Point towards) {
  const Point c{box.x + box.width / 2, box.y + box.height / 2};
  const double dx = towards.x - c.x, dy = towards.y - c.y;
  if (dx == 0 && dy == 0) return c;
  const double sx = dx == 0 ? INFINITY : (box.width / 2) / std::abs(dx);
  const double sy = dy == 0 ? INFINITY : (box.height / 2) / std::abs(dy);
  const double s = std::min(sx, sy);
  return {c.x + dx * s, c.y + dy * s};
}

}  // namespace

Placement place(const Diagram& diagram, const DiagramTheme& theme) {
  Layout layout(diagram, theme);
  const Size page = layout.place_page(0, 0);
  return Placement{layout.elements(), layout.boundaries(), page.width, page.height};
}

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source);
  if (!parsed) return tl::unexpected(parsed.error());
  const Diagram& diagram = *parsed;
  SvgDocument document(theme, "c4");
  SvgWriter& svg = document.body();
  const double top = title_height(diagram.title, theme.title_font_size);

  Layout layout(diagram, theme);
  const Size page = layout.place_page(0, top + (diagram.title.empty() ? 0 : 10));
  const auto& elements = layout.elements();
  const auto& boundaries = layout.boundaries();

  // Outer boundaries first, so that inner ones and the elements lie over them.
  svg.group("boundaries").open();
  for (std::size_t b = 0; b < diagram.boundaries.size(); ++b)
    draw_boundary(svg, diagram.boundaries[b], layout.titles()[b], boundaries[b], theme);
  svg.end("g");
  svg.group("elements").open();
  for (std::size_t e = 0; e < diagram.elements.size(); ++e)
    draw_element(svg, diagram.elements[e], layout.texts()[e], elements[e]);
  svg.end("g");

  // Relationships over the shapes, with their texts over the lines.
  double right = page.width, bottom = top + page.height;
  const double font = theme.label_font_size;
  svg.group("relationships").open();
  for (std::size_t r = 0; r < diagram.rels.size(); ++r) {
    const Rel& rel = diagram.rels[r];
    // A person is met at its body, or at its head when the line comes from above.
    const auto body = [&](const End& end) {
      if (end.boundary) return boundaries[end.index];
      Box box = elements[end.index];
      const double head = layout.texts()[end.index].body_top;
      box.y += head;
      box.height -= head;
      return box;
    };
    const auto meet = [&](const End& end, const Box& box, Point towards) {
      Point p = border_point(box, towards);
      if (!end.boundary && diagram.elements[end.index].family == Family::Person) {
        const double head_x = box.x + box.width / 2, head_y = box.y - layout.texts()[end.index].body_top + kHeadRadius;
        const double dx = p.x - head_x;
        if (p.y <= box.y && std::abs(dx) < kHeadRadius) p.y = head_y - std::sqrt(kHeadRadius * kHeadRadius - dx * dx);
      }
      return p;
    };
    const Box from = body(rel.from), to = body(rel.to);
    const Point from_centre{from.x + from.width / 2, from.y + from.height / 2};
    const Point to_centre{to.x + to.width / 2, to.y + to.height / 2};
    const Point start = meet(rel.from, from, to_centre);
    const Point end = meet(rel.to, to, from_centre);
    const Color line = rel.line_colour.value_or(theme.line_color);
    const Color text = rel.text_colour.value_or(theme.face_detail_color);
    svg.group("relationship").attr("data-from", rel.from.boundary ? diagram.boundaries[rel.from.index].id : diagram.elements[rel.from.index].id)
        .attr("data-to", rel.to.boundary ? diagram.boundaries[rel.to.index].id : diagram.elements[rel.to.index].id).open();
    const double dx = end.x - start.x, dy = end.y - start.y;
    std::string d = d_of({{"M", {start.x, start.y}}});
    if (r == 0) d += " " + d_of({{"L", {end.x, end.y}}});
    else d += " " + d_of({{"Q", {start.x + dx / 4, start.y + dy / 2, end.x, end.y}}});
    svg.start("path").attr("d", d).attr("fill", "none").attr("stroke", line).attr("stroke-width", 1.0);
    const std::string marker = document.marker(MarkerShape::Arrow, line);
    if (rel.kind != RelKind::Back) svg.attr("marker-end", marker);
    if (rel.kind == RelKind::BiRel || rel.kind == RelKind::Back) svg.attr("marker-start", marker);
    svg.empty();
    std::string words = rel.label;
    if (diagram.variant == Variant::Dynamic) words = std::to_string(r + 1) + ": " + words;
    const Label label = wrap_label(parse_label(words, font), kEdgeLabelWrapWidth, font);
    const double mx = (start.x + end.x) / 2 + rel.offset_x, my = (start.y + end.y) / 2 + rel.offset_y;
    const double label_height = block_height(label, font);
    const Label technology = rel.technology.empty() ? Label{} : italic(plain_label("[" + rel.technology + "]"));
    Size extent = measure(label, font);
    extent.width = std::max(extent.width, measure(technology, font).width);
    extent.height += block_height(technology, font);
    // A light box behind the texts keeps them readable over lines and shapes.
    if (extent.width > 0)
      svg.start("rect").attr("x", mx - extent.width / 2 - 2).attr("y", my - label_height / 2).attr("width", extent.width + 4)
          .attr("height", extent.height).attr("fill", theme.edge_label_background).empty();
    draw_label(svg, label, mx, my, font, text);
    if (!technology.empty()) draw_label(svg, technology, mx, my + label_height / 2 + font * kLineHeight / 2, font, text);
    right = std::max(right, mx + extent.width / 2);
    bottom = std::max(bottom, my + extent.height);
    svg.end("g");
  }
  svg.end("g");

  const double width = std::max(right, text_width(diagram.title, theme.title_font_size));
  draw_title(svg, width / 2, diagram.title, theme.title_font_size, theme.text_color);
  const auto& accessibility = diagram.accessibility;
  const std::string& title = !accessibility.title.empty() ? accessibility.title : diagram.title;
  return std::move(document).finish(width, bottom, title, accessibility.description);
}

}  // namespace nimbet::mermaid::c4
