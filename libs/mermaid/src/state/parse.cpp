// State diagram text to the model, one statement per line. A state lives in the region where it
// is first mentioned; "[*]" is the start of the region it is written in when a transition leaves
// it and the end when one enters it, so every composite has its own.
#include <algorithm>
#include <map>

#include "source.h"
#include "state/model.h"

namespace nimbet::mermaid::state {
namespace {

// Only space and tab separate words in this parser.
bool is_space(char c) { return c == ' ' || c == '\t'; }

// An id runs to white space, a colon, a brace, a quote, a semicolon or an arrow ("--").
std::string_view take_id(std::string_view& text) {
  std::size_t end = 0;
  // "[*]" is taken whole, whatever follows it.
  if (text.starts_with("[*]")) {
    end = 3;
  } else {
    while (end < text.size()) {
      const char c = text[end];
      if (is_space(c) || c == ':' || c == '{' || c == '}' || c == '"' || c == ';' || c == ',') break;
      // A lone '-' stays in the id, so "a-b" is one id while "a-->b" stops at "a". "<<" also stops
      // it, so "x<<fork>>" splits.
      if (c == '-' && end + 1 < text.size() && text[end + 1] == '-') break;
      if (c == '<' && end + 1 < text.size() && text[end + 1] == '<') break;
      ++end;
    }
  }
  const std::string_view id = text.substr(0, end);
  // The rest is trimmed: "A --> B" gives "A" and leaves "--> B".
  text = trim(text.substr(end));
  return id;
}

// ":::name" right after an id.
std::optional<std::string_view> take_class_suffix(std::string_view& text) {
  // take_id stops at ':', so the suffix is still in front here: "A:::hot --> B" gives "hot" and
  // leaves "--> B".
  if (!text.starts_with(":::")) return std::nullopt;
  text.remove_prefix(3);
  std::size_t end = 0;
  while (end < text.size() && !is_space(text[end]) && text[end] != '-' && text[end] != ':' &&
         text[end] != '{' && text[end] != ';')
    ++end;
  const std::string_view name = text.substr(0, end);
  text = trim(text.substr(end));
  return name;
}

// There is one entry per "state X {" not yet closed; the last entry is the innermost.
struct Open {
  std::size_t state;    // the composite
  std::size_t line;     // of its "state X {", for a failure to close it
};

class Parser {
 public:
  Parser(std::string_view source, const DiagramTheme& theme) : reader_(source), theme_(theme) {
    // Region 0, the diagram itself, exists from the start, so region() can return 0 and
    // composites' regions are numbered from 1.
    diagram_.regions.push_back(Region{});
  }

  tl::expected<StateDiagram, Failure> run() {
    const auto header = reader_.next();
    // NoDiagram is returned when the text holds no meaningful line at all.
    if (!header) return tl::unexpected(Error::NoDiagram);
    if (auto failed = read_header(*header); failed) return tl::unexpected(*failed);
    Accessibility accessibility;
    while (const auto line = reader_.next()) {
      // No title pointer is passed, so a "title" line is not a shared statement here and goes on
      // to statement().
      if (const auto shared = reader_.shared_statement(*line, accessibility)) {
        if (!*shared) return tl::unexpected(shared->error());
        continue;
      }
      if (auto failed = statement(*line); failed) return tl::unexpected(*failed);
    }
    // The failure is reported at the line of the innermost open composite.
    if (!open_.empty())
      return tl::unexpected(Failure{Error::Syntax, open_.back().line,
                                    "unclosed state " + quoted_excerpt(diagram_.states[open_.back().state].id)});
    // Classes and styles are applied only after every line is read, so "class" and "style" may
    // name states declared later. Ids that never appear are dropped.
    for (const auto& [id, name] : pending_classes_) {
      if (const auto found = diagram_.find(id)) diagram_.states[*found].classes.push_back(name);
    }
    for (const auto& [id, style] : pending_styles_) {
      if (const auto found = diagram_.find(id)) diagram_.states[*found].style.apply(style);
    }
    diagram_.accessible_title = std::move(accessibility.title);
    diagram_.accessible_description = std::move(accessibility.description);
    return std::move(diagram_);
  }

 private:
  using Result = std::optional<Failure>;

  Result read_header(const SourceLine& line) {
    std::string_view text = line.text;
    std::size_t end = 0;
    while (end < text.size() && !is_space(text[end]) && text[end] != ';') ++end;
    const std::string_view word = text.substr(0, end);
    if (word != "stateDiagram" && word != "stateDiagram-v2")
      return StatementReader::failure(line, "unknown header " + quoted_excerpt(word));
    text = trim(text.substr(end));
    if (!text.empty() && text != ";") return StatementReader::failure(line, "text after the header");
    return std::nullopt;
  }

