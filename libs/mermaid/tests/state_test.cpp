// State diagrams: the model the parser builds, the failures it reports, and the geometry of the
// drawing read back from the SVG.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "nimbet/mermaid/render.h"
#include "state/model.h"
#include "xml_check.h"

namespace nimbet::mermaid::state {
namespace {

// Reports a parse failure with its description and returns an empty diagram, so the test goes on
// and fails at its checks instead of dereferencing an error.
StateDiagram parsed(std::string_view text) {
  auto diagram = parse(text, DiagramTheme{});
  EXPECT_TRUE(diagram.has_value()) << text << "\n" << (diagram ? "" : describe(diagram.error()));
  return diagram ? *std::move(diagram) : StateDiagram{};
}

// A missing id is recorded as a failure and answered with a shared default State, so callers can
// still read its fields.
const State& state_of(const StateDiagram& diagram, std::string_view id) {
  const auto found = diagram.find(id);
  if (!found) {
    ADD_FAILURE() << "no state " << id;
    static const State missing;
    return missing;
  }
  return diagram.states[*found];
}

// Writes each transition as "from>to" plus ":label" when it has one, each followed by a space, in
// model order. One string comparison then checks ids, order and labels together.
std::string transitions(const StateDiagram& d) {
  std::string out;
  for (const auto& t : d.transitions)
    out += d.states[t.from].id + ">" + d.states[t.to].id + (t.label.empty() ? "" : ":" + t.label.plain()) + " ";
  return out;
}

TEST(StateParse, ReadsStatesTransitionsAndDescriptions) {
  const auto d = parsed(
      "stateDiagram-v2\n"
      "  [*] --> Still\n"
      "  Still --> Moving : push\n"
      "  state \"Moving fast\" as Moving\n"
      "  Moving : line one\n"
      "  Moving : line two\n"
      "  state Crash\n"
      "  Moving --> Crash\n"
      "  Crash --> [*]\n");
  // Each [*] becomes its own state: as a source it is "[*]0start", as a target "[*]0end". The "as"
  // declaration names Moving after its first use, and descriptions keep their order.
  EXPECT_EQ(transitions(d), "[*]0start>Still Still>Moving:push Moving>Crash Crash>[*]0end ");
  EXPECT_EQ(state_of(d, "Moving").name.plain(), "Moving fast");
  ASSERT_EQ(state_of(d, "Moving").descriptions.size(), 2u);
  EXPECT_EQ(state_of(d, "Moving").descriptions[1].plain(), "line two");
  EXPECT_EQ(state_of(d, "[*]0start").kind, StateKind::Start);
  EXPECT_EQ(state_of(d, "[*]0end").kind, StateKind::End);
  EXPECT_EQ(state_of(d, "Crash").name.plain(), "Crash");
}

TEST(StateParse, GivesEachCompositeAndRegionItsOwnStartAndEnd) {
  const auto d = parsed(
      "stateDiagram\n"
      "[*] --> Outer\n"
      "state Outer {\n"
      "  direction LR\n"
      "  [*] --> A\n"
      "  state Inner {\n"
      "    [*] --> B\n"
      "  }\n"
      "  A --> Inner\n"
      "  --\n"
      "  [*] --> C\n"
      "  C --> [*]\n"
      "}\n"
      "Outer --> [*]\n");
  // The "--" line splits Outer into two regions. Its own direction is LR while the diagram keeps
  // the default TopBottom.
  const State& outer = state_of(d, "Outer");
  ASSERT_EQ(outer.regions.size(), 2u);
  EXPECT_EQ(outer.direction, Direction::LeftRight);
  EXPECT_EQ(d.direction, Direction::TopBottom);
  const State& inner = state_of(d, "Inner");
  ASSERT_EQ(inner.regions.size(), 1u);
  // A nested composite lives in the enclosing composite's region, and its children live in the
  // composite's own region.
  EXPECT_EQ(inner.region, outer.regions[0]);
  EXPECT_EQ(state_of(d, "A").region, outer.regions[0]);
  EXPECT_EQ(state_of(d, "B").region, inner.regions[0]);
  EXPECT_EQ(state_of(d, "C").region, outer.regions[1]);
  // Four distinct starts: the diagram's, the first region's, the inner composite's, the second region's.
  int starts = 0;
  for (const auto& s : d.states) starts += s.kind == StateKind::Start;
  EXPECT_EQ(starts, 4);
  // Regions point back to their composite by its index in states, which is what find returns.
  EXPECT_EQ(d.regions[outer.regions[1]].owner, d.find("Outer"));
}

TEST(StateParse, ReadsPseudoStatesNotesAndStyles) {
  const auto d = parsed(
      "stateDiagram-v2\n"
      "direction LR\n"
      "state pick <<choice>>\n"
      "state split <<fork>>\n"
      "state merge <<join>>\n"
      "note left of pick : single line\n"
      "note right of split\n"
      "  first\n"
      "  second\n"
      "end note\n"
      "classDef hot fill:#f00,color:#fff\n"
      "class pick, split hot\n"
      "merge:::hot --> done\n"
      "style done stroke:#00f\n"
      "accTitle: The title\n"
      "accDescr: What it shows\n"
      "%% a comment\n");
  EXPECT_EQ(d.direction, Direction::LeftRight);
  EXPECT_EQ(state_of(d, "pick").kind, StateKind::Choice);
  EXPECT_EQ(state_of(d, "split").kind, StateKind::Fork);
  EXPECT_EQ(state_of(d, "merge").kind, StateKind::Join);
  ASSERT_EQ(d.notes.size(), 2u);
  EXPECT_TRUE(d.notes[0].left);
  EXPECT_EQ(d.notes[0].text.plain(), "single line");
  EXPECT_FALSE(d.notes[1].left);
  EXPECT_EQ(d.notes[1].text.plain(), "first\nsecond");
  // A comma list in "class" tags every named state, and ":::hot" on a transition's source tags
  // that state too.
  EXPECT_EQ(state_of(d, "pick").classes, std::vector<std::string>{"hot"});
  EXPECT_EQ(state_of(d, "split").classes, std::vector<std::string>{"hot"});
  EXPECT_EQ(state_of(d, "merge").classes, std::vector<std::string>{"hot"});
  // "#00f" expands to full blue with an opaque alpha.
  EXPECT_EQ(state_of(d, "done").style.stroke, (Color{0, 0, 255, 255}));
  EXPECT_EQ(d.accessible_title, "The title");
  EXPECT_EQ(d.accessible_description, "What it shows");
}

TEST(StateParse, RefusesWhatItDoesNotUnderstand) {
  const struct {
    const char* text;
    Error error;
    std::size_t line;
  } cases[] = {
      {"stateDiagram\nA -> B", Error::Syntax, 2},
      {"stateDiagram\nstate A {\nB", Error::Syntax, 2},
      {"stateDiagram\n}", Error::Syntax, 2},
      {"stateDiagram\n--", Error::Syntax, 2},
      {"stateDiagram\nstate x <<loop>>", Error::Syntax, 2},
      {"stateDiagram\nnote over A : x", Error::Syntax, 2},
      {"stateDiagram\nnote left of A\ntext", Error::Syntax, 2},
      {"stateDiagram\nA --> B extra", Error::Syntax, 2},
      {"stateDiagram\ndirection UP", Error::Syntax, 2},
      {"stateDiagram\nstate \"unclosed as A", Error::Syntax, 2},
      {"stateDiagram-v3\nA", Error::Syntax, 1},
      {"stateDiagram\nA --> B\n  B --> : x", Error::Syntax, 3},
  };
  for (const auto& c : cases) {
    const auto result = parse(c.text, DiagramTheme{});
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error().error, c.error) << c.text;
    EXPECT_EQ(result.error().line, c.line) << c.text;
  }
  std::string deep = "stateDiagram\n";
  // kMaxDepth plus one nested composites, none closed. The depth limit must be reported as
  // TooLarge, ahead of the syntax error of the missing braces.
  for (std::size_t i = 0; i <= kMaxDepth; ++i) deep += "state S" + std::to_string(i) + " {\n";
  const auto result = parse(deep, DiagramTheme{});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().error, Error::TooLarge);
}

