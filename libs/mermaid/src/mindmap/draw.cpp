// Drawing a mind map: the root in the middle, its branches shared between its right and its left
// so that both sides are about as tall, and each subtree stacked in a band of its own that no
// other subtree enters, so that nothing overlaps. Children stand in a column beside their parent,
// joined by curves that thin with depth; each branch takes its palette colour.
#include <algorithm>
#include <cmath>
#include <functional>

#include "diagrams.h"
#include "mindmap/model.h"
#include "palette.h"
#include "shapes.h"
#include "style.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid::mindmap {
namespace {

// Mermaid sets node texts at most this wide; Markdown strings are already wrapped to it.
constexpr double kTextWidth = kMarkdownWrapWidth;
constexpr double kPadX = 20.0, kPadY = 8.0;
constexpr double kColumnGap = 50.0;      // between a parent and its column of children
constexpr double kRootGap = 70.0;        // between the root and its branches
constexpr double kRowGap = 14.0;         // between bands stacked in a column

Shape kit_shape(NodeShape shape) {
  switch (shape) {
    case NodeShape::Circle: return Shape::Circle;
    case NodeShape::Bang: return Shape::Bang;
    case NodeShape::Cloud: return Shape::Cloud;
    case NodeShape::Hexagon: return Shape::Hexagon;
    case NodeShape::Rounded: return Shape::Round;
    case NodeShape::Default:
    case NodeShape::Square: break;
  }
  return Shape::Rectangle;
}

Label label_of(const Node& node, double font) {
  return wrap_label(parse_label(node.text, font), kTextWidth, font);
}

layout::Size size_of(const Node& node, const Label& label, double font) {
  Size text = measure(label, font);
  text.height = std::max(text.height, font * kLineHeight);
  switch (node.shape) {
    case NodeShape::Default:
    case NodeShape::Square:
    case NodeShape::Rounded: return {text.width + 2 * kPadX, text.height + 2 * kPadY};
    default: return shape_size(kit_shape(node.shape), text);
  }
}

struct Placer {
  const Mindmap& mindmap;
  std::vector<layout::Size> sizes;
  std::vector<double> bands;  // the height of each subtree's band
  Placement placement;

  double band(std::size_t n) {
    double children = 0;
    for (std::size_t c : mindmap.nodes[n].children) children += band(c) + kRowGap;
    if (!mindmap.nodes[n].children.empty()) children -= kRowGap;
    return bands[n] = std::max(sizes[n].height, children);
  }

  // Places `n` in the band that begins at `top`, its inner side at `inner` (its left edge when
  // `right`, its right edge otherwise).
  void put(std::size_t n, double top, double inner, bool right, std::size_t branch) {
    const auto& size = sizes[n];
    const double x = right ? inner : inner - size.width;
    placement.boxes[n] = layout::Rect{x, top + (bands[n] - size.height) / 2, size.width, size.height};
    placement.branch[n] = branch;
    column(n, right ? x + size.width + kColumnGap : x - kColumnGap, right, branch, top);
  }

  // Stacks the children of `n` in its band, centred on it.
  void column(std::size_t n, double inner, bool right, std::size_t branch, double top) {
    const auto& children = mindmap.nodes[n].children;
    double height = 0;
    for (std::size_t c : children) height += bands[c] + kRowGap;
    double y = top + (bands[n] - (height - kRowGap)) / 2;
    for (std::size_t c : children) {
      put(c, y, inner, right, branch);
      y += bands[c] + kRowGap;
    }
  }
};

}  // namespace

