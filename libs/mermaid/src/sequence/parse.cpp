// Sequence diagram text: after the header, one statement per line or per ";"-separated piece.
// Keywords are case-insensitive, "#" and "%%" start a comment (except where "#" begins an entity
// code such as "#9829;"), and a message is "From ARROW [+|-] To : text".
#include <algorithm>
#include <array>
#include <cctype>

#include "sequence/model.h"
#include "style.h"
#include "text.h"

namespace nimbet::mermaid::sequence {
namespace {

// Turns sequence diagram text into a Diagram. Parser::run takes the header from the
// StatementReader, then either lets the reader handle a line itself or splits the line with
// statements_of and dispatches each piece by its first keyword, falling back to a message. A
// participant is added the first time it is mentioned anywhere, so the order of first mentions is
// the column order. While reading, the parser keeps a stack of open blocks, whether a box is open,
// each participant's activation depth, the autonumber counter and at most one create or destroy
// waiting for its message. The first error ends parsing, and after the last line an unclosed box,
// an unclosed block or a pending create or destroy fails, in that order.
bool ascii_equal_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Horizontal white space only; '\n' is not among these characters.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// `word`, in any case, at the start of `text` and followed by white space or the end; `text`
// becomes what follows, trimmed.
bool take_word(std::string_view& text, std::string_view word) {
  // An exact match takes the whole text and leaves it empty. Otherwise "Note over A" with "note"
  // leaves "over A", while "activatex" is not taken as "activate".
  if (ascii_equal_ci(text, word)) {
    text = {};
    return true;
  }
  if (text.size() < word.size() || !ascii_equal_ci(text.substr(0, word.size()), word)) return false;
  if (text.size() > word.size() && !is_space(text[word.size()])) return false;
  text = trim(text.substr(word.size()));
  return true;
}

// Whether an entity code ("#quot;", "#9829;") begins at `at`, which holds a '#'.
bool entity_at(std::string_view text, std::size_t at) {
  std::size_t end = at + 1;
  while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) ++end;
  // At least one letter or digit must follow the '#', and a ';' must close them: "#9829;" counts,
  // while "#abc" and "# x" do not.
  return end > at + 1 && end < text.size() && text[end] == ';';
}

// The statements of a line: cut at a comment, split at semicolons outside entity codes.
std::vector<std::string_view> statements_of(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= line.size(); ++at) {
    const bool end = at == line.size();
    const char c = end ? '\0' : line[at];
    if (!end && c == '#' && entity_at(line, at)) {
      // Jumps to the entity's ';', which entity_at found, so it neither splits the statement nor
      // starts a comment; the loop's ++at then steps past it.
      at = line.find(';', at);
      continue;
    }
    // A '#' that does not begin an entity starts a comment, and so does "%%"; a single '%' is
    // plain text.
    const bool comment = !end && ((c == '#') || (c == '%' && at + 1 < line.size() && line[at + 1] == '%'));
    if (end || comment || c == ';') {
      const auto piece = trim(line.substr(start, at - start));
      // Empty pieces are dropped, so "A->>B: hi;;" yields one statement and a line holding only a
      // comment yields none.
      if (!piece.empty()) out.push_back(piece);
      if (end || comment) break;
      start = at + 1;
    }
  }
  return out;
}

// "<br>", "<br/>" and "<br />" in any case break lines; "wrap:" and "nowrap:" in front are
// Mermaid's wrapping switches, which this drawing does not need.
std::vector<std::string> text_lines(std::string_view text) {
  text = trim(text);
  // At most one prefix is stripped, matched in any case.
  for (std::string_view prefix : {":wrap:", ":nowrap:", "wrap:", "nowrap:"})
    if (text.size() >= prefix.size() && ascii_equal_ci(text.substr(0, prefix.size()), prefix)) {
      text = trim(text.substr(prefix.size()));
      break;
    }
  // Line breaks are looked for in the decoded text.
  const std::string decoded = decode_entities(text);
  std::vector<std::string> lines;
  std::string current;
  std::size_t at = 0;
  while (at < decoded.size()) {
    // A break is '<' and then "br" in any case, with spaces and one '/' allowed before '>': "<BR
    // />" breaks a line, while "<brx>" stays as text.
    if (decoded[at] == '<' && at + 3 < decoded.size() && ascii_equal_ci(std::string_view(decoded).substr(at + 1, 2), "br")) {
      std::size_t close = at + 3;
      while (close < decoded.size() && is_space(decoded[close])) ++close;
      if (close < decoded.size() && decoded[close] == '/') ++close;
      if (close < decoded.size() && decoded[close] == '>') {
        lines.push_back(std::string(trim(current)));
        current.clear();
        at = close + 1;
        continue;
      }
    }
    current += decoded[at++];
  }
  // A blank text gives no lines at all, but a trailing break keeps its empty last line: "a<br>"
  // gives "a" and "".
  if (!trim(current).empty() || !lines.empty()) lines.push_back(std::string(trim(current)));
  return lines;
}