// --- drawing -------------------------------------------------------------------------------------

struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  double right() const { return x + width; }
  double bottom() const { return y + height; }
};

// Also requires the SVG to pass the XML check. On failure it returns an empty string, so the later
// box lookups fail visibly.
std::string drawn(std::string_view text) {
  const auto svg = render(text);
  EXPECT_TRUE(svg.has_value()) << text;
  if (!svg) return "";
  EXPECT_EQ(svg_problems(*svg), "") << text;
  return *svg;
}

// The first rect (or circle, as its bounding box) inside the group of `role` with `data-id`.
Box box_of(const std::string& svg, const std::string& role, const std::string& id) {
  // Depends on the attribute order class, then data-id. The first group with that role and id
  // wins.
  const auto start = svg.find("<g class=\"" + role + "\" data-id=\"" + id + "\"");
  EXPECT_NE(start, std::string::npos) << role << " " << id;
  if (start == std::string::npos) return {};
  const std::string rest = svg.substr(start);
  std::smatch m;
  const std::regex rect("<rect x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([0-9.]+)\" height=\"([0-9.]+)\"");
  const std::regex circle("<circle cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\" r=\"([0-9.]+)\"");
  std::smatch c;
  const bool has_rect = std::regex_search(rest, m, rect);
  const bool has_circle = std::regex_search(rest, c, circle);
  // Both searches start at the group, so whichever element comes first belongs to it. A circle at
  // cx 10, cy 20 with r 5 gives the box {5, 15, 10, 10}.
  if (has_circle && (!has_rect || c.position(0) < m.position(0))) {
    const double r = std::stod(c[3]);
    return {std::stod(c[1]) - r, std::stod(c[2]) - r, 2 * r, 2 * r};
  }
  EXPECT_TRUE(has_rect) << id;
  if (!has_rect) return {};
  return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

// Inclusive on every side, so a box touching its container's edge still counts as enclosed.
bool encloses(const Box& outer, const Box& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
         inner.bottom() <= outer.bottom();
}

TEST(StateDraw, CompositesEncloseTheirStatesAndRegionsAreDashed) {
  const auto svg = drawn(
      "stateDiagram-v2\n"
      "[*] --> Work\n"
      "state Work {\n"
      "  [*] --> Cut\n"
      "  Cut --> [*]\n"
      "  --\n"
      "  [*] --> Glue\n"
      "}\n"
      "Work --> Done\n");
  const Box work = box_of(svg, "cluster", "Work");
  for (const char* id : {"Cut", "Glue"}) EXPECT_TRUE(encloses(work, box_of(svg, "node", id))) << id;
  EXPECT_FALSE(encloses(work, box_of(svg, "node", "Done")));
  // The two regions: dashed, in the region colour, inside the composite, not overlapping.
  const auto regions = groups_of(svg, "cluster");
  // The composite comes first, then one cluster per region, so indices 1 and 2 are the regions.
  ASSERT_EQ(regions.size(), 3u);
  const Box first = box_of(svg, "cluster", regions[1].at("data-id"));
  const Box second = box_of(svg, "cluster", regions[2].at("data-id"));
  EXPECT_TRUE(encloses(work, first));
  EXPECT_TRUE(encloses(work, second));
  // Two boxes are disjoint when one lies wholly to the left of or above the other.
  EXPECT_TRUE(first.right() <= second.x || second.right() <= first.x || first.bottom() <= second.y ||
              second.bottom() <= first.y);
  EXPECT_NE(svg.find("stroke=\"#808080\" stroke-width=\"1\" stroke-dasharray=\"5 5\""), std::string::npos);
  // Cut must sit in one of the two regions, whichever the layout chose.
  EXPECT_TRUE(encloses(first, box_of(svg, "node", "Cut")) || encloses(second, box_of(svg, "node", "Cut")));
}

TEST(StateDraw, DrawsPseudoStatesWithTheirShapes) {
  const auto svg = drawn("stateDiagram-v2\n[*] --> c\nstate c <<choice>>\nc --> f\nstate f <<fork>>\nf --> [*]");
  const auto nodes = groups_of(svg, "node");
  // The groups follow the order of first appearance: the start, c, f, then the end.
  ASSERT_EQ(nodes.size(), 4u);
  // Start: one filled circle; choice: a polygon; fork: a bar wider than tall; end: two circles.
  EXPECT_EQ(nodes[0].elements, std::vector<std::string>{"circle"});
  EXPECT_EQ(nodes[1].elements, std::vector<std::string>{"path"});
  const Box bar = box_of(svg, "node", "f");
  EXPECT_GT(bar.width, 5 * bar.height);
  EXPECT_EQ(nodes[3].elements, (std::vector<std::string>{"circle", "circle"}));
  // A choice is drawn without text, not even its id.
  EXPECT_EQ(nodes[1].text, "");
}

TEST(StateDraw, PutsNotesBesideTheirStateOnTheirSideAndRulesDescribedStates) {
  const auto svg = drawn(
      "stateDiagram-v2\n"
      "A --> B\n"
      "B : described\n"
      "note left of A : on the left\n"
      "note right of B : on the right\n");
  const auto notes = groups_of(svg, "note");
  ASSERT_EQ(notes.size(), 2u);
  const Box a = box_of(svg, "node", "A");
  const Box b = box_of(svg, "node", "B");
  // Each note's rect is the first after its "note" group; find them in order.
  std::vector<Box> note_boxes;
  const std::regex rect("<g class=\"note\"><rect x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([0-9.]+)\" height=\"([0-9.]+)\"");
  for (std::sregex_iterator it(svg.begin(), svg.end(), rect), end; it != end; ++it)
    note_boxes.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  ASSERT_EQ(note_boxes.size(), 2u);
  // The left note ends before A begins and overlaps it vertically, which checks that it is beside
  // A, not above or below.
  EXPECT_LT(note_boxes[0].right(), a.x);
  EXPECT_LT(note_boxes[0].y, a.bottom());
  EXPECT_GT(note_boxes[0].bottom(), a.y);
  EXPECT_GT(note_boxes[1].x, b.right());
  EXPECT_LT(note_boxes[1].y, b.bottom());
  EXPECT_GT(note_boxes[1].bottom(), b.y);
  EXPECT_EQ(notes[0].text, "on the left");
  // The described state: its name, a rule across it, the description.
  const auto nodes = groups_of(svg, "node");
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[1].text, "Bdescribedon the right");
  // The rule between name and description is drawn as a line element.
  EXPECT_NE(std::find(nodes[1].elements.begin(), nodes[1].elements.end(), "line"), nodes[1].elements.end());
}

