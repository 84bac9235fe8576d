// A pull parser for CommonMark with optional extensions.
//
// The parser reads the block structure of the whole document when it is constructed (so that link
// reference and footnote definitions are known before anything uses them) and parses the inline
// content of each block only when the consumer pulls the events that lie inside it. Time and
// memory are linear in the size of the source; no recursion depth depends on the input.
//
// The source must stay alive and unchanged while the parser and any event view into it are used
// (see event.h for the lifetime of event texts). Any bytes are accepted, up to a size (see
// kMaxSourceSize): NUL becomes U+FFFD, and invalid UTF-8 passes through unchanged in borrowed text.
//
// With every option off the parser agrees with commonmark.js 0.31.2 (the reference implementation)
// on random documents (bench/markdown_differential.mjs), except where the reference departs from
// CommonMark's own rules; there we follow the rules, as cmark does:
// - Tabs in link syntax: between the parts of an inline link or a link reference definition and
//   at the end of a definition's line, "spaces or tabs" are allowed; the reference accepts only
//   spaces, so "[a](\t/u)" or "[x]: /u\t" is a link or a definition here and text there.
// - A paragraph of nothing but link reference definitions followed by "---" yields the
//   definitions and a thematic break; the reference also writes an empty paragraph.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "nimbet/markdown/event.h"

namespace nimbet::markdown {

struct Options {
  bool tables = false;
  bool footnotes = false;        // "[^label]" references and "[^label]: ..." definitions
  bool strikethrough = false;    // "~a~" and "~~a~~" (a single tilde is subscript when that is on)
  bool task_lists = false;       // "[ ]" and "[x]" opening a list item
  bool smart_punctuation = false;
  bool heading_attributes = false;  // "# Title {#id .class}"
  bool metadata_blocks = false;     // "---" or "+++" block opening the document
  bool math = false;                // "$inline$" and "$$display$$"
  bool alerts = false;              // "> [!NOTE]" and its kin
  // "Term" followed by ": description" lines. The term is the whole paragraph before the first
  // ": " line (all of its lines, however many), also when blank lines separate the two; a ": "
  // line with no paragraph before it stays text. The colon may be indented by up to three spaces
  // and needs a space or tab after it; a description is a container like a list item, whose lines
  // are indented to its content column (or continue its paragraph lazily). Further ": " lines add
  // descriptions, and a term right after a definition list joins it. A list is loose, and its
  // descriptions' paragraphs are paragraph events, when a blank line separates any of its parts.
  bool definition_lists = false;
  bool superscript = false;  // "^a^"
  bool subscript = false;    // "~a~"
  bool wiki_links = false;   // "[[target]]", "[[target|text]]", "![[target]]"

  // CommonMark with tables, footnotes, strikethrough and task lists: what the preview shows.
  static Options preview() noexcept {
    Options o;
    o.tables = o.footnotes = o.strikethrough = o.task_lists = true;
    return o;
  }
  // Every extension on: what the image scan of a package uses.
  static Options all() noexcept {
    Options o = preview();
    o.smart_punctuation = o.heading_attributes = o.metadata_blocks = o.math = o.alerts = true;
    o.definition_lists = o.superscript = o.subscript = o.wiki_links = true;
    return o;
  }
};

class Parser {
 public:
  // Sources of this many bytes or more (1 GiB less 4 KiB) are refused: the parser hands out no
  // event and refused() is true. The parser's records hold offsets into the source in 30 bits and
  // indices of its blocks and lines in 32, which keeps a document of a million nested blocks or
  // lines small; no source below the limit has more than about one record a byte, so all fit.
  static constexpr std::uint64_t kMaxSourceSize = (std::uint64_t{1} << 30) - 4096;

  explicit Parser(std::string_view source, Options options = {});
  ~Parser();
  Parser(Parser&&) noexcept;
  Parser& operator=(Parser&&) noexcept;
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // The next event in document order, or nothing once the document has ended (and ever after).
  std::optional<Event> next();
  // The same walk without copying each event out: the event lives in the parser until the next
  // call of either form, or null once the document has ended. Consumers that pass events on one
  // at a time (the preview's stages) save a copy of every event this way.
  const Event* next_event();

  // Whether the source was refused for its size (see kMaxSourceSize).
  bool refused() const noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nimbet::markdown
