// Shared between the block phase, the inline phase and the event walk.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nimbet/markdown/event.h"
#include "nimbet/markdown/parser.h"

namespace nimbet::markdown::detail {

inline constexpr std::uint32_t kNone = UINT32_MAX;
inline constexpr std::uint32_t kMaxItemRepeat = UINT32_MAX - 1;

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

// Memory for a chunk of records, straight from the system, so that freeing it gives it back at once
// whatever the allocator's thresholds have become; throws std::bad_alloc when there is none.
void* allocate_chunk(std::size_t bytes);
void free_chunk(void* chunk, std::size_t bytes) noexcept;

// Records that never move once written, stored a chunk at a time: growing never copies what is
// there (a document of a million nested quotes held its blocks twice while a vector doubled), the
// pages of the last chunk that nothing wrote yet cost no memory, and the event walk hands back the
// chunks it has passed.
template <class T, std::size_t kChunkShift>
class ChunkedRecords {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  static constexpr std::size_t kChunk = std::size_t{1} << kChunkShift;

  ChunkedRecords() = default;
  ChunkedRecords(const ChunkedRecords&) = delete;
  ChunkedRecords& operator=(const ChunkedRecords&) = delete;
  ~ChunkedRecords() {
    for (T* chunk : chunks_)
      if (chunk != nullptr && chunk != &first_) free_chunk(chunk, kChunk * sizeof(T));
  }

  T& operator[](std::size_t i) { return chunks_[i >> kChunkShift][i & (kChunk - 1)]; }
  const T& operator[](std::size_t i) const { return chunks_[i >> kChunkShift][i & (kChunk - 1)]; }
  std::size_t size() const { return size_; }
  T& back() { return tail_[-1]; }
  static std::size_t chunk_of(std::size_t i) { return i >> kChunkShift; }
  std::size_t chunk_count() const { return chunks_.size(); }

  void push_back(const T& record) {
    if (tail_ == tail_end_) [[unlikely]] {
      chunks_.reserve(chunks_.size() + 1);
      tail_ = static_cast<T*>(allocate_chunk(kChunk * sizeof(T)));
      tail_end_ = tail_ + kChunk;
      chunks_.push_back(tail_);
    }
    new (tail_++) T(record);
    ++size_;
  }

  // Takes back the last record, whose chunk stays for the next.
  void pop_back() {
    assert(size_ > 0 && tail_ != nullptr);
    --tail_;
    --size_;
  }

  // Frees chunk `c` unless it is freed already. Record 0 outlives its chunk: the walk comes back
  // to the document's own block when it ends.
  void release_chunk(std::size_t c) {
    if (c >= chunks_.size() || chunks_[c] == nullptr || chunks_[c] == &first_) return;
    if (c == 0) first_ = chunks_[0][0];
    free_chunk(chunks_[c], kChunk * sizeof(T));
    chunks_[c] = c == 0 ? &first_ : nullptr;
  }

  // Frees every chunk that lies wholly below record `end`, all but record 0.
  void release_below(std::size_t end) {
    for (const std::size_t chunks = end >> kChunkShift; released_ < chunks; ++released_) release_chunk(released_);
  }

 private:
  std::vector<T*> chunks_;  // null when freed, but the first then points at first_
  std::size_t size_ = 0;
  T* tail_ = nullptr;  // where the next record goes, in the last chunk
  T* tail_end_ = nullptr;
  std::size_t released_ = 0;  // every chunk below is freed
  T first_{};
};

// One line of a leaf block: source bytes [begin, end) preceded by `spaces` virtual spaces (what
// remains of a tab that a container marker only partly used: one to three columns). An empty
// line of a code or HTML block stands for `more` empty lines after it as well: a block of a
// million blank lines is one record, not a million. A leaf's lines follow one another and the last
// of them is marked: the block records only where they begin. A document of a million short lines
// holds a million of these, so they take eight bytes: offsets have 30 bits, as the parser refuses
// longer sources (see Parser::kMaxSourceSize), and an empty line that stands for others keeps
// their count where its end would be.
class Line {
 public:
  static constexpr std::uint32_t kFieldMax = (std::uint32_t{1} << 30) - 1;