Placement place(const Mindmap& mindmap, const DiagramTheme& theme) {
  const double font = theme.font_size;
  Placer placer{mindmap, {}, std::vector<double>(mindmap.nodes.size()), {}};
  for (const auto& node : mindmap.nodes) placer.sizes.push_back(size_of(node, label_of(node, font), font));
  placer.placement.boxes.resize(mindmap.nodes.size());
  placer.placement.branch.resize(mindmap.nodes.size());
  if (mindmap.nodes.empty()) return std::move(placer.placement);
  const auto& root = mindmap.nodes[0];
  const auto& branches = root.children;
  double total = 0;
  for (std::size_t c : branches) total += placer.band(c) + kRowGap;
  // The first branches go right, top to bottom; the rest go left, bottom to top, so that reading
  // round the root clockwise follows the text. The cut balances the two sides' heights.
  std::size_t cut = 0;
  double right_height = 0, best = total;
  for (std::size_t k = 0; k <= branches.size(); ++k) {
    const double difference = std::abs(total - 2 * right_height);
    if (difference < best || k == 0) best = difference, cut = k;
    if (k < branches.size()) right_height += placer.bands[branches[k]] + kRowGap;
  }
  if (branches.size() == 1) cut = 1;
  const layout::Size root_size = placer.sizes[0];
  placer.placement.boxes[0] = layout::Rect{-root_size.width / 2, -root_size.height / 2, root_size.width, root_size.height};
  const auto side_height = [&](std::size_t from, std::size_t to) {
    double height = 0;
    for (std::size_t k = from; k < to; ++k) height += placer.bands[branches[k]] + kRowGap;
    return std::max(0.0, height - kRowGap);
  };
  double y = -side_height(0, cut) / 2;
  for (std::size_t k = 0; k < cut; ++k) {
    placer.put(branches[k], y, root_size.width / 2 + kRootGap, true, k);
    y += placer.bands[branches[k]] + kRowGap;
  }
  y = -side_height(cut, branches.size()) / 2;
  for (std::size_t k = branches.size(); k-- > cut;) {
    placer.put(branches[k], y, -root_size.width / 2 - kRootGap, false, k);
    y += placer.bands[branches[k]] + kRowGap;
  }
  return std::move(placer.placement);
}

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source);
  if (!parsed) return tl::unexpected(parsed.error());
  const Mindmap& mindmap = *parsed;
  const double font = theme.font_size;
  const Placement placement = place(mindmap, theme);
  double left = 0, top = 0, right = 0, bottom = 0;
  for (const auto& box : placement.boxes) {
    left = std::min(left, box.x), top = std::min(top, box.y);
    right = std::max(right, box.x + box.width), bottom = std::max(bottom, box.y + box.height);
  }
  const auto palette = chart_palette(theme);
  const auto fill_of = [&](std::size_t n) {
    return placement.branch[n] ? palette_color(palette, *placement.branch[n]) : theme.node_fill;
  };
  // Lines and outlines a shade darker than the fills, so that they show on the background.
  const auto ink_of = [&](std::size_t n) {
    if (!placement.branch[n]) return theme.node_border;
    const Color line = theme.line_color;
    return composite_over(Color{line.r, line.g, line.b, 0x50}, fill_of(n));
  };

  SvgDocument document(theme, "mindmap");
  SvgWriter& svg = document.body();
  svg.start("g").attr("transform", "translate(" + format_number(-left) + " " + format_number(-top) + ")").open();
  svg.group("edges").open();
  for (std::size_t n = 1; n < mindmap.nodes.size(); ++n) {
    const auto& from = placement.boxes[*mindmap.nodes[n].parent];
    const auto& to = placement.boxes[n];
    const bool rightward = to.x > from.x;
    const double x1 = rightward ? from.x + from.width : from.x, y1 = from.center().y;
    const double x2 = rightward ? to.x : to.x + to.width, y2 = to.center().y;
    const double middle = (x1 + x2) / 2;
    std::string path = "M";
    for (const double v : {x1, y1}) path += format_number(v) + " ";
    path += "C";
    for (const double v : {middle, y1, middle, y2, x2, y2}) path += format_number(v) + " ";
    path.pop_back();
    const double width = std::max(2.0, 9.0 - 2.5 * static_cast<double>(mindmap.nodes[n].depth - 1));
    svg.start("path").attr("d", path).attr("fill", "none").attr("stroke", fill_of(n)).attr("stroke-width", width)
        .attr("stroke-linecap", "round").empty();
  }
  svg.end("g");
  for (std::size_t n = 0; n < mindmap.nodes.size(); ++n) {
    const Node& node = mindmap.nodes[n];
    const auto& box = placement.boxes[n];
    svg.group("node").attr("data-id", node.id).attr("data-depth", static_cast<double>(node.depth)).open();
    const Paint paint{fill_of(n), ink_of(n), 1.0, {}};
    if (node.shape == NodeShape::Default) {
      // Mermaid's plain node: a filled box underlined in a darker shade.
      svg.start("rect").attr("x", box.x).attr("y", box.y).attr("width", box.width).attr("height", box.height)
          .attr("rx", n == 0 ? 8.0 : 4.0).attr("fill", paint.fill).empty();
      svg.start("line").attr("x1", box.x).attr("y1", box.y + box.height).attr("x2", box.x + box.width)
          .attr("y2", box.y + box.height).attr("stroke", paint.stroke).attr("stroke-width", 2.0).empty();
    } else {
      draw_shape(svg, kit_shape(node.shape), box, paint);
    }
    const auto centre = box.center();
    draw_label(svg, label_of(node, font), centre.x, centre.y, font, theme.text_color);
    svg.end("g");
  }
  svg.end("g");
  return std::move(document).finish(right - left, bottom - top, mindmap.accessibility.title,
                                    mindmap.accessibility.description);
}

}  // namespace nimbet::mermaid::mindmap