// One arrow token and the style it gives a message: a dotted line, the kind of head, and whether
// it points both ways.
struct Arrow {
  std::string_view token;
  bool dotted;
  Head head;
  bool both_ways;
};

// Longest first, so that "-->>" is not read as "-->" followed by ">".
constexpr std::array<Arrow, 10> kArrows{{
    {"<<-->>", true, Head::Arrow, true},
    {"<<->>", false, Head::Arrow, true},
    {"-->>", true, Head::Arrow, false},
    {"->>", false, Head::Arrow, false},
    {"-->", true, Head::None, false},
    {"--x", true, Head::Cross, false},
    {"--)", true, Head::Open, false},
    {"->", false, Head::None, false},
    {"-x", false, Head::Cross, false},
    {"-)", false, Head::Open, false},
}};

// Returns the first table entry that starts at `at`; because of the table's order, that is the
// longest token there.
const Arrow* arrow_at(std::string_view text, std::size_t at) {
  for (const auto& arrow : kArrows)
    if (text.substr(at).starts_with(arrow.token)) return &arrow;
  return nullptr;
}

// None of these characters may appear in a name, and an empty name is refused.
bool valid_name(std::string_view name) {
  return !name.empty() && name.find_first_of("<>:,;@") == std::string_view::npos;
}

// The match ignores case; any other word, an empty one included, gives nullopt.
std::optional<ParticipantType> type_named(std::string_view name) {
  static constexpr std::pair<std::string_view, ParticipantType> kTypes[] = {
      {"participant", ParticipantType::Participant}, {"actor", ParticipantType::Actor},
      {"boundary", ParticipantType::Boundary},       {"control", ParticipantType::Control},
      {"entity", ParticipantType::Entity},           {"database", ParticipantType::Database},
      {"collections", ParticipantType::Collections}, {"queue", ParticipantType::Queue},
  };
  for (const auto& [word, type] : kTypes)
    if (ascii_equal_ci(name, word)) return type;
  return std::nullopt;
}

// An open block and the line it was opened on, used for the unclosed-block error.
struct OpenBlock {
  BlockKind kind;
  std::size_t line;
};

class Parser {
 public:
  explicit Parser(std::string_view source) : reader_(source) {}

  tl::expected<Diagram, Failure> run() {
    const auto header = reader_.next();
    // Text with no line at all is NoDiagram rather than a syntax failure.
    if (!header) return tl::unexpected(Error::NoDiagram);
    std::string_view rest = header->text;
    if (!take_word(rest, "sequenceDiagram"))
      return tl::unexpected(reader_.failure(*header, "expected \"sequenceDiagram\""));
    // Anything after the header other than a comment is an error; a comment alone yields no
    // statements.
    if (!statements_of(rest).empty())
      return tl::unexpected(reader_.failure(*header, "unexpected \"" + std::string(rest) + "\" after sequenceDiagram"));

    while (auto line = reader_.next()) {
      line_ = *line;
      // A line the reader recognises is handled there, writing into diagram_.accessibility, and if
      // it fails, parsing ends.
      if (const auto shared = reader_.shared_statement(*line, diagram_.accessibility)) {
        if (!*shared) return tl::unexpected(shared->error());
        continue;
      }
      for (const auto statement : statements_of(line->text)) {
        if (auto done = this->statement(statement); !done) return tl::unexpected(done.error());
      }
    }
    // Checked in this order, so an open box is reported before open blocks, and the innermost
    // block is the one named.
    if (in_box_) return tl::unexpected(Failure{Error::Syntax, box_line_, "box is never closed by \"end\""});
    if (!blocks_.empty())
      return tl::unexpected(Failure{Error::Syntax, blocks_.back().line,
                                    std::string(block_name(blocks_.back().kind)) + " is never closed by \"end\""});
    if (pending_)
      return tl::unexpected(Failure{Error::Syntax, pending_line_,
                                    "no message follows the creation or destruction of \"" +
                                        diagram_.participants[*pending_].id + "\""});
    return std::move(diagram_);
  }

