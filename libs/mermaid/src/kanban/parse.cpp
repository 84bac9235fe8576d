// Kanban text: the header "kanban", then columns and, indented under them, cards. Each is its
// text alone or "id[text]", and a card may end with "@{ key: value, ... }" naming its ticket,
// assignee and priority.
#include "indent_tree.h"
#include "kanban/model.h"
#include "text.h"

namespace nimbet::mermaid::kanban {
namespace {

struct Item {
  std::string id;
  std::string text;
  std::string_view metadata;  // inside the braces of "@{ ... }"
};

tl::expected<Item, std::string> item_of(std::string_view text) {
  Item item;
  if (const std::size_t at = text.find("@{"); at != std::string_view::npos) {
    if (!text.ends_with("}")) return tl::unexpected(std::string("metadata \"@{\" must end with \"}\""));
    item.metadata = text.substr(at + 2, text.size() - at - 3);
    text = trim(text.substr(0, at));
  }
  const std::size_t open = text.find('[');
  if (open == std::string_view::npos) {
    if (text.empty()) return tl::unexpected(std::string("a card needs a text"));
    item.id = item.text = std::string(text);
    return item;
  }
  if (!text.ends_with("]")) return tl::unexpected(std::string("a text opened with \"[\" must end with \"]\""));
  item.id = std::string(trim(text.substr(0, open)));
  item.text = std::string(trim(text.substr(open + 1, text.size() - open - 2)));
  if (item.id.empty()) item.id = item.text;
  return item;
}

std::string_view unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// The "key: value" pairs of a metadata block; values may be quoted with ' or ".
tl::expected<void, std::string> read_metadata(std::string_view text, Card& card) {
  while (!(text = trim(text)).empty()) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return tl::unexpected("expected \"key: value\" in " + quoted_excerpt(text));
    const std::string_view key = trim(text.substr(0, colon));
    text = trim(text.substr(colon + 1));
    std::size_t end = 0;
    if (!text.empty() && (text.front() == '\'' || text.front() == '"')) {
      end = text.find(text.front(), 1);
      if (end == std::string_view::npos) return tl::unexpected("unclosed quote in " + quoted_excerpt(text));
      ++end;
    } else {
      end = std::min(text.find(','), text.size());
    }
    const std::string value(unquoted(trim(text.substr(0, end))));
    text = trim(text.substr(end));
    if (!text.empty()) {
      if (text.front() != ',') return tl::unexpected("expected \",\" before " + quoted_excerpt(text));
      text.remove_prefix(1);
    }
    if (key == "ticket") card.ticket = value;
    else if (key == "assigned") card.assigned = value;
    else if (key == "icon") card.icon = value;
    else if (key == "label") card.text = value;
    else if (key == "priority") {
      if (value == "Very High") card.priority = Priority::VeryHigh;
      else if (value == "High") card.priority = Priority::High;
      else if (value == "Low") card.priority = Priority::Low;
      else if (value == "Very Low") card.priority = Priority::VeryLow;
      else return tl::unexpected("unknown priority " + quoted_excerpt(value) + " (Very High, High, Low or Very Low)");
    } else {
      return tl::unexpected("unknown card property " + quoted_excerpt(key));
    }
  }
  return {};
}

}  // namespace

tl::expected<Board, Failure> parse(std::string_view source) {
  Board board;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  std::string_view rest = header->text;
  if (!take_keyword(rest, "kanban")) return tl::unexpected(reader.failure(*header, "expected \"kanban\""));
  if (!rest.empty()) return tl::unexpected(reader.failure(*header, "unexpected " + quoted_excerpt(rest) + " after \"kanban\""));
  IndentTreeBuilder tree(kMaxItems, kMaxDepth);
  while (const auto line = reader.next()) {
    if (const auto shared = reader.shared_statement(*line, board.accessibility)) {
      if (!*shared) return tl::unexpected(shared->error());
      continue;
    }
    auto item = item_of(line->text);
    if (!item) return tl::unexpected(reader.failure(*line, item.error()));
    const auto index = tree.add(*line);
    if (!index) return tl::unexpected(index.error());
    if (tree.tree().items[*index].depth == 0) {
      if (!item->metadata.empty()) return tl::unexpected(reader.failure(*line, "a column takes no metadata"));
      board.columns.push_back(Column{std::move(item->id), std::move(item->text), {}});
      continue;
    }
    Card card{std::move(item->id), std::move(item->text), {}, {}, {}, Priority::None, line->number};
    if (const auto read = read_metadata(item->metadata, card); !read)
      return tl::unexpected(reader.failure(*line, read.error()));
    board.columns.back().cards.push_back(std::move(card));
  }
  return board;
}

}  // namespace nimbet::mermaid::kanban
