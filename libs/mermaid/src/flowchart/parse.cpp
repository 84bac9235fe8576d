// Flowchart text to the model. One cursor walks the whole text after the header: statements end at
// a line feed or a semicolon, except inside a quoted label, which may span lines. Names of nodes,
// classes and subgraphs are resolved after the last statement, because any of them may be used
// before it is declared.
#include <algorithm>
#include <map>
#include <set>

#include "flowchart/model.h"
#include "source.h"

namespace nimbet::mermaid::flowchart {
namespace {

struct ShapeName {
  std::string_view name;
  Shape shape;
};

// The names that "@{ shape: ... }" accepts.
constexpr ShapeName kShapeNames[] = {
    {"rect", Shape::Rectangle},         {"rectangle", Shape::Rectangle},
    {"proc", Shape::Rectangle},         {"process", Shape::Rectangle},
    {"rounded", Shape::Round},          {"event", Shape::Round},
    {"stadium", Shape::Stadium},        {"pill", Shape::Stadium},
    {"terminal", Shape::Stadium},       {"subroutine", Shape::Subroutine},
    {"subproc", Shape::Subroutine},     {"fr-rect", Shape::Subroutine},
    {"framed-rectangle", Shape::Subroutine}, {"cyl", Shape::Cylinder},
    {"cylinder", Shape::Cylinder},      {"db", Shape::Cylinder},
    {"database", Shape::Cylinder},      {"circle", Shape::Circle},
    {"circ", Shape::Circle},            {"dbl-circ", Shape::DoubleCircle},
    {"double-circle", Shape::DoubleCircle}, {"odd", Shape::Asymmetric},
    {"diam", Shape::Rhombus},           {"diamond", Shape::Rhombus},
    {"decision", Shape::Rhombus},       {"question", Shape::Rhombus},
    {"hex", Shape::Hexagon},            {"hexagon", Shape::Hexagon},
    {"prepare", Shape::Hexagon},        {"lean-r", Shape::LeanRight},
    {"lean-right", Shape::LeanRight},   {"in-out", Shape::LeanRight},
    {"lean-l", Shape::LeanLeft},        {"lean-left", Shape::LeanLeft},
    {"out-in", Shape::LeanLeft},        {"trap-b", Shape::Trapezoid},
    {"trapezoid", Shape::Trapezoid},    {"trapezoid-bottom", Shape::Trapezoid},
    {"priority", Shape::Trapezoid},     {"trap-t", Shape::InvertedTrapezoid},
    {"inv-trapezoid", Shape::InvertedTrapezoid}, {"trapezoid-top", Shape::InvertedTrapezoid},
    {"manual", Shape::InvertedTrapezoid}, {"sm-circ", Shape::SmallCircle},
    {"small-circle", Shape::SmallCircle}, {"start", Shape::SmallCircle},
    {"fr-circ", Shape::FramedCircle},   {"framed-circle", Shape::FramedCircle},
    {"stop", Shape::FramedCircle},      {"doc", Shape::Document},
    {"document", Shape::Document},      {"text", Shape::Text},
    {"tri", Shape::Triangle},           {"triangle", Shape::Triangle},
    {"extract", Shape::Triangle},       {"notch-rect", Shape::NotchedRectangle},
    {"notched-rectangle", Shape::NotchedRectangle}, {"card", Shape::NotchedRectangle},
    {"delay", Shape::Delay},            {"half-rounded-rectangle", Shape::Delay},
    {"st-rect", Shape::StackedRectangle}, {"stacked-rectangle", Shape::StackedRectangle},
    {"procs", Shape::StackedRectangle}, {"processes", Shape::StackedRectangle},
};

struct Bracket {
  std::string_view open;
  std::string_view close;
  Shape shape;
};

// Longest openings first, so that "((" is not read as "(".
constexpr Bracket kBrackets[] = {
    {"(((", ")))", Shape::DoubleCircle}, {"((", "))", Shape::Circle},
    {"([", "])", Shape::Stadium},        {"[(", ")]", Shape::Cylinder},
    {"[[", "]]", Shape::Subroutine},     {"[/", "/]", Shape::LeanRight},
    {"[/", "\\]", Shape::Trapezoid},     {"[\\", "\\]", Shape::LeanLeft},
    {"[\\", "/]", Shape::InvertedTrapezoid}, {"{{", "}}", Shape::Hexagon},
    {"(", ")", Shape::Round},            {"[", "]", Shape::Rectangle},
    {"{", "}", Shape::Rhombus},          {">", "]", Shape::Asymmetric},
};

bool is_id_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         u >= 0x80;
}

std::optional<Direction> direction_named(std::string_view word) {
  if (word == "TB" || word == "TD") return Direction::TopBottom;
  if (word == "BT") return Direction::BottomTop;
  if (word == "LR") return Direction::LeftRight;
  if (word == "RL") return Direction::RightLeft;
  return std::nullopt;
}

struct LinkToken {
  Stroke stroke = Stroke::Solid;
  End start = End::None;
  End end = End::None;
  int length = 1;
  std::string label;  // raw, still to be parsed
  bool has_label = false;
};

End end_marker(char c) {
  switch (c) {
    case '>': case '<': return End::Arrow;
    case 'o': return End::Circle;
    case 'x': return End::Cross;
    default: return End::None;
  }
}

// Raw text of the statements that are resolved after the last one.
struct PendingClass {
  std::vector<std::string> ids;
  std::string class_name;
};
struct PendingStyle {
  std::string id;
  StyleOverrides style;
};
struct PendingLinkStyle {
  std::vector<std::size_t> indices;  // empty: the default of every edge
  StyleOverrides style;
};

struct OpenSubgraph {
  std::size_t index;
  std::vector<std::string> mentioned;  // ids mentioned inside, in order
};

class Parser {
 public:
  Parser(std::string_view text, const DiagramTheme& theme, Direction direction)
      : text_(text), theme_(theme) {
    chart_.direction = direction;
  }

