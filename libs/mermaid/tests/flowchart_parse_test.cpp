// The flowchart parser, checked on the model it builds rather than on drawings.
#include <gtest/gtest.h>

#include "flowchart/model.h"

namespace nimbet::mermaid::flowchart {
namespace {

// Parses text that is expected to be valid. Otherwise it records a non-fatal failure with the text
// and returns an empty Flowchart, so the size assertions stop the test.
Flowchart parsed(std::string_view text) {
  auto chart = parse(text, DiagramTheme{});
  EXPECT_TRUE(chart.has_value()) << text;
  return chart ? *std::move(chart) : Flowchart{};
}

// Finds the node by id with a linear search. On a miss it records a failure and returns a
// function-local static default Node, so the caller can keep reading fields.
const Node& node(const Flowchart& chart, std::string_view id) {
  for (const auto& n : chart.nodes)
    if (n.id == id) return n;
  ADD_FAILURE() << "no node " << id;
  static const Node missing;
  return missing;
}

std::string edge_ids(const Flowchart& chart, const Edge& edge) {
  // An endpoint refers by index either to a subgraph or to a node; subgraph ids get brackets, so
  // an edge between subgraphs prints as "[outer]>[inner]".
  auto name = [&](const Endpoint& end) {
    return end.subgraph ? "[" + chart.subgraphs[end.index].id + "]" : chart.nodes[end.index].id;
  };
  return name(edge.from) + ">" + name(edge.to);
}

// TD and TB both mean top to bottom, a header without a direction falls back to that, ";" ends the
// header as a newline would, and a top-level direction statement overrides the header.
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

// Bracket forms and the @{ shape: ... } form. "A[/path]" lacks its closing slash, so it is a plain
// rectangle with the slash kept in its label. A bare id, or an @{ } without a label, is labelled
// with its id. Labels may use either kind of quote, and the block may span several lines.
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
    // The small circle's label is not compared; its row gives an empty one.
    if (c.shape != Shape::SmallCircle) {
      EXPECT_EQ(chart.nodes[0].label.plain(), c.label) << c.text;
    }
  }
}

// Length grows with the dashes, dots or equals signs, and an arrow needs one more than a plain
// line: "-->" and "---" are length 1, while "---->" is 3 and "----" is 2. In dotted links the dots
// count, so "-...->" is 3.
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
    // Every link is read twice, once written tight against its nodes and once with spaces around
    // it.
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
      // No label was written, so none must be found.
      EXPECT_TRUE(edge.label.empty()) << text;
    }
  }
}

// Labels written between the two halves of a link, or between pipes after it. The closing half
// sets the length, so "--->" after "-- two words" gives 2, and a quoted pipe label loses its
// quotes.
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
    // Calls parse directly, so the ASSERTs end the whole test at the first failing row.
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

// A chain links each neighbouring pair. An & group links every node on the left to every node on
// the right, in left-major order. ";" separates statements on one line.
TEST(FlowchartParse, ExpandsChainsAndGroups) {
  const auto chart = parsed("graph TD\nA --> B --> C\nD & E --> F & G\nH-->I;I-->J");
  std::vector<std::string> edges;
  for (const auto& edge : chart.edges) edges.push_back(edge_ids(chart, edge));
  EXPECT_EQ(edges, (std::vector<std::string>{"A>B", "B>C", "D>F", "D>G", "E>F", "E>G", "H>I",
                                             "I>J"}));
  // A to J, each counted once despite repeated mentions.
  EXPECT_EQ(chart.nodes.size(), 10u);
}

// A repeated id keeps one node, and the later bracket form replaces both its shape and its label.
// Hyphens and dots are allowed in ids, and an id without brackets is its own label.
TEST(FlowchartParse, KeepsOneNodePerIdWithTheLastShapeGiven) {
  const auto chart = parsed("graph TD\nA[First] --> B\nB --> A\nA{Second}\nmy-node.1 --> A");
  ASSERT_EQ(chart.nodes.size(), 3u);
  EXPECT_EQ(node(chart, "A").shape, Shape::Rhombus);
  EXPECT_EQ(node(chart, "A").label.plain(), "Second");
  EXPECT_EQ(node(chart, "my-node.1").label.plain(), "my-node.1");
}

