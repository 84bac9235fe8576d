// Drawing a git graph: one lane per branch in its palette colour with the branch's name at its
// start, commits along the time axis in the order made (50 units apart, as Mermaid steps them),
// connectors from each parent with a rounded corner where they change lanes, commit ids as labels
// and tags as flags. Left to right the lanes are rows and the ids are turned 45 degrees; top to
// bottom and bottom to top the lanes are columns and the ids stand to the left.
#include <algorithm>
#include <cmath>

#include "chart.h"
#include "diagrams.h"
#include "gitgraph/model.h"
#include "palette.h"
#include "style.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid::gitgraph {
namespace {

constexpr double kCommitStep = 50.0;       // along the time axis
constexpr double kLaneStepAcross = 90.0;   // between lanes left to right (room for turned ids)
constexpr double kLaneStepDown = 50.0;     // between lanes top to bottom, plus half a label
constexpr double kCommitRadius = 10.0;
constexpr double kCorner = 20.0;           // radius of a connector's turn
constexpr double kLabelPadding = 4.0;
constexpr double kBranchLabelGap = 12.0;

struct Point {
  double x, y;
};

std::string path_point(Point p) { return format_number(p.x) + " " + format_number(p.y); }

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source);
  if (!parsed) return tl::unexpected(parsed.error());
  const Graph& graph = *parsed;
  SvgDocument document(theme, "gitGraph");
  SvgWriter& svg = document.body();
  const auto palette = chart_palette(theme);
  const double font = theme.small_font_size;
  const double branch_font = theme.label_font_size;
  const bool across = graph.direction == Direction::LeftToRight;

  const auto lanes = graph.lanes();
  std::vector<std::size_t> lane_of(graph.branches.size());
  for (std::size_t i = 0; i < lanes.size(); ++i) lane_of[lanes[i]] = i;

  double widest_branch = 0, widest_id = 0;
  for (const auto& branch : graph.branches) widest_branch = std::max(widest_branch, text_width(branch.name, branch_font));
  for (const auto& commit : graph.commits) widest_id = std::max(widest_id, text_width(commit.id, font));
  const double branch_box = widest_branch + 2 * kLabelPadding;

  // Where lanes and time start, and how far apart lanes are.
  const double title_space = title_height(graph.title, theme.title_font_size);
  double lane_step = across ? kLaneStepAcross : kLaneStepDown + widest_id / 2;
  lane_step = std::max(lane_step, across ? 0.0 : branch_box + 10);
  const double time_origin = across ? branch_box + kBranchLabelGap + kCommitRadius
                                    : title_space + font * kLineHeight + 2 * kLabelPadding + kBranchLabelGap + kCommitRadius;
  std::size_t most_tags = 0;
  for (const auto& commit : graph.commits) most_tags = std::max(most_tags, commit.tags.size());
  const double tag_stack = most_tags == 0 ? 0 : static_cast<double>(most_tags) * (font * kLineHeight + 6) + kCommitRadius + 6;
  const double lane_origin = across ? title_space + std::max(kLineHeight * branch_font, tag_stack)
                                    : widest_id + 3 * kCommitRadius;
  const double time_length = static_cast<double>(std::max<std::size_t>(graph.commits.size(), 1) - 1) * kCommitStep;
  const double time_end = time_origin + time_length;

  auto lane_position = [&](std::size_t branch) { return lane_origin + static_cast<double>(lane_of[branch]) * lane_step; };
  auto time_position = [&](std::size_t seq) {
    const double t = static_cast<double>(seq) * kCommitStep;
    return graph.direction == Direction::BottomToTop ? time_end - t : time_origin + t;
  };
  auto at = [&](double t, double lane) { return across ? Point{t, lane} : Point{lane, t}; };
  auto commit_point = [&](std::size_t index) {
    return at(time_position(index), lane_position(graph.commits[index].branch));
  };

  const double lanes_extent = lane_origin + static_cast<double>(lanes.size() - 1) * lane_step;
  // Room beyond the last lane for turned ids, and beyond the last commit for tags.
  const double width = across ? time_end + kCommitRadius + 40 : lanes_extent + kCommitRadius + 60;
  const double height = across ? lanes_extent + kCommitRadius + widest_id * std::sqrt(0.5) + 20
                               : time_end + kCommitRadius + (graph.direction == Direction::BottomToTop
                                                                 ? font * kLineHeight + 2 * kLabelPadding + kBranchLabelGap
                                                                 : 10);
  const double canvas_width = std::max(width, text_width(graph.title, theme.title_font_size));
  draw_title(svg, canvas_width / 2, graph.title, theme.title_font_size, theme.text_color);

  // Lanes, then their names at their start.
  svg.group("branches").open();
  for (std::size_t b = 0; b < graph.branches.size(); ++b) {
    const Color color = palette_color(palette, lane_of[b]);
    const double lane = lane_position(b);
    const Point from = at(across ? time_origin - kCommitRadius : std::min(time_position(0), time_end) - kCommitRadius, lane);
    const Point to = at(across ? time_end + kCommitRadius : std::max(time_position(0), time_end) + kCommitRadius, lane);
    svg.start("line").attr("x1", from.x).attr("y1", from.y).attr("x2", to.x).attr("y2", to.y)
        .attr("stroke", color).attr("stroke-width", 1.0).attr("stroke-dasharray", "2 2").empty();
  }
  for (std::size_t b = 0; b < graph.branches.size(); ++b) {
    const Color color = palette_color(palette, lane_of[b]);
    const double lane = lane_position(b);
    const double label_width = text_width(graph.branches[b].name, branch_font) + 2 * kLabelPadding;
    const double label_height = branch_font * kLineHeight + kLabelPadding;
    Point centre;
    if (across) centre = Point{branch_box - label_width / 2, lane};
    else if (graph.direction == Direction::TopToBottom)
      centre = Point{lane, time_origin - kCommitRadius - kBranchLabelGap - label_height / 2};
    else centre = Point{lane, time_end + kCommitRadius + kBranchLabelGap + label_height / 2};
    svg.group("branch").attr("data-name", graph.branches[b].name).open();
    svg.start("rect").attr("x", centre.x - label_width / 2).attr("y", centre.y - label_height / 2)
        .attr("width", label_width).attr("height", label_height).attr("rx", 4.0).attr("fill", color).empty();
    draw_text(svg, centre.x, centre.y, graph.branches[b].name, branch_font, theme.text_color);
    svg.end("g");
  }
  svg.end("g");

  // Connectors, behind the commits: straight along a lane; otherwise along the time axis first
  // into a merge from the merged branch, and across lanes first everywhere else.
  svg.group("connectors").open();
  for (std::size_t c = 0; c < graph.commits.size(); ++c) {
    const Commit& commit = graph.commits[c];
    for (std::size_t p = 0; p < commit.parents.size(); ++p) {
      const std::size_t parent = commit.parents[p];
      const Point a = commit_point(parent), b = commit_point(c);
      const double ta = time_position(parent), tb = time_position(c);
      const double la = lane_position(graph.commits[parent].branch), lb = lane_position(commit.branch);
      const Color color = palette_color(palette, lane_of[la == lb || p > 0 || la > lb ? commit.branch : graph.commits[parent].branch]);
      std::string d = "M " + path_point(a);
      if (la != lb) {
        const double time_sign = tb > ta ? 1 : -1, lane_sign = lb > la ? 1 : -1;
        const double r = std::min({kCorner, std::abs(tb - ta), std::abs(lb - la)});
        if (commit.type == CommitType::Merge && p > 0) {
          d += " L " + path_point(at(tb - time_sign * r, la)) + " Q " + path_point(at(tb, la)) + " " +
               path_point(at(tb, la + lane_sign * r));
        } else {
          d += " L " + path_point(at(ta, lb - lane_sign * r)) + " Q " + path_point(at(ta, lb)) + " " +
               path_point(at(ta + time_sign * r, lb));
        }
      }
      d += " L " + path_point(b);
      svg.start("path").attr("d", d).attr("fill", "none").attr("stroke", color).attr("stroke-width", 3.0)
          .attr("data-from", graph.commits[parent].id).attr("data-to", commit.id).empty();
    }
  }
  svg.end("g");

  for (std::size_t c = 0; c < graph.commits.size(); ++c) {
    const Commit& commit = graph.commits[c];
    const Point p = commit_point(c);
    const Color color = palette_color(palette, lane_of[commit.branch]);
    const Color outline = theme.line_color;
    const CommitType shape = commit.type == CommitType::Merge && commit.shown_as ? *commit.shown_as : commit.type;
    svg.group("commit").attr("data-id", commit.id).attr("data-branch", graph.branches[commit.branch].name).open();
    switch (shape) {
      case CommitType::Highlight:
        svg.start("rect").attr("x", p.x - kCommitRadius).attr("y", p.y - kCommitRadius)
            .attr("width", 2 * kCommitRadius).attr("height", 2 * kCommitRadius).attr("fill", color)
            .attr("stroke", outline).attr("stroke-width", 1.0).empty();
        svg.start("rect").attr("x", p.x - 6).attr("y", p.y - 6).attr("width", 12.0).attr("height", 12.0)
            .attr("fill", theme.background).empty();
        break;
      case CommitType::Merge:
        svg.start("circle").attr("cx", p.x).attr("cy", p.y).attr("r", kCommitRadius - 1).attr("fill", color)
            .attr("stroke", outline).attr("stroke-width", 1.0).empty();
        svg.start("circle").attr("cx", p.x).attr("cy", p.y).attr("r", 6.0).attr("fill", theme.background)
            .attr("stroke", color).attr("stroke-width", 1.0).empty();
        break;
      default:
        svg.start("circle").attr("cx", p.x).attr("cy", p.y).attr("r", kCommitRadius).attr("fill", color)
            .attr("stroke", outline).attr("stroke-width", 1.0).empty();
        if (shape == CommitType::Reverse) {
          const double k = 5;
          svg.start("path").attr("d", "M " + path_point({p.x - k, p.y - k}) + " L " + path_point({p.x + k, p.y + k}) +
                                          " M " + path_point({p.x - k, p.y + k}) + " L " + path_point({p.x + k, p.y - k}))
              .attr("stroke", outline).attr("stroke-width", 2.0).empty();
        } else if (shape == CommitType::CherryPick) {
          // A cherry's two fruits on their stalks.
          svg.start("circle").attr("cx", p.x - 3).attr("cy", p.y + 2).attr("r", 2.75).attr("fill", theme.background).empty();
          svg.start("circle").attr("cx", p.x + 3).attr("cy", p.y + 2).attr("r", 2.75).attr("fill", theme.background).empty();
          svg.start("path").attr("d", "M " + path_point({p.x - 3, p.y + 2}) + " L " + path_point({p.x, p.y - 5}) +
                                          " L " + path_point({p.x + 3, p.y + 2}))
              .attr("fill", "none").attr("stroke", theme.background).attr("stroke-width", 1.0).empty();
        }
    }
    svg.end("g");
  }

  // Ids, and tags on the other side of each commit.
  svg.group("labels").open();
  for (std::size_t c = 0; c < graph.commits.size(); ++c) {
    const Commit& commit = graph.commits[c];
    const Point p = commit_point(c);
    // As in Mermaid, merges and cherry-picks show an id only when the text gave one.
    const bool labelled = commit.custom_id || (commit.type != CommitType::Merge && commit.type != CommitType::CherryPick);
    if (labelled) svg.group("commit-label").attr("data-id", commit.id).open();
    if (!labelled) {
    } else if (across) {
      const Point anchor{p.x + 4, p.y + kCommitRadius + 8};
      svg.start("g").attr("transform", "rotate(-45 " + path_point(anchor) + ")").open();
      draw_text(svg, anchor.x, anchor.y, commit.id, font, theme.muted_text_color, TextAnchor::End);
      svg.end("g");
    } else {
      draw_text(svg, p.x - kCommitRadius - 6, p.y, commit.id, font, theme.muted_text_color, TextAnchor::End);
    }
    if (labelled) svg.end("g");
    double offset = 0;
    for (const auto& tag : commit.tags) {
      const double tag_width = text_width(tag, font) + 2 * kLabelPadding;
      const double tag_height = font * kLineHeight;
      // A flag: a box with a point towards its commit.
      Point box;
      std::string points;
      if (across) {
        box = Point{p.x - tag_width / 2, p.y - kCommitRadius - 12 - tag_height - offset};
        offset += tag_height + 6;
      } else {
        box = Point{p.x + kCommitRadius + 12 + offset, p.y - tag_height / 2};
        offset += tag_width + 14;
      }
      svg.group("tag").attr("data-text", tag).open();
      if (across) {
        points = path_point({box.x, box.y}) + " " + path_point({box.x + tag_width, box.y}) + " " +
                 path_point({box.x + tag_width, box.y + tag_height}) + " " + path_point({p.x + 5, box.y + tag_height}) + " " +
                 path_point({p.x, box.y + tag_height + 5}) + " " + path_point({p.x - 5, box.y + tag_height}) + " " +
                 path_point({box.x, box.y + tag_height});
      } else {
        points = path_point({box.x, box.y}) + " " + path_point({box.x + tag_width, box.y}) + " " +
                 path_point({box.x + tag_width, box.y + tag_height}) + " " + path_point({box.x, box.y + tag_height}) + " " +
                 path_point({box.x - 6, p.y});
      }
      svg.start("polygon").attr("points", points).attr("fill", theme.node_fill).attr("stroke", theme.node_border)
          .attr("stroke-width", 1.0).empty();
      draw_text(svg, box.x + tag_width / 2, box.y + tag_height / 2, tag, font, theme.text_color);
      svg.end("g");
    }
  }
  svg.end("g");

  double right_extent = width;
  if (!across)
    for (std::size_t c = 0; c < graph.commits.size(); ++c) {
      double offset = commit_point(c).x + kCommitRadius + 12;
      for (const auto& tag : graph.commits[c].tags) offset += text_width(tag, font) + 2 * kLabelPadding + 14;
      right_extent = std::max(right_extent, offset);
    }
  const auto& accessibility = graph.accessibility;
  const std::string& title = !accessibility.title.empty() ? accessibility.title : graph.title;
  return std::move(document).finish(std::max(canvas_width, right_extent), height, title, accessibility.description);
}

}  // namespace nimbet::mermaid::gitgraph
