// Kanban boards: columns and cards from the indented text with their metadata, what is refused,
// and the board's boxes: columns side by side, cards inside their column, none overlapping.
#include <gtest/gtest.h>

#include "kanban/model.h"
#include "nimbet/mermaid/render.h"
#include "xml_check.h"

namespace nimbet::mermaid {
namespace {

using kanban::Priority;

TEST(KanbanParse, ReadsColumnsCardsAndMetadata) {
  const auto board = kanban::parse(R"(kanban
  todo[To do]
    a[Write docs]@{ ticket: MC-1, assigned: 'knsv', priority: 'Very High' }
    Plain card
      deeper line
  done
    b[Ship it] @{priority: "Low",ticket:X-2}
    c@{ label: 'From the label', priority: 'Very Low' }
)");
  ASSERT_TRUE(board.has_value()) << board.error().detail;
  ASSERT_EQ(board->columns.size(), 2u);
  EXPECT_EQ(board->columns[0].id, "todo");
  EXPECT_EQ(board->columns[0].title, "To do");
  EXPECT_EQ(board->columns[1].title, "done");
  const auto& todo = board->columns[0].cards;
  ASSERT_EQ(todo.size(), 3u);
  EXPECT_EQ(todo[0].id, "a");
  EXPECT_EQ(todo[0].text, "Write docs");
  EXPECT_EQ(todo[0].ticket, "MC-1");
  EXPECT_EQ(todo[0].assigned, "knsv");
  EXPECT_EQ(todo[0].priority, Priority::VeryHigh);
  EXPECT_EQ(todo[1].text, "Plain card");
  EXPECT_EQ(todo[2].text, "deeper line");
  const auto& done = board->columns[1].cards;
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(done[0].priority, Priority::Low);
  EXPECT_EQ(done[0].ticket, "X-2");
  EXPECT_EQ(done[1].text, "From the label");
  EXPECT_EQ(done[1].priority, Priority::VeryLow);
}

TEST(KanbanParse, RefusesWhatItCannotRead) {
  const struct {
    std::string text;
    Failure failure;
  } cases[] = {
      {"kanban\n  c\n    a@{ priority: 'Urgent' }",
       {Error::Syntax, 3, "unknown priority \"Urgent\" (Very High, High, Low or Very Low)"}},
      {"kanban\n  c\n    a@{ colour: red }", {Error::Syntax, 3, "unknown card property \"colour\""}},
      {"kanban\n  c\n    a@{ ticket: 'X }", {Error::Syntax, 3, "unclosed quote in \"'X\""}},
      {"kanban\n  c\n    a@{ ticket X }", {Error::Syntax, 3, "expected \"key: value\" in \"ticket X\""}},
      {"kanban\n  c\n    a@{ ticket: X", {Error::Syntax, 3, "metadata \"@{\" must end with \"}\""}},
      {"kanban\n  c\n    a[open", {Error::Syntax, 3, "a text opened with \"[\" must end with \"]\""}},
      {"kanban\n  c@{ ticket: X }", {Error::Syntax, 2, "a column takes no metadata"}},
      {"kanban board", {Error::Syntax, 1, "unexpected \"board\" after \"kanban\""}},
  };
  for (const auto& c : cases) {
    const auto board = kanban::parse(c.text);
    ASSERT_FALSE(board.has_value()) << c.text;
    EXPECT_EQ(board.error(), c.failure) << c.text;
  }
  std::string many = "kanban\n  c\n";
  for (std::size_t i = 0; i < kanban::kMaxItems; ++i) many += "    card\n";
  EXPECT_EQ(kanban::parse(many).error().error, Error::TooLarge);
}

bool inside(const layout::Rect& inner, const layout::Rect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

TEST(KanbanDraw, ColumnsSideBySideCardsInsideAndApart) {
  const std::string text = R"(kanban
  a[First]
    x[A card whose text is long enough to wrap over several lines of its column]@{ ticket: T-1, assigned: 'someone with a long name' }
    y[Short]@{ priority: 'High' }
  b[Second]
  c[Third]
    z[Only card]@{ assigned: ann }
)";
  const auto board = kanban::parse(text);
  ASSERT_TRUE(board.has_value());
  const auto placement = kanban::place(*board, DiagramTheme{});
  ASSERT_EQ(placement.columns.size(), 3u);
  for (std::size_t c = 0; c + 1 < placement.columns.size(); ++c)
    EXPECT_LE(placement.columns[c].x + placement.columns[c].width, placement.columns[c + 1].x);
  for (std::size_t c = 0; c < placement.columns.size(); ++c) {
    const auto& cards = placement.cards[c];
    for (std::size_t k = 0; k < cards.size(); ++k) {
      EXPECT_TRUE(inside(cards[k], placement.columns[c])) << c << " " << k;
      if (k > 0) {
        EXPECT_LE(cards[k - 1].y + cards[k - 1].height, cards[k].y);
      }
    }
  }
  EXPECT_GT(placement.cards[0][0].height, 2 * placement.cards[0][1].height);  // wrapped text, metadata on two lines

  const auto svg = render(text);
  ASSERT_TRUE(svg.has_value()) << svg.error().detail;
  ASSERT_EQ(svg_problems(*svg), "");
  const auto cards = groups_of(*svg, "card");
  ASSERT_EQ(cards.size(), 3u);
  for (const char* word : {"T-1", "someone with a long name", "wrap"}) EXPECT_NE(cards[0].text.find(word), std::string::npos) << word;
  EXPECT_EQ(cards[1].elements, (std::vector<std::string>{"rect", "rect", "text"}));  // the priority bar
  EXPECT_EQ(cards[2].elements, (std::vector<std::string>{"rect", "text", "text"}));
  EXPECT_EQ(groups_of(*svg, "column").size(), 3u);
}

}  // namespace
}  // namespace nimbet::mermaid