TEST(StateDraw, TransitionsMeetAStateWithNotesAtItsOwnOutline) {
  for (const char* direction : {"LR", "TB"}) {
    const auto svg = drawn(std::string("stateDiagram-v2\ndirection ") + direction +
                           "\nA --> B\nnote left of B : a long note beside B\nnote right of B : another\nB --> C\n");
    const Box b = box_of(svg, "node", "B");
    std::smatch m;
    const std::regex into("data-from=\"A\" data-to=\"B\"><path d=\"M [^\"]* L ([-0-9.]+) ([-0-9.]+)\"");
    // Captures the last point of the path into B and the first point of the path out of it.
    const std::regex out_of("data-from=\"B\" data-to=\"C\"><path d=\"M ([-0-9.]+) ([-0-9.]+) ");
    ASSERT_TRUE(std::regex_search(svg, m, into)) << direction;
    // The arrow's tip lies on B's border: the line stops short of it by the marker's length.
    const double end_x = std::stod(m[1]), end_y = std::stod(m[2]);
    EXPECT_GE(end_x, b.x - 10) << direction;
    EXPECT_LE(end_x, b.right() + 10) << direction;
    EXPECT_GE(end_y, b.y - 10) << direction;
    ASSERT_TRUE(std::regex_search(svg, m, out_of)) << direction;
    const double start_x = std::stod(m[1]), start_y = std::stod(m[2]);
    // The outgoing path must leave from one of B's own sides, within half a unit, and within B's
    // horizontal span, so the notes beside B do not move its start.
    const bool on_side = std::abs(start_x - b.right()) < 0.5 || std::abs(start_x - b.x) < 0.5;
    const bool on_edge = std::abs(start_y - b.bottom()) < 0.5 || std::abs(start_y - b.y) < 0.5;
    EXPECT_TRUE(on_side || on_edge) << direction << " " << start_x << "," << start_y;
    EXPECT_TRUE(start_x >= b.x - 0.5 && start_x <= b.right() + 0.5) << direction;
  }
}

TEST(StateDraw, KeepsStatesApartAndTransitionsPointing) {
  const auto svg = drawn(
      "stateDiagram-v2\n"
      "[*] --> One\nOne --> Two : go\nOne --> Three\nTwo --> Four\nThree --> Four\nFour --> [*]\n"
      "note right of Two : beside\n");
  std::vector<Box> boxes;
  for (const char* id : {"One", "Two", "Three", "Four"}) boxes.push_back(box_of(svg, "node", id));
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      EXPECT_TRUE(boxes[i].right() <= boxes[j].x || boxes[j].right() <= boxes[i].x ||
                  boxes[i].bottom() <= boxes[j].y || boxes[j].bottom() <= boxes[i].y)
          << i << " " << j;
  // Six transitions, the start and end pseudo-states included, give six edges; only "go" has a
  // label.
  EXPECT_EQ(groups_of(svg, "edge").size(), 6u);
  EXPECT_EQ(groups_of(svg, "edge-label").size(), 1u);
}

}  // namespace
}  // namespace nimbet::mermaid::state
