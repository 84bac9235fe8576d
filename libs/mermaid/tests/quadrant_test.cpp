// Quadrant chart text to its model, where its points fall, and the document drawn.
#include <gtest/gtest.h>

#include "quadrant/model.h"
#include "xml_check.h"

namespace nimbet::mermaid::quadrant {
namespace {

TEST(QuadrantParse, ReadsAxesQuadrantsPointsAndStyles) {
  const auto chart = parse(
      "quadrantChart\n"
      "  title Reach and engagement\n"
      "  x-axis Low Reach --> High Reach\n"
      "  y-axis \"Low\" -->\n"
      "  quadrant-1 We should expand\n"
      "  quadrant-4 \"May be improved\"\n"
      "  Campaign A: [0.3, 0.6]\n"
      "  Campaign B: [.45, 1.0] radius: 12, color: #ff3300\n"
      "  Campaign C:::hot: [1, 0] stroke-color: #0000ff, stroke-width: 5px\n"
      "  \"Quoted: name\":::hot: [0, 0.5]\n"
      "  classDef hot color: #109060, radius : 10, stroke-width: 2\n");
  ASSERT_TRUE(chart.has_value()) << describe(chart.error());
  EXPECT_EQ(chart->title, "Reach and engagement");
  EXPECT_EQ(parse("quadrantChart\ntitle \"Quoted\"")->title, "\"Quoted\"");
  EXPECT_EQ(chart->x_left, "Low Reach");
  EXPECT_EQ(chart->x_right, "High Reach");
  EXPECT_EQ(chart->y_bottom, "Low");
  EXPECT_EQ(chart->y_top, "");
  EXPECT_EQ(chart->quadrants, (std::array<std::string, 4>{"We should expand", "", "", "May be improved"}));
  ASSERT_EQ(chart->points.size(), 4u);
  EXPECT_EQ(chart->points[0], (Point{"Campaign A", 0.3, 0.6, "", {}}));
  EXPECT_EQ(chart->points[1], (Point{"Campaign B", 0.45, 1.0, "", {12.0, Color{0xff, 0x33, 0x00, 0xff}, {}, {}}}));
  EXPECT_EQ(chart->points[2].class_name, "hot");
  EXPECT_EQ(chart->points[3].name, "Quoted: name");
  EXPECT_EQ(chart->points[3].class_name, "hot");

  // A point's own style overrides its class's, field by field.
  const PointStyle style = chart->style_of(chart->points[2]);
  EXPECT_EQ(style.radius, 10.0);
  EXPECT_EQ(style.color, (Color{0x10, 0x90, 0x60, 0xff}));
  EXPECT_EQ(style.stroke_color, (Color{0, 0, 0xff, 0xff}));
  EXPECT_EQ(style.stroke_width, 5.0);
}

TEST(QuadrantParse, RefusesPointsOutsideTheSquareAndUnknownStatements) {
  // Mermaid's own reader refuses coordinates outside 0..1 as unrecognised text.
  const struct {
    const char* text;
    const char* detail;
  } cases[] = {
      {"quadrantChart\nA: [1.5, 0.5]", "point coordinates \"[1.5, 0.5]\" are not two numbers from 0 to 1"},
      {"quadrantChart\nA: [-0.2, 0.5]", "point coordinates \"[-0.2, 0.5]\" are not two numbers from 0 to 1"},
      {"quadrantChart\nA: [x, 0.5]", "point coordinates \"[x, 0.5]\" are not two numbers from 0 to 1"},
      {"quadrantChart\nA: [0.5]", "expected [x, y] after the point's name"},
      {"quadrantChart\nA: [0.1, 0.2] size: 3", "unknown point style \"size\""},
      {"quadrantChart\nA: [0.1, 0.2] radius: big", "style \"radius\" has the bad value \"big\""},
      {"quadrantChart\nA: [0.1, 0.2] color: #12", "style \"color\" has the bad value \"#12\""},
      {"quadrantChart\nclassDef hot", "classDef without a name and styles"},
      {"quadrantChart\nnonsense here", "unknown statement \"nonsense here\""},
      {"quadrantChart\nquadrant-5 Five", "unknown statement \"quadrant-5 Five\""},
  };
  for (const auto& c : cases) {
    const auto chart = parse(c.text);
    ASSERT_FALSE(chart.has_value()) << c.text;
    EXPECT_EQ(chart.error(), (Failure{Error::Syntax, 2, c.detail})) << c.text;
  }
}

TEST(QuadrantPlace, PointsFallInTheirQuadrant) {
  const auto chart = parse("quadrantChart\nx-axis L --> R\ny-axis B --> T\nTR: [0.9, 0.9]\nBL: [0.1, 0.1]\nC: [0, 1]");
  ASSERT_TRUE(chart.has_value());
  const Placement p = place(*chart, {});
  const double mid_x = p.plot_left + p.plot_width / 2, mid_y = p.plot_top + p.plot_height / 2;
  EXPECT_GT(p.centres[0].first, mid_x);
  EXPECT_LT(p.centres[0].second, mid_y);  // y grows upwards in the chart, downwards in SVG
  EXPECT_LT(p.centres[1].first, mid_x);
  EXPECT_GT(p.centres[1].second, mid_y);
  EXPECT_EQ(p.centres[2], (std::pair{p.plot_left, p.plot_top}));
  EXPECT_FALSE(p.x_labels_on_top);
  EXPECT_TRUE(place(*parse("quadrantChart\nx-axis L --> R"), {}).x_labels_on_top);
}

TEST(QuadrantDraw, DrawsEveryTextAndAPointPerLine) {
  const auto svg = render(
      "quadrantChart\ntitle Effort <and> impact\nx-axis Low effort --> High effort\ny-axis Low impact --> High impact\n"
      "quadrant-1 Major\nquadrant-2 Quick wins\nquadrant-3 Fill-ins\nquadrant-4 Thankless\n"
      "Task A: [0.2, 0.8]\nTask B:::big: [0.7, 0.3]\nclassDef big radius: 14");
  ASSERT_TRUE(svg.has_value()) << describe(svg.error());
  EXPECT_EQ(svg_problems(*svg), "");
  for (const char* word : {"Effort &lt;and&gt; impact", "Low effort", "High effort", "Low impact", "High impact",
                           "Major", "Quick wins", "Fill-ins", "Thankless", "Task A", "Task B"})
    EXPECT_NE(svg->find(std::string(">") + word + "<"), std::string::npos) << word;
  const auto points = groups_of(*svg, "point");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1].at("data-label"), "Task B");
  EXPECT_EQ(points[1].elements, (std::vector<std::string>{"circle", "text"}));
  EXPECT_NE(svg->find("r=\"14\""), std::string::npos);
  EXPECT_EQ(groups_of(*svg, "quadrant").size(), 4u);
  for (const char* text : {"quadrantChart", "quadrantChart\ntitle Only"}) {
    const auto empty = render(text);
    ASSERT_TRUE(empty.has_value()) << text;
    EXPECT_EQ(svg_problems(*empty), "") << text;
  }
}

}  // namespace
}  // namespace nimbet::mermaid::quadrant
