// Entity-relationship text to the model, one statement per line except attribute blocks, which
// run from "{" to "}" over any number of lines. Class and style statements are applied after the
// last line, because they may name an entity before it is declared.
#include <algorithm>
#include <array>

#include "er/model.h"
#include "source.h"

namespace nimbet::mermaid::er {
namespace {

// Reads entity-relationship text into the Diagram model through one Parser that owns a
// StatementReader and walks the text once. The header must be erDiagram. Each later line has one
// trailing semicolon removed and is first offered to the reader's shared statements. Otherwise it
// is read as a direction, classDef, class or style statement, or as an entity reference that
// either opens an attribute block or starts a relationship. Entities are created at their first
// mention, so the indices in relationships are positions in that list. Attribute blocks pull
// further lines from the same reader until the closing brace.
bool is_name_byte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         u >= 0x80;
}
// Only space and tab count here; any other whitespace stays in the text.
bool is_space(char c) { return c == ' ' || c == '\t'; }

void skip_spaces(std::string_view& text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
}

struct CardinalityWord {
  std::string_view text;
  Cardinality cardinality;
};

// Longest first, so that "one or more" is not read as "one". Symbols may be written on either end.
constexpr std::array kCardinalities = {
    CardinalityWord{"zero or more", Cardinality::ZeroOrMore},
    CardinalityWord{"zero or many", Cardinality::ZeroOrMore},
    CardinalityWord{"one or zero", Cardinality::ZeroOrOne},
    CardinalityWord{"zero or one", Cardinality::ZeroOrOne},
    CardinalityWord{"one or more", Cardinality::OneOrMore},
    CardinalityWord{"one or many", Cardinality::OneOrMore},
    CardinalityWord{"only one", Cardinality::ExactlyOne},
    CardinalityWord{"many(0)", Cardinality::ZeroOrMore},
    CardinalityWord{"many(1)", Cardinality::OneOrMore},
    CardinalityWord{"many", Cardinality::ZeroOrMore},
    CardinalityWord{"one", Cardinality::ExactlyOne},
    CardinalityWord{"1+", Cardinality::OneOrMore},
    CardinalityWord{"0+", Cardinality::ZeroOrMore},
    CardinalityWord{"|o", Cardinality::ZeroOrOne},
    CardinalityWord{"o|", Cardinality::ZeroOrOne},
    CardinalityWord{"||", Cardinality::ExactlyOne},
    CardinalityWord{"}o", Cardinality::ZeroOrMore},
    CardinalityWord{"o{", Cardinality::ZeroOrMore},
    CardinalityWord{"}|", Cardinality::OneOrMore},
    CardinalityWord{"|{", Cardinality::OneOrMore},
    CardinalityWord{"1", Cardinality::ExactlyOne},
};

// A word form must not run on into a name ("one" is not the start of "oneself").
bool take_token(std::string_view& text, std::string_view token) {
  // A token ending in a name byte, such as "one" or "1", must be followed by the end or a non-name
  // byte, so "oneself" and "10" are refused. Symbol tokens such as "||" may touch what follows, as
  // in "||--". On success the spaces after the token are consumed too; on failure the text is left
  // as it was.
  if (!text.starts_with(token)) return false;
  const bool word = is_name_byte(token.back());
  if (word && text.size() > token.size() && is_name_byte(text[token.size()])) return false;
  text.remove_prefix(token.size());
  skip_spaces(text);
  return true;
}

// The first entry in table order that matches wins, so "one or more" is taken whole before "one"
// is tried. When nothing matches, the text is untouched.
std::optional<Cardinality> take_cardinality(std::string_view& text) {
  for (const auto& word : kCardinalities)
    if (take_token(text, word.text)) return word.cardinality;
  return std::nullopt;
}

// Whether the relationship is identifying, or nothing when no relationship line follows.
std::optional<bool> take_line_kind(std::string_view& text) {
  // Because take_token refuses a word that runs on into a name, "tomorrow" is not read as "to".
  if (take_token(text, "optionally to")) return false;
  if (take_token(text, "to") || take_token(text, "--")) return true;
  if (take_token(text, "..") || take_token(text, ".-") || take_token(text, "-.")) return false;
  return std::nullopt;
}

struct Name {
  std::string_view text;  // without quotes
  bool quoted = false;
};

// An entity's name: a quoted text, or letters, digits, "_" and single hyphens (a double hyphen or
// "-." begins a relationship line).
std::optional<Name> take_name(std::string_view& text) {
  // The quoted text is taken from a copy, so an unclosed or blank quoted name leaves the text
  // untouched.
  if (!text.empty() && text.front() == '"') {
    std::string_view rest = text;
    const auto quoted = take_quoted(rest);
    if (!quoted || trim(*quoted).empty()) return std::nullopt;
    text = rest;
    return Name{*quoted, true};
  }
  // A hyphen is kept only between name bytes. "user-id--x" gives "user-id" and leaves "--x",
  // "a-.b" gives "a", and a trailing "a-" gives "a".
  std::size_t end = 0;
  while (end < text.size()) {
    if (is_name_byte(text[end])) {
      ++end;
    } else if (text[end] == '-' && end > 0 && end + 1 < text.size() && is_name_byte(text[end + 1])) {
      ++end;
    } else {
      break;
    }
  }
  // A name may not start with a digit, so "2fa" is refused.
  if (end == 0 || (text[0] >= '0' && text[0] <= '9')) return std::nullopt;
  const std::string_view name = text.substr(0, end);
  text.remove_prefix(end);
  return Name{name, false};
}

// One piece of an attribute block: a word (parentheses may hold commas and spaces: "decimal(10,
// 2)"), a quoted comment or a comma between keys.
struct Token {
  std::string_view text;
  std::size_t line = 0;
  bool quoted = false;
};

// Returns an error message, or nothing once the whole text is split; each token records the given
// line. For example, decimal(10, 2) price "in cents" gives the word "decimal(10, 2)", the word
// "price" and the quoted token "in cents".
std::optional<std::string> tokenize(std::string_view text, std::size_t line, std::vector<Token>& out) {
  while (true) {
    skip_spaces(text);
    if (text.empty()) return std::nullopt;
    if (text.front() == '"') {
      std::string_view rest = text;
      const auto quoted = take_quoted(rest);
      if (!quoted) return std::string("comment without its closing quote");
      out.push_back(Token{*quoted, line, true});
      text = rest;
      continue;
    }
    if (text.front() == ',') {
      out.push_back(Token{text.substr(0, 1), line});
      text.remove_prefix(1);
      continue;
    }
    std::size_t end = 0;
    // Inside parentheses, spaces, commas and quotes do not end the word. A ")" with no open "(" is
    // kept as a plain byte and never makes the depth negative.
    int depth = 0;
    while (end < text.size()) {
      const char c = text[end];
      if (c == '(') ++depth;
      if (c == ')' && depth > 0) --depth;
      if (depth == 0 && (is_space(c) || c == ',' || c == '"')) break;
      ++end;
    }
    // The text ran out with a "(" still open.
    if (depth > 0) return std::string("unclosed parenthesis in \"" + std::string(text.substr(0, end)) + "\"");
    out.push_back(Token{text.substr(0, end), line});
    text.remove_prefix(end);
  }
}

// Only these exact upper-case spellings are keys; any other word ends the key list.
std::optional<Key> key_named(std::string_view word) {
  if (word == "PK") return Key::Primary;
  if (word == "FK") return Key::Foreign;
  if (word == "UK") return Key::Unique;
  return std::nullopt;
}

// Same first-byte rule as entity names: a letter, "_" or a byte of 0x80 or above, but not a digit.
bool is_attribute_word(std::string_view word) {
  if (word.empty()) return false;
  const char c = word.front();
  return is_name_byte(c) && !(c >= '0' && c <= '9');
}

std::string attribute_word(std::string_view word) { return decode_entities(word); }

// run moves diagram_ out, so each Parser serves a single run. theme_ is held by reference and must
// outlive the Parser.
class Parser {
 public:
  Parser(std::string_view source, const DiagramTheme& theme) : reader_(source), theme_(theme) {}