// Subgraphs are numbered as they open: outer, inner, the quoted one, and then the one with a
// multi-word title.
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
  // outer's direction statement is stored on outer; inner has none and stays nullopt rather than
  // taking outer's.
  EXPECT_EQ(outer.direction, Direction::TopBottom);
  EXPECT_EQ(outer.subgraphs, std::vector<std::size_t>{1});
  EXPECT_EQ(inner.id, "inner");
  // parent and subgraphs both index chart.subgraphs, linking inner and outer in both directions.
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
  // Their generated ids are only checked to differ, not compared to any text.
  EXPECT_NE(chart.subgraphs[2].id, chart.subgraphs[3].id);
  // The subgraph ids are endpoints, not nodes.
  ASSERT_EQ(chart.edges.size(), 3u);
  // The third edge, "outer --> inner", joins the two subgraphs.
  EXPECT_EQ(edge_ids(chart, chart.edges[2]), "[outer]>[inner]");
  for (const auto& n : chart.nodes) EXPECT_NE(n.id, "outer");
}

// Covers short hex, rgb() with escaped commas, a named colour, one classDef defining two names, an
// eight-digit colour with alpha, a dash array, linkStyle default followed by an override, a
// trailing semicolon, and click statements that must not cause a failure.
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
  // #f96 expands each digit, giving 0xff, 0x99 and 0x66, and alpha defaults to opaque.
  EXPECT_EQ(hot->fill, (Color{0xff, 0x99, 0x66, 0xff}));
  EXPECT_EQ(hot->stroke_width, 4.0);
  const auto* calm = chart.class_def("calm");
  ASSERT_NE(calm, nullptr);
  EXPECT_EQ(calm->fill, (Color{0, 128, 255, 255}));
  EXPECT_EQ(calm->text_color, (Color{255, 255, 255, 255}));
  // The last pair of hex digits is alpha, here 0x80.
  EXPECT_EQ(node(chart, "C").style.fill, (Color{0, 255, 0, 0x80}));
  EXPECT_EQ(node(chart, "C").style.dash_array, (std::vector<double>{5, 5}));
  ASSERT_EQ(chart.edges.size(), 2u);
  // linkStyle default colours every edge red; linkStyle 1 then gives the second edge blue and
  // width 3, which leaves the first edge red.
  EXPECT_EQ(chart.edges[0].style.stroke, (Color{255, 0, 0, 255}));
  EXPECT_EQ(chart.edges[1].style.stroke, (Color{0, 0, 255, 255}));
  EXPECT_EQ(chart.edges[1].style.stroke_width, 3.0);
}

// #quot;, the decimal and hex #...; references (as the expected text shows) and &amp; are all
// decoded. Backticks start a markdown string, and <br> in each of its written forms becomes a line
// break.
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
  // Runs split where the style changes: "Bold " is bold, "and " is plain and "italic" is italic;
  // the newline inside the backticks starts the second line.
  EXPECT_EQ(b.lines[0].runs[0], (mermaid::Run{"Bold ", true, false}));
  EXPECT_EQ(b.lines[0].runs[1], (mermaid::Run{"and ", false, false}));
  EXPECT_EQ(b.lines[0].runs[2], (mermaid::Run{"italic", false, true}));
  EXPECT_EQ(b.plain(), "Bold and italic\nsecond line");
  EXPECT_EQ(node(chart, "C").label.plain(), "one\ntwo\nthree");
  // <b> tags make a bold run, just as markdown does.
  EXPECT_EQ(node(chart, "D").label.lines[0].runs[0], (mermaid::Run{"strong", true, false}));
}

// Skips an init directive and a comment before the header, blank lines and a trailing %% comment,
// and reads accDescr in its block form.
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
  EXPECT_EQ(chart.accessible_description, "Two lines\nof description");  // as every kind reads it
  EXPECT_EQ(chart.edges.size(), 1u);
}

