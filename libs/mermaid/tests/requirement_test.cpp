// Requirement diagram text to its model, its errors, and the geometry of its drawing.
#include <gtest/gtest.h>

#include <regex>

#include "nimbet/mermaid/render.h"
#include "requirement/model.h"
#include "xml_check.h"

namespace nimbet::mermaid::requirement {
namespace {

const DiagramTheme kTheme{};

Diagram parsed(std::string_view text) {
  auto diagram = parse(text, kTheme);
  EXPECT_TRUE(diagram.has_value()) << text << "\n" << (diagram ? "" : describe(diagram.error()));
  return diagram ? std::move(*diagram) : Diagram{};
}

TEST(RequirementParse, ReadsEveryTypeWithItsFields) {
  const auto diagram = parsed(
      "requirementDiagram\n"
      "requirement test_req {\n  id: 1\n  text: the test text.\n  risk: high\n  verifymethod: test\n}\n"
      "functionalRequirement \"Quoted name\" {\n  ID: 1.1\n  Text: \"*in* quotes\"\n  Risk: Low\n  VerifyMethod: Inspection\n}\n"
      "interfaceRequirement i {\n  risk: MEDIUM\n  verifymethod: analysis\n}\n"
      "performanceRequirement p {\n  verifymethod: demonstration\n}\n"
      "physicalRequirement ph {\n}\n"
      "designConstraint my constraint {\n  id: d\n}\n"
      "element e {\n  type: simulation\n  docRef: reqs/test\n}\n"
      "Element \"**bold** element\" {\n}\n");
  ASSERT_EQ(diagram.nodes.size(), 8u);
  const Type types[] = {Type::Requirement, Type::Functional, Type::Interface, Type::Performance,
                        Type::Physical, Type::DesignConstraint, Type::Element, Type::Element};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(diagram.nodes[i].type, types[i]) << i;
  const auto& first = diagram.nodes[0];
  EXPECT_EQ(first.name, "test_req");
  EXPECT_EQ(first.id, "1");
  ASSERT_TRUE(first.text.has_value());
  EXPECT_EQ(first.text->plain(), "the test text.");
  EXPECT_EQ(first.risk, Risk::High);
  EXPECT_EQ(first.verification, Verification::Test);
  const auto& second = diagram.nodes[1];
  EXPECT_EQ(second.name, "Quoted name");
  EXPECT_EQ(second.text, (Label{{TextLine{{mermaid::Run{"in ", false, true}, mermaid::Run{"quotes", false, false}}}}}));
  EXPECT_EQ(second.risk, Risk::Low);
  EXPECT_EQ(second.verification, Verification::Inspection);
  EXPECT_EQ(diagram.nodes[2].risk, Risk::Medium);
  EXPECT_EQ(diagram.nodes[2].verification, Verification::Analysis);
  EXPECT_EQ(diagram.nodes[3].verification, Verification::Demonstration);
  EXPECT_FALSE(diagram.nodes[4].id || diagram.nodes[4].text || diagram.nodes[4].risk);
  EXPECT_EQ(diagram.nodes[5].name, "my constraint");
  EXPECT_EQ(diagram.nodes[6].element_type, "simulation");
  EXPECT_EQ(diagram.nodes[6].document, "reqs/test");
  EXPECT_EQ(diagram.nodes[7].name, "**bold** element");
  EXPECT_EQ(diagram.nodes[7].shown_name, (Label{{TextLine{{mermaid::Run{"bold ", true, false}, mermaid::Run{"element", false, false}}}}}));
}

TEST(RequirementParse, ReadsRelationsBothWaysBeforeAndAfterTheirNodes) {
  const auto diagram = parsed(
      "requirementDiagram\n"
      "e - satisfies -> r\n"
      "requirement r {\n}\n"
      "element e {\n}\n"
      "r <- copies - e\n"
      "r - contains -> \"sub one\"\n"
      "requirement \"sub one\" {\n}\n"
      "e - verifies -> r\ne - derives -> r\ne - refines -> r\ne - traces -> r\n");
  ASSERT_EQ(diagram.relations.size(), 7u);
  const RelationType types[] = {RelationType::Satisfies, RelationType::Copies, RelationType::Contains,
                                RelationType::Verifies, RelationType::Derives, RelationType::Refines,
                                RelationType::Traces};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(diagram.relations[i].type, types[i]) << i;
  EXPECT_EQ(diagram.nodes[diagram.relations[0].source].name, "e");
  EXPECT_EQ(diagram.nodes[diagram.relations[0].destination].name, "r");
  EXPECT_EQ(diagram.nodes[diagram.relations[1].source].name, "e");  // "<-" points back at r
  EXPECT_EQ(diagram.nodes[diagram.relations[1].destination].name, "r");
  EXPECT_EQ(diagram.nodes[diagram.relations[2].destination].name, "sub one");
}

TEST(RequirementParse, ReadsDirectionClassesAndStyles) {
  const auto diagram = parsed(
      "requirementDiagram\ndirection LR\nclassDef important fill:#f00\n"
      "requirement r:::important {\n}\nelement e {\n}\nclass e important\ne:::other\nstyle r stroke:#00f\n"
      "accTitle: Needs");
  EXPECT_EQ(diagram.direction, Direction::LeftRight);
  EXPECT_EQ(diagram.nodes[0].classes, std::vector<std::string>{"important"});
  EXPECT_EQ(diagram.nodes[1].classes, (std::vector<std::string>{"important", "other"}));
  EXPECT_EQ(diagram.nodes[0].style.stroke, (Color{0, 0, 255, 255}));
  EXPECT_EQ(diagram.accessibility.title, "Needs");
}

TEST(RequirementParse, RefusesBrokenTextSayingWhereAndWhat) {
  const struct {
    const char* text;
    std::size_t line;
    const char* detail;
  } cases[] = {
      {"requirementDiagram\nrequirement r {\n  risk: extreme\n}", 3, "unknown risk \"extreme\" (low, medium or high)"},
      {"requirementDiagram\nrequirement r {\n  verifymethod: guess\n}", 3, "unknown verification method \"guess\""},
      {"requirementDiagram\nrequirement r {\n  docref: x\n}", 3, "unknown field \"docref\" of a requirement"},
      {"requirementDiagram\nelement e {\n  risk: low\n}", 3, "unknown field \"risk\" of an element"},
      {"requirementDiagram\nrequirement r {\n  id 1\n}", 3, "expected \"field: value\", found \"id 1\""},
      {"requirementDiagram\nrequirement r {\n  text: \"a\" b\n}", 3, "a quoted value must be the whole value"},
      {"requirementDiagram\nrequirement r {\n  id: 1\n", 2, "definition of \"r\" without its closing \"}\""},
      {"requirementDiagram\nrequirement r\n", 2, "expected \"{\" at the end of the definition of \"r\""},
      {"requirementDiagram\nrequirement {\n}", 2, "expected a name after the type"},
      {"requirementDiagram\nrequirement r {\n}\nrequirement r {\n}", 4, "\"r\" is defined twice"},
      {"requirementDiagram\nrequirement r {\n}\nr - likes -> r", 4, "unknown relation \"likes\""},
      {"requirementDiagram\nrequirement r {\n}\nr - traces - r", 4, "expected \"->\" after \"traces\""},
      {"requirementDiagram\nrequirement r {\n}\nr <- traces -> r", 4, "expected \"-\" after \"traces\""},
      {"requirementDiagram\nrequirement r {\n}\nr - traces -> s", 4, "no requirement or element named \"s\""},
      {"requirementDiagram\nsomething odd", 2, "unknown statement \"something odd\""},
      {"requirementDiagram\ndirection XY", 2, "unknown direction \"XY\""},
  };
  for (const auto& c : cases) {
    const auto diagram = parse(c.text, kTheme);
    ASSERT_FALSE(diagram.has_value()) << c.text;
    EXPECT_EQ(diagram.error(), (Failure{Error::Syntax, c.line, c.detail})) << c.text << "\n" << describe(diagram.error());
  }
}

// --- drawing ------------------------------------------------------------------------------------

std::string drawn(std::string_view text) {
  const auto svg = render(text);
  EXPECT_TRUE(svg.has_value()) << text;
  if (!svg) return "";
  EXPECT_EQ(svg_problems(*svg), "") << text;
  return *svg;
}

TEST(RequirementDraw, ShowsEveryWordOfABoxInsideIt) {
  const auto svg = drawn(
      "requirementDiagram\nfunctionalRequirement \"**Fast** start\" {\n  id: 1.2\n  text: starts in *one* second\n"
      "  risk: medium\n  verifymethod: TEST\n}\nelement doc {\n  type: word doc\n  docref: reqs/start\n}\n"
      "doc - satisfies -> \"**Fast** start\"");
  for (const char* text : {">&lt;&lt;Functional Requirement&gt;&gt;</text>", ">&lt;&lt;Element&gt;&gt;</text>",
                           ">ID: 1.2</text>", ">Risk: Medium</text>", ">Verification: Test</text>",
                           ">Type: word doc</text>", ">Doc Ref: reqs/start</text>",
                           ">&lt;&lt;satisfies&gt;&gt;</text>"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
  EXPECT_NE(svg.find("<tspan font-weight=\"bold\">Fast </tspan>"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">Text: starts in <tspan font-style=\"italic\">one"), std::string::npos) << svg;
}

TEST(RequirementDraw, MarksContainmentAtTheContainerAndOtherRelationsAtTheirTarget) {
  const auto svg = drawn(
      "requirementDiagram\nrequirement whole {\n}\nrequirement part {\n}\nelement e {\n}\n"
      "whole - contains -> part\ne - verifies -> whole");
  const std::regex edge("<g class=\"edge\" data-from=\"([^\"]+)\" data-to=\"([^\"]+)\"><path [^>]*/>");
  std::map<std::string, std::string> paths;
  for (std::sregex_iterator it(svg.begin(), svg.end(), edge), end; it != end; ++it) paths[(*it)[1]] = (*it)[0];
  ASSERT_EQ(paths.size(), 2u);
  const std::string& contains = paths.at("whole");
  EXPECT_NE(contains.find("marker-start"), std::string::npos);
  EXPECT_EQ(contains.find("marker-end"), std::string::npos);
  EXPECT_EQ(contains.find("stroke-dasharray"), std::string::npos);
  const std::string& verifies = paths.at("e");
  EXPECT_EQ(verifies.find("marker-start"), std::string::npos);
  EXPECT_NE(verifies.find("marker-end"), std::string::npos);
  EXPECT_NE(verifies.find("stroke-dasharray=\"10 7\""), std::string::npos);
  // The containment marker is the circled plus; the other, an open arrow.
  const std::regex start("marker-start=\"url\\(#([^)]+)\\)\"");
  std::smatch id;
  ASSERT_TRUE(std::regex_search(contains, id, start));
  const auto at = svg.find("<marker id=\"" + id[1].str() + "\"");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(svg.substr(at, svg.find("</marker>", at) - at).find("M 7 1 L 7 13 M 1 7 L 13 7"), std::string::npos);
}

}  // namespace
}  // namespace nimbet::mermaid::requirement
