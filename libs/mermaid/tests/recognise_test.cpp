// Which kind a text names, and the errors for text that names none or one not drawn yet.
#include <gtest/gtest.h>

#include "nimbet/mermaid/render.h"

namespace nimbet::mermaid {
namespace {

TEST(Recognise, NamesTheKindOfTheFirstMeaningfulLine) {
  const struct {
    const char* text;
    Kind kind;
  } cases[] = {
      {"graph TD\nA", Kind::Flowchart},
      {"flowchart LR", Kind::Flowchart},
      {"\n\n   \t\n  flowchart", Kind::Flowchart},
      {"%% comment\n%%{init: {}}%%\r\npie", Kind::Pie},
      {"%%{\n  init: {\"theme\": \"dark\"}\n}%%\nsequenceDiagram", Kind::Sequence},
      {"stateDiagram-v2", Kind::State},
      {"sequenceDiagram", Kind::Sequence},
      {"classDiagram", Kind::Class},
      {"erDiagram", Kind::EntityRelationship},
      {"requirementDiagram", Kind::Requirement},
      {"timeline", Kind::Timeline},
      {"kanban", Kind::Kanban},
      {"gantt", Kind::Gantt},
      {"gitGraph", Kind::GitGraph},
      {"xychart-beta", Kind::XyChart},
      {"mindmap", Kind::Mindmap},
      {"sankey-beta", Kind::Sankey},
      {"packet-beta", Kind::Packet},
      {"quadrantChart", Kind::QuadrantChart},
      {"venn", Kind::Venn},
      {"radar-beta", Kind::Radar},
      {"journey", Kind::Journey},
      {"treeView", Kind::TreeView},
      {"ishikawa", Kind::Ishikawa},
      {"ISHIKAWA-beta", Kind::Ishikawa},
      {"treemap-beta", Kind::Treemap},
      {"block-beta", Kind::Block},
      {"C4Context", Kind::C4},
      {"architecture-beta", Kind::Architecture},
  };
  for (const auto& c : cases) {
    const auto kind = recognise(c.text);
    ASSERT_TRUE(kind.has_value()) << c.text;
    EXPECT_EQ(*kind, c.kind) << c.text;
  }
}

TEST(Recognise, RefusesTextWithoutAKnownHeader) {
  const struct {
    std::string text;
    Error error;
  } cases[] = {
      {"", Error::NoDiagram},
      {"\n \t\r\n", Error::NoDiagram},
      {"%% only a comment\n%%{init: {}}%%", Error::NoDiagram},
      {"\xc2\xa0\xe3\x80\x80", Error::NoDiagram},
      {"hello world", Error::UnknownKind},
      {"Graph TD", Error::UnknownKind},
      {"---\ntitle: front matter\n---\nflowchart", Error::UnknownKind},
      {"% single percent\ngraph", Error::UnknownKind},
      {"c4Context", Error::UnknownKind},
  };
  for (const auto& c : cases) {
    const auto kind = recognise(c.text);
    ASSERT_FALSE(kind.has_value()) << c.text;
    EXPECT_EQ(kind.error(), c.error) << c.text;
    const auto svg = render(c.text);
    ASSERT_FALSE(svg.has_value()) << c.text;
    EXPECT_EQ(svg.error(), c.error) << c.text;
  }
}

TEST(Render, SaysWhyAHeaderIsNotKnown) {
  const struct {
    const char* text;
    std::string message;
  } cases[] = {
      {"---\ntitle: front matter\n---\nflowchart",
       "line 1: front matter (\"---\") is not supported: the diagram kind must be the first "
       "meaningful line"},
      {"%% note\n\n  hello world", "line 3: unknown diagram kind \"hello\""},
      {"Graph;TD", "line 1: unknown diagram kind \"Graph\""},
  };
  for (const auto& c : cases) {
    const auto svg = render(c.text);
    ASSERT_FALSE(svg.has_value()) << c.text;
    EXPECT_EQ(svg.error(), Error::UnknownKind) << c.text;
    EXPECT_EQ(describe(svg.error()), c.message) << c.text;
  }
}

TEST(Render, RefusesSourcesOverTheSizeCap) {
  std::string text = "pie\n";
  while (text.size() <= 50'000) text += "%% padding padding padding padding\n";
  const auto svg = render(text);
  ASSERT_FALSE(svg.has_value());
  EXPECT_EQ(svg.error(), Error::TooLarge);
}

TEST(Render, DescribesEveryError) {
  for (Error error : {Error::NoDiagram, Error::UnknownKind, Error::NotSupportedYet, Error::Syntax,
                      Error::TooLarge})
    EXPECT_FALSE(describe(error).empty());
}

}  // namespace
}  // namespace nimbet::mermaid
