// What a flowchart's drawing shows, read back from the SVG text.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "nimbet/mermaid/render.h"
#include "xml_check.h"

namespace nimbet::mermaid {
namespace {

// Renders the text and checks the SVG with svg_problems; a failed render gives an empty string, so
// the searches that follow fail rather than read a missing value.
std::string drawn(std::string_view text) {
  const auto svg = render(text);
  EXPECT_TRUE(svg.has_value()) << text;
  if (!svg) return "";
  EXPECT_EQ(svg_problems(*svg), "") << text;
  return *svg;
}

std::size_t count(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  // Each new search starts one past the last hit, so overlapping hits are counted: "aa" in "aaa"
  // counts 2.
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// The y of the baseline of the text element showing exactly `label`.
double text_y(const std::string& svg, const std::string& label) {
  // label is spliced into the pattern as written, so callers pass plain words; only text elements
  // with xml:space and exactly this content match. On a miss it records a failure and returns 0.
  const std::regex pattern("<text xml:space=\"preserve\" x=\"[-0-9.]+\" y=\"([-0-9.]+)\"[^>]*>" + label + "</text>");
  std::smatch match;
  EXPECT_TRUE(std::regex_search(svg, match, pattern)) << label;
  return match.empty() ? 0 : std::stod(match[1]);
}

// linkStyle counts edges from zero, so "linkStyle 1" colours C --> D. Three ends are drawn, a red
// arrowhead, a grey one and the circle of E --o F, one marker each.
TEST(FlowchartDraw, ColoursEachArrowheadLikeItsLine) {
  const auto svg = drawn("graph TD\nA --> B\nC --> D\nE --o F\nlinkStyle 1 stroke:#ff0000");
  EXPECT_EQ(count(svg, "<marker "), 3u);
  EXPECT_EQ(count(svg, "<path d=\"M 0 0 L 10 5 L 0 10 z\" fill=\"#ff0000\"/>"), 1u);
  EXPECT_EQ(count(svg, "<path d=\"M 0 0 L 10 5 L 0 10 z\" fill=\"#333333\"/>"), 1u);
  // Finds the id that the red line's marker-end names, then checks that a marker with that id
  // exists and that a red triangle ends a marker body.
  const std::regex red_line("stroke=\"#ff0000\" stroke-width=\"1.5\" marker-end=\"url\\(#(marker-[0-9]+)\\)\"");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(svg, match, red_line));
  EXPECT_NE(svg.find("<marker id=\"" + match[1].str() + "\""), std::string::npos);
  EXPECT_NE(svg.find("<path d=\"M 0 0 L 10 5 L 0 10 z\" fill=\"#ff0000\"/></marker>"), std::string::npos);
}

// An invisible ~~~ link draws no path, yet it still ranks Top above Bottom in TD; BT puts Top
// lower, and in LR both texts share one baseline.
TEST(FlowchartDraw, PlacesRanksAlongTheDirectionAndKeepsInvisibleLinksUndrawn) {
  const auto down = drawn("graph TD\nTop ~~~ Bottom");
  EXPECT_LT(text_y(down, "Top"), text_y(down, "Bottom"));
  EXPECT_EQ(count(down, "<path "), 0u);
  const auto up = drawn("graph BT\nTop --> Bottom");
  EXPECT_GT(text_y(up, "Top"), text_y(up, "Bottom"));
  const auto across = drawn("graph LR\nLeft --> Right");
  EXPECT_DOUBLE_EQ(text_y(across, "Left"), text_y(across, "Right"));
}

// While no edge crosses its border, the subgraph lays out left to right, with First and Second on
// one baseline. Once Second --> Outside leaves it, First sits above Second, so the chart's TB
// direction applies inside.
TEST(FlowchartDraw, ASubgraphKeepsItsOwnDirectionWhileNoEdgeLeavesIt) {
  const auto own = drawn("flowchart TB\nsubgraph row\ndirection LR\nFirst --> Second\nend\nTop --> Bottom");
  EXPECT_DOUBLE_EQ(text_y(own, "First"), text_y(own, "Second"));
  EXPECT_LT(text_y(own, "Top"), text_y(own, "Bottom"));
  const auto joined =
      drawn("flowchart TB\nsubgraph row\ndirection LR\nFirst --> Second\nend\nSecond --> Outside");
  EXPECT_LT(text_y(joined, "First"), text_y(joined, "Second"));
}

TEST(FlowchartDraw, DrawsSubgraphsEdgeLabelsAndStylesWithTheirColours) {
  const auto svg = drawn(
      "graph TD\nsubgraph S [Group title]\nA -->|edge label| B\nend\n"
      "style A fill:#123456,stroke:#abcdef,stroke-width:3px,color:#fedcba\n"
      "click B \"https://example.com\"");
  // The subgraph cluster's fill, including its alpha, and its stroke as the default theme draws
  // them.
  EXPECT_NE(svg.find("fill=\"#ecf2dc99\" stroke=\"#a8ae8e\""), std::string::npos);
  EXPECT_NE(svg.find(">Group title</text>"), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#f8f6ff\""), std::string::npos);  // the label backing, made opaque
  EXPECT_NE(svg.find(">edge label</text>"), std::string::npos);
  // stroke-width:3px is written as the bare number 3, and color sets the fill of A's text.
  EXPECT_NE(svg.find("fill=\"#123456\" stroke=\"#abcdef\" stroke-width=\"3\""), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#fedcba\" text-anchor=\"middle\">A</text>"), std::string::npos);
  // The click target's address appears nowhere in the output.
  EXPECT_EQ(svg.find("example.com"), std::string::npos);
}

// A chart with only a header draws no rect. An empty subgraph still shows its title once, and both
// the edge between the subgraphs and Full's edge to itself get an arrowhead.
TEST(FlowchartDraw, DrawsChartsWithoutNodesAndEdgesToSubgraphs) {
  const auto empty = drawn("flowchart LR");
  EXPECT_EQ(count(empty, "<rect"), 0u);
  const auto svg = drawn("graph TD\nsubgraph Empty\nend\nsubgraph Full\nX\nend\nEmpty --> Full\nFull --> Full");
  EXPECT_EQ(count(svg, ">Empty</text>"), 1u);
  EXPECT_EQ(count(svg, ">Full</text>"), 1u);
  EXPECT_EQ(count(svg, "marker-end="), 2u);
}

TEST(FlowchartDraw, WrapsLongLabelsAndAppliesClassFonts) {
  const std::string words = "one two three four five six seven eight nine ten eleven twelve";
  // The same twelve words serve as A's label and as the edge label, so each wraps to its own line
  // width.
  const auto svg = drawn("flowchart LR\nA[" + words + "] -->|" + words + "| B\nclassDef big font-size:20px,font-weight:700\nclass B big");
  const auto nodes = groups_of(svg, "node");
  ASSERT_EQ(nodes.size(), 2u);
  // 14-unit text is 8.4 units a character: node lines (120 units) hold at most 14 characters;
  // edge lines (200 units) at the 12-unit label size, 7.2 a character, at most 27.
  EXPECT_EQ(count(svg, ">one two three</text>"), 1u);
  EXPECT_EQ(count(svg, ">one two three four five six</text>"), 1u);
  // classDef big reaches B: font-size 20 on the text, and weight 700 drawn as a bold tspan.
  EXPECT_EQ(count(svg, "font-size=\"20\" fill=\"#333333\" text-anchor=\"middle\"><tspan font-weight=\"bold\">B</tspan>"), 1u);
  const std::regex width("<svg[^>]* width=\"([0-9.]+)\"");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(svg, match, width));
  // Wrapping keeps the whole drawing under 600 units wide.
  EXPECT_LT(std::stod(match[1]), 600);
}

// Checks the grouping that readers of the SVG rely on: nodes by data-id with their text, edges by
// data-from and data-to holding only a path, edge labels and clusters. B ~~~ C is invisible and so
// has no edge group, while B --> S ends at the subgraph's id.
TEST(FlowchartDraw, GroupsEveryPartWithItsRoleAndTheIdsOfTheDiagram) {
  const auto svg = drawn("flowchart LR\nsubgraph S [Group]\nA -->|go| B\nend\nB --> S\nC((round))\nB ~~~ C");
  std::vector<std::string> nodes;
  for (const auto& group : groups_of(svg, "node")) {
    nodes.push_back(group.at("data-id") + ":" + group.text);
    EXPECT_GE(group.elements.size(), 2u) << group.at("data-id");  // the outline and its text
  }
  EXPECT_EQ(nodes, (std::vector<std::string>{"A:A", "B:B", "C:round"}));
  std::vector<std::string> edges;
  for (const auto& group : groups_of(svg, "edge")) {
    edges.push_back(group.at("data-from") + ">" + group.at("data-to"));
    EXPECT_EQ(group.elements, std::vector<std::string>{"path"});
  }
  EXPECT_EQ(edges, (std::vector<std::string>{"A>B", "B>S"}));
  const auto labels = groups_of(svg, "edge-label");
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].at("data-from") + ">" + labels[0].at("data-to") + ":" + labels[0].text, "A>B:go");
  const auto clusters = groups_of(svg, "cluster");
  ASSERT_EQ(clusters.size(), 1u);
  EXPECT_EQ(clusters[0].at("data-id") + ":" + clusters[0].text, "S:Group");
}

// Four image or icon nodes: a valid data URL, an address, malformed data, and an icon whose label
// sits on top.
TEST(FlowchartDraw, EmbedsDataImagesAndNeverAnAddressToFetch) {
  const std::string png =
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  const auto svg = drawn("flowchart LR\n"
                         "pic@{ img: \"" + png + "\", label: \"Embedded\", w: 40, h: 30 }\n"
                         "far@{ img: \"https://example.com/x.png\", label: \"Remote\" }\n"
                         "bad@{ img: \"data:image/png;base64,@@@@\", label: \"Broken\" }\n"
                         "user@{ icon: \"fa:user\", form: circle, label: \"User\", pos: t }\n"
                         "pic --> far --> bad --> user");
  // Only the valid data URL becomes an image element; the address and the malformed data leave no
  // trace, yet each node's label is drawn once.
  EXPECT_EQ(count(svg, "<image "), 1u);
  EXPECT_NE(svg.find("<image href=\"" + png + "\" "), std::string::npos);
  // w and h set the image size, and preserveAspectRatio none lets the image stretch to them.
  EXPECT_NE(svg.find("width=\"40\" height=\"30\" preserveAspectRatio=\"none\""), std::string::npos);
  EXPECT_EQ(svg.find("example.com"), std::string::npos);
  EXPECT_EQ(svg.find("@@@@"), std::string::npos);
  for (const char* label : {">Embedded<", ">Remote<", ">Broken<", ">User<"})
    EXPECT_EQ(count(svg, label), 1u) << label;
  // Above its circle with "pos: t".
  const std::regex user_circle("<circle cx=\"[-0-9.]+\" cy=\"([-0-9.]+)\"");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(svg, match, user_circle));
  EXPECT_LT(text_y(svg, "User"), std::stod(match[1]));
}