  tl::expected<Diagram, Failure> run() {
    const auto header = reader_.next();
    // No line at all means there is no diagram, rather than a syntax failure.
    if (!header) return tl::unexpected(Error::NoDiagram);
    std::string_view rest = header->text;
    if (!take_keyword(rest, "erDiagram"))
      return tl::unexpected(reader_.failure(*header, "expected \"erDiagram\""));
    if (!rest.empty()) return tl::unexpected(reader_.failure(*header, "unexpected \"" + std::string(rest) + "\" after erDiagram"));
    while (auto line = reader_.next()) {
      // "A ||--o{ B;" is read the same as without the semicolon, and a line left empty is skipped.
      if (line->text.ends_with(';')) line->text = trim(line->text.substr(0, line->text.size() - 1));
      if (line->text.empty()) continue;
      // Shared statements are tried first, so a title line is never read as an entity. A
      // recognized line either fails or is fully consumed.
      if (const auto shared = reader_.shared_statement(*line, diagram_.accessibility, &diagram_.title)) {
        if (!*shared) return tl::unexpected(shared->error());
        continue;
      }
      // The first failing statement ends the parse, and no partial diagram is returned.
      if (auto failed = statement(*line)) return tl::unexpected(std::move(*failed));
    }
    // This runs after every line, so "class a x" written before a is declared still reaches a.
    apply_classes_and_styles();
    return std::move(diagram_);
  }

