// Block diagrams: the text to the tree of blocks, the grid placement (spans take exactly their
// cells, nothing overlaps, children stay inside their composites) and the drawing.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "block/model.h"
#include "xml_check.h"

namespace nimbet::mermaid {
namespace {

using block::BlockKind;

const block::Block& named(const block::BlockDiagram& diagram, std::string_view id) {
  for (const auto& b : diagram.blocks)
    if (b.id == id) return b;
  static const block::Block none;
  ADD_FAILURE() << "no block " << id;
  return none;
}

TEST(BlockParse, ReadsBlocksCompositesArrowsAndEdges) {
  const auto diagram = block::parse(R"(block-beta
  columns 3
  a["A label"] b:2 space:2
  block:group1:2
    columns 2
    h i(("circle"))
  end
  block
    x
  end
  arrow<["go"]>(x, down)
  db[("Database")] --> h
  a -- "X" --> b
  b <-.-> h
  h ==o i ~~~ x
  a("Round now")
  classDef blue fill:#00f,stroke:#333;
  class a,b blue
  style h fill:#f00
)", {});
  ASSERT_TRUE(diagram.has_value()) << describe(diagram.error());
  const auto& root = diagram->blocks[0];
  EXPECT_EQ(root.columns, 3);
  // a, b, two spaces, group1, the unnamed composite, arrow, db
  ASSERT_EQ(root.children.size(), 8u);
  EXPECT_EQ(diagram->blocks[root.children[2]].kind, BlockKind::Space);
  EXPECT_EQ(diagram->blocks[root.children[3]].kind, BlockKind::Space);
  const auto& a = named(*diagram, "a");
  EXPECT_EQ(a.shape, Shape::Round);  // named again with a new shape: keeps its place
  EXPECT_EQ(a.label.plain(), "Round now");
  EXPECT_EQ(a.classes, std::vector<std::string>{"blue"});
  EXPECT_EQ(named(*diagram, "b").span, 2);
  EXPECT_EQ(named(*diagram, "b").label.plain(), "b");
  const auto& group = named(*diagram, "group1");
  EXPECT_EQ(group.kind, BlockKind::Composite);
  EXPECT_EQ(group.span, 2);
  EXPECT_EQ(group.columns, 2);
  ASSERT_EQ(group.children.size(), 2u);
  EXPECT_EQ(named(*diagram, "i").shape, Shape::Circle);
  EXPECT_EQ(named(*diagram, "i").parent, static_cast<std::size_t>(&group - diagram->blocks.data()));
  EXPECT_FALSE(diagram->blocks[root.children[5]].columns.has_value());  // "auto"
  const auto& arrow = named(*diagram, "arrow");
  EXPECT_EQ(arrow.kind, BlockKind::Arrow);
  EXPECT_EQ(arrow.ways, (std::vector<block::Way>{block::Way::X, block::Way::Down}));
  EXPECT_EQ(named(*diagram, "db").shape, Shape::Cylinder);
  EXPECT_TRUE(named(*diagram, "h").style.fill.has_value());

  ASSERT_EQ(diagram->edges.size(), 5u);
  const auto& labelled = diagram->edges[1];
  EXPECT_EQ(labelled.label.plain(), "X");
  EXPECT_EQ(labelled.end, block::End::Arrow);
  const auto& both = diagram->edges[2];
  EXPECT_EQ(both.start, block::End::Arrow);
  EXPECT_EQ(both.end, block::End::Arrow);
  EXPECT_EQ(both.stroke, block::Stroke::Dotted);
  EXPECT_EQ(diagram->edges[3].stroke, block::Stroke::Thick);
  EXPECT_EQ(diagram->edges[3].end, block::End::Circle);
  EXPECT_EQ(diagram->edges[4].stroke, block::Stroke::Invisible);  // a chain goes on from "i"
  EXPECT_EQ(diagram->blocks[diagram->edges[4].from].id, "i");
}

TEST(BlockParse, RefusesWhatItCannotRead) {
  const struct {
    const char* text;
    Failure failure;
  } cases[] = {
      {"block\n  block:g\n    a\n", {Error::Syntax, 2, "unclosed block \"g\""}},
      {"block\n  a\n  end", {Error::Syntax, 3, "\"end\" without \"block\""}},
      {"block\n  a<[\"x\"]>(sideways)", {Error::Syntax, 2, "unknown arrow direction \"sideways\""}},
      {"block\n  a<[\"x\"]>", {Error::Syntax, 2, "expected the arrow's direction, such as \"(right)\""}},
      {"block\n  a[\"open", {Error::Syntax, 2, "unclosed \"[\""}},
      {"block\n  a - b", {Error::Syntax, 2, "unknown link \"- b\""}},
      {"block\n  a -- \"x\" b", {Error::Syntax, 2, "expected a link to end the label, such as \"-->\""}},
      {"block\n  columns 0", {Error::Syntax, 2, "columns must be at least 1"}},
      {"block\n  columns many", {Error::Syntax, 2, "expected \"columns N\" or \"columns auto\""}},
      {"block\n  a:0", {Error::Syntax, 2, "a block's span must be at least 1"}},
      {"block\n  block:\n  end", {Error::Syntax, 2, "expected a name after \"block:\""}},
      {"block\n  a\n  block:a\n  end", {Error::Syntax, 3, "block \"a\" is declared twice"}},
      {"block\n  linkStyle 0 stroke:red", {Error::Syntax, 2, "\"linkStyle\" is not part of block diagrams"}},
      {"blockdiagram\n  a", {Error::Syntax, 1, "expected \"block\" or \"block-beta\""}},
      {"block\n  columns 100000", {Error::TooLarge, 2, "columns beyond 200"}},
      {"block\n  space:201", {Error::TooLarge, 2, "space beyond 200"}},
  };
  for (const auto& c : cases) {
    const auto diagram = block::parse(c.text, {});
    ASSERT_FALSE(diagram.has_value()) << c.text;
    EXPECT_EQ(diagram.error(), c.failure) << c.text << "\n" << describe(diagram.error());
  }
  std::string deep = "block\n";
  for (int i = 0; i < 40; ++i) deep += "block\n";
  EXPECT_EQ(block::parse(deep, {}).error(), Error::TooLarge);
  std::string many = "block\n";
  for (int i = 0; i < 2'100; ++i) many += "n" + std::to_string(i) + " ";
  EXPECT_EQ(block::parse(many, {}).error(), Error::TooLarge);
}

bool overlap(const layout::Rect& a, const layout::Rect& b) {
  constexpr double e = 1e-6;
  return a.x + e < b.x + b.width && b.x + e < a.x + a.width && a.y + e < b.y + b.height && b.y + e < a.y + a.height;
}

bool inside(const layout::Rect& inner, const layout::Rect& outer) {
  constexpr double e = 1e-6;
  return inner.x + e >= outer.x && inner.y + e >= outer.y && inner.x + inner.width <= outer.x + outer.width + e &&
         inner.y + inner.height <= outer.y + outer.height + e;
}

TEST(BlockPlace, SpansCoverTheirCellsAndNothingOverlaps) {
  const auto diagram = block::parse(R"(block
  columns 3
  a:3
  block:g:2
    columns 2
    h i j k
  end
  w
  x:2 y:2
  block:h2:3
    l m n o p
  end
  c(("round"))
)", {});
  ASSERT_TRUE(diagram.has_value()) << describe(diagram.error());
  std::vector<Size> natural(diagram->blocks.size(), Size{40, 30});
  for (std::size_t i = 0; i < diagram->blocks.size(); ++i)
    if (diagram->blocks[i].id == "m") natural[i] = Size{100, 60};  // one wide block widens its whole grid
  const auto placement = block::place(*diagram, natural);

  for (std::size_t p = 0; p < diagram->blocks.size(); ++p) {
    const auto& parent = diagram->blocks[p];
    if (parent.kind != BlockKind::Composite || parent.children.empty()) continue;
    // One column's width in this composite: the cell of a block spanning one column.
    double column = -1;
    for (const std::size_t child : parent.children)
      if (diagram->blocks[child].span == 1) column = placement.cells[child].width;
    for (std::size_t i = 0; i < parent.children.size(); ++i) {
      const std::size_t child = parent.children[i];
      const int span = diagram->blocks[child].span;
      if (column > 0) {
        EXPECT_NEAR(placement.cells[child].width, span * column + (span - 1) * block::kCellGap, 1e-6)
            << diagram->blocks[child].id;
      }
      EXPECT_TRUE(inside(placement.cells[child], placement.cells[p])) << diagram->blocks[child].id;
      EXPECT_TRUE(inside(placement.shapes[child], placement.cells[child])) << diagram->blocks[child].id;
      for (std::size_t j = i + 1; j < parent.children.size(); ++j)
        EXPECT_FALSE(overlap(placement.cells[child], placement.cells[parent.children[j]]))
            << diagram->blocks[child].id << " " << diagram->blocks[parent.children[j]].id;
    }
  }
  // The rows: "a" alone; g (two columns) and w; x, then y does not fit beside it and starts a row.
  const auto cell = [&](std::string_view id) { return placement.cells[&named(*diagram, id) - diagram->blocks.data()]; };
  EXPECT_NEAR(cell("a").width, placement.size.width, 1e-6);
  EXPECT_NEAR(cell("g").y, cell("w").y, 1e-6);
  EXPECT_LT(cell("g").x, cell("w").x);
  EXPECT_NEAR(cell("x").x, cell("y").x, 1e-6);
  EXPECT_GT(cell("y").y, cell("x").y);
  // "auto" columns: one row; the wide "m" makes every cell of h2 as wide.
  EXPECT_NEAR(cell("l").y, cell("p").y, 1e-6);
  EXPECT_NEAR(cell("l").width, 100, 1e-6);
  // A circle keeps its size, centred in its cell.
  const auto& c = named(*diagram, "c");
  const auto circle = placement.shapes[&c - diagram->blocks.data()];
  EXPECT_NEAR(circle.width, 40, 1e-6);
  EXPECT_NEAR(circle.x + circle.width / 2, cell("c").x + cell("c").width / 2, 1e-6);
}

TEST(BlockDraw, DrawsEveryWordAsValidSvg) {
  const auto svg = render(R"(block-beta
columns 1
  db(("DB"))
  blockArrowId6<["&nbsp;&nbsp;&nbsp;"]>(down)
  block:ID["Services"]
    A
    B["A wide one in the middle"]
    C
  end
  space
  D
  ID --> D
  C -- "calls" --> D
  D --> D
  style B fill:#969,stroke:#333,stroke-width:4px
)");
  ASSERT_TRUE(svg.has_value()) << describe(svg.error());
  ASSERT_EQ(svg_problems(*svg), "");
  for (const char* word : {">DB<", ">A<", ">A wide one in the middle<", ">C<", ">D<", ">Services<", ">calls<"})
    EXPECT_NE(svg->find(word), std::string::npos) << word;
  EXPECT_EQ(groups_of(*svg, "block").size(), 5u);
  EXPECT_EQ(groups_of(*svg, "block-arrow").size(), 1u);
  EXPECT_EQ(groups_of(*svg, "composite").size(), 1u);
  EXPECT_EQ(groups_of(*svg, "edge").size(), 3u);
  EXPECT_NE(svg->find("fill=\"#996699\""), std::string::npos);  // the style
}

// The path's points, in order.
std::vector<layout::Point> path_points(const std::string& d) {
  std::vector<layout::Point> points;
  const std::regex point(R"(([-\d.]+),([-\d.]+))");
  for (std::sregex_iterator it(d.begin(), d.end(), point), end; it != end; ++it)
    points.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  return points;
}

TEST(BlockDraw, EdgesRunBetweenTheOutlines) {
  // Two rectangles one above the other, a cylinder below; a trapezoid and a lean side by side.
  const auto svg = render("block\ncolumns 2\nA space\nB[(\"DB\")] space\nA --> B\n"
                          "L[/\"Christmas\"\\] R[\\\"Go shopping\"/]\nL -- \"x\" --> R");
  ASSERT_TRUE(svg.has_value()) << describe(svg.error());
  const auto blocks = groups_of(*svg, "block");
  ASSERT_EQ(blocks.size(), 4u);  // the trapezoid's quoted label does not run on into the next block
  const std::regex rect(R"re(<g class="block" data-id="A"><rect x="([-\d.]+)" y="([-\d.]+)" width="([-\d.]+)" height="([-\d.]+)")re");
  std::smatch a;
  ASSERT_TRUE(std::regex_search(*svg, a, rect));
  const double a_bottom = std::stod(a[2]) + std::stod(a[4]);
  const std::regex edge(R"re(<g class="edge" data-from="A" data-to="B"><path d="([^"]+)")re");
  std::smatch e;
  ASSERT_TRUE(std::regex_search(*svg, e, edge));
  const auto points = path_points(e[1]);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_NEAR(points[0].y, a_bottom, 0.01);  // leaves A at its bottom side
  EXPECT_GT(points[1].y, points[0].y);       // and heads down to B, ending above B's middle
  const std::regex cylinder(R"re(<g class="block" data-id="B"><path d="M [-\d.]+ ([-\d.]+) )re");
  std::smatch b;
  ASSERT_TRUE(std::regex_search(*svg, b, cylinder));
  EXPECT_LT(points[1].y, std::stod(b[1]));
}

TEST(BlockDraw, ExamplesRender) {
  for (const char* name : {"block-system.mmd", "block-shapes.mmd"}) {
    std::ifstream file(std::string(NIMBET_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    ASSERT_TRUE(file) << name;
    std::stringstream text;
    text << file.rdbuf();
    const auto svg = render(text.str());
    ASSERT_TRUE(svg.has_value()) << name << ": " << describe(svg.error());
    EXPECT_EQ(svg_problems(*svg), "") << name;
  }
}

}  // namespace
}  // namespace nimbet::mermaid
