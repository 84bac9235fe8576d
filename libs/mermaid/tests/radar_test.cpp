// Radar text to its model, and the properties of its drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "radar/model.h"
#include "xml_check.h"

namespace nimbet::mermaid::radar {
namespace {

TEST(RadarParse, ReadsAxesCurvesAndOptions) {
  const auto chart = parse(
      "radar-beta\n"
      "  title Grades\n"
      "  axis m[\"Math\"], s['Science']\n"
      "  axis e\n"
      "  curve a[\"Alice\"]{85, 90.5, 80}, b{1,2,3}\n"
      "  curve c{ e: 3, m 1,\n"
      "     s: 2 }\n"
      "  max 100, min 10\n"
      "  ticks 4\n"
      "  graticule polygon\n"
      "  showLegend false\n");
  ASSERT_TRUE(chart.has_value()) << describe(chart.error());
  EXPECT_EQ(chart->title, "Grades");
  EXPECT_EQ(chart->axes, (std::vector<Axis>{{"m", "Math"}, {"s", "Science"}, {"e", "e"}}));
  EXPECT_EQ(chart->curves, (std::vector<Curve>{{"a", "Alice", {85, 90.5, 80}},
                                               {"b", "b", {1, 2, 3}},
                                               {"c", "c", {1, 2, 3}}}));
  EXPECT_EQ(chart->max, 100);
  EXPECT_EQ(chart->min, 10);
  EXPECT_EQ(chart->ticks, 4);
  EXPECT_EQ(chart->graticule, Graticule::Polygon);
  EXPECT_FALSE(chart->show_legend);

  const auto plain = parse("radar\naxis a\ncurve x{1}");
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->max.has_value());
  EXPECT_EQ(plain->min, 0);
  EXPECT_EQ(plain->ticks, 5);
  EXPECT_EQ(plain->graticule, Graticule::Circle);
  EXPECT_TRUE(plain->show_legend);
}

TEST(RadarParse, RefusesValuesThatDoNotParseAndUnknownStatements) {
  const struct {
    const char* text;
    std::size_t line;
    const char* detail;
  } cases[] = {
      {"radar-beta\naxis a\ncurve x{one}", 3, "curve value \"one\" is not a number of 0 or more"},
      {"radar-beta\naxis a\ncurve x{-1}", 3, "curve value \"-1\" is not a number of 0 or more"},
      {"radar-beta\naxis a, b\ncurve x{1, 2x}", 3, "expected \",\" or \"}\" after a curve value"},
      {"radar-beta\naxis a, b\ncurve x{a: 1, 2}", 3, "curve values are either all keyed by axis or none"},
      {"radar-beta\naxis a, b\ncurve x{a: 1}", 3, "curve \"x\" has no value for axis \"b\""},
      {"radar-beta\naxis a\n\ncurve x{a: 1, z: 2}", 4, "curve \"x\" names no axis \"z\""},
      {"radar-beta\naxis a\ncurve x{1", 3, "curve values without their closing \"}\""},
      {"radar-beta\naxis a\ncurve x", 3, "expected the curve's values in { }"},
      {"radar-beta\naxis a[Label]", 2, "a label in [ ] must be quoted"},
      {"radar-beta\naxis a, , b", 2, "expected an axis id, found \"\""},
      {"radar-beta\nmax ten", 2, "max value \"ten\" is not a number of 0 or more"},
      {"radar-beta\nticks 2.5", 2, "ticks takes a whole number"},
      {"radar-beta\ngraticule square", 2, "graticule takes circle or polygon"},
      {"radar-beta\nshowLegend yes", 2, "showLegend takes true or false"},
      {"radar-beta\nbars 3", 2, "unknown statement \"bars 3\""},
      {"radar-beta\n\"quoted\"", 2, "unknown statement \"\"quoted\"\""},
      {"radar-beta extra", 1, "unexpected \"extra\" after radar-beta"},
  };
  for (const auto& c : cases) {
    const auto chart = parse(c.text);
    ASSERT_FALSE(chart.has_value()) << c.text;
    EXPECT_EQ(chart.error(), (Failure{Error::Syntax, c.line, c.detail})) << c.text;
  }
  const auto ticks = render("radar-beta\nticks 1000");
  ASSERT_FALSE(ticks.has_value());
  EXPECT_EQ(ticks.error(), Error::TooLarge);
}

// The points of a curve drawn as a polygon, relative to the centre of its graticule.
std::vector<std::pair<double, double>> polygon_points(const std::string& svg, std::size_t which) {
  std::size_t at = 0;
  for (std::size_t i = 0; i <= which; ++i) at = svg.find("<polygon points=\"", at) + 1;
  const auto start = svg.find('"', at) + 1;
  std::istringstream in(svg.substr(start, svg.find('"', start) - start));
  std::vector<std::pair<double, double>> points;
  double x, y;
  char comma;
  while (in >> x >> comma >> y) points.emplace_back(x, y);
  return points;
}

TEST(RadarDraw, ValuesSitAtTheirShareOfTheRadius) {
  // One graticule ring, so the ring's points are the rim; the curve's values are 0, half and max.
  const auto svg = render("radar-beta\naxis a, b, c, d\ncurve x{10, 5, 0, 12}\nmax 10\nticks 1\ngraticule polygon");
  ASSERT_TRUE(svg.has_value());
  ASSERT_EQ(svg_problems(*svg), "");
  const auto rim = polygon_points(*svg, 0);
  const auto curve = polygon_points(*svg, 1);
  ASSERT_EQ(rim.size(), 4u);
  ASSERT_EQ(curve.size(), 4u);
  // The rim's top and bottom points straddle the centre.
  const double cx = rim[0].first, cy = (rim[0].second + rim[2].second) / 2;
  const double radius = cy - rim[0].second;
  const auto distance = [&](std::pair<double, double> p) { return std::hypot(p.first - cx, p.second - cy); };
  EXPECT_NEAR(distance(curve[0]), radius, 0.02);
  EXPECT_NEAR(distance(curve[1]), radius / 2, 0.02);
  EXPECT_NEAR(distance(curve[2]), 0, 0.02);
  EXPECT_NEAR(distance(curve[3]), radius, 0.02) << "values beyond max are held at the rim";
}

TEST(RadarDraw, SkipsCurvesThatDoNotMatchTheAxesButKeepsThemInTheLegend) {
  const auto svg = render("radar-beta\naxis a, b, c\ncurve ok[\"Fits\"]{1,2,3}\ncurve short{1,2}\nticks 3");
  ASSERT_TRUE(svg.has_value());
  const auto curves = groups_of(*svg, "curve");
  ASSERT_EQ(curves.size(), 1u);
  EXPECT_EQ(curves[0].at("data-id"), "ok");
  EXPECT_EQ(groups_of(*svg, "legend").size(), 2u);
  EXPECT_EQ(groups_of(*svg, "axis").size(), 3u);
  EXPECT_EQ(groups_of(*svg, "graticule").at(0).elements, (std::vector<std::string>{"circle", "circle", "circle"}));
}

TEST(RadarDraw, DegenerateChartsStillDraw) {
  for (const char* text : {"radar-beta", "radar-beta\naxis a", "radar-beta\ncurve x{1}",
                           "radar-beta\naxis a, b\ncurve x{0, 0}", "radar-beta\naxis a\ncurve x{3}\nmin 5\nmax 5",
                           "radar-beta\naxis a, b, c\ncurve x{1,2,3}\nmin 9\nmax 2\ngraticule polygon\nticks 0"}) {
    const auto svg = render(text);
    ASSERT_TRUE(svg.has_value()) << text;
    EXPECT_EQ(svg_problems(*svg), "") << text;
    EXPECT_EQ(svg->find("nan"), std::string::npos) << text;
    EXPECT_EQ(svg->find("inf"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace nimbet::mermaid::radar
