// The flowchart parser, checked on the model it builds rather than on drawings.
#include <gtest/gtest.h>

#include "flowchart/model.h"

namespace nimbet::mermaid::flowchart {
namespace {

Flowchart parsed(std::string_view text) {
  auto chart = parse(text, DiagramTheme{});
  EXPECT_TRUE(chart.has_value()) << text;
  return chart ? *std::move(chart) : Flowchart{};
}

const Node& node(const Flowchart& chart, std::string_view id) {
  for (const auto& n : chart.nodes)
    if (n.id == id) return n;
  ADD_FAILURE() << "no node " << id;
  static const Node missing;
  return missing;
}

std::string edge_ids(const Flowchart& chart, const Edge& edge) {
  auto name = [&](const Endpoint& end) {
    return end.subgraph ? "[" + chart.subgraphs[end.index].id + "]" : chart.nodes[end.index].id;
  };
  return name(edge.from) + ">" + name(edge.to);
}

TEST(FlowchartParse, ReadsTheDirectionOfTheHeaderAndOfDirectionStatements) {
  const struct {
    const char* text;
    Direction direction;
  } cases[] = {
      {"graph TD\nA", Direction::TopBottom}, {"graph TB\nA", Direction::TopBottom},
      {"flowchart BT\nA", Direction::BottomTop}, {"graph LR;A", Direction::LeftRight},
      {"flowchart RL\nA", Direction::RightLeft}, {"graph\nA", Direction::TopBottom},
      {"flowchart LR\ndirection TB\nA", Direction::TopBottom},
  };
  for (const auto& c : cases) EXPECT_EQ(parsed(c.text).direction, c.direction) << c.text;
}

TEST(FlowchartParse, ReadsEveryClassicShapeAndItsLabel) {
  const struct {
    const char* text;
    Shape shape;
    const char* label;
  } cases[] = {
      {"A[Box]", Shape::Rectangle, "Box"},
      {"A(Round)", Shape::Round, "Round"},
      {"A([Stadium])", Shape::Stadium, "Stadium"},
      {"A[[Sub]]", Shape::Subroutine, "Sub"},
      {"A[(Data)]", Shape::Cylinder, "Data"},
      {"A((Circle))", Shape::Circle, "Circle"},
      {"A(((Double)))", Shape::DoubleCircle, "Double"},
      {"A>Flag]", Shape::Asymmetric, "Flag"},
      {"A{Choice?}", Shape::Rhombus, "Choice?"},
      {"A{{Hex}}", Shape::Hexagon, "Hex"},
      {"A[/In/]", Shape::LeanRight, "In"},
      {"A[\\Out\\]", Shape::LeanLeft, "Out"},
      {"A[/Trap\\]", Shape::Trapezoid, "Trap"},
      {"A[\\Inv/]", Shape::InvertedTrapezoid, "Inv"},
      {"A[\"Quoted [with] (brackets)\"]", Shape::Rectangle, "Quoted [with] (brackets)"},
      {"A[/path]", Shape::Rectangle, "/path"},
      {"A", Shape::Rectangle, "A"},
      {"A@{ shape: diamond, label: \"Decide\" }", Shape::Rhombus, "Decide"},
      {"A@{ shape: cyl }", Shape::Cylinder, "A"},
      {"A@{\n  shape: sm-circ\n}", Shape::SmallCircle, ""},
      {"A@{ shape: doc, label: 'Report' }", Shape::Document, "Report"},
      {"A@{ shape: lean-l }", Shape::LeanLeft, "A"},
  };
  for (const auto& c : cases) {
    const auto chart = parsed(std::string("flowchart TD\n") + c.text);
    ASSERT_EQ(chart.nodes.size(), 1u) << c.text;
    EXPECT_EQ(chart.nodes[0].shape, c.shape) << c.text;
    if (c.shape != Shape::SmallCircle) {
      EXPECT_EQ(chart.nodes[0].label.plain(), c.label) << c.text;
    }
  }
}

TEST(FlowchartParse, ReadsEdgeStrokesEndsAndLengths) {
  const struct {
    const char* link;
    Stroke stroke;
    End start;
    End end;
    int length;
  } cases[] = {
      {"-->", Stroke::Solid, End::None, End::Arrow, 1},
      {"---", Stroke::Solid, End::None, End::None, 1},
      {"---->", Stroke::Solid, End::None, End::Arrow, 3},
      {"----", Stroke::Solid, End::None, End::None, 2},
      {"--o", Stroke::Solid, End::None, End::Circle, 1},
      {"--x", Stroke::Solid, End::None, End::Cross, 1},
      {"<-->", Stroke::Solid, End::Arrow, End::Arrow, 1},
      {"o--o", Stroke::Solid, End::Circle, End::Circle, 1},
      {"x--x", Stroke::Solid, End::Cross, End::Cross, 1},
      {"==>", Stroke::Thick, End::None, End::Arrow, 1},
      {"===", Stroke::Thick, End::None, End::None, 1},
      {"<==>", Stroke::Thick, End::Arrow, End::Arrow, 1},
      {"====>", Stroke::Thick, End::None, End::Arrow, 3},
      {"-.->", Stroke::Dotted, End::None, End::Arrow, 1},
      {"-.-", Stroke::Dotted, End::None, End::None, 1},
      {"-...->", Stroke::Dotted, End::None, End::Arrow, 3},
      {"<-.->", Stroke::Dotted, End::Arrow, End::Arrow, 1},
      {"~~~", Stroke::Invisible, End::None, End::None, 1},
  };
  for (const auto& c : cases) {
    // Without spaces, "Ao--oB" reads as node "Ao": a start marker needs a space before it.
    const bool start_letter = c.start == End::Circle || c.start == End::Cross;
    for (const char* spacing : {"", " "}) {
      if (start_letter && *spacing == '\0') continue;
      const std::string text = std::string("graph LR\nA") + spacing + c.link + spacing + "B";
      const auto chart = parsed(text);
      ASSERT_EQ(chart.edges.size(), 1u) << text;
      const Edge& edge = chart.edges[0];
      EXPECT_EQ(edge_ids(chart, edge), "A>B") << text;
      EXPECT_EQ(edge.stroke, c.stroke) << text;
      EXPECT_EQ(edge.start, c.start) << text;
      EXPECT_EQ(edge.end, c.end) << text;
      EXPECT_EQ(edge.length, c.length) << text;
      EXPECT_TRUE(edge.label.empty()) << text;
    }
  }
}

TEST(FlowchartParse, ReadsEdgeLabelsInBothForms) {
  const struct {
    const char* text;
    Stroke stroke;
    End end;
    int length;
    const char* label;
  } cases[] = {
      {"A -- yes --> B", Stroke::Solid, End::Arrow, 1, "yes"},
      {"A-- two words --->B", Stroke::Solid, End::Arrow, 2, "two words"},
      {"A -- open --- B", Stroke::Solid, End::None, 1, "open"},
      {"A == heavy ==> B", Stroke::Thick, End::Arrow, 1, "heavy"},
      {"A -. maybe .-> B", Stroke::Dotted, End::Arrow, 1, "maybe"},
      {"A -->|pipe| B", Stroke::Solid, End::Arrow, 1, "pipe"},
      {"A -.->|\"quoted\"| B", Stroke::Dotted, End::Arrow, 1, "quoted"},
      {"A ==>|a-b| B", Stroke::Thick, End::Arrow, 1, "a-b"},
      {"A---|no arrow|B", Stroke::Solid, End::None, 1, "no arrow"},
  };
  for (const auto& c : cases) {
    const auto chart = parse(std::string("graph TD\n") + c.text, DiagramTheme{});
    ASSERT_TRUE(chart.has_value()) << c.text;
    ASSERT_EQ(chart->edges.size(), 1u) << c.text;
    EXPECT_EQ(edge_ids(*chart, chart->edges[0]), "A>B") << c.text;
    EXPECT_EQ(chart->edges[0].stroke, c.stroke) << c.text;
    EXPECT_EQ(chart->edges[0].end, c.end) << c.text;
    EXPECT_EQ(chart->edges[0].length, c.length) << c.text;
    EXPECT_EQ(chart->edges[0].label.plain(), c.label) << c.text;
  }
}

TEST(FlowchartParse, ExpandsChainsAndGroups) {
  const auto chart = parsed("graph TD\nA --> B --> C\nD & E --> F & G\nH-->I;I-->J");
  std::vector<std::string> edges;
  for (const auto& edge : chart.edges) edges.push_back(edge_ids(chart, edge));
  EXPECT_EQ(edges, (std::vector<std::string>{"A>B", "B>C", "D>F", "D>G", "E>F", "E>G", "H>I",
                                             "I>J"}));
  EXPECT_EQ(chart.nodes.size(), 10u);
}

TEST(FlowchartParse, KeepsOneNodePerIdWithTheLastShapeGiven) {
  const auto chart = parsed("graph TD\nA[First] --> B\nB --> A\nA{Second}\nmy-node.1 --> A");
  ASSERT_EQ(chart.nodes.size(), 3u);
  EXPECT_EQ(node(chart, "A").shape, Shape::Rhombus);
  EXPECT_EQ(node(chart, "A").label.plain(), "Second");
  EXPECT_EQ(node(chart, "my-node.1").label.plain(), "my-node.1");
}

TEST(FlowchartParse, NestsSubgraphsWithTitlesIdsAndDirections) {
  const auto chart = parsed(
      "flowchart LR\n"
      "  c1 --> a2\n"
      "  subgraph outer [Outer title]\n"
      "    direction TB\n"
      "    subgraph inner\n"
      "      a1 --> a2\n"
      "    end\n"
      "    b1\n"
      "  end\n"
      "  subgraph \"Quoted title\"\n"
      "    q1\n"
      "  end\n"
      "  subgraph two words here\n"
      "    w1\n"
      "  end\n"
      "  outer --> inner\n");
  ASSERT_EQ(chart.subgraphs.size(), 4u);
  const auto& outer = chart.subgraphs[0];
  const auto& inner = chart.subgraphs[1];
  EXPECT_EQ(outer.id, "outer");
  EXPECT_EQ(outer.title.plain(), "Outer title");
  EXPECT_EQ(outer.direction, Direction::TopBottom);
  EXPECT_EQ(outer.subgraphs, std::vector<std::size_t>{1});
  EXPECT_EQ(inner.id, "inner");
  EXPECT_EQ(inner.parent, std::optional<std::size_t>(0));
  EXPECT_FALSE(inner.direction.has_value());
  auto ids = [&](const Subgraph& s) {
    std::vector<std::string> out;
    for (auto i : s.nodes) out.push_back(chart.nodes[i].id);
    return out;
  };
  // a2 was mentioned at the top level first, but a subgraph claims it.
  EXPECT_EQ(ids(inner), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_EQ(ids(outer), std::vector<std::string>{"b1"});
  EXPECT_EQ(chart.subgraphs[2].title.plain(), "Quoted title");
  EXPECT_EQ(chart.subgraphs[3].title.plain(), "two words here");
  EXPECT_NE(chart.subgraphs[2].id, chart.subgraphs[3].id);
  // The subgraph ids are endpoints, not nodes.
  ASSERT_EQ(chart.edges.size(), 3u);
  EXPECT_EQ(edge_ids(chart, chart.edges[2]), "[outer]>[inner]");
  for (const auto& n : chart.nodes) EXPECT_NE(n.id, "outer");
}

TEST(FlowchartParse, AppliesClassesStylesAndLinkStyles) {
  const auto chart = parsed(
      "graph TD\n"
      "  classDef hot fill:#f96,stroke:#333,stroke-width:4px\n"
      "  classDef cool,calm fill:rgb(0\\,128\\,255),color:white\n"
      "  A:::hot --> B --> C\n"
      "  class B,C cool\n"
      "  style C fill:#00ff0080,stroke-dasharray: 5 5\n"
      "  linkStyle default stroke:red\n"
      "  linkStyle 1 stroke:#0000ff,stroke-width:3px;\n"
      "  click A callback \"Tooltip\"\n"
      "  click B \"https://example.com\" _blank\n");
  EXPECT_EQ(node(chart, "A").classes, std::vector<std::string>{"hot"});
  EXPECT_EQ(node(chart, "C").classes, std::vector<std::string>{"cool"});
  const auto* hot = chart.class_def("hot");
  ASSERT_NE(hot, nullptr);
  EXPECT_EQ(hot->fill, (Color{0xff, 0x99, 0x66, 0xff}));
  EXPECT_EQ(hot->stroke_width, 4.0);
  const auto* calm = chart.class_def("calm");
  ASSERT_NE(calm, nullptr);
  EXPECT_EQ(calm->fill, (Color{0, 128, 255, 255}));
  EXPECT_EQ(calm->text_color, (Color{255, 255, 255, 255}));
  EXPECT_EQ(node(chart, "C").style.fill, (Color{0, 255, 0, 0x80}));
  EXPECT_EQ(node(chart, "C").style.dash_array, (std::vector<double>{5, 5}));
  ASSERT_EQ(chart.edges.size(), 2u);
  EXPECT_EQ(chart.edges[0].style.stroke, (Color{255, 0, 0, 255}));
  EXPECT_EQ(chart.edges[1].style.stroke, (Color{0, 0, 255, 255}));
  EXPECT_EQ(chart.edges[1].style.stroke_width, 3.0);
}

TEST(FlowchartParse, DecodesEntitiesAndReadsMarkdownStrings) {
  const auto chart = parsed(
      "graph TD\n"
      "  A[\"A #quot;quote#quot; and #9829; &amp; #x41;\"]\n"
      "  B[\"`**Bold** and *italic*\nsecond line`\"]\n"
      "  C[one<br>two<br/>three]\n"
      "  D[<b>strong</b> text]\n");
  EXPECT_EQ(node(chart, "A").label.plain(), "A \"quote\" and \u2665 & A");
  const Label& b = node(chart, "B").label;
  ASSERT_EQ(b.lines.size(), 2u);
  ASSERT_EQ(b.lines[0].runs.size(), 3u);
  EXPECT_EQ(b.lines[0].runs[0], (mermaid::Run{"Bold ", true, false}));
  EXPECT_EQ(b.lines[0].runs[1], (mermaid::Run{"and ", false, false}));
  EXPECT_EQ(b.lines[0].runs[2], (mermaid::Run{"italic", false, true}));
  EXPECT_EQ(b.plain(), "Bold and italic\nsecond line");
  EXPECT_EQ(node(chart, "C").label.plain(), "one\ntwo\nthree");
  EXPECT_EQ(node(chart, "D").label.lines[0].runs[0], (mermaid::Run{"strong", true, false}));
}

TEST(FlowchartParse, AcceptsCommentsAccessibilityAndBlankLines) {
  const auto chart = parsed(
      "%%{init: {\"theme\": \"dark\"}}%%\n"
      "%% a comment before the header\n"
      "flowchart TD\n"
      "\n"
      "  %% a comment\n"
      "  accTitle: The title\n"
      "  accDescr {\n    Two lines\n    of description\n  }\n"
      "  A --> B %% trailing comment\n");
  EXPECT_EQ(chart.accessible_title, "The title");
  EXPECT_NE(chart.accessible_description.find("of description"), std::string::npos);
  EXPECT_EQ(chart.edges.size(), 1u);
}

TEST(FlowchartParse, RefusesTextThatDoesNotParse) {
  const struct {
    const char* text;
    Error error;
  } cases[] = {
      {"graph XY\nA", Error::Syntax},
      {"graphics\nA", Error::Syntax},
      {"graph TD\nA[unclosed", Error::Syntax},
      {"graph TD\nA -->", Error::Syntax},
      {"graph TD\nA --> B C", Error::Syntax},
      {"graph TD\nA -- never closed B", Error::Syntax},
      {"graph TD\nsubgraph S\nA", Error::Syntax},
      {"graph TD\nend", Error::Syntax},
      {"graph TD\nA@{ shape: no-such-shape }", Error::Syntax},
      {"graph TD\nA-->B\nlinkStyle 1 stroke:red", Error::Syntax},
      {"graph TD\ndirection XY", Error::Syntax},
      {"graph TD\nA -->|unclosed B", Error::Syntax},
  };
  for (const auto& c : cases) {
    const auto chart = parse(c.text, DiagramTheme{});
    ASSERT_FALSE(chart.has_value()) << c.text;
    EXPECT_EQ(chart.error(), c.error) << c.text;
  }
}

TEST(FlowchartParse, RefusesMoreNodesEdgesOrNestingThanTheCaps) {
  std::string many_nodes = "graph TD\n";
  for (std::size_t i = 0; i <= kMaxNodes; ++i) many_nodes += "n" + std::to_string(i) + "\n";
  std::string dense = "graph TD\n";
  for (int i = 0; i < 70; ++i) dense += (i ? " & " : "") + std::string("a") + std::to_string(i);
  dense += " --> ";
  for (int i = 0; i < 70; ++i) dense += (i ? " & " : "") + std::string("b") + std::to_string(i);
  std::string deep = "graph TD\n";
  for (std::size_t i = 0; i <= kMaxSubgraphDepth; ++i) deep += "subgraph s" + std::to_string(i) + "\n";
  for (const auto* text : {&many_nodes, &dense, &deep}) {
    const auto chart = parse(*text, DiagramTheme{});
    ASSERT_FALSE(chart.has_value());
    EXPECT_EQ(chart.error(), Error::TooLarge);
  }
}

}  // namespace
}  // namespace nimbet::mermaid::flowchart
