// Architecture diagrams: groups, services, junctions and sided edges read from their text, a grid
// placement that honours the sides and keeps members inside their groups, and the drawing.
#include <gtest/gtest.h>

#include <string>

#include "architecture/model.h"
#include "xml_check.h"

namespace nimbet::mermaid {
namespace {

using architecture::Side;

TEST(ArchitectureParse, ReadsGroupsServicesJunctionsAndEdges) {
  const auto diagram = architecture::parse(R"(architecture-beta
    title Platform
    group api(cloud)[API]
    group inner[Inner "quoted" part] in api
    service db(database)[Database] in inner
    service web(logos:aws-ec2)["Web, with comma"] in api
    service plain "TXT"[Plain]
    junction j in api
    db:L -- R:web
    web{group}:B <-[calls]-> T:plain
    j:T --> B:db
  )");
  ASSERT_TRUE(diagram.has_value()) << diagram.error().detail;
  EXPECT_EQ(diagram->title, "Platform");
  ASSERT_EQ(diagram->groups.size(), 2u);
  EXPECT_EQ(diagram->groups[0].icon, "cloud");
  EXPECT_EQ(diagram->groups[1].title, "Inner \"quoted\" part");
  EXPECT_EQ(diagram->groups[1].parent, 0u);
  ASSERT_EQ(diagram->nodes.size(), 4u);
  EXPECT_EQ(diagram->nodes[0].group, 1u);
  EXPECT_EQ(diagram->nodes[1].icon, "logos:aws-ec2");
  EXPECT_EQ(diagram->nodes[1].title, "Web, with comma");
  EXPECT_EQ(diagram->nodes[2].icon_text, "TXT");
  EXPECT_FALSE(diagram->nodes[2].group.has_value());
  EXPECT_TRUE(diagram->nodes[3].junction);
  ASSERT_EQ(diagram->edges.size(), 3u);
  const auto& e0 = diagram->edges[0];
  EXPECT_EQ(e0.from.node, 0u);
  EXPECT_EQ(e0.from.side, Side::Left);
  EXPECT_EQ(e0.to.side, Side::Right);
  EXPECT_FALSE(e0.from.arrow || e0.to.arrow);
  const auto& e1 = diagram->edges[1];
  EXPECT_TRUE(e1.from.group);
  EXPECT_TRUE(e1.from.arrow);
  EXPECT_TRUE(e1.to.arrow);
  EXPECT_EQ(e1.title, "calls");
  EXPECT_FALSE(diagram->edges[2].from.arrow);
  EXPECT_TRUE(diagram->edges[2].to.arrow);
}

TEST(ArchitectureParse, RefusesWhatItCannotDraw) {
  struct Case {
    const char* text;
    Failure failure;
  };
  const Case cases[] = {
      {"architecture-beta\nservice a(disk)[A] in nowhere", {Error::Syntax, 2, "unknown group \"nowhere\""}},
      {"architecture-beta\nservice a[A]\nservice a[B]", {Error::Syntax, 3, "\"a\" is declared twice"}},
      {"architecture-beta\nservice a[A]\nservice b[B]\na:X -- L:b", {Error::Syntax, 4, "unknown side \"X\" (L, R, T or B)"}},
      {"architecture-beta\nservice a[A]\na:R -- L:b", {Error::Syntax, 3, "unknown service \"b\""}},
      {"architecture-beta\nservice a[A]\nservice b[B]\na:R - L:b", {Error::Syntax, 4, "expected \"--\" or \"-[title]-\""}},
      {"architecture-beta\nservice a[A]\nservice b[B]\na R -- L:b", {Error::Syntax, 4, "expected \":\" and a side after \"a\""}},
      {"architecture-beta\nservice a[A]\nservice b[B]\na{group}:R -- L:b", {Error::Syntax, 4, "\"a\" is in no group"}},
      {"architecture-beta\nservice a[A\n", {Error::Syntax, 2, "unclosed \"[\""}},
      {"architecture-beta\nservice a[A] extra", {Error::Syntax, 2, "unexpected \"extra\""}},
      {"architecture-beta\nnode a", {Error::Syntax, 2, "expected \":\" and a side after \"node\""}},
      {"architecture-beta\n%% c\n(x)", {Error::Syntax, 3, "expected a statement, found \"(x)\""}},
      {"architecture-alpha", {Error::Syntax, 1, "expected \"architecture-beta\""}},
  };
  for (const auto& c : cases) {
    const auto diagram = architecture::parse(c.text);
    ASSERT_FALSE(diagram.has_value()) << c.text;
    EXPECT_EQ(diagram.error(), c.failure) << c.text;
  }
  std::string deep = "architecture-beta\ngroup g0[G]\n";
  for (std::size_t i = 1; i <= architecture::kMaxGroupDepth; ++i)
    deep += "group g" + std::to_string(i) + "[G] in g" + std::to_string(i - 1) + "\n";
  EXPECT_EQ(architecture::parse(deep).error().error, Error::TooLarge);
}

bool inside(const layout::Rect& inner, const layout::Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

bool overlap(const layout::Rect& a, const layout::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

double cx(const layout::Rect& r) { return r.x + r.width / 2; }
double cy(const layout::Rect& r) { return r.y + r.height / 2; }

TEST(ArchitectureLayout, PutsEachFarEndOnTheSideItsEdgeNames) {
  // From `a`: (near side, far side) -> where b lies, as signs of dx and dy (y grows downwards).
  struct Case {
    const char* edge;
    int dx, dy;
  };
  const Case cases[] = {
      {"a:R -- L:b", 1, 0},  {"a:L -- R:b", -1, 0}, {"a:T -- B:b", 0, -1}, {"a:B -- T:b", 0, 1},
      {"a:R -- B:b", 1, -1}, {"a:T -- L:b", 1, -1}, {"a:B -- R:b", -1, 1}, {"b:L -- R:a", 1, 0},
  };
  const auto sign = [](double v) { return (v > 0.5) - (v < -0.5); };
  for (const auto& c : cases) {
    const auto diagram = architecture::parse(std::string("architecture-beta\nservice a(server)[A]\nservice b(disk)[B]\n") + c.edge);
    ASSERT_TRUE(diagram.has_value()) << c.edge;
    const auto placement = architecture::place(*diagram, DiagramTheme{});
    const auto& a = placement.nodes[0];
    const auto& b = placement.nodes[1];
    EXPECT_EQ(sign(cx(b) - cx(a)), c.dx) << c.edge;
    EXPECT_EQ(sign(cy(b) - cy(a)), c.dy) << c.edge;
  }
}

TEST(ArchitectureLayout, GroupsEncloseTheirMembersAndNothingOverlaps) {
  std::string text = "architecture-beta\ngroup outer(cloud)[Outer]\ngroup left[Left] in outer\ngroup right[Right] in outer\n";
  for (int i = 0; i < 6; ++i) {
    const std::string id = "s" + std::to_string(i);
    text += "service " + id + "(server)[Service number " + std::to_string(i) + "] in " + (i < 3 ? "left" : "right") + "\n";
  }
  text += "service lone(disk)[Lone]\njunction j in outer\n";
  text += "s0:R -- L:s1\ns1:B -- T:s2\ns2:R -- L:s3\ns3:T -- B:s4\ns4:R -- L:s5\ns0:T -- B:s1\nj:L -- R:s0\nlone:T -- B:j\n";
  const auto diagram = architecture::parse(text);
  ASSERT_TRUE(diagram.has_value()) << diagram.error().detail;
  const auto placement = architecture::place(*diagram, DiagramTheme{});
  const auto& nodes = placement.nodes;
  const auto& groups = placement.groups;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (auto g = diagram->nodes[i].group; g; g = diagram->groups[*g].parent) EXPECT_TRUE(inside(nodes[i], groups[*g])) << i;
    if (!diagram->nodes[i].group) {
      for (const auto& group : groups) EXPECT_FALSE(overlap(nodes[i], group)) << i;
    }
    for (std::size_t j = i + 1; j < nodes.size(); ++j) EXPECT_FALSE(overlap(nodes[i], nodes[j])) << i << " " << j;
  }
  EXPECT_TRUE(inside(groups[1], groups[0]));
  EXPECT_TRUE(inside(groups[2], groups[0]));
  EXPECT_FALSE(overlap(groups[1], groups[2]));
  // An edge between two groups' members places the groups: s2 (left) -- s3 (right).
  EXPECT_LT(groups[1].x + groups[1].width, groups[2].x);
}

TEST(ArchitectureDraw, DrawsIconsTitlesArrowsAndCaptions) {
  const auto svg = render(R"(architecture-beta
    title Shop
    group api(cloud)[API]
    service db(database)[Database] in api
    service web(server)[Web] in api
    service odd(unknown-icon)[Odd]
    junction j
    web:R --> L:db
    db:B -[stores]- T:odd
    odd:L <-- R:j
  )");
  ASSERT_TRUE(svg.has_value()) << svg.error().detail;
  ASSERT_EQ(svg_problems(*svg), "");
  for (const char* word : {"Shop", "API", "Database", "Web", "Odd", "stores", "?"})
    EXPECT_NE(svg->find(std::string(">") + word + "<"), std::string::npos) << word;
  EXPECT_EQ(groups_of(*svg, "service").size(), 3u);
  EXPECT_EQ(groups_of(*svg, "junction").size(), 1u);
  EXPECT_EQ(groups_of(*svg, "group").size(), 1u);
  const auto edges = groups_of(*svg, "edge");
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_NE(svg->find("marker-end"), std::string::npos);
  EXPECT_NE(svg->find("marker-start"), std::string::npos);
  // The caption is set in the theme's smallest size.
  EXPECT_NE(svg->find("font-size=\"9\""), std::string::npos);
}

}  // namespace
}  // namespace nimbet::mermaid
