// Mind maps: the text to the tree of nodes, what is refused, and a placement in which no two
// nodes overlap, branches lie on both sides of the root and children beside their parent.
#include <gtest/gtest.h>

#include <random>

#include "mindmap/model.h"
#include "nimbet/mermaid/render.h"
#include "xml_check.h"

namespace nimbet::mermaid {
namespace {

using mindmap::NodeShape;

TEST(MindmapParse, ReadsShapesNestingAndAnnotations) {
  const auto map = mindmap::parse(R"(mindmap
  root((The root))
    a[Square]
      b(Rounded)
      ::icon(fa fa-book)
      :::urgent large
    c))Bang((
      d)Cloud(
        e{{Hexagon}}
   plain text (not a shape
    id["`**bold** text`"]
)");
  ASSERT_FALSE(map.has_value());  // "plain text (not a shape" opens a rounded node it never closes
  EXPECT_EQ(map.error(), (Failure{Error::Syntax, 10, "a node opened with \"(\" must end with \")\""}));

  const auto ok = mindmap::parse(R"(mindmap
  root((The root))
    a[Square]
      b(Rounded)
      ::icon(fa fa-book)
      :::urgent large
    c))Bang((
      d)Cloud(
        e{{Hexagon}}
   plain text
    id["`**bold** text`"]
)");
  ASSERT_TRUE(ok.has_value()) << ok.error().detail;
  const auto& nodes = ok->nodes;
  ASSERT_EQ(nodes.size(), 8u);
  const struct {
    std::string id, text;
    NodeShape shape;
    std::optional<std::size_t> parent;
  } expected[] = {
      {"root", "The root", NodeShape::Circle, std::nullopt}, {"a", "Square", NodeShape::Square, 0},
      {"b", "Rounded", NodeShape::Rounded, 1},               {"c", "Bang", NodeShape::Bang, 0},
      {"d", "Cloud", NodeShape::Cloud, 3},                   {"e", "Hexagon", NodeShape::Hexagon, 4},
      {"plain text", "plain text", NodeShape::Default, 0},   {"id", "\"`**bold** text`\"", NodeShape::Square, 6},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(nodes[i].id, expected[i].id) << i;
    EXPECT_EQ(nodes[i].text, expected[i].text) << i;
    EXPECT_EQ(nodes[i].shape, expected[i].shape) << i;
    EXPECT_EQ(nodes[i].parent, expected[i].parent) << i;
  }
  EXPECT_EQ(nodes[2].icon, "fa fa-book");
  EXPECT_EQ(nodes[2].classes, (std::vector<std::string>{"urgent", "large"}));
  EXPECT_EQ(nodes[0].children, (std::vector<std::size_t>{1, 3, 6}));
}

TEST(MindmapParse, RefusesWhatItCannotRead) {
  const struct {
    std::string text;
    Failure failure;
  } cases[] = {
      {"mindmap\n  root\n  second", {Error::Syntax, 3, "a mind map has one root: indent \"second\" under it"}},
      {"mindmap\n  root\n    a\n second", {Error::Syntax, 4, "a mind map has one root: indent \"second\" under it"}},
      {"mindmap\n  root[open", {Error::Syntax, 2, "a node opened with \"[\" must end with \"]\""}},
      {"mindmap\n  root((circle)", {Error::Syntax, 2, "a node opened with \"((\" must end with \"))\""}},
      {"mindmap\n  ::icon(x)", {Error::Syntax, 2, "an icon needs a node before it"}},
      {"mindmap\n  :::big", {Error::Syntax, 2, "a class needs a node before it"}},
      {"mindmap\n  r\n  ::icon(x", {Error::Syntax, 3, "an icon ends with \")\""}},
      {"mindmap LR\n  r", {Error::Syntax, 1, "unexpected \"LR\" after \"mindmap\""}},
      {"mindmap\n%% nothing", {Error::Syntax, 1, "a mind map needs a root"}},
      {"mindmap\n  r\n    x{y}", {Error::Syntax, 3, "unexpected \"{\""}},
  };
  for (const auto& c : cases) {
    const auto map = mindmap::parse(c.text);
    ASSERT_FALSE(map.has_value()) << c.text;
    EXPECT_EQ(map.error(), c.failure) << c.text;
  }
  std::string deep = "mindmap\n";
  for (std::size_t i = 0; i <= mindmap::kMaxDepth + 1; ++i) deep += std::string(i, ' ') + "n\n";
  EXPECT_EQ(render(deep).error(), Error::TooLarge);
}

// A mind map of `count` nodes with a seeded random shape, long texts among them.
std::string random_mindmap(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string text = "mindmap\n  root((Centre))\n";
  std::vector<std::size_t> depths{0};
  const char* const shapes[][2] = {{"[", "]"}, {"(", ")"}, {"((", "))"}, {"))", "(("}, {")", "("}, {"{{", "}}"}, {"", ""}};
  for (std::size_t i = 1; i < count; ++i) {
    const std::size_t parent = random() % depths.size();
    const std::size_t depth = std::min<std::size_t>(depths[parent] + 1, 5);
    depths.push_back(depth);
    const auto* shape = shapes[random() % std::size(shapes)];
    const std::string words = random() % 5 == 0 ? "a rather long text that wraps onto more lines" : "node";
    text += std::string(2 + 2 * depth, ' ') + "n" + std::to_string(i) + shape[0] + words + " " +
            std::to_string(i) + shape[1] + "\n";
  }
  return text;
}

bool overlap(const layout::Rect& a, const layout::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(MindmapPlace, NoOverlapsBranchesOnBothSidesChildrenBesideTheirParent) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const auto map = mindmap::parse(random_mindmap(120, seed));
    ASSERT_TRUE(map.has_value()) << map.error().detail;
    const auto placement = mindmap::place(*map, DiagramTheme{});
    const auto& boxes = placement.boxes;
    ASSERT_EQ(boxes.size(), map->nodes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i)
      for (std::size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(overlap(boxes[i], boxes[j])) << seed << ": " << i << " " << j;
    std::size_t left = 0, right = 0;
    for (std::size_t c : map->nodes[0].children) (boxes[c].x > 0 ? right : left)++;
    EXPECT_GT(left, 0u) << seed;
    EXPECT_GT(right, 0u) << seed;
    for (std::size_t n = 1; n < boxes.size(); ++n) {
      const auto& node = boxes[n];
      const auto& parent = boxes[*map->nodes[n].parent];
      const bool beside = node.x >= parent.x + parent.width || node.x + node.width <= parent.x;
      EXPECT_TRUE(beside) << seed << ": " << n;
      // A branch stays on its side and keeps its colour down to its leaves.
      EXPECT_EQ(node.x > 0, boxes[map->nodes[0].children[*placement.branch[n]]].x > 0) << seed << ": " << n;
      if (map->nodes[n].depth > 1) {
        EXPECT_EQ(placement.branch[n], placement.branch[*map->nodes[n].parent]);
      }
    }
  }
}

TEST(MindmapDraw, DrawsEveryNodeWithItsWrappedText) {
  const auto svg = render("mindmap\n  root((Root))\n    a[A text long enough that Mermaid would wrap it in its box]\n"
                          "    b\n      c))Boom((\n    md[\"`**Bold** and *italic*`\"]\n");
  ASSERT_TRUE(svg.has_value()) << svg.error().detail;
  ASSERT_EQ(svg_problems(*svg), "");
  const auto nodes = groups_of(*svg, "node");
  ASSERT_EQ(nodes.size(), 5u);
  EXPECT_EQ(nodes[0].elements.front(), "circle");
  EXPECT_GE(std::count(nodes[1].elements.begin(), nodes[1].elements.end(), "text"), 3);
  EXPECT_EQ(nodes[3].elements.front(), "path");  // the bang's outline
  EXPECT_NE(nodes[4].text.find("Bold and italic"), std::string::npos);
  EXPECT_NE(std::find(nodes[4].elements.begin(), nodes[4].elements.end(), "tspan"), nodes[4].elements.end());
  EXPECT_EQ(groups_of(*svg, "edges").front().elements.size(), 4u);
}

}  // namespace
}  // namespace nimbet::mermaid