  tl::expected<Flowchart, Error> run(std::size_t header_end) {
    at_ = header_end;
    while (!failed_) {
      skip_blanks();
      if (at_ >= text_.size()) break;
      const char c = text_[at_];
      if (c == '\n' || c == ';' || c == '\r') {
        ++at_;
        continue;
      }
      if (text_.substr(at_).starts_with("%%")) {
        skip_line();
        continue;
      }
      statement();
    }
    if (failed_) return tl::unexpected(*failed_);
    if (!open_.empty()) return tl::unexpected(Error::Syntax);
    return finish();
  }

  void fail(Error error = Error::Syntax) {
    if (!failed_) failed_ = error;
  }

 private:
  // --- cursor ---------------------------------------------------------------------------------
  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  void skip_line() {
    while (at_ < text_.size() && text_[at_] != '\n') ++at_;
  }
  bool at_statement_end() {
    skip_blanks();
    return at_ >= text_.size() || text_[at_] == '\n' || text_[at_] == ';' || text_[at_] == '\r' ||
           text_.substr(at_).starts_with("%%");
  }
  // The rest of the statement (to the line feed or semicolon), trimmed.
  std::string_view rest_of_statement() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != ';') ++at_;
    return trim(text_.substr(start, at_ - start));
  }
  // The rest of the line, semicolons included (style values never hold a line feed).
  std::string_view rest_of_line() {
    const std::size_t start = at_;
    skip_line();
    std::string_view line = trim(text_.substr(start, at_ - start));
    while (!line.empty() && line.back() == ';') line = trim(line.substr(0, line.size() - 1));
    return line;
  }
  bool keyword(std::string_view word) {
    if (!text_.substr(at_).starts_with(word)) return false;
    const std::size_t after = at_ + word.size();
    if (after < text_.size() && !(text_[after] == ' ' || text_[after] == '\t' ||
                                  text_[after] == '\n' || text_[after] == '\r' ||
                                  text_[after] == ';' || text_[after] == ':' ||
                                  text_[after] == '{'))
      return false;
    at_ = after;
    return true;
  }
  std::string_view read_id() {
    const std::size_t start = at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (is_id_byte(c)) {
        ++at_;
      } else if ((c == '-' || c == '.') && at_ > start && at_ + 1 < text_.size() &&
                 is_id_byte(text_[at_ + 1])) {
        ++at_;
      } else {
        break;
      }
    }
    return text_.substr(start, at_ - start);
  }

  // --- statements ------------------------------------------------------------------------------
  void statement() {
    if (keyword("subgraph")) return subgraph();
    if (keyword("end")) {
      if (!at_statement_end()) return fail();
      return close_subgraph();
    }
    if (keyword("direction")) {
      const auto direction = direction_named(rest_of_statement());
      if (!direction) return fail();
      if (open_.empty())
        chart_.direction = *direction;
      else
        chart_.subgraphs[open_.back().index].direction = direction;
      return;
    }
    if (keyword("classDef")) return class_def();
    if (keyword("class")) return class_statement();
    if (keyword("style")) return style_statement();
    if (keyword("linkStyle")) return link_style();
    if (keyword("click")) return skip_line();  // the page is inert: links and callbacks go nowhere
    if (keyword("accTitle")) return accessibility(chart_.accessible_title);
    if (keyword("accDescr")) return accessibility(chart_.accessible_description);
    node_statement();
  }

  void accessibility(std::string& into) {
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == ':') {
      ++at_;
      into = std::string(trim(rest_of_line()));
      return;
    }
    if (at_ >= text_.size() || text_[at_] != '{') return fail();
    const auto close = text_.find('}', at_);
    if (close == std::string_view::npos) return fail();
    into = std::string(trim(text_.substr(at_ + 1, close - at_ - 1)));
    at_ = close + 1;
  }

  void subgraph() {
    if (open_.size() >= kMaxSubgraphDepth || chart_.subgraphs.size() >= kMaxSubgraphs)
      return fail(Error::TooLarge);
    skip_blanks();
    Subgraph subgraph;
    std::string_view title_source;
    if (at_ < text_.size() && text_[at_] == '"') {
      const auto close = text_.find('"', at_ + 1);
      if (close == std::string_view::npos) return fail();
      title_source = text_.substr(at_, close + 1 - at_);
      at_ = close + 1;
    } else {
      const std::size_t start = at_;
      const std::string_view id = read_id();
      skip_blanks();
      if (!id.empty() && at_ < text_.size() && text_[at_] == '[') {
        subgraph.id = std::string(id);
        const auto label = bracket_text("[", "]");
        if (!label) return fail();
        title_source = *label;
      } else {
        at_ = start;
        title_source = rest_of_statement();
        if (title_source.empty()) return fail();
        const bool one_word = std::all_of(title_source.begin(), title_source.end(), [](char c) {
          return c != ' ' && c != '\t';
        });
        if (one_word) subgraph.id = std::string(title_source);
      }
    }
    if (!at_statement_end()) return fail();
    if (subgraph.id.empty()) subgraph.id = "subGraph" + std::to_string(chart_.subgraphs.size());
    subgraph.title = parse_label(title_source, theme_.group_title_font_size);
    if (!open_.empty()) subgraph.parent = open_.back().index;
    chart_.subgraphs.push_back(std::move(subgraph));
    open_.push_back(OpenSubgraph{chart_.subgraphs.size() - 1, {}});
  }

  void close_subgraph() {
    if (open_.empty()) return fail();
    closed_.push_back(std::move(open_.back()));
    open_.pop_back();
  }

  std::vector<std::string> id_list(std::string_view text) {
    std::vector<std::string> ids;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
      if (at == text.size() || text[at] == ',') {
        const auto id = trim(text.substr(start, at - start));
        if (!id.empty()) ids.emplace_back(id);
        start = at + 1;
      }
    }
    return ids;
  }

  // "classDef a,b fill:..." and "class x,y name".
  void class_def() {
    const std::string_view line = rest_of_line();
    const auto space = line.find_first_of(" \t");
    if (space == std::string_view::npos) return fail();
    const StyleOverrides style = parse_style(trim(line.substr(space)));
    for (const auto& name : id_list(line.substr(0, space))) {
      auto existing = std::find_if(chart_.class_defs.begin(), chart_.class_defs.end(),
                                   [&](const auto& def) { return def.first == name; });
      if (existing == chart_.class_defs.end())
        chart_.class_defs.emplace_back(name, style);
      else
        existing->second.apply(style);
    }
  }

  void class_statement() {
    const std::string_view line = rest_of_statement();
    const auto space = line.find_last_of(" \t");
    if (space == std::string_view::npos) return fail();
    const auto ids = id_list(line.substr(0, space));
    if (ids.empty()) return fail();
    classes_.push_back(PendingClass{ids, std::string(trim(line.substr(space)))});
  }

  void style_statement() {
    const std::string_view line = rest_of_line();
    const auto space = line.find_first_of(" \t");
    if (space == std::string_view::npos) return fail();
    styles_.push_back(PendingStyle{std::string(line.substr(0, space)),
                                   parse_style(trim(line.substr(space)))});
  }

  void link_style() {
    const std::string_view line = rest_of_line();
    const auto space = line.find_first_of(" \t");
    if (space == std::string_view::npos) return fail();
    PendingLinkStyle pending;
    pending.style = parse_style(trim(line.substr(space)));
    const std::string_view which = line.substr(0, space);
    if (which != "default") {
      for (const auto& index : id_list(which)) {
        std::size_t value = 0;
        for (char c : index) {
          if (c < '0' || c > '9' || value > kMaxEdges) return fail();
          value = value * 10 + static_cast<std::size_t>(c - '0');
        }
        pending.indices.push_back(value);
      }
      if (pending.indices.empty()) return fail();
    }
    link_styles_.push_back(std::move(pending));
  }

  // --- nodes and edges -------------------------------------------------------------------------

  // The text between `open` (at the cursor) and `close`: a quoted string (quotes kept, may span
  // lines) or plain text on one line. Nothing when `close` does not follow.
  std::optional<std::string_view> bracket_text(std::string_view open, std::string_view close) {
    const std::size_t saved = at_;
    at_ += open.size();
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == '"') {
      const auto end_quote = text_.find('"', at_ + 1);
      if (end_quote != std::string_view::npos) {
        const std::string_view quoted = text_.substr(at_, end_quote + 1 - at_);
        std::size_t after = end_quote + 1;
        while (after < text_.size() && (text_[after] == ' ' || text_[after] == '\t')) ++after;
        if (text_.substr(after).starts_with(close)) {
          at_ = after + close.size();
          return quoted;
        }
      }
    }
    at_ = saved + open.size();
    const std::size_t start = at_;
    // Plain text ends on its line, so the search for the closing bracket stops there too.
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

  // "@{ shape: diamond, label: "Text" }" after a node's id.
  bool shape_data(Node& node) {
    at_ += 2;
    std::string_view label_source;
    bool has_label = false;
    for (;;) {
      while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
                                    text_[at_] == '\r' || text_[at_] == ','))
        ++at_;
      if (at_ >= text_.size()) return false;
      if (text_[at_] == '}') {
        ++at_;
        break;
      }
      const std::size_t key_start = at_;
      while (at_ < text_.size() && text_[at_] != ':' && text_[at_] != '}' && text_[at_] != '\n') ++at_;
      if (at_ >= text_.size() || text_[at_] != ':') return false;
      const std::string_view key = trim(text_.substr(key_start, at_ - key_start));
      ++at_;
      skip_blanks();
      std::string_view value;
      if (at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\'')) {
        const auto close = text_.find(text_[at_], at_ + 1);
        if (close == std::string_view::npos) return false;
        value = text_.substr(at_, close + 1 - at_);
        at_ = close + 1;
      } else {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\n' && text_[at_] != '}') ++at_;
        value = trim(text_.substr(start, at_ - start));
      }
      if (key == "shape") {
        std::string_view name = value;
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\''))
          name = name.substr(1, name.size() - 2);
        const auto* it = std::find_if(std::begin(kShapeNames), std::end(kShapeNames),
                                      [&](const ShapeName& s) { return s.name == name; });
        if (it == std::end(kShapeNames)) return false;
        node.shape = it->shape;
      } else if (key == "label") {
        if (value.size() >= 2 && value.front() == '\'') value = value.substr(1, value.size() - 2);
        label_source = value;
        has_label = true;
      }
    }
    if (has_label) node.label = parse_label(label_source, theme_.font_size);
    return true;
  }

  std::optional<std::size_t> node_reference() {
    const std::string_view id = read_id();
    if (id.empty()) return std::nullopt;
    const std::size_t index = node_index(id);
    if (failed_) return std::nullopt;
    mention(id);
    Node& node = chart_.nodes[index];
    if (text_.substr(at_).starts_with("@{")) {
      if (!shape_data(node)) {
        fail();
        return std::nullopt;
      }
    } else {
      for (const auto& bracket : kBrackets) {
        if (!text_.substr(at_).starts_with(bracket.open)) continue;
        const std::size_t saved = at_;
        const auto label = bracket_text(bracket.open, bracket.close);
        if (!label) {
          at_ = saved;
          continue;
        }
        node.shape = bracket.shape;
        node.label = parse_label(*label, theme_.font_size);
        break;
      }
    }
    if (text_.substr(at_).starts_with(":::")) {
      at_ += 3;
      const std::string_view class_name = read_id();
      if (class_name.empty()) {
        fail();
        return std::nullopt;
      }
      chart_.nodes[index].classes.emplace_back(class_name);
    }
    return index;
  }

  std::vector<std::size_t> node_group() {
    std::vector<std::size_t> group;
    for (;;) {
      skip_blanks();
      const auto node = node_reference();
      if (!node) return {};
      group.push_back(*node);
      skip_blanks();
      if (at_ < text_.size() && text_[at_] == '&') {
        ++at_;
        continue;
      }
      return group;
    }
  }

  // The text of a label written inside a link ("-- text -->"), up to the closing run of `c`.
  std::optional<LinkToken> labelled_link(char c, LinkToken link) {
    const std::size_t start = at_;
    for (std::size_t q = start; q + 1 < text_.size(); ++q) {
      if (text_[q] == '\n') return std::nullopt;
      const bool dotted = c == '.';
      if (dotted ? !(text_[q] == '.' && text_[q + 1] == '-') : !(text_[q] == c && text_[q + 1] == c))
        continue;
      std::size_t run_end = q;
      while (run_end < text_.size() && text_[run_end] == (dotted ? '.' : c)) ++run_end;
      const std::size_t run = run_end - q;
      std::size_t after = run_end;
      if (dotted) {
        ++after;  // the dash
      }
      const End end = after < text_.size() ? end_marker(text_[after]) : End::None;
      if (end != End::None && text_[after] != '<') {
        link.end = end;
        link.length = dotted ? static_cast<int>(run) : static_cast<int>(run) - 1;
        ++after;
      } else if (dotted || run >= 3) {
        link.length = dotted ? static_cast<int>(run) : static_cast<int>(run) - 2;
      } else {
        continue;
      }
      if (q == start) return std::nullopt;
      link.label = std::string(text_.substr(start, q - start));
      link.has_label = !trim(link.label).empty();
      at_ = after;
      return link;
    }
    return std::nullopt;
  }

  std::optional<LinkToken> link() {
    skip_blanks();
    const std::size_t saved = at_;
    LinkToken link;
    auto next_is = [&](std::size_t offset, std::string_view chars) {
      return at_ + offset < text_.size() && chars.find(text_[at_ + offset]) != std::string_view::npos;
    };
    if (next_is(0, "<xo") && next_is(1, "-=")) {
      link.start = end_marker(text_[at_]);
      ++at_;
    }
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_];
    if (c == '~') {
      std::size_t run = 0;
      while (at_ < text_.size() && text_[at_] == '~') ++at_, ++run;
      if (run < 3) return at_ = saved, std::nullopt;
      link.stroke = Stroke::Invisible;
      link.start = End::None;
      link.length = static_cast<int>(run) - 2;
    } else if (c == '-' && next_is(1, ".")) {
      link.stroke = Stroke::Dotted;
      at_ += 1;
      std::size_t dots = 0;
      while (at_ < text_.size() && text_[at_] == '.') ++at_, ++dots;
      if (at_ < text_.size() && text_[at_] == '-') {
        ++at_;
        link.length = static_cast<int>(dots);
        if (at_ < text_.size() && end_marker(text_[at_]) != End::None && text_[at_] != '<')
          link.end = end_marker(text_[at_++]);
      } else if (dots == 1) {
        auto labelled = labelled_link('.', link);
        if (!labelled) return at_ = saved, std::nullopt;
        link = *labelled;
      } else {
        return at_ = saved, std::nullopt;
      }
    } else if (c == '-' || c == '=') {
      std::size_t run = 0;
      while (at_ < text_.size() && text_[at_] == c) ++at_, ++run;
      if (run < 2) return at_ = saved, std::nullopt;
      link.stroke = c == '=' ? Stroke::Thick : Stroke::Solid;
      const End end = at_ < text_.size() ? end_marker(text_[at_]) : End::None;
      if (end != End::None && text_[at_] != '<') {
        link.end = end;
        link.length = static_cast<int>(run) - 1;
        ++at_;
      } else if (run >= 3) {
        link.length = static_cast<int>(run) - 2;
      } else {
        auto labelled = labelled_link(c, link);
        if (!labelled) return at_ = saved, std::nullopt;
        link = *labelled;
      }
    } else {
      return at_ = saved, std::nullopt;
    }
    skip_blanks();
    if (at_ < text_.size() && text_[at_] == '|') {
      const auto close = text_.find('|', at_ + 1);
      const auto line_end = text_.find('\n', at_ + 1);
      if (close == std::string_view::npos || (line_end != std::string_view::npos && line_end < close))
        return at_ = saved, std::nullopt;
      link.label = std::string(text_.substr(at_ + 1, close - at_ - 1));
      link.has_label = !trim(link.label).empty();
      at_ = close + 1;
    }
    link.length = std::clamp(link.length, 1, kMaxLinkLength);
    return link;
  }

  void node_statement() {
    auto from = node_group();
    if (from.empty()) return fail();
    while (!failed_ && !at_statement_end()) {
      const auto token = link();
      if (!token) return fail();
      auto to = node_group();
      if (to.empty()) return fail();
      const Label label = token->has_label ? parse_label(token->label, theme_.label_font_size) : Label{};
      for (const auto source : from) {
        for (const auto target : to) {
          if (chart_.edges.size() >= kMaxEdges) return fail(Error::TooLarge);
          Edge edge;
          edge.from = Endpoint{false, source};
          edge.to = Endpoint{false, target};
          edge.label = label;
          edge.stroke = token->stroke;
          edge.start = token->start;
          edge.end = token->end;
          edge.length = token->length;
          chart_.edges.push_back(std::move(edge));
        }
      }
      from = std::move(to);
    }
  }

  std::size_t node_index(std::string_view id) {
    const auto found = index_.find(id);
    if (found != index_.end()) return found->second;
    if (chart_.nodes.size() >= kMaxNodes) {
      fail(Error::TooLarge);
      return 0;
    }
    Node node;
    node.id = std::string(id);
    node.label = plain_label(id);
    chart_.nodes.push_back(std::move(node));
    index_.emplace(std::string(id), chart_.nodes.size() - 1);
    return chart_.nodes.size() - 1;
  }

  void mention(std::string_view id) {
    if (!open_.empty()) open_.back().mentioned.emplace_back(id);
  }

  // --- resolution ------------------------------------------------------------------------------
  tl::expected<Flowchart, Error> finish() {
    // Ids that name a subgraph are the subgraph wherever they are used, never a node of their own.
    std::map<std::string, std::size_t, std::less<>> subgraph_index;
    for (std::size_t i = 0; i < chart_.subgraphs.size(); ++i)
      subgraph_index.emplace(chart_.subgraphs[i].id, i);
    std::vector<std::optional<std::size_t>> new_node_index(chart_.nodes.size());
    std::vector<Node> nodes;
    std::vector<std::optional<std::size_t>> node_as_subgraph(chart_.nodes.size());
    for (std::size_t i = 0; i < chart_.nodes.size(); ++i) {
      const auto sub = subgraph_index.find(chart_.nodes[i].id);
      if (sub != subgraph_index.end()) {
        node_as_subgraph[i] = sub->second;
        continue;
      }
      new_node_index[i] = nodes.size();
      nodes.push_back(std::move(chart_.nodes[i]));
    }
    chart_.nodes = std::move(nodes);
    for (auto& edge : chart_.edges) {
      for (Endpoint* end : {&edge.from, &edge.to}) {
        if (node_as_subgraph[end->index])
          *end = Endpoint{true, *node_as_subgraph[end->index]};
        else
          end->index = *new_node_index[end->index];
      }
    }
    std::map<std::string, std::size_t, std::less<>> node_by_id;
    for (std::size_t i = 0; i < chart_.nodes.size(); ++i) node_by_id.emplace(chart_.nodes[i].id, i);

    // A node belongs to the first subgraph to close that mentions it; inner subgraphs close first.
    std::vector<bool> placed(chart_.nodes.size(), false);
    for (const auto& closed : closed_) {
      for (const auto& id : closed.mentioned) {
        const auto node = node_by_id.find(id);
        if (node == node_by_id.end() || placed[node->second]) continue;
        placed[node->second] = true;
        chart_.subgraphs[closed.index].nodes.push_back(node->second);
      }
    }
    for (std::size_t i = 0; i < chart_.subgraphs.size(); ++i)
      if (const auto parent = chart_.subgraphs[i].parent) chart_.subgraphs[*parent].subgraphs.push_back(i);

    for (const auto& pending : classes_) {
      for (const auto& id : pending.ids) {
        if (const auto node = node_by_id.find(id); node != node_by_id.end())
          chart_.nodes[node->second].classes.push_back(pending.class_name);
        else if (const auto sub = subgraph_index.find(id); sub != subgraph_index.end())
          chart_.subgraphs[sub->second].classes.push_back(pending.class_name);
      }
    }
    for (const auto& pending : styles_) {
      if (const auto node = node_by_id.find(pending.id); node != node_by_id.end())
        chart_.nodes[node->second].style.apply(pending.style);
      else if (const auto sub = subgraph_index.find(pending.id); sub != subgraph_index.end())
        chart_.subgraphs[sub->second].style.apply(pending.style);
    }
    for (const auto& pending : link_styles_) {
      if (pending.indices.empty()) {
        for (auto& edge : chart_.edges) {
          StyleOverrides style = pending.style;
          style.apply(edge.style);
          edge.style = style;
        }
        continue;
      }
      for (const auto index : pending.indices) {
        // Mermaid refuses a style for a link that does not exist; so do we.
        if (index >= chart_.edges.size()) return tl::unexpected(Error::Syntax);
        chart_.edges[index].style.apply(pending.style);
      }
    }
    return std::move(chart_);
  }

  static constexpr int kMaxLinkLength = 10;

  std::string_view text_;
  const DiagramTheme& theme_;
  std::size_t at_ = 0;
  std::optional<Error> failed_;
  Flowchart chart_;
  std::map<std::string, std::size_t, std::less<>> index_;
  std::vector<OpenSubgraph> open_;
  std::vector<OpenSubgraph> closed_;
  std::vector<PendingClass> classes_;
  std::vector<PendingStyle> styles_;
  std::vector<PendingLinkStyle> link_styles_;
};

}  // namespace

