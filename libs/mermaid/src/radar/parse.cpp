// Radar text: a header "radar-beta" (or "radar"), then title, accessibility, "axis" lines of ids
// with optional ["labels"], "curve" lines of ids with optional labels and values in braces (in
// axis order, or keyed by axis id; the braces may span lines), and options ("max 100",
// "min 0", "ticks 5", "graticule circle|polygon", "showLegend false"), several to a line when
// separated by commas.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "nimbet/decimal/read.h"
#include "radar/model.h"
#include "text.h"
#include "tokens.h"

namespace nimbet::mermaid::radar {
namespace {

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// An id: word characters and inner dashes, as Mermaid's ids are.
std::optional<std::string_view> take_id(std::string_view& text) {
  if (text.empty() || !is_word_char(text.front())) return std::nullopt;
  std::size_t end = 1;
  while (end < text.size() && (is_word_char(text[end]) || text[end] == '-')) ++end;
  while (text[end - 1] == '-') --end;
  const std::string_view id = text.substr(0, end);
  text = skip_space(text.substr(end));
  return id;
}

// Digits with an optional fraction; no sign and no exponent, as in Mermaid's grammar.
std::optional<double> take_number(std::string_view& text) {
  std::size_t end = 0;
  while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
  const std::string_view digits = text.substr(0, end);
  if (digits.empty() || digits.front() == '.' || digits.back() == '.') return std::nullopt;
  const std::optional<double> value = decimal::read_whole(digits, decimal::Format::Fixed);
  if (!value) return std::nullopt;
  text = skip_space(text.substr(end));
  return *value;
}

// The next item's text up to a comma (or the end), for messages.
std::string next_item(std::string_view text) {
  return quoted_excerpt(trim(text.substr(0, text.find(','))));
}

// The keyed values of one curve and the line it was written on.
struct Keyed {
  std::size_t line = 0;
  std::vector<std::pair<std::string, double>> values;
};

class Parser {
 public:
  Parser(const SourceLine& line, Chart& chart, std::vector<Keyed>& keyed)
      : line_(line), chart_(chart), keyed_(keyed) {}

  tl::expected<void, Failure> statement(std::string_view text) {
    std::string_view rest = text;
    if (take_keyword(rest, "axis")) return list(rest, &Parser::axis);
    if (take_keyword(rest, "curve")) return list(rest, &Parser::curve);
    return list(text, &Parser::option);
  }

 private:
  using Item = tl::expected<void, Failure> (Parser::*)(std::string_view&);

  tl::expected<void, Failure> list(std::string_view rest, Item item) {
    while (true) {
      if (auto ok = (this->*item)(rest); !ok) return ok;
      if (rest.empty()) return {};
      if (rest.front() != ',') return fail("unexpected " + next_item(rest));
      rest = skip_space(rest.substr(1));
    }
  }

  tl::unexpected<Failure> fail(std::string what) const {
    return tl::unexpected(StatementReader::failure(line_, std::move(what)));
  }

  // ["Label"] after an id, if there is one.
  tl::expected<std::optional<std::string>, Failure> label(std::string_view& rest) const {
    if (rest.empty() || rest.front() != '[') return std::nullopt;
    std::string_view inner = skip_space(rest.substr(1));
    const char quote = inner.empty() ? '\0' : inner.front();
    if (quote != '"' && quote != '\'') return fail("a label in [ ] must be quoted");
    const auto close = inner.find(quote, 1);
    if (close == std::string_view::npos) return fail("label without its closing quote");
    std::string text = decode_entities(inner.substr(1, close - 1));
    inner = skip_space(inner.substr(close + 1));
    if (inner.empty() || inner.front() != ']') return fail("expected \"]\" after the label");
    rest = skip_space(inner.substr(1));
    return text;
  }

  tl::expected<void, Failure> axis(std::string_view& rest) {
    const auto id = take_id(rest);
    if (!id) return fail("expected an axis id, found " + next_item(rest));
    auto text = label(rest);
    if (!text) return tl::unexpected(text.error());
    if (chart_.axes.size() == kMaxAxes) return tl::unexpected(Error::TooLarge);
    chart_.axes.push_back(Axis{std::string(*id), text->value_or(std::string(*id))});
    return {};
  }

  tl::expected<void, Failure> curve(std::string_view& rest) {
    const auto id = take_id(rest);
    if (!id) return fail("expected a curve id, found " + next_item(rest));
    auto text = label(rest);
    if (!text) return tl::unexpected(text.error());
    if (rest.empty() || rest.front() != '{') return fail("expected the curve's values in { }");
    rest = skip_space(rest.substr(1));
    Curve curve{std::string(*id), text->value_or(std::string(*id)), {}};
    std::vector<std::pair<std::string, double>> keys;
    bool keyed = false;
    while (true) {
      // An entry that begins with a letter or "_" is an axis id, a colon (optional) and a value.
      const bool key_first = !rest.empty() && !(rest.front() >= '0' && rest.front() <= '9') && rest.front() != '.';
      std::optional<std::string_view> key;
      const std::string_view entry = rest;
      if (key_first) {
        key = take_id(rest);
        if (key && !rest.empty() && rest.front() == ':') rest = skip_space(rest.substr(1));
      }
      if (curve.values.empty() && keys.empty()) keyed = key.has_value();
      else if (keyed != key.has_value())
        return fail("curve values are either all keyed by axis or none");
      const auto value = take_number(rest);
      if (!value) return fail("curve value " + next_value(entry) + " is not a number of 0 or more");
      if (key) keys.emplace_back(std::string(*key), *value);
      else curve.values.push_back(*value);
      if (curve.values.size() + keys.size() > kMaxAxes) return tl::unexpected(Error::TooLarge);
      if (!rest.empty() && rest.front() == ',') {
        rest = skip_space(rest.substr(1));
        continue;
      }
      if (!rest.empty() && rest.front() == '}') {
        rest = skip_space(rest.substr(1));
        break;
      }
      return fail("expected \",\" or \"}\" after a curve value");
    }
    if (chart_.curves.size() == kMaxCurves) return tl::unexpected(Error::TooLarge);
    chart_.curves.push_back(std::move(curve));
    keyed_.push_back(Keyed{line_.number, std::move(keys)});
    return {};
  }

