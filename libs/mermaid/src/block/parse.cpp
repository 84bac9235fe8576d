// Block diagram text to the model. Statements are separated by white space, line feeds included,
// as in Mermaid ("a b c" declares three blocks); classDef, class and style take the rest of their
// line. A block named again later keeps its cell and takes the new shape and label.
#include <algorithm>
#include <map>

#include "block/model.h"

namespace nimbet::mermaid::block {
namespace {

// Mermaid's block names stop at brackets, link characters, colons and white space.
bool is_id_byte(char c) {
  switch (c) {
    case '(': case ')': case '[': case ']': case '{': case '}': case '<': case '>': case ':':
    case '=': case '-': case '"': case ';': case '~': case ' ': case '\t': case '\n': case '\r':
      return false;
    default:
      return true;
  }
}

bool is_space(char c) { return c == ' ' || c == '\t'; }

struct Link {
  Stroke stroke = Stroke::Solid;
  End start = End::None;
  End end = End::None;
  std::string_view label;  // raw, quotes kept; empty for none
};

End end_of(char c) {
  switch (c) {
    case '>': case '<': return End::Arrow;
    case 'o': return End::Circle;
    case 'x': return End::Cross;
    default: return End::None;
  }
}

struct PendingClass {
  std::vector<std::string> ids;
  std::string name;
};
struct PendingStyle {
  std::vector<std::string> ids;
  StyleOverrides style;
};

class Parser {
 public:
  Parser(std::string_view text, const DiagramTheme& theme) : text_(text), theme_(theme) {
    Block root;
    root.id = "root";
    root.kind = BlockKind::Composite;
    diagram_.blocks.push_back(std::move(root));
    open_.push_back({0, 0});
  }

  tl::expected<BlockDiagram, Failure> run(std::size_t start) {
    at_ = start;
    while (!failed_) {
      while (at_ < text_.size() && (is_space(text_[at_]) || text_[at_] == '\n' || text_[at_] == '\r' ||
                                    text_[at_] == ';'))
        ++at_;
      if (at_ >= text_.size()) break;
      if (text_.substr(at_).starts_with("%%")) {
        skip_line();
        continue;
      }
      statement();
    }
    if (!failed_ && open_.size() > 1)
      fail_at(open_.back().offset, "unclosed block " + quoted_excerpt(diagram_.blocks[open_.back().index].id));
    if (failed_) return tl::unexpected(*failed_);
    finish();
    return std::move(diagram_);
  }

 private:
  struct Open {
    std::size_t index;
    std::size_t offset;  // of its "block" statement
  };

  void fail(std::string detail, Error error = Error::Syntax) { fail_at(at_, std::move(detail), error); }
  void fail_at(std::size_t offset, std::string detail, Error error = Error::Syntax) {
    if (failed_) return;
    offset = std::min(offset, text_.size());
    const auto line = 1 + static_cast<std::size_t>(
                              std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
    failed_ = Failure{error, line, std::move(detail)};
  }

  void skip_blanks() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }
  void skip_line() {
    while (at_ < text_.size() && text_[at_] != '\n') ++at_;
  }
  std::string_view rest_of_line() {
    const std::size_t start = at_;
    skip_line();
    std::string_view line = trim(text_.substr(start, at_ - start));
    while (!line.empty() && line.back() == ';') line = trim(line.substr(0, line.size() - 1));
    return line;
  }
  // The text at `offset`, as much as a message quotes.
  std::string_view excerpt(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    std::size_t end = offset;
    while (end < text_.size() && end - offset <= kMostQuotedBytes && text_[end] != '\n' && text_[end] != '\r') ++end;
    return trim(text_.substr(offset, end - offset));
  }
  // A word that ends at white space, a line's end, a semicolon or (when `colon`) a colon.
  bool keyword(std::string_view word, bool colon = false) {
    if (!text_.substr(at_).starts_with(word)) return false;
    const std::size_t after = at_ + word.size();
    if (after < text_.size()) {
      const char c = text_[after];
      if (!(is_space(c) || c == '\n' || c == '\r' || c == ';' || (colon && c == ':'))) return false;
    }
    at_ = after;
    return true;
  }
  std::string_view read_id() {
    const std::size_t start = at_;
    while (at_ < text_.size() && is_id_byte(text_[at_])) ++at_;
    return text_.substr(start, at_ - start);
  }
  // A whole number of at most kMaxColumns at the cursor, or nothing (cursor unmoved).
  std::optional<int> read_count() {
    const std::size_t start = at_;
    long value = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      value = std::min<long>(value * 10 + (text_[at_] - '0'), kMaxColumns + 1L);
      ++at_;
    }
    if (at_ == start) return std::nullopt;
    return static_cast<int>(value);
  }
  bool count_in_range(int value, std::size_t offset, std::string_view what) {
    if (value < 1) {
      fail_at(offset, std::string(what) + " must be at least 1");
      return false;
    }
    if (value > kMaxColumns) {
      fail_at(offset, std::string(what) + " beyond " + std::to_string(kMaxColumns), Error::TooLarge);
      return false;
    }
    return true;
  }

