// Drawing a fishbone: the problem as the head at the right end of a spine, categories as bones
// leaning off the spine, alternately above and below it, with their name in a box at the far end.
// Causes hang off their parent's line at every depth, turning at each depth: a cause on a bone is
// a level line pointing at it, a cause of that cause a leaning line pointing at the level one, and
// so on. Every text has a row of its own along its category's bone, so no two texts meet; each
// pair of categories stands left of the one before, as far as its widest text reaches.
#include <algorithm>
#include <cmath>

#include "diagrams.h"
#include "ishikawa/model.h"
#include "nimbet/layout/layout.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid::ishikawa {
namespace {

using layout::Point;

constexpr double kCauseWrapWidth = 130.0;
constexpr double kHeadWrapWidth = 110.0;
constexpr double kRowGap = 10.0;
constexpr double kBoneLean = 0.14;     // sideways per unit along a bone
constexpr double kCauseLean = 0.2;     // ... along a leaning cause line
constexpr double kArm = 24.0;          // the shortest level line
constexpr double kAttachStep = 16.0;   // between the points where leaning lines meet a level one
constexpr double kTextGap = 4.0;
constexpr double kBoxPadding = 8.0;
constexpr double kSpineClear = 16.0;   // between the spine and the nearest row
constexpr double kPairGap = 24.0;
constexpr double kHeadGap = 16.0;
constexpr double kSpineWidth = 2.0;
constexpr double kCauseStroke = 1.0;
constexpr double kMinSide = 120.0;     // bones are never shorter

struct Row {
  std::size_t cause;
  double height;
};

bool is_level(const Cause& cause) { return cause.depth >= 2 && cause.depth % 2 == 0; }

// The rows of `index`'s subtree from top to bottom. Above the spine the lines point down toward
// it, so a level line's leaning causes stand above it and a leaning line's level causes below its
// text; below the spine the other way round.
void collect_rows(const Fishbone& fishbone, std::size_t index, bool upper, const std::vector<double>& heights,
                  std::vector<Row>& rows) {
  const Cause& cause = fishbone.causes[index];
  const bool self_first = cause.depth >= 2 && (is_level(cause) != upper);
  if (cause.depth >= 2 && self_first) rows.push_back(Row{index, heights[index]});
  for (const std::size_t child : cause.children) collect_rows(fishbone, child, upper, heights, rows);
  if (cause.depth >= 2 && !self_first) rows.push_back(Row{index, heights[index]});
}

struct Line {
  Point from;
  Point to;
};

// Where one category's parts stand, with the bone's foot on the spine at (0, 0) and y growing
// away from the spine (drawn mirrored above it).
struct Category {
  std::size_t index = 0;
  bool upper = true;
  std::vector<Row> rows;
  double rows_height = 0;
  std::vector<double> row_y;          // per cause of the category: its row's middle (0 when none)
  std::vector<Line> lines;            // per cause: its line, ending where it meets its parent's
  double left = 0;                    // the extent of everything across the spine
  double right = 0;
};

class Drawer {
 public:
  Drawer(const Fishbone& fishbone, const DiagramTheme& theme) : fishbone_(fishbone), theme_(theme) {
    const double font = theme.font_size;
    labels_.resize(fishbone.causes.size());
    sizes_.resize(fishbone.causes.size());
    heights_.resize(fishbone.causes.size());
    for (std::size_t i = 0; i < fishbone.causes.size(); ++i) {
      const Cause& cause = fishbone.causes[i];
      Label label = plain_label(cause.text);
      if (i == 0) {
        for (auto& line : label.lines)
          for (auto& run : line.runs) run.bold = true;
        label = wrap_label(label, kHeadWrapWidth, font);
      } else if (cause.depth >= 2) {
        label = wrap_label(label, kCauseWrapWidth, font);
      }
      labels_[i] = std::move(label);
      sizes_[i] = measure(labels_[i], font);
      heights_[i] = std::max(sizes_[i].height, font * kLineHeight) + kRowGap;
    }
  }

