// Architecture text: a header "architecture-beta", then groups, services and junctions, each
// optionally "in" a group declared before it, and edges "a:R -- L:b" naming the side of each end,
// with arrow heads "<" and ">", a title "-[text]-" and "{group}" after an id to meet its group.
#include <algorithm>
#include <cctype>

#include "architecture/model.h"
#include "text.h"

namespace nimbet::mermaid::architecture {
namespace {

bool is_id_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// The identifier at the start of `text`, which then holds what follows it, trimmed.
std::string_view take_id(std::string_view& text) {
  std::size_t at = 0;
  while (at < text.size() && is_id_char(text[at])) ++at;
  const std::string_view id = text.substr(0, at);
  text = trim(text.substr(at));
  return id;
}

bool take_prefix(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text = trim(text.substr(prefix.size()));
  return true;
}

// "(icon)" at the start of `text`.
std::optional<std::string_view> take_icon(std::string_view& text) {
  if (text.empty() || text.front() != '(') return std::nullopt;
  const std::size_t close = text.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view icon = trim(text.substr(1, close - 1));
  text = trim(text.substr(close + 1));
  return icon;
}

// "[title]" at the start of `text`, its quotes (double or single) taken off.
std::optional<std::string> take_title(std::string_view& text) {
  if (text.empty() || text.front() != '[') return std::nullopt;
  std::size_t close = std::string_view::npos;
  const char quote = text.size() > 1 && (text[1] == '"' || text[1] == '\'') ? text[1] : 0;
  if (quote) {
    const std::size_t end = text.find(quote, 2);
    if (end != std::string_view::npos && end + 1 < text.size() && text[end + 1] == ']') close = end + 1;
  } else {
    close = text.find(']');
  }
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view title = trim(text.substr(1, close - 1));
  if (quote) title = title.substr(1, title.size() - 2);
  text = trim(text.substr(close + 1));
  return std::string(title);
}

std::optional<Side> side_named(char c) {
  switch (c) {
    case 'L': return Side::Left;
    case 'R': return Side::Right;
    case 'T': return Side::Top;
    case 'B': return Side::Bottom;
    default: return std::nullopt;
  }
}

}  // namespace

tl::expected<Diagram, Failure> parse(std::string_view source) {
  Diagram diagram;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  {
    std::string_view rest = header->text;
    if (!(take_keyword(rest, "architecture-beta") || take_keyword(rest, "architecture")) || !rest.empty())
      return tl::unexpected(reader.failure(*header, "expected \"architecture-beta\""));
  }
  const auto group_named = [&](std::string_view id) -> std::optional<std::size_t> {
    for (std::size_t g = 0; g < diagram.groups.size(); ++g)
      if (diagram.groups[g].id == id) return g;
    return std::nullopt;
  };
  const auto node_named = [&](std::string_view id) -> std::optional<std::size_t> {
    for (std::size_t n = 0; n < diagram.nodes.size(); ++n)
      if (diagram.nodes[n].id == id) return n;
    return std::nullopt;
  };

  while (const auto line = reader.next()) {
    if (const auto shared = reader.shared_statement(*line, diagram.accessibility, &diagram.title)) {
      if (!*shared) return tl::unexpected(shared->error());
      continue;
    }
    std::string_view text = line->text;
    const auto fail = [&](std::string what) { return tl::unexpected(reader.failure(*line, std::move(what))); };
    const bool is_group = take_keyword(text, "group");
    const bool is_service = !is_group && take_keyword(text, "service");
    const bool is_junction = !is_group && !is_service && take_keyword(text, "junction");
    if (is_group || is_service || is_junction) {
      const std::string id(take_id(text));
      if (id.empty()) return fail("expected an id");
      if (group_named(id) || node_named(id)) return fail("\"" + id + "\" is declared twice");
      std::string icon, icon_text, title;
      if (!is_junction) {
        if (is_service && !text.empty() && text.front() == '"') {
          const auto quoted = take_quoted(text);
          if (!quoted) return fail("unclosed quote");
          icon_text = std::string(*quoted);
        } else if (const auto named = take_icon(text)) {
          icon = std::string(*named);
        }
        if (!text.empty() && text.front() == '[') {
          const auto named = take_title(text);
          if (!named) return fail("unclosed \"[\"");
          title = *named;
        }
      }
      std::optional<std::size_t> parent;
      if (take_keyword(text, "in")) {
        const std::string_view parent_id = take_id(text);
        parent = group_named(parent_id);
        if (!parent) return fail("unknown group \"" + std::string(parent_id) + "\"");
      }
      if (!text.empty()) return fail("unexpected " + quoted_excerpt(text));
      if (is_group) {
        if (diagram.groups.size() == kMaxGroups) return tl::unexpected(Failure{Error::TooLarge, line->number, "too many groups"});
        std::size_t depth = 0;
        for (auto p = parent; p; p = diagram.groups[*p].parent) ++depth;
        if (depth >= kMaxGroupDepth) return tl::unexpected(Failure{Error::TooLarge, line->number, "groups nested too deep"});
        diagram.groups.push_back(Group{id, icon, title, parent});
      } else {
        if (diagram.nodes.size() == kMaxNodes) return tl::unexpected(Failure{Error::TooLarge, line->number, "too many services"});
        diagram.nodes.push_back(Node{id, is_junction, icon, icon_text, title, parent});
      }
      continue;
    }

    // An edge: "a{group}:R <-[title]-> L:b{group}".
    Edge edge;
    const auto read_end = [&](std::string_view& rest, EdgeEnd& end, bool left) -> std::optional<std::string> {
      std::string_view id;
      char side = 0;
      if (left) {
        id = take_id(rest);
        end.group = take_prefix(rest, "{group}");
        if (!take_prefix(rest, ":") || rest.empty()) return "expected \":\" and a side after \"" + std::string(id) + "\"";
        side = rest.front();
        rest = trim(rest.substr(1));
        end.arrow = take_prefix(rest, "<");
      } else {
        end.arrow = take_prefix(rest, ">");
        if (rest.empty()) return std::string("expected a side");
        side = rest.front();
        rest = trim(rest.substr(1));
        if (!take_prefix(rest, ":")) return std::string("expected \":\" after the side");
        id = take_id(rest);
        end.group = take_prefix(rest, "{group}");
      }
      const auto named_side = side_named(side);
      if (!named_side) return "unknown side \"" + std::string(1, side) + "\" (L, R, T or B)";
      end.side = *named_side;
      const auto node = node_named(id);
      if (!node) return "unknown service \"" + std::string(id) + "\"";
      end.node = *node;
      if (end.group && !diagram.nodes[*node].group) return "\"" + std::string(id) + "\" is in no group";
      return std::nullopt;
    };
    std::string_view rest = text;
    if (rest.empty() || !is_id_char(rest.front())) return fail("expected a statement, found " + quoted_excerpt(text));
    if (const auto error = read_end(rest, edge.from, true)) return fail(*error);
    if (take_prefix(rest, "--")) {
    } else if (take_prefix(rest, "-")) {
      const auto title = take_title(rest);
      if (!title || !take_prefix(rest, "-")) return fail("expected \"--\" or \"-[title]-\"");
      edge.title = *title;
    } else {
      return fail("expected \"--\" or \"-[title]-\"");
    }
    if (const auto error = read_end(rest, edge.to, false)) return fail(*error);
    if (!rest.empty()) return fail("unexpected " + quoted_excerpt(rest));
    if (diagram.edges.size() == kMaxEdges) return tl::unexpected(Failure{Error::TooLarge, line->number, "too many edges"});
    diagram.edges.push_back(std::move(edge));
  }
  return diagram;
}

}  // namespace nimbet::mermaid::architecture