const StyleOverrides* Flowchart::class_def(std::string_view name) const {
  for (const auto& [def_name, style] : class_defs)
    if (def_name == name) return &style;
  return nullptr;
}

tl::expected<Flowchart, Error> parse(std::string_view source, const DiagramTheme& theme) {
  const auto offset = header_offset(source);
  if (!offset) return tl::unexpected(Error::NoDiagram);
  // The header: "graph" or "flowchart" (any suffix such as "-elk"), then an optional direction.
  std::size_t at = *offset;
  while (at < source.size() && source[at] != ' ' && source[at] != '\t' && source[at] != '\n' &&
         source[at] != '\r' && source[at] != ';')
    ++at;
  const std::string_view word = source.substr(*offset, at - *offset);
  if (!(word.starts_with("graph") || word.starts_with("flowchart"))) return tl::unexpected(Error::Syntax);
  if (word != "graph" && word != "flowchart" && word != "flowchart-elk") return tl::unexpected(Error::Syntax);
  while (at < source.size() && (source[at] == ' ' || source[at] == '\t')) ++at;
  Direction direction = Direction::TopBottom;
  const std::size_t direction_start = at;
  while (at < source.size() && source[at] != ' ' && source[at] != '\t' && source[at] != '\n' &&
         source[at] != '\r' && source[at] != ';')
    ++at;
  const std::string_view direction_word = source.substr(direction_start, at - direction_start);
  if (!direction_word.empty()) {
    const auto named = direction_named(direction_word);
    if (!named) return tl::unexpected(Error::Syntax);
    direction = *named;
  }
  Parser parser(source, theme, direction);
  return parser.run(at);
}

}  // namespace nimbet::mermaid::flowchart