// Each row names a shape by short name or by alias; several names, such as fork and join, lead to
// the same shape.
TEST(FlowchartParse, ReadsTheExpandedShapesByShortNameAndAlias) {
  const struct {
    const char* name;
    Shape shape;
  } cases[] = {
      {"fork", Shape::Fork},           {"join", Shape::Fork},
      {"hourglass", Shape::Hourglass}, {"collate", Shape::Hourglass},
      {"brace", Shape::BraceLeft},     {"comment", Shape::BraceLeft},
      {"brace-r", Shape::BraceRight},  {"braces", Shape::Braces},
      {"bolt", Shape::Bolt},           {"h-cyl", Shape::HorizontalCylinder},
      {"das", Shape::HorizontalCylinder}, {"lin-cyl", Shape::LinedCylinder},
      {"curv-trap", Shape::CurvedTrapezoid}, {"div-rect", Shape::DividedRectangle},
      {"win-pane", Shape::WindowPane}, {"f-circ", Shape::FilledCircle},
      {"notch-pent", Shape::LoopLimit}, {"flip-tri", Shape::FlippedTriangle},
      {"manual-input", Shape::SlopedRectangle}, {"docs", Shape::StackedDocument},
      {"flag", Shape::PaperTape},      {"bow-rect", Shape::BowTieRectangle},
      {"cross-circ", Shape::CrossedCircle}, {"tag-doc", Shape::TaggedDocument},
      {"tag-rect", Shape::TaggedRectangle}, {"lin-rect", Shape::LinedRectangle},
      {"lin-doc", Shape::LinedDocument}, {"datastore", Shape::DataStore},
      {"folder", Shape::Folder},       {"bucket", Shape::Bucket},
      {"console", Shape::Console},     {"browser", Shape::Browser},
      {"person", Shape::Person},       {"bang", Shape::Bang},
      {"cloud", Shape::Cloud},         {"doublecircle", Shape::DoubleCircle},
      {"subprocess", Shape::Subroutine},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("flowchart LR\nA@{ shape: ") + c.name + ", label: \"L\" }";
    const auto chart = parsed(text);
    ASSERT_EQ(chart.nodes.size(), 1u) << text;
    EXPECT_EQ(chart.nodes[0].shape, c.shape) << text;
    EXPECT_EQ(chart.nodes[0].label.plain(), "L") << text;
  }
}

TEST(FlowchartParse, StandsForkBarsAcrossTheFlow) {
  // Upright in a left-right flow, whatever size the text asks.
  const auto across = parsed("flowchart LR\nF@{ shape: fork, w: 300 }");
  EXPECT_EQ(across.nodes[0].options.width, 10.0);
  EXPECT_EQ(across.nodes[0].options.height, 70.0);
  // Top to bottom, the w option is dropped and width stays unset; shape_size then gives the fork a
  // width of 70.
  const auto down = parsed("flowchart TD\nF@{ shape: fork, w: 300 }");
  EXPECT_EQ(down.nodes[0].options.width, std::nullopt);
  EXPECT_EQ(shape_size(Shape::Fork, Size{}, down.nodes[0].options).width, 70);
}

// Icon forms: circle and square give their own shapes, and no form gives plain Icon. pos: t sets
// label_on_top, constraint: on sets keep_aspect, and a data image keeps its URL along with the
// natural size read from it.
TEST(FlowchartParse, ReadsIconAndImageNodes) {
  const std::string png =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAADCAYAAAC56t6BAAAAEklEQVR4nGP4z8DAwMDAxAABAAQB/wE=";
  const auto chart = parsed("flowchart TD\n"
                            "a@{ icon: \"fa:user\", form: circle, label: \"User\", pos: t, h: 60 }\n"
                            "b@{ icon: 'fa:box' }\n"
                            "c@{ img: \"" + png + "\", label: \"Pic\", w: 40, constraint: on }\n"
                            "d@{ img: \"https://example.com/x.png\", w: 30, h: 20 }\n"
                            "e@{ img: \"data:image/png;base64,%%%\" }\n"
                            "f@{ icon: \"fa:x\", form: square }\n");
  ASSERT_EQ(chart.nodes.size(), 6u);
  EXPECT_EQ(node(chart, "a").shape, Shape::IconCircle);
  EXPECT_EQ(node(chart, "a").label.plain(), "User");
  EXPECT_TRUE(node(chart, "a").options.label_on_top);
  EXPECT_EQ(node(chart, "a").options.height, 60.0);
  EXPECT_EQ(node(chart, "b").shape, Shape::Icon);
  EXPECT_TRUE(node(chart, "b").label.empty());  // no label: the icon alone, not its id
  EXPECT_EQ(node(chart, "f").shape, Shape::IconSquare);
  const Node& image = node(chart, "c");
  EXPECT_EQ(image.shape, Shape::Image);
  EXPECT_EQ(image.options.image, png);
  EXPECT_EQ(image.options.image_natural.width, 2);  // from the PNG header
  EXPECT_EQ(image.options.image_natural.height, 3);
  EXPECT_TRUE(image.options.keep_aspect);
  // Addresses that would be fetched, and malformed data, leave an empty frame of the asked size.
  EXPECT_EQ(node(chart, "d").shape, Shape::Image);
  EXPECT_EQ(node(chart, "d").options.image, "");
  EXPECT_EQ(node(chart, "d").options.width, 30.0);
  EXPECT_EQ(node(chart, "e").options.image, "");
}