 private:
  using Result = tl::expected<void, Failure>;

  // The failure is reported at line_, the line being read.
  Failure fail(std::string what) const { return StatementReader::failure(line_, std::move(what)); }

  // Returns the index of an existing id, or else adds a participant whose one-line label is the
  // id; this is how a first mention, even in a message or note, fixes a column.
  tl::expected<std::size_t, Failure> participant(std::string_view id) {
    for (std::size_t i = 0; i < diagram_.participants.size(); ++i)
      if (diagram_.participants[i].id == id) return i;
    if (!valid_name(id)) return tl::unexpected(fail("invalid participant name \"" + std::string(id) + "\""));
    // A new participant beyond 200 fails as TooLarge, while existing ones are still found.
    if (diagram_.participants.size() == kMaxParticipants) return tl::unexpected(Failure{Error::TooLarge, line_.number, "too many participants"});
    Participant p;
    p.id = std::string(id);
    p.label = {p.id};
    diagram_.participants.push_back(std::move(p));
    return diagram_.participants.size() - 1;
  }

  Result push(Event event) {
    // The event beyond 100,000 fails as TooLarge.
    if (diagram_.events.size() == kMaxEvents) return tl::unexpected(Failure{Error::TooLarge, line_.number, "too many statements"});
    diagram_.events.push_back(std::move(event));
    return {};
  }

  Result statement(std::string_view text) {
    std::string_view rest = text;
    // Inside a box, only participant and actor declarations and the box's "end" are allowed; "end"
    // here always closes the box, since no block can be opened while a box is open.
    if (in_box_) {
      if (ascii_equal_ci(rest, "end")) {
        in_box_ = false;
        return {};
      }
      if (take_word(rest, "participant")) return declare(rest, ParticipantType::Participant, false);
      if (take_word(rest, "actor")) return declare(rest, ParticipantType::Actor, false);
      return tl::unexpected(fail("only participants may be declared inside a box, found \"" + std::string(text) + "\""));
    }
    if (take_word(rest, "participant")) return declare(rest, ParticipantType::Participant, false);
    if (take_word(rest, "actor")) return declare(rest, ParticipantType::Actor, false);
    // create must be followed by a declaration, and it binds the participant to the next message.
    if (take_word(rest, "create")) {
      if (take_word(rest, "participant")) return declare(rest, ParticipantType::Participant, true);
      if (take_word(rest, "actor")) return declare(rest, ParticipantType::Actor, true);
      return tl::unexpected(fail("expected \"participant\" or \"actor\" after create"));
    }
    if (take_word(rest, "destroy")) return destroy(rest);
    if (take_word(rest, "box")) return box(rest);
    if (take_word(rest, "autonumber")) return autonumber(rest);
    if (take_word(rest, "activate")) return activation(rest, true);
    if (take_word(rest, "deactivate")) return activation(rest, false);
    if (take_word(rest, "note")) return note(rest);
    if (take_word(rest, "title")) {
      diagram_.title = std::string(rest);
      return {};
    }
    // "title:" with the colon attached also sets the title, but only when more text follows the
    // colon.
    if (rest.size() > 6 && ascii_equal_ci(rest.substr(0, 6), "title:")) {
      diagram_.title = std::string(trim(rest.substr(6)));
      return {};
    }
    // The page is inert: menus and properties of participants are read and left out.
    for (std::string_view word : {"links", "link", "properties", "details"}) {
      std::string_view after = rest;
      if (take_word(after, word) && after.find(':') != std::string_view::npos) {
        const auto name = trim(after.substr(0, after.find(':')));
        return participant(name).map([](std::size_t) {});
      }
    }
    if (ascii_equal_ci(rest, "end")) return close_block();
    // par_over opens a par block. A keyword must be followed by white space or end the statement,
    // so "loopy" is not a loop.
    static constexpr std::pair<std::string_view, BlockKind> kBlocks[] = {
        {"loop", BlockKind::Loop}, {"alt", BlockKind::Alt},   {"opt", BlockKind::Opt},
        {"par_over", BlockKind::Par}, {"par", BlockKind::Par}, {"critical", BlockKind::Critical},
        {"break", BlockKind::Break}, {"rect", BlockKind::Rect},
    };
    for (const auto& [word, kind] : kBlocks)
      if (take_word(rest, word)) return open_block(kind, rest);
    // Each section word belongs to one block kind: else to alt, and to par, option to critical.
    static constexpr std::pair<std::string_view, BlockKind> kSections[] = {
        {"else", BlockKind::Alt}, {"and", BlockKind::Par}, {"option", BlockKind::Critical}};
    for (const auto& [word, kind] : kSections)
      if (take_word(rest, word)) return section(word, kind, rest);
    // Any statement not recognised above is tried as a message.
    return message(text);
  }