  Block& current() { return diagram_.blocks[open_.back().index]; }

  std::optional<std::size_t> add_block(Block block) {
    if (diagram_.blocks.size() >= kMaxBlocks) {
      fail("more than " + std::to_string(kMaxBlocks) + " blocks", Error::TooLarge);
      return std::nullopt;
    }
    const std::size_t index = diagram_.blocks.size();
    block.parent = open_.back().index;
    diagram_.blocks.push_back(std::move(block));
    current().children.push_back(index);
    return index;
  }

  // --- statements ------------------------------------------------------------------------------
  void statement() {
    if (auto acc = accessibility_statement(text_.substr(at_))) {
      if (!*acc) return fail(std::move(acc->error()));
      ((*acc)->title ? diagram_.accessibility.title : diagram_.accessibility.description) =
          std::move((*acc)->value);
      at_ += (*acc)->length;
      return;
    }
    const std::size_t start = at_;
    if (keyword("columns")) return columns(start);
    if (keyword("space", true)) return space(start);
    if (keyword("block", true)) return open_block(start);
    if (keyword("end")) {
      if (open_.size() == 1) return fail_at(start, "\"end\" without \"block\"");
      open_.pop_back();
      return;
    }
    if (keyword("classDef")) return class_def(start);
    if (keyword("class")) return class_statement(start);
    if (keyword("style")) return style_statement(start);
    if (keyword("linkStyle")) return fail_at(start, "\"linkStyle\" is not part of block diagrams");
    node_statement();
  }

  void columns(std::size_t start) {
    skip_blanks();
    if (keyword("auto")) {
      current().columns.reset();
      return;
    }
    const auto count = read_count();
    if (!count) return fail_at(start, "expected \"columns N\" or \"columns auto\"");
    if (!count_in_range(*count, start, "columns")) return;
    current().columns = *count;
  }

  // "space" or "space:N": N empty cells, as Mermaid makes them.
  void space(std::size_t start) {
    int cells = 1;
    if (at_ < text_.size() && text_[at_] == ':') {
      ++at_;
      const auto count = read_count();
      if (!count) return fail_at(start, "expected \"space:N\"");
      if (!count_in_range(*count, start, "space")) return;
      cells = *count;
    }
    for (int i = 0; i < cells && !failed_; ++i) {
      Block block;
      block.id = "space-" + std::to_string(diagram_.blocks.size());
      block.kind = BlockKind::Space;
      add_block(std::move(block));
    }
  }

  // "block ... end" or "block:id ... end", the id as a node's, with a label and span.
  void open_block(std::size_t start) {
    if (open_.size() > kMaxDepth)
      return fail_at(start, "blocks nested more than " + std::to_string(kMaxDepth) + " deep", Error::TooLarge);
    Block block;
    block.kind = BlockKind::Composite;
    const bool named = at_ < text_.size() && text_[at_] == ':';
    if (named) {
      ++at_;
      const std::size_t id_start = at_;
      const std::string_view id = read_id();
      if (id.empty()) return fail_at(start, "expected a name after \"block:\"");
      if (by_id_.contains(id)) return fail_at(id_start, "block " + quoted_excerpt(id) + " is declared twice");
      block.id = std::string(id);
      if (at_ < text_.size() && (text_[at_] == '[' || text_[at_] == '(' || text_[at_] == '{' || text_[at_] == '>')) {
        const auto shaped = shape_and_label();
        if (!shaped) return;
        block.label = parse_label(shaped->second, theme_.font_size);
      }
      if (!span_of(block)) return;
    } else {
      block.id = "block-" + std::to_string(diagram_.blocks.size());
    }
    const auto index = add_block(std::move(block));
    if (!index) return;
    if (named) by_id_.emplace(diagram_.blocks[*index].id, *index);
    open_.push_back({*index, start});
  }