// Edge ids written before a link, with or without a space after the @, and @{ } blocks that set
// properties by id.
TEST(FlowchartParse, ReadsEdgeIdsAndTheirProperties) {
  const auto chart = parsed("flowchart LR\n"
                            "A e1@--> B\n"
                            "B e2@-.->|maybe| C\n"
                            "A & C e3@ ==> D\n"
                            "C e1@--- D\n"
                            "e1@{ animate: true, animation: fast }\n"
                            "e2@{ curve: linear }\n"
                            "e9@{ shape: circle }\n");
  ASSERT_EQ(chart.edges.size(), 5u);
  EXPECT_EQ(chart.edges[0].id, "e1");
  EXPECT_EQ(edge_ids(chart, chart.edges[0]), "A>B");
  // animate: true and animation: fast reach the edge named e1, the first edge to take that id.
  EXPECT_TRUE(chart.edges[0].animate);
  EXPECT_EQ(chart.edges[0].animation, "fast");
  EXPECT_EQ(chart.edges[1].id, "e2");
  EXPECT_EQ(chart.edges[1].stroke, Stroke::Dotted);
  EXPECT_EQ(chart.edges[1].label.plain(), "maybe");
  EXPECT_EQ(chart.edges[1].curve, "linear");
  EXPECT_FALSE(chart.edges[1].animate);
  // One id names one edge: the first to take it keeps it.
  EXPECT_EQ(chart.edges[2].id, "e3");
  // "A & C e3@ ==> D" gives A>D and C>D, and only the first keeps e3. The later "C e1@--- D" asks
  // for an id that is already taken, so it gets none while keeping its solid stroke.
  EXPECT_EQ(chart.edges[3].id, "");
  EXPECT_EQ(chart.edges[4].id, "");
  EXPECT_EQ(chart.edges[4].stroke, Stroke::Solid);
  // An id that names no edge is a node's, as in Mermaid.
  EXPECT_EQ(node(chart, "e9").shape, Shape::Circle);
  // A, B, C, D and e9.
  EXPECT_EQ(chart.nodes.size(), 5u);
}