  // Accepts "id", "id as Alias", "id@{ ... }" and "id@{ ... } as Alias"; declaring an existing id
  // again updates its type and label.
  Result declare(std::string_view rest, ParticipantType type, bool create) {
    std::string_view id;
    std::optional<std::string_view> alias;
    std::optional<ParticipantType> configured;
    if (const auto at = rest.find("@{"); at != std::string_view::npos) {
      id = trim(rest.substr(0, at));
      const auto close = rest.find('}', at);
      if (close == std::string_view::npos) return tl::unexpected(fail("\"@{\" without its closing \"}\""));
      const std::string_view config = rest.substr(at + 2, close - at - 2);
      // The first "type" inside the braces is the key: in @{ "type": "database" } the quote after
      // it is skipped, then the ':' and the opening quote, and the letters "database" are taken.
      if (const auto key = config.find("type"); key != std::string_view::npos) {
        std::string_view value = config.substr(key + 4);
        if (!value.empty() && value.front() == '"') value.remove_prefix(1);
        value = trim(value);
        if (value.empty() || value.front() != ':') return tl::unexpected(fail("expected \":\" after \"type\""));
        value = trim(value.substr(1));
        if (!value.empty() && value.front() == '"') value.remove_prefix(1);
        std::size_t end = 0;
        while (end < value.size() && std::isalpha(static_cast<unsigned char>(value[end]))) ++end;
        configured = type_named(value.substr(0, end));
        if (!configured) return tl::unexpected(fail("unknown participant type \"" + std::string(value.substr(0, end)) + "\""));
      }
      rest = trim(rest.substr(close + 1));
      if (!rest.empty()) {
        if (!take_word(rest, "as")) return tl::unexpected(fail("unexpected \"" + std::string(rest) + "\" after the participant"));
        alias = rest;
      }
    } else {
      // Without braces, the first word is the id only when "as" follows it; otherwise the whole
      // rest is the id, so "participant Big Service" names "Big Service".
      std::size_t space = 0;
      while (space < rest.size() && !is_space(rest[space])) ++space;
      std::string_view after = trim(rest.substr(space));
      if (take_word(after, "as")) {
        id = rest.substr(0, space);
        alias = after;
      } else {
        id = rest;
      }
    }
    if (!valid_name(id)) return tl::unexpected(fail("invalid participant name \"" + std::string(id) + "\""));
    bool existed = false;
    for (const auto& p : diagram_.participants) existed = existed || p.id == id;
    // A created participant must be new: any earlier mention, even inside a message, has already
    // made it exist.
    if (create && existed) return tl::unexpected(fail("\"" + std::string(id) + "\" exists before it is created"));
    const auto index = participant(id);
    if (!index) return tl::unexpected(index.error());
    auto& p = diagram_.participants[*index];
    // A type given in braces wins over the keyword, so "participant X@{type: actor}" makes an
    // actor.
    p.type = configured.value_or(type);
    // A blank alias keeps the id as the label.
    if (alias && !trim(*alias).empty()) p.label = text_lines(*alias);
    // Only a participant not yet in a box joins the open box, which is the last one in
    // diagram_.boxes.
    if (in_box_ && !p.box) p.box = diagram_.boxes.size() - 1;
    if (create) return expect_message(*index, true);
    return {};
  }