  static std::string next_value(std::string_view text) {
    std::size_t end = 0;
    while (end < text.size() && text[end] != ',' && text[end] != '}') ++end;
    return quoted_excerpt(trim(text.substr(0, end)));
  }

  tl::expected<void, Failure> option(std::string_view& rest) {
    const auto name = take_id(rest);
    if (!name) return fail("unknown statement " + next_item(rest));
    const std::string_view word = rest.substr(0, std::min(rest.find(','), rest.size()));
    const std::string_view value = trim(word);
    std::string_view after = rest.substr(word.size());
    if (*name == "showLegend") {
      if (value != "true" && value != "false") return fail("showLegend takes true or false");
      chart_.show_legend = value == "true";
    } else if (*name == "graticule") {
      if (value != "circle" && value != "polygon") return fail("graticule takes circle or polygon");
      chart_.graticule = value == "circle" ? Graticule::Circle : Graticule::Polygon;
    } else if (*name == "ticks" || *name == "max" || *name == "min") {
      std::string_view number_text = value;
      const auto number = take_number(number_text);
      if (!number || !number_text.empty())
        return fail(std::string(*name) + " value " + quoted_excerpt(value) + " is not a number of 0 or more");
      if (*name == "max") chart_.max = *number;
      else if (*name == "min") chart_.min = *number;
      else if (*number != std::floor(*number)) return fail("ticks takes a whole number");
      else if (*number > kMaxTicks) return tl::unexpected(Error::TooLarge);
      else chart_.ticks = static_cast<int>(*number);
    } else {
      return fail("unknown statement " + quoted_excerpt(line_.text));
    }
    rest = skip_space(after);
    return {};
  }

  const SourceLine& line_;
  Chart& chart_;
  std::vector<Keyed>& keyed_;
};

// Braces still open in `text`.
int open_braces(std::string_view text) {
  int depth = 0;
  for (char c : text) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
  return depth;
}

}  // namespace

tl::expected<Chart, Failure> parse(std::string_view source) {
  Chart chart;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  std::string_view rest = header->text;
  if (!take_keyword(rest, "radar-beta") && !take_keyword(rest, "radar"))
    return tl::unexpected(reader.failure(*header, "expected \"radar-beta\""));
  if (!rest.empty() && rest.front() == ':') rest = skip_space(rest.substr(1));
  if (!rest.empty())
    return tl::unexpected(reader.failure(*header, "unexpected " + quoted_excerpt(rest) + " after radar-beta"));

  // Keyed values of each curve, put in axis order once every axis is known.
  std::vector<Keyed> keyed;
  while (const auto line = reader.next()) {
    if (const auto shared = reader.shared_statement(*line, chart.accessibility, &chart.title)) {
      if (!*shared) return tl::unexpected(shared->error());
      continue;
    }
    // A curve's braces may close lines later: its lines are read as one statement.
    std::string joined(line->text);
    for (int depth = open_braces(joined); depth > 0;) {
      const auto more = reader.next();
      if (!more) return tl::unexpected(reader.failure(*line, "curve values without their closing \"}\""));
      joined += ' ';
      joined += more->text;
      depth += open_braces(more->text);
    }
    Parser parser(*line, chart, keyed);
    if (auto ok = parser.statement(joined); !ok) return tl::unexpected(ok.error());
  }

  for (std::size_t c = 0; c < chart.curves.size(); ++c) {
    if (keyed[c].values.empty()) continue;
    auto& values = chart.curves[c].values;
    for (const auto& entry : keyed[c].values) {
      const auto& key = entry.first;
      if (std::none_of(chart.axes.begin(), chart.axes.end(), [&](const Axis& a) { return a.id == key; }))
        return tl::unexpected(Failure{Error::Syntax, keyed[c].line, "curve " + quoted_excerpt(chart.curves[c].id) +
                                                            " names no axis " + quoted_excerpt(key)});
    }
    for (const auto& axis : chart.axes) {
      const auto entry = std::find_if(keyed[c].values.begin(), keyed[c].values.end(),
                                      [&](const auto& e) { return e.first == axis.id; });
      if (entry == keyed[c].values.end())
        return tl::unexpected(Failure{Error::Syntax, keyed[c].line, "curve " + quoted_excerpt(chart.curves[c].id) +
                                                            " has no value for axis " + quoted_excerpt(axis.id)});
      values.push_back(entry->second);
    }
  }
  return chart;
}

}  // namespace nimbet::mermaid::radar
