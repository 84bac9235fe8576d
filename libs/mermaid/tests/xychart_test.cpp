// XY chart text to its model, where its bars, lines and ticks fall, and the document drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "xml_check.h"
#include "xychart/model.h"

namespace nimbet::mermaid::xychart {
namespace {

TEST(XyChartParse, ReadsAxesSeriesAndOrientation) {
  const auto chart = parse(
      "xychart-beta horizontal\n"
      "  title \"Sales Revenue\"\n"
      "  x-axis \"Month [m]\" [jan, \"feb, late\", mar]\n"
      "  y-axis \"Revenue (in $)\" -40.5 --> 11000\n"
      "  bar [5000, -6000.25, .5]\n"
      "  line \"Trend\" [1, 2, 3];\n");
  ASSERT_TRUE(chart.has_value()) << describe(chart.error());
  EXPECT_TRUE(chart->horizontal);
  EXPECT_EQ(chart->title, "Sales Revenue");
  EXPECT_EQ(chart->x, (XAxis{"Month [m]", {"jan", "feb, late", "mar"}, std::nullopt}));
  EXPECT_EQ(chart->y, (YAxis{"Revenue (in $)", Range{-40.5, 11000}}));
  ASSERT_EQ(chart->series.size(), 2u);
  EXPECT_EQ(chart->series[0], (Series{SeriesType::Bar, "", {5000, -6000.25, 0.5}}));
  EXPECT_EQ(chart->series[1], (Series{SeriesType::Line, "Trend", {1, 2, 3}}));

  const struct {
    const char* text;
    XAxis x;
    YAxis y;
  } axes[] = {
      {"xychart\nx-axis Speed 0 --> 100\ny-axis Power", {"Speed", {}, Range{0, 100}}, {"Power", {}}},
      {"xychart-beta vertical\nx-axis -5 --> 5\ny-axis 2 --> 2", {"", {}, Range{-5, 5}}, {"", Range{2, 2}}},
      {"xychart\nx-axis Only a title\ny-axis \"quoted\"", {"Only a title", {}, {}}, {"quoted", {}}},
      {"xychart\nx-axis [a]\nx-axis [b, c]", {"", {"b", "c"}, {}}, {}},  // the last one counts
  };
  for (const auto& c : axes) {
    const auto parsed = parse(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text << ": " << describe(parsed.error());
    EXPECT_EQ(parsed->x, c.x) << c.text;
    EXPECT_EQ(parsed->y, c.y) << c.text;
  }
}

TEST(XyChartParse, RefusesWhatDoesNotParseSayingWhere) {
  const struct {
    const char* text;
    std::size_t line;
    const char* detail;
  } cases[] = {
      {"xychart\nbar [1, x, 3]", 2, "value \"x\" is not a number"},
      {"xychart\nline [1, 1e3]", 2, "value \"1e3\" is not a number"},
      {"xychart\nbar [1, , 3]", 2, "bar values: empty item in a list"},
      {"xychart\nbar []", 2, "bar values: the list is empty"},
      {"xychart\nbar [1, 2", 2, "bar values: list without its closing \"]\""},
      {"xychart\nline \"name [1]", 2, "series name: text without its closing quote"},
      {"xychart\nbar", 2, "bar without its values in [ ]"},
      {"xychart\ny-axis Power low --> 10", 2, "axis range \"low --> 10\" is not \"number --> number\""},
      {"xychart\nx-axis 10 --> 5", 2, "axis range runs from 10 down to 5"},
      {"xychart\nx-axis [a, \"b]", 2, "x-axis categories: list item without its closing quote"},
      {"xychart\nx-axis []", 2, "x-axis categories: the list is empty"},
      {"xychart\ntitle \"open", 2, "text without its closing quote"},
      {"xychart\n\nfoo [1]", 3, "unknown statement \"foo [1]\""},
      {"xychart sideways", 1, "unexpected \"sideways\" after xychart"},
  };
  for (const auto& c : cases) {
    const auto chart = parse(c.text);
    ASSERT_FALSE(chart.has_value()) << c.text;
    EXPECT_EQ(chart.error(), (Failure{Error::Syntax, c.line, c.detail})) << c.text;
    EXPECT_EQ(render(c.text).error().error, Error::Syntax) << c.text;
  }
  std::string many = "xychart\n";
  for (std::size_t i = 0; i <= kMaxSeries; ++i) many += "line [1]\n";
  EXPECT_EQ(parse(many).error(), Error::TooLarge);
}

std::vector<double> nice_steps(const std::vector<double>& ticks) {
  std::vector<double> steps;
  for (std::size_t i = 1; i < ticks.size(); ++i) steps.push_back(ticks[i] - ticks[i - 1]);
  return steps;
}

TEST(XyChartPlace, BarsRunFromTheBaselineToTheirValue) {
  const struct {
    const char* text;
    double baseline;
  } cases[] = {
      {"xychart\nx-axis [a, b, c]\nbar [3, -2, 0]", 0},                 // zero inside the range
      {"xychart\nx-axis [a, b]\ny-axis 4000 --> 11000\nbar [5000, 9000]", 4000},  // bottom of the axis
      {"xychart\nbar [-5, -1]", -1},                                   // all below zero: the top
      {"xychart horizontal\nx-axis [a, b, c]\nbar [3, -2, 7.5]", 0},
  };
  for (const auto& c : cases) {
    const auto chart = parse(c.text);
    ASSERT_TRUE(chart.has_value()) << c.text;
    const Placement p = place(*chart, {});
    EXPECT_EQ(p.baseline, c.baseline) << c.text;
    const auto& values = chart->series[0].values;
    ASSERT_EQ(p.bars.size(), values.size()) << c.text;
    const double length = chart->horizontal ? p.plot_width : p.plot_height;
    const double per_unit = length / (p.values.max - p.values.min);
    for (const Bar& bar : p.bars) {
      const double value = values[bar.index];
      const double extent = chart->horizontal ? bar.width : bar.height;
      EXPECT_NEAR(extent, std::abs(value - c.baseline) * per_unit, 1e-9) << c.text << " value " << value;
      // The end at the baseline is where the baseline is drawn.
      const double base = chart->horizontal ? p.plot_left + (c.baseline - p.values.min) * per_unit
                                            : p.plot_top + p.plot_height - (c.baseline - p.values.min) * per_unit;
      const double near_end = chart->horizontal ? (value < c.baseline ? bar.x + bar.width : bar.x)
                                                : (value < c.baseline ? bar.y : bar.y + bar.height);
      EXPECT_NEAR(near_end, base, 1e-9) << c.text << " value " << value;
      EXPECT_GE(chart->horizontal ? bar.x : bar.y, chart->horizontal ? p.plot_left : p.plot_top);
    }
  }
}

TEST(XyChartPlace, ValueTicksAreNiceAndInsideTheRange) {
  const struct {
    const char* text;
    Range range;
    double step;
  } cases[] = {
      {"xychart\ny-axis 4000 --> 11000\nbar [5000]", {4000, 11000}, 500},
      {"xychart\nline [0.1, 0.35, 0.27]", {0.1, 0.35}, 0.02},   // from the data when not given
      {"xychart\nbar [-30, 170]", {-30, 170}, 20},
  };
  for (const auto& c : cases) {
    const Placement p = place(*parse(c.text), {});
    EXPECT_EQ(p.values, c.range) << c.text;
    ASSERT_GE(p.value_ticks.size(), 2u) << c.text;
    for (const double tick : p.value_ticks) {
      EXPECT_GE(tick, c.range.min - 1e-9) << c.text;
      EXPECT_LE(tick, c.range.max + 1e-9) << c.text;
    }
    for (const double step : nice_steps(p.value_ticks)) EXPECT_NEAR(step, c.step, 1e-9) << c.text;
  }
}

TEST(XyChartPlace, OnlyValuesWithACategoryCountAndLinesFollowTheirPoints) {
  const Placement p = place(*parse("xychart\nx-axis [a, b]\nbar [1, 2, 99]\nline [5, 1]"), {});
  EXPECT_EQ(p.values, (Range{1, 5}));  // 99 has no category: neither drawn nor counted
  EXPECT_EQ(p.bars.size(), 2u);
  ASSERT_EQ(p.lines.size(), 1u);
  ASSERT_EQ(p.lines[0].size(), 2u);
  EXPECT_NEAR(p.lines[0][0].y, p.plot_top, 1e-9);  // 5 is the top of the range
  EXPECT_NEAR(p.lines[0][1].y, p.plot_top + p.plot_height, 1e-9);
  EXPECT_NEAR(p.lines[0][0].x, p.bars[0].x + p.bars[0].width / 2, 1e-9);  // centred on the band
  // Without categories the x axis runs from 1 to the number of values, as in Mermaid.
  const Placement numbered = place(*parse("xychart\nline [4, 5, 6, 7]"), {});
  EXPECT_EQ(numbered.category_ticks.front().text, "1");
  EXPECT_EQ(numbered.category_ticks.back().text, "4");
  EXPECT_NEAR(numbered.lines[0].back().x, numbered.plot_left + numbered.plot_width, 1e-9);
}

TEST(XyChartPlace, ManyCategoriesLabelEveryFewSoLabelsNeverOverlap) {
  std::string text = "xychart\nx-axis [";
  for (int i = 0; i < 400; ++i) text += (i ? ", category" : "category") + std::to_string(i);
  text += "]\nbar [1]";
  const Placement p = place(*parse(text), {});
  ASSERT_GT(p.category_ticks.size(), 1u);
  EXPECT_LT(p.category_ticks.size(), 400u);
  EXPECT_EQ(p.category_ticks.front().text, "category0");
  const double width = 11 * 0.6 * DiagramTheme{}.small_font_size;  // the widest label
  for (std::size_t i = 1; i < p.category_ticks.size(); ++i)
    EXPECT_GE(p.category_ticks[i].at - p.category_ticks[i - 1].at, width);
}

TEST(XyChartDraw, DegenerateChartsStillDrawFiniteDocuments) {
  for (const char* text : {"xychart", "xychart\nbar [0, 0, 0]", "xychart\nx-axis [only]\nbar [7]",
                           "xychart\ny-axis 5 --> 5\nline [5]", "xychart\nx-axis 3 --> 3\nline [1, 2]",
                           "xychart horizontal\nline [-1]", "xychart\nx-axis [a, b, c]\nbar [1]"}) {
    const auto svg = render(text);
    ASSERT_TRUE(svg.has_value()) << text << ": " << describe(svg.error());
    EXPECT_EQ(svg_problems(*svg), "") << text;
    EXPECT_EQ(svg->find("nan"), std::string::npos) << text;
    EXPECT_EQ(svg->find("inf"), std::string::npos) << text;
  }
}

TEST(XyChartDraw, ExamplesShowEveryWordAndNumber) {
  const struct {
    const char* file;
    std::vector<std::string> words;
  } examples[] = {
      {"xychart-revenue.mmd", {"Sales Revenue", "Revenue (in $)", "jan", "dec", "4000", "11000", "7500"}},
      {"xychart-temperatures.mmd", {"Average temperature by city", "City", "Rio de Janeiro", "Degrees (°C)",
                                    "January", "July", "Yearly mean", "0", "25"}},
      {"xychart-speed.mmd", {"Engine power", "Speed (km/h)", "Power", "Petrol", "Electric", "0", "200", "110"}},
  };
  for (const auto& example : examples) {
    std::ifstream file(std::string(NIMBET_EXAMPLES_DIR) + "/" + example.file);
    ASSERT_TRUE(file) << example.file;
    const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto svg = render(source);
    ASSERT_TRUE(svg.has_value()) << example.file << ": " << describe(svg.error());
    EXPECT_EQ(svg_problems(*svg), "") << example.file;
    for (const auto& word : example.words)
      EXPECT_NE(svg->find(">" + word + "<"), std::string::npos) << example.file << ": " << word;
  }
  const auto svg = render("xychart\nbar \"a\" [1, 2]\nline [3, 4]\nbar [5, 6]");
  ASSERT_TRUE(svg.has_value());
  EXPECT_EQ(groups_of(*svg, "bar-series").size(), 2u);
  EXPECT_EQ(groups_of(*svg, "line-series").size(), 1u);
  EXPECT_EQ(groups_of(*svg, "legend").size(), 1u);  // only named series are listed
}

}  // namespace
}  // namespace nimbet::mermaid::xychart
