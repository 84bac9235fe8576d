// Drawing an architecture diagram: every group (and the page) arranges what it holds directly,
// its services, junctions and child groups, on a grid of its own, each edge putting its far end
// on the side it names (a:R -- L:b puts b right of a; a:R -- B:b puts b right of and above a).
// Columns and rows take the size of their largest item, so groups enclose their members and
// nothing overlaps. Edges run from side to side with square bends, as Mermaid draws them.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "architecture/model.h"
#include "chart.h"
#include "diagrams.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid::architecture {
namespace {

constexpr double kIconSize = 80.0;
constexpr double kGroupIconSize = 30.0;
constexpr double kJunctionSize = 16.0;
constexpr double kCellGap = 80.0;          // between the items of a grid
constexpr double kGroupPadding = 30.0;     // a group's border to what it holds
constexpr double kTitleGap = 6.0;          // an icon to its title
constexpr double kTitleWrapWidth = 160.0;
// The icons' own colours, as Mermaid's built-in set draws them in every theme.
constexpr Color kIconFill{0x08, 0x7e, 0xbf, 0xff};
constexpr Color kIconInk{0xff, 0xff, 0xff, 0xff};

using Box = layout::Rect;
double cx(const Box& box) { return box.x + box.width / 2; }
double cy(const Box& box) { return box.y + box.height / 2; }

struct Point {
  double x, y;
};

struct Cell {
  int x = 0, y = 0;
  friend bool operator<(const Cell& a, const Cell& b) { return std::pair(a.x, a.y) < std::pair(b.x, b.y); }
};

Cell direction(Side side) {
  switch (side) {
    case Side::Left: return {-1, 0};
    case Side::Right: return {1, 0};
    case Side::Top: return {0, -1};
    case Side::Bottom: return {0, 1};
  }
  return {};
}

int sign(int v) { return (v > 0) - (v < 0); }

// Where the far end of an edge goes from its near end: towards the near side, away from the far
// one; opposite sides make a straight step, crossed sides a diagonal one.
Cell step(Side near, Side far) {
  const Cell a = direction(near), b = direction(far);
  Cell s{sign(a.x - b.x), sign(a.y - b.y)};
  if (s.x == 0 && s.y == 0) s = {0, 1};  // both ends on the same side: stack them
  return s;
}

// An item of a grid: a node or a group.
struct Item {
  bool group = false;
  std::size_t index = 0;
  friend bool operator==(const Item&, const Item&) = default;
};

struct Constraint {
  std::size_t from, to;  // positions in the container's item list
  Cell step;
};

class Layout {
 public:
  Layout(const Diagram& diagram, const DiagramTheme& theme) : diagram_(diagram), theme_(theme) {
    const std::size_t containers = diagram.groups.size() + 1;
    items_.resize(containers);
    constraints_.resize(containers);
    for (std::size_t g = 0; g < diagram.groups.size(); ++g) items_[slot(diagram.groups[g].parent)].push_back({true, g});
    for (std::size_t n = 0; n < diagram.nodes.size(); ++n) items_[slot(diagram.nodes[n].group)].push_back({false, n});
    for (const auto& edge : diagram.edges) add_constraint(edge);
    nodes_.resize(diagram.nodes.size());
    groups_.resize(diagram.groups.size());
    titles_.resize(diagram.nodes.size());
    font_ = theme.font_size;
    for (std::size_t n = 0; n < diagram.nodes.size(); ++n)
      titles_[n] = wrap_label(parse_label(diagram.nodes[n].title, font_), kTitleWrapWidth, font_);
  }

  Size place_page(double x, double y) { return place(std::nullopt, x, y); }

  const std::vector<Box>& nodes() const { return nodes_; }     // the icon (or junction) box
  const std::vector<Box>& groups() const { return groups_; }
  const std::vector<Label>& titles() const { return titles_; }
  double font() const { return font_; }

 private:
  static std::size_t slot(std::optional<std::size_t> group) { return group ? *group + 1 : 0; }