  // A created participant appears, and a destroyed one ends, at the next message, which must
  // involve it.
  Result expect_message(std::size_t index, bool created) {
    // Only one create or destroy may wait at a time; a second one before any message fails.
    if (pending_) return tl::unexpected(fail("no message follows the creation or destruction of \"" + diagram_.participants[*pending_].id + "\""));
    pending_ = index;
    pending_created_ = created;
    pending_line_ = line_.number;
    return {};
  }

  Result destroy(std::string_view name) {
    const auto index = participant(name);
    if (!index) return tl::unexpected(index.error());
    if (diagram_.participants[*index].destroyed_by) return tl::unexpected(fail("\"" + std::string(name) + "\" is destroyed twice"));
    return expect_message(*index, false);
  }

  Result box(std::string_view rest) {
    if (!blocks_.empty()) return tl::unexpected(fail("a box cannot stand inside a block"));
    Box b;
    // The first word, or an rgb()/rgba()/hsl() call, is the colour when it is one.
    std::size_t end = 0;
    // When a '(' comes before the first space or tab, the colour word runs to the first ')', so
    // "rgb(10, 20, 30) Team" takes "rgb(10, 20, 30)"; otherwise it is the first word.
    if (const auto paren = rest.find('('); paren != std::string_view::npos &&
        rest.find_first_of(" \t") > paren) {
      end = rest.find(')');
      end = end == std::string_view::npos ? rest.size() : end + 1;
    } else {
      while (end < rest.size() && !is_space(rest[end])) ++end;
    }
    const auto word = rest.substr(0, end);
    // When the word is no colour, the whole text, first word included, becomes the title: "box
    // Team A" is titled "Team A".
    if (const auto color = parse_css_color(word); color && !word.empty()) {
      b.color = *color;
      // A colour with alpha 0 is stored as no colour.
      if (b.color->a == 0) b.color.reset();
      rest = trim(rest.substr(end));
    }
    b.title = decode_entities(rest);
    diagram_.boxes.push_back(std::move(b));
    in_box_ = true;
    box_line_ = line_.number;
    return {};
  }

  Result autonumber(std::string_view rest) {
    // "off" stops numbering but keeps the counter, so a later bare "autonumber" resumes from it;
    // giving a start and step resets both.
    if (ascii_equal_ci(rest, "off")) {
      numbering_ = false;
      return {};
    }
    numbering_ = true;
    if (rest.empty()) return {};
    std::string_view first = rest, second;
    if (const auto space = rest.find_first_of(" \t"); space != std::string_view::npos) {
      first = rest.substr(0, space);
      second = trim(rest.substr(space));
    }
    const auto number = [](std::string_view t) -> std::optional<long long> {
      // At most 12 digits keep v below 10^12, well inside long long; signs and any other character
      // are refused.
      if (t.empty() || t.size() > 12) return std::nullopt;
      long long v = 0;
      for (char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
      }
      return v;
    };
    const auto start = number(first);
    // A missing step is 1: "autonumber 10 5" numbers 10, 15, 20, while "autonumber 10" numbers 10,
    // 11, 12.
    const auto step = second.empty() ? std::optional<long long>(1) : number(second);
    if (!start || !step) return tl::unexpected(fail("expected \"autonumber [start [step]]\" or \"autonumber off\""));
    next_number_ = *start;
    step_ = *step;
    return {};
  }

  Result activation(std::string_view name, bool on) {
    const auto index = participant(name);
    if (!index) return tl::unexpected(index.error());
    return activate(*index, on);
  }