TEST(FlowchartParse, RefusesTextThatDoesNotParseSayingWhereAndWhat) {
  const struct {
    const char* text;
    std::size_t line;
    const char* detail;
  } cases[] = {
      {"graph XY\nA", 1, "unknown direction \"XY\""},
      {"%% note\n\ngraphics\nA", 3, "unknown header \"graphics\""},
      {"graph TD\nA[unclosed", 2, "unclosed \"[\""},
      {"graph TD\nA --> B\nC((never", 3, "unclosed \"((\""},
      {"graph TD\nA(half", 2, "unclosed \"(\""},
      {"graph TD\nA -->", 2, "expected a node after \"-->\""},
      {"graph TD\nA --> B C", 2, "unexpected \"C\""},
      {"graph TD\nA -- never closed B", 2, "unexpected \"-- never closed B\""},
      {"graph TD\n\nsubgraph S\nA", 3, "unclosed subgraph \"S\""},
      {"graph TD\nA\nend", 3, "\"end\" without \"subgraph\""},
      {"graph TD\nA --> B\n  B@{ shape: fork2 }", 3, "unknown shape \"fork2\""},
      {"graph TD\nA@{ shape: squareRect }", 2, "unknown shape \"squareRect\""},
      {"graph TD\nA@{\n  label: \"x\",\n  shape: Rect\n}", 4, "unknown shape \"Rect\""},
      {"graph TD\nA@{ shape: rect", 2, "unclosed \"@{\""},
      {"graph TD\nA@{ label: \"open }", 2, "unclosed quotation mark"},
      {"graph TD\nA@{ shape rect }", 2, "expected \"name: value\" at \"shape rect }\""},
      {"graph TD\nA@{ img: \"x\", w: wide }", 2, "bad number \"wide\" for \"w\""},
      {"graph TD\nA-->B\nlinkStyle 1 stroke:red", 3, "no link number 1 for \"linkStyle\""},
      {"graph TD\nA-->B\nlinkStyle x stroke:red", 3, "bad link number \"x\""},
      {"graph TD\ndirection XY", 2, "unknown direction \"XY\""},
      {"graph TD\nA -->|unclosed B", 2, "unexpected \"-->|unclosed B\""},
      {"graph TD\nA --> B\n-- C", 3, "unknown statement \"-- C\""},
      {"graph TD\nA:::", 2, "expected a class name after \":::\""},
      {"graph TD\nclassDef\n", 2, "expected \"classDef NAME STYLES\""},
      {"graph TD\nA; B; end", 2, "\"end\" without \"subgraph\""},
      // Quoted text stops after 40 bytes, between two characters.
      {"graph TD\nA@{ shape: \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\u00e9\u00e9\" }", 2,
       "unknown shape \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\""},
  };
  for (const auto& c : cases) {
    const auto chart = parse(c.text, DiagramTheme{});
    // A successful parse is compared as an empty Failure, so the mismatch still prints the
    // expected error.
    EXPECT_EQ(chart ? Failure{} : chart.error(), (Failure{Error::Syntax, c.line, c.detail})) << c.text;
  }
}

// Builds one text past each cap: kMaxNodes + 1 bare nodes, a 70 by 70 group making 4900 links on
// one line, and kMaxSubgraphDepth + 1 nested subgraph openings.
TEST(FlowchartParse, RefusesMoreNodesEdgesOrNestingThanTheCaps) {
  std::string many_nodes = "graph TD\n";
  // Node i sits on line i + 2 after the header, so the node past the cap is reported on line
  // kMaxNodes + 2.
  for (std::size_t i = 0; i <= kMaxNodes; ++i) many_nodes += "n" + std::to_string(i) + "\n";
  std::string dense = "graph TD\n";
  // The ternary puts " & " only between names, never before the first.
  for (int i = 0; i < 70; ++i) dense += (i ? " & " : "") + std::string("a") + std::to_string(i);
  dense += " --> ";
  for (int i = 0; i < 70; ++i) dense += (i ? " & " : "") + std::string("b") + std::to_string(i);
  std::string deep = "graph TD\n";
  // The subgraphs are never closed; the expected depth error on the opening past the cap comes
  // before any unclosed-subgraph error at the end of the text.
  for (std::size_t i = 0; i <= kMaxSubgraphDepth; ++i) deep += "subgraph s" + std::to_string(i) + "\n";
  const struct {
    const std::string* text;
    std::size_t line;
    std::string detail;
  } cases[] = {
      {&many_nodes, kMaxNodes + 2, "more than 2000 nodes"},
      {&dense, 2, "more than 4000 links"},
      {&deep, kMaxSubgraphDepth + 2, "subgraphs nested more than 64 deep"},
  };
  for (const auto& c : cases) {
    const auto chart = parse(*c.text, DiagramTheme{});
    ASSERT_FALSE(chart.has_value());
    // Kind, line and detail are compared together.
    EXPECT_EQ(chart.error(), (Failure{Error::TooLarge, c.line, c.detail}));
  }
}

}  // namespace
}  // namespace nimbet::mermaid::flowchart