  std::vector<std::optional<std::size_t>> chain(std::optional<std::size_t> group) const {
    std::vector<std::optional<std::size_t>> out{group};
    while (group) {
      group = diagram_.groups[*group].parent;
      out.push_back(group);
    }
    return out;  // innermost first, the page (nullopt) last
  }

  // The item standing for node `n` in `container`: the node itself or the group of it there.
  Item item_in(std::size_t n, std::optional<std::size_t> container) const {
    Item item{false, n};
    std::optional<std::size_t> owner = diagram_.nodes[n].group;
    while (owner != container) {
      item = Item{true, *owner};
      owner = diagram_.groups[*owner].parent;
    }
    return item;
  }

  void add_constraint(const Edge& edge) {
    if (edge.from.node == edge.to.node) return;
    const auto a = chain(diagram_.nodes[edge.from.node].group);
    const auto b = chain(diagram_.nodes[edge.to.node].group);
    std::optional<std::size_t> common;
    for (const auto& candidate : a)
      if (std::find(b.begin(), b.end(), candidate) != b.end()) {
        common = candidate;
        break;
      }
    const Item from = item_in(edge.from.node, common), to = item_in(edge.to.node, common);
    if (from == to) return;
    auto& list = items_[slot(common)];
    const auto at = [&](const Item& item) { return static_cast<std::size_t>(std::find(list.begin(), list.end(), item) - list.begin()); };
    constraints_[slot(common)].push_back({at(from), at(to), step(edge.from.side, edge.to.side)});
  }

  Size item_size(const Item& item) const {
    if (item.group) return {groups_[item.index].width, groups_[item.index].height};
    if (diagram_.nodes[item.index].junction) return {kJunctionSize, kJunctionSize};
    const Size title = measure(titles_[item.index], font_);
    return {std::max(kIconSize, title.width), kIconSize + (title.height > 0 ? kTitleGap + title.height : 0)};
  }

  // Places what `container` holds with its top left corner at (x, y); returns its size.
  Size place(std::optional<std::size_t> container, double x, double y) {
    const auto& list = items_[slot(container)];
    if (list.empty()) return {0, 0};
    // Child groups first get their sizes (placed at the origin, moved below).
    for (const auto& item : list)
      if (item.group) place_group(item.index, 0, 0);
    const std::vector<Cell> cells = grid(slot(container), list.size());
    std::map<int, double> column_width, row_height;
    std::vector<Size> sizes;
    for (std::size_t i = 0; i < list.size(); ++i) {
      sizes.push_back(item_size(list[i]));
      column_width[cells[i].x] = std::max(column_width[cells[i].x], sizes[i].width);
      row_height[cells[i].y] = std::max(row_height[cells[i].y], sizes[i].height);
    }
    // Empty columns and rows between used ones keep a small width, so that diagonals still read.
    const int min_x = column_width.begin()->first, max_x = column_width.rbegin()->first;
    const int min_y = row_height.begin()->first, max_y = row_height.rbegin()->first;
    std::map<int, double> column_x, row_y;
    double cx = x;
    for (int c = min_x; c <= max_x; ++c) {
      const double w = column_width.count(c) ? column_width[c] : kIconSize;
      column_x[c] = cx;
      column_width[c] = w;
      cx += w + kCellGap;
    }
    double cy = y;
    for (int r = min_y; r <= max_y; ++r) {
      const double h = row_height.count(r) ? row_height[r] : kIconSize;
      row_y[r] = cy;
      row_height[r] = h;
      cy += h + kCellGap;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Cell c = cells[i];
      const double left = column_x[c.x] + (column_width[c.x] - sizes[i].width) / 2;
      // Icons of one row line up at the top, whatever their titles.
      const double top = row_y[c.y];
      if (list[i].group) {
        move_group(list[i].index, left - groups_[list[i].index].x, top - groups_[list[i].index].y);
      } else if (diagram_.nodes[list[i].index].junction) {
        // On the line through the middles of the row's icons.
        nodes_[list[i].index] = Box{column_x[c.x] + column_width[c.x] / 2 - kJunctionSize / 2,
                                    row_y[c.y] + std::min(kIconSize, row_height[c.y]) / 2 - kJunctionSize / 2,
                                    kJunctionSize, kJunctionSize};
      } else {
        nodes_[list[i].index] = Box{column_x[c.x] + column_width[c.x] / 2 - kIconSize / 2, top, kIconSize, kIconSize};
      }
    }
    return {cx - kCellGap - x, cy - kCellGap - y};
  }