  std::string draw() {
    const auto& categories_of_root = fishbone_.causes[0].children;
    std::vector<Category> categories;
    for (std::size_t c = 0; c < categories_of_root.size(); ++c) {
      Category category;
      category.index = categories_of_root[c];
      category.upper = c % 2 == 0;
      collect_rows(fishbone_, category.index, category.upper, heights_, category.rows);
      for (const Row& row : category.rows) category.rows_height += row.height;
      categories.push_back(std::move(category));
    }
    double side[2] = {kMinSide, kMinSide};  // upper, lower: from the spine to the boxes
    for (const auto& category : categories)
      side[category.upper ? 0 : 1] = std::max(side[category.upper ? 0 : 1], category.rows_height + 2 * kSpineClear);
    for (auto& category : categories) shape(category, side[category.upper ? 0 : 1]);

    // The head's outline: half an ellipse wide enough that the text stays inside it.
    const double font = theme_.font_size;
    const Size head_text = sizes_[0];
    const double head_rx = 1.4 * head_text.width + 20;
    const double head_ry = (head_text.height * 1.6 + 30) / 2;

    // Pairs from the head leftwards; x = 0 is where the spine meets the head.
    std::vector<double> foot(categories.size(), 0);
    double cursor = -kHeadGap;
    for (std::size_t p = 0; p < categories.size(); p += 2) {
      double right = categories[p].right, left = categories[p].left;
      if (p + 1 < categories.size()) {
        right = std::max(right, categories[p + 1].right);
        left = std::min(left, categories[p + 1].left);
      }
      const double x = cursor - right;
      foot[p] = x;
      if (p + 1 < categories.size()) foot[p + 1] = x;
      cursor = x + left - kPairGap;
    }
    const double spine_left = categories.empty() ? -3 * kPairGap : cursor + kPairGap / 2;

    const double top = categories.empty() ? head_ry : std::max(head_ry, side[0] + box_height());
    const double bottom = categories.size() < 2 ? head_ry : std::max(head_ry, side[1] + box_height());
    const double dx = -spine_left, dy = top;
    const auto at = [&](const Category& category, double x, double y) {
      return Point{x + dx + foot[&category - categories.data()], dy + (category.upper ? -y : y)};
    };

    SvgDocument document(theme_, "ishikawa");
    SvgWriter& svg = document.body();
    const std::string arrow = document.marker(MarkerShape::Arrow, theme_.line_color);
    const auto line = [&](Point from, Point to, double width, const char* role) {
      const double length = std::hypot(to.x - from.x, to.y - from.y);
      if (length > 0) {
        const double cut = std::min(marker_length(MarkerShape::Arrow), length / 2);
        to = Point{to.x - (to.x - from.x) / length * cut, to.y - (to.y - from.y) / length * cut};
      }
      svg.start("path").attr("class", role)
          .attr("d", "M" + format_number(from.x) + "," + format_number(from.y) + " L" + format_number(to.x) + "," +
                         format_number(to.y))
          .attr("fill", "none").attr("stroke", theme_.line_color).attr("stroke-width", width)
          .attr("marker-end", arrow).empty();
    };

    svg.start("path").attr("class", "spine")
        .attr("d", "M" + format_number(spine_left + dx) + "," + format_number(dy) + " L" + format_number(dx) + "," +
                       format_number(dy))
        .attr("fill", "none").attr("stroke", theme_.line_color).attr("stroke-width", kSpineWidth).empty();

    for (const auto& category : categories) {
      const Cause& cause = fishbone_.causes[category.index];
      svg.group("category").attr("data-side", category.upper ? "above" : "below").open();
      const double far = -kBoneLean * side[category.upper ? 0 : 1];
      line(at(category, far, side[category.upper ? 0 : 1]), at(category, 0, 0), theme_.stroke_width, "bone");
      // The name's box at the bone's far end.
      const Size text = sizes_[category.index];
      const double width = text.width + 2 * kBoxPadding;
      const Point centre = at(category, far, side[category.upper ? 0 : 1] + box_height() / 2);
      svg.start("rect").attr("x", centre.x - width / 2).attr("y", centre.y - box_height() / 2)
          .attr("width", width).attr("height", box_height()).attr("fill", theme_.node_fill)
          .attr("stroke", theme_.node_border).attr("stroke-width", theme_.stroke_width).empty();
      draw_label(svg, labels_[category.index], centre.x, centre.y, font, theme_.text_color);
      svg.end("g");
      draw_causes(svg, category, cause, at, line);
    }

    svg.group("head").open();
    svg.start("path")
        .attr("d", "M" + format_number(dx) + "," + format_number(dy - head_ry) + " A" + format_number(head_rx) + "," +
                       format_number(head_ry) + " 0 0 1 " + format_number(dx) + "," + format_number(dy + head_ry) +
                       " Z")
        .attr("fill", theme_.node_fill).attr("stroke", theme_.node_border).attr("stroke-width", theme_.stroke_width)
        .empty();
    draw_label(svg, labels_[0], dx + 10 + head_text.width / 2, dy, font, theme_.text_color);
    svg.end("g");

    return std::move(document).finish(dx + head_rx, top + bottom);
  }

