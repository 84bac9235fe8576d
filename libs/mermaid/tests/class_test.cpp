// Class diagrams: the model the parser builds, the failures it reports, and the geometry of the
// drawing read back from the SVG.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "class_diagram/model.h"
#include "nimbet/mermaid/render.h"
#include "xml_check.h"

namespace nimbet::mermaid::class_diagram {
namespace {

ClassDiagram parsed(std::string_view text) {
  auto diagram = parse(text, DiagramTheme{});
  EXPECT_TRUE(diagram.has_value()) << text << "\n" << (diagram ? "" : describe(diagram.error()));
  return diagram ? *std::move(diagram) : ClassDiagram{};
}

const Class& class_of(const ClassDiagram& d, std::string_view id) {
  const auto found = d.find(id);
  if (!found) {
    ADD_FAILURE() << "no class " << id;
    static const Class missing;
    return missing;
  }
  return d.classes[*found];
}

TEST(ClassParse, ReadsMembersWithVisibilityClassifiersAndGenerics) {
  const struct {
    const char* text;
    Member member;
  } cases[] = {
      {"+String name", {"+String name", false, false, false}},
      {"-List~int~ ids", {"-List<int> ids", false, false, false}},
      {"#Map~K, List~V~~ index", {"#Map<K, List<V>> index", false, false, false}},
      {"~int package", {"~int package", false, false, false}},
      {"String counter$", {"String counter", false, true, false}},
      {"+area() double", {"+area() : double", true, false, false}},
      {"+area()* double", {"+area() : double", true, false, true}},
      {"+make(int a)$", {"+make(int a)", true, true, false}},
      {"+all() List~T~", {"+all() : List<T>", true, false, false}},
      {"-sort(List~Pair~K, V~~ items) void", {"-sort(List<Pair<K, V>> items) : void", true, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_member(c.text), c.member) << c.text;
}

TEST(ClassParse, ReadsClassesBodiesLabelsAnnotationsAndNamespaces) {
  const auto d = parsed(
      "classDiagram\n"
      "direction RL\n"
      "class Animal {\n"
      "  <<abstract>>\n"
      "  +int age\n"
      "  +breathe()\n"
      "}\n"
      "Animal : +String name\n"
      "<<interface>> Flyer\n"
      "class Box~T~\n"
      "class `Odd name!`\n"
      "class Person[\"A person\"]:::warm\n"
      "class Empty { }\n"
      "namespace Zoo {\n"
      "  class Keeper\n"
      "  class Cage {\n"
      "    +int size }\n"
      "}\n"
      "click Animal href \"https://example.com\"\n"
      "link Animal \"https://example.com\"\n"
      "callback Animal \"go\"\n"
      "cssClass \"Animal,Flyer\" cool\n"
      "style Box fill:#fff\n");
  EXPECT_EQ(d.direction, Direction::RightLeft);
  const Class& animal = class_of(d, "Animal");
  EXPECT_EQ(animal.annotations, std::vector<std::string>{"abstract"});
  ASSERT_EQ(animal.fields.size(), 2u);
  EXPECT_EQ(animal.fields[1].text, "+String name");
  ASSERT_EQ(animal.methods.size(), 1u);
  EXPECT_EQ(animal.classes, std::vector<std::string>{"cool"});
  EXPECT_EQ(class_of(d, "Flyer").annotations, std::vector<std::string>{"interface"});
  EXPECT_EQ(class_of(d, "Box").name.plain(), "Box<T>");
  EXPECT_EQ(class_of(d, "Box").style.fill, (Color{255, 255, 255, 255}));
  EXPECT_EQ(class_of(d, "Odd name!").name.plain(), "Odd name!");
  EXPECT_EQ(class_of(d, "Person").name.plain(), "A person");
  EXPECT_EQ(class_of(d, "Person").classes, std::vector<std::string>{"warm"});
  ASSERT_EQ(d.namespaces.size(), 1u);
  EXPECT_EQ(class_of(d, "Keeper").space, std::optional<std::size_t>(0));
  EXPECT_EQ(class_of(d, "Cage").fields.size(), 1u);
  EXPECT_FALSE(class_of(d, "Animal").space.has_value());
}

TEST(ClassParse, ReadsEveryRelationWithCardinalitiesAndLabels) {
  const struct {
    const char* arrow;
    End from_end;
    End to_end;
    bool dashed;
  } cases[] = {
      {"<|--", End::Triangle, End::None, false},     {"--|>", End::None, End::Triangle, false},
      {"*--", End::FilledDiamond, End::None, false}, {"--*", End::None, End::FilledDiamond, false},
      {"o--", End::HollowDiamond, End::None, false}, {"--o", End::None, End::HollowDiamond, false},
      {"-->", End::None, End::Arrow, false},          {"<--", End::Arrow, End::None, false},
      {"--", End::None, End::None, false},            {"..>", End::None, End::Arrow, true},
      {"<|..", End::Triangle, End::None, true},       {"..|>", End::None, End::Triangle, true},
      {"..", End::None, End::None, true},             {"<|--|>", End::Triangle, End::Triangle, false},
      {"*--*", End::FilledDiamond, End::FilledDiamond, false}, {"<-->", End::Arrow, End::Arrow, false},
      {"()--", End::Lollipop, End::None, false},     {"--()", End::None, End::Lollipop, false},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("classDiagram\nA \"1\" ") + c.arrow + " \"0..*\" B : owns >";
    const auto d = parsed(text);
    ASSERT_EQ(d.relations.size(), 1u) << text;
    const Relation& r = d.relations[0];
    EXPECT_EQ(d.classes[r.from].id, "A") << text;
    EXPECT_EQ(d.classes[r.to].id, "B") << text;
    EXPECT_EQ(r.from_end, c.from_end) << text;
    EXPECT_EQ(r.to_end, c.to_end) << text;
    EXPECT_EQ(r.dashed, c.dashed) << text;
    EXPECT_EQ(r.from_cardinality.plain(), "1") << text;
    EXPECT_EQ(r.to_cardinality.plain(), "0..*") << text;
    EXPECT_EQ(r.label.plain(), "owns >") << text;
  }
  const auto plain = parsed("classDiagram\nA-->B\nC o-- D\nBox~T~ <|-- E");
  ASSERT_EQ(plain.relations.size(), 3u);
  EXPECT_EQ(plain.relations[1].from_end, End::HollowDiamond);
  EXPECT_EQ(class_of(plain, "Box").name.plain(), "Box<T>");
}

TEST(ClassParse, ReadsNotes) {
  const auto d = parsed("classDiagram\nnote \"free\\nstanding\"\nnote for A \"about A\"");
  ASSERT_EQ(d.notes.size(), 2u);
  EXPECT_FALSE(d.notes[0].target.has_value());
  EXPECT_EQ(d.notes[0].text.plain(), "free\nstanding");
  EXPECT_EQ(d.notes[1].target, d.find("A"));
}

TEST(ClassParse, RefusesWhatItDoesNotUnderstand) {
  const struct {
    const char* text;
    Error error;
    std::size_t line;
  } cases[] = {
      {"classDiagram\nA -> B", Error::Syntax, 2},
      {"classDiagram\nclass A {\n+x", Error::Syntax, 2},
      {"classDiagram\nnamespace N {\nclass A", Error::Syntax, 2},
      {"classDiagram\n}", Error::Syntax, 2},
      {"classDiagram\nA <|-- ", Error::Syntax, 2},
      {"classDiagram\nA --> B extra", Error::Syntax, 2},
      {"classDiagram\nnote for A unquoted", Error::Syntax, 2},
      {"classDiagram\nclass A[unquoted]", Error::Syntax, 2},
      {"classDiagram\nclass A {\n<<interface\n}", Error::Syntax, 3},
      {"classDiagram\ndirection UP", Error::Syntax, 2},
      {"classDiagram\nA \"1 --> B", Error::Syntax, 2},
  };
  for (const auto& c : cases) {
    const auto result = parse(c.text, DiagramTheme{});
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error().error, c.error) << c.text;
    EXPECT_EQ(result.error().line, c.line) << c.text;
  }
  std::string many = "classDiagram\n";
  for (std::size_t i = 0; i <= kMaxClasses; ++i) many += "C" + std::to_string(i) + "\n";
  const auto result = parse(many, DiagramTheme{});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().error, Error::TooLarge);
}

// --- drawing -------------------------------------------------------------------------------------

struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  double right() const { return x + width; }
  double bottom() const { return y + height; }
};

std::string drawn(std::string_view text) {
  const auto svg = render(text);
  EXPECT_TRUE(svg.has_value()) << text;
  if (!svg) return "";
  EXPECT_EQ(svg_problems(*svg), "") << text;
  return *svg;
}

// The text of `group` from its start to its end.
std::string group_text(const std::string& svg, const std::string& start) {
  const auto at = svg.find(start);
  EXPECT_NE(at, std::string::npos) << start;
  if (at == std::string::npos) return "";
  return svg.substr(at, svg.find("</g>", at) - at);
}

Box first_rect(const std::string& text) {
  std::smatch m;
  const std::regex rect("<rect x=\"([-0-9.]+)\" y=\"([-0-9.]+)\" width=\"([0-9.]+)\" height=\"([0-9.]+)\"");
  EXPECT_TRUE(std::regex_search(text, m, rect));
  if (m.empty()) return {};
  return {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
}

Box class_box(const std::string& svg, const std::string& id) {
  return first_rect(group_text(svg, "<g class=\"node\" data-id=\"" + id + "\""));
}

TEST(ClassDraw, DrawsThreeCompartmentsWithAlignedMembers) {
  const auto svg = drawn(
      "classDiagram\nclass Shape {\n<<interface>>\n+int sides\n+String name\n+area()* double\n+count()$ int\n}\n");
  const std::string node = group_text(svg, "<g class=\"node\" data-id=\"Shape\"");
  const Box box = first_rect(node);
  // Two rules across the whole box.
  const std::regex rule("<line x1=\"([-0-9.]+)\" y1=\"([-0-9.]+)\" x2=\"([-0-9.]+)\" y2=\"([-0-9.]+)\"");
  std::vector<double> rules;
  for (std::sregex_iterator it(node.begin(), node.end(), rule), end; it != end; ++it) {
    EXPECT_DOUBLE_EQ(std::stod((*it)[1]), box.x);
    EXPECT_DOUBLE_EQ(std::stod((*it)[3]), box.right());
    rules.push_back(std::stod((*it)[2]));
  }
  ASSERT_EQ(rules.size(), 2u);
  // Texts in order: annotation and name above the first rule, fields between, methods below; the
  // members all start at one x.
  const std::regex text("<text xml:space=\"preserve\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*>(?:<tspan[^>]*>)?([^<]+)");
  std::map<std::string, std::pair<double, double>> at;
  std::map<std::string, std::string> element;
  for (std::sregex_iterator it(node.begin(), node.end(), text), end; it != end; ++it) {
    at[(*it)[3]] = {std::stod((*it)[1]), std::stod((*it)[2])};
    element[(*it)[3]] = (*it)[0];
  }
  ASSERT_EQ(at.size(), 6u) << node;
  EXPECT_LT(at["\u00abinterface\u00bb"].second, at["Shape"].second);
  EXPECT_LT(at["Shape"].second, rules[0]);
  for (const char* field : {"+int sides", "+String name"}) {
    EXPECT_GT(at[field].second, rules[0]);
    EXPECT_LT(at[field].second, rules[1]);
  }
  EXPECT_GT(at["+area() : double"].second, rules[1]);
  EXPECT_LT(at["+count() : int"].second, box.bottom());
  for (const char* member : {"+int sides", "+String name", "+area() : double", "+count() : int"})
    EXPECT_DOUBLE_EQ(at[member].first, at["+int sides"].first) << member;
  EXPECT_NE(element["+area() : double"].find("font-style=\"italic\""), std::string::npos);
  EXPECT_NE(element["+count() : int"].find("text-decoration=\"underline\""), std::string::npos);
  EXPECT_NE(element["Shape"].find("font-weight=\"bold\""), std::string::npos);
}

TEST(ClassDraw, PutsEachMarkerAndCardinalityAtItsEnd) {
  const auto svg = drawn("classDiagram\nParent \"1\" <|-- \"many\" Child\nWhole *-- Part\nUser ..> Tool");
  // Marker shapes by relation: the triangle at the start of Parent-Child, the filled diamond at
  // the start of Whole-Part, an open arrow at the end of the dashed User-Tool.
  const std::string inherit = group_text(svg, "<g class=\"edge\" data-from=\"Parent\" data-to=\"Child\"");
  EXPECT_NE(inherit.find("marker-start"), std::string::npos);
  EXPECT_EQ(inherit.find("marker-end"), std::string::npos);
  const std::string depend = group_text(svg, "<g class=\"edge\" data-from=\"User\" data-to=\"Tool\"");
  EXPECT_NE(depend.find("stroke-dasharray"), std::string::npos);
  EXPECT_NE(depend.find("marker-end"), std::string::npos);
  auto marker_path = [&](const std::string& edge, const char* which) {
    std::smatch m;
    const std::string attr(which);
    EXPECT_TRUE(std::regex_search(edge, m, std::regex(attr + "=\"url\\(#([a-z0-9-]+)\\)\"")));
    const std::string def = group_text(svg, "<marker id=\"" + m[1].str() + "\"");
    return def;
  };
  EXPECT_NE(marker_path(inherit, "marker-start").find("M 1 1 L 15 7 L 1 13 z\" fill=\"#ffffff\""), std::string::npos);
  const std::string whole = group_text(svg, "<g class=\"edge\" data-from=\"Whole\" data-to=\"Part\"");
  EXPECT_NE(marker_path(whole, "marker-start").find("L 10 11 z\" fill=\"#333333\""), std::string::npos);
  EXPECT_NE(marker_path(depend, "marker-end").find("M 1 1 L 11 6 L 1 11\" fill=\"none\""), std::string::npos);

  // "1" next to Parent, "many" next to Child.
  const Box parent = class_box(svg, "Parent"), child = class_box(svg, "Child");
  auto label_at = [&](const char* end) {
    const std::string g = group_text(svg, std::string("<g class=\"edge-end-label\" data-from=\"Parent\" data-to=\"Child\" data-end=\"") + end + "\"");
    std::smatch m;
    EXPECT_TRUE(std::regex_search(g, m, std::regex("x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*>([^<]*)<")));
    return std::make_tuple(std::stod(m[1]), std::stod(m[2]), m[3].str());
  };
  const auto [sx, sy, stext] = label_at("start");
  const auto [ex, ey, etext] = label_at("end");
  EXPECT_EQ(stext, "1");
  EXPECT_EQ(etext, "many");
  auto distance = [](double x, double y, const Box& b) {
    const double dx = std::max({b.x - x, 0.0, x - b.right()});
    const double dy = std::max({b.y - y, 0.0, y - b.bottom()});
    return std::hypot(dx, dy);
  };
  EXPECT_LT(distance(sx, sy, parent), 40);
  EXPECT_LT(distance(ex, ey, child), 40);
  EXPECT_LT(distance(sx, sy, parent), distance(sx, sy, child));
  EXPECT_LT(distance(ex, ey, child), distance(ex, ey, parent));
}

TEST(ClassDraw, NamespacesEncloseTheirClassesAndNotesStandApart) {
  const auto svg = drawn(
      "classDiagram\nnamespace Shop {\nclass Cart\nclass Item\n}\nCart o-- Item\nCart --> Till\n"
      "note for Cart \"holds items\"\nnote \"alone\"");
  const Box shop = first_rect(group_text(svg, "<g class=\"cluster\" data-id=\"Shop\""));
  const Box cart = class_box(svg, "Cart"), item = class_box(svg, "Item"), till = class_box(svg, "Till");
  auto inside = [](const Box& o, const Box& i) {
    return i.x >= o.x && i.y >= o.y && i.right() <= o.right() && i.bottom() <= o.bottom();
  };
  EXPECT_TRUE(inside(shop, cart));
  EXPECT_TRUE(inside(shop, item));
  EXPECT_FALSE(inside(shop, till));
  const auto nodes = groups_of(svg, "node");
  ASSERT_EQ(nodes.size(), 5u);
  std::vector<Box> boxes;
  for (const auto& n : nodes) boxes.push_back(class_box(svg, n.at("data-id")));
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      EXPECT_TRUE(boxes[i].right() <= boxes[j].x || boxes[j].right() <= boxes[i].x ||
                  boxes[i].bottom() <= boxes[j].y || boxes[j].bottom() <= boxes[i].y)
          << i << " " << j;
  EXPECT_EQ(nodes[3].text, "holds items");
  EXPECT_EQ(nodes[4].text, "alone");
  // The note's tie to its class is dashed and has no marker.
  const std::string tie = group_text(svg, "<g class=\"edge\" data-from=\"note-1\" data-to=\"Cart\"");
  EXPECT_NE(tie.find("stroke-dasharray"), std::string::npos);
  EXPECT_EQ(tie.find("marker"), std::string::npos);
}

}  // namespace
}  // namespace nimbet::mermaid::class_diagram