// "e1@{ curve: ... }" draws that edge straight, in steps that turn between the ranks, or (by
// default, and for Mermaid's other smooth interpolations) as a smooth curve.
TEST(FlowchartDraw, DrawsEachEdgeWithTheCurveItNames) {
  // e1 (linear) goes to B, e2 (stepAfter) to C, e4 (basis) to D and e3 (rounded) to E; the edge to
  // F has no id and so keeps the default curve.
  const auto svg = drawn("flowchart LR\nA e1@----> B\nA e2@--> C\nA e4@----> D\nA e3@--> E\nA ----> F\n"
                         "e1@{ curve: linear }\ne2@{ curve: stepAfter }\ne3@{ curve: rounded }\n"
                         "e4@{ curve: basis }");
  std::map<std::string, std::string> paths;
  const std::regex edge("<g class=\"edge\" data-from=\"A\" data-to=\"([A-F])\"><path d=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), edge); it != std::sregex_iterator(); ++it)
    paths[(*it)[1]] = (*it)[2];
  ASSERT_EQ(paths.size(), 5u);
  // A linear edge has neither cubic C nor quadratic Q commands, while basis draws with cubic C.
  EXPECT_EQ(paths["B"].find_first_of("CQ"), std::string::npos) << paths["B"];
  EXPECT_NE(paths["D"].find('C'), std::string::npos) << paths["D"];
  // Rounded corners, named or by default.
  for (const char* rounded : {"E", "F"}) {
    EXPECT_NE(paths[rounded].find('Q'), std::string::npos) << paths[rounded];
    EXPECT_EQ(paths[rounded].find('C'), std::string::npos) << paths[rounded];
  }
  // Every step runs along or across the ranks: one coordinate stays as it was.
  const std::regex point("[ML] ([-0-9.]+) ([-0-9.]+)");
  std::vector<std::pair<double, double>> corners;
  for (auto it = std::sregex_iterator(paths["C"].begin(), paths["C"].end(), point); it != std::sregex_iterator(); ++it)
    corners.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]));
  ASSERT_GE(corners.size(), 4u) << paths["C"];
  for (std::size_t i = 1; i < corners.size(); ++i)
    EXPECT_TRUE(corners[i].first == corners[i - 1].first || corners[i].second == corners[i - 1].second)
        << paths["C"];
}


