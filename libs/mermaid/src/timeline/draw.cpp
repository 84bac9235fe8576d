// Drawing a timeline: left to right, the sections as bands over their periods, a box per period,
// the line of time below them with an arrow at its end, and each period's events stacked under it
// on a dashed line; "TD" turns this so that periods go down the page with their events to the
// right. Each section has its palette colour (each period, when there are no sections) and texts
// wrap to the boxes' width.
#include <algorithm>

#include "chart.h"
#include "diagrams.h"
#include "palette.h"
#include "style.h"
#include "svg.h"
#include "text.h"
#include "timeline/model.h"

namespace nimbet::mermaid::timeline {
namespace {

constexpr double kBoxWidth = 150.0;
constexpr double kPadding = 10.0;
constexpr double kGap = 20.0;        // between boxes side by side
constexpr double kEventGap = 10.0;   // between events stacked
constexpr double kLineGap = 20.0;    // between the boxes and the line of time

struct Box {
  Label label;
  Size size;  // the box, padding included
};

Box box_of(std::string_view text, double font) {
  Box box;
  box.label = wrap_label(parse_label(text, font), kBoxWidth - 2 * kPadding, font);
  const Size measured = measure(box.label, font);
  box.size = Size{kBoxWidth, std::max(measured.height, font * kLineHeight) + 2 * kPadding};
  return box;
}

void draw_box(SvgWriter& svg, std::string_view role, const Box& box, double x, double y, double height,
              Color fill, Color stroke, Color text, double font) {
  svg.group(role).open();
  svg.start("rect").attr("x", x).attr("y", y).attr("width", box.size.width).attr("height", height)
      .attr("rx", 6.0).attr("fill", fill).attr("stroke", stroke).attr("stroke-width", 1.0).empty();
  draw_label(svg, box.label, x + box.size.width / 2, y + height / 2, font, text);
  svg.end("g");
}

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source);
  if (!parsed) return tl::unexpected(parsed.error());
  const Timeline& timeline = *parsed;
  SvgDocument document(theme, "timeline");
  SvgWriter& svg = document.body();
  const auto palette = chart_palette(theme);
  const double font = theme.font_size;
  const double event_font = theme.label_font_size;
  const bool has_sections = !timeline.sections.empty();

  const auto colour_of = [&](std::size_t period) {
    const auto& section = timeline.periods[period].section;
    return palette_color(palette, section ? *section : period);
  };
  const auto lighter = [&](Color c) { return composite_over(Color{c.r, c.g, c.b, 0x80}, theme.background); };

  std::vector<Box> periods, sections;
  std::vector<std::vector<Box>> events;
  double period_height = 0, section_height = 0;
  for (const auto& period : timeline.periods) {
    periods.push_back(box_of(period.text, font));
    period_height = std::max(period_height, periods.back().size.height);
    events.emplace_back();
    for (const auto& event : period.events) events.back().push_back(box_of(event, event_font));
  }
  for (const auto& section : timeline.sections) {
    sections.push_back(box_of(section, font));
    section_height = std::max(section_height, sections.back().size.height);
  }
  const auto stack_height = [&](std::size_t p) {
    double height = 0;
    for (const auto& event : events[p]) height += event.size.height + kEventGap;
    return height;
  };
  // The periods of each section, first and last.
  std::vector<std::pair<std::size_t, std::size_t>> spans(timeline.sections.size(), {SIZE_MAX, 0});
  for (std::size_t p = 0; p < timeline.periods.size(); ++p)
    if (const auto s = timeline.periods[p].section) {
      spans[*s].first = std::min(spans[*s].first, p);
      spans[*s].second = std::max(spans[*s].second, p);
    }

  const double title_space = title_height(timeline.title, theme.title_font_size);
  const std::size_t count = timeline.periods.size();
  double width = 0, height = 0;
  const Color line_color = theme.line_color;