  double group_header() const { return kGroupIconSize + 6; }

  void place_group(std::size_t g, double x, double y) {
    const Group& group = diagram_.groups[g];
    const Size inner = place(g, x + kGroupPadding, y + group_header() + kGroupPadding / 2);
    const double title_width = (group.icon.empty() ? 0 : kGroupIconSize + 6) + text_width(group.title, theme_.group_title_font_size);
    groups_[g] = Box{x, y, std::max(inner.width, title_width) + 2 * kGroupPadding,
                     group_header() + kGroupPadding / 2 + inner.height + kGroupPadding};
  }

  void move_group(std::size_t g, double dx, double dy) {
    groups_[g].x += dx;
    groups_[g].y += dy;
    for (const auto& item : items_[g + 1]) {
      if (item.group) {
        move_group(item.index, dx, dy);
      } else {
        nodes_[item.index].x += dx;
        nodes_[item.index].y += dy;
      }
    }
  }

  // Grid cells for the items of one container: each connected set from the first item an edge
  // names, breadth first along the edges in the order written, a taken cell pushing the newcomer
  // further the same way; the sets side by side, left to right.
  std::vector<Cell> grid(std::size_t container, std::size_t count) const {
    std::vector<std::optional<Cell>> cells(count);
    std::vector<std::vector<std::pair<std::size_t, Cell>>> next(count);
    std::vector<std::size_t> order;
    for (const auto& c : constraints_[container]) {
      next[c.from].push_back({c.to, c.step});
      next[c.to].push_back({c.from, Cell{-c.step.x, -c.step.y}});
      order.push_back(c.from);
    }
    for (std::size_t i = 0; i < count; ++i) order.push_back(i);
    int right = 0;  // first free column right of the sets placed so far
    for (const std::size_t first : order) {
      if (cells[first]) continue;
      std::set<Cell> local;
      std::vector<std::size_t> members{first};
      cells[first] = Cell{0, 0};
      local.insert({0, 0});
      for (std::size_t at = 0; at < members.size(); ++at) {
        const std::size_t i = members[at];
        for (const auto& [j, s] : next[i]) {
          if (cells[j]) continue;
          Cell c{cells[i]->x + s.x, cells[i]->y + s.y};
          while (local.count(c)) c = Cell{c.x + s.x, c.y + s.y};
          cells[j] = c;
          local.insert(c);
          members.push_back(j);
        }
      }
      int min_x = 0, max_x = 0, min_y = 0;
      for (const auto i : members) {
        min_x = std::min(min_x, cells[i]->x);
        max_x = std::max(max_x, cells[i]->x);
        min_y = std::min(min_y, cells[i]->y);
      }
      for (const auto i : members) cells[i] = Cell{cells[i]->x - min_x + right, cells[i]->y - min_y};
      right += max_x - min_x + 1;
    }
    std::vector<Cell> out;
    for (const auto& c : cells) out.push_back(*c);
    return out;
  }

