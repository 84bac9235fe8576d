// Venn text: a header "venn-beta" (or "venn"), then title and accessibility lines, and
//   set A, set B["Label"]:12            a set, its label and its size
//   union A, B["Label"]:3               an overlap of sets declared before
//   text id["Label"]                    indented under a set or overlap: a text in its region
//   text A, B id["Label"]               the same, naming the region
//   style A, B fill:#f96, color:red     looks of sets, overlaps and texts
// Keywords are read in any case, as Mermaid reads them.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "nimbet/decimal/read.h"
#include "style.h"
#include "text.h"
#include "tokens.h"
#include "venn/model.h"

namespace nimbet::mermaid::venn {
namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool take_word_any_case(std::string_view& text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
  if (text.size() > word.size() && !is_white_space(static_cast<unsigned char>(text[word.size()])))
    return false;
  text = skip_space(text.substr(word.size()));
  return true;
}

// A bare identifier or a double-quoted one (without its quotes).
std::optional<std::string> take_identifier(std::string_view& text) {
  if (!text.empty() && text.front() == '"') {
    const auto close = text.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string id(trim(text.substr(1, close - 1)));
    text = skip_space(text.substr(close + 1));
    return id;
  }
  if (text.empty() || !is_letter(text.front())) return std::nullopt;
  std::size_t end = 1;
  while (end < text.size() && (is_letter(text[end]) || is_digit(text[end]) || text[end] == '-')) ++end;
  std::string id(text.substr(0, end));
  text = skip_space(text.substr(end));
  return id;
}

// A number as Mermaid's lexer reads one: an optional sign, digits, an optional fraction.
std::optional<double> take_number(std::string_view& text) {
  std::size_t end = 0;
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  const std::size_t digits = end;
  while (end < text.size() && (is_digit(text[end]) || text[end] == '.')) ++end;
  std::string_view number = text.substr(digits, end - digits);
  if (number.empty() || number.back() == '.' || std::count(number.begin(), number.end(), '.') > 1)
    return std::nullopt;
  const std::optional<double> read = decimal::read_whole(number, decimal::Format::Fixed);
  if (!read) return std::nullopt;
  double value = *read;
  if (text.front() == '-') value = -value;
  text = skip_space(text.substr(end));
  return value;
}

// Ids separated by commas.
std::optional<Region> take_identifier_list(std::string_view& text) {
  Region ids;
  while (true) {
    auto id = take_identifier(text);
    if (!id) return std::nullopt;
    ids.push_back(std::move(*id));
    if (text.empty() || text.front() != ',') return ids;
    text = skip_space(text.substr(1));
  }
}

struct LineParser {
  const SourceLine& line;

  tl::unexpected<Failure> fail(std::string what) const {
    return tl::unexpected(StatementReader::failure(line, std::move(what)));
  }

  // ["Label"] or [Label], if there is one.
  tl::expected<std::optional<std::string>, Failure> label(std::string_view& text) const {
    if (text.empty() || text.front() != '[') return std::nullopt;
    std::string_view inner = text.substr(1);
    if (!inner.empty() && inner.front() == '"') {
      const auto close = inner.find("\"]", 1);
      if (close == std::string_view::npos) return fail("label without its closing \"]");
      std::string out = decode_entities(inner.substr(1, close - 1));
      text = skip_space(inner.substr(close + 2));
      return out;
    }
    const auto close = inner.find(']');
    if (close == std::string_view::npos || inner.substr(0, close).find('"') != std::string_view::npos)
      return fail("label without its closing \"]\"");
    std::string out = decode_entities(trim(inner.substr(0, close)));
    text = skip_space(inner.substr(close + 1));
    return out;
  }

  tl::expected<void, Failure> end(std::string_view rest) const {
    if (!rest.empty() && rest != ";" && !rest.starts_with("%%"))
      return fail("unexpected " + quoted_excerpt(rest));
    return {};
  }
};

// "fill-opacity:0.4" among the declarations, which the shared style reader does not know.
std::optional<double> fill_opacity(std::string_view declarations) {
  for (const auto& item : comma_list(declarations)) {
    std::string_view rest = item;
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos || trim(rest.substr(0, colon)) != "fill-opacity") continue;
    std::string_view value = trim(rest.substr(colon + 1));
    const auto number = take_number(value);
    if (number && value.empty()) return std::clamp(*number, 0.0, 1.0);
  }
  return std::nullopt;
}

}  // namespace

