/*
 * Turns a diagram's text into the lines and shared statements that every kind's parser reads.
 * StatementReader walks the source by byte offset and skips blank lines, "%%" comments and
 * "%%{...}%%" directives, which may run over several lines. It hands out each remaining line
 * trimmed, with a number counted over every physical line and an indent counted in characters.
 * shared_statement reads titles and accessibility statements from the same source and moves the
 * reader's offset and line count past a braced description, so the next call to next resumes after
 * it. The free helpers shrink the string_view they are given, so a caller can chain them along one
 * line.
 */
#include "source.h"

#include <algorithm>

#include "text.h"

namespace nimbet::mermaid {
namespace {

// Takes already trimmed text. A directive opener also starts with "%%", so StatementReader::next
// tests for it before the plain comment check; otherwise the directive's later lines would be read
// as statements.
bool opens_directive(std::string_view trimmed) { return trimmed.starts_with("%%{"); }
// A "}%%" anywhere in the line ends the directive, and whatever follows it on that line is skipped
// along with it.
bool closes_directive(std::string_view text) { return text.find("}%%") != std::string_view::npos; }

}  // namespace

std::optional<std::string_view> LineReader::next() {
  // A text ending in "\n" yields no empty last line, but "a\n\nb" yields "a", "", "b".
  if (at_ >= text_.size()) return std::nullopt;
  std::size_t end = text_.find('\n', at_);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view line = text_.substr(at_, end - at_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  at_ = end + 1;
  return line;
}

bool is_blank_or_comment(std::string_view line) {
  const std::string_view trimmed = trim(line);
  // Only the first line of a multi-line directive starts with "%%", so its later lines are not
  // caught here, unlike in StatementReader::next.
  return trimmed.empty() || trimmed.starts_with("%%");
}

std::optional<std::size_t> header_offset(std::string_view source) {
  // Uses a StatementReader so that directives are skipped exactly as the parsers skip them. The
  // offset is a pointer difference, which works because the line's text is a view into `source`.
  // For "%%{init}%%\n  flowchart" it is 13, with the indentation left out.
  StatementReader reader(source);
  const auto line = reader.next();
  if (!line) return std::nullopt;
  return static_cast<std::size_t>(line->text.data() - source.data());
}

bool take_keyword(std::string_view& text, std::string_view word) {
  if (!text.starts_with(word)) return false;
  const std::string_view rest = text.substr(word.size());
  if (!rest.empty()) {
    std::size_t at = 0;
    // The character after the word is decoded whole, so is_white_space can judge a multi-byte one.
    // "title: x" passes and leaves ": x", because the ':' stays for the caller; "titles" fails.
    const char32_t next = next_code_point(rest, at);
    if (!is_white_space(next) && next != ':' && next != ';') return false;
  }
  text = trim(rest);
  return true;
}

std::optional<std::string_view> take_quoted(std::string_view& text) {
  if (text.empty() || text.front() != '"') return std::nullopt;
  // There are no escapes, so the next quote closes: "\"a b\" as x" gives "a b" and leaves "as x".
  const auto close = text.find('"', 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view inner = text.substr(1, close - 1);
  text = trim(text.substr(close + 1));
  return inner;
}

std::optional<tl::expected<AccessibilityStatement, std::string>> accessibility_statement(
    std::string_view text) {
  AccessibilityStatement statement;
  std::string_view rest = text;
  if (take_keyword(rest, "accTitle"))
    statement.title = true;
  else if (!take_keyword(rest, "accDescr"))
    return std::nullopt;
  // These are offsets into `text`; they are valid because `rest` is always a subview of it.
  const auto offset_of = [&](std::string_view part) {
    return static_cast<std::size_t>(part.data() - text.data());
  };
  // In the colon form the value runs to the end of the line. For "accTitle: Hi\nA-->B", rest
  // starts at 8 and the line feed is at 12, so the value is "Hi" and the length is 12, not
  // counting the line feed.
  if (!rest.empty() && rest.front() == ':') {
    std::size_t end = text.find('\n', offset_of(rest));
    if (end == std::string_view::npos) end = text.size();
    statement.value = std::string(trim(text.substr(offset_of(rest) + 1, end - offset_of(rest) - 1)));
    statement.length = end;
    return statement;
  }
  // accTitle has only the colon form.
  if (statement.title) return tl::unexpected(std::string("accTitle needs \":\" and a text"));
  if (rest.empty() || rest.front() != '{')
    return tl::unexpected(std::string("accDescr needs \":\" and a text, or a text in { }"));
  const std::size_t open = offset_of(rest);
  // The first "}" after the opening brace ends the description, even when it is on a later line.
  const std::size_t close = text.find('}', open);
  if (close == std::string_view::npos)
    return tl::unexpected(std::string("accDescr { has no closing }"));
  // Each line of the description loses its indentation; blank lines are dropped.
  LineReader lines(text.substr(open + 1, close - open - 1));
  while (const auto line = lines.next()) {
    const std::string_view trimmed = trim(*line);
    if (trimmed.empty()) continue;
    if (!statement.value.empty()) statement.value += '\n';
    statement.value += trimmed;
  }
  // The length counts through the closing brace, so the caller can check what follows it on its
  // line.
  statement.length = close + 1;
  return statement;
}

std::optional<SourceLine> StatementReader::next() {
  // A directive is always finished within one call, since the loop goes on until it finds a
  // meaningful line, so this flag need not outlive the call.
  bool in_directive = false;
  while (at_ < source_.size()) {
    std::size_t end = source_.find('\n', at_);
    if (end == std::string_view::npos) end = source_.size();
    const std::string_view line = source_.substr(at_, end - at_);
    // at_ is kept within the source, so shared_statement's offsets and line count stay in range at
    // the end.
    at_ = std::min(end + 1, source_.size());
    // Every physical line is counted, skipped ones included, so the numbers match the source as
    // given.
    ++number_;
    const std::string_view text = trim(line);
    if (in_directive) {
      in_directive = !closes_directive(text);
      continue;
    }
    if (opens_directive(text)) {
      in_directive = !closes_directive(text.substr(3));
      continue;
    }
    if (text.empty() || text.starts_with("%%")) continue;
    // text.data() - line.data() is the byte length of the leading white space. Walking it by code
    // point counts characters, so "\t  A" has indent 3.
    SourceLine out{number_, 0, text};
    for (std::size_t at = 0; at < static_cast<std::size_t>(text.data() - line.data());) {
      next_code_point(line, at);
      ++out.indent;
    }
    return out;
  }
  return std::nullopt;
}

std::optional<tl::expected<bool, Failure>> StatementReader::shared_statement(
    const SourceLine& line, Accessibility& accessibility, std::string* title) {
  std::string_view rest = line.text;
  // A title is read only when the caller passes somewhere to store it; otherwise a "title" line is
  // left to the kind's own statements.
  if (title && take_keyword(rest, "title")) {
    *title = std::string(rest);
    return true;
  }
  // The statement is read against the rest of the source, not only this line, so a braced
  // description can reach its closing brace lines later.
  const std::size_t start = static_cast<std::size_t>(line.text.data() - source_.data());
  const auto statement = accessibility_statement(source_.substr(start));
  if (!statement) return std::nullopt;
  if (!*statement) return tl::unexpected(failure(line, statement->error()));
  // A braced description may end lines later: the reader goes on after the line it ends on, which
  // must hold nothing more.
  const std::size_t end = start + (*statement)->length;
  std::size_t line_end = source_.find('\n', end);
  if (line_end == std::string_view::npos) line_end = source_.size();
  const std::string_view after = trim(source_.substr(end, line_end - end));
  if (!after.empty() && after != ";") return tl::unexpected(failure(line, "text after accDescr { }"));
  const std::size_t next_line = std::min(line_end + 1, source_.size());
  if (next_line > at_) {
    number_ += static_cast<std::size_t>(
        std::count(source_.begin() + static_cast<std::ptrdiff_t>(at_),
                   source_.begin() + static_cast<std::ptrdiff_t>(next_line), '\n'));
    at_ = next_line;
  }
  ((*statement)->title ? accessibility.title : accessibility.description) =
      std::move((*statement)->value);
  return true;
}

Failure StatementReader::failure(const SourceLine& line, std::string what) {
  return Failure{Error::Syntax, line.number, std::move(what)};
}

std::optional<layout::RankDirection> direction_named(std::string_view word) {
  // The match is exact and case-sensitive; TD is another name for TB.
  if (word == "TB" || word == "TD") return layout::RankDirection::TopBottom;
  if (word == "BT") return layout::RankDirection::BottomTop;
  if (word == "LR") return layout::RankDirection::LeftRight;
  if (word == "RL") return layout::RankDirection::RightLeft;
  return std::nullopt;
}

std::vector<std::string> comma_list(std::string_view text) {
  // "a, ,b," gives {"a", "b"}.
  std::vector<std::string> out;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const auto item = trim(text.substr(0, comma));
    if (!item.empty()) out.emplace_back(item);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

std::string quoted_excerpt(std::string_view text) {
  if (text.size() > kMostQuotedBytes) {
    std::size_t end = kMostQuotedBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
    text = text.substr(0, end);
  }
  return "\"" + std::string(text) + "\"";
}

}  // namespace nimbet::mermaid
