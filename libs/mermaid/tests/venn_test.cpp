// Venn text to its model, the layout of its circles and the placing of region labels.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "venn/model.h"
#include "xml_check.h"

namespace nimbet::mermaid::venn {
namespace {

TEST(VennParse, ReadsSetsUnionsTextsAndStyles) {
  const auto diagram = parse(
      "venn-beta\n"
      "  title \"Team overlap\"\n"
      "  set A[\"Frontend\"]:20\n"
      "    text A1[\"React\"]\n"
      "    text \"Design Systems\"\n"
      "  set B[Backend]\n"
      "  SET \"C c\"\n"
      "  union B,A[\"Shared\"]:3\n"
      "    text AB1\n"
      "  union A, B, \"C c\"\n"
      "  text A,B T2[\"Also shared\"]\n"
      "  style A fill:#ff6b6b, fill-opacity:0.4\n"
      "  style A,B color:red, stroke-width:3\n"
      "  style A1 color:#333\n");
  ASSERT_TRUE(diagram.has_value()) << describe(diagram.error());
  EXPECT_EQ(diagram->title, "\"Team overlap\"");
  ASSERT_EQ(diagram->subsets.size(), 5u);
  const Subset& a = diagram->subsets[0];
  EXPECT_EQ(a.sets, Region{"A"});
  EXPECT_EQ(a.label, "Frontend");
  EXPECT_EQ(a.size, 20);
  EXPECT_EQ(a.look.fill, (Color{0xff, 0x6b, 0x6b, 0xff}));
  EXPECT_EQ(a.look.fill_opacity, 0.4);
  EXPECT_EQ(diagram->subsets[1].label, "Backend");
  EXPECT_EQ(diagram->subsets[1].size, 10) << "an unsized set";
  EXPECT_EQ(diagram->subsets[2].sets, Region{"C c"});
  const Subset& ab = diagram->subsets[3];
  EXPECT_EQ(ab.sets, (Region{"A", "B"}));
  EXPECT_EQ(ab.size, 3);
  EXPECT_EQ(ab.look.text_color, (Color{0xff, 0, 0, 0xff}));
  EXPECT_EQ(ab.look.stroke_width, 3);
  EXPECT_NEAR(diagram->subsets[4].size, 10.0 / 9, 1e-12) << "an unsized three-way overlap";
  ASSERT_EQ(diagram->texts.size(), 4u);
  Look dark;
  dark.text_color = Color{0x33, 0x33, 0x33, 0xff};
  EXPECT_EQ(diagram->texts[0], (TextNode{{"A"}, "A1", "React", dark}));
  EXPECT_EQ(diagram->texts[1].label, "Design Systems");
  EXPECT_EQ(diagram->texts[2].sets, (Region{"A", "B"}));
  EXPECT_EQ(diagram->texts[3], (TextNode{{"A", "B"}, "T2", "Also shared", {}}));
}

TEST(VennParse, RefusesUnknownSetsBadSizesAndUnknownStatements) {
  const struct {
    const char* text;
    std::size_t line;
    const char* detail;
  } cases[] = {
      {"venn-beta\nset A\nunion A,B", 3, "unknown set \"B\""},
      {"venn-beta\nset A\nunion A", 3, "a union needs two sets or more"},
      {"venn-beta\nset A\nunion A, A", 3, "a union needs two different sets or more"},
      {"venn-beta\nset A, B", 2, "a set has one id; an overlap is a union"},
      {"venn-beta\nset A:-2", 2, "size \"-2\" is not a number of 0 or more"},
      {"venn-beta\nset A:big", 2, "size \"big\" is not a number of 0 or more"},
      {"venn-beta\nset A:1.2.3", 2, "size \"1.2.3\" is not a number of 0 or more"},
      {"venn-beta\nset A[\"x", 2, "label without its closing \"]"},
      {"venn-beta\nset A extra", 2, "unexpected \"extra\""},
      {"venn-beta\n  text T", 2, "unknown set \"T\""},
      {"venn-beta\nset A\ntext A", 3, "expected a text id, found \"\""},
      {"venn-beta\ntext Z T", 2, "unknown set \"Z\""},
      {"venn-beta\nset A\nstyle A", 3, "style without declarations"},
      {"venn-beta\ncircle A", 2, "unknown statement \"circle A\""},
      {"venn-beta more", 1, "unexpected \"more\" after venn-beta"},
  };
  for (const auto& c : cases) {
    const auto diagram = parse(c.text);
    ASSERT_FALSE(diagram.has_value()) << c.text;
    EXPECT_EQ(diagram.error(), (Failure{Error::Syntax, c.line, c.detail})) << c.text;
  }
  std::string many = "venn-beta\n";
  for (std::size_t i = 0; i <= kMaxSets; ++i) many += "set S" + std::to_string(i) + "\n";
  const auto svg = render(many);
  ASSERT_FALSE(svg.has_value());
  EXPECT_EQ(svg.error(), Error::TooLarge);
}

double lens(const Circle& a, const Circle& b) {
  const double d = std::hypot(a.x - b.x, a.y - b.y);
  if (d >= a.r + b.r) return 0;
  const double x = (d * d + a.r * a.r - b.r * b.r) / (2 * d * a.r);
  const double y = (d * d + b.r * b.r - a.r * a.r) / (2 * d * b.r);
  return a.r * a.r * std::acos(x) + b.r * b.r * std::acos(y) -
         0.5 * std::sqrt((-d + a.r + b.r) * (d + a.r - b.r) * (d - a.r + b.r) * (d + a.r + b.r));
}

bool inside(const Circle& c, Point p) { return std::hypot(p.x - c.x, p.y - c.y) < c.r; }

TEST(VennLayout, CirclesHaveTheirAreasAndOverlapByTheirUnions) {
  const auto diagram = parse("venn-beta\nset A:20\nset B:12\nset C:8\nunion A,B:3\nunion B,C:1\nunion A,C:2");
  ASSERT_TRUE(diagram.has_value());
  const auto circles = place_circles(*diagram);
  ASSERT_EQ(circles.size(), 3u);
  EXPECT_NEAR(std::numbers::pi * circles[0].r * circles[0].r, 20, 1e-9);
  EXPECT_NEAR(lens(circles[0], circles[1]), 3, 1e-6);
  EXPECT_NEAR(lens(circles[0], circles[2]), 2, 1e-6);
  EXPECT_NEAR(lens(circles[1], circles[2]), 1, 1e-6);

  const auto apart = place_circles(*parse("venn-beta\nset A\nset B"));
  EXPECT_GT(std::hypot(apart[0].x - apart[1].x, apart[0].y - apart[1].y), apart[0].r + apart[1].r);
}

TEST(VennLayout, RegionPointsLieInsideTheirRegionsOnly) {
  for (const char* text : {"venn-beta\nset A\nset B\nunion A,B",
                           "venn-beta\nset A:20\nset B:5\nunion A,B:1",
                           "venn-beta\nset A\nset B\nset C\nunion A,B\nunion B,C\nunion A,C\nunion A,B,C",
                           "venn-beta\nset A\nset B\nset C\nset D\nunion A,B\nunion C,D\nunion B,C"}) {
    const auto diagram = parse(text);
    ASSERT_TRUE(diagram.has_value()) << text;
    const auto circles = place_circles(*diagram);
    for (const auto& subset : diagram->subsets) {
      const auto point = region_point(circles, subset.sets);
      ASSERT_TRUE(point.has_value()) << text;
      for (const auto& circle : circles) {
        const bool member = std::count(subset.sets.begin(), subset.sets.end(), circle.id) > 0;
        EXPECT_EQ(inside(circle, *point), member) << text << ": region of " << subset.sets.size()
                                                  << " sets, circle " << circle.id;
      }
    }
  }
}

TEST(VennDraw, DrawsEveryLabelAndTextAndSurvivesEmptySets) {
  const auto svg = render("venn-beta\ntitle Skills\nset A[\"Alpha\"]:20\n  text a1[\"React\"]\nset B\n"
                          "union A,B[\"Both\"]:3\nstyle A,B fill:#ffcc00\n");
  ASSERT_TRUE(svg.has_value());
  ASSERT_EQ(svg_problems(*svg), "");
  EXPECT_EQ(groups_of(*svg, "set").size(), 2u);
  std::string shown;
  for (const auto& region : groups_of(*svg, "region")) shown += region.text + "|";
  EXPECT_EQ(shown, "AlphaReact|B|Both|");
  EXPECT_EQ(groups_of(*svg, "overlap").size(), 1u);
  for (const char* text : {"venn-beta", "venn-beta\nset A:0", "venn\nset A:0\nset B:0\nunion A,B:0",
                           "venn-beta\nset A\nset B:0\nunion A,B:5", "venn-beta\nset A:5\nset B:5\nunion A,B:99"}) {
    const auto drawn = render(text);
    ASSERT_TRUE(drawn.has_value()) << text;
    EXPECT_EQ(svg_problems(*drawn), "") << text;
    EXPECT_EQ(drawn->find("nan"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace nimbet::mermaid::venn