  Failure too_large(const SourceLine& line, std::string what) {
    return Failure{Error::TooLarge, line.number, std::move(what)};
  }

  std::size_t region() const {
    // This is the innermost open composite's latest region, since "--" appends a region to it.
    return open_.empty() ? 0 : diagram_.states[open_.back().state].regions.back();
  }

  // The state of `id`, made in the current region at its first mention; "[*]" is the current
  // region's start or end.
  tl::expected<std::size_t, Failure> mention(const SourceLine& line, std::string_view id, bool as_source) {
    std::string key(id);
    StateKind kind = StateKind::Plain;
    if (id == "[*]") {
      kind = as_source ? StateKind::Start : StateKind::End;
      // Each region has one start and one end. "[*]" as a source in region 3 is keyed "[*]3start",
      // and every transition there shares it.
      key = "[*]" + std::to_string(region()) + (as_source ? "start" : "end");
    }
    // An existing state keeps the region of its first mention, even when it is named again later
    // inside another composite.
    if (const auto found = index_.find(key); found != index_.end()) return found->second;
    // The cap is checked only when a new state would be made.
    if (diagram_.states.size() >= kMaxStates)
      return tl::unexpected(too_large(line, "more than " + std::to_string(kMaxStates) + " states"));
    State state;
    state.id = key;
    state.kind = kind;
    // Starts and ends keep an empty name.
    if (kind == StateKind::Plain) state.name = parse_label(id, theme_.font_size);
    state.region = region();
    diagram_.states.push_back(std::move(state));
    index_.emplace(std::move(key), diagram_.states.size() - 1);
    return diagram_.states.size() - 1;
  }

  Result statement(const SourceLine& line) {
    std::string_view text = line.text;
    while (!text.empty() && text.back() == ';') text = trim(text.substr(0, text.size() - 1));
    if (text.empty()) return std::nullopt;
    std::string_view rest = text;
    // These keywords are tried before transitions, so a line that starts with one of them as a
    // whole word is never read as a transition.
    if (take_keyword(rest, "direction")) {
      const auto direction = direction_named(rest);
      if (!direction) return StatementReader::failure(line, "unknown direction " + quoted_excerpt(rest));
      // Inside an open composite, the direction belongs to that composite.
      if (open_.empty())
        diagram_.direction = *direction;
      else
        diagram_.states[open_.back().state].direction = *direction;
      return std::nullopt;
    }
    if (take_keyword(rest, "classDef")) return class_def(line, rest);
    if (take_keyword(rest, "class")) return class_statement(line, rest);
    if (take_keyword(rest, "style")) {
      std::string_view ids = rest;
      const auto id_end = std::find_if(ids.begin(), ids.end(), [](char c) { return is_space(c); });
      const auto split = static_cast<std::size_t>(id_end - ids.begin());
      // split equals the size when no style text follows the ids.
      if (split == 0 || split == ids.size()) return StatementReader::failure(line, "\"style\" needs an id and a style");
      const StyleOverrides style = parse_style(trim(ids.substr(split)));
      std::string_view list = ids.substr(0, split);
      while (!list.empty()) {
        const auto comma = list.find(',');
        // Styles are stored, not applied, because the states may not exist yet.
        pending_styles_.emplace_back(std::string(trim(list.substr(0, comma))), style);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
      }
      return std::nullopt;
    }
    // Old statements that only tune Mermaid's own drawing.
    if (take_keyword(rest, "hide") || take_keyword(rest, "scale")) return std::nullopt;
    if (take_keyword(rest, "note")) return note(line, rest);
    if (take_keyword(rest, "state")) return state_statement(line, rest);
    if (text == "}") {
      if (open_.empty()) return StatementReader::failure(line, "\"}\" without an open state");
      open_.pop_back();
      return std::nullopt;
    }
    if (text == "--") {
      if (open_.empty()) return StatementReader::failure(line, "\"--\" outside a composite state");
      // States mentioned after this line land in the new region, which region() now returns.
      return new_region(line, open_.back().state);
    }
    return transition_or_description(line, text);
  }

  Result new_region(const SourceLine& line, std::size_t owner) {
    if (diagram_.regions.size() >= kMaxRegions)
      return too_large(line, "more than " + std::to_string(kMaxRegions) + " composite regions");
    // The link is kept both ways: the region knows its owner, and the owner lists the region.
    diagram_.regions.push_back(Region{owner});
    diagram_.states[owner].regions.push_back(diagram_.regions.size() - 1);
    return std::nullopt;
  }