tl::expected<Diagram, Failure> parse(std::string_view source) {
  Diagram diagram;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  std::string_view rest = header->text;
  if (!take_word_any_case(rest, "venn-beta") && !take_word_any_case(rest, "venn"))
    return tl::unexpected(reader.failure(*header, "expected \"venn-beta\""));
  if (!rest.empty())
    return tl::unexpected(reader.failure(*header, "unexpected " + quoted_excerpt(rest) + " after venn-beta"));

  std::vector<std::string> known;            // declared sets
  std::optional<Region> current;             // the region indented texts go to
  bool indent_mode = false;
  struct PendingStyle {
    Region targets;
    Look look;
  };
  std::vector<PendingStyle> styles;

  while (const auto line = reader.next()) {
    if (line->indent == 0) indent_mode = false;
    if (const auto shared = reader.shared_statement(*line, diagram.accessibility, &diagram.title)) {
      if (!*shared) return tl::unexpected(shared->error());
      continue;
    }
    const LineParser p{*line};
    rest = line->text;
    const bool is_set = take_word_any_case(rest, "set");
    if (is_set || take_word_any_case(rest, "union")) {
      auto ids = take_identifier_list(rest);
      if (!ids) return p.fail(std::string("expected ") + (is_set ? "a set id" : "set ids") + ", found " + quoted_excerpt(rest));
      if (is_set && ids->size() != 1) return p.fail("a set has one id; an overlap is a union");
      if (!is_set && ids->size() < 2) return p.fail("a union needs two sets or more");
      for (const auto& id : *ids)
        if (!is_set && std::find(known.begin(), known.end(), id) == known.end())
          return p.fail("unknown set " + quoted_excerpt(id));
      auto text = p.label(rest);
      if (!text) return tl::unexpected(text.error());
      std::sort(ids->begin(), ids->end());
      ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
      if (ids->size() < 2 && !is_set) return p.fail("a union needs two different sets or more");
      double size = 10.0 / static_cast<double>(ids->size() * ids->size());
      if (!rest.empty() && rest.front() == ':') {
        rest = skip_space(rest.substr(1));
        const std::string_view written = rest.substr(0, rest.find_first_of(" \t%;"));
        const auto number = take_number(rest);
        if (!number || *number < 0)
          return p.fail("size " + quoted_excerpt(written) + " is not a number of 0 or more");
        size = *number;
      }
      if (auto ok = p.end(rest); !ok) return tl::unexpected(ok.error());
      if (is_set && std::find(known.begin(), known.end(), ids->front()) == known.end()) {
        if (known.size() == kMaxSets) return tl::unexpected(Error::TooLarge);
        known.push_back(ids->front());
      }
      auto same = std::find_if(diagram.subsets.begin(), diagram.subsets.end(),
                               [&](const Subset& s) { return s.sets == *ids; });
      if (same == diagram.subsets.end()) {
        if (diagram.subsets.size() == kMaxSubsets) return tl::unexpected(Error::TooLarge);
        diagram.subsets.push_back(Subset{*ids, text->value_or(""), size, {}});
      } else {
        if (*text) same->label = **text;
        same->size = size;
      }
      current = *ids;
      indent_mode = true;
      continue;
    }
    if (take_word_any_case(rest, "text")) {
      Region sets;
      // Indented under a set or overlap, a text names only itself, unless it goes on to name a
      // region and then itself ("text A,B id").
      std::string_view probe = rest;
      const bool names_region = take_identifier_list(probe) && !probe.empty() && probe.front() != '[';
      if (line->indent > 0 && indent_mode && !names_region) {
        if (!current) return p.fail("a text needs a set or union above it");
        sets = *current;
      } else {
        auto ids = take_identifier_list(rest);
        if (!ids) return p.fail("expected the sets of the text, found " + quoted_excerpt(rest));
        for (const auto& id : *ids)
          if (std::find(known.begin(), known.end(), id) == known.end())
            return p.fail("unknown set " + quoted_excerpt(id));
        std::sort(ids->begin(), ids->end());
        ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
        sets = std::move(*ids);
      }
      std::string id;
      if (auto named = take_identifier(rest)) {
        id = std::move(*named);
      } else if (!rest.empty() && (is_digit(rest.front()) || rest.front() == '.' || rest.front() == '-' || rest.front() == '+')) {
        std::string_view before = rest;
        if (!take_number(rest)) return p.fail("expected a text id, found " + quoted_excerpt(before));
        id = std::string(trim(before.substr(0, before.size() - rest.size())));
      } else {
        return p.fail("expected a text id, found " + quoted_excerpt(rest));
      }
      auto text = p.label(rest);
      if (!text) return tl::unexpected(text.error());
      if (auto ok = p.end(rest); !ok) return tl::unexpected(ok.error());
      if (diagram.texts.size() == kMaxTexts) return tl::unexpected(Error::TooLarge);
      std::string shown = text->value_or(id);
      diagram.texts.push_back(TextNode{std::move(sets), std::move(id), std::move(shown), {}});
      continue;
    }
    if (take_word_any_case(rest, "style")) {
      // Targets, then declarations: the first item followed by ":" starts the declarations.
      Region targets;
      while (true) {
        std::string_view probe = rest;
        auto id = take_identifier(probe);
        if (!id || (!probe.empty() && probe.front() == ':')) break;
        targets.push_back(std::move(*id));
        rest = probe;
        if (rest.empty() || rest.front() != ',') break;
        rest = skip_space(rest.substr(1));
      }
      if (targets.empty()) return p.fail("expected what to style, found " + quoted_excerpt(rest));
      if (rest.empty()) return p.fail("style without declarations");
      const StyleOverrides declared = parse_style(rest);
      Look look{declared.fill, fill_opacity(rest), declared.stroke, declared.stroke_width, declared.text_color};
      if (look.stroke_width) look.stroke_width = std::clamp(*look.stroke_width, 0.0, 50.0);
      std::sort(targets.begin(), targets.end());
      if (styles.size() == kMaxSubsets) return tl::unexpected(Error::TooLarge);
      styles.push_back(PendingStyle{std::move(targets), look});
      continue;
    }
    return p.fail("unknown statement " + quoted_excerpt(line->text));
  }

  // Styles name a region by its sets, or a text by its id; a later style wins field by field.
  const auto merge = [](Look& into, const Look& later) {
    if (later.fill) into.fill = later.fill;
    if (later.fill_opacity) into.fill_opacity = later.fill_opacity;
    if (later.stroke) into.stroke = later.stroke;
    if (later.stroke_width) into.stroke_width = later.stroke_width;
    if (later.text_color) into.text_color = later.text_color;
  };
  for (const auto& style : styles) {
    for (auto& subset : diagram.subsets)
      if (subset.sets == style.targets) merge(subset.look, style.look);
    if (style.targets.size() == 1)
      for (auto& text : diagram.texts)
        if (text.id == style.targets.front()) merge(text.look, style.look);
  }
  return diagram;
}

}  // namespace nimbet::mermaid::venn