  Line() = default;
  Line(std::uint32_t begin, std::uint32_t end) : begin_(begin & kFieldMax), end_(end & kFieldMax) {
    assert(begin <= end && end <= kFieldMax);
  }

  std::uint32_t begin() const { return begin_; }
  std::uint32_t end() const { return repeated_ ? begin_ : end_; }
  std::uint32_t spaces() const { return spaces_; }
  bool last() const { return last_; }
  std::uint32_t more() const { return repeated_ ? end_ : 0; }

  void set_last(bool last) { last_ = last; }
  void set_spaces(std::uint32_t spaces) {
    assert(spaces < 4);
    spaces_ = spaces & 3u;
  }
  // Drops the first `n` bytes, which the line holds.
  void skip(std::uint32_t n) {
    assert(n <= end() - begin());
    begin_ = (begin_ + n) & kFieldMax;
  }
  // Makes this empty line stand for one more; false if it cannot (it is not empty, or is full).
  bool repeat() {
    if (!repeated_) {
      if (end_ != begin_ || spaces_ != 0) return false;
      repeated_ = true;
      end_ = 1;
      return true;
    }
    if (end_ == kFieldMax) return false;
    ++end_;
    return true;
  }

 private:
  std::uint32_t begin_ : 30 = 0;
  bool last_ : 1 = false;
  bool repeated_ : 1 = false;  // empty, and end_ holds `more`
  std::uint32_t end_ : 30 = 0;
  std::uint32_t spaces_ : 2 = 0;
};
static_assert(sizeof(Line) == 8);

// Line `[begin, end)` of the source, which Parser::kMaxSourceSize keeps within 30-bit offsets.
inline Line source_line(std::size_t begin, std::size_t end) {
  assert(end < Parser::kMaxSourceSize);
  return Line(static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end));
}

enum class BlockType : std::uint8_t {
  Document,
  BlockQuote,
  List,
  Item,
  FootnoteDefinition,
  Paragraph,
  Heading,
  ThematicBreak,
  CodeBlock,
  HtmlBlock,
  Table,
  MetadataBlock,
  DefinitionList,
  DefinitionTitle,
  DefinitionDescription,
};

// What only a few kinds of block carry, kept beside the blocks so that the record every block
// needs stays small: the texts of fenced code, footnote definitions and headings, and the columns
// of a table.
struct BlockExtra {
  std::string_view info;     // fenced code info, footnote label, heading id
  std::string_view classes;  // heading classes
  bool info_borrowed = true;
  std::uint32_t align_begin = 0, align_count = 0;  // into Document::alignments
  std::uint32_t padded_cells = 0;  // empty cells added so far to rows shorter than the header
  std::uint32_t fence_length = 0;  // fenced code: moved here from the block (see Block::extra)
};

// The block-quote alert kinds, in capitals; Block::alert is an index into this plus one.
inline constexpr std::string_view kAlertKinds[] = {"NOTE", "TIP", "IMPORTANT", "WARNING", "CAUTION"};

