// Flowchart text to the model. One cursor walks the whole text after the header: statements end at
// a line feed or a semicolon, except inside a quoted label, which may span lines. Names of nodes,
// classes and subgraphs are resolved after the last statement, because any of them may be used
// before it is declared.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "flowchart/model.h"
#include "nimbet/decimal/read.h"
#include "source.h"

namespace nimbet::mermaid::flowchart {
namespace {

// Accepts ASCII letters, digits, the underscore and every byte of 0x80 or above, so a UTF-8 name
// stays whole, whatever its script. A dash or a dot is accepted only by read_id, and only between
// two such bytes.
bool is_id_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         u >= 0x80;
}

// One link as read by link(), before any edge exists; node_statement copies its fields into every
// edge the link makes between two node groups.
struct LinkToken {
  Stroke stroke = Stroke::Solid;
  End start = End::None;
  End end = End::None;
  // 1 for the shortest link; link() clamps the final value to 1..kMaxLinkLength, so "--------->"
  // still gives 10 at most.
  int length = 1;
  std::string label;  // raw, still to be parsed
  // True only when the label has something besides blanks; a blank label makes an edge with an
  // empty Label.
  bool has_label = false;
  // Set only from the "e1@-->" form, and given to the first edge made with this link and no other.
  std::string id;     // "e1@-->"
};

// Both views point into the parser's text, so a Property is valid only while that text lives. The
// key is trimmed; a double-quoted value keeps its quotes.
struct Property {
  std::string_view key;
  std::string_view value;
  std::size_t offset;  // of the key, for messages
};

// '<' and '>' both give an arrow; the callers that read the end after a run reject '<', so '<'
// only counts as a start marker.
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
  // Filled from decimal digits only; each number is checked against the edge count in finish,
  // since edges may be written after the statement.
  std::vector<std::size_t> indices;  // empty: the default of every edge
  StyleOverrides style;
  std::size_t offset = 0;            // of the statement, for a number beyond the last edge
};

// Moved from open_ to closed_ by "end", so closed_ holds subgraphs in closing order, inner ones
// before the ones around them.
struct OpenSubgraph {
  std::size_t index;
  std::size_t offset;                  // of its "subgraph" statement, for a failure to close it
  std::vector<std::string> mentioned;  // ids mentioned inside, in order
};

// Text from the diagram, quoted for a message: at most kQuoted bytes, cut between characters.
class Parser {
 public:
  // Keeps a view of the text and a reference to the theme, so both must outlive the parser; the
  // direction comes from the header and a top-level "direction" statement may replace it.
  Parser(std::string_view text, const DiagramTheme& theme, Direction direction)
      : text_(text), theme_(theme) {
    chart_.direction = direction;
  }

  // Each pass skips blanks and separators, drops a "%%" comment to its line feed, or reads one
  // statement; the loop stops at the first recorded failure. A subgraph still open at the end is
  // reported at the "subgraph" statement of the innermost one. Only a run with no failure reaches
  // finish, which resolves names.
  tl::expected<Flowchart, Failure> run(std::size_t header_end) {
    at_ = header_end;
    while (!failed_) {
      skip_blanks();
      if (at_ >= text_.size()) break;
      const char c = text_[at_];
      if (c == '\n' || c == ';' || c == '\r') {
        ++at_;
        continue;
      }
      // A comment is recognised only where a statement may start; at_statement_end treats "%%" as
      // an end, so it also ends a statement on its line.
      if (text_.substr(at_).starts_with("%%")) {
        skip_line();
        continue;
      }
      statement();
    }
    if (!failed_ && !open_.empty()) {
      const auto& subgraph = open_.back();
      fail_at(subgraph.offset, "unclosed subgraph " + quoted_excerpt(chart_.subgraphs[subgraph.index].id));
    }
    // A failure is returned as it was recorded, without running the resolution step.
    if (failed_) return tl::unexpected(*failed_);
    return finish();
  }

  // The first failure wins; it is placed on the line of the cursor.
  void fail(std::string detail, Error error = Error::Syntax) { fail_at(at_, std::move(detail), error); }

