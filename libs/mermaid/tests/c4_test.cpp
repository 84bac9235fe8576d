// C4 diagrams: the call forms of their text, the rows and boundaries of their layout, and the
// drawing's shapes and texts.
#include <gtest/gtest.h>

#include <string>

#include "c4/model.h"
#include "xml_check.h"

namespace nimbet::mermaid {
namespace {

using c4::BoundaryKind;
using c4::Family;
using c4::Form;
using c4::RelKind;

TEST(C4Parse, ReadsPositionalQuotedBareAndNamedArguments) {
  const auto diagram = c4::parse(R"(C4Container
    title Shop
    Person(shopper, Shopper, "Buys, with a card.", $tags="v1")
    Container(api, "Shop API", , "Orders, carts")
    Container(worker, $descr="Sends receipts", $techn="Python", $label="Worker")
    Rel(shopper, api, "Uses", "HTTPS")
    Rel(api, worker, $techn="AMQP", $label="Queues")
  )");
  ASSERT_TRUE(diagram.has_value()) << diagram.error().detail;
  EXPECT_EQ(diagram->variant, c4::Variant::Container);
  EXPECT_EQ(diagram->title, "Shop");
  ASSERT_EQ(diagram->elements.size(), 3u);
  EXPECT_EQ(diagram->elements[0].label, "Shopper");
  EXPECT_EQ(diagram->elements[0].description, "Buys, with a card.");
  EXPECT_EQ(diagram->elements[1].technology, "");
  EXPECT_EQ(diagram->elements[1].description, "Orders, carts");
  EXPECT_EQ(diagram->elements[2].label, "Worker");
  EXPECT_EQ(diagram->elements[2].technology, "Python");
  EXPECT_EQ(diagram->elements[2].description, "Sends receipts");
  ASSERT_EQ(diagram->rels.size(), 2u);
  EXPECT_EQ(diagram->rels[0].technology, "HTTPS");
  EXPECT_EQ(diagram->rels[1].label, "Queues");
  EXPECT_EQ(diagram->rels[1].technology, "AMQP");
  EXPECT_EQ(diagram->rels[1].from, (c4::End{false, 1}));
}

TEST(C4Parse, KnowsEveryElementWord) {
  struct Case {
    const char* word;
    Family family;
    Form form;
    bool external;
  };
  const Case cases[] = {
      {"Person", Family::Person, Form::Box, false},          {"Person_Ext", Family::Person, Form::Box, true},
      {"System", Family::System, Form::Box, false},          {"SystemDb", Family::System, Form::Database, false},
      {"SystemQueue_Ext", Family::System, Form::Queue, true}, {"Container", Family::Container, Form::Box, false},
      {"ContainerDb_Ext", Family::Container, Form::Database, true},
      {"ContainerQueue", Family::Container, Form::Queue, false},
      {"Component_Ext", Family::Component, Form::Box, true}, {"ComponentDb", Family::Component, Form::Database, false},
  };
  for (const auto& c : cases) {
    const auto diagram = c4::parse(std::string("C4Context\n") + c.word + "(x, \"X\")\n");
    ASSERT_TRUE(diagram.has_value()) << c.word;
    EXPECT_EQ(diagram->elements[0].family, c.family) << c.word;
    EXPECT_EQ(diagram->elements[0].form, c.form) << c.word;
    EXPECT_EQ(diagram->elements[0].external, c.external) << c.word;
  }
}

TEST(C4Parse, NestsBoundariesWithBracesOnTheirLineOrTheNext) {
  const auto diagram = c4::parse(R"(C4Deployment
    Enterprise_Boundary(e, "Company") {
      System_Boundary(s, "Sales")
      {
        System(a, "A")
      }
      Boundary(g, "Group", "team") {
      }
    }
    Deployment_Node(n, "Server", "Ubuntu", "The one box"){
      Node_L(l, "Left") {
        Container(c, "C")
    }}
    System(top, "Top")
  )");
  ASSERT_TRUE(diagram.has_value()) << diagram.error().detail;
  ASSERT_EQ(diagram->boundaries.size(), 5u);
  EXPECT_EQ(diagram->boundaries[0].type, "ENTERPRISE");
  EXPECT_EQ(diagram->boundaries[1].parent, 0u);
  EXPECT_EQ(diagram->boundaries[1].type, "SYSTEM");
  EXPECT_EQ(diagram->boundaries[2].type, "team");
  EXPECT_EQ(diagram->boundaries[2].parent, 0u);
  EXPECT_EQ(diagram->boundaries[3].kind, BoundaryKind::Node);
  EXPECT_EQ(diagram->boundaries[3].type, "Ubuntu");
  EXPECT_EQ(diagram->boundaries[3].description, "The one box");
  EXPECT_EQ(diagram->boundaries[4].kind, BoundaryKind::NodeLeft);
  EXPECT_EQ(diagram->boundaries[4].parent, 3u);
  EXPECT_EQ(diagram->elements[0].boundary, 1u);
  EXPECT_EQ(diagram->elements[1].boundary, 4u);
  EXPECT_FALSE(diagram->elements[2].boundary.has_value());
}

TEST(C4Parse, ReadsRelationshipKindsAndTheUpdates) {
  const auto diagram = c4::parse(R"(C4Dynamic
    System(a, "A")
    System(b, "B")
    System(c, "C")
    UpdateRelStyle(a, b, $textColor="red", $lineColor="#00ff00", $offsetX="-40", $offsetY="12px")
    Rel(a, b, "first")
    Rel_Up(b, c, "up")
    BiRel(c, a, "both")
    Rel_Back(a, c, "back")
    RelIndex(7, b, a, "indexed", "gRPC")
    Rel(a, b, "replaced")
    UpdateElementStyle(b, $bgColor="grey", $fontColor="black")
    UpdateElementStyle(nobody, $bgColor="grey")
    UpdateLayoutConfig($c4ShapeInRow="2", $c4BoundaryInRow="3")
  )");
  ASSERT_TRUE(diagram.has_value()) << diagram.error().detail;
  ASSERT_EQ(diagram->rels.size(), 5u);
  EXPECT_EQ(diagram->rels[0].label, "replaced");   // a second Rel between the same ends replaces the first
  EXPECT_EQ(diagram->rels[0].text_colour, (Color{255, 0, 0, 255}));
  EXPECT_EQ(diagram->rels[0].line_colour, (Color{0, 255, 0, 255}));
  EXPECT_EQ(diagram->rels[0].offset_x, -40);
  EXPECT_EQ(diagram->rels[0].offset_y, 12);
  EXPECT_EQ(diagram->rels[1].kind, RelKind::Up);
  EXPECT_EQ(diagram->rels[2].kind, RelKind::BiRel);
  EXPECT_EQ(diagram->rels[3].kind, RelKind::Back);
  EXPECT_EQ(diagram->rels[4].label, "indexed");
  EXPECT_EQ(diagram->rels[4].technology, "gRPC");
  EXPECT_EQ(diagram->rels[4].from, (c4::End{false, 1}));
  EXPECT_EQ(diagram->elements[1].colours.fill, (Color{128, 128, 128, 255}));
  EXPECT_EQ(diagram->elements[1].colours.text, (Color{0, 0, 0, 255}));
  EXPECT_EQ(diagram->shapes_in_row, 2u);
  EXPECT_EQ(diagram->boundaries_in_row, 3u);
}

TEST(C4Parse, RefusesWhatItCannotDraw) {
  struct Case {
    const char* text;
    Failure failure;
  };
  const Case cases[] = {
      {"C4Context\nPerson(a, \"A\")\nLay_R(a, a)", {Error::Syntax, 3, "unknown C4 statement \"Lay_R\""}},
      {"C4Context\nPerson a", {Error::Syntax, 2, "expected a C4 statement, found \"Person a\""}},
      {"C4Context\nPerson(a, \"A)", {Error::Syntax, 2, "expected a C4 statement, found \"Person(a, \"A)\""}},
      {"C4Context\nPerson(, \"A\")", {Error::Syntax, 2, "Person needs an alias"}},
      {"C4Context\nSystem(a, \"A\") {\n}", {Error::Syntax, 2, "only boundaries and nodes open a block with \"{\""}},
      {"C4Context\n}", {Error::Syntax, 2, "\"}\" closes no boundary"}},
      {"C4Context\nBoundary(b, \"B\") {\nSystem(a, \"A\")", {Error::Syntax, 0, "boundary \"b\" is not closed"}},
      {"C4Context\nBoundary(b, \"B\")\nSystem(a, \"A\")", {Error::Syntax, 3, "expected \"{\" to open boundary \"b\""}},
      {"C4Context\nSystem(a, \"A\")\nRel(a, ghost, \"x\")", {Error::Syntax, 3, "unknown element \"ghost\""}},
      {"C4Context\nRel(a)", {Error::Syntax, 2, "Rel needs two ends"}},
      {"C4Landscape\n", {Error::Syntax, 1, "expected C4Context, C4Container, C4Component, C4Dynamic or C4Deployment"}},
  };
  for (const auto& c : cases) {
    const auto diagram = c4::parse(c.text);
    ASSERT_FALSE(diagram.has_value()) << c.text;
    EXPECT_EQ(diagram.error(), c.failure) << c.text;
  }
  std::string many = "C4Context\n";
  for (std::size_t i = 0; i <= c4::kMaxElements; ++i) many += "System(s" + std::to_string(i) + ", x)\n";
  EXPECT_EQ(c4::parse(many).error().error, Error::TooLarge);
  std::string deep = "C4Context\n";
  for (std::size_t i = 0; i <= c4::kMaxNesting; ++i) deep += "Boundary(b" + std::to_string(i) + ", x) {\n";
  EXPECT_EQ(c4::parse(deep).error(), (Failure{Error::TooLarge, c4::kMaxNesting + 2, "boundaries nested too deep"}));
}

bool inside(const layout::Rect& inner, const layout::Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

bool overlap(const layout::Rect& a, const layout::Rect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(C4Layout, KeepsElementsInRowsInsideTheirBoundariesWithoutOverlaps) {
  const char* text = R"(C4Context
    Person(p1, "One", "A person with a rather long description that wraps over several lines")
    Person_Ext(p2, "Two")
    System(s1, "Three")
    SystemDb(s2, "Four")
    Enterprise_Boundary(e, "A boundary with a title far wider than what it holds, to be centred") {
      System(in1, "In one")
      SystemQueue(in2, "In two")
      System_Boundary(inner, "Inner") {
        ContainerDb(deep, "Deep")
      }
      Boundary(side, "Side", "team") {
        Component(c, "Component")
      }
      Boundary(below, "Below") {
      }
    }
    UpdateLayoutConfig($c4ShapeInRow="3", $c4BoundaryInRow="2")
  )";
  const auto diagram = c4::parse(text);
  ASSERT_TRUE(diagram.has_value()) << diagram.error().detail;
  const auto placement = c4::place(*diagram, DiagramTheme{});
  const auto& e = placement.elements;
  const auto& b = placement.boundaries;
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (const auto owner = diagram->elements[i].boundary) {
      EXPECT_TRUE(inside(e[i], b[*owner])) << i;
    }
    for (std::size_t j = i + 1; j < e.size(); ++j) EXPECT_FALSE(overlap(e[i], e[j])) << i << " " << j;
  }
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (const auto parent = diagram->boundaries[i].parent) {
      EXPECT_TRUE(inside(b[i], b[*parent])) << i;
    }
    for (std::size_t j = i + 1; j < b.size(); ++j) {
      if (diagram->boundaries[i].parent == diagram->boundaries[j].parent) {
        EXPECT_FALSE(overlap(b[i], b[j])) << i << " " << j;
      }
    }
  }
  // Three shapes to a row: the fourth starts the next one; two boundaries to a row.
  EXPECT_EQ(e[0].y, e[2].y);
  EXPECT_GT(e[3].y, e[0].y + e[0].height);
  EXPECT_EQ(e[3].x, e[0].x);
  EXPECT_EQ(b[1].y, b[2].y);
  EXPECT_GT(b[3].y, b[1].y + b[1].height);
  // Top-level elements come before the boundaries, which lie below them.
  EXPECT_GT(b[0].y, e[3].y + e[3].height);
}

TEST(C4Draw, ShowsEveryTextWithC4ShapesAndColours) {
  const auto svg = render(R"(C4Dynamic
    title Sign in
    Person(user, "Customer", "Has an account")
    ContainerDb(db, "User Store", "PostgreSQL", "Accounts")
    ContainerQueue_Ext(log, "Audit Log", "Kafka")
    Deployment_Node(n, "Server", "Ubuntu") {
      Container(app, "App", "Kotlin")
    }
    Boundary(b, "Zone") {
      System(s, "Gate")
    }
    Rel(user, app, "Signs in", "HTTPS")
    Rel(app, db, "Checks")
    Rel_Back(log, app, "Records")
  )");
  ASSERT_TRUE(svg.has_value()) << svg.error().detail;
  ASSERT_EQ(svg_problems(*svg), "");
  for (const char* word : {"Sign in", "Customer", "[Person]", "Has an account", "User Store", "[Container: PostgreSQL]",
                           "Accounts", "Audit Log", "[Container: Kafka]", "Server", "[Ubuntu]", "[system]", "Zone",
                           "[Software System]", "1: Signs in", "[HTTPS]", "2: Checks", "3: Records"})
    EXPECT_NE(svg->find(std::string(">") + word + "<"), std::string::npos) << word;
  const auto elements = groups_of(*svg, "element");
  ASSERT_EQ(elements.size(), 5u);
  EXPECT_EQ(elements[0].elements.front(), "rect");   // the body, then the head
  EXPECT_EQ(elements[0].elements[1], "circle");
  EXPECT_EQ(elements[1].elements.front(), "path");   // a cylinder
  EXPECT_NE(elements[2].at("data-id"), "");
  const auto boundaries = groups_of(*svg, "boundary");
  ASSERT_EQ(boundaries.size(), 2u);
  // Deployment nodes are solid, other boundaries dashed.
  const auto node_at = svg->find("data-id=\"n\"");
  const auto zone_at = svg->find("data-id=\"b\"");
  EXPECT_EQ(svg->substr(node_at, svg->find("</g>", node_at) - node_at).find("stroke-dasharray"), std::string::npos);
  EXPECT_NE(svg->substr(zone_at, svg->find("</g>", zone_at) - zone_at).find("stroke-dasharray"), std::string::npos);
  // Relationship texts take the theme's face detail colour; Rel_Back has its head at the start.
  const auto rels = groups_of(*svg, "relationship");
  ASSERT_EQ(rels.size(), 3u);
  EXPECT_NE(svg->find("fill=\"#505050\""), std::string::npos);
  const auto back = svg->find("data-from=\"log\"");
  const auto back_path = svg->substr(back, svg->find("</g>", back) - back);
  EXPECT_NE(back_path.find("marker-start"), std::string::npos);
  EXPECT_EQ(back_path.find("marker-end"), std::string::npos);
}

}  // namespace
}  // namespace nimbet::mermaid
