// Drawing an XY chart: the title on top, the plot with a number axis for the values and a category
// or number axis for the positions, bars and lines in series order in the chart palette, and a
// legend of the named series at the right. Horizontal charts turn the plot a quarter: categories
// down the left, values along the top.
#include <algorithm>
#include <cmath>

#include "axis.h"
#include "chart.h"
#include "diagrams.h"
#include "palette.h"
#include "svg.h"
#include "text.h"
#include "xychart/model.h"

namespace nimbet::mermaid::xychart {
namespace {

constexpr double kPlotLength = 600.0;   // along the category axis, at least
constexpr double kPlotDepth = 400.0;    // along the value axis
constexpr double kTickLength = 5.0;
constexpr double kTickGap = 4.0;        // between a tick mark and its text
constexpr double kTitleGap = 8.0;       // between an axis's labels and its title
constexpr double kCategoryGap = 8.0;    // least room between two category labels
// Many categories widen the plot up to this; beyond it only every so many is labelled.
constexpr double kLongestCategoryAxis = 1600.0;
constexpr double kBarShare = 0.65;      // of a category's band a bar takes
constexpr double kLineWidth = 2.0;
constexpr double kLegendGap = 24.0;
constexpr double kRightMargin = 12.0;

// How many positions the x axis has for a series of `count` values.
std::size_t positions_of(const Chart& chart, std::size_t count) {
  return chart.x.categories.empty() ? count : std::min(count, chart.x.categories.size());
}

// The number axis along x: as declared, or 1 to the longest series as Mermaid does.
Range x_range(const Chart& chart) {
  if (chart.x.range) return *chart.x.range;
  std::size_t longest = 1;
  for (const auto& series : chart.series) longest = std::max(longest, series.values.size());
  return Range{1, static_cast<double>(longest)};
}

Range value_range(const Chart& chart) {
  if (chart.y.range && chart.y.range->max > chart.y.range->min) return *chart.y.range;
  double low = INFINITY, high = -INFINITY;
  if (chart.y.range) low = high = chart.y.range->min;
  for (const auto& series : chart.series)
    for (std::size_t i = 0; i < positions_of(chart, series.values.size()); ++i) {
      low = std::min(low, series.values[i]);
      high = std::max(high, series.values[i]);
    }
  if (!(low <= high)) return Range{0, 1};
  if (low == high) {
    // One value: stretch to zero, or to one above it, so the axis has a length.
    if (low > 0) low = 0;
    else if (high < 0) high = 0;
    else high = low + 1;
  }
  return Range{low, high};
}

double widest(const std::vector<Tick>& ticks, double font_size) {
  double width = 0;
  for (const auto& tick : ticks) width = std::max(width, text_width(tick.text, font_size));
  return width;
}

std::vector<LegendEntry> legend_of(const Chart& chart, const std::vector<Color>& palette) {
  std::vector<LegendEntry> legend;
  for (std::size_t i = 0; i < chart.series.size(); ++i)
    if (!chart.series[i].name.empty())
      legend.push_back(LegendEntry{chart.series[i].name, chart.series[i].name, palette_color(palette, i)});
  return legend;
}

}  // namespace

Placement place(const Chart& chart, const DiagramTheme& theme) {
  Placement p;
  const double small = theme.small_font_size;
  const double label_height = small * kLineHeight;
  const double axis_title_height = theme.font_size * kLineHeight;

  p.values = value_range(chart);
  p.baseline = std::clamp(0.0, p.values.min, p.values.max);
  p.value_ticks = number_ticks(p.values.min, p.values.max, 10);
  std::vector<Tick> value_labels;
  for (const double v : p.value_ticks) value_labels.push_back(Tick{0, format_number(v)});

  // The category axis: the categories, or the nice numbers of its range.
  const bool banded = !chart.x.categories.empty();
  const Range x_domain = x_range(chart);
  std::vector<Tick> category_labels;
  std::vector<double> x_tick_values;
  if (banded) {
    for (const auto& category : chart.x.categories) category_labels.push_back(Tick{0, category});
  } else {
    x_tick_values = number_ticks(x_domain.min, x_domain.max, 10);
    for (const double v : x_tick_values) category_labels.push_back(Tick{0, format_number(v)});
  }
  const double widest_category = widest(category_labels, small);
  const double widest_value = widest(value_labels, small);
  const std::size_t bands = banded ? chart.x.categories.size() : 0;

  const double title_space = title_height(chart.title, theme.title_font_size);
  const auto palette = chart_palette(theme);
  const Size legend = legend_size(legend_of(chart, palette), theme.font_size);
  const double legend_block = legend.width > 0 ? kLegendGap + legend.width : 0;

  double category_length = kPlotLength;
  if (!chart.horizontal) {
    if (banded)
      category_length = std::clamp(static_cast<double>(bands) * (widest_category + kCategoryGap), kPlotLength,
                                   kLongestCategoryAxis);
    const double y_title = chart.y.title.empty() ? 0 : axis_title_height + kTitleGap;
    p.plot_left = y_title + widest_value + kTickGap + kTickLength;
    p.plot_top = title_space + label_height / 2;
    p.plot_width = category_length;
    p.plot_height = kPlotDepth;
    const double below = kTickLength + kTickGap + label_height +
                         (chart.x.title.empty() ? 0 : kTitleGap + axis_title_height);
    p.height = std::max(p.plot_top + p.plot_height + below, title_space + legend.height);
    const double overhang = banded ? 0 : widest_category / 2;
    p.width = p.plot_left + p.plot_width + std::max(overhang, kRightMargin) + legend_block;
  } else {
    if (banded)
      category_length = std::clamp(static_cast<double>(bands) * (label_height + kCategoryGap), kPlotDepth,
                                   kLongestCategoryAxis);
    else category_length = kPlotDepth;
    const double x_title = chart.x.title.empty() ? 0 : axis_title_height + kTitleGap;
    p.plot_left = x_title + widest_category + kTickGap + kTickLength;
    const double y_title = chart.y.title.empty() ? 0 : axis_title_height + kTitleGap;
    p.plot_top = title_space + y_title + label_height + kTickGap + kTickLength;
    p.plot_width = kPlotLength;
    p.plot_height = category_length;
    const double overhang = std::max(widest_value / 2, kRightMargin);
    p.width = p.plot_left + p.plot_width + overhang + legend_block;
    p.height = std::max(p.plot_top + p.plot_height + label_height / 2, title_space + legend.height);
  }
  p.width = std::max(p.width, text_width(chart.title, theme.title_font_size));

  // Positions along the category axis and along the value axis, in drawing units.
  const double category_start = chart.horizontal ? p.plot_top : p.plot_left;
  const double category_end = chart.horizontal ? p.plot_top + p.plot_height : p.plot_left + p.plot_width;
  const LinearScale value_scale = chart.horizontal
      ? LinearScale{p.values.min, p.values.max, p.plot_left, p.plot_left + p.plot_width}
      : LinearScale{p.values.min, p.values.max, p.plot_top + p.plot_height, p.plot_top};
  const LinearScale x_scale{x_domain.min, x_domain.max, category_start, category_end};
  const double band = banded ? (category_end - category_start) / static_cast<double>(bands) : 0;
  const auto value_at = [&](double v) {
    return value_scale(std::clamp(v, p.values.min, p.values.max));
  };
  // Where value `i` of a series of `count` values stands along the category axis.
  const auto category_at = [&](std::size_t i, std::size_t count) {
    if (banded) return category_start + (static_cast<double>(i) + 0.5) * band;
    if (count < 2) return x_scale(x_domain.min);
    const double step = (x_domain.max - x_domain.min) / static_cast<double>(count - 1);
    return x_scale(x_domain.min + step * static_cast<double>(i));
  };

  // Categories too close for their labels show every `label_step`th one, the first always.
  std::size_t label_step = 1;
  if (banded && band > 0) {
    const double room = (chart.horizontal ? label_height : widest_category) + kCategoryGap;
    label_step = static_cast<std::size_t>(std::ceil(room / band - 1e-9));
    label_step = std::max<std::size_t>(label_step, 1);
  }
  for (std::size_t i = 0; i < category_labels.size(); i += label_step)
    p.category_ticks.push_back(Tick{banded ? category_at(i, bands) : x_scale(x_tick_values[i]),
                                    category_labels[i].text});
  for (std::size_t i = 0; i < p.value_ticks.size(); ++i)
    p.value_axis_ticks.push_back(Tick{value_scale(p.value_ticks[i]), value_labels[i].text});

  for (std::size_t s = 0; s < chart.series.size(); ++s) {
    const auto& series = chart.series[s];
    const std::size_t count = positions_of(chart, series.values.size());
    if (series.type == SeriesType::Line) {
      std::vector<Point> line;
      for (std::size_t i = 0; i < count; ++i) {
        const double c = category_at(i, count), v = value_at(series.values[i]);
        line.push_back(chart.horizontal ? Point{v, c} : Point{c, v});
      }
      p.lines.push_back(std::move(line));
      p.line_series.push_back(s);
      continue;
    }
    const double spacing = banded ? band : (category_end - category_start) / static_cast<double>(std::max<std::size_t>(count, 1));
    const double thickness = spacing * kBarShare;
    const double base = value_at(p.baseline);
    for (std::size_t i = 0; i < count; ++i) {
      const double c = category_at(i, count), v = value_at(series.values[i]);
      const double low = std::min(base, v), length = std::abs(v - base);
      p.bars.push_back(chart.horizontal ? Bar{s, i, low, c - thickness / 2, length, thickness}
                                        : Bar{s, i, c - thickness / 2, low, thickness, length});
    }
  }
  return p;
}

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto chart = parse(source);
  if (!chart) return tl::unexpected(chart.error());
  const Placement p = place(*chart, theme);
  const auto palette = chart_palette(theme);
  SvgDocument document(theme, "xychart");
  SvgWriter& svg = document.body();
  const double small = theme.small_font_size;
  const double label_height = small * kLineHeight;
  const double plot_right = p.plot_left + p.plot_width, plot_bottom = p.plot_top + p.plot_height;