  void fail_at(std::size_t offset, std::string detail, Error error = Error::Syntax) {
    if (failed_) return;
    offset = std::min(offset, text_.size());
    const auto line = 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.begin() +
                                                                   static_cast<std::ptrdiff_t>(offset), '\n'));
    failed_ = Failure{error, line, std::move(detail)};
  }

 private:
  // --- cursor ---------------------------------------------------------------------------------
  void skip_blanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
  }
  // Stops on the line feed without consuming it, so run() skips it as a separator.
  void skip_line() {
    while (at_ < text_.size() && text_[at_] != '\n') ++at_;
  }
  // Consumes the blanks but not the terminator; a carriage return counts as an end as well as a
  // line feed, a semicolon or the start of a "%%" comment.
  bool at_statement_end() {
    skip_blanks();
    return at_ >= text_.size() || text_[at_] == '\n' || text_[at_] == ';' || text_[at_] == '\r' ||
           text_.substr(at_).starts_with("%%");
  }
  // The rest of the statement (to the line feed or semicolon), trimmed.
  std::string_view rest_of_statement() {
    // Stops at a semicolon as well as a line feed, so "direction LR; A-->B" reads only "LR".
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != ';') ++at_;
    return trim(text_.substr(start, at_ - start));
  }
  // The rest of the line, semicolons included (style values never hold a line feed).
  std::string_view rest_of_line() {
    // Used for classDef, style and linkStyle, whose values may hold semicolons:
    // "fill:red;stroke:blue;;" gives "fill:red;stroke:blue".
    const std::size_t start = at_;
    skip_line();
    std::string_view line = trim(text_.substr(start, at_ - start));
    while (!line.empty() && line.back() == ';') line = trim(line.substr(0, line.size() - 1));
    return line;
  }
  // Matches only a whole word, followed by the end of the text, a blank, a line feed, a carriage
  // return, ';', ':' or '{'. So "endpoint" or "classes" fall through to node statements, and the
  // cursor moves only on a match.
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
  // A dash or dot is kept only after the first byte and before another id byte: "a-b" and "a.b"
  // are single ids, while "A-->B" and "A-.->B" stop at "A". Returns an empty view when the cursor
  // is not on an id byte.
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
    // The call's result is either absent (not such a statement), a failure, or a value naming the
    // title or the description, together with how many bytes it spans.
    if (auto acc = accessibility_statement(text_.substr(at_))) {
      if (!*acc) return fail(std::move(acc->error()));
      ((*acc)->title ? chart_.accessible_title : chart_.accessible_description) = std::move((*acc)->value);
      at_ += (*acc)->length;
      return;
    }
    // Keywords are tried in this order; any other text, including a word that only looks like a
    // keyword, is read as a node statement.
    if (keyword("subgraph")) return subgraph();
    if (keyword("end")) {
      if (!at_statement_end()) return fail("unexpected " + quoted_excerpt(excerpt(at_)) + " after \"end\"");
      return close_subgraph();
    }
    if (keyword("direction")) {
      const std::size_t start = at_;
      const std::string_view word = rest_of_statement();
      const auto direction = direction_named(word);
      if (!direction) return fail_at(start, "unknown direction " + quoted_excerpt(word));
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
    // The rest of the line is dropped, including any statement after a semicolon on the same line.
    if (keyword("click")) return skip_line();  // the page is inert: links and callbacks go nowhere
    node_statement();
  }

  // Three forms: a quoted title with no id, "id[title]", or the bare rest of the statement, which
  // is the id only when it is one word. Both limits are checked before anything is read, so the
  // failure lands at the keyword.
  void subgraph() {
    if (open_.size() >= kMaxSubgraphDepth)
      return fail("subgraphs nested more than " + std::to_string(kMaxSubgraphDepth) + " deep", Error::TooLarge);
    if (chart_.subgraphs.size() >= kMaxSubgraphs)
      return fail("more than " + std::to_string(kMaxSubgraphs) + " subgraphs", Error::TooLarge);
    const std::size_t statement_start = at_;
    skip_blanks();
    Subgraph subgraph;
    std::string_view title_source;
    // The closing quote is searched for anywhere after the opening one, so a quoted title may span
    // lines.
    if (at_ < text_.size() && text_[at_] == '"') {
      const auto close = text_.find('"', at_ + 1);
      if (close == std::string_view::npos) return fail("unclosed quotation mark");
      title_source = text_.substr(at_, close + 1 - at_);
      at_ = close + 1;
    } else {
      const std::size_t start = at_;
      const std::string_view id = read_id();
      skip_blanks();
      if (!id.empty() && at_ < text_.size() && text_[at_] == '[') {
        subgraph.id = std::string(id);
        const auto label = bracket_text("[", "]");
        if (!label) return fail("unclosed \"[\"");
        title_source = *label;
      } else {
        // Rewinds so the whole statement is the title: "subgraph My group" gets the title "My
        // group" and a generated id, while "subgraph one" uses "one" for both.
        at_ = start;
        title_source = rest_of_statement();
        if (title_source.empty()) return fail("expected a subgraph name");
        const bool one_word = std::all_of(title_source.begin(), title_source.end(), [](char c) {
          return c != ' ' && c != '\t';
        });
        if (one_word) subgraph.id = std::string(title_source);
      }
    }
    if (!at_statement_end()) return fail("unexpected " + quoted_excerpt(excerpt(at_)) + " after the subgraph's title");
    // The count is taken before the push, so the generated id ends in the subgraph's own index: a
    // third subgraph with no id becomes "subGraph2".
    if (subgraph.id.empty()) subgraph.id = "subGraph" + std::to_string(chart_.subgraphs.size());
    subgraph.title = parse_label(title_source, theme_.group_title_font_size);
    // The innermost open subgraph is the parent; finish builds each parent's list of children from
    // this field.
    if (!open_.empty()) subgraph.parent = open_.back().index;
    chart_.subgraphs.push_back(std::move(subgraph));
    open_.push_back(OpenSubgraph{chart_.subgraphs.size() - 1, statement_start, {}});
  }

  // Moving the entry keeps its list of mentioned ids; the order of closing later decides which
  // subgraph each node joins.
  void close_subgraph() {
    if (open_.empty()) return fail("\"end\" without \"subgraph\"");
    closed_.push_back(std::move(open_.back()));
    open_.pop_back();
  }

  // Splits on commas, trims each part and drops empty ones: "a, ,b," gives {"a","b"} and an empty
  // text gives no ids.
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
    // Unlike class and style, a class definition is stored at once, since later statements and
    // finish only look classes up by name.
    const std::string_view line = rest_of_line();
    // The first blank ends the list of names, so all names of "classDef a,b fill:red" share one
    // parsed style.
    const auto space = line.find_first_of(" \t");
    if (space == std::string_view::npos) return fail("expected \"classDef NAME STYLES\"");
    const StyleOverrides style = parse_style(trim(line.substr(space)));
    for (const auto& name : id_list(line.substr(0, space))) {
      auto existing = std::find_if(chart_.class_defs.begin(), chart_.class_defs.end(),
                                   [&](const auto& def) { return def.first == name; });
      // A name already defined keeps its place in class_defs and has the new properties merged
      // over the old ones.
      if (existing == chart_.class_defs.end())
        chart_.class_defs.emplace_back(name, style);
      else
        existing->second.apply(style);
    }
  }

  void class_statement() {
    const std::string_view line = rest_of_statement();
    // The last blank splits the line, so the id list may hold blanks: "class a, b big" gives ids
    // {"a","b"} and class "big".
    const auto space = line.find_last_of(" \t");
    if (space == std::string_view::npos) return fail("expected \"class IDS NAME\"");
    const auto ids = id_list(line.substr(0, space));
    if (ids.empty()) return fail("expected \"class IDS NAME\"");
    // Kept until finish, because the ids may be nodes or subgraphs written later.
    classes_.push_back(PendingClass{ids, std::string(trim(line.substr(space)))});
  }

  void style_statement() {
    const std::string_view line = rest_of_line();
    const auto space = line.find_first_of(" \t");
    if (space == std::string_view::npos) return fail("expected \"style ID STYLES\"");
    // The id is everything before the first blank; the style applies in finish, where the id is
    // looked up among nodes first and then subgraphs.
    styles_.push_back(PendingStyle{std::string(line.substr(0, space)),
                                   parse_style(trim(line.substr(space)))});
  }

  void link_style() {
    const std::size_t start = at_;
    const std::string_view line = rest_of_line();
    const auto space = line.find_first_of(" \t");
    if (space == std::string_view::npos) return fail_at(start, "expected \"linkStyle INDEXES STYLES\"");
    PendingLinkStyle pending;
    pending.offset = start;
    pending.style = parse_style(trim(line.substr(space)));
    const std::string_view which = line.substr(0, space);
    // "default" is stored as an empty index list, which finish applies to every edge.
    if (which != "default") {
      for (const auto& index : id_list(which)) {
        std::size_t value = 0;
        for (char c : index) {
          // Testing the value before each multiplication bounds it to about ten times kMaxEdges,
          // so a long digit string cannot overflow; "12a" fails on the letter.
          if (c < '0' || c > '9' || value > kMaxEdges) return fail_at(start, "bad link number " + quoted_excerpt(index));
          value = value * 10 + static_cast<std::size_t>(c - '0');
        }
        pending.indices.push_back(value);
      }
      if (pending.indices.empty()) return fail_at(start, "expected \"linkStyle INDEXES STYLES\"");
    }
    link_styles_.push_back(std::move(pending));
  }

  // --- nodes and edges -------------------------------------------------------------------------

  // The text between `open` (at the cursor) and `close`: a quoted string (quotes kept, may span
  // lines) or plain text on one line. Nothing when `close` does not follow.
  std::optional<std::string_view> bracket_text(std::string_view open, std::string_view close) {
    // First tries a quoted label: opening text, blanks, a quote, the next quote wherever it is,
    // blanks, then the closing text. If that shape does not hold, it falls back to plain text,
    // whose closing text must be found on the same line and not right away. "A[]" gives nothing
    // and restores the cursor; "A[ "x" ]" gives "\"x\"" with its quotes.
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
    // The first occurrence of the closing text on the line ends the label.
    const auto found = text_.substr(0, line_end).find(close, start);
    if (found == std::string_view::npos || found == start) {
      at_ = saved;
      return std::nullopt;
    }
    at_ = found + close.size();
    return text_.substr(start, found - start);
  }

  // The text of the line from `offset`, as much as a message quotes.
  std::string_view excerpt(std::size_t offset) const {
    // Quotes at most kMostQuotedBytes plus one bytes, stopping earlier at a line feed or carriage
    // return, then trims.
    offset = std::min(offset, text_.size());
    std::size_t end = offset;
    while (end < text_.size() && end - offset <= kMostQuotedBytes && text_[end] != '\n' && text_[end] != '\r') ++end;
    return trim(text_.substr(offset, end - offset));
  }

  // "@{ shape: diamond, label: "Text" }" after a node's or an edge's id: "key: value" pairs
  // separated by commas or line feeds. Values keep their double quotes (labels need them) and lose
  // their single quotes. Nothing, with the failure recorded, when the block does not parse.
  std::optional<std::vector<Property>> property_block() {
    // The cursor is on "@{". Blanks, commas and line feeds separate pairs, so a block may span
    // lines. "@{ shape: rect, label: "Hi" }" gives the pairs (shape, rect) and (label, "\"Hi\"").
    const std::size_t open = at_;
    at_ += 2;
    std::vector<Property> properties;
    for (;;) {
      while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
                                    text_[at_] == '\r' || text_[at_] == ','))
        ++at_;
      if (at_ >= text_.size()) {
        fail_at(open, "unclosed \"@{\"");
        return std::nullopt;
      }
      if (text_[at_] == '}') {
        ++at_;
        return properties;
      }
      const std::size_t key_start = at_;
      while (at_ < text_.size() && text_[at_] != ':' && text_[at_] != '}' && text_[at_] != '\n' &&
             text_[at_] != ',')
        ++at_;
      // A key that runs into '}', a comma, a line feed or the end of the text before its colon is
      // a failure at the key's start.
      if (at_ >= text_.size() || text_[at_] != ':') {
        fail_at(key_start, "expected \"name: value\" at " + quoted_excerpt(excerpt(key_start)));
        return std::nullopt;
      }
      const std::string_view key = trim(text_.substr(key_start, at_ - key_start));
      ++at_;
      skip_blanks();
      std::string_view value;
      if (at_ < text_.size() && (text_[at_] == '"' || text_[at_] == '\'')) {
        // The value closes at the next quote of the same kind, which may be on a later line.
        const auto close = text_.find(text_[at_], at_ + 1);
        if (close == std::string_view::npos) {
          // Recorded at the cursor, which is still on the opening quote.
          fail("unclosed quotation mark");
          return std::nullopt;
        }
        value = text_.substr(at_, close + 1 - at_);
        if (value.front() == '\'') value = value.substr(1, value.size() - 2);
        at_ = close + 1;
      } else {
        // An unquoted value ends at a comma, a line feed or '}' and is trimmed, so it cannot hold
        // a comma.
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\n' && text_[at_] != '}') ++at_;
        value = trim(text_.substr(start, at_ - start));
      }
      properties.push_back(Property{key, value, key_start});
    }
  }

  // Strips one pair of double quotes only when the value both starts and ends with one; anything
  // else comes back unchanged.
  static std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
  }

  // A size in user units; absent when zero or less, as Mermaid ignores it then.
  std::optional<std::optional<double>> size_value(const Property& property) {
    const std::string_view text = trim(unquoted(property.value));
    const std::optional<double> value = decimal::read_whole(text);
    if (!value) {
      fail_at(property.offset, "bad number " + quoted_excerpt(text) + " for " + quoted_excerpt(property.key));
      return std::nullopt;
    }
    return *value > 0 ? value : std::nullopt;
  }

  // Collects the keys in one pass and settles the shape afterwards, so an icon overrides any
  // "shape" key wherever it was written, and "img" overrides both. Returns false only after
  // recording a failure.
  bool apply_node_properties(Node& node, const std::vector<Property>& properties) {
    std::optional<std::string_view> label_source;
    std::string_view icon, image, form;
    bool has_image = false;
    for (const auto& property : properties) {
      const std::string_view value = unquoted(property.value);
      if (property.key == "shape") {
        const auto shape = shape_named(value);
        if (!shape) {
          fail_at(property.offset, "unknown shape " + quoted_excerpt(value));
          return false;
        }
        node.shape = *shape;
      } else if (property.key == "label") {
        // The raw value is kept, quotes included, so parse_label sees the same text a bracket
        // label would give it.
        label_source = property.value;
      } else if (property.key == "icon") {
        icon = value;
      } else if (property.key == "form") {
        form = value;
      } else if (property.key == "img") {
        image = value;
        has_image = true;
      } else if (property.key == "pos") {
        // Only "t" puts the label on top; any other value clears the flag.
        node.options.label_on_top = value == "t";
      } else if (property.key == "constraint") {
        // Only "on" sets the flag; any other value clears it.
        node.options.keep_aspect = value == "on";
      } else if (property.key == "w" || property.key == "h") {
        const auto size = size_value(property);
        if (!size) return false;
        (property.key == "w" ? node.options.width : node.options.height) = *size;
      }
      // Other keys are Mermaid's too (look, labelType, ...) or unknown; neither changes a still
      // drawing.
    }
    // "square", "circle" and "rounded" pick a framed icon; any other form, or none, gives the
    // plain icon shape.
    if (!icon.empty()) {
      node.shape = form == "square" ? Shape::IconSquare
                   : form == "circle" ? Shape::IconCircle
                   : form == "rounded" ? Shape::IconRounded
                                       : Shape::Icon;
    }
    // The shape becomes Image even when nothing is drawn; the image and its natural size are
    // stored only when inspect_data_image yields a size.
    if (has_image) {
      node.shape = Shape::Image;
      // Only an embedded raster image is drawn: any other address would be a fetch.
      if (const auto natural = inspect_data_image(image)) {
        node.options.image = std::string(image);
        node.options.image_natural = *natural;
      }
    }
    if (label_source) {
      node.label = parse_label(*label_source, theme_.font_size);
    } else if ((!icon.empty() || has_image) && node.label.plain() == node.id) {
      node.label = Label{};  // an icon or image stands for itself until it is given a label
    }
    return true;
  }

  // Unknown keys are ignored, and "animate" is true only for the exact value "true".
  void apply_edge_properties(Edge& edge, const std::vector<Property>& properties) {
    for (const auto& property : properties) {
      const std::string_view value = unquoted(property.value);
      if (property.key == "animate") edge.animate = value == "true";
      else if (property.key == "animation") edge.animation = std::string(value);
      else if (property.key == "curve") edge.curve = std::string(value);
    }
  }

  // "e1@{ ... }" where e1 names an edge written before: the properties go to that edge. Mermaid
  // takes any other id as a node's, so do we.
  bool edge_properties() {
    // Takes the statement only when an id that an earlier edge already took is followed right away
    // by "@{"; otherwise the cursor goes back and false sends the text to the node reader.
    const std::size_t start = at_;
    const std::string_view id = read_id();
    if (id.empty() || !text_.substr(at_).starts_with("@{") || !edge_ids_.contains(id)) return at_ = start, false;
    const auto edge = std::find_if(chart_.edges.begin(), chart_.edges.end(),
                                   [&](const Edge& e) { return e.id == id; });
    // Edge ids are given at most once in node_statement, so the first edge found is the only one
    // with this id.
    if (edge == chart_.edges.end()) return at_ = start, false;
    if (const auto properties = property_block()) apply_edge_properties(*edge, *properties);
    if (!failed_ && !at_statement_end())
      fail("unexpected " + quoted_excerpt(excerpt(at_)) + " after \"@{ ... }\"");
    // True even when the block failed, so node_statement does not read the same text again as
    // nodes.
    return true;
  }

  // Creates the node on its first use and records the mention for the innermost open subgraph
  // before shapes are read. A node takes either a property block or a bracket shape, never both,
  // and the shape and label written last win.
  std::optional<std::size_t> node_reference() {
    const std::string_view id = read_id();
    if (id.empty()) return std::nullopt;
    const std::size_t index = node_index(id);
    // node_index returns 0 when the node limit is hit, so the recorded failure must be checked
    // before the index is used.
    if (failed_) return std::nullopt;
    mention(id);
    Node& node = chart_.nodes[index];
    if (text_.substr(at_).starts_with("@{")) {
      const auto properties = property_block();
      if (!properties || !apply_node_properties(node, *properties)) return std::nullopt;
    } else {
      std::string_view unclosed;
      // An opener that matches but does not close lets later entries try; the failure names the
      // first opener that matched, and only when none of the matching entries closed.
      for (const auto& bracket : kShapeBrackets) {
        if (!text_.substr(at_).starts_with(bracket.open)) continue;
        if (unclosed.empty()) unclosed = bracket.open;
        const std::size_t saved = at_;
        const auto label = bracket_text(bracket.open, bracket.close);
        if (!label) {
          at_ = saved;
          continue;
        }
        node.shape = bracket.shape;
        node.label = parse_label(*label, theme_.font_size);
        unclosed = {};
        break;
      }
      if (!unclosed.empty()) {
        fail("unclosed " + quoted_excerpt(unclosed));
        return std::nullopt;
      }
    }
    // The class goes onto the node at once, with no pending step, since the node already exists.
    if (text_.substr(at_).starts_with(":::")) {
      at_ += 3;
      const std::string_view class_name = read_id();
      if (class_name.empty()) {
        fail("expected a class name after \":::\"");
        return std::nullopt;
      }
      chart_.nodes[index].classes.emplace_back(class_name);
    }
    return index;
  }

  // Reads "A & B & C" with blanks allowed around each '&'; any failing reference empties the whole
  // group, which the caller reports.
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
        // The dotted close was found as ".-", so the byte after the dots is the dash.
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
      // An empty label, as in "-- -->", is not a labelled link.
      if (q == start) return std::nullopt;
      link.label = std::string(text_.substr(start, q - start));
      // The raw text keeps its blanks; only the test for emptiness trims it.
      link.has_label = !trim(link.label).empty();
      at_ = after;
      return link;
    }
    return std::nullopt;
  }

  // Reads an optional "e1@" edge id, an optional start marker, then the line. Examples: "-->"
  // arrow of length 1; "---->" length 3; "---" open, length 1; "----" length 2; "==>" thick arrow;
  // "~~~" invisible, length 1; "-.->" dotted arrow, length 1; "<-->" arrows at both ends. A
  // following "|text|" label replaces any label written inside the link.
  std::optional<LinkToken> link() {
    skip_blanks();
    const std::size_t saved = at_;
    LinkToken link;
    // An edge's own id, written against its link: "A e1@--> B".
    if (const std::string_view id = read_id(); !id.empty() && at_ + 1 < text_.size() &&
                                                text_[at_] == '@' && text_[at_ + 1] != '{') {
      link.id = std::string(id);
      ++at_;
      skip_blanks();
    } else {
      at_ = saved;
    }
    auto next_is = [&](std::size_t offset, std::string_view chars) {
      return at_ + offset < text_.size() && chars.find(text_[at_ + offset]) != std::string_view::npos;
    };
    // A start marker counts only when a dash or '=' follows, so "A o--> B" starts with a circle.
    if (next_is(0, "<xo") && next_is(1, "-=")) {
      link.start = end_marker(text_[at_]);
      ++at_;
    }
    if (at_ >= text_.size()) return std::nullopt;
    const char c = text_[at_];
    if (c == '~') {
      std::size_t run = 0;
      while (at_ < text_.size() && text_[at_] == '~') ++at_, ++run;
      // Every rejection restores the cursor, so the caller quotes the text from where the link
      // began.
      if (run < 3) return at_ = saved, std::nullopt;
      link.stroke = Stroke::Invisible;
      // An invisible link drops any start marker read before it.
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
      // The closing bar must come before the next line feed, or the whole link is rejected.
      if (close == std::string_view::npos || (line_end != std::string_view::npos && line_end < close))
        return at_ = saved, std::nullopt;
      link.label = std::string(text_.substr(at_ + 1, close - at_ - 1));
      link.has_label = !trim(link.label).empty();
      at_ = close + 1;
    }
    link.length = std::clamp(link.length, 1, kMaxLinkLength);
    return link;
  }

  // Handles chains: "A --> B & C --> D" links A to B and to C, then B and C to D, because each
  // target group becomes the next source group. "A & B --> C & D" makes four edges in the order
  // A→C, A→D, B→C, B→D.
  void node_statement() {
    if (edge_properties()) return;
    const std::size_t start = at_;
    auto from = node_group();
    if (from.empty()) {
      if (!failed_) fail_at(start, "unknown statement " + quoted_excerpt(excerpt(start)));
      return;
    }
    while (!failed_ && !at_statement_end()) {
      const std::size_t link_start = at_;
      const auto token = link();
      if (!token) return fail("unexpected " + quoted_excerpt(excerpt(link_start)));
      const std::size_t target_start = at_;
      auto to = node_group();
      if (to.empty()) {
        if (!failed_)
          fail_at(target_start, "expected a node after " +
                              quoted_excerpt(trim(text_.substr(link_start, target_start - link_start))));
        return;
      }
      // The label is parsed once per link and copied into each edge it makes.
      const Label label = token->has_label ? parse_label(token->label, theme_.label_font_size) : Label{};
      for (const auto source : from) {
        for (const auto target : to) {
          // Checked before each edge, so a statement may stop part of the way through its edges
          // with a failure.
          if (chart_.edges.size() >= kMaxEdges)
            return fail("more than " + std::to_string(kMaxEdges) + " links", Error::TooLarge);
          Edge edge;
          edge.from = Endpoint{false, source};
          edge.to = Endpoint{false, target};
          edge.label = label;
          edge.stroke = token->stroke;
          edge.start = token->start;
          edge.end = token->end;
          edge.length = token->length;
          // Only the first edge made with an id gets it, and an id already in use is not given
          // again: "A & B e1@--> C" names only A→C.
          if (!token->id.empty() && !edge_ids_.contains(token->id)) {
            edge.id = token->id;
            edge_ids_.insert(token->id);
          }
          chart_.edges.push_back(std::move(edge));
        }
      }
      from = std::move(to);
    }
  }

  // Returns an existing index or appends a node whose label is its id. At the limit it records a
  // failure and returns 0, which callers must not use.
  std::size_t node_index(std::string_view id) {
    const auto found = index_.find(id);
    if (found != index_.end()) return found->second;
    if (chart_.nodes.size() >= kMaxNodes) {
      fail("more than " + std::to_string(kMaxNodes) + " nodes", Error::TooLarge);
      return 0;
    }
    Node node;
    node.id = std::string(id);
    node.label = plain_label(id);
    chart_.nodes.push_back(std::move(node));
    index_.emplace(std::string(id), chart_.nodes.size() - 1);
    return chart_.nodes.size() - 1;
  }

  // Only the innermost open subgraph records the id, and duplicates are kept; finish places each
  // node once.
  void mention(std::string_view id) {
    if (!open_.empty()) open_.back().mentioned.emplace_back(id);
  }

  // --- resolution ------------------------------------------------------------------------------
  tl::expected<Flowchart, Failure> finish() {
    // Ids that name a subgraph are the subgraph wherever they are used, never a node of their own.
    std::map<std::string, std::size_t, std::less<>> subgraph_index;
    // With a duplicate subgraph id, emplace keeps the first subgraph.
    for (std::size_t i = 0; i < chart_.subgraphs.size(); ++i)
      subgraph_index.emplace(chart_.subgraphs[i].id, i);
    // Nodes whose id names a subgraph are dropped and the rest are packed in their old order.
    // Every old index ends up in exactly one of the two maps, so each edge end is rewritten as a
    // subgraph end or a new node index.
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
    // A fork bar lies across the flow: upright when the flow runs left or right.
    const bool sideways = chart_.direction == Direction::LeftRight || chart_.direction == Direction::RightLeft;
    // Sideways flows give forks a fixed width and height; otherwise both are cleared, so a fork's
    // own "w" or "h" never survives.
    for (auto& node : chart_.nodes) {
      if (node.shape != Shape::Fork) continue;
      node.options.width = sideways ? std::optional<double>(10.0) : std::nullopt;
      node.options.height = sideways ? std::optional<double>(70.0) : std::nullopt;
    }
    std::map<std::string, std::size_t, std::less<>> node_by_id;
    for (std::size_t i = 0; i < chart_.nodes.size(); ++i) node_by_id.emplace(chart_.nodes[i].id, i);

    // A node belongs to the first subgraph to close that mentions it; inner subgraphs close first.
    std::vector<bool> placed(chart_.nodes.size(), false);
    // Inner subgraphs close first, so a node mentioned in an inner one and again in its parent
    // joins only the inner one. Nodes never mentioned inside a subgraph stay at the top level, and
    // mentioned ids that are subgraphs are skipped.
    for (const auto& closed : closed_) {
      for (const auto& id : closed.mentioned) {
        const auto node = node_by_id.find(id);
        if (node == node_by_id.end() || placed[node->second]) continue;
        placed[node->second] = true;
        chart_.subgraphs[closed.index].nodes.push_back(node->second);
      }
    }
    // Children are added in index order, so each parent lists them in the order their "subgraph"
    // statements appear.
    for (std::size_t i = 0; i < chart_.subgraphs.size(); ++i)
      if (const auto parent = chart_.subgraphs[i].parent) chart_.subgraphs[*parent].subgraphs.push_back(i);

    // An id is looked up among nodes first and then subgraphs; an id that is neither is ignored.
    for (const auto& pending : classes_) {
      for (const auto& id : pending.ids) {
        if (const auto node = node_by_id.find(id); node != node_by_id.end())
          chart_.nodes[node->second].classes.push_back(pending.class_name);
        else if (const auto sub = subgraph_index.find(id); sub != subgraph_index.end())
          chart_.subgraphs[sub->second].classes.push_back(pending.class_name);
      }
    }
    // Styles apply in statement order, so a later "style" for the same id overrides earlier
    // properties.
    for (const auto& pending : styles_) {
      if (const auto node = node_by_id.find(pending.id); node != node_by_id.end())
        chart_.nodes[node->second].style.apply(pending.style);
      else if (const auto sub = subgraph_index.find(pending.id); sub != subgraph_index.end())
        chart_.subgraphs[sub->second].style.apply(pending.style);
    }
    for (const auto& pending : link_styles_) {
      // The default goes under each edge's own style, so properties already set by an earlier
      // numbered linkStyle keep priority.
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
        if (index >= chart_.edges.size()) {
          fail_at(pending.offset, "no link number " + std::to_string(index) + " for \"linkStyle\"");
          return tl::unexpected(*failed_);
        }
        chart_.edges[index].style.apply(pending.style);
      }
    }
    return std::move(chart_);
  }

  // Upper bound for a link's length, applied by the clamp at the end of link().
  static constexpr int kMaxLinkLength = 10;

  // The whole source, header included, so offsets and counted lines match the source.
  std::string_view text_;
  const DiagramTheme& theme_;
  std::size_t at_ = 0;
  std::optional<Failure> failed_;
  Flowchart chart_;
  // Node id to index before finish; std::less<> allows lookups by string_view.
  std::map<std::string, std::size_t, std::less<>> index_;
  // Ids already given to an edge, so each id names one edge and "e1@{" can tell an edge from a
  // node.
  std::set<std::string, std::less<>> edge_ids_;
  std::vector<OpenSubgraph> open_;
  std::vector<OpenSubgraph> closed_;
  std::vector<PendingClass> classes_;
  std::vector<PendingStyle> styles_;
  std::vector<PendingLinkStyle> link_styles_;
};

}  // namespace