  std::vector<std::string> id_list(std::string_view text) {
    std::vector<std::string> ids;
    for (auto& id : comma_list(text)) ids.push_back(std::move(id));
    return ids;
  }

  void class_def(std::size_t start) {
    const std::string_view line = rest_of_line();
    const auto space = line.find_first_of(" \t");
    if (space == std::string_view::npos) return fail_at(start, "expected \"classDef NAME STYLES\"");
    const StyleOverrides style = parse_style(trim(line.substr(space)));
    for (const auto& name : id_list(line.substr(0, space))) {
      auto existing = std::find_if(diagram_.class_defs.begin(), diagram_.class_defs.end(),
                                   [&](const auto& def) { return def.first == name; });
      if (existing == diagram_.class_defs.end())
        diagram_.class_defs.emplace_back(name, style);
      else
        existing->second.apply(style);
    }
  }

  void class_statement(std::size_t start) {
    const std::string_view line = rest_of_line();
    const auto space = line.find_last_of(" \t");
    const auto ids = space == std::string_view::npos ? std::vector<std::string>{} : id_list(line.substr(0, space));
    if (ids.empty()) return fail_at(start, "expected \"class IDS NAME\"");
    classes_.push_back(PendingClass{ids, std::string(trim(line.substr(space)))});
  }

  void style_statement(std::size_t start) {
    const std::string_view line = rest_of_line();
    const auto space = line.find_first_of(" \t");
    if (space == std::string_view::npos) return fail_at(start, "expected \"style ID STYLES\"");
    styles_.push_back(PendingStyle{id_list(line.substr(0, space)), parse_style(trim(line.substr(space)))});
  }

  // --- blocks and links ------------------------------------------------------------------------

  // The text between `open` (at the cursor) and `close`: a quoted string (quotes kept) that
  // `close` follows, or plain text on one line. Nothing, with the cursor unmoved, otherwise.
  std::optional<std::string_view> bracket_text(std::string_view open, std::string_view close) {
    const std::size_t saved = at_;
    at_ += open.size();
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == '"') {
      const auto end_quote = text_.find('"', at_ + 1);
      if (end_quote != std::string_view::npos) {
        const std::string_view quoted = text_.substr(at_, end_quote + 1 - at_);
        std::size_t after = end_quote + 1;
        while (after < text_.size() && is_space(text_[after])) ++after;
        if (text_.substr(after).starts_with(close)) {
          at_ = after + close.size();
          return quoted;
        }
        // A quoted label belongs to the bracket that closes right after it: "[/"a"\]" is a
        // trapezoid, not the start of a lean that some later "/]" closes.
        at_ = saved;
        return std::nullopt;
      }
    }
    const std::size_t start = saved + open.size();
    auto line_end = text_.find('\n', start);
    if (line_end == std::string_view::npos) line_end = text_.size();
    const auto found = text_.substr(0, line_end).find(close, start);
    if (found == std::string_view::npos || found == start) {
      at_ = saved;
      return std::nullopt;
    }
    at_ = found + close.size();
    return text_.substr(start, found - start);
  }

  // A bracketed shape and its raw label at the cursor; nothing, with the failure recorded, when
  // a bracket opens and does not close.
  std::optional<std::pair<Shape, std::string_view>> shape_and_label() {
    std::string_view unclosed;
    for (const auto& bracket : kShapeBrackets) {
      if (!text_.substr(at_).starts_with(bracket.open)) continue;
      if (unclosed.empty()) unclosed = bracket.open;
      if (const auto label = bracket_text(bracket.open, bracket.close)) return std::pair{bracket.shape, *label};
    }
    fail("unclosed " + quoted_excerpt(unclosed.empty() ? excerpt(at_) : unclosed));
    return std::nullopt;
  }