// A box as the first element of a node's group draws it: a rectangle, or the bounds of a path.
struct Box {
  // Screen coordinates, so top is the smaller y.
  double left, top, right, bottom;
};

// Reads every number in order, with an optional minus sign and fraction: "M 1.5 -2" gives 1.5 and
// -2.
std::vector<double> numbers_in(const std::string& text) {
  std::vector<double> out;
  const std::regex number("-?[0-9]+(\\.[0-9]+)?");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
    out.push_back(std::stod(it->str()));
  return out;
}

// Points along a path of M, L, Q and C commands, a few per segment.
std::vector<std::pair<double, double>> sampled(const std::string& d) {
  // Each command's numbers are paired into points after the current one, and M only moves. L, Q
  // and C then give 2, 3 and 4 control points, sampled at t = 1/24 through 1, so an L from (0,0)
  // to (24,0) yields (1,0), (2,0) and so on up to (24,0).
  std::vector<std::pair<double, double>> out;
  const std::regex command("([MLQC])([^MLQC]*)");
  std::pair<double, double> at{0, 0};
  for (auto it = std::sregex_iterator(d.begin(), d.end(), command); it != std::sregex_iterator(); ++it) {
    const char kind = (*it)[1].str()[0];
    const auto v = numbers_in((*it)[2]);
    std::vector<std::pair<double, double>> control{at};
    // Pairs the numbers from the start; an odd last number is dropped.
    for (std::size_t i = 0; i + 1 < v.size(); i += 2) control.emplace_back(v[i], v[i + 1]);
    if (kind == 'M') {
      at = control.back();
      continue;
    }
    for (int step = 1; step <= 24; ++step) {
      const double t = step / 24.0;
      std::vector<std::pair<double, double>> level = control;  // de Casteljau
      // Each pass moves point i a fraction t toward point i+1 and drops the last point, so n
      // control points reduce, after n-1 passes, to the single point on the curve at t.
      while (level.size() > 1) {
        for (std::size_t i = 0; i + 1 < level.size(); ++i)
          level[i] = {level[i].first + (level[i + 1].first - level[i].first) * t,
                      level[i].second + (level[i + 1].second - level[i].second) * t};
        level.pop_back();
      }
      out.push_back(level[0]);
    }
    // The segment's last control point becomes the start of the next segment.
    at = control.back();
  }
  return out;
}

