// The lines of a diagram's text, as every kind's parser sees them: numbered from 1, with "%%"
// comments and "%%{...}%%" directives (which may span lines) left out, and the statements that
// every kind shares (titles, accessibility, quoted strings) read in one way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/layout/graph.h"
#include "nimbet/mermaid/render.h"

namespace nimbet::mermaid {

// Splits at line feeds (a carriage return before one is dropped) and hands out lines one by one.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  std::optional<std::string_view> next();
  // Where the next line starts.
  std::size_t offset() const { return at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// A line that holds only white space, or a comment ("%%", which includes "%%{...}%%" directives).
bool is_blank_or_comment(std::string_view line);

// The offset of the first line that is neither blank nor a comment nor inside a directive, or
// nothing.
std::optional<std::size_t> header_offset(std::string_view source);

// One meaningful line of a diagram.
struct SourceLine {
  std::size_t number = 0;    // from 1, in the source as given
  std::size_t indent = 0;    // white-space characters before the text (a tab counts as one)
  std::string_view text;     // without the indentation and trailing white space; never empty
};

struct Accessibility {
  std::string title;         // "accTitle: ..."
  std::string description;   // "accDescr: ..." or "accDescr { ... }"
};

// "accTitle: text", "accDescr: text" or "accDescr { ... }" at the start of `text`. For a text that
// begins with neither keyword: nothing. Otherwise the statement, or what is wrong with it.
struct AccessibilityStatement {
  bool title = false;        // accTitle; otherwise accDescr
  std::string value;         // trimmed; the lines of a braced description trimmed, joined by "\n"
  std::size_t length = 0;    // bytes of `text` it takes: through its line, or its closing brace
};
std::optional<tl::expected<AccessibilityStatement, std::string>> accessibility_statement(
    std::string_view text);

// If `text` begins with `word` followed by white space, ':', ';' or its end: true, and `text`
// becomes what follows, trimmed. Keywords are case-sensitive, as in Mermaid.
bool take_keyword(std::string_view& text, std::string_view word);

// If `text` begins with a double quote: the text up to the next one (not decoded), and `text`
// becomes what follows it, trimmed. Nothing when there is no quote at the start or no closing one.
std::optional<std::string_view> take_quoted(std::string_view& text);

// The direction a "direction" statement or a header names: TB (or TD), BT, LR or RL.
std::optional<layout::RankDirection> direction_named(std::string_view word);

// The items of a comma-separated list ("a, b,c"), trimmed; empty items are left out.
std::vector<std::string> comma_list(std::string_view text);

// How much of a line a message quotes.
inline constexpr std::size_t kMostQuotedBytes = 40;

// `text` in double quotes, for a message: at most its first kMostQuotedBytes, cut at a character
// boundary.
std::string quoted_excerpt(std::string_view text);

// Hands out the meaningful lines of a diagram one by one, from the header on. Every kind's parser
// starts here:
//
//   StatementReader reader(source);
//   const auto header = reader.next();            // the header line, already recognised
//   while (const auto line = reader.next()) {
//     if (const auto shared = reader.shared_statement(*line, accessibility, title)) {
//       if (!*shared) return tl::unexpected(shared->error());
//       continue;
//     }
//     ... the kind's own statements, failing with reader.failure(*line, "what") ...
//   }
class StatementReader {
 public:
  explicit StatementReader(std::string_view source) : source_(source) {}

  // The next line that is not blank, a comment or part of a directive; nothing at the end.
  std::optional<SourceLine> next();

  // Reads `line` if it is an accessibility statement or "title ..." (when `title` is given),
  // taking further lines for a braced description. Nothing when it is neither; true when read; a
  // Failure (Syntax, with the line) when it is one but malformed.
  std::optional<tl::expected<bool, Failure>> shared_statement(const SourceLine& line,
                                                              Accessibility& accessibility,
                                                              std::string* title = nullptr);

  // A Syntax failure at `line` saying `what` was not understood.
  static Failure failure(const SourceLine& line, std::string what);

 private:
  std::string_view source_;
  std::size_t at_ = 0;        // where the next line starts
  std::size_t number_ = 0;    // the number of the line that ends before at_
};

}  // namespace nimbet::mermaid