 private:
  double box_height() const { return theme_.font_size * kLineHeight + 6; }

  // The rows of a category along its bone, evenly spread, and each cause's line.
  void shape(Category& category, double side) {
    const std::size_t count = category.rows.size();
    category.row_y.assign(fishbone_.causes.size(), 0);
    category.lines.assign(fishbone_.causes.size(), Line{});
    if (count > 0) {
      const double spare = (side - 2 * kSpineClear - category.rows_height) / static_cast<double>(count);
      // Rows are listed top to bottom; above the spine the top is the far end.
      double y = category.upper ? side - kSpineClear : kSpineClear;
      for (const Row& row : category.rows) {
        const double step = row.height + spare;
        category.row_y[row.cause] = category.upper ? y - step / 2 : y + step / 2;
        y += category.upper ? -step : step;
      }
    }
    const double far = -kBoneLean * side;
    const double box_width = sizes_[category.index].width + 2 * kBoxPadding;
    category.left = far - box_width / 2;
    category.right = std::max(0.0, far + box_width / 2);
    place_children(category, category.index);
  }

  // The x where the line of `index` crosses height y (its own line leans or is the bone).
  double x_on(const Category& category, std::size_t index, double y) const {
    const Cause& cause = fishbone_.causes[index];
    if (cause.depth == 1) return -kBoneLean * y;
    const Line& line = category.lines[index];
    return line.to.x - kCauseLean * std::abs(y - line.to.y);
  }

  void place_children(Category& category, std::size_t index) {
    const Cause& cause = fishbone_.causes[index];
    const auto& children = cause.children;
    const bool parent_level = is_level(cause);
    for (std::size_t c = 0; c < children.size(); ++c) {
      const std::size_t child = children[c];
      const double y = category.row_y[child];
      Line& line = category.lines[child];
      if (!parent_level) {
        // A level line ending on its parent's leaning line (or the bone).
        const double end = x_on(category, index, y);
        const double arm = kArm + static_cast<double>(fishbone_.causes[child].children.size()) * kAttachStep;
        line = Line{Point{end - arm, y}, Point{end, y}};
      } else {
        // A leaning line ending on its parent's level line; the farther from it, the nearer the
        // parent's end, so that no line crosses a nearer sibling's text.
        const Line& parent = category.lines[index];
        const double distance = std::abs(y - parent.to.y);
        std::size_t farther = 0;
        for (const std::size_t other : children)
          if (std::abs(category.row_y[other] - parent.to.y) > distance) ++farther;
        const double attach = parent.to.x - kAttachStep * static_cast<double>(farther + 1);
        line = Line{Point{attach - kCauseLean * distance, y}, Point{attach, parent.to.y}};
      }
      category.left = std::min(category.left, line.from.x - kTextGap - sizes_[child].width);
      place_children(category, child);
    }
  }

  template <typename At, typename DrawLine>
  void draw_causes(SvgWriter& svg, const Category& category, const Cause& cause, const At& at,
                   const DrawLine& line) {
    for (const std::size_t child : cause.children) {
      const Line& placed = category.lines[child];
      svg.group("cause").attr("data-depth", static_cast<double>(fishbone_.causes[child].depth)).open();
      line(at(category, placed.from.x, placed.from.y), at(category, placed.to.x, placed.to.y), kCauseStroke,
           is_level(fishbone_.causes[child]) ? "cause-level" : "cause-leaning");
      const Point text = at(category, placed.from.x - kTextGap, placed.from.y);
      draw_label(svg, labels_[child], text.x, text.y, theme_.font_size, theme_.text_color, TextAnchor::End);
      svg.end("g");
      draw_causes(svg, category, fishbone_.causes[child], at, line);
    }
  }

  const Fishbone& fishbone_;
  const DiagramTheme& theme_;
  std::vector<Label> labels_;
  std::vector<Size> sizes_;
  std::vector<double> heights_;
};

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source);
  if (!parsed) return tl::unexpected(parsed.error());
  return Drawer(*parsed, theme).draw();
}

}  // namespace nimbet::mermaid::ishikawa