  Result activate(std::size_t index, bool on) {
    // Participants can be added after the last activation, so the depth table is first grown to
    // the current participant count.
    if (active_.size() < diagram_.participants.size()) active_.resize(diagram_.participants.size());
    if (on) {
      ++active_[index];
    } else {
      // Depth is tracked here, so an unmatched deactivate is an error, whether it comes from the
      // keyword or from a '-' on a message.
      if (active_[index] == 0)
        return tl::unexpected(fail("\"" + diagram_.participants[index].id + "\" is deactivated while it is not active"));
      --active_[index];
    }
    Event event;
    event.type = on ? Event::Type::Activate : Event::Type::Deactivate;
    event.from = event.to = index;
    return push(std::move(event));
  }

  // Accepts "over A", "over A, B", "left of A" and "right of A", each followed by ':' and the
  // text.
  Result note(std::string_view rest) {
    Event event;
    event.type = Event::Type::Note;
    if (take_word(rest, "over")) {
      event.placement = NotePlacement::Over;
    } else if (take_word(rest, "left")) {
      if (!take_word(rest, "of")) return tl::unexpected(fail("expected \"left of\""));
      event.placement = NotePlacement::LeftOf;
    } else if (take_word(rest, "right")) {
      if (!take_word(rest, "of")) return tl::unexpected(fail("expected \"right of\""));
      event.placement = NotePlacement::RightOf;
    } else {
      return tl::unexpected(fail("expected \"left of\", \"right of\" or \"over\" after Note"));
    }
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return tl::unexpected(fail("expected \":\" and the note's text"));
    std::string_view names = trim(rest.substr(0, colon));
    std::string_view second;
    if (const auto comma = names.find(','); comma != std::string_view::npos) {
      if (event.placement != NotePlacement::Over) return tl::unexpected(fail("only a note over may span two participants"));
      second = trim(names.substr(comma + 1));
      names = trim(names.substr(0, comma));
    }
    const auto first = participant(names);
    if (!first) return tl::unexpected(first.error());
    std::size_t last = *first;
    if (!second.empty()) {
      const auto other = participant(second);
      if (!other) return tl::unexpected(other.error());
      last = *other;
    }
    // The two names may come in either order; from and to are stored lowest first.
    event.from = std::min(*first, last);
    event.to = std::max(*first, last);
    event.text = text_lines(rest.substr(colon + 1));
    return push(std::move(event));
  }

  Result open_block(BlockKind kind, std::string_view rest) {
    // A block nested beyond 50 fails as TooLarge.
    if (blocks_.size() == kMaxNesting) return tl::unexpected(Failure{Error::TooLarge, line_.number, "blocks nested too deep"});
    Event event;
    event.type = Event::Type::BlockStart;
    event.block = kind;
    // rect takes a colour instead of a condition, and a colour that does not parse is an error.
    if (kind == BlockKind::Rect) {
      const auto color = parse_css_color(rest);
      if (!color) return tl::unexpected(fail("rect needs a colour, found \"" + std::string(rest) + "\""));
      event.color = *color;
    } else {
      event.text = text_lines(rest);
    }
    blocks_.push_back(OpenBlock{kind, line_.number});
    return push(std::move(event));
  }

  Result section(std::string_view word, BlockKind kind, std::string_view rest) {
    // Only the innermost block is checked, so an else inside a loop inside an alt fails.
    if (blocks_.empty() || blocks_.back().kind != kind)
      return tl::unexpected(fail("\"" + std::string(word) + "\" outside " + std::string(block_name(kind))));
    Event event;
    event.type = Event::Type::Section;
    event.block = kind;
    event.text = text_lines(rest);
    return push(std::move(event));
  }

  Result close_block() {
    if (blocks_.empty()) return tl::unexpected(fail("\"end\" without a block to close"));
    Event event;
    event.type = Event::Type::BlockEnd;
    // The BlockEnd records the kind of block it closes.
    event.block = blocks_.back().kind;
    blocks_.pop_back();
    return push(std::move(event));
  }