  // "(right)", "(x, down)": the ways of a block arrow.
  std::optional<std::vector<Way>> ways() {
    skip_blanks();
    if (at_ >= text_.size() || text_[at_] != '(') {
      fail("expected the arrow's direction, such as \"(right)\"");
      return std::nullopt;
    }
    const std::size_t open = at_;
    const auto close = text_.find(')', at_);
    const auto line_end = text_.find('\n', at_);
    if (close == std::string_view::npos || (line_end != std::string_view::npos && close > line_end)) {
      fail("unclosed \"(\"");
      return std::nullopt;
    }
    std::vector<Way> found;
    std::string_view list = text_.substr(open + 1, close - open - 1);
    std::size_t at = 0;
    while (at < list.size()) {
      while (at < list.size() && (is_space(list[at]) || list[at] == ',')) ++at;
      std::size_t end = at;
      while (end < list.size() && !is_space(list[end]) && list[end] != ',') ++end;
      const std::string_view word = list.substr(at, end - at);
      at = end;
      if (word.empty()) continue;
      static constexpr std::pair<std::string_view, Way> kWays[] = {
          {"right", Way::Right}, {"left", Way::Left}, {"up", Way::Up},
          {"down", Way::Down},   {"x", Way::X},       {"y", Way::Y}};
      const auto way = std::find_if(std::begin(kWays), std::end(kWays), [&](const auto& w) { return w.first == word; });
      if (way == std::end(kWays)) {
        fail_at(open, "unknown arrow direction " + quoted_excerpt(word));
        return std::nullopt;
      }
      if (std::find(found.begin(), found.end(), way->second) == found.end()) found.push_back(way->second);
    }
    if (found.empty()) {
      fail_at(open, "expected the arrow's direction, such as \"(right)\"");
      return std::nullopt;
    }
    at_ = close + 1;
    return found;
  }

  // ":N" after a block: the columns it spans.
  bool span_of(Block& block) {
    if (at_ >= text_.size() || text_[at_] != ':') return true;
    const std::size_t start = at_;
    ++at_;
    const auto count = read_count();
    if (!count) {
      fail_at(start, "expected a number of columns after \":\"");
      return false;
    }
    if (!count_in_range(*count, start, "a block's span")) return false;
    block.span = *count;
    return true;
  }

  // A block at the cursor: its name, then perhaps a shape with a label or an arrow, then perhaps
  // a span. A name seen before stays where it first stood.
  std::optional<std::size_t> node() {
    const std::size_t start = at_;
    const std::string_view id = read_id();
    if (id.empty()) {
      fail("unexpected " + quoted_excerpt(excerpt(start)));
      return std::nullopt;
    }
    Block block;
    block.id = std::string(id);
    bool shaped = false;
    if (text_.substr(at_).starts_with("<[")) {
      const auto label = bracket_text("<[", "]>");
      if (!label) {
        fail("unclosed \"<[\"");
        return std::nullopt;
      }
      auto found = ways();
      if (!found) return std::nullopt;
      block.kind = BlockKind::Arrow;
      block.ways = std::move(*found);
      block.label = parse_label(*label, theme_.font_size);
      shaped = true;
    } else if (at_ < text_.size() && (text_[at_] == '[' || text_[at_] == '(' || text_[at_] == '{' || text_[at_] == '>')) {
      const auto found = shape_and_label();
      if (!found) return std::nullopt;
      block.shape = found->first;
      block.label = parse_label(found->second, theme_.font_size);
      shaped = true;
    } else {
      block.label = plain_label(id);
    }
    if (!span_of(block)) return std::nullopt;
    if (const auto known = by_id_.find(id); known != by_id_.end()) {
      Block& existing = diagram_.blocks[known->second];
      if (shaped && existing.kind != BlockKind::Composite) {
        existing.kind = block.kind;
        existing.shape = block.shape;
        existing.ways = std::move(block.ways);
        existing.label = std::move(block.label);
      }
      return known->second;
    }
    const auto index = add_block(std::move(block));
    if (index) by_id_.emplace(std::string(id), *index);
    return index;
  }