  const Diagram& diagram_;
  const DiagramTheme& theme_;
  std::vector<std::vector<Item>> items_;             // per container: 0 the page, g + 1 group g
  std::vector<std::vector<Constraint>> constraints_;
  std::vector<Box> nodes_;
  std::vector<Box> groups_;
  std::vector<Label> titles_;
  double font_ = 14;
};

std::string d_of(const std::vector<Point>& points) {
  std::string d;
  for (std::size_t i = 0; i < points.size(); ++i) {
    d += i == 0 ? "M " : " L ";
    append_number(d, points[i].x);
    d += ' ';
    append_number(d, points[i].y);
  }
  return d;
}

// The glyph of a built-in icon in the box (x, y, s, s), drawn in `ink`; unknown names show a
// question mark, as Mermaid does for icons it cannot find.
void draw_glyph(SvgWriter& svg, std::string_view name, double x, double y, double s, Color ink) {
  const auto p = [&](double fx, double fy) {
    return format_number(x + fx * s) + " " + format_number(y + fy * s);
  };
  const auto stroke = [&](const std::string& d, double width) {
    svg.start("path").attr("d", d).attr("fill", "none").attr("stroke", ink).attr("stroke-width", width)
        .attr("stroke-linecap", "round").attr("stroke-linejoin", "round").empty();
  };
  const double w = std::max(1.0, s / 40);
  if (name == "cloud") {
    stroke("M " + p(0.28, 0.66) + " A " + format_number(s * 0.1) + " " + format_number(s * 0.1) + " 0 0 1 " + p(0.3, 0.46) +
               " A " + format_number(s * 0.16) + " " + format_number(s * 0.16) + " 0 0 1 " + p(0.6, 0.4) + " A " +
               format_number(s * 0.13) + " " + format_number(s * 0.13) + " 0 0 1 " + p(0.72, 0.66) + " Z",
           w * 1.5);
  } else if (name == "database") {
    const std::string rx = format_number(s * 0.25), ry = format_number(s * 0.08);
    stroke("M " + p(0.25, 0.27) + " A " + rx + " " + ry + " 0 0 1 " + p(0.75, 0.27) + " A " + rx + " " + ry + " 0 0 1 " +
               p(0.25, 0.27) + " L " + p(0.25, 0.73) + " A " + rx + " " + ry + " 0 0 0 " + p(0.75, 0.73) + " L " + p(0.75, 0.27),
           w * 1.5);
    for (const double band : {0.42, 0.57})
      stroke("M " + p(0.25, band) + " A " + rx + " " + ry + " 0 0 0 " + p(0.75, band), w * 1.5);
  } else if (name == "disk") {
    svg.start("rect").attr("x", x + 0.27 * s).attr("y", y + 0.2 * s).attr("width", 0.46 * s).attr("height", 0.6 * s)
        .attr("rx", 0.04 * s).attr("fill", "none").attr("stroke", ink).attr("stroke-width", w * 1.5).empty();
    svg.start("circle").attr("cx", x + 0.5 * s).attr("cy", y + 0.43 * s).attr("r", 0.13 * s).attr("fill", "none")
        .attr("stroke", ink).attr("stroke-width", w * 1.5).empty();
    svg.start("circle").attr("cx", x + 0.5 * s).attr("cy", y + 0.43 * s).attr("r", 0.04 * s).attr("fill", ink).empty();
    stroke("M " + p(0.47, 0.5) + " L " + p(0.4, 0.66), w * 3);
  } else if (name == "internet") {
    svg.start("circle").attr("cx", x + 0.5 * s).attr("cy", y + 0.5 * s).attr("r", 0.28 * s).attr("fill", "none")
        .attr("stroke", ink).attr("stroke-width", w * 1.5).empty();
    svg.start("ellipse").attr("cx", x + 0.5 * s).attr("cy", y + 0.5 * s).attr("rx", 0.12 * s).attr("ry", 0.28 * s)
        .attr("fill", "none").attr("stroke", ink).attr("stroke-width", w * 1.5).empty();
    stroke("M " + p(0.5, 0.22) + " L " + p(0.5, 0.78) + " M " + p(0.24, 0.4) + " L " + p(0.76, 0.4) + " M " + p(0.24, 0.6) +
               " L " + p(0.76, 0.6),
           w * 1.5);
  } else if (name == "server") {
    for (const double top : {0.22, 0.41, 0.6}) {
      svg.start("rect").attr("x", x + 0.22 * s).attr("y", y + top * s).attr("width", 0.56 * s).attr("height", 0.17 * s)
          .attr("rx", 0.03 * s).attr("fill", "none").attr("stroke", ink).attr("stroke-width", w * 1.5).empty();
      for (const double dot : {0.29, 0.35, 0.41})
        svg.start("circle").attr("cx", x + dot * s).attr("cy", y + (top + 0.085) * s).attr("r", 0.015 * s).attr("fill", ink).empty();
      stroke("M " + p(0.55, top + 0.085) + " L " + p(0.7, top + 0.085), w * 2);
    }
  } else if (!name.empty()) {
    draw_text(svg, x + s / 2, y + s / 2, "?", s * 0.6, ink);
  }
}

Point side_point(const Box& box, Side side, const Box& aligned) {
  switch (side) {
    case Side::Left: return {box.x, cy(aligned)};
    case Side::Right: return {box.x + box.width, cy(aligned)};
    case Side::Top: return {cx(aligned), box.y};
    case Side::Bottom: return {cx(aligned), box.y + box.height};
  }
  return {cx(box), cy(box)};
}

bool horizontal(Side side) { return side == Side::Left || side == Side::Right; }

}  // namespace