  Result class_def(const SourceLine& line, std::string_view rest) {
    std::string_view names = rest;
    const auto space = std::find_if(names.begin(), names.end(), [](char c) { return is_space(c); });
    const auto split = static_cast<std::size_t>(space - names.begin());
    // split is 0 only when nothing follows "classDef", since take_keyword trimmed it. A name with
    // no style text is accepted with an empty style.
    if (split == 0) return StatementReader::failure(line, "\"classDef\" needs a name");
    const StyleOverrides style = parse_style(trim(names.substr(split)));
    std::string_view list = names.substr(0, split);
    while (!list.empty()) {
      const auto comma = list.find(',');
      const std::string name(trim(list.substr(0, comma)));
      if (!name.empty()) diagram_.class_defs.emplace_back(name, style);
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return std::nullopt;
  }

  Result class_statement(const SourceLine& line, std::string_view rest) {
    // The last white space separates the class name: "class a, b hot" gives ids "a" and "b" and
    // the name "hot".
    const auto space = rest.find_last_of(" \t");
    if (space == std::string_view::npos) return StatementReader::failure(line, "\"class\" needs ids and a class name");
    const std::string name(trim(rest.substr(space + 1)));
    std::string_view list = trim(rest.substr(0, space));
    while (!list.empty()) {
      const auto comma = list.find(',');
      const std::string_view id = trim(list.substr(0, comma));
      if (!id.empty()) pending_classes_.emplace_back(std::string(id), name);
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return std::nullopt;
  }

  Result note(const SourceLine& line, std::string_view rest) {
    bool left = false;
    if (take_keyword(rest, "left"))
      left = true;
    else if (!take_keyword(rest, "right"))
      return StatementReader::failure(line, "a note is \"left of\" or \"right of\" a state");
    if (!take_keyword(rest, "of")) return StatementReader::failure(line, "expected \"of\" in a note");
    std::string_view target_text = rest;
    const std::string_view id = take_id(target_text);
    // A note's target must be a named state; if it has not been mentioned yet, it is made in the
    // current region.
    if (id.empty() || id == "[*]") return StatementReader::failure(line, "a note needs a state");
    std::string body;
    if (target_text.starts_with(":")) {
      body = std::string(trim(target_text.substr(1)));
    } else if (!target_text.empty()) {
      return StatementReader::failure(line, "unexpected " + quoted_excerpt(target_text) + " in a note");
    } else {
      // The note's lines run to "end note".
      bool closed = false;
      // Lines come from the reader, so blank and comment lines inside a note are skipped and each
      // line arrives trimmed; the lines are joined with "<br>".
      while (const auto next = reader_.next()) {
        if (trim(next->text) == "end note") {
          closed = true;
          break;
        }
        if (!body.empty()) body += "<br>";
        body += next->text;
      }
      // Running out of text before "end note" fails at the note's first line.
      if (!closed) return StatementReader::failure(line, "note without \"end note\"");
    }
    // This is checked before the target is mentioned, so a note that fails makes no state.
    if (diagram_.notes.size() >= kMaxNotes)
      return too_large(line, "more than " + std::to_string(kMaxNotes) + " notes");
    const auto target = mention(line, id, false);
    if (!target) return target.error();
    diagram_.notes.push_back(Note{*target, left, parse_label(body, theme_.label_font_size)});
    return std::nullopt;
  }

  Result state_statement(const SourceLine& line, std::string_view rest) {
    std::optional<Label> name;
    std::string_view id;
    if (rest.starts_with("\"")) {
      const auto text = take_quoted(rest);
      if (!text) return StatementReader::failure(line, "unclosed quote");
      // This is the quoted form: state "Long name" as id.
      if (!take_keyword(rest, "as")) return StatementReader::failure(line, "expected \"as\" after a state's description");
      id = take_id(rest);
      name = parse_label(*text, theme_.font_size);
    } else {
      id = take_id(rest);
      if (take_keyword(rest, "as")) {
        // "state id as "Description"" names it the other way round.
        const auto text = take_quoted(rest);
        if (!text) return StatementReader::failure(line, "expected a quoted description after \"as\"");
        name = parse_label(*text, theme_.font_size);
      }
    }
    if (id.empty() || id == "[*]") return StatementReader::failure(line, "\"state\" needs an id");
    const auto index = mention(line, id, false);
    if (!index) return index.error();
    State& state = diagram_.states[*index];
    // A later "state X" without a name keeps the name already given.
    if (name) state.name = *name;
    // The order is: id, an optional ":::class", an optional "<<kind>>", then a ":" description or
    // "{".
    if (const auto cls = take_class_suffix(rest)) state.classes.emplace_back(*cls);
    if (rest.starts_with("<<")) {
      const auto close = rest.find(">>");
      if (close == std::string_view::npos) return StatementReader::failure(line, "unclosed \"<<\"");
      const std::string_view kind = rest.substr(2, close - 2);
      if (kind == "choice")
        state.kind = StateKind::Choice;
      else if (kind == "fork")
        state.kind = StateKind::Fork;
      else if (kind == "join")
        state.kind = StateKind::Join;
      else
        return StatementReader::failure(line, "unknown state kind " + quoted_excerpt(kind));
      rest = trim(rest.substr(close + 2));
    }
    if (rest.starts_with(":")) {
      add_description(state, trim(rest.substr(1)));
      return std::nullopt;
    }
    // "{" must be all that is left on the line.
    if (rest == "{") {
      // Depth is the number of open composites: with 32 open, a 33rd fails.
      if (open_.size() >= kMaxDepth)
        return too_large(line, "composite states nested deeper than " + std::to_string(kMaxDepth));
      if (state.kind != StateKind::Plain) return StatementReader::failure(line, "a pseudo-state cannot be composite");
      // A composite opened again goes on in its last region.
      if (state.regions.empty())
        if (auto failed = new_region(line, *index); failed) return failed;
      // The opening line is kept for the unclosed-state failure.
      open_.push_back(Open{*index, line.number});
      return std::nullopt;
    }
    if (!rest.empty()) return StatementReader::failure(line, "unexpected " + quoted_excerpt(rest));
    return std::nullopt;
  }

  void add_description(State& state, std::string_view text) {
    // Empty texts and any past the 50th line are dropped without a failure.
    if (state.descriptions.size() >= kMaxDescriptionLines || text.empty()) return;
    state.descriptions.push_back(parse_label(text, theme_.font_size));
  }

  Result transition_or_description(const SourceLine& line, std::string_view text) {
    std::string_view rest = text;
    const std::string_view from_id = take_id(rest);
    if (from_id.empty()) return StatementReader::failure(line, "unknown statement " + quoted_excerpt(text));
    const auto from_class = take_class_suffix(rest);
    // Without an arrow, "A" alone declares a state and "A : text" adds a description.
    if (rest.empty() || rest.starts_with(":")) {
      if (from_id == "[*]") return StatementReader::failure(line, "\"[*]\" alone");
      const auto index = mention(line, from_id, false);
      if (!index) return index.error();
      if (from_class) diagram_.states[*index].classes.emplace_back(*from_class);
      if (rest.starts_with(":")) add_description(diagram_.states[*index], trim(rest.substr(1)));
      return std::nullopt;
    }
    // "-->" is the only arrow accepted.
    if (!rest.starts_with("-->")) return StatementReader::failure(line, "unknown statement " + quoted_excerpt(text));
    rest = trim(rest.substr(3));
    const std::string_view to_id = take_id(rest);
    if (to_id.empty()) return StatementReader::failure(line, "expected a state after \"-->\"");
    const auto to_class = take_class_suffix(rest);
    Label label;
    if (rest.starts_with(":")) {
      label = parse_label(trim(rest.substr(1)), theme_.label_font_size);
    } else if (!rest.empty()) {
      return StatementReader::failure(line, "unexpected " + quoted_excerpt(rest) + " after a transition");
    }
    // The source is mentioned first, so in "A --> B" with both new, A gets the lower index; "[*]
    // --> [*]" gives the region's start and then its end.
    const auto from = mention(line, from_id, true);
    if (!from) return from.error();
    const auto to = mention(line, to_id, false);
    if (!to) return to.error();
    if (from_class) diagram_.states[*from].classes.emplace_back(*from_class);
    if (to_class) diagram_.states[*to].classes.emplace_back(*to_class);
    // This is checked after both ends are mentioned, so a transition that then fails may already
    // have made its states.
    if (diagram_.transitions.size() >= kMaxTransitions)
      return too_large(line, "more than " + std::to_string(kMaxTransitions) + " transitions");
    diagram_.transitions.push_back(Transition{*from, *to, std::move(label)});
    return std::nullopt;
  }

  StatementReader reader_;
  const DiagramTheme& theme_;
  StateDiagram diagram_;
  // Keys are state ids, or the region-qualified keys of "[*]" starts and ends.
  std::map<std::string, std::size_t, std::less<>> index_;
  std::vector<Open> open_;
  // Collected in order and applied in run() once parsing is done.
  std::vector<std::pair<std::string, std::string>> pending_classes_;
  std::vector<std::pair<std::string, StyleOverrides>> pending_styles_;
};

}  // namespace

std::optional<std::size_t> StateDiagram::find(std::string_view id) const {
  // A linear scan over the states, run once per pending class or style entry.
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].id == id) return i;
  return std::nullopt;
}

tl::expected<StateDiagram, Failure> parse(std::string_view source, const DiagramTheme& theme) {
  // Each call gets a fresh Parser, so no state carries over between diagrams.
  return Parser(source, theme).run();
}

}  // namespace nimbet::mermaid::state
