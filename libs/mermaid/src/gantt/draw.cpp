// Drawing a Gantt chart: the title on top, a row per task with the rows of each section on a
// band of its colour and the section's name at the left, each task a bar from its start to its
// end on a time axis below (and above, with topAxis) whose ticks draw the grid. Milestones are
// diamonds at their instant, vertical markers lines across the rows, excluded days grey columns.
// No today marker is drawn: the drawing depends on the text alone.
#include <algorithm>
#include <cmath>

#include "axis.h"
#include "chart.h"
#include "diagrams.h"
#include "gantt/model.h"
#include "palette.h"
#include "style.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid::gantt {
namespace {

// Mermaid's measures of a Gantt chart.
constexpr double kBarHeight = 20.0;
constexpr double kBarGap = 4.0;
constexpr double kRowHeight = kBarHeight + kBarGap;
constexpr double kTopPadding = 50.0;      // above the first row, and below the last one
constexpr double kGridTop = 35.0;         // where grid lines start
constexpr double kMinLeftPadding = 75.0;  // the column of section names
constexpr double kRightPadding = 75.0;
constexpr double kMinPlotWidth = 800.0;
constexpr double kTextGap = 5.0;          // between a bar and a name set beside it
constexpr double kSectionBandAlpha = 0x70;
constexpr double kExcludedDaysSpan = 5 * 365.0 * kMillisPerDay;  // as in Mermaid: beyond, none drawn
constexpr Color kCritical{0xe0, 0x3c, 0x3c, 0xff};
constexpr Color kCriticalFill{0xff, 0x88, 0x88, 0xff};

struct Look {
  Color fill, stroke, text;
};

Look look_of(const Task& task, const DiagramTheme& theme) {
  const Color bar = composite_over(Color{theme.node_border.r, theme.node_border.g, theme.node_border.b, 0xb0},
                                   theme.background);
  Look look{bar, theme.node_border, theme.text_color};
  if (task.active) look = Look{composite_over(theme.node_fill, theme.background), theme.node_border, theme.text_color};
  if (task.done) look = Look{theme.grid_color, theme.muted_text_color, theme.text_color};
  if (task.critical) {
    look.stroke = kCritical;
    if (!task.done && !task.active) look.fill = kCriticalFill;
  }
  return look;
}

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source);
  if (!parsed) return tl::unexpected(parsed.error());
  const Chart& chart = *parsed;
  SvgDocument document(theme, "gantt");
  SvgWriter& svg = document.body();
  const auto palette = chart_palette(theme);
  const double font = theme.small_font_size;

  // The section names' column is as wide as the longest name needs.
  double left = kMinLeftPadding;
  for (const auto& section : chart.sections)
    for (const auto& line : parse_label(section, font).lines) {
      double width = 0;
      for (const auto& run : line.runs) width += text_width(run.text, font);
      left = std::max(left, width + 20);
    }

  Millis first = 0, last = 0;
  bool any = false;
  for (const auto& task : chart.tasks) {
    first = any ? std::min(first, task.start) : task.start;
    last = any ? std::max(last, task.end) : task.end;
    any = true;
  }
  if (last == first) last = first + kMillisPerDay;

  const auto instants = time_ticks(first, last, chart.tick_interval, chart.week_start);
  double widest_tick = 0;
  std::vector<std::string> tick_texts;
  for (const auto instant : instants) {
    tick_texts.push_back(format_date(instant, chart.axis_format));
    widest_tick = std::max(widest_tick, text_width(tick_texts.back(), font));
  }
  const double plot_width = std::max(kMinPlotWidth, static_cast<double>(instants.size()) * (widest_tick + 12));
  const LinearScale x{static_cast<double>(first), static_cast<double>(last), left, left + plot_width};
  const double width = left + plot_width + kRightPadding;
  const double rows_height = static_cast<double>(chart.rows) * kRowHeight;
  bool has_vertical = false;
  for (const auto& task : chart.tasks) has_vertical = has_vertical || task.vertical;
  const double height = 2 * kTopPadding + rows_height + (has_vertical ? 2 * font : 0);
  const double axis_y = kTopPadding + rows_height;
  const double title_width = text_width(chart.title, theme.title_font_size);
  const double canvas_width = std::max(width, title_width);

  if (!chart.title.empty()) {
    svg.group("title").open();
    draw_text(svg, canvas_width / 2, kGridTop / 2 - 5, chart.title, theme.title_font_size, theme.text_color);
    svg.end("g");
  }

  // Section bands behind everything: alternate sections tinted, the others left clear.
  svg.group("sections").open();
  for (const auto& task : chart.tasks) {
    if (task.vertical || task.section % 2 == 1) continue;
    Color band = palette_color(palette, task.section / 2);
    band.a = static_cast<std::uint8_t>(kSectionBandAlpha);
    svg.start("rect").attr("x", 0.0).attr("y", kTopPadding + static_cast<double>(task.row) * kRowHeight - 2)
        .attr("width", width - kRightPadding / 2).attr("height", kRowHeight).attr("fill", band).empty();
  }
  svg.end("g");

  if (!chart.excludes_weekends && chart.excluded_weekdays.empty() && chart.excluded_days.empty()) {
  } else if (static_cast<double>(last - first) <= kExcludedDaysSpan) {
    svg.group("excluded").open();
    Color shade = theme.grid_color;
    shade.a = 0x60;
    for (Millis day = start_of_day(first); day <= last; day += kMillisPerDay) {
      if (!chart.is_excluded(day)) continue;
      Millis run_end = day + kMillisPerDay;
      while (run_end <= last && chart.is_excluded(run_end)) run_end += kMillisPerDay;
      const double x0 = x(static_cast<double>(std::max(day, first)));
      const double x1 = x(static_cast<double>(std::min(run_end, last)));
      svg.start("rect").attr("x", x0).attr("y", kGridTop).attr("width", std::max(0.0, x1 - x0))
          .attr("height", axis_y - kGridTop).attr("fill", shade).empty();
      day = run_end - kMillisPerDay;
    }
    svg.end("g");
  }

  std::vector<AxisTick> ticks;
  for (std::size_t i = 0; i < instants.size(); ++i)
    ticks.push_back(AxisTick{x(static_cast<double>(instants[i])), tick_texts[i]});
  draw_horizontal_axis(svg, ticks, axis_y, kGridTop, false, font, theme.grid_color, theme.muted_text_color);
  if (chart.top_axis)
    draw_horizontal_axis(svg, ticks, kTopPadding - 4, axis_y, true, font, theme.grid_color,
                         theme.muted_text_color);

  // Section names, centred on their rows.
  svg.group("section-titles").open();
  for (std::size_t s = 0; s < chart.sections.size(); ++s) {
    std::size_t low = chart.rows, high = 0;
    for (const auto& task : chart.tasks)
      if (task.section == s && !task.vertical) {
        low = std::min(low, task.row);
        high = std::max(high, task.row + 1);
      }
    if (low >= high || chart.sections[s].empty()) continue;
    const double middle = kTopPadding - 2 + (static_cast<double>(low + high) / 2) * kRowHeight;
    draw_label(svg, parse_label(chart.sections[s], font), 10, middle, font, theme.text_color, TextAnchor::Start);
  }
  svg.end("g");

  for (const auto& task : chart.tasks) {
    if (task.vertical) continue;
    const Look look = look_of(task, theme);
    const double top = kTopPadding + static_cast<double>(task.row) * kRowHeight;
    const double middle = top + kBarHeight / 2;
    double start_x = x(static_cast<double>(task.start));
    double end_x = x(static_cast<double>(task.drawn_end));
    svg.group("task").attr("data-id", task.id).attr("data-start", format_date(task.start, "%Y-%m-%dT%H:%M:%S"))
        .attr("data-end", format_date(task.end, "%Y-%m-%dT%H:%M:%S")).open();
    if (task.milestone) {
      const double centre = (start_x + x(static_cast<double>(task.end))) / 2;
      const double reach = kBarHeight * 0.8 / std::sqrt(2.0) ;
      start_x = centre - kBarHeight / 2;
      end_x = centre + kBarHeight / 2;
      const std::string points = format_number(centre) + "," + format_number(middle - reach) + " " +
                                 format_number(centre + reach) + "," + format_number(middle) + " " +
                                 format_number(centre) + "," + format_number(middle + reach) + " " +
                                 format_number(centre - reach) + "," + format_number(middle);
      svg.start("polygon").attr("points", points).attr("fill", look.fill).attr("stroke", look.stroke)
          .attr("stroke-width", 1.0).empty();
    } else {
      svg.start("rect").attr("x", start_x).attr("y", top).attr("width", std::max(0.0, end_x - start_x))
          .attr("height", kBarHeight).attr("rx", 3.0).attr("fill", look.fill).attr("stroke", look.stroke)
          .attr("stroke-width", 1.0).empty();
    }
    // A name that fits stands in its bar; otherwise beside it, on the left when the right side
    // has no room.
    const double name_width = text_width(task.name, font);
    if (!task.milestone && name_width <= end_x - start_x) {
      draw_text(svg, (start_x + end_x) / 2, middle, task.name, font, look.text);
    } else if (end_x + kTextGap + name_width <= width) {
      draw_text(svg, end_x + kTextGap, middle, task.name, font, theme.text_color, TextAnchor::Start);
    } else {
      draw_text(svg, start_x - kTextGap, middle, task.name, font, theme.text_color, TextAnchor::End);
    }
    svg.end("g");
  }

  for (const auto& task : chart.tasks) {
    if (!task.vertical) continue;
    const double at = x(static_cast<double>(task.start));
    svg.group("vert").attr("data-id", task.id).open();
    svg.start("line").attr("x1", at).attr("y1", kGridTop).attr("x2", at).attr("y2", axis_y)
        .attr("stroke", task.critical ? kCritical : theme.node_border).attr("stroke-width", 2.0)
        .attr("stroke-dasharray", "4 3").empty();
    draw_text(svg, at, axis_y + 3.5 * font, task.name, font, theme.text_color);
    svg.end("g");
  }

  const auto& accessibility = chart.accessibility;
  const std::string& title = !accessibility.title.empty() ? accessibility.title : chart.title;
  return std::move(document).finish(canvas_width, height, title, accessibility.description);
}

}  // namespace nimbet::mermaid::gantt