  if (!timeline.vertical) {
    const double section_top = title_space;
    const double period_top = section_top + (has_sections ? section_height + kGap : 0);
    const double line_y = period_top + period_height + kLineGap;
    const double events_top = line_y + kLineGap;
    double deepest = 0;
    for (std::size_t p = 0; p < count; ++p) deepest = std::max(deepest, stack_height(p));
    width = std::max(kBoxWidth, static_cast<double>(count) * (kBoxWidth + kGap) - kGap);
    height = events_top + deepest;
    const auto x_of = [&](std::size_t p) { return static_cast<double>(p) * (kBoxWidth + kGap); };
    for (std::size_t s = 0; s < sections.size(); ++s) {
      if (spans[s].first == SIZE_MAX) continue;
      Box band = sections[s];
      band.size.width = x_of(spans[s].second) + kBoxWidth - x_of(spans[s].first);
      draw_box(svg, "section", band, x_of(spans[s].first), section_top, section_height,
               palette_color(palette, s), theme.node_border, theme.text_color, font);
    }
    for (std::size_t p = 0; p < count; ++p) {
      const double x = x_of(p);
      const double middle = x + kBoxWidth / 2;
      if (!events[p].empty())
        svg.start("line").attr("x1", middle).attr("y1", period_top + period_height).attr("x2", middle)
            .attr("y2", events_top + stack_height(p) - kEventGap).attr("stroke", line_color)
            .attr("stroke-width", 1.0).attr("stroke-dasharray", "5 5").empty();
      draw_box(svg, "period", periods[p], x, period_top, period_height, colour_of(p), theme.node_border,
               theme.text_color, font);
      double y = events_top;
      for (const auto& event : events[p]) {
        draw_box(svg, "event", event, x, y, event.size.height, lighter(colour_of(p)), theme.node_border,
                 theme.text_color, event_font);
        y += event.size.height + kEventGap;
      }
    }
    svg.start("line").attr("x1", 0.0).attr("y1", line_y).attr("x2", width).attr("y2", line_y)
        .attr("stroke", line_color).attr("stroke-width", 3.0)
        .attr("marker-end", document.marker(MarkerShape::Arrow, line_color)).empty();
    width += 10;
  } else {
    // Periods down the left, each on a row as tall as its events beside it need.
    double section_width = has_sections ? kBoxWidth + kGap : 0;
    const double period_left = section_width;
    const double line_x = period_left + kBoxWidth + kLineGap;
    const double events_left = line_x + kLineGap;
    std::vector<double> tops;
    double y = title_space;
    for (std::size_t p = 0; p < count; ++p) {
      tops.push_back(y);
      y += std::max(periods[p].size.height, stack_height(p) - kEventGap) + kGap;
    }
    height = std::max(title_space, y - kGap) + 10;
    width = events_left + kBoxWidth;
    const auto row_height = [&](std::size_t p) { return std::max(periods[p].size.height, stack_height(p) - kEventGap); };
    for (std::size_t s = 0; s < sections.size(); ++s) {
      if (spans[s].first == SIZE_MAX) continue;
      const double top = tops[spans[s].first];
      const double bottom = tops[spans[s].second] + row_height(spans[s].second);
      draw_box(svg, "section", sections[s], 0, top, bottom - top, palette_color(palette, s), theme.node_border,
               theme.text_color, font);
    }
    for (std::size_t p = 0; p < count; ++p) {
      draw_box(svg, "period", periods[p], period_left, tops[p], periods[p].size.height, colour_of(p),
               theme.node_border, theme.text_color, font);
      double event_y = tops[p];
      for (const auto& event : events[p]) {
        const double middle = event_y + event.size.height / 2;
        svg.start("line").attr("x1", line_x).attr("y1", middle).attr("x2", events_left).attr("y2", middle)
            .attr("stroke", line_color).attr("stroke-width", 1.0).attr("stroke-dasharray", "5 5").empty();
        draw_box(svg, "event", event, events_left, event_y, event.size.height, lighter(colour_of(p)),
                 theme.node_border, theme.text_color, event_font);
        event_y += event.size.height + kEventGap;
      }
    }
    svg.start("line").attr("x1", line_x).attr("y1", title_space).attr("x2", line_x).attr("y2", height)
        .attr("stroke", line_color).attr("stroke-width", 3.0)
        .attr("marker-end", document.marker(MarkerShape::Arrow, line_color)).empty();
    height += 10;
  }
  const double canvas_width = std::max(width, text_width(timeline.title, theme.title_font_size));
  draw_title(svg, canvas_width / 2, timeline.title, theme.title_font_size, theme.text_color);
  const auto& accessibility = timeline.accessibility;
  const std::string& title = !accessibility.title.empty() ? accessibility.title : timeline.title;
  return std::move(document).finish(canvas_width, height, title, accessibility.description);
}

}  // namespace nimbet::mermaid::timeline