// Where a straight step of a long edge's route would cut through a node between its ranks, the
// edge turns in the gap beside it instead: on a large map no edge runs through a node that is not
// one of its ends.
TEST(FlowchartDraw, RunsNoEdgeThroughANodeThatIsNotOneOfItsEnds) {
  // NIMBET_EXAMPLES_DIR comes from the build as a string literal naming the directory of example
  // diagrams.
  std::ifstream file(std::string(NIMBET_EXAMPLES_DIR) + "/platform-map.mmd");
  ASSERT_TRUE(file) << "examples/diagrams/platform-map.mmd";
  const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto svg = drawn(source);
  std::map<std::string, Box> boxes;
  // The first element of each node group is its outline, either a rect or a path.
  const std::regex node("<g class=\"node\" data-id=\"([^\"]+)\"><(rect|path) ([^>]*)>");
  const std::regex path_data("d=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), node); it != std::sregex_iterator(); ++it) {
    const std::string attributes = (*it)[3];
    // The box starts inverted, so the first point sets every side through min and max.
    Box box{1e9, 1e9, -1e9, -1e9};
    if ((*it)[2] == "rect") {
      // Relies on x, y, width and height being the rect's first four numbers.
      const auto v = numbers_in(attributes);  // x, y, width and height come first
      box = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
    } else {
      std::smatch d;
      ASSERT_TRUE(std::regex_search(attributes, d, path_data));
      // The end points of its commands (an arc's are the last two of its seven numbers).
      const std::string data = d[1];
      const std::regex command("([MLQCAZ])([^MLQCAZ]*)");
      for (auto c = std::sregex_iterator(data.begin(), data.end(), command); c != std::sregex_iterator(); ++c) {
        const auto v = numbers_in((*c)[2]);
        // Arc numbers come in sevens with the end point last, so reading starts at index 5 and
        // steps by 7; other commands start at 0 and step by 2, and Z adds nothing. "A 5 5 0 0 1 10
        // 20" adds (10, 20).
        const std::size_t stride = (*c)[1] == "A" ? 7 : 2;
        for (std::size_t i = stride - 2; i + 1 < v.size(); i += stride)
          box = {std::min(box.left, v[i]), std::min(box.top, v[i + 1]), std::max(box.right, v[i]),
                 std::max(box.bottom, v[i + 1])};
      }
    }
    boxes[(*it)[1]] = box;
  }
  // The example map has 62 nodes; a smaller count would mean some outline was not read.
  ASSERT_EQ(boxes.size(), 62u);
  const std::regex edge("<g class=\"edge\" data-from=\"([^\"]+)\" data-to=\"([^\"]+)\"><path d=\"([^\"]*)\"");
  std::size_t edges = 0;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), edge); it != std::sregex_iterator(); ++it) {
    ++edges;
    // Every sample of every edge is tested against every node except the edge's own two ends.
    for (const auto& [x, y] : sampled((*it)[3]))
      for (const auto& [id, b] : boxes) {
        if (id == (*it)[1] || id == (*it)[2]) continue;
        constexpr double kGrace = 2;  // a line along an outline does not pass through
        // A sample fails only when it lies more than kGrace inside all four sides of a box.
        EXPECT_FALSE(x > b.left + kGrace && x < b.right - kGrace && y > b.top + kGrace &&
                     y < b.bottom - kGrace)
            << (*it)[1] << "->" << (*it)[2] << " through " << id << " at " << x << "," << y;
      }
  }
  // All 69 edges of the map must match, so none escapes the check.
  EXPECT_EQ(edges, 69u);
}