 private:
  std::optional<Failure> statement(const SourceLine& line) {
    std::string_view text = line.text;
    if (take_keyword(text, "direction")) {
      const auto direction = direction_named(text);
      if (!direction) return reader_.failure(line, "unknown direction \"" + std::string(text) + "\"");
      diagram_.direction = *direction;
      return std::nullopt;
    }
    if (take_keyword(text, "classDef")) {
      // The names end at the first space, and the rest is the style, so "classDef a,b fill:red"
      // defines a and b with one style.
      const auto space = text.find_first_of(" \t");
      if (space == std::string_view::npos) return reader_.failure(line, "classDef without styles");
      const StyleOverrides style = parse_style(trim(text.substr(space)));
      for (auto& name : comma_list(text.substr(0, space))) {
        const bool known = std::any_of(diagram_.class_defs.begin(), diagram_.class_defs.end(),
                                       [&](const auto& def) { return def.first == name; });
        // A repeated classDef name keeps its first style; later definitions are ignored.
        if (!known) diagram_.class_defs.emplace_back(std::move(name), style);
      }
      return std::nullopt;
    }
    if (take_keyword(text, "class")) {
      // The split is at the last space, so the entity list before it may contain spaces and only
      // the final word is the class name.
      const auto space = text.find_last_of(" \t");
      if (space == std::string_view::npos) return reader_.failure(line, "class needs entities and a class name");
      const std::string name(trim(text.substr(space)));
      // Only queued, because the entity may not be declared yet.
      for (auto& id : comma_list(text.substr(0, space))) pending_classes_.emplace_back(std::move(id), name);
      return std::nullopt;
    }
    if (take_keyword(text, "style")) {
      const auto space = text.find_first_of(" \t");
      if (space == std::string_view::npos) return reader_.failure(line, "style without declarations");
      const StyleOverrides style = parse_style(trim(text.substr(space)));
      for (auto& id : comma_list(text.substr(0, space))) pending_styles_.emplace_back(std::move(id), style);
      return std::nullopt;
    }

    const auto first = entity_reference(text, line);
    if (!first) return first.error();
    skip_spaces(text);
    // An entity alone on a line is simply declared.
    if (text.empty()) return std::nullopt;
    // The rest of the line after "{" becomes the first text of the block.
    if (text.front() == '{') return attribute_block(*first, text.substr(1), line);

    // Kept only for the failure message, since the takes below consume text.
    const std::string_view after_first = text;
    const auto from_cardinality = take_cardinality(text);
    // Each part is tried only if the one before it matched, so any missing part gives the same
    // failure. For "||--o{ ORDER : places", "||" gives ExactlyOne at the first entity, "--" makes
    // it identifying, and "o{" gives ZeroOrMore at ORDER.
    const auto kind = from_cardinality ? take_line_kind(text) : std::nullopt;
    const auto to_cardinality = kind ? take_cardinality(text) : std::nullopt;
    if (!to_cardinality)
      return reader_.failure(line, "expected an attribute block or a relationship after \"" +
                                       diagram_.entities[*first].id + "\", found \"" + std::string(after_first) + "\"");
    const auto second = entity_reference(text, line);
    if (!second) return second.error();
    skip_spaces(text);
    Relationship relationship{*first, *second, *from_cardinality, *to_cardinality, *kind, {}};
    if (!text.empty()) {
      if (text.front() != ':') return reader_.failure(line, "expected \": label\" after the relationship");
      std::string_view label = trim(text.substr(1));
      if (label.empty()) return reader_.failure(line, "empty relationship label");
      // A quoted label must be exactly one quoted text with nothing after it, and an unquoted one
      // a single word.
      if (label.front() == '"') {
        std::string_view after = label;
        if (!take_quoted(after) || !after.empty())
          return reader_.failure(line, "relationship label must be one quoted text");
      } else if (label.find_first_of(" \t") != std::string_view::npos) {
        return reader_.failure(line, "a relationship label of several words must be quoted");
      }
      relationship.label = parse_label(label, theme_.label_font_size);
    }
    // The cap is checked before the push, so with 4,000 relationships already stored, the next one
    // fails as TooLarge.
    if (diagram_.relationships.size() == kMaxRelationships) return Failure(Error::TooLarge, line.number);
    diagram_.relationships.push_back(std::move(relationship));
    return std::nullopt;
  }

