// Drawing a user journey: the actors' legend on the left, each section a band over its tasks, a
// box per task with a dot per actor on its top edge, and under each task a face on a dashed line,
// the higher and happier the better its score (smiling above 3, frowning below). A line of time
// with an arrow runs between the boxes and the faces.
#include <algorithm>
#include <cmath>

#include "chart.h"
#include "diagrams.h"
#include "journey/model.h"
#include "palette.h"
#include "style.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid::journey {
namespace {

// Mermaid's measures of a journey.
constexpr double kBoxWidth = 150.0;
constexpr double kBoxHeight = 50.0;
constexpr double kTaskGap = 50.0;
constexpr double kMinLegendWidth = 150.0;
constexpr double kSectionTop = 50.0;
constexpr double kTaskTop = 110.0;
constexpr double kTimeLine = 200.0;
constexpr double kBestFace = 300.0;     // the face of a 5; each point less is kScoreStep lower
constexpr double kScoreStep = 30.0;
constexpr double kBottom = 450.0;
constexpr double kFaceRadius = 15.0;
constexpr double kActorRadius = 7.0;
constexpr double kLegendRow = 20.0;

std::string point(double x, double y) { return format_number(x) + " " + format_number(y); }

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source);
  if (!parsed) return tl::unexpected(parsed.error());
  const Journey& journey = *parsed;
  SvgDocument document(theme, "journey");
  SvgWriter& svg = document.body();
  const auto palette = chart_palette(theme);
  const double font = theme.font_size;
  const double top = title_height(journey.title, theme.title_font_size);

  // The legend lists actors by name, as Mermaid does, and their colours follow that order, taken
  // from the palette's end so that they differ from the first sections' colours.
  std::vector<std::size_t> legend(journey.actors.size());
  for (std::size_t a = 0; a < legend.size(); ++a) legend[a] = a;
  std::sort(legend.begin(), legend.end(), [&](std::size_t a, std::size_t b) { return journey.actors[a] < journey.actors[b]; });
  std::vector<std::size_t> legend_row(legend.size());
  for (std::size_t row = 0; row < legend.size(); ++row) legend_row[legend[row]] = row;
  const auto actor_colour = [&](std::size_t actor) {
    return palette_color(palette, palette.size() - 1 - legend_row[actor] % palette.size());
  };
  double legend_width = kMinLegendWidth;
  for (const auto& actor : journey.actors) legend_width = std::max(legend_width, text_width(actor, font) + 3 * kActorRadius + 20);
  const double left = legend_width;
  const auto x_of = [&](std::size_t task) { return left + static_cast<double>(task) * (kBoxWidth + kTaskGap); };
  const double width = std::max(left + kBoxWidth, x_of(journey.tasks.size()) - kTaskGap + kTaskGap / 2);
  const double height = top + kBottom + 10;

  svg.group("actors").open();
  for (const auto a : legend) {
    const double y = top + kSectionTop + kActorRadius + static_cast<double>(legend_row[a]) * kLegendRow;
    svg.group("actor").attr("data-name", journey.actors[a]).open();
    svg.start("circle").attr("cx", kActorRadius + 2).attr("cy", y).attr("r", kActorRadius)
        .attr("fill", actor_colour(a)).attr("stroke", theme.line_color).attr("stroke-width", 1.0).empty();
    draw_text(svg, 3 * kActorRadius + 2, y, journey.actors[a], font, theme.text_color, TextAnchor::Start);
    svg.end("g");
  }
  svg.end("g");

  // Sections: one band over each run of tasks that share one.
  for (std::size_t first = 0; first < journey.tasks.size();) {
    std::size_t last = first;
    while (last + 1 < journey.tasks.size() && journey.tasks[last + 1].section == journey.tasks[first].section) ++last;
    const std::string& name = journey.sections[journey.tasks[first].section];
    const double x = x_of(first), band = x_of(last) + kBoxWidth - x;
    svg.group("section").attr("data-name", name).open();
    svg.start("rect").attr("x", x).attr("y", top + kSectionTop).attr("width", band).attr("height", kBoxHeight)
        .attr("rx", 3.0).attr("fill", palette_color(palette, journey.tasks[first].section))
        .attr("stroke", theme.node_border).attr("stroke-width", 1.0).empty();
    const Label label = wrap_label(parse_label(name, font), band - 10, font);
    draw_label(svg, label, x + band / 2, top + kSectionTop + kBoxHeight / 2, font, theme.text_color);
    svg.end("g");
    first = last + 1;
  }

  const Color line = theme.line_color;
  svg.start("line").attr("x1", left).attr("y1", top + kTimeLine).attr("x2", width - 4).attr("y2", top + kTimeLine)
      .attr("stroke", line).attr("stroke-width", 4.0).attr("marker-end", document.marker(MarkerShape::Arrow, line)).empty();

  for (std::size_t t = 0; t < journey.tasks.size(); ++t) {
    const Task& task = journey.tasks[t];
    const double x = x_of(t), centre = x + kBoxWidth / 2;
    Color fill = palette_color(palette, task.section);
    fill = composite_over(Color{fill.r, fill.g, fill.b, 0xa0}, theme.background);
    svg.group("task").attr("data-score", format_number(task.score)).open();
    svg.start("line").attr("x1", centre).attr("y1", top + kTaskTop + kBoxHeight).attr("x2", centre)
        .attr("y2", top + kBottom).attr("stroke", theme.muted_text_color).attr("stroke-width", 1.0)
        .attr("stroke-dasharray", "4 2").empty();
    svg.start("rect").attr("x", x).attr("y", top + kTaskTop).attr("width", kBoxWidth).attr("height", kBoxHeight)
        .attr("rx", 3.0).attr("fill", fill).attr("stroke", theme.node_border).attr("stroke-width", 1.0).empty();
    const Label label = wrap_label(parse_label(task.text, font), kBoxWidth - 10, font);
    draw_label(svg, label, centre, top + kTaskTop + kBoxHeight / 2 + 4, font, theme.text_color);
    double dot = x + 14;
    for (const auto actor : task.actors) {
      svg.start("circle").attr("cx", dot).attr("cy", top + kTaskTop).attr("r", kActorRadius)
          .attr("fill", actor_colour(actor)).attr("stroke", theme.line_color).attr("stroke-width", 1.0)
          .attr("data-actor", journey.actors[actor]).empty();
      dot += 10;
    }
    // The face.
    const double cy = top + kBestFace + (5 - task.score) * kScoreStep;
    const Color detail = theme.face_detail_color;
    svg.group("face").open();
    svg.start("circle").attr("cx", centre).attr("cy", cy).attr("r", kFaceRadius).attr("fill", theme.face_fill)
        .attr("stroke", detail).attr("stroke-width", 2.0).empty();
    for (const double side : {-1.0, 1.0})
      svg.start("circle").attr("cx", centre + side * kFaceRadius / 3).attr("cy", cy - kFaceRadius / 3).attr("r", 1.5)
          .attr("fill", detail).empty();
    const double r = kFaceRadius / 2;
    std::string mouth;
    if (task.score > 3)
      mouth = "M " + point(centre - r, cy + 2) + " A " + point(r, r) + " 0 0 0 " + point(centre + r, cy + 2);
    else if (task.score < 3)
      mouth = "M " + point(centre - r, cy + 9) + " A " + point(r, r) + " 0 0 1 " + point(centre + r, cy + 9);
    else
      mouth = "M " + point(centre - 5, cy + 7) + " L " + point(centre + 5, cy + 7);
    svg.start("path").attr("d", mouth).attr("fill", "none").attr("stroke", detail).attr("stroke-width", 2.0)
        .attr("stroke-linecap", "round").empty();
    svg.end("g");
    svg.end("g");
  }

  const double canvas_width = std::max(width, text_width(journey.title, theme.title_font_size));
  draw_title(svg, canvas_width / 2, journey.title, theme.title_font_size, theme.text_color);
  const auto& accessibility = journey.accessibility;
  const std::string& title = !accessibility.title.empty() ? accessibility.title : journey.title;
  return std::move(document).finish(canvas_width, height, title, accessibility.description);
}

}  // namespace nimbet::mermaid::journey