  Result message(std::string_view text) {
    const auto colon = text.find(':');
    // Only the text before the first ':' is searched for an arrow; with no colon this is the whole
    // statement, so the missing colon can still be reported by name.
    const std::string_view head = text.substr(0, colon);
    std::size_t at = 0;
    const Arrow* arrow = nullptr;
    // The arrow is taken at the leftmost position where any token starts: in "A-->>B" it is "-->>"
    // at index 1.
    for (; at < head.size(); ++at)
      if ((arrow = arrow_at(head, at))) break;
    if (!arrow) return tl::unexpected(fail("unknown statement \"" + std::string(text) + "\""));
    const std::string_view from_name = trim(head.substr(0, at));
    std::string_view to_name = trim(head.substr(at + arrow->token.size()));
    bool activate_target = false, deactivate_source = false;
    // One '+' or '-' may follow the arrow: '+' activates the receiver and '-' deactivates the
    // sender, in each case after the message has been pushed.
    if (!to_name.empty() && to_name.front() == '+') {
      activate_target = true;
      to_name = trim(to_name.substr(1));
    } else if (!to_name.empty() && to_name.front() == '-') {
      deactivate_source = true;
      to_name = trim(to_name.substr(1));
    }
    if (from_name.empty() || to_name.empty()) return tl::unexpected(fail("a message needs a sender and a receiver: \"" + std::string(text) + "\""));
    if (colon == std::string_view::npos) return tl::unexpected(fail("expected \":\" and the message's text after \"" + std::string(text) + "\""));
    const auto from = participant(from_name);
    if (!from) return tl::unexpected(from.error());
    const auto to = participant(to_name);
    if (!to) return tl::unexpected(to.error());

    Event event;
    event.type = Event::Type::Message;
    event.from = *from;
    event.to = *to;
    event.dotted = arrow->dotted;
    event.head = arrow->head;
    event.both_ways = arrow->both_ways;
    event.text = text_lines(text.substr(colon + 1));
    // Each numbered message takes the counter's digits as its text, and the counter then advances
    // by step_.
    if (numbering_) {
      event.number = std::to_string(next_number_);
      next_number_ += step_;
    }
    // The index the message takes once pushed, which a pending create or destroy records.
    const std::size_t index = diagram_.events.size();
    if (pending_) {
      const std::size_t who = *pending_;
      // The pending participant must be either the sender or the receiver of this message.
      if (who != *from && who != *to)
        return tl::unexpected(fail("the message after creating or destroying \"" +
                                   diagram_.participants[who].id + "\" must involve it"));
      auto& p = diagram_.participants[who];
      if (pending_created_) p.created_by = index;
      else p.destroyed_by = index;
      pending_.reset();
    }
    if (auto pushed = push(std::move(event)); !pushed) return pushed;
    // The Activate is pushed directly after its message, which is what the layout checks to end
    // the arrow at the new bar.
    if (activate_target) return activate(*to, true);
    if (deactivate_source) return activate(*from, false);
    return {};
  }

  StatementReader reader_;
  SourceLine line_;
  Diagram diagram_;
  std::vector<OpenBlock> blocks_;
  std::vector<std::size_t> active_;  // activation depth per participant
  bool in_box_ = false;
  // Line of the open box, used for the unclosed-box error.
  std::size_t box_line_ = 0;
  bool numbering_ = false;
  // The figure for the next numbered message; step_ is added to it after each one.
  long long next_number_ = 1;
  long long step_ = 1;
  std::optional<std::size_t> pending_;  // created or destroyed, waiting for its message
  // Whether pending_ was created (true) or destroyed (false).
  bool pending_created_ = false;
  // Line of the create or destroy, used for the error when no message follows it.
  std::size_t pending_line_ = 0;
};

}  // namespace

std::string_view block_name(BlockKind kind) {
  switch (kind) {
    case BlockKind::Loop: return "loop";
    case BlockKind::Alt: return "alt";
    case BlockKind::Opt: return "opt";
    case BlockKind::Par: return "par";
    case BlockKind::Critical: return "critical";
    case BlockKind::Break: return "break";
    case BlockKind::Rect: return "rect";
  }
  // Reached only for a value outside the listed enumerators.
  return "block";
}

// Each call parses with a new Parser, so no state carries over from one diagram to the next.
tl::expected<Diagram, Failure> parse(std::string_view source) { return Parser(source).run(); }

}  // namespace nimbet::mermaid::sequence