// One node of the block tree. A document has one for every paragraph, item and list, and one for
// every level of nested quotes, so the record is kept to 16 bytes: what the grammar bounds is a
// few bits, what only one kind of block uses shares a field with what other kinds use, and no
// block names its parent (the block phase and the walk each keep the chain of open blocks).
struct Block {
  BlockType type : 4 = BlockType::Document;
  bool open : 1 = true;
  bool last_line_blank : 1 = false;
  bool fenced : 1 = false;
  bool ordered : 1 = false;
  bool tight : 1 = true;
  bool setext : 1 = false;
  std::int8_t task : 2 = -1;  // -1: no task marker, 0: "[ ]", 1: "[x]"
  std::uint8_t fence_indent : 2 = 0;  // a fence is indented by at most three spaces
  // List items: the column of the marker (at most three) and the width of marker plus spaces
  // (at most nine digits, a delimiter and four spaces).
  std::uint8_t marker_offset : 2 = 0;
  std::uint8_t padding : 4 = 0;
  std::uint8_t level : 3 = 0;  // headings
  bool has_extra : 1 = false;  // the field below holds `extra`
  char marker = 0;  // list bullet or ordered delimiter; fence character; metadata delimiter
  // By the block's type; a block that changes type (a paragraph that becomes a heading, a table
  // or a definition list) has set none of them. Headings, tables, footnote definitions and fenced
  // code with an info string keep an index into Document::extras here instead (has_extra); a
  // code block's fence length then moves into its extra record.
  union {
    std::uint32_t fence_length = 0;  // code blocks; saturates: no fence is four billion long
    std::uint32_t extra;             // see has_extra
    std::uint32_t start;             // first number of an ordered list: at most nine digits
    std::uint8_t html_type;          // HTML blocks: the start condition, 1 to 7
    std::uint8_t alert;              // quotes: 0, or one more than the index into kAlertKinds
    // Definition descriptions: the content column, that is the indentation of the ": " marker,
    // the colon and the spaces after it (at most 3 + 1 + 4); continuation lines are indented by it.
    std::uint8_t description_indent;
    // List items without content: how many alike ones follow this one, which a record of its
    // own each would only repeat (a list of a million "*" lines is one record).
    std::uint32_t repeat;
  };
  std::uint32_t next = kNone;
  // A container holds blocks and a leaf lines (into Document::lines), never both, so the two
  // share a field: read children only of a container (holds_blocks) and lines of a leaf. A leaf
  // without lines has kNone; its lines end at the one marked last (see Line). While the block
  // phase runs, a container's field holds its last child instead, and that child's `next` its
  // first: appending is one step and no block carries a last child it needs only while open.
  union {
    std::uint32_t first_child = kNone;
    std::uint32_t line_begin;
  };
};
static_assert(sizeof(Block) == 16);

// Whether blocks of type `t` hold other blocks rather than lines: one bit test, as the block phase
// asks it for every open block of every line.
constexpr bool holds_blocks(BlockType t) {
  constexpr unsigned kContainers =
      1u << static_cast<unsigned>(BlockType::Document) | 1u << static_cast<unsigned>(BlockType::BlockQuote) |
      1u << static_cast<unsigned>(BlockType::List) | 1u << static_cast<unsigned>(BlockType::Item) |
      1u << static_cast<unsigned>(BlockType::FootnoteDefinition) |
      1u << static_cast<unsigned>(BlockType::DefinitionList) |
      1u << static_cast<unsigned>(BlockType::DefinitionDescription);
  return (kContainers >> static_cast<unsigned>(t)) & 1u;
}

// Whether `value` fits a field of `bits` bits: the grammar guarantees it for what is stored in
// one, and the mask at the store shows the compiler that nothing is lost.
template <unsigned bits>
constexpr bool fits_bits(std::size_t value) {
  return value < (std::size_t{1} << bits);
}

struct LinkTarget {
  std::string_view destination;
  std::string_view title;
  bool destination_borrowed = true;
};

// Working memory of the inline phase, kept from one block to the next so that a block does not
// allocate its own; defined by the inline phase.
struct InlineScratch;
struct InlineScratchDeleter {
  void operator()(InlineScratch* scratch) const noexcept;
};

struct Document {
  std::string_view source;
  Options options;
  // 56 to 192 KiB a chunk: few mappings for a large document, little held past the walk, and
  // blocks and lines in chunks of more than 33 pages, which the kernel unmaps with one flush of
  // the address space instead of one per page (the walk unmaps hundreds).
  ChunkedRecords<Block, 13> blocks;  // blocks[0] is the document
  ChunkedRecords<Line, 13> lines;
  ChunkedRecords<BlockExtra, 10> extras;
  std::vector<Alignment> alignments;
  std::unordered_map<std::string, LinkTarget> references;  // by normalised label
  std::unordered_map<std::string, bool> footnotes;         // normalised labels defined
  Arena arena;
  std::unique_ptr<InlineScratch, InlineScratchDeleter> inline_scratch;
};