  draw_title(svg, p.width / 2, chart->title, theme.title_font_size, theme.text_color);

  // Bars first, then lines over them, each in its series' colour.
  std::size_t drawn_bar = 0;
  for (std::size_t s = 0; s < chart->series.size(); ++s) {
    const auto& series = chart->series[s];
    const Color color = palette_color(palette, s);
    if (series.type == SeriesType::Bar) {
      svg.group("bar-series").attr("data-series", static_cast<double>(s)).attr("data-label", series.name).open();
      for (; drawn_bar < p.bars.size() && p.bars[drawn_bar].series == s; ++drawn_bar) {
        const Bar& bar = p.bars[drawn_bar];
        svg.start("rect").attr("x", bar.x).attr("y", bar.y).attr("width", bar.width)
            .attr("height", bar.height).attr("fill", color)
            .attr("data-value", format_number(series.values[bar.index])).empty();
      }
      svg.end("g");
    }
  }
  for (std::size_t l = 0; l < p.lines.size(); ++l) {
    const std::size_t s = p.line_series[l];
    std::string points;
    for (const auto& point : p.lines[l]) {
      if (!points.empty()) points += ' ';
      append_number(points, point.x);
      points += ',';
      append_number(points, point.y);
    }
    svg.group("line-series").attr("data-series", static_cast<double>(s)).attr("data-label", chart->series[s].name).open();
    svg.start("polyline").attr("points", points).attr("fill", "none")
        .attr("stroke", palette_color(palette, s)).attr("stroke-width", kLineWidth)
        .attr("stroke-linejoin", "round").empty();
    svg.end("g");
  }

