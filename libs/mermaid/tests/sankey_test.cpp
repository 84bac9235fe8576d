// Sankey text to its model, the layout's invariants and the drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sankey/model.h"
#include "xml_check.h"

namespace nimbet::mermaid::sankey {
namespace {

constexpr double kTolerance = 1e-6;

TEST(SankeyParse, ReadsCsvRowsWithQuotingBlankLinesAndComments) {
  const struct {
    const char* text;
    std::vector<std::string> nodes;
    std::vector<Flow> flows;
  } cases[] = {
      {"sankey-beta\nA,B,10\nB,C,2.5", {"A", "B", "C"}, {{0, 1, 10}, {1, 2, 2.5}}},
      {"sankey\n\n%% comment\n  A , B , 3 \n\nA,C,0", {"A", "B", "C"}, {{0, 1, 3}, {0, 2, 0}}},
      {"sankey-beta\n\"Bio, waste\",\"He said \"\"hi\"\"\",\"7\"",
       {"Bio, waste", "He said \"hi\""}, {{0, 1, 7}}},
      {"sankey-beta\n \"a\" ,b, +1e2\nA,b,1\na,b,2", {"a", "b", "A"}, {{0, 1, 100}, {2, 1, 1}, {0, 1, 2}}},
      {"sankey-beta\nCoal 'reserves',Coal,63.965", {"Coal 'reserves'", "Coal"}, {{0, 1, 63.965}}},
      {"sankey-beta", {}, {}},
  };
  for (const auto& c : cases) {
    const auto diagram = parse(c.text);
    ASSERT_TRUE(diagram.has_value()) << c.text << ": " << describe(diagram.error());
    EXPECT_EQ(diagram->nodes, c.nodes) << c.text;
    EXPECT_EQ(diagram->flows, c.flows) << c.text;
  }
}

TEST(SankeyParse, RefusesMalformedRowsAndCyclesSayingWhereAndWhat) {
  const struct {
    const char* text;
    std::size_t line;
    const char* detail;
  } cases[] = {
      {"sankey-beta\nA,B,ten", 2, "flow value \"ten\" is not a number of 0 or more"},
      {"sankey-beta\nA,B,12abc", 2, "flow value \"12abc\" is not a number of 0 or more"},
      {"sankey-beta\nA,B,-3", 2, "flow value \"-3\" is not a number of 0 or more"},
      {"sankey-beta\nA,B,", 2, "flow value \"\" is not a number of 0 or more"},
      {"sankey-beta\nA,B,nan", 2, "flow value \"nan\" is not a number of 0 or more"},
      {"sankey-beta\nA,B,1e999", 2, "flow value \"1e999\" is not a number of 0 or more"},
      {"sankey-beta\nA,B", 2, "expected source,target,value; found 2 values"},
      {"sankey-beta\nA B 1", 2, "expected source,target,value; found 1 value"},
      {"sankey-beta\nA,B,1,2", 2, "expected source,target,value; found 4 values"},
      {"sankey-beta\n\"A,B,1", 2, "quoted value without its closing quote"},
      {"sankey-beta\n\"A\"x,B,1", 2, "unexpected \"x\" after a quoted value"},
      {"sankey-beta\nA\"b,B,1", 2,
       "a double quote inside an unquoted value \"A\"b\" (quote the whole value and double the quote)"},
      {"sankey-beta\n,B,1", 2, "a flow needs a source and a target"},
      {"sankey-beta\nA,B,1\nB,C,1\n\nC,A,1", 5, "the flow from \"C\" to \"A\" closes a cycle"},
      {"sankey-beta\nA,A,1", 2, "the flow from \"A\" to \"A\" closes a cycle"},
      {"sankey-beta extra", 1, "unexpected \"extra\" after the header"},
      {"sankeys\nA,B,1", 1, "expected \"sankey\" or \"sankey-beta\""},
  };
  for (const auto& c : cases) {
    const auto diagram = parse(c.text);
    ASSERT_FALSE(diagram.has_value()) << c.text;
    EXPECT_EQ(diagram.error(), (Failure{Error::Syntax, c.line, c.detail})) << c.text;
  }
  EXPECT_EQ(render("sankey-beta\nA,B,x").error(), (Failure{Error::Syntax, 2, "flow value \"x\" is not a number of 0 or more"}));
}

TEST(SankeyParse, RefusesMoreFlowsThanTheCapAndSumsBeyondAnyNumber) {
  std::string many = "sankey-beta\n";
  for (std::size_t i = 0; i <= kMaxFlows; ++i) many += "a,b,1\n";
  EXPECT_EQ(parse(many).error(), Error::TooLarge);
  EXPECT_EQ(parse("sankey-beta\na,b,1e308\na,c,1e308").error(), Error::TooLarge);
}

// The ratio of height to value is one for the whole plot, bands fill their nodes, no two nodes
// of a column overlap and every node stands inside the plot.
void expect_consistent(const Diagram& diagram, const Layout& layout) {
  double scale = -1;
  std::vector<double> in(diagram.nodes.size()), out(diagram.nodes.size());
  for (std::size_t f = 0; f < diagram.flows.size(); ++f) {
    const Flow& flow = diagram.flows[f];
    const Band& band = layout.bands[f];
    if (flow.value > 0) {
      if (scale < 0) scale = band.width / flow.value;
      EXPECT_NEAR(band.width / flow.value, scale, kTolerance);
    }
    for (const auto& [node, y] : {std::pair{flow.source, band.source_y}, std::pair{flow.target, band.target_y}}) {
      EXPECT_GE(y - band.width / 2, layout.nodes[node].y0 - kTolerance);
      EXPECT_LE(y + band.width / 2, layout.nodes[node].y1 + kTolerance);
    }
    out[flow.source] += band.width;
    in[flow.target] += band.width;
    EXPECT_LT(layout.nodes[flow.source].column, layout.nodes[flow.target].column);
  }
  for (std::size_t i = 0; i < diagram.nodes.size(); ++i) {
    const NodeBox& box = layout.nodes[i];
    EXPECT_NEAR(box.y1 - box.y0, std::max(in[i], out[i]), kTolerance) << diagram.nodes[i];
    EXPECT_GE(box.y0, -kTolerance);
    EXPECT_LE(box.y1, layout.height + kTolerance);
    for (std::size_t j = 0; j < i; ++j) {
      const NodeBox& other = layout.nodes[j];
      if (other.column != box.column) continue;
      EXPECT_TRUE(box.y0 >= other.y1 - kTolerance || other.y0 >= box.y1 - kTolerance)
          << diagram.nodes[i] << " overlaps " << diagram.nodes[j];
    }
  }
}

TEST(SankeyLayout, BandWidthsSumToTheirNodesAndColumnsFollowDepth) {
  const char* const texts[] = {
      ("sankey-beta\nSolar,Grid,120\nWind,Grid,80.5\nGas,Grid,60\nGas,Heating,40\nGrid,Homes,110\n"
       "Grid,Industry,90\nGrid,Storage,25\nStorage,Homes,20\nStorage,Reserve,5\nHeating,Homes,40"),
      "sankey-beta\nA,B,1\nA,B,2\nB,C,3\nA,C,0.001\nD,C,50",
      "sankey-beta\nA,B,0\nB,C,0",
  };
  for (const char* text : texts) {
    const auto diagram = parse(text);
    ASSERT_TRUE(diagram.has_value()) << text;
    expect_consistent(*diagram, lay_out(*diagram));
  }
  // A flow from the first column straight to a sink places the sink in the last column.
  const auto diagram = parse(texts[0]);
  const Layout layout = lay_out(*diagram);
  EXPECT_EQ(layout.columns, 4u);
  const std::size_t expected_columns[] = {0, 1, 0, 0, 1, 3, 3, 2, 3};  // Solar .. Reserve
  for (std::size_t i = 0; i < std::size(expected_columns); ++i)
    EXPECT_EQ(layout.nodes[i].column, expected_columns[i]) << diagram->nodes[i];
}

TEST(SankeyLayout, ManyNodesInAColumnMakeThePlotTallerInsteadOfOverlapping) {
  std::string text = "sankey-beta\n";
  for (int i = 0; i < 60; ++i) text += "Source " + std::to_string(i) + ",Hub," + std::to_string(1 + i % 7) + "\n";
  const auto diagram = parse(text);
  ASSERT_TRUE(diagram.has_value());
  const Layout layout = lay_out(*diagram);
  EXPECT_GT(layout.height, 400.0);
  expect_consistent(*diagram, layout);
}

TEST(SankeyLayout, LeavesRoomBetweenColumnsForTheLabels) {
  const auto diagram = parse("sankey-beta\nA,B,1\nB,C,1\nC,D,1\nA,D,1");
  ASSERT_TRUE(diagram.has_value());
  const std::vector<double> widths = {300, 250, 200, 150};
  const Layout layout = lay_out(*diagram, widths);
  ASSERT_EQ(layout.columns, 4u);
  // Labels stand right of their nodes and left of those in the last column; none may reach the
  // next column's node or the label that comes towards it.
  const NodeBox& last = layout.nodes[3];
  for (std::size_t i = 0; i + 1 < 3; ++i)
    EXPECT_LE(layout.nodes[i].x1 + kLabelGap + widths[i], layout.nodes[i + 1].x0) << i;
  EXPECT_LE(layout.nodes[2].x1 + kLabelGap + widths[2], last.x0 - kLabelGap - widths[3]);
  EXPECT_DOUBLE_EQ(layout.width, last.x1);
  // Short labels leave Mermaid's plot width as it is.
  EXPECT_DOUBLE_EQ(lay_out(*diagram, {10, 10, 10, 10}).width, 600.0);
}

TEST(SankeyDraw, DrawsABandPerFlowAndALabelledBarPerNode) {
  const auto svg = render("sankey-beta\nSolar,\"Grid <main>\",120.25\nWind,\"Grid <main>\",80\n\"Grid <main>\",Homes,200.25");
  ASSERT_TRUE(svg.has_value());
  ASSERT_EQ(svg_problems(*svg), "");
  const auto links = groups_of(*svg, "link");
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].at("data-source"), "Solar");
  EXPECT_EQ(links[0].at("data-target"), "Grid <main>");
  EXPECT_EQ(links[0].elements, (std::vector<std::string>{"linearGradient", "stop", "stop", "path"}));
  EXPECT_EQ(groups_of(*svg, "node").size(), 4u);
  std::vector<std::string> labels;
  for (const auto& label : groups_of(*svg, "node-label")) labels.push_back(label.text);
  EXPECT_EQ(labels, (std::vector<std::string>{"Solar 120.25", "Grid <main> 200.25", "Wind 80", "Homes 200.25"}));
}

TEST(SankeyDraw, DegenerateDiagramsStillDrawWithoutNonFiniteNumbers) {
  for (const char* text : {"sankey-beta", "sankey-beta\nA,B,0\nB,C,0", "sankey-beta\nA,B,1e-300\nC,B,1e300"}) {
    const auto svg = render(text);
    ASSERT_TRUE(svg.has_value()) << text;
    EXPECT_EQ(svg_problems(*svg), "") << text;
    EXPECT_EQ(svg->find("nan"), std::string::npos) << text;
    EXPECT_EQ(svg->find("inf"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace nimbet::mermaid::sankey
