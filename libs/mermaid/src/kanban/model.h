// A Kanban board as its text declares it: columns in order, each with its cards, a card's
// metadata (ticket, assignee, priority) read from its "@{ ... }" block.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::kanban {

enum class Priority { None, VeryHigh, High, Low, VeryLow };

struct Card {
  std::string id;
  std::string text;
  std::string ticket;
  std::string assigned;
  std::string icon;        // kept, not drawn (we carry no icon font)
  Priority priority = Priority::None;
  std::size_t line = 0;
};

struct Column {
  std::string id;
  std::string title;
  std::vector<Card> cards;
};

struct Board {
  Accessibility accessibility;
  std::vector<Column> columns;
};

inline constexpr std::size_t kMaxItems = 5'000;
// Cards are a column's descendants at any depth: Mermaid shows deeper lines as cards of the column.
inline constexpr std::size_t kMaxDepth = 100;

tl::expected<Board, Failure> parse(std::string_view source);

}  // namespace nimbet::mermaid::kanban

#include "nimbet/layout/layout.h"

namespace nimbet::mermaid::kanban {

// The boxes of the columns and, per column, of its cards. Exposed for the geometry tests.
struct Placement {
  std::vector<layout::Rect> columns;
  std::vector<std::vector<layout::Rect>> cards;
};
Placement place(const Board& board, const DiagramTheme& theme);

}  // namespace nimbet::mermaid::kanban
