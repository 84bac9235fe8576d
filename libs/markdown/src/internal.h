// Shared between the block phase, the inline phase and the event walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nimbet/markdown/event.h"
#include "nimbet/markdown/parser.h"

namespace nimbet::markdown::detail {

inline constexpr std::uint32_t kNone = UINT32_MAX;

// Owned text that must outlive the events pointing into it: chunks never move once allocated.
class Arena {
 public:
  std::string_view store(std::string_view text);
  char* allocate(std::size_t size);

 private:
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* cursor_ = nullptr;
  std::size_t left_ = 0;
};

// One line of a leaf block: source bytes [begin, end) preceded by `spaces` virtual spaces (what
// remains of a tab that a container marker only partly used).
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint32_t spaces = 0;
};

enum class BlockType : std::uint8_t {
  kDocument,
  kBlockQuote,
  kList,
  kItem,
  kFootnoteDefinition,
  kParagraph,
  kHeading,
  kThematicBreak,
  kCodeBlock,
  kHtmlBlock,
  kTable,
  kMetadataBlock,
  kDefinitionList,
  kDefinitionTitle,
  kDefinitionDescription,
};

struct Block {
  BlockType type = BlockType::kDocument;
  bool open = true;
  bool last_line_blank = false;
  bool fenced = false;
  bool ordered = false;
  bool tight = true;
  bool setext = false;
  char marker = 0;  // list bullet or ordered delimiter; fence character; metadata delimiter
  std::int8_t task = -1;  // -1: no task marker, 0: "[ ]", 1: "[x]"
  std::uint8_t html_type = 0;
  std::uint8_t level = 0;
  std::uint32_t parent = kNone, first_child = kNone, last_child = kNone, next = kNone;
  std::size_t fence_length = 0, fence_indent = 0;
  std::size_t marker_offset = 0, padding = 0;  // list items: columns of the marker and content
  std::uint64_t start = 0;
  std::size_t start_line = 0;
  std::uint32_t line_begin = 0, line_end = 0;  // into Document::lines
  std::uint32_t align_begin = 0, align_count = 0;  // into Document::alignments
  std::string_view info;   // fenced code info, footnote label, heading id
  std::string_view classes;  // heading classes
  std::string_view alert;
  bool info_borrowed = true;
  // Definition descriptions: the content column, that is the indentation of the ": " marker, the
  // colon and the spaces after it (at most 3 + 1 + 4); continuation lines are indented by it.
  std::uint8_t description_indent = 0;
};

struct LinkTarget {
  std::string_view destination;
  std::string_view title;
  bool destination_borrowed = true;
};

struct Document {
  std::string_view source;
  Options options;
  std::vector<Block> blocks;  // blocks[0] is the document
  std::vector<Line> lines;
  std::vector<Alignment> alignments;
  std::unordered_map<std::string, LinkTarget> references;  // by normalised label
  std::unordered_map<std::string, bool> footnotes;         // normalised labels defined
  Arena arena;
};

// Builds the block structure of the whole source.
void parse_blocks(Document& doc);

// Case-folded, whitespace-collapsed form of a link label, for lookups.
std::string normalize_label(std::string_view label);

// Appends the events of inline content to `out`. `lines` are the lines of the block, joined by
// line feeds; leading and trailing white space of the whole content is removed first.

void parse_inlines(Document& doc, const Line* lines, std::size_t count, std::vector<Event>& out);
// Inline content of a single stretch of source (a table cell); may contain escaped pipes.
void parse_inline_range(Document& doc, std::size_t begin, std::size_t end, std::vector<Event>& out);

// Link reference definitions at the start of `text` (a paragraph's content, lines joined by "\n").
// Records them and returns how many bytes of `text` they used (always ending at a line end).
std::size_t parse_reference_definitions(Document& doc, std::string_view text,
                                        bool text_is_source);

// Character helpers shared by the phases.
bool is_ascii_punctuation(unsigned char c);
std::optional<std::string_view> lookup_entity(std::string_view name);
// Decodes an entity or numeric reference starting at text[0] == '&'; returns its length or 0.
std::size_t decode_entity(std::string_view text, std::string& out);
// Resolves backslash escapes and entities (link destinations, titles, info strings).
std::string unescape(std::string_view text);
bool needs_unescape(std::string_view text);

// Link destination and title scanning, shared by inline links and reference definitions.
// Each returns the length scanned, or nullopt when there is no valid construct at text[0].
std::optional<std::size_t> scan_link_destination(std::string_view text);
std::optional<std::size_t> scan_link_title(std::string_view text);
std::optional<std::size_t> scan_link_label(std::string_view text);  // "[...]" incl. brackets

// HTML block start conditions 1-7 on the text after indentation; 0 when none.
int html_block_start(std::string_view line, bool can_interrupt_paragraph);
bool html_block_end(int type, std::string_view line);
// Length of an inline HTML construct at text[0] == '<', or 0.
std::size_t scan_inline_html(std::string_view text);
std::size_t scan_autolink_uri(std::string_view text);
std::size_t scan_autolink_email(std::string_view text);

}  // namespace nimbet::markdown::detail