  // A name with its optional alias ("p[Person]") and classes ("p:::a,b"), declaring the entity at
  // its first mention.
  tl::expected<std::size_t, Failure> entity_reference(std::string_view& text, const SourceLine& line) {
    const auto name = take_name(text);
    if (!name) return tl::unexpected(reader_.failure(line, "expected an entity name, found \"" + std::string(text) + "\""));
    std::optional<std::string_view> alias;
    if (!text.empty() && text.front() == '[') {
      const auto close = text.find(']');
      if (close == std::string_view::npos) return tl::unexpected(reader_.failure(line, "alias without its closing \"]\""));
      // The alias runs to the first "]" and is trimmed, so "p[ Person ]" gives "Person".
      alias = trim(text.substr(1, close - 1));
      text.remove_prefix(close + 1);
    }
    std::vector<std::string> classes;
    if (text.starts_with(":::")) {
      text.remove_prefix(3);
      std::size_t end = 0;
      while (end < text.size() && (is_name_byte(text[end]) || text[end] == '-' || text[end] == ',')) ++end;
      classes = comma_list(text.substr(0, end));
      if (classes.empty()) return tl::unexpected(reader_.failure(line, "\":::\" without a class name"));
      text.remove_prefix(end);
    }
    // Lookups compare decoded ids, one linear scan over at most kMaxEntities entries.
    const std::string id = decode_entities(name->text);
    std::size_t index = 0;
    while (index < diagram_.entities.size() && diagram_.entities[index].id != id) ++index;
    if (index == diagram_.entities.size()) {
      if (index == kMaxEntities) return tl::unexpected(Failure(Error::TooLarge, line.number));
      // A quoted name gets its quotes back before it becomes the default label.
      const std::string shown = name->quoted ? "\"" + std::string(name->text) + "\"" : std::string(name->text);
      diagram_.entities.push_back(Entity{id, parse_label(shown, theme_.font_size), {}, {}, {}});
    }
    Entity& entity = diagram_.entities[index];
    // An alias at any mention replaces the label, so the last non-empty alias wins, and "p[]"
    // keeps the current one.
    if (alias && !alias->empty()) entity.label = parse_label(*alias, theme_.font_size);
    // Classes are appended at every mention, in the order written.
    for (auto& name_of_class : classes) entity.classes.push_back(std::move(name_of_class));
    // The index stays valid because entities are only ever appended.
    return index;
  }