// Just past the last line of the leaf whose lines begin at `begin`, or kNone for a leaf without
// lines. Linear in the lines: ask once per leaf.
inline std::uint32_t line_end_from(const Document& doc, std::uint32_t begin) {
  if (begin == kNone) return kNone;
  while (!doc.lines[begin].last()) ++begin;
  return begin + 1;
}

// The extra record of block `i`, created on first use.
inline BlockExtra& extra_of(Document& doc, std::uint32_t i) {
  Block& block = doc.blocks[i];
  if (!block.has_extra) {
    BlockExtra extra;
    if (block.type == BlockType::CodeBlock) extra.fence_length = block.fence_length;
    block.extra = static_cast<std::uint32_t>(doc.extras.size());
    block.has_extra = true;
    doc.extras.push_back(extra);
  }
  return doc.extras[block.extra];
}

// The extra record of `block`, or an empty one.
inline const BlockExtra& extra_or_empty(const Document& doc, const Block& block) {
  static const BlockExtra kEmpty;
  return block.has_extra ? doc.extras[block.extra] : kEmpty;
}

// The parser's own record of an event while it waits to be pulled: the fields that inline content
// and most blocks use, and the block that supplies the rest (heading attributes, the alert kind,
// table columns) when the event is handed out. An Event is 120 bytes and this is 48; a paragraph
// of a hundred thousand images holds two records for each of its events.
struct PackedEvent {
  std::string_view text;
  std::string_view title;
  std::uint32_t number = 0;  // heading level, or first list number: at most nine digits
  std::uint32_t block = kNone;
  EventKind kind = EventKind::Text;
  Tag tag = Tag::Paragraph;
  bool ordered = false, tight = false, checked = false, borrowed = true;
  CodeBlockKind code_kind = CodeBlockKind::Indented;
  LinkKind link_kind = LinkKind::Inline;
};

inline PackedEvent pack(const Event& e, std::uint32_t block = kNone) {
  PackedEvent p;
  p.text = e.text;
  p.title = e.title;
  p.number = static_cast<std::uint32_t>(e.number);
  p.block = block;
  p.kind = e.kind;
  p.tag = e.tag;
  p.ordered = e.ordered;
  p.tight = e.tight;
  p.checked = e.checked;
  p.borrowed = e.borrowed;
  p.code_kind = e.code_kind;
  p.link_kind = e.link_kind;
  return p;
}

// Builds the block structure of the whole source.
void parse_blocks(Document& doc);

// Case-folded, whitespace-collapsed form of a link label, for lookups.
std::string normalize_label(std::string_view label);

// Frees the blocks, lines and extra records that come before block `top` (a child of the document that the walk
// is entering): the walk never goes back to them. `path` is room for the search below `top`.
void release_walked(Document& doc, std::uint32_t top, std::vector<std::uint32_t>& path);

// Parses inline content: lines [line_begin, line_end) of the document, joined by line feeds;
// leading and trailing white space of the whole content is removed first.
void begin_inlines(Document& doc, std::uint32_t line_begin, std::uint32_t line_end);
// Appends up to `max` events of the content that begin_inlines parsed; true while more remain.
// No other inline parse may start before the last of them has been handed out.
bool emit_inlines(Document& doc, std::vector<PackedEvent>& out, std::size_t max);
// Inline content of a single stretch of source (a table cell); may contain escaped pipes.
void parse_inline_range(Document& doc, std::size_t begin, std::size_t end, std::vector<PackedEvent>& out);

// Link reference definitions at the start of `text` (a paragraph's content, lines joined by "\n").
// Records them and returns how many bytes of `text` they used (always ending at a line end).
std::size_t parse_reference_definitions(Document& doc, std::string_view text,
                                        bool text_is_source);

// Character helpers shared by the phases.
// Inline: the inline phase asks it for every delimiter run and escape.
constexpr bool is_ascii_punctuation(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}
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
// Just past the tag name (a letter, then letters, digits and "-") at `i`, or `i` if none is there.
std::size_t scan_tag_name(std::string_view text, std::size_t i);
std::size_t scan_autolink_uri(std::string_view text);
std::size_t scan_autolink_email(std::string_view text);

}  // namespace nimbet::markdown::detail