  // The axes: a line along the plot's edge, a tick mark and a label per tick, the title beyond.
  const auto axis_line = [&](double x1, double y1, double x2, double y2) {
    svg.start("line").attr("x1", x1).attr("y1", y1).attr("x2", x2).attr("y2", y2)
        .attr("stroke", theme.line_color).attr("stroke-width", theme.stroke_width).empty();
  };
  const auto tick_mark = [&](double x1, double y1, double x2, double y2) {
    svg.start("line").attr("x1", x1).attr("y1", y1).attr("x2", x2).attr("y2", y2)
        .attr("stroke", theme.grid_color).attr("stroke-width", 1.0).empty();
  };
  const auto rotated_title = [&](double x, double y, const std::string& text) {
    svg.start("g").attr("transform", "rotate(-90 " + format_number(x) + " " + format_number(y) + ")").open();
    draw_text(svg, x, y, text, theme.font_size, theme.text_color);
    svg.end("g");
  };
  const double axis_title_middle = theme.font_size * kLineHeight / 2;
  const auto& category_ticks = p.category_ticks;
  const auto& value_ticks = p.value_axis_ticks;
  if (!chart->horizontal) {
    svg.group("axis x-axis").open();
    axis_line(p.plot_left, plot_bottom, plot_right, plot_bottom);
    for (const auto& tick : category_ticks) {
      tick_mark(tick.at, plot_bottom, tick.at, plot_bottom + kTickLength);
      draw_text(svg, tick.at, plot_bottom + kTickLength + kTickGap + label_height / 2, tick.text, small,
                theme.muted_text_color);
    }
    if (!chart->x.title.empty())
      draw_text(svg, (p.plot_left + plot_right) / 2,
                plot_bottom + kTickLength + kTickGap + label_height + kTitleGap + axis_title_middle,
                chart->x.title, theme.font_size, theme.text_color);
    svg.end("g");
    svg.group("axis y-axis").open();
    axis_line(p.plot_left, p.plot_top, p.plot_left, plot_bottom);
    for (const auto& tick : value_ticks) {
      tick_mark(p.plot_left - kTickLength, tick.at, p.plot_left, tick.at);
      draw_text(svg, p.plot_left - kTickLength - kTickGap, tick.at, tick.text, small,
                theme.muted_text_color, TextAnchor::End);
    }
    if (!chart->y.title.empty())
      rotated_title(axis_title_middle, (p.plot_top + plot_bottom) / 2, chart->y.title);
    svg.end("g");
  } else {
    svg.group("axis x-axis").open();
    axis_line(p.plot_left, p.plot_top, p.plot_left, plot_bottom);
    for (const auto& tick : category_ticks) {
      tick_mark(p.plot_left - kTickLength, tick.at, p.plot_left, tick.at);
      draw_text(svg, p.plot_left - kTickLength - kTickGap, tick.at, tick.text, small,
                theme.muted_text_color, TextAnchor::End);
    }
    if (!chart->x.title.empty())
      rotated_title(axis_title_middle, (p.plot_top + plot_bottom) / 2, chart->x.title);
    svg.end("g");
    svg.group("axis y-axis").open();
    axis_line(p.plot_left, p.plot_top, plot_right, p.plot_top);
    for (const auto& tick : value_ticks) {
      tick_mark(tick.at, p.plot_top - kTickLength, tick.at, p.plot_top);
      draw_text(svg, tick.at, p.plot_top - kTickLength - kTickGap - label_height / 2, tick.text, small,
                theme.muted_text_color);
    }
    if (!chart->y.title.empty())
      draw_text(svg, (p.plot_left + plot_right) / 2,
                p.plot_top - kTickLength - kTickGap - label_height - kTitleGap - axis_title_middle,
                chart->y.title, theme.font_size, theme.text_color);
    svg.end("g");
  }

  const auto legend = legend_of(*chart, palette);
  if (!legend.empty()) {
    const Size box = legend_size(legend, theme.font_size);
    draw_legend(svg, p.width - box.width, std::max(0.0, (p.plot_top + plot_bottom) / 2 - box.height / 2), legend,
                theme.font_size, theme.line_color, theme.text_color);
  }

  const auto& accessibility = chart->accessibility;
  const std::string& title = !accessibility.title.empty() ? accessibility.title : chart->title;
  return std::move(document).finish(p.width, p.height, title, accessibility.description);
}

}  // namespace nimbet::mermaid::xychart
