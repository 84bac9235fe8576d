// Treemap text to its model, the squarified layout's invariants and the drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "treemap/layout.h"
#include "treemap/model.h"
#include "xml_check.h"

namespace nimbet::mermaid::treemap {
namespace {

constexpr double kTolerance = 1e-6;

struct Expected {
  std::string name;
  bool leaf;
  double value;
  std::vector<std::size_t> children;
  std::string class_name;
};

TEST(TreemapParse, NestsItemsByIndentationAndSumsSections) {
  const struct {
    const char* text;
    std::vector<Expected> items;
    std::vector<std::size_t> roots;
    const char* title;
  } cases[] = {
      {"treemap-beta\n\"Budget\"\n  \"Ops\"\n    \"Pay\": 1,200\n    'Kit', 30.5\n  \"Ads\": 100",
       {{"Budget", false, 1330.5, {1, 4}, ""}, {"Ops", false, 1230.5, {2, 3}, ""},
        {"Pay", true, 1200, {}, ""}, {"Kit", true, 30.5, {}, ""}, {"Ads", true, 100, {}, ""}},
       {0}, ""},
      {"treemap\ntitle Two roots\n\"A\": 1:::hot\n\"B\":::cold\n\t\"C\": 2\n%% comment\n\"Empty\"\n"
       "classDef hot fill:#f00,stroke:#333;\nclassDef cold fill:blue",
       {{"A", true, 1, {}, "hot"}, {"B", false, 2, {2}, "cold"}, {"C", true, 2, {}, ""},
        {"Empty", false, 0, {}, ""}},
       {0, 1, 3}, "Two roots"},
      {"treemap-beta", {}, {}, ""},
  };
  for (const auto& c : cases) {
    const auto diagram = parse(c.text);
    ASSERT_TRUE(diagram.has_value()) << c.text << ": " << describe(diagram.error());
    EXPECT_EQ(diagram->roots, c.roots) << c.text;
    EXPECT_EQ(diagram->title, c.title) << c.text;
    ASSERT_EQ(diagram->items.size(), c.items.size()) << c.text;
    for (std::size_t i = 0; i < c.items.size(); ++i) {
      const Item& item = diagram->items[i];
      EXPECT_EQ(item.name, c.items[i].name) << c.text;
      EXPECT_EQ(item.leaf, c.items[i].leaf) << item.name;
      EXPECT_DOUBLE_EQ(item.value, c.items[i].value) << item.name;
      EXPECT_EQ(item.children, c.items[i].children) << item.name;
      EXPECT_EQ(item.class_name, c.items[i].class_name) << item.name;
    }
  }
  const auto styled = parse(cases[1].text);
  ASSERT_EQ(styled->class_defs.size(), 2u);
  EXPECT_EQ(styled->class_defs[0].second.fill, (Color{255, 0, 0, 255}));
}

TEST(TreemapParse, RefusesMalformedLinesSayingWhereAndWhat) {
  const struct {
    const char* text;
    std::size_t line;
    const char* detail;
  } cases[] = {
      {"treemap\n\"a\": ten", 2, "leaf value \"ten\" is not a number of 0 or more"},
      {"treemap\n\"a\": -5", 2, "leaf value \"-5\" is not a number of 0 or more"},
      {"treemap\n\"a\":", 2, "leaf value \"\" is not a number of 0 or more"},
      {"treemap\n\"a\": 1.2.3", 2, "leaf value \"1.2.3\" is not a number of 0 or more"},
      {"treemap\nplain: 1", 2, "expected a quoted section or leaf name, found \"plain: 1\""},
      {"treemap\n\"open: 1", 2, "name without its closing quote"},
      {"treemap\n\"a\" 1", 2, "unexpected \"1\" after the name"},
      {"treemap\n\"a\":::1x", 2, "expected a class name after \":::\", found \"1x\""},
      {"treemap\n\"a\": 1\n  \"b\": 2", 3, "leaf \"a\" has a value and cannot hold items"},
      {"treemap\nclassDef", 2, "classDef needs a class name, found \"\""},
      {"treemap\nclassDef 9 fill:red", 2, "classDef needs a class name, found \"9\""},
      {"treemap junk", 1, "unexpected \"junk\" after the header"},
  };
  for (const auto& c : cases) {
    const auto diagram = parse(c.text);
    ASSERT_FALSE(diagram.has_value()) << c.text;
    EXPECT_EQ(diagram.error(), (Failure{Error::Syntax, c.line, c.detail})) << c.text;
  }
}

TEST(TreemapParse, RefusesTooManyItemsTooDeepANestingAndSumsBeyondAnyNumber) {
  std::string many = "treemap\n";
  for (std::size_t i = 0; i <= kMaxItems; ++i) many += "\"a\": 1\n";
  EXPECT_EQ(parse(many).error(), Error::TooLarge);
  std::string deep = "treemap\n";
  for (std::size_t i = 0; i <= kMaxDepth; ++i) deep += std::string(i, ' ') + "\"s\"\n";
  EXPECT_EQ(parse(deep).error(), Error::TooLarge);
  EXPECT_EQ(parse("treemap\n\"a\": 1" + std::string(308, '0') + "\n\"b\": 1" + std::string(308, '0')).error(), Error::TooLarge);
}

bool overlap(const Box& a, const Box& b) {
  return a.x + a.width > b.x + kTolerance && b.x + b.width > a.x + kTolerance &&
         a.y + a.height > b.y + kTolerance && b.y + b.height > a.y + kTolerance;
}

bool inside(const Box& inner, const Box& outer) {
  return inner.x >= outer.x - kTolerance && inner.y >= outer.y - kTolerance &&
         inner.x + inner.width <= outer.x + outer.width + kTolerance &&
         inner.y + inner.height <= outer.y + outer.height + kTolerance;
}

// Siblings share their space in proportion to their values (each box is drawn half a gap inside
// its share), never overlap, and sit inside their section's frame below its header.
void expect_consistent(const Diagram& diagram, const std::vector<Box>& boxes, double width, double height) {
  const auto check_siblings = [&](const std::vector<std::size_t>& siblings, const Box& area) {
    double ratio = -1;
    for (std::size_t k = 0; k < siblings.size(); ++k) {
      const Item& item = diagram.items[siblings[k]];
      const Box& box = boxes[siblings[k]];
      EXPECT_TRUE(inside(box, area)) << item.name;
      // A share thinner than the gap leaves no box to measure.
      if (box.width > 0 && box.height > 0) {
        const double share = (box.width + kItemGap) * (box.height + kItemGap) / item.value;
        if (ratio < 0) ratio = share;
        EXPECT_NEAR(share / ratio, 1.0, 1e-9) << item.name;
      }
      for (std::size_t j = 0; j < k; ++j)
        EXPECT_FALSE(overlap(box, boxes[siblings[j]])) << item.name << " and " << diagram.items[siblings[j]].name;
    }
  };
  check_siblings(diagram.roots, Box{0, 0, width, height});
  for (std::size_t i = 0; i < diagram.items.size(); ++i) {
    const Box& frame = boxes[i];
    check_siblings(diagram.items[i].children,
                   Box{frame.x + kFramePadding, frame.y + kSectionHeader + kFramePadding,
                       frame.width - 2 * kFramePadding, frame.height - kSectionHeader - 2 * kFramePadding});
  }
}

TEST(TreemapLayout, AreasFollowValuesWithoutOverlapInsideTheirFrames) {
  std::string generated = "treemap\n";
  for (int s = 0; s < 6; ++s) {
    generated += "\"S" + std::to_string(s) + "\"\n";
    for (int l = 0; l < 3 + s; ++l) generated += "  \"L" + std::to_string(l) + "\": " + std::to_string(1 + (l * 37 + s * 11) % 50) + "\n";
  }
  for (const std::string& text : {std::string("treemap\n\"Budget\"\n  \"Ops\"\n    \"Pay\": 700\n    \"Kit\": 200\n"
                                             "    \"Misc\": 100\n  \"Ads\": 400\n  \"Events\": 100\n  \"R&D\": 250"),
                                 generated, std::string("treemap\n\"a\": 5\n\"b\": 0\n\"c\": 5")}) {
    const auto diagram = parse(text);
    ASSERT_TRUE(diagram.has_value()) << text;
    expect_consistent(*diagram, lay_out(*diagram, 980, 355), 980, 355);
  }
}

TEST(TreemapDraw, DrawsFramesAndLeavesWithNamesAndGroupedValues) {
  const auto svg = render("treemap-beta\ntitle Spend\n\"Budget\"\n  \"Salaries <all>\": 7000\n  \"Rent\": 2500.5:::hot\n"
                          "classDef hot fill:#ff0000,color:#ffffff");
  ASSERT_TRUE(svg.has_value());
  ASSERT_EQ(svg_problems(*svg), "");
  const auto sections = groups_of(*svg, "section");
  ASSERT_EQ(sections.size(), 1u);
  EXPECT_EQ(sections[0].text, "Budget9,500.5");
  const auto leaves = groups_of(*svg, "leaf");
  ASSERT_EQ(leaves.size(), 2u);
  EXPECT_EQ(leaves[0].text, "Salaries <all>7,000");
  EXPECT_EQ(leaves[1].text, "Rent2,500.5");
  EXPECT_NE(svg->find("fill=\"#ff0000\""), std::string::npos);
  EXPECT_EQ(groups_of(*svg, "title").size(), 1u);
}

TEST(TreemapDraw, DegenerateTreemapsStillDrawWithoutNonFiniteNumbers) {
  for (const char* text : {"treemap", "treemap\n\"a\": 0\n\"b\": 0", "treemap\n\"only\"", "treemap\n\"a\": 0.000001\n\"b\": 1000000000000000000000"}) {
    const auto svg = render(text);
    ASSERT_TRUE(svg.has_value()) << text;
    EXPECT_EQ(svg_problems(*svg), "") << text;
    EXPECT_EQ(svg->find("nan"), std::string::npos) << text;
    EXPECT_EQ(svg->find("inf"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace nimbet::mermaid::treemap