TEST(FlowchartDraw, GivesEachBranchOfAFanItsOwnLaneAcrossTheRanks) {
  for (const char* header : {"flowchart LR", "flowchart TB", "flowchart RL"}) {
    const auto svg = drawn(std::string(header) +
                           "\nA --> B & C & D & E & F\nA -.-> G\nH & I & J --> K\nA --> K");
    // The runs across the ranks of every edge: segments whose ends share the coordinate along the
    // ranks (x in LR and RL, y in TB).
    const bool sideways = std::string(header) != "flowchart TB";
    struct Run {
      double at, from, to;
      std::string edge;
    };
    std::vector<Run> runs;
    const std::regex edge("<g class=\"edge\" data-from=\"([A-K])\" data-to=\"([A-K])\"><path d=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), edge); it != std::sregex_iterator(); ++it) {
      const auto v = numbers_in((*it)[3]);
      for (std::size_t i = 2; i + 1 < v.size(); i += 2) {
        // Consecutive number pairs are read as the points of the path; "along" is the coordinate
        // in the direction of the ranks and "side" is the one across them.
        const double along0 = sideways ? v[i - 2] : v[i - 1], along1 = sideways ? v[i] : v[i + 1];
        const double side0 = sideways ? v[i - 1] : v[i - 2], side1 = sideways ? v[i + 1] : v[i];
        // A run keeps its along value and its span across as an interval from lower to higher,
        // tagged with its end ids, such as "AB".
        if (along0 == along1 && side0 != side1)
          runs.push_back({along0, std::min(side0, side1), std::max(side0, side1), (*it)[1].str() + (*it)[2].str()});
      }
    }
    ASSERT_GE(runs.size(), 4u) << header;
    for (std::size_t i = 0; i < runs.size(); ++i)
      for (std::size_t j = i + 1; j < runs.size(); ++j) {
        // Runs of the same edge, or runs more than half a unit apart along the ranks, are not
        // compared; any others must not overlap, though touching is allowed: spans 0 to 10 and 10
        // to 20 pass, while 0 to 10 and 5 to 15 fail.
        if (runs[i].edge == runs[j].edge || std::abs(runs[i].at - runs[j].at) > 0.5) continue;
        EXPECT_TRUE(runs[i].to <= runs[j].from || runs[j].to <= runs[i].from)
            << header << ": " << runs[i].edge << " and " << runs[j].edge << " share a run at " << runs[i].at;
      }
  }
}

}  // namespace
}  // namespace nimbet::mermaid