Placement place(const Diagram& diagram, const DiagramTheme& theme) {
  Layout layout(diagram, theme);
  const Size page = layout.place_page(0, 0);
  return Placement{layout.nodes(), layout.groups(), page.width, page.height};
}

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source);
  if (!parsed) return tl::unexpected(parsed.error());
  const Diagram& diagram = *parsed;
  SvgDocument document(theme, "architecture");
  SvgWriter& svg = document.body();
  const double top = title_height(diagram.title, theme.title_font_size);
  Layout layout(diagram, theme);
  const Size page = layout.place_page(0, top);
  const auto& nodes = layout.nodes();
  const auto& groups = layout.groups();

  svg.group("groups").open();
  for (std::size_t g = 0; g < diagram.groups.size(); ++g) {
    const Group& group = diagram.groups[g];
    const Box& box = groups[g];
    svg.group("group").attr("data-id", group.id).open();
    svg.start("rect").attr("x", box.x).attr("y", box.y).attr("width", box.width).attr("height", box.height)
        .attr("fill", theme.group_fill).attr("stroke", theme.group_border).attr("stroke-width", theme.stroke_width)
        .attr("stroke-dasharray", "8 4").empty();
    double title_x = box.x + 6;
    if (!group.icon.empty()) {
      svg.start("rect").attr("x", box.x + 1).attr("y", box.y + 1).attr("width", kGroupIconSize).attr("height", kGroupIconSize)
          .attr("fill", kIconFill).empty();
      draw_glyph(svg, group.icon, box.x + 1, box.y + 1, kGroupIconSize, kIconInk);
      title_x = box.x + kGroupIconSize + 6;
    }
    draw_text(svg, title_x, box.y + 1 + kGroupIconSize / 2, group.title, theme.group_title_font_size, theme.group_title_color,
              TextAnchor::Start);
    svg.end("g");
  }
  svg.end("g");

  double right = page.width, bottom = top + page.height;
  const double stroke = theme.stroke_width * 2;
  const double caption = theme.tiny_font_size;
  svg.group("edges").open();
  for (const auto& edge : diagram.edges) {
    // Edges meet at a junction's middle, and at the side of a service or of its group.
    const auto end_point = [&](const EdgeEnd& end) -> Point {
      const Box& node = nodes[end.node];
      if (end.group) return side_point(groups[*diagram.nodes[end.node].group], end.side, node);
      if (diagram.nodes[end.node].junction) return {cx(node), cy(node)};
      return side_point(node, end.side, node);
    };
    Point a = end_point(edge.from);
    Point b = end_point(edge.to);
    // Arrow heads end on the side; the line stops short of them.
    const double head = marker_length(MarkerShape::Arrow);
    const auto shorten = [&](Point& p, Side side) {
      const Cell d = direction(side);
      p.x += d.x * head;
      p.y += d.y * head;
    };
    if (edge.from.arrow) shorten(a, edge.from.side);
    if (edge.to.arrow) shorten(b, edge.to.side);
    std::vector<Point> points{a};
    const bool ha = horizontal(edge.from.side), hb = horizontal(edge.to.side);
    if (ha && hb && a.y != b.y) {
      const double mx = (a.x + b.x) / 2;
      points.push_back({mx, a.y});
      points.push_back({mx, b.y});
    } else if (!ha && !hb && a.x != b.x) {
      const double my = (a.y + b.y) / 2;
      points.push_back({a.x, my});
      points.push_back({b.x, my});
    } else if (ha && !hb) {
      points.push_back({b.x, a.y});
    } else if (!ha && hb) {
      points.push_back({a.x, b.y});
    }
    points.push_back(b);
    svg.group("edge").attr("data-from", diagram.nodes[edge.from.node].id).attr("data-to", diagram.nodes[edge.to.node].id).open();
    svg.start("path").attr("d", d_of(points)).attr("fill", "none").attr("stroke", theme.line_color).attr("stroke-width", stroke);
    const std::string marker = document.marker(MarkerShape::Arrow, theme.line_color);
    if (edge.from.arrow) svg.attr("marker-start", marker);
    if (edge.to.arrow) svg.attr("marker-end", marker);
    svg.empty();
    if (!edge.title.empty()) {
      // The caption sits at the middle of the line's length.
      double length = 0;
      for (std::size_t i = 1; i < points.size(); ++i) length += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
      double remaining = length / 2;
      Point middle = points.front();
      for (std::size_t i = 1; i < points.size(); ++i) {
        const double piece = std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
        if (piece >= remaining && piece > 0) {
          const double t = remaining / piece;
          middle = {points[i - 1].x + (points[i].x - points[i - 1].x) * t, points[i - 1].y + (points[i].y - points[i - 1].y) * t};
          break;
        }
        remaining -= piece;
      }
      const Label label = wrap_label(parse_label(edge.title, caption), kEdgeLabelWrapWidth, caption);
      const Size size = measure(label, caption);
      svg.start("rect").attr("x", middle.x - size.width / 2 - 2).attr("y", middle.y - size.height / 2)
          .attr("width", size.width + 4).attr("height", size.height).attr("fill", theme.edge_label_background).empty();
      draw_label(svg, label, middle.x, middle.y, caption, theme.edge_label_text_color);
      right = std::max(right, middle.x + size.width / 2 + 2);
    }
    svg.end("g");
  }
  svg.end("g");

  svg.group("services").open();
  for (std::size_t n = 0; n < diagram.nodes.size(); ++n) {
    const Node& node = diagram.nodes[n];
    const Box& box = nodes[n];
    if (node.junction) {
      svg.group("junction").attr("data-id", node.id).open();
      svg.start("circle").attr("cx", cx(box)).attr("cy", cy(box)).attr("r", stroke / 2).attr("fill", theme.line_color).empty();
      svg.end("g");
      continue;
    }
    svg.group("service").attr("data-id", node.id).open();
    svg.start("rect").attr("x", box.x).attr("y", box.y).attr("width", box.width).attr("height", box.height)
        .attr("fill", kIconFill).empty();
    if (!node.icon_text.empty()) {
      const Label text = wrap_label(parse_label(node.icon_text, layout.font()), kIconSize - 8, layout.font());
      draw_label(svg, text, cx(box), cy(box), layout.font(), kIconInk);
    } else {
      draw_glyph(svg, node.icon, box.x, box.y, box.width, kIconInk);
    }
    const Label& title = layout.titles()[n];
    const Size size = measure(title, layout.font());
    draw_label(svg, title, cx(box), box.y + box.height + kTitleGap + size.height / 2, layout.font(), theme.text_color);
    bottom = std::max(bottom, box.y + box.height + kTitleGap + size.height);
    svg.end("g");
  }
  svg.end("g");

  const double width = std::max(right, text_width(diagram.title, theme.title_font_size));
  draw_title(svg, width / 2, diagram.title, theme.title_font_size, theme.text_color);
  const auto& accessibility = diagram.accessibility;
  const std::string& title = !accessibility.title.empty() ? accessibility.title : diagram.title;
  return std::move(document).finish(width, bottom, title, accessibility.description);
}

}  // namespace nimbet::mermaid::architecture