  // A link at the cursor ("-->", "---", "==>", "-.->", "~~~", "<--o", "-- "text" -->"), or
  // nothing with the cursor unmoved.
  std::optional<Link> link() {
    const std::size_t start = at_;
    Link found;
    auto peek = [&](std::size_t at) { return at < text_.size() ? text_[at] : '\0'; };
    // Only "<" opens a link with a head: before a link, "x" and "o" are names, as in Mermaid.
    if (peek(at_) == '<' && (peek(at_ + 1) == '-' || peek(at_ + 1) == '=' || peek(at_ + 1) == '.')) {
      found.start = end_of(text_[at_]);
      ++at_;
    }
    if (text_.substr(at_).starts_with("~~~") && found.start == End::None) {
      while (peek(at_) == '~') ++at_;
      found.stroke = Stroke::Invisible;
      return found;
    }
    auto count = [&](char c) {
      std::size_t n = 0;
      while (peek(at_) == c) ++at_, ++n;
      return n;
    };
    // The line's own body and end, after any opening; false when there is none.
    auto body = [&](Link& link) {
      const char first = peek(at_);
      if (first == '=') {
        const std::size_t n = count('=');
        link.stroke = Stroke::Thick;
        if (end_of(peek(at_)) != End::None && peek(at_) != '<') {
          link.end = end_of(text_[at_]);
          ++at_;
          return n >= 2;
        }
        return n >= 3;
      }
      const std::size_t dashes = count('-');
      if (peek(at_) == '.') {
        if (dashes > 1) return false;
        count('.');
        if (peek(at_) != '-') return false;
        ++at_;
        link.stroke = Stroke::Dotted;
      } else if (dashes < 2) {
        return false;
      } else if (end_of(peek(at_)) == End::None || peek(at_) == '<') {
        return dashes >= 3;
      }
      if (end_of(peek(at_)) != End::None && peek(at_) != '<') {
        link.end = end_of(text_[at_]);
        ++at_;
      }
      return true;
    };
    // An opening that a quoted label follows: "--", "==" or "-.".
    const std::size_t open_at = at_;
    for (std::string_view opening : {"--", "==", "-."}) {
      if (!text_.substr(at_).starts_with(opening)) continue;
      std::size_t after = at_ + opening.size();
      while (after < text_.size() && is_space(text_[after])) ++after;
      if (peek(after) != '"') continue;
      const auto close = text_.find('"', after + 1);
      if (close == std::string_view::npos) {
        at_ = after;
        fail("unclosed quotation mark");
        return std::nullopt;
      }
      found.label = text_.substr(after, close + 1 - after);
      at_ = close + 1;
      skip_blanks();
      const End start_end = found.start;
      if (!body(found)) {
        fail_at(open_at, "expected a link to end the label, such as \"-->\"");
        return std::nullopt;
      }
      found.start = start_end;
      return found;
    }
    if (!body(found)) {
      at_ = start;
      return std::nullopt;
    }
    return found;
  }

  void node_statement() {
    auto from = node();
    if (!from) return;
    for (;;) {
      skip_blanks();
      const std::size_t link_at = at_;
      const auto found = link();
      if (failed_) return;
      if (!found) {
        if (at_ < text_.size() && (text_[at_] == '-' || text_[at_] == '=' || text_[at_] == '.'))
          return fail("unknown link " + quoted_excerpt(excerpt(link_at)));
        return;
      }
      skip_blanks();
      const auto to = node();
      if (!to) return;
      if (diagram_.edges.size() >= kMaxEdges)
        return fail("more than " + std::to_string(kMaxEdges) + " edges", Error::TooLarge);
      Edge edge;
      edge.from = *from;
      edge.to = *to;
      edge.stroke = found->stroke;
      edge.start = found->start;
      edge.end = found->end;
      if (!found->label.empty()) edge.label = parse_label(found->label, theme_.label_font_size);
      diagram_.edges.push_back(std::move(edge));
      from = to;
    }
  }

  // Classes and styles name blocks anywhere in the text; names that no block has are left alone.
  void finish() {
    for (const auto& pending : classes_)
      for (const auto& id : pending.ids)
        if (const auto it = by_id_.find(id); it != by_id_.end())
          diagram_.blocks[it->second].classes.push_back(pending.name);
    for (const auto& pending : styles_)
      for (const auto& id : pending.ids)
        if (const auto it = by_id_.find(id); it != by_id_.end())
          diagram_.blocks[it->second].style.apply(pending.style);
  }

  std::string_view text_;
  const DiagramTheme& theme_;
  std::size_t at_ = 0;
  BlockDiagram diagram_;
  std::optional<Failure> failed_;
  std::vector<Open> open_;
  std::map<std::string, std::size_t, std::less<>> by_id_;
  std::vector<PendingClass> classes_;
  std::vector<PendingStyle> styles_;
};

}  // namespace

tl::expected<BlockDiagram, Failure> parse(std::string_view source, const DiagramTheme& theme) {
  const auto header = header_offset(source);
  if (!header) return tl::unexpected(Error::NoDiagram);
  std::size_t at = *header;
  while (at < source.size() && is_space(source[at])) ++at;
  std::string_view rest = source.substr(at);
  if (rest.starts_with("block-beta")) at += 10;
  else if (rest.starts_with("block")) at += 5;
  if (at < source.size() && !(is_space(source[at]) || source[at] == '\n' || source[at] == '\r' || source[at] == ';')) {
    const auto line = 1 + static_cast<std::size_t>(std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    return tl::unexpected(Failure{Error::Syntax, line, "expected \"block\" or \"block-beta\""});
  }
  return Parser(source, theme).run(at);
}

}  // namespace nimbet::mermaid::block
