// Entity-relationship text to its model, its errors, and the geometry of its drawing.
#include <gtest/gtest.h>

#include <regex>

#include "er/model.h"
#include "nimbet/mermaid/render.h"
#include "xml_check.h"

namespace nimbet::mermaid::er {
namespace {

// Default-constructed theme handed to every parse call in this file, so what each test checks
// depends on its text alone.
const DiagramTheme kTheme{};

// Parses text that the test expects to be valid. On failure it records a non-fatal failure showing
// the text and the described error, then returns an empty Diagram, so the caller's own size
// assertions stop the test instead of it reading a missing value.
Diagram parsed(std::string_view text) {
  auto diagram = parse(text, kTheme);
  // describe is called only when there is no value, because error() is read only on failure.
  EXPECT_TRUE(diagram.has_value()) << text << "\n" << (diagram ? "" : describe(diagram.error()));
  return diagram ? std::move(*diagram) : Diagram{};
}

// Each row is one relationship line: the symbols or words on the left give from_cardinality, those
// on the right give to_cardinality, and the connector decides identifying, where any dot ("..",
// ".-", "-.") or the word "optionally" makes it non-identifying. The last two rows show that the
// spaces around the symbols and the ": label" part may each be left out.
TEST(ErParse, ReadsEveryCardinalityInSymbolsAndWords) {
  using C = Cardinality;
  const struct {
    const char* line;
    C from;
    C to;
    bool identifying;
  } cases[] = {
      {"A ||--o{ B : places", C::ExactlyOne, C::ZeroOrMore, true},
      {"A |o..|{ B : x", C::ZeroOrOne, C::OneOrMore, false},
      {"A }o--o| B : x", C::ZeroOrMore, C::ZeroOrOne, true},
      {"A }|.-|| B : x", C::OneOrMore, C::ExactlyOne, false},
      {"A o|-.o{ B : x", C::ZeroOrOne, C::ZeroOrMore, false},
      {"A only one to zero or more B : x", C::ExactlyOne, C::ZeroOrMore, true},
      {"A one or zero optionally to one or more B : x", C::ZeroOrOne, C::OneOrMore, false},
      {"A zero or one to one or many B : x", C::ZeroOrOne, C::OneOrMore, true},
      {"A zero or many to one B : x", C::ZeroOrMore, C::ExactlyOne, true},
      {"A 1+ -- 0+ B : x", C::OneOrMore, C::ZeroOrMore, true},
      {"A many(1) .. many(0) B : x", C::OneOrMore, C::ZeroOrMore, false},
      {"A many to 1 B : x", C::ZeroOrMore, C::ExactlyOne, true},
      {"A||--||B:x", C::ExactlyOne, C::ExactlyOne, true},
      {"A ||--o{ B", C::ExactlyOne, C::ZeroOrMore, true},
  };
  // The header is prepended to every row; ASSERT_EQ ends the whole test at the first row that does
  // not give exactly one relationship, since relationships[0] would then not exist.
  for (const auto& c : cases) {
    const auto diagram = parsed(std::string("erDiagram\n") + c.line);
    ASSERT_EQ(diagram.relationships.size(), 1u) << c.line;
    const auto& r = diagram.relationships[0];
    // from and to are indexes into entities; A is mentioned first, so it is entity 0 and B is
    // entity 1, and these checks confirm the direction was not swapped.
    EXPECT_EQ(diagram.entities[r.from].id, "A") << c.line;
    EXPECT_EQ(diagram.entities[r.to].id, "B") << c.line;
    EXPECT_EQ(r.from_cardinality, c.from) << c.line;
    EXPECT_EQ(r.to_cardinality, c.to) << c.line;
    EXPECT_EQ(r.identifying, c.identifying) << c.line;
  }
}

// Covers a type kept whole with its parenthesised comma, key lists with and without a space after
// the comma, a quoted comment with #quot; decoded, two attributes on one line inside braces, an
// alias, a quoted entity name and a trailing semicolon.
TEST(ErParse, ReadsEntitiesAttributesAliasesAndLabels) {
  const auto diagram = parsed(
      "erDiagram\n"
      "  CUSTOMER ||--o{ ORDER : places\n"
      "  CUSTOMER {\n"
      "    string name\n"
      "    decimal(10,2) balance PK, FK \"in #quot;euros#quot;\"\n"
      "    string[] emails UK\n"
      "  }\n"
      "  LINE-ITEM { int quantity  float price PK,UK }\n"
      "  p[\"A person\"] {\n"
      "  }\n"
      "  \"named thing\" ||--|| p : \"is a\"\n"
      "  ORDER ||--|{ LINE-ITEM : \"contains\";\n");
  // Entities are numbered in order of first mention: CUSTOMER and ORDER from the first
  // relationship, then LINE-ITEM, p, and "named thing", which appears only in a later
  // relationship.
  ASSERT_EQ(diagram.entities.size(), 5u);
  EXPECT_EQ(diagram.entities[0].id, "CUSTOMER");
  EXPECT_EQ(diagram.entities[1].id, "ORDER");
  EXPECT_EQ(diagram.entities[2].id, "LINE-ITEM");
  EXPECT_EQ(diagram.entities[3].id, "p");
  EXPECT_EQ(diagram.entities[3].label.plain(), "A person");
  // A quoted name without an alias becomes both the id and the label, with its quotes removed.
  EXPECT_EQ(diagram.entities[4].id, "named thing");
  EXPECT_EQ(diagram.entities[4].label.plain(), "named thing");
  const auto& customer = diagram.entities[0].attributes;
  ASSERT_EQ(customer.size(), 3u);
  EXPECT_EQ(customer[0].type, "string");
  EXPECT_EQ(customer[0].name, "name");
  EXPECT_TRUE(customer[0].keys.empty());
  EXPECT_EQ(customer[1].type, "decimal(10,2)");
  // Keys keep the order they were written in, so "PK, FK" reads as Primary then Foreign.
  EXPECT_EQ(customer[1].keys, (std::vector<Key>{Key::Primary, Key::Foreign}));
  EXPECT_EQ(customer[1].comment, "in \"euros\"");
  EXPECT_EQ(customer[2].type, "string[]");
  EXPECT_EQ(customer[2].keys, std::vector<Key>{Key::Unique});
  const auto& item = diagram.entities[2].attributes;
  // Inside one line of braces, the attributes split into type-name pairs: "int quantity", then
  // "float price" with its keys.
  ASSERT_EQ(item.size(), 2u);
  EXPECT_EQ(item[1].name, "price");
  EXPECT_EQ(item[1].keys, (std::vector<Key>{Key::Primary, Key::Unique}));
  // The semicolon after "contains" ends the statement and does not reach the label.
  ASSERT_EQ(diagram.relationships.size(), 3u);
  EXPECT_EQ(diagram.relationships[0].label.plain(), "places");
  EXPECT_EQ(diagram.relationships[1].label.plain(), "is a");
  EXPECT_EQ(diagram.relationships[2].label.plain(), "contains");
}

// Statements that touch no relationship (direction, accessibility, classDef, class, style and a %%
// comment), mixed with one relationship that carries the :::class shorthand.
TEST(ErParse, ReadsDirectionClassesStylesAndAccessibility) {
  const auto diagram = parsed(
      "erDiagram\n"
      "direction LR\n"
      "accTitle: Orders\n"
      "accDescr: Who orders what\n"
      "classDef hot fill:#f00\n"
      "A:::hot ||--o{ B : x\n"
      "class B,C hot\n"
      "style A stroke:#00f\n"
      "%% a comment\n");
  EXPECT_EQ(diagram.direction, Direction::LeftRight);
  EXPECT_EQ(diagram.accessibility.title, "Orders");
  EXPECT_EQ(diagram.accessibility.description, "Who orders what");
  ASSERT_EQ(diagram.entities.size(), 2u);  // C is never declared: its class goes nowhere
  EXPECT_EQ(diagram.entities[0].classes, std::vector<std::string>{"hot"});
  EXPECT_EQ(diagram.entities[1].classes, std::vector<std::string>{"hot"});
  // The three-digit #00f expands to full channels, and alpha defaults to opaque 255.
  EXPECT_EQ(diagram.entities[0].style.stroke, (Color{0, 0, 255, 255}));
  // class_defs holds pairs of name and style; .second is the style, whose #f00 fill expands the
  // same way.
  ASSERT_EQ(diagram.class_defs.size(), 1u);
  EXPECT_EQ(diagram.class_defs[0].second.fill, (Color{255, 0, 0, 255}));
}

TEST(ErParse, RefusesBrokenTextSayingWhereAndWhat) {
  const struct {
    const char* text;
    std::size_t line;
    const char* detail;
  } cases[] = {
      {"erDiagram\nA ||--o{", 2, "expected an entity name, found \"\""},
      {"erDiagram\nA ||-- B : x", 2, "expected an attribute block or a relationship after \"A\", found \"||-- B : x\""},
      {"erDiagram\nA <--> B", 2, "expected an attribute block or a relationship after \"A\", found \"<--> B\""},
      {"erDiagram\nA ||--|| B : two words", 2, "a relationship label of several words must be quoted"},
      {"erDiagram\nA ||--|| B places", 2, "expected \": label\" after the relationship"},
      {"erDiagram\nA {\n  string\n}", 3, "attribute type \"string\" without a name"},
      {"erDiagram\nA {\n  string name XK\n}", 3, "attribute type \"XK\" without a name"},
      {"erDiagram\nA {\n  string name PK,\n}", 3, "expected a key (PK, FK or UK) after \",\""},
      {"erDiagram\nA {\n  \"x\" name\n}", 3, "expected an attribute type, found \"x\""},
      {"erDiagram\nA {\n  string name \"open\n}", 3, "comment without its closing quote"},
      {"erDiagram\nA {\n  decimal(10 x\n}", 3, "unclosed parenthesis in \"decimal(10 x\""},
      {"erDiagram\n\nA {\n  string name\n", 3, "attribute block of \"A\" without its closing \"}\""},
      {"erDiagram\nA { string name } extra", 2, "unexpected text after the attribute block"},
      {"erDiagram\ndirection UP", 2, "unknown direction \"UP\""},
      {"erDiagram\n1abc", 2, "expected an entity name, found \"1abc\""},
      {"erDiagram LR", 1, "unexpected \"LR\" after erDiagram"},
  };
  for (const auto& c : cases) {
    const auto diagram = parse(c.text, kTheme);
    ASSERT_FALSE(diagram.has_value()) << c.text;
    // The whole Failure is compared at once, kind, line and detail, and describe prints the
    // readable form when they differ.
    EXPECT_EQ(diagram.error(), (Failure{Error::Syntax, c.line, c.detail})) << c.text << "\n" << describe(diagram.error());
  }
}

// The loop runs from 0 through kMaxEntities inclusive, so it declares one entity more than the
// cap, each on its own line; only the error kind is checked.
TEST(ErParse, RefusesMoreEntitiesThanTheCap) {
  std::string text = "erDiagram\n";
  for (std::size_t i = 0; i <= kMaxEntities; ++i) text += "E" + std::to_string(i) + "\n";
  const auto diagram = parse(text, kTheme);
  ASSERT_FALSE(diagram.has_value());
  EXPECT_EQ(diagram.error().error, Error::TooLarge);
}

// --- drawing ------------------------------------------------------------------------------------

struct Box {
  // x and y are the top-left corner, as written on the SVG rect.
  double x, y, width, height;
};

// The outline of each node: the first rect of its group.
std::map<std::string, Box> node_boxes(const std::string& svg) {
  std::map<std::string, Box> out;
  // The rect must follow the group's opening tag directly, so a node drawn first by some other
  // element is left out of the map; a repeated data-id keeps its last box.
  const std::regex node(
      "<g class=\"node\" data-id=\"([^\"]*)\"><rect x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([0-9.]+)\" height=\"([0-9.]+)\"");
  for (std::sregex_iterator it(svg.begin(), svg.end(), node), end; it != end; ++it)
    out[(*it)[1]] = Box{std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), std::stod((*it)[5])};
  return out;
}

// The marker drawings by id.
std::map<std::string, std::string> markers(const std::string& svg) {
  std::map<std::string, std::string> out;
  // The lazy (.*?) stops each body at the first closing tag, and since the ECMAScript dot does not
  // match a newline, only marker bodies written on one line are found.
  const std::regex marker("<marker id=\"([^\"]+)\"[^>]*>(.*?)</marker>");
  for (std::sregex_iterator it(svg.begin(), svg.end(), marker), end; it != end; ++it) out[(*it)[1]] = (*it)[2];
  return out;
}

bool overlap(const Box& a, const Box& b) {
  // Strict comparisons mean boxes that only share an edge do not overlap: a at x 0 with width 10
  // and b at x 10 give 10 < 10, which is false.
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Renders the text and requires the SVG to pass svg_problems. On a render failure it returns an
// empty string, so later searches find nothing and fail on their own.
std::string drawn(std::string_view text) {
  const auto svg = render(text);
  EXPECT_TRUE(svg.has_value()) << text;
  if (!svg) return "";
  EXPECT_EQ(svg_problems(*svg), "") << text;
  return *svg;
}

// CUSTOMER ||--o{ ORDER is identifying, with an exactly-one start and a zero-or-more end; ORDER
// }|..o| ITEM is non-identifying, with one-or-more and zero-or-one.
TEST(ErDraw, PutsEachCardinalityOnItsOwnEndOfTheLine) {
  const auto svg = drawn("erDiagram\nCUSTOMER ||--o{ ORDER : places\nORDER }|..o| ITEM : has");
  const auto drawings = markers(svg);
  // Groups: 1 and 2 are the end ids, 3 and 4 the first point after M, 5 and 6 the last two numbers
  // of the path (its end point, because [^"]* is greedy), 7 an optional dash attribute, and 8 and
  // 9 the start and end marker ids.
  const std::regex edge(
      "<g class=\"edge\" data-from=\"([^\"]+)\" data-to=\"([^\"]+)\"><path d=\"M ([-0-9.]+) ([-0-9.]+)[^\"]* ([-0-9.]+) "
      "([-0-9.]+)\"[^>]*?(stroke-dasharray=\"[^\"]*\" )?marker-start=\"url\\(#([^)]+)\\)\" marker-end=\"url\\(#([^)]+)\\)\"");
  std::map<std::string, std::smatch> by_from;
  // Keyed by data-from; CUSTOMER and ORDER each start exactly one edge here, so two entries mean
  // both edges matched.
  for (std::sregex_iterator it(svg.begin(), svg.end(), edge), end; it != end; ++it) by_from[(*it)[1]] = *it;
  ASSERT_EQ(by_from.size(), 2u) << svg;
  const auto& places = by_from.at("CUSTOMER");
  // The exactly-one marker is two parallel bars, compared in full, including its colour and
  // stroke.
  EXPECT_EQ(drawings.at(places[8]), "<path d=\"M 11 2 L 11 16 M 15 2 L 15 16\" fill=\"none\" stroke=\"#333333\" stroke-width=\"1.5\" stroke-linecap=\"round\"/>");
  EXPECT_NE(drawings.at(places[9]).find("M 14 9 L 24 1 M 14 9 L 24 17"), std::string::npos);  // crow's foot and ring
  // Group 7 left unmatched means the path has no stroke-dasharray.
  EXPECT_FALSE(places[7].matched);  // identifying: solid
  const auto& has = by_from.at("ORDER");
  EXPECT_NE(drawings.at(has[8]).find("M 6 2 L 6 16 M 10 9 L 20 1"), std::string::npos);
  EXPECT_NE(drawings.at(has[9]).find("<circle"), std::string::npos);
  EXPECT_TRUE(has[7].matched);  // non-identifying: dashed
  // The line's ends touch the entities they belong to: its start on the customer's border, its
  // end on the order's.
  const auto boxes = node_boxes(svg);
  const Box& customer = boxes.at("CUSTOMER");
  const Box& order = boxes.at("ORDER");
  // Within one unit, the start y lies on CUSTOMER's bottom edge and the end y on ORDER's top edge,
  // which also shows that CUSTOMER is drawn above ORDER.
  EXPECT_NEAR(std::stod(places[4]), customer.y + customer.height, 1.0);
  EXPECT_NEAR(std::stod(places[6]), order.y, 1.0);
}

TEST(ErDraw, AlignsAttributeColumnsAndKeepsEntitiesApart) {
  const auto svg = drawn(
      "erDiagram\nA ||--o{ B : x\nA ||--o{ C : y\nB ||--|| C : z\n"
      "A {\n  string name PK \"the name\"\n  decimal(10,2) total\n}\n"
      "B {\n  int n\n}");
  // In each table the cells of a column start at one x, and the rows sit one under another.
  const std::regex cell("<text (?:xml:space=\"preserve\" )?x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*text-anchor=\"start\"[^>]*>([^<]*)</text>");
  std::map<std::string, std::pair<double, double>> at;
  for (std::sregex_iterator it(svg.begin(), svg.end(), cell), end; it != end; ++it)
    at[(*it)[3]] = {std::stod((*it)[1]), std::stod((*it)[2])};
  ASSERT_TRUE(at.count("string") && at.count("decimal(10,2)") && at.count("name") && at.count("total") &&
              at.count("PK") && at.count("the name"))
      << svg;
  EXPECT_DOUBLE_EQ(at["string"].first, at["decimal(10,2)"].first);
  EXPECT_DOUBLE_EQ(at["name"].first, at["total"].first);
  // decimal(10,2) has 13 characters at 0.6 of the 14-unit size, which is 109.2 units, so the name
  // column must start at least that far right of the type column, less one unit.
  EXPECT_GT(at["name"].first, at["decimal(10,2)"].first + 13 * 0.6 * 14 - 1);  // past the widest type
  EXPECT_GT(at["PK"].first, at["name"].first);
  EXPECT_GT(at["the name"].first, at["PK"].first);
  // Equal baselines put a row's type, name and comment on one line; the larger y puts the second
  // row below the first.
  EXPECT_DOUBLE_EQ(at["string"].second, at["name"].second);
  EXPECT_DOUBLE_EQ(at["string"].second, at["the name"].second);
  EXPECT_GT(at["decimal(10,2)"].second, at["string"].second);
  const auto boxes = node_boxes(svg);
  ASSERT_EQ(boxes.size(), 3u);
  // Starting b at std::next(a) checks each of the three pairs once and never checks a box against
  // itself.
  for (auto a = boxes.begin(); a != boxes.end(); ++a)
    for (auto b = std::next(a); b != boxes.end(); ++b) EXPECT_FALSE(overlap(a->second, b->second)) << a->first << b->first;
  // Every text of the table lies inside its entity.
  const Box& box = boxes.at("A");
  // Each text's start x and baseline y must lie strictly inside A's outline.
  for (const char* text : {"string", "the name", "total"}) {
    EXPECT_GT(at[text].first, box.x);
    EXPECT_LT(at[text].first, box.x + box.width);
    EXPECT_GT(at[text].second, box.y);
    EXPECT_LT(at[text].second, box.y + box.height);
  }
}

// An alias label, a quoted two-word relationship label, a class fill and an accessibility title,
// each checked by its mark in the SVG.
TEST(ErDraw, ShowsAliasesLabelsAndStyles) {
  const auto svg = drawn(
      "erDiagram\np[\"A person\"] ||--o{ B : \"owns many\"\nclassDef hot fill:#ff0000\nclass B hot\n"
      "accTitle: The title");
  EXPECT_NE(svg.find(">A person</text>"), std::string::npos);
  EXPECT_NE(svg.find(">owns many</text>"), std::string::npos);
  // accTitle produces a title element.
  EXPECT_NE(svg.find("<title"), std::string::npos);
  const auto groups = groups_of(svg, "node");
  // groups_of, from xml_check, finds one node group each for p and B.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_NE(svg.find("fill=\"#ff0000\""), std::string::npos);
}

}  // namespace
}  // namespace nimbet::mermaid::er