// Linear search; the first definition of the name wins, and the pointer is valid only while
// class_defs is not changed.
const StyleOverrides* Flowchart::class_def(std::string_view name) const {
  for (const auto& [def_name, style] : class_defs)
    if (def_name == name) return &style;
  return nullptr;
}

// header_offset gives the start of the header word or nothing. The word ends at a blank, line
// feed, carriage return or semicolon, and only "graph", "flowchart" and "flowchart-elk" are
// accepted. An optional direction word follows, defaulting to TopBottom. Header failures carry the
// header's line, and the parser starts right after the direction word.
tl::expected<Flowchart, Failure> parse(std::string_view source, const DiagramTheme& theme) {
  const auto offset = header_offset(source);
  if (!offset) return tl::unexpected(Error::NoDiagram);
  // The header: "graph" or "flowchart" (any suffix such as "-elk"), then an optional direction.
  std::size_t at = *offset;
  while (at < source.size() && source[at] != ' ' && source[at] != '\t' && source[at] != '\n' &&
         source[at] != '\r' && source[at] != ';')
    ++at;
  const std::string_view word = source.substr(*offset, at - *offset);
  // 1 plus the line feeds before the header, so any text before it is counted in the line number.
  const auto header_line = 1 + static_cast<std::size_t>(std::count(source.begin(), source.begin() +
                                                                   static_cast<std::ptrdiff_t>(*offset), '\n'));
  if (word != "graph" && word != "flowchart" && word != "flowchart-elk")
    return tl::unexpected(Failure{Error::Syntax, header_line, "unknown header " + quoted_excerpt(word)});
  while (at < source.size() && (source[at] == ' ' || source[at] == '\t')) ++at;
  Direction direction = Direction::TopBottom;
  const std::size_t direction_start = at;
  while (at < source.size() && source[at] != ' ' && source[at] != '\t' && source[at] != '\n' &&
         source[at] != '\r' && source[at] != ';')
    ++at;
  const std::string_view direction_word = source.substr(direction_start, at - direction_start);
  if (!direction_word.empty()) {
    const auto named = direction_named(direction_word);
    // An unknown word here is a failure rather than the first statement, so a header line holding
    // a statement must not put it right after the header word.
    if (!named)
      return tl::unexpected(Failure{Error::Syntax, header_line, "unknown direction " + quoted_excerpt(direction_word)});
    direction = *named;
  }
  Parser parser(source, theme, direction);
  return parser.run(at);
}

}  // namespace nimbet::mermaid::flowchart
