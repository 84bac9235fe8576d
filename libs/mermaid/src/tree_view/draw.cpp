// Drawing a tree view as a file listing: one row per entry in the order written, each level
// indented one step further, the implicit root "/" on the first row, and connector lines from
// each directory down its column to a short stroke before each of its entries; directories in bold.
#include <algorithm>

#include "chart.h"
#include "diagrams.h"
#include "svg.h"
#include "text.h"
#include "tree_view/model.h"

namespace nimbet::mermaid::tree_view {
namespace {

constexpr double kIndent = 20.0;     // per level
constexpr double kRowPadding = 5.0;  // above and below a row's text
constexpr double kStub = 4.0;        // the connector's end stops short of the name
constexpr double kDescriptionGap = 16.0;

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source);
  if (!parsed) return tl::unexpected(parsed.error());
  const Tree& tree = *parsed;
  const double font = theme.font_size, small = theme.label_font_size;
  const double row = font * kLineHeight + 2 * kRowPadding;
  const double top = title_height(tree.title, theme.title_font_size);
  // Row 0 is the root; entry i takes row i + 1. The root's level is 0, an entry's its depth + 1.
  const auto text_x = [&](std::size_t level) { return static_cast<double>(level) * kIndent; };
  const auto middle = [&](std::size_t r) { return top + (static_cast<double>(r) + 0.5) * row; };
  const auto line_x = [&](std::size_t level) { return text_x(level) + kIndent / 3; };

  SvgDocument document(theme, "treeView");
  SvgWriter& svg = document.body();
  svg.group("connectors").open();
  const auto connect = [&](std::size_t parent_row, std::size_t parent_level, const std::vector<std::size_t>& children) {
    if (children.empty()) return;
    const double x = line_x(parent_level);
    svg.start("line").attr("x1", x).attr("y1", middle(parent_row) + font * 0.6).attr("x2", x)
        .attr("y2", middle(children.back() + 1)).attr("stroke", theme.line_color).attr("stroke-width", 1.0).empty();
    for (std::size_t c : children)
      svg.start("line").attr("x1", x).attr("y1", middle(c + 1)).attr("x2", text_x(parent_level + 1) - kStub)
          .attr("y2", middle(c + 1)).attr("stroke", theme.line_color).attr("stroke-width", 1.0).empty();
  };
  std::vector<std::size_t> tops;
  for (std::size_t e = 0; e < tree.entries.size(); ++e)
    if (!tree.entries[e].parent) tops.push_back(e);
  connect(0, 0, tops);
  for (std::size_t e = 0; e < tree.entries.size(); ++e) connect(e + 1, tree.entries[e].depth + 1, tree.entries[e].children);
  svg.end("g");

  double width = text_width("/", font);
  Label root;
  root.lines.push_back(TextLine{{Run{"/", true, true}}});
  svg.group("entry").attr("data-depth", -1.0).open();
  draw_label(svg, root, 0, middle(0), font, theme.text_color, TextAnchor::Start);
  svg.end("g");
  for (std::size_t e = 0; e < tree.entries.size(); ++e) {
    const Entry& entry = tree.entries[e];
    const double x = text_x(entry.depth + 1);
    svg.group("entry").attr("data-depth", static_cast<double>(entry.depth)).open();
    // Directories stand out in bold, as in Mermaid's listing.
    Label name;
    name.lines.push_back(TextLine{{Run{entry.name, entry.directory, false}}});
    draw_label(svg, name, x, middle(e + 1), font, theme.text_color, TextAnchor::Start);
    double right = x + text_width(entry.name, font);
    if (!entry.description.empty()) {
      draw_text(svg, right + kDescriptionGap, middle(e + 1), entry.description, small, theme.muted_text_color,
                TextAnchor::Start);
      right += kDescriptionGap + text_width(entry.description, small);
    }
    svg.end("g");
    width = std::max(width, right);
  }
  const double height = top + static_cast<double>(tree.entries.size() + 1) * row;
  const double canvas_width = std::max(width, text_width(tree.title, theme.title_font_size));
  draw_title(svg, canvas_width / 2, tree.title, theme.title_font_size, theme.text_color);
  const std::string& title = !tree.accessibility.title.empty() ? tree.accessibility.title : tree.title;
  return std::move(document).finish(canvas_width, height, title, tree.accessibility.description);
}

}  // namespace nimbet::mermaid::tree_view
