// Text as the drawings see it: UTF-8 decoding that never fails, the fixed-advance measure of the
// monospace font, entity codes, and labels split into lines of plain, bold and italic runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nimbet::mermaid {

// Advance of one narrow character as a fraction of the font size; wide East Asian characters and
// emoji take two, combining marks and joiners none.
inline constexpr double kCharAdvance = 0.6;
// Distance between the baselines of two lines of a label, as a multiple of the font size.
inline constexpr double kLineHeight = 1.5;
// Markdown strings wrap at this width, as they do in Mermaid.
inline constexpr double kMarkdownWrapWidth = 200.0;
// Mermaid sets the labels of graph nodes at most this wide and those of edges at most this wide,
// breaking lines between words.
inline constexpr double kNodeLabelWrapWidth = 120.0;
inline constexpr double kEdgeLabelWrapWidth = 200.0;

// The next code point of `text` at `at`, advancing `at`; a byte that does not start a valid UTF-8
// sequence, or a code point that XML does not allow, yields U+FFFD and consumes one byte.
char32_t next_code_point(std::string_view text, std::size_t& at);

void append_utf8(std::string& out, char32_t code_point);

// How many narrow cells `code_point` takes: 0, 1 or 2.
int cell_width(char32_t code_point);

// Width of `text` drawn in the monospace font at `font_size`.
double text_width(std::string_view text, double font_size);

bool is_white_space(char32_t code_point);
std::string_view trim(std::string_view text);

// Replaces Mermaid's entity codes ("#quot;", "#9829;", "#x2665;") and the HTML character
// references of labels ("&amp;", "&#60;") by the characters they name; unknown names stay as they
// are.
std::string decode_entities(std::string_view text);

struct Run {
  std::string text;
  bool bold = false;
  bool italic = false;

  friend bool operator==(const Run&, const Run&) = default;
};

struct TextLine {
  std::vector<Run> runs;

  friend bool operator==(const TextLine&, const TextLine&) = default;
};

// A label as drawn: one or more lines of runs. An empty label has no lines.
struct Label {
  std::vector<TextLine> lines;

  bool empty() const { return lines.empty(); }
  // The text without its styling, lines joined by "\n" (for tests and titles).
  std::string plain() const;

  friend bool operator==(const Label&, const Label&) = default;
};

// A label from its source text. Quoted text loses its quotes; a quoted text between backticks is a
// Markdown string (**bold**, *italic*, line breaks kept, wrapped at kMarkdownWrapWidth at
// `font_size`); other text breaks lines at "<br>" and line feeds and honours <b>, <strong>, <i> and
// <em>. Entity codes are decoded first.
Label parse_label(std::string_view source, double font_size);

// A label of plain text with no markup of any kind (titles, legends).
Label plain_label(std::string_view text);

struct Size {
  double width = 0;
  double height = 0;
};

// `label` with each line broken between words where it would be wider than `width` at
// `font_size`; a word wider than that stands on a line of its own.
Label wrap_label(const Label& label, double width, double font_size);

// The box a label's text occupies at `font_size` (zero for an empty label).
Size measure(const Label& label, double font_size);

}  // namespace nimbet::mermaid