  // Works in two phases: it first gathers the tokens of every line up to the first "}", then reads
  // them as attributes of the given entity.
  std::optional<Failure> attribute_block(std::size_t entity, std::string_view text, const SourceLine& open) {
    std::vector<Token> tokens;
    SourceLine line = open;
    while (true) {
      // Each line is cut at its first "}", and tokens from every line build up in one list, each
      // with its own line number.
      const auto close = text.find('}');
      const auto inside = text.substr(0, close);
      if (auto problem = tokenize(inside, line.number, tokens)) return reader_.failure(line, std::move(*problem));
      if (close != std::string_view::npos) {
        if (!trim(text.substr(close + 1)).empty())
          return reader_.failure(line, "unexpected text after the attribute block");
        break;
      }
      // This reads from the shared reader, so run's loop resumes after the line that closes the
      // block.
      const auto next = reader_.next();
      // Reported at the opening line, since the text ended with no later line to blame.
      if (!next) return reader_.failure(open, "attribute block of \"" + diagram_.entities[entity].id + "\" without its closing \"}\"");
      line = *next;
      text = line.text;
    }
    auto& attributes = diagram_.entities[entity].attributes;
    std::size_t at = 0;
    // Failures use the token's own line, so an error in a block over several lines points where
    // the token is, not at the "{".
    auto fail = [&](const Token& token, std::string what) {
      return Failure(Error::Syntax, token.line, std::move(what));
    };
    // Each attribute is a type, a name, keys joined by commas, then an optional comment. For
    // example, string id PK, FK "the key" gives keys Primary and Foreign and the comment "the
    // key".
    while (at < tokens.size()) {
      const Token& type = tokens[at];
      if (type.quoted || !is_attribute_word(type.text)) return fail(type, "expected an attribute type, found \"" + std::string(type.text) + "\"");
      if (at + 1 >= tokens.size()) return fail(type, "attribute type \"" + std::string(type.text) + "\" without a name");
      const Token& name = tokens[at + 1];
      // A name may also begin with "*".
      if (name.quoted || !(is_attribute_word(name.text) || name.text.front() == '*'))
        return fail(name, "expected an attribute name, found \"" + std::string(name.text) + "\"");
      at += 2;
      Attribute attribute{attribute_word(type.text), attribute_word(name.text), {}, {}};
      // A word that is not a key stops this loop and becomes the type of the next attribute.
      while (at < tokens.size() && !tokens[at].quoted) {
        const auto key = key_named(tokens[at].text);
        if (!key) break;
        attribute.keys.push_back(*key);
        ++at;
        // A comma must be followed by another key, so "PK," at the end fails at the comma's line.
        if (at < tokens.size() && tokens[at].text == "," && !tokens[at].quoted) {
          ++at;
          if (at >= tokens.size() || tokens[at].quoted || !key_named(tokens[at].text))
            return fail(tokens[at - 1], "expected a key (PK, FK or UK) after \",\"");
        }
      }
      if (at < tokens.size() && tokens[at].quoted) attribute.comment = decode_entities(tokens[at++].text);
      // One count covers all entities, so the 5,001st attribute anywhere in the text fails.
      if (total_attributes_ == kMaxAttributes) return Failure(Error::TooLarge, type.line);
      ++total_attributes_;
      attributes.push_back(std::move(attribute));
    }
    return std::nullopt;
  }

  // Classes from class statements are added after those from ":::" mentions, and styles are
  // applied in the order they were written.
  void apply_classes_and_styles() {
    auto find = [&](std::string_view id) -> Entity* {
      for (auto& entity : diagram_.entities)
        if (entity.id == id) return &entity;
      return nullptr;
    };
    // Mermaid ignores classes and styles of entities that never appear; so do we.
    for (auto& [id, name] : pending_classes_)
      if (Entity* entity = find(id)) entity->classes.push_back(std::move(name));
    for (auto& [id, style] : pending_styles_)
      if (Entity* entity = find(id)) entity->style.apply(style);
  }

  // Shared by run and attribute_block, which both advance it.
  StatementReader reader_;
  const DiagramTheme& theme_;
  Diagram diagram_;
  // Counts attributes over every entity, checked against kMaxAttributes.
  std::size_t total_attributes_ = 0;
  // Pairs of entity id and class name, in the order written, applied only after the last line.
  std::vector<std::pair<std::string, std::string>> pending_classes_;
  std::vector<std::pair<std::string, StyleOverrides>> pending_styles_;
};

}  // namespace

tl::expected<Diagram, Failure> parse(std::string_view source, const DiagramTheme& theme) {
  // Each call uses a fresh Parser, so no state carries from one text to the next.
  return Parser(source, theme).run();
}

}  // namespace nimbet::mermaid::er
