// The inline phase: the content of one leaf block becomes a list of events.
//
// Plan:
//  1. Scan left to right. Literal stretches become text nodes; code spans, autolinks, raw HTML,
//     entities, escapes and breaks become finished nodes; runs of "*", "_", "~" and "^" are text
//     remembered on the delimiter stack (see Delim for which node holds a run); "[" and "![" go
//     on the bracket stack.
//  2. At "]" the nearest bracket is matched against an inline link, a reference or a footnote;
//     on success emphasis inside it is resolved and its start and end nodes are put in place.
//  3. At the end emphasis is resolved over the whole stack (the openers-bottom table keeps this
//     linear), and the node list, a linked list in a vector, is walked into events.
// Scans that could run to the end of the block again and again (code span closers, HTML
// comments, link titles) remember where they failed, so every shape stays linear.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "internal.h"

namespace nimbet::markdown::detail {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t* length) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  if (i + n > s.size()) n = 1;
  std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
  if (length) *length = n;
  return cp;
}

// The code point that ends just before `i`.
std::uint32_t decode_before(std::string_view s, std::size_t i) {
  std::size_t start = i - 1;
  while (start > 0 && i - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  return decode_at(s, start, nullptr);
}

bool unicode_whitespace(std::uint32_t cp) {
  return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f' || cp == 0xA0 ||
         cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// Unicode punctuation and symbols: ASCII exactly, elsewhere the blocks that hold them.
bool unicode_punctuation(std::uint32_t cp) {
  if (cp < 0x80) return is_ascii_punctuation(static_cast<unsigned char>(cp));
  if (cp >= 0xA1 && cp <= 0xBF) return cp != 0xAA && cp != 0xB5 && cp != 0xBA && cp != 0xB2 && cp != 0xB3 && cp != 0xB9 && cp != 0xBC && cp != 0xBD && cp != 0xBE;
  if (cp == 0xD7 || cp == 0xF7) return true;
  if (cp >= 0x2010 && cp <= 0x2027) return true;
  if (cp >= 0x2030 && cp <= 0x205E) return true;
  if (cp >= 0x20A0 && cp <= 0x20C0) return true;
  if (cp >= 0x2100 && cp <= 0x214F) return cp != 0x2102 && cp != 0x2107 && !(cp >= 0x210A && cp <= 0x2113) && cp != 0x2115 && !(cp >= 0x2119 && cp <= 0x211D) && cp != 0x2124 && cp != 0x2126 && cp != 0x2128 && !(cp >= 0x212A && cp <= 0x212D) && !(cp >= 0x212F && cp <= 0x2139);
  if (cp >= 0x2190 && cp <= 0x2BFF) return true;
  if (cp >= 0x2E00 && cp <= 0x2E7F) return true;
  if (cp >= 0x3001 && cp <= 0x3003) return true;
  if (cp >= 0x3008 && cp <= 0x3020) return true;
  if (cp >= 0xFE10 && cp <= 0xFE6F) return true;
  if ((cp >= 0xFF01 && cp <= 0xFF0F) || (cp >= 0xFF1A && cp <= 0xFF20) || (cp >= 0xFF3B && cp <= 0xFF40) ||
      (cp >= 0xFF5B && cp <= 0xFF65))
    return true;
  if (cp >= 0x1F300 && cp <= 0x1FAFF) return true;
  return false;
}

// What the flanking rules ask of an ASCII byte; bytes of multi-byte characters have neither bit
// and are decoded instead.
enum : std::uint8_t { kFlankWhite = 1, kFlankPunct = 2, kFlankAscii = 4 };
constexpr std::array<std::uint8_t, 256> kFlankClass = [] {
  std::array<std::uint8_t, 256> classes{};
  for (unsigned c = 0; c < 0x80; ++c) {
    classes[c] = kFlankAscii;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') classes[c] |= kFlankWhite;
    if (is_ascii_punctuation(static_cast<unsigned char>(c))) classes[c] |= kFlankPunct;
  }
  return classes;
}();

// The white space and punctuation bits of the character that ends just before `i` (a line end at
// the start), and of the one that begins at `i` (a line end at the end).
std::uint8_t flank_before(std::string_view s, std::size_t i) {
  if (i == 0) return kFlankWhite;
  const std::uint8_t ascii = kFlankClass[static_cast<unsigned char>(s[i - 1])];
  if (ascii != 0) return ascii;
  const std::uint32_t cp = decode_before(s, i);
  return static_cast<std::uint8_t>((unicode_whitespace(cp) ? kFlankWhite : 0) | (unicode_punctuation(cp) ? kFlankPunct : 0));
}

std::uint8_t flank_at(std::string_view s, std::size_t i, std::size_t end) {
  if (i >= end) return kFlankWhite;
  const std::uint8_t ascii = kFlankClass[static_cast<unsigned char>(s[i])];
  if (ascii != 0) return ascii;
  const std::uint32_t cp = decode_at(s, i, nullptr);
  return static_cast<std::uint8_t>((unicode_whitespace(cp) ? kFlankWhite : 0) | (unicode_punctuation(cp) ? kFlankPunct : 0));
}

// Plain text is skipped sixteen bytes at a time: a vector compare per byte that can begin inline
// syntax under the usual options ("^" and "~" whatever the options: the table drops them again),
// in the compiler's portable vector types.
using Bytes16 = unsigned char __attribute__((vector_size(16)));
static_assert(std::endian::native == std::endian::little, "the first hit is the lowest set byte");

// Offset of the first byte of p[0, 16) that may begin inline syntax, or 16.
inline unsigned first_candidate(const char* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  const auto hits = (v == '\n') | (v == '!') | (v == '&') | (v == '*') | (v == '<') | (v == '~') |
                    (static_cast<Bytes16>(v - static_cast<unsigned char>('[')) < 6);  // [ \ ] ^ _ `
  std::uint64_t halves[2];
  static_assert(sizeof hits == sizeof halves);
  std::memcpy(halves, &hits, sizeof halves);
  if (halves[0] != 0) return static_cast<unsigned>(std::countr_zero(halves[0])) / 8;
  if (halves[1] != 0) return 8 + static_cast<unsigned>(std::countr_zero(halves[1])) / 8;
  return 16;
}

// Line breaks are the commonest events and carry nothing: they ride on the node before them, or,
// where that node already carries one, get a node that names them instead of a stored event.
inline constexpr std::uint32_t kSoftBreakNode = kNone - 1;
inline constexpr std::uint32_t kHardBreakNode = kNone - 2;
enum class BreakAfter : std::uint8_t { None, Soft, Hard };

// The start and end of emphasis, strong emphasis, strikethrough, subscript and superscript carry
// nothing but their tag: like line breaks, their nodes name them instead of a stored event, so a
// paragraph of a million delimiters does not hold a million events as well.
inline constexpr Tag kMarkTags[] = {Tag::Emphasis, Tag::Strong, Tag::Strikethrough, Tag::Subscript,
                                    Tag::Superscript};
inline constexpr std::uint32_t kFirstMarkNode = kNone - 16;
static_assert(kFirstMarkNode + 2 * std::size(kMarkTags) <= kHardBreakNode);

std::uint32_t mark_node(Tag tag, bool end) {
  std::uint32_t i = 0;
  while (kMarkTags[i] != tag) ++i;
  return kFirstMarkNode + 2 * i + (end ? 1 : 0);
}

// Offsets into a block's inline content are kept in 32 bits: the records below are made for every
// special character of a paragraph, and their size is what bounds the parser's memory on hostile
// input. Content longer than this is taken as plain text.
inline constexpr std::size_t kMaxInlineContent = UINT32_MAX - 1;

// How a node's text is a code span's: as it stands (within one line), or with its line ends made
// spaces and the single space at each end taken off (the text is then made when handed out).
enum class CodeText : std::uint8_t { None, Borrowed, Joined };

// `text` without the spaces and tabs after each line end: what content read in place over indented
// lines holds where a copy of the lines would not.
std::string without_indentation(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i++];
    out += c;
    if (c == '\n')
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  }
  return out;
}

// The text of a code span whose content crosses a line, kept for as long as the document's events;
// a NUL becomes U+FFFD, as in every other text.
std::string_view joined_code(Arena& arena, std::string_view content) {
  std::string joined;
  joined.reserve(content.size());
  for (const char c : content) {
    if (c == '\n') joined += ' ';
    else if (c == '\0') joined += "\xEF\xBF\xBD";
    else joined += c;
  }
  if (joined.size() >= 2 && joined.front() == ' ' && joined.back() == ' ' &&
      joined.find_first_not_of(' ') != std::string::npos)
    joined = joined.substr(1, joined.size() - 2);
  return arena.store(joined);
}

// A stretch of the buffer, or an event or a line break; linked in document order. A line break may
// follow it: nothing is ever inserted right after a node that ends a line, because no emphasis
// opener or bracket is followed by a line end and later content is appended. A node is made for
// nearly every special character, so it is kept to 16 bytes: a text's end and an event share a
// field, and the list is linked one way (an end mark goes in before a closer by moving the
// closer's text into a node after it).
//
// A node may also carry emphasis marks that come just before it: some copies of one mark. A pair
// of single delimiters, the commonest, then adds no node for either mark: the start goes on the
// text after the opener, and a closer's end marks, all alike in a run of closers like "****", go
// on the closer's own node.
struct Node {
  std::uint32_t a = 0;  // text: buffer range [a, b)
  union {
    std::uint32_t b = 0;
    std::uint32_t event;  // into the stored events, or a break or emphasis mark
  };
  std::uint32_t next = kNone;
  BreakAfter break_after : 2 = BreakAfter::None;
  bool anchored : 1 = false;  // never extended: a bracket, code span or run of its own
  bool event_node : 1 = false;  // `event` is set rather than `b`
  CodeText code : 2 = CodeText::None;  // the text is a code span's: a paragraph of them holds no events
  // The marks before the node: `marks_before` copies of the mark node kFirstMarkNode + `mark`.
  std::uint32_t mark : 4 = 0;
  std::uint32_t marks_before : 22 = 0;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  static constexpr std::uint32_t kMaxMarks = 3;  // so that a fuzzer's short inputs fill it too
#else
  static constexpr std::uint32_t kMaxMarks = (1u << 22) - 1;
#endif
  bool is_event() const { return event_node; }
  void set_event(std::uint32_t e) {
    event = e;
    event_node = true;
  }
  // Puts mark node `m` last among the marks before this node, when the node can say so.
  bool add_mark_before(std::uint32_t m) {
    if (marks_before == 0) mark = (m - kFirstMarkNode) & 15u;
    else if (mark != m - kFirstMarkNode || marks_before == kMaxMarks) return false;
    ++marks_before;
    return true;
  }
};

// The delimiter stack, linked downwards only: a closer looks for its opener below it, and nothing
// above the closer being processed has been removed yet, so the one above a delimiter is the next
// record.
//
// A run that can only open lies inside a plain text node, with the text before and after it: a
// line of openers that never match ("- ~" repeated) costs a record each and no node. Any other run
// has a node of its own, which also takes the text after the run: a closer's characters are taken
// from the start of its node, which moves (see mark_before), so no other run may share it. A
// run's node never moves while the run is on the stack but for that, because an opener's node
// keeps what comes before the characters taken from it and the rest goes to new nodes after it.
// A run too long to count in `length` has its node to itself, with no text after it.
struct Delim {
  std::uint32_t node = kNone;
  std::uint32_t prev = kNone;
  std::uint16_t offset = 0;  // where the run begins in its node, when counted
  std::uint8_t length = 0;  // the run's length, when counted
  std::uint8_t kind : 2 = 0;  // "*_~^"
  // The run's length before any of it was used, modulo three: all that the rule of three asks.
  std::uint8_t original_mod3 : 2 = 0;
  bool can_open : 1 = false, can_close : 1 = false;
  bool removed : 1 = false;
  bool counted : 1 = false;
  char c() const { return "*_~^"[kind]; }
};

// An opener's text node keeps its "[" or "![" until the opener leaves the stack, so where its
// content begins is the end of that node; and the delimiter stack below an opener is whole, so its
// top is the last delimiter below the opener's mark.
struct Bracket {
  std::uint32_t node = kNone;
  std::uint32_t delim_size = 0;  // delimiters on the stack when the opener came
  bool image = false;
  bool active = true;
};

static_assert(sizeof(Node) <= 16 && sizeof(Delim) <= 12 && sizeof(Bracket) <= 12,
              "a record per special character: keep them small");

Node text_node(std::size_t a, std::size_t b) {
  Node n;
  n.a = static_cast<std::uint32_t>(a);
  n.b = static_cast<std::uint32_t>(b);
  return n;
}

// A growable array of plain records whose append is a compare and a store. The inline phase
// appends a record or two for every special character, and a vector's append brought its growth
// path, and the registers that path saves, into every caller.
template <class T>
class Records {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  Records() = default;
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;
  ~Records() { std::free(data_); }

  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T& back() { return data_[size_ - 1]; }

  void push_back(const T& record) {
    if (size_ == capacity_) [[unlikely]] grow(size_ + 1);
    new (data_ + size_) T(record);
    ++size_;
  }
  void pop_back() { --size_; }
  void clear() { size_ = 0; }
  void reserve(std::size_t n) {
    if (n > capacity_) grow(n);
  }
  void resize(std::size_t n) {
    reserve(n);
    for (; size_ < n; ++size_) new (data_ + size_) T{};
    size_ = n;
  }
  // Drops the first `n` records, moving the rest down.
  void drop_front(std::size_t n) {
    std::memmove(static_cast<void*>(data_), static_cast<const void*>(data_ + n), (size_ - n) * sizeof(T));
    size_ -= n;
  }
  // Gives the memory back: after a block that grew it unusually large.
  void release() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  [[gnu::noinline]] void grow(std::size_t at_least) {
    const std::size_t n = std::max<std::size_t>({at_least, 2 * capacity_, 64});
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* grown = std::realloc(data_, n * sizeof(T));
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(grown);
    capacity_ = n;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Where a stretch of the content buffer lies in the source: a table cell with escaped pipes is
// copied without them, a segment for each piece. The parser takes no source of 1 GiB or more.
struct Segment {
  std::size_t buffer = 0;
  std::uint32_t source = 0;
  std::uint32_t length = 0;
};

Segment segment(std::size_t buffer, std::size_t source, std::size_t length) {
  return Segment{buffer, static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(length)};
}

// Where the last backtick run of one length began (plus one), valid only in the inline parse
// whose generation it carries: stale entries read as "none seen", so nothing needs clearing.
struct RunSeen {
  std::uint32_t generation = 0;
  std::size_t after = 0;
};

// A code span longer than this many backticks is never searched for; such runs are text. It
// bounds the table of runs seen, which is what keeps unmatched backtick runs linear.
constexpr std::size_t kMaxBacktickRun = 1024;

// A paragraph whose lines cannot be read in place (see set_lines: a quote's lines with a construct
// that could span them, lines in a list item whose tab is only partly its indentation, lines with
// a "]" and indentation) is parsed from a copy of them, joined by newlines, each line after the
// virtual spaces of its tabs. A text of the copy that lies within one line is a view of that line
// in the source. The line records say where each line lies, and texts are asked for in document
// order, so a cursor walks the lines: nothing is stored per line beyond the records the block
// phase made, and the lines the handing out has passed are freed.
struct LineCursor {
  std::uint32_t line = 0;  // a line of the content
  std::size_t at = 0;      // where its text starts in the copy
};

class InlineParser;

}  // namespace

struct InlineScratch {
  std::string owned;
  std::vector<Segment> segments;
  Records<Node> nodes;
  Records<PackedEvent> events;
  Records<Delim> delims;
  Records<Bracket> brackets;
  std::vector<RunSeen> runs;  // by run length
  std::uint32_t generation = 0;
  // The content being parsed, and where the handing out of its events has got to: the events of
  // a long paragraph leave in batches rather than all at once.
  std::string_view buf;
  bool buf_has_nul = false;  // a NUL anywhere in the buffer, where a text has to replace it
  // Content that is one stretch of the source without a NUL, nearly all, maps a text to the source
  // by an offset: where the stretch starts and how long it is (zero otherwise: texts ask text_of).
  const char* stretch = nullptr;
  std::size_t stretch_length = 0;
  // Content copied from lines [lines_first, lines_end) maps texts through the line records, one
  // cursor for the parse and one for the handing out, which trails it. Lines below lines_kept are
  // freed. No lines (both zero) otherwise.
  std::uint32_t lines_first = 0;
  std::uint32_t lines_end = 0;
  std::uint32_t lines_kept = 0;
  LineCursor parse_at;
  LineCursor emit_at;
  // Content read in place across the markers of quotes: the line whose end the parse comes to
  // next, and the end of the lines. The parse frees the records of the lines it has passed. No
  // lines (both zero) otherwise.
  std::uint32_t gaps_line = 0;
  std::uint32_t gaps_end = 0;
  // Content read in place over indented lines: a text across a line end leaves out the
  // indentation after it.
  bool drops_indentation = false;
  std::uint32_t cursor = kNone;  // the next node to hand out
  std::uint32_t marks_out = 0;  // how many of the marks before it are handed out already
  // Where the nodes that are final end: the parse goes on from there once they are handed out.
  std::uint32_t stop = kNone;
  std::unique_ptr<InlineParser> parser;  // the parse in progress; made once per document
  // The characters that may begin an inline construct under the document's options; every
  // other character is plain text.
  std::array<bool, 256> special{};
  // Whether every special character is one that first_candidate finds.
  bool vector_scan = false;

  explicit InlineScratch(const Options& o) {
    vector_scan = !o.math && !o.smart_punctuation;
    for (unsigned char c : std::string_view("\n\\&`*_[]!<")) special[c] = true;
    special['~'] = o.strikethrough || o.subscript;
    special['^'] = o.superscript;
    special['$'] = o.math;
    for (unsigned char c : std::string_view("'\".-")) special[c] = o.smart_punctuation;
  }
};

namespace {

// Empties a vector for the next block, keeping its memory unless one unusual block grew it large.
constexpr std::size_t kKeptBytes = std::size_t{1} << 20;

template <class Vector>
void reuse(Vector& v) {
  if (v.capacity() * sizeof(v[0]) > kKeptBytes) Vector().swap(v);
  else v.clear();
}

template <class T>
void reuse(Records<T>& r) {
  if (r.capacity() * sizeof(T) > kKeptBytes) r.release();
  else r.clear();
}

InlineScratch& scratch_of(Document& doc) {
  if (!doc.inline_scratch) doc.inline_scratch.reset(new InlineScratch(doc.options));
  InlineScratch& s = *doc.inline_scratch;
  reuse(s.owned);
  reuse(s.segments);
  reuse(s.nodes);
  reuse(s.events);
  reuse(s.delims);
  reuse(s.brackets);
  s.lines_first = s.lines_end = s.lines_kept = 0;
  s.gaps_line = s.gaps_end = 0;
  s.drops_indentation = false;
  if (++s.generation == 0) {  // after four billion parses the stamps could repeat: start afresh
    s.runs.clear();
    s.generation = 1;
  }
  return s;
}

// Moves `c` to the line of copied content in which buffer position `a` lies, or to the line before
// the gap (newline and virtual spaces) it lies in. False when that line is freed already.
bool move_to(const Document& doc, const InlineScratch& s, LineCursor& c, std::size_t a) {
  const auto& lines = doc.lines;
  while (a < c.at && c.line > s.lines_first) {
    if (c.line - 1 < s.lines_kept) return false;
    const Line& here = lines[c.line];
    const Line& before = lines[c.line - 1];
    c.at -= here.spaces() + 1 + (before.end() - before.begin());
    --c.line;
  }
  while (c.line + 1 < s.lines_end) {
    const Line& here = lines[c.line];
    const std::size_t next = c.at + (here.end() - here.begin()) + 1 + lines[c.line + 1].spaces();
    if (a < next) break;
    c.at = next;
    ++c.line;
  }
  return true;
}

// A text that cannot be the buffer's bytes as they stand, stored: one that crosses an indented line
// end in content read in place, whose indentation it leaves out, or one with a NUL, which becomes
// U+FFFD as everywhere else.
[[gnu::noinline]] std::optional<std::string_view> fixed_text(Document& doc, const InlineScratch& s,
                                                             std::string_view raw) {
  const bool indented = s.drops_indentation && raw.find('\n') != std::string_view::npos;
  if (!indented && (!s.buf_has_nul || raw.find('\0') == std::string_view::npos)) return std::nullopt;
  const std::string kept = indented ? without_indentation(raw) : std::string();
  std::string fixed;
  for (char c : indented ? std::string_view(kept) : raw) {
    if (c == '\0') fixed += "\xEF\xBF\xBD";
    else fixed += c;
  }
  return doc.arena.store(fixed);
}

// Buffer range as event text: a view into the source when the range lies in one line of it.
// `cursor` is the parse's or the handing out's, for copied lines.
std::pair<std::string_view, bool> text_of(Document& doc, const InlineScratch& s, LineCursor* cursor, std::size_t a,
                                          std::size_t b) {
  const std::string_view raw = s.buf.substr(a, b - a);
  if (s.drops_indentation || s.buf_has_nul) [[unlikely]] {
    if (const auto fixed = fixed_text(doc, s, raw)) return {*fixed, false};
  }
  if (s.lines_end != s.lines_first) {
    if (move_to(doc, s, *cursor, a) && a >= cursor->at) {
      const Line& line = doc.lines[cursor->line];
      if (b <= cursor->at + (line.end() - line.begin())) return {doc.source.substr(line.begin() + (a - cursor->at), b - a), true};
    }
    return {doc.arena.store(raw), false};
  }
  if (s.segments.size() == 1) {  // the content is one stretch of the source: nearly always
    const Segment& seg = s.segments[0];
    if (a >= seg.buffer && b <= seg.buffer + seg.length) return {doc.source.substr(seg.source + (a - seg.buffer), b - a), true};
    return {doc.arena.store(raw), false};
  }
  auto it = std::upper_bound(s.segments.begin(), s.segments.end(), a,
                             [](std::size_t x, const Segment& seg) { return x < seg.buffer; });
  if (it != s.segments.begin()) {
    --it;
    if (b <= it->buffer + it->length) return {doc.source.substr(it->source + (a - it->buffer), b - a), true};
  }
  return {doc.arena.store(raw), false};
}

// Whether `text` holds what may start a construct that keeps its line ends: a backtick, a "]" (a
// link's label and title end at one), a "$" where math is on, or a "<" that may open raw HTML.
// Raw HTML starts with "<" or "</" and a tag name that white space, "/" or ">" ends, "<!" and a
// letter, "-" or "[", or "<?"; any other "<" is text or an autolink, which holds no white space.
bool may_span_lines(std::string_view text, bool math) {
  const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  const auto tag_name_at = [&](std::size_t i) {
    const std::size_t end = scan_tag_name(text, i);
    const char c = at(end);
    return end > i && (c == ' ' || c == '\t' || c == '\n' || c == '/' || c == '>' || c == '\0');
  };
  // A search for each byte sought, not a search of the set for every byte of the text.
  for (const char sought : std::string_view(math ? "`]$" : "`]"))
    if (text.find(sought) != std::string_view::npos) return true;
  for (std::size_t p = text.find('<'); p != std::string_view::npos; p = text.find('<', p + 1)) {
    const char c = at(p + 1);
    if (c == '?' || tag_name_at(p + 1)) return true;
    if (c == '/' && tag_name_at(p + 2)) return true;
    // "<!" and a letter (a declaration), "-" (a comment) or "[" (CDATA)
    if (c == '!' && (scan_tag_name(text, p + 2) > p + 2 || at(p + 2) == '-' || at(p + 2) == '[')) return true;
  }
  return false;
}

class InlineParser {
 public:
  InlineParser(Document& doc, InlineScratch& scratch)
      : d_(doc),
        scratch_(scratch),
        owned_(scratch_.owned),
        segments_(scratch_.segments),
        nodes_(scratch_.nodes),
        events_(scratch_.events),
        delims_(scratch_.delims),
        brackets_(scratch_.brackets) {}

  void set_lines(std::uint32_t first, std::uint32_t last) {
    if (first == last) return;
    const auto& lines = d_.lines;
    // The lines may be one stretch of the source but for what lies before the lines after the
    // first: indentation, and the ">" markers of the quotes they are in. The parse skips that after
    // a line end. Only a code span, raw HTML, math or a link's label, destination or title keeps
    // what lies across one. Code, raw HTML and math over indented lines drop the indentation when
    // they make their text, and their scanners take it as the white space it is; a label counts
    // its characters and a title is kept as written, so a "]" needs the copy. A marker is no white
    // space: across one, none of those constructs may start.
    bool contiguous = lines[first].spaces() == 0, indented = false, marked = false;
    for (std::uint32_t i = first; contiguous && i + 1 < last; ++i) {
      const Line& line = lines[i];
      const Line& next = lines[i + 1];
      if (d_.source[line.end()] != '\n' || next.spaces() != 0 || next.begin() <= line.end()) {
        contiguous = false;
        break;
      }
      for (std::uint32_t p = line.end() + 1; p < next.begin(); ++p) {
        const char c = d_.source[p];
        if (c == '>') marked = true;
        else if (c != ' ' && c != '\t') contiguous = false;
        indented = true;
      }
    }
    const std::string_view stretch =
        contiguous ? d_.source.substr(lines[first].begin(), lines[last - 1].end() - lines[first].begin()) : std::string_view{};
    if (contiguous && marked) {
      contiguous = !may_span_lines(stretch, d_.options.math);
      // A line end goes on at where the line records say the next line begins.
      scratch_.gaps_line = first;
      scratch_.gaps_end = last;
    } else if (contiguous && indented) {
      contiguous = stretch.find(']') == std::string_view::npos;
      scratch_.drops_indentation = true;
    }
    if (!contiguous) scratch_.gaps_line = scratch_.gaps_end = 0, scratch_.drops_indentation = false;
    if (contiguous) {
      buf_ = stretch;
      segments_.push_back(segment(0, lines[first].begin(), buf_.size()));
    } else {
      // Sized first: growing by doubling would hold the old copy and the new at once.
      std::size_t size = last - first - 1;
      for (std::uint32_t i = first; i < last; ++i) size += lines[i].spaces() + (lines[i].end() - lines[i].begin());
      owned_.reserve(size);
      for (std::uint32_t i = first; i < last; ++i) {
        if (i > first) owned_ += '\n';
        owned_.append(lines[i].spaces(), ' ');
        owned_.append(d_.source.substr(lines[i].begin(), lines[i].end() - lines[i].begin()));
      }
      buf_ = owned_;
      scratch_.lines_first = scratch_.lines_kept = first;
      scratch_.lines_end = last;
      scratch_.parse_at = scratch_.emit_at = LineCursor{first, lines[first].spaces()};
    }
  }

  void set_cell(std::size_t begin, std::size_t end) {
    const std::string_view cell = d_.source.substr(begin, end - begin);
    if (cell.find("\\|") == std::string_view::npos) {
      buf_ = cell;
      segments_.push_back(segment(0, begin, cell.size()));
      return;
    }
    // An escaped pipe is a pipe in the cell's content, even inside a code span.
    std::size_t start = 0;
    for (std::size_t i = 0; i < cell.size(); ++i) {
      if (cell[i] == '\\' && i + 1 < cell.size() && cell[i + 1] == '|') {
        segments_.push_back(segment(owned_.size(), begin + start, i - start));
        owned_.append(cell.substr(start, i - start));
        start = i + 1;
        ++i;
      }
    }
    segments_.push_back(segment(owned_.size(), begin + start, cell.size() - start));
    owned_.append(cell.substr(start));
    buf_ = owned_;
  }

  // Parses the content; its events are then handed out by emit_inlines.
  void run() {
    scratch_.buf = buf_;
    scratch_.buf_has_nul = buf_.find('\0') != std::string_view::npos;
    const bool one_stretch = segments_.size() == 1 && segments_[0].buffer == 0 && !scratch_.buf_has_nul;
    scratch_.stretch = one_stretch ? d_.source.data() + segments_[0].source : nullptr;
    scratch_.stretch_length = one_stretch ? segments_[0].length : 0;
    // Leading and trailing white space of the whole content is not part of it.
    std::size_t begin = 0, end = buf_.size();
    while (begin < end && (buf_[begin] == ' ' || buf_[begin] == '\t')) ++begin;
    while (end > begin && (buf_[end - 1] == ' ' || buf_[end - 1] == '\t')) --end;
    end_ = end;
    if (buf_.size() > kMaxInlineContent) {
      add_event(text_event(EventKind::Text, begin, end));
      scratch_.cursor = head_;
      scratch_.stop = kNone;
      return;
    }
    // Every special character adds at most two nodes (itself and the text before it); knowing the
    // count up front spares a long paragraph the copies, and the doubled peak, of growing. Short
    // ones, nearly all, fit in what earlier blocks left.
    constexpr std::size_t kCountedFrom = 4096;
    if (end - begin >= kCountedFrom) {
      std::size_t specials = 0;
      for (std::size_t i = begin; i < end; ++i) specials += scratch_.special[static_cast<unsigned char>(buf_[i])];
      nodes_.reserve(2 * specials + 1);
      delims_.reserve(specials);
      events_.reserve(specials);
    }
    pos_ = begin;
    go_on();
  }

  // Parses on once the nodes before the stop have been handed out.
  void resume() {
    drop_handed_out();
    go_on();
  }

  // Starts afresh for the next content.
  void reset() {
    buf_ = {};
    end_ = pos_ = 0;
    head_ = tail_ = delim_tail_ = kNone;
    flush_at_ = kFirstStopAt;
    pending_delim_ = first_kept_ = 0;
    openers_from_.fill(0);
    links_inactive_below_ = 0;
    openers_seen_.fill(false);
    backticks_scanned_ = false;
    title_fails_from_.fill(SIZE_MAX);
    html_fails_from_.fill(SIZE_MAX);
    next_gt_ = kNoPosition;
    math_fails_from_.fill(SIZE_MAX);
    line_start_ = kNoPosition;
    scratch_.cursor = scratch_.stop = kNone;
    scratch_.marks_out = 0;
  }

 private:
  // --- stops ------------------------------------------------------------------------------------
  //
  // A long paragraph is handed out a stretch at a time, so that its nodes and delimiters are not
  // all held at once. With no bracket open, the closers seen so far can be matched at once: a
  // closer only looks below itself, and the ones a link will own have been matched when the link
  // closed. After that, what lies before the lowest delimiter still on the stack (and before the
  // last node, which text or a line break may still extend) can no longer change.

  // Nodes made before the parse first thinks of stopping; a paragraph shorter than this, nearly
  // every one, is parsed in one go.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  static constexpr std::size_t kFirstStopAt = 2;  // so that a fuzzer's short inputs stop too
#else
  static constexpr std::size_t kFirstStopAt = 8192;
#endif

  void go_on() {
    if (parse()) return;
    match_closers(0, pending_delim_, openers_from_);
    delims_.clear();
    delim_tail_ = kNone;
    if (scratch_.cursor == kNone) scratch_.cursor = head_;
    scratch_.stop = kNone;
  }

  // Whether to stop here: true when some nodes have become final, with scratch_.stop after them.
  bool stop_here() {
    match_closers(0, pending_delim_, openers_from_);
    compact_delims();
    const std::uint32_t final_end = delims_.empty() ? tail_ : delims_[0].node;
    // The nodes kept: an end mark's closer text moves into a node made later, so the first one
    // kept need not be the lowest.
    std::size_t kept = 0;
    first_kept_ = final_end;
    for (std::uint32_t i = final_end; i != kNone; i = nodes_[i].next, ++kept) first_kept_ = std::min(first_kept_, i);
    // The next try waits until as many nodes have come as are kept, so that what is kept is not
    // walked and copied over and over.
    flush_at_ = nodes_.size() + std::max(kFirstStopAt, kept);
    if (scratch_.cursor == kNone) scratch_.cursor = head_;
    if (final_end == scratch_.cursor) return false;
    scratch_.stop = final_end;
    return true;
  }

  // Drops the delimiters that are off the stack, so that the stack is whole again: every bracket
  // opened after this relies on it.
  void compact_delims() {
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < delims_.size(); ++i) {
      if (delims_[i].removed) continue;
      Delim d = delims_[i];
      d.prev = i;  // the old index, until the limits below are moved
      delims_[kept++] = d;
    }
    for (std::uint32_t& from : openers_from_) {
      std::uint32_t lo = 0, hi = kept;
      while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (delims_[mid].prev < from) lo = mid + 1;
        else hi = mid;
      }
      from = lo;
    }
    for (std::uint32_t i = 0; i < kept; ++i) delims_[i].prev = i == 0 ? kNone : i - 1;
    delims_.resize(kept);
    delim_tail_ = kept == 0 ? kNone : kept - 1;
    pending_delim_ = kept;
  }

  // Drops the nodes below the lowest one kept, when they are at least as many as those above
  // it: those move down as they are.
  void drop_handed_out() {
    const std::uint32_t first = first_kept_;
    if (first == 0 || first < nodes_.size() - first) return;
    nodes_.drop_front(first);
    // The events only the dropped nodes carried go too: a paragraph of autolinks would otherwise
    // hold all of them to its end. Events are stored in the order they were made, which is not
    // the nodes' order (a link's start comes when it closes), so those below the lowest one a kept
    // node carries go.
    std::uint32_t lowest_event = static_cast<std::uint32_t>(events_.size());
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      Node& n = nodes_[i];
      if (n.next != kNone) n.next -= first;
      if (n.is_event() && n.event < kFirstMarkNode) lowest_event = std::min(lowest_event, n.event);
    }
    if (lowest_event > 0 && lowest_event >= events_.size() - lowest_event) {
      events_.drop_front(lowest_event);
      for (std::size_t i = 0; i < nodes_.size(); ++i) {
        Node& n = nodes_[i];
        if (n.is_event() && n.event < kFirstMarkNode) n.event -= lowest_event;
      }
    }
    for (std::size_t i = 0; i < delims_.size(); ++i) delims_[i].node -= first;
    tail_ -= first;
    scratch_.cursor -= first;
  }

  // --- nodes ------------------------------------------------------------------------------------

  std::uint32_t append_node(const Node& added) {
    Node n = added;
    const auto i = static_cast<std::uint32_t>(nodes_.size());
    n.next = kNone;
    nodes_.push_back(n);
    if (tail_ == kNone) head_ = i;
    else nodes_[tail_].next = i;
    tail_ = i;
    return i;
  }

  // Plain text continues the text node before it when it follows on directly: a run of
  // characters that each failed to start a construct ("<<<<") costs one node, not one each.
  // Nodes that a delimiter or bracket refers to are never extended (see add_anchored_text).
  void add_text(std::size_t a, std::size_t b) {
    if (tail_ != kNone) {
      Node& t = nodes_[tail_];
      if (!t.is_event() && (!t.anchored || holds_text_after(tail_)) && t.break_after == BreakAfter::None &&
          t.b == a) {
        t.b = static_cast<std::uint32_t>(b);
        return;
      }
    }
    append_node(text_node(a, b));
  }

  // Whether node `i` is the newest delimiter run's own, which takes the text after it.
  bool holds_text_after(std::uint32_t i) const {
    return delim_tail_ != kNone && delims_[delim_tail_].node == i && delims_[delim_tail_].counted;
  }

  // A text node that a delimiter run or a bracket will refer to: always a node of its own.
  std::uint32_t add_anchored_text(std::size_t a, std::size_t b) {
    Node n = text_node(a, b);
    n.anchored = true;
    return append_node(n);
  }

  std::uint32_t add_event(const Event& e) {
    events_.push_back(pack(e));
    Node n;
    n.set_event(static_cast<std::uint32_t>(events_.size() - 1));
    return append_node(n);
  }

  std::uint32_t new_mark_node(Tag tag, bool end) {
    Node n;
    n.set_event(mark_node(tag, end));
    nodes_.push_back(n);
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }

  void insert_after(std::uint32_t at, std::uint32_t n) {
    nodes_[n].next = nodes_[at].next;
    if (nodes_[at].next == kNone) tail_ = n;
    nodes_[at].next = n;
  }

  // Puts the end mark of `tag` before the text of node `at`, after the marks already there. Where
  // `at` cannot carry it, `at` becomes the mark (keeping the marks before it) and its text, with
  // the line break after it, moves to a new node after it. Returns the node that holds the text.
  std::uint32_t mark_before(std::uint32_t at, Tag tag) {
    const std::uint32_t m = mark_node(tag, true);
    if (nodes_[at].add_mark_before(m)) return at;
    Node moved = nodes_[at];
    moved.marks_before = 0;
    nodes_.push_back(moved);
    const auto n = static_cast<std::uint32_t>(nodes_.size() - 1);
    Node& mark = nodes_[at];
    mark.set_event(m);
    mark.code = CodeText::None;
    mark.break_after = BreakAfter::None;
    insert_after(at, n);
    return n;
  }

  // Puts the start mark of `tag` right after node `at`, before any marks already there.
  void mark_after(std::uint32_t at, Tag tag) {
    const std::uint32_t m = mark_node(tag, false);
    const std::uint32_t next = nodes_[at].next;
    if (next != kNone) {
      Node& n = nodes_[next];
      // Marks already before `next` come after this one: only the same mark can join them.
      if (n.marks_before == 0 || n.mark == m - kFirstMarkNode) {
        if (n.add_mark_before(m)) return;
      }
    }
    insert_after(at, new_mark_node(tag, false));
  }

  // --- texts ------------------------------------------------------------------------------------

  std::pair<std::string_view, bool> text_of(std::size_t a, std::size_t b) {
    return detail::text_of(d_, scratch_, &scratch_.parse_at, a, b);
  }

  std::pair<std::string_view, bool> unescaped_of(std::size_t a, std::size_t b) {
    const std::string_view raw = buf_.substr(a, b - a);
    if (!needs_unescape(raw)) return text_of(a, b);
    return {d_.arena.store(unescape(raw)), false};
  }

  static Event make(EventKind kind) {
    Event e;
    e.kind = kind;
    return e;
  }

  Event text_event(EventKind kind, std::size_t a, std::size_t b) {
    Event e = make(kind);
    auto [t, borrowed] = text_of(a, b);
    e.text = t;
    e.borrowed = borrowed;
    return e;
  }

  Event owned_text(std::string_view text) {
    Event e = make(EventKind::Text);
    e.text = d_.arena.store(text);
    e.borrowed = false;
    return e;
  }

  // --- scanning ---------------------------------------------------------------------------------

  // Parses on from pos_; true when it stopped with some nodes final (see stop_here).
  bool parse() {
    std::size_t pos = pos_;
    std::size_t text_start = pos;
    auto flush = [&](std::size_t upto) {
      if (upto > text_start) add_text(text_start, upto);
    };
    // The scan of plain text is the hottest loop of the parser: keep what it reads in registers.
    const char* const data = buf_.data();
    const bool* const special_table = scratch_.special.data();
    const bool vector_scan = scratch_.vector_scan;
    while (pos < end_) {
      const std::size_t end = end_;
      if (vector_scan) {
        while (pos + 16 <= end) {
          const unsigned k = first_candidate(data + pos);
          pos += k;
          if (k == 16) continue;
          if (special_table[static_cast<unsigned char>(data[pos])]) break;
          ++pos;
        }
      }
      while (pos < end && !special_table[static_cast<unsigned char>(data[pos])]) ++pos;
      if (pos == end) break;
      const char c = data[pos];
      flush(pos);
      // Delimiter runs, the commonest special characters, go straight to their handler.
      pos = c == '*' || c == '_' || c == '~' || c == '^' ? delimiter_run(c, pos) : handle(c, pos);
      text_start = pos;
      if (nodes_.size() >= flush_at_ && brackets_.empty()) [[unlikely]] {
        if (stop_here()) {
          pos_ = pos;
          return true;
        }
      }
    }
    flush(end_);
    return false;
  }

  // Handles the special character at `pos`; returns where scanning continues.
  std::size_t handle(char c, std::size_t pos) {
    switch (c) {
      case '\n': return line_break(pos, false);
      case '\\': {
        if (pos + 1 < end_ && buf_[pos + 1] == '\n') return line_break(pos + 1, true);
        if (pos + 1 < end_ && is_ascii_punctuation(static_cast<unsigned char>(buf_[pos + 1]))) {
          add_text(pos + 1, pos + 2);
          return pos + 2;
        }
        add_text(pos, pos + 1);
        return pos + 1;
      }
      case '&': {
        std::string decoded;
        const std::size_t n = decode_entity(buf_.substr(pos, end_ - pos), decoded);
        if (n == 0) {
          add_text(pos, pos + 1);
          return pos + 1;
        }
        add_event(owned_text(decoded));
        return pos + n;
      }
      case '`': return code_span(pos);
      case '*': case '_': case '~': case '^': return delimiter_run(c, pos);
      case '[': {
        if (d_.options.wiki_links && pos + 1 < end_ && buf_[pos + 1] == '[') {
          if (const std::size_t n = wiki_link(pos, false)) return n;
        }
        // "[^" is one node where a caret is plain text: a run of unclosed footnote openers costs a
        // node each, not two. A link that closes it gives the caret a node of its own.
        const std::size_t opener = footnote_caret_at(pos + 1) ? 2 : 1;
        const std::uint32_t node = add_anchored_text(pos, pos + opener);
        push_bracket(node, false);
        return pos + opener;
      }
      case '!': {
        if (pos + 1 < end_ && buf_[pos + 1] == '[') {
          if (d_.options.wiki_links && pos + 2 < end_ && buf_[pos + 2] == '[') {
            if (const std::size_t n = wiki_link(pos + 1, true)) return n;
          }
          const std::uint32_t node = add_anchored_text(pos, pos + 2);
          push_bracket(node, true);
          return pos + 2;
        }
        add_text(pos, pos + 1);
        return pos + 1;
      }
      case ']': return close_bracket(pos);
      case '<': return angle(pos);
      case '$': return math(pos);
      default: return smart(c, pos);
    }
  }

  std::size_t line_break(std::size_t newline, bool backslash) {
    bool hard = backslash;
    if (!backslash && tail_ != kNone && !nodes_[tail_].is_event() && nodes_[tail_].b == newline) {
      Node& t = nodes_[tail_];
      std::size_t spaces = 0;
      // Only spaces before a line end belong to the break; a tab there is content.
      while (t.b > t.a && buf_[t.b - 1] == ' ') --t.b, ++spaces;
      hard = spaces >= 2;
    }
    // An opening delimiter that ends its node may yet become markup, and a break carried by the
    // node would then be written before the start it gets after it: a break node of its own. A run
    // that cannot open (none followed by a line end can) only ever ends an element, or is text,
    // and a bracket becomes the start itself: they carry their break after that.
    if (tail_ != kNone && nodes_[tail_].break_after == BreakAfter::None && !may_open(tail_)) {
      nodes_[tail_].break_after = hard ? BreakAfter::Hard : BreakAfter::Soft;
    } else {
      Node n;
      n.set_event(hard ? kHardBreakNode : kSoftBreakNode);
      append_node(n);
    }
    std::size_t p = newline + 1;
    if (scratch_.gaps_end != 0) return after_markers(p);
    while (p < end_ && (buf_[p] == ' ' || buf_[p] == '\t')) ++p;
    return p;
  }

  // Where the text of the line after the line end before `p` begins, in content read across quote
  // markers. Line ends come in order, each at the end of a line record.
  std::size_t after_markers(std::size_t p) {
    const std::size_t base = segments_[0].source;
    auto& lines = d_.lines;
    std::uint32_t& at = scratch_.gaps_line;
    while (at + 1 < scratch_.gaps_end && lines[at].end() + 1 < base + p) ++at;
    if (at + 1 >= scratch_.gaps_end || lines[at].end() + 1 != base + p) [[unlikely]] {
      assert(false && "a line end in content read in place is not a line's end");
      while (p < end_ && (buf_[p] == ' ' || buf_[p] == '\t')) ++p;
      return p;
    }
    ++at;
    lines.release_below(at);
    line_start_ = std::min<std::size_t>(lines[at].begin() - base, end_);
    return line_start_;
  }

  // Whether the newest node `i` is an opening delimiter's run and nothing else: the text after a
  // run moves out of its node, with the node's break, when the run becomes markup.
  bool may_open(std::uint32_t i) const {
    return delim_tail_ != kNone && delims_[delim_tail_].node == i && delims_[delim_tail_].can_open &&
           run_end(delims_[delim_tail_]) == nodes_[i].b;
  }

  std::size_t run_seen(std::size_t length) const {
    const RunSeen& r = scratch_.runs[length];
    return r.generation == scratch_.generation ? r.after : 0;
  }

  void note_run(std::size_t length, std::size_t after) {
    RunSeen& r = scratch_.runs[length];
    if (r.generation != scratch_.generation) r = RunSeen{scratch_.generation, 0};
    r.after = std::max(r.after, after);
  }

  std::size_t code_span(std::size_t pos) {
    std::size_t run_end = pos;
    while (run_end < end_ && buf_[run_end] == '`') ++run_end;
    const std::size_t n = run_end - pos;
    std::size_t close = std::string_view::npos;
    if (scratch_.runs.empty()) scratch_.runs.resize(kMaxBacktickRun + 1);
    if (n <= kMaxBacktickRun && !(backticks_scanned_ && run_seen(n) <= run_end)) {
      for (std::size_t p = run_end; p < end_;) {
        if (buf_[p] != '`') {
          ++p;
          continue;
        }
        std::size_t q = p;
        while (q < end_ && buf_[q] == '`') ++q;
        if (q - p == n) {
          close = p;
          break;
        }
        if (q - p <= kMaxBacktickRun) note_run(q - p, p + 1);
        p = q;
      }
      if (close == std::string_view::npos) backticks_scanned_ = true;
    }
    if (close == std::string_view::npos) {
      add_text(pos, run_end);
      return run_end;
    }
    std::size_t a = run_end, b = close;
    const std::string_view content = buf_.substr(a, b - a);
    // A node names the span's content, as it does text; a span across lines gets its text, with
    // the line ends made spaces, when it is handed out.
    CodeText kind = CodeText::Joined;
    if (content.find('\n') == std::string_view::npos) {
      kind = CodeText::Borrowed;
      if (b - a >= 2 && buf_[a] == ' ' && buf_[b - 1] == ' ' && content.find_first_not_of(' ') != std::string_view::npos) {
        ++a;
        --b;
      }
    }
    Node code = text_node(a, b);
    code.code = kind;
    code.anchored = true;  // never extended by the text after it
    append_node(code);
    return close + n;
  }

  std::size_t delimiter_run(char c, std::size_t pos) {
    std::size_t run_end = pos;
    while (run_end < end_ && buf_[run_end] == c) ++run_end;
    const std::size_t n = run_end - pos;
    // A run that can neither open nor close is text like its neighbours, not a node of its own: a
    // paragraph of " _" would otherwise cost two nodes for every two bytes.
    const auto plain = [&] {
      add_text(pos, run_end);
      return run_end;
    };
    if (c == '~') {
      const bool strike = d_.options.strikethrough && (n == 2 || (n == 1 && !d_.options.subscript));
      const bool sub = d_.options.subscript && n == 1;
      if (!strike && !sub) return plain();
    }
    if (c == '^' && n != 1) return plain();
    // What precedes a line read across markers is a line end, not the marker before it.
    const std::uint8_t before = pos == line_start_ ? std::uint8_t{kFlankWhite} : flank_before(buf_, pos);
    const std::uint8_t after = flank_at(buf_, run_end, end_);
    const bool ws_before = before & kFlankWhite, ws_after = after & kFlankWhite;
    const bool p_before = before & kFlankPunct, p_after = after & kFlankPunct;
    const bool left = !ws_after && (!p_after || ws_before || p_before);
    const bool right = !ws_before && (!p_before || ws_after || p_after);
    Delim d;
    d.kind = c == '*' ? 0 : c == '_' ? 1 : c == '~' ? 2 : 3;
    d.original_mod3 = static_cast<std::uint8_t>((n % 3) & 3u);
    if (c == '_') {
      d.can_open = left && (!right || p_before);
      d.can_close = right && (!left || p_after);
    } else {
      d.can_open = left;
      d.can_close = right;
    }
    if (!d.can_open && !d.can_close) return plain();
    // A closer with no opener of its kind before it can never close anything: a line of "* ~~"
    // would otherwise keep a node and a record for every closer until the paragraph ends.
    if (!d.can_open && !openers_seen_[d.kind]) return plain();
    openers_seen_[d.kind] = openers_seen_[d.kind] || d.can_open;
    d.counted = n <= UINT8_MAX;
    d.length = d.counted ? static_cast<std::uint8_t>(n) : 0;
    if (d.counted && !d.can_close) {
      const Node* t = tail_ == kNone ? nullptr : &nodes_[tail_];
      if (t != nullptr && !t->is_event() && !t->anchored && t->break_after == BreakAfter::None && t->b == pos &&
          pos - t->a <= UINT16_MAX) {
        d.node = tail_;
        d.offset = static_cast<std::uint16_t>(pos - t->a);
        nodes_[tail_].b = static_cast<std::uint32_t>(run_end);
      } else {
        d.node = append_node(text_node(pos, run_end));
      }
    } else {
      d.node = add_anchored_text(pos, run_end);
    }
    d.prev = delim_tail_;
    delims_.push_back(d);
    delim_tail_ = static_cast<std::uint32_t>(delims_.size() - 1);
    return run_end;
  }

  // Whether a caret at `p` can only be text after "[": footnotes are on and carets open nothing.
  bool footnote_caret_at(std::size_t p) const {
    return d_.options.footnotes && !d_.options.superscript && p < end_ && buf_[p] == '^';
  }

  void push_bracket(std::uint32_t node, bool image) {
    assert(delim_tail_ == (delims_.empty() ? kNone : delims_.size() - 1));
    Bracket b;
    b.node = node;
    b.image = image;
    b.delim_size = static_cast<std::uint32_t>(delims_.size());
    brackets_.push_back(b);
  }

  std::size_t skip_ws(std::size_t p) const {
    while (p < end_ && is_space(buf_[p])) ++p;
    return p;
  }

  // Link title at p, remembering closers that do not exist so that runs stay linear.
  std::optional<std::size_t> title_at(std::size_t p) {
    const char open = buf_[p];
    const int slot = open == '"' ? 0 : open == '\'' ? 1 : 2;
    if (title_fails_from_[slot] <= p) return std::nullopt;
    auto n = scan_link_title(buf_.substr(p, end_ - p));
    if (!n && slot != 2) title_fails_from_[slot] = p;
    return n;
  }

  struct Target {
    std::string_view destination, title;
    bool borrowed = true;
    std::size_t end = 0;
    LinkKind kind = LinkKind::Inline;
  };

  std::optional<Target> inline_target(std::size_t p) {
    if (p >= end_ || buf_[p] != '(') return std::nullopt;
    p = skip_ws(p + 1);
    Target t;
    if (p < end_ && buf_[p] != ')') {
      auto n = scan_link_destination(buf_.substr(p, end_ - p));
      if (!n) return std::nullopt;
      std::size_t a = p, b = p + *n;
      if (buf_[a] == '<') ++a, --b;
      auto [dest, borrowed] = unescaped_of(a, b);
      t.destination = dest;
      t.borrowed = borrowed;
      const std::size_t after_dest = p + *n;
      p = skip_ws(after_dest);
      if (p > after_dest && p < end_ && (buf_[p] == '"' || buf_[p] == '\'' || buf_[p] == '(')) {
        if (auto tn = title_at(p)) {
          t.title = unescaped_of(p + 1, p + *tn - 1).first;
          p = skip_ws(p + *tn);
        }
      }
    }
    if (p >= end_ || buf_[p] != ')') return std::nullopt;
    t.end = p + 1;
    return t;
  }

  std::optional<Target> reference_target(std::size_t content_begin, std::size_t content_end) {
    const std::size_t after = content_end + 1;
    std::string_view label;
    Target t;
    t.end = after;
    t.kind = LinkKind::Shortcut;
    // "[text][^note]" is a shortcut reference followed by a footnote reference.
    const bool footnote_follows = d_.options.footnotes && after + 1 < end_ && buf_[after + 1] == '^';
    if (after < end_ && buf_[after] == '[' && !footnote_follows) {
      if (auto n = scan_link_label(buf_.substr(after, end_ - after))) {
        label = buf_.substr(after + 1, *n - 2);
        t.end = after + *n;
        t.kind = LinkKind::Reference;
      } else if (after + 1 < end_ && buf_[after + 1] == ']') {
        t.end = after + 2;
        t.kind = LinkKind::Collapsed;
      }
    }
    if (t.kind != LinkKind::Reference) {
      if (content_end - content_begin > 999) return std::nullopt;
      label = buf_.substr(content_begin, content_end - content_begin);
      if (t.kind == LinkKind::Shortcut && scan_link_label(buf_.substr(content_begin - 1, content_end - content_begin + 2)) == std::nullopt) return std::nullopt;
    }
    const auto it = d_.references.find(normalize_label(label));
    if (it == d_.references.end()) return std::nullopt;
    t.destination = it->second.destination;
    t.title = it->second.title;
    t.borrowed = it->second.destination_borrowed;
    return t;
  }

  std::size_t close_bracket(std::size_t pos) {
    if (brackets_.empty()) {
      add_text(pos, pos + 1);
      return pos + 1;
    }
    const Bracket opener = brackets_.back();
    const std::size_t after = nodes_[opener.node].a + (opener.image ? 2 : 1);  // just after "[" or "!["
    if (!opener.active) {
      pop_bracket();
      add_text(pos, pos + 1);
      return pos + 1;
    }
    // Footnote reference: "[^label]" whose label has a definition.
    if (d_.options.footnotes && !opener.image && after < pos && buf_[after] == '^' && pos - after > 1) {
      const std::string_view label = buf_.substr(after + 1, pos - after - 1);
      if (label.find_first_of(" \t\n[]") == std::string_view::npos &&
          d_.footnotes.count(normalize_label(label))) {
        Event e = text_event(EventKind::FootnoteReference, after + 1, pos);
        // Everything after the opener lies inside the brackets: replace it all.
        Node& n = nodes_[opener.node];
        events_.push_back(pack(e));
        n.set_event(static_cast<std::uint32_t>(events_.size() - 1));
        n.next = kNone;
        tail_ = opener.node;
        truncate_delims(opener);
        pop_bracket();
        return pos + 1;
      }
    }
    std::optional<Target> target = inline_target(pos + 1);
    if (!target) target = reference_target(after, pos);
    if (!target) {
      pop_bracket();
      add_text(pos, pos + 1);
      return pos + 1;
    }
    Event start = make(EventKind::Start);
    start.tag = opener.image ? Tag::Image : Tag::Link;
    start.text = target->destination;
    start.title = target->title;
    start.borrowed = target->borrowed;
    start.link_kind = target->kind;
    if (!opener.image && nodes_[opener.node].b - nodes_[opener.node].a == 2) {
      // "[^" whose caret is the first of the link's text.
      Node caret = text_node(after, after + 1);
      caret.break_after = nodes_[opener.node].break_after;
      nodes_[opener.node].break_after = BreakAfter::None;
      nodes_.push_back(caret);
      insert_after(opener.node, static_cast<std::uint32_t>(nodes_.size() - 1));
    }
    Node& n = nodes_[opener.node];
    events_.push_back(pack(start));
    n.set_event(static_cast<std::uint32_t>(events_.size() - 1));
    Event end = start;
    end.kind = EventKind::End;
    add_event(end);
    process_emphasis(opener.delim_size, top_below(opener));
    pop_bracket();
    // No links inside links: earlier link openers can no longer match. Image openers stay active
    // and stay on the stack, so the walk stops at the mark below which every link opener is
    // already inactive; otherwise "![[]()" repeated would walk all the images at every link.
    if (!opener.image) {
      for (std::size_t i = links_inactive_below_; i < brackets_.size(); ++i)
        if (!brackets_[i].image) brackets_[i].active = false;
      links_inactive_below_ = brackets_.size();
    }
    return target->end;
  }

  // Each opener is walked by the deactivation at most once: the mark only falls when the stack
  // shrinks below it, which takes the walked openers with it.
  void pop_bracket() {
    brackets_.pop_back();
    links_inactive_below_ = std::min(links_inactive_below_, brackets_.size());
  }

  static std::uint32_t top_below(const Bracket& opener) {
    return opener.delim_size == 0 ? kNone : opener.delim_size - 1;
  }

  void truncate_delims(const Bracket& opener) {
    delims_.resize(opener.delim_size);
    delim_tail_ = top_below(opener);
  }

  std::size_t wiki_link(std::size_t pos, bool image) {
    // pos is the first "[" of "[[". The target holds no "[" and no line end, so the scan stops at
    // the next "[" and no character is scanned twice by a run of openers.
    std::size_t close = pos + 2;
    while (close + 1 < end_ && !(buf_[close] == ']' && buf_[close + 1] == ']')) {
      if (buf_[close] == '[' || buf_[close] == '\n') return 0;
      ++close;
    }
    if (close + 1 >= end_) return 0;
    const std::string_view inner = buf_.substr(pos + 2, close - pos - 2);
    if (inner.empty() || inner.find('\n') != std::string_view::npos || inner.find('[') != std::string_view::npos) return 0;
    const std::size_t bar = inner.find('|');
    const std::size_t target_end = bar == std::string_view::npos ? close : pos + 2 + bar;
    const std::size_t text_begin = bar == std::string_view::npos ? pos + 2 : target_end + 1;
    Event start = make(EventKind::Start);
    start.tag = image ? Tag::Image : Tag::Link;
    start.link_kind = LinkKind::WikiLink;
    auto [dest, borrowed] = text_of(pos + 2, target_end);
    start.text = dest;
    start.borrowed = borrowed;
    add_event(start);
    if (close > text_begin) add_event(text_event(EventKind::Text, text_begin, close));
    Event end = start;
    end.kind = EventKind::End;
    add_event(end);
    return close + 2;
  }

  std::size_t angle(std::size_t pos) {
    const std::string_view rest = buf_.substr(pos, end_ - pos);
    if (std::size_t n = scan_autolink_uri(rest)) return autolink(pos, n, LinkKind::Autolink);
    if (std::size_t n = scan_autolink_email(rest)) return autolink(pos, n, LinkKind::Email);
    if (std::size_t n = html_at(pos)) {
      add_event(text_event(EventKind::InlineHtml, pos, pos + n));
      return pos + n;
    }
    add_text(pos, pos + 1);
    return pos + 1;
  }

  // Inline HTML with memory of the closers ("-->", "?>", "]]>", ">", quotes) found missing.
  std::size_t html_at(std::size_t pos) {
    const std::string_view rest = buf_.substr(pos, end_ - pos);
    int slot = -1;
    if (rest.starts_with("<!--")) slot = 0;
    else if (rest.starts_with("<?")) slot = 1;
    else if (rest.starts_with("<![CDATA[")) slot = 2;
    else if (rest.starts_with("<!")) slot = 3;
    else slot = 4;
    if (html_fails_from_[slot] <= pos) return 0;
    const std::size_t n = scan_inline_html(rest);
    if (n == 0 && slot != 4) html_fails_from_[slot] = pos;
    if (n == 0 && slot == 4) {
      // An open tag fails for good only when no ">" follows at all. The ">" found is remembered,
      // or every "<" before a distant ">" would look for it again.
      if (next_gt_ == kNoPosition || next_gt_ < pos) {
        const std::size_t gt = rest.find('>');
        next_gt_ = gt == std::string_view::npos ? kNoPosition : pos + gt;
      }
      if (next_gt_ == kNoPosition) html_fails_from_[4] = pos;
    }
    return n;
  }

  std::size_t autolink(std::size_t pos, std::size_t n, LinkKind kind) {
    Event start = make(EventKind::Start);
    start.tag = Tag::Link;
    start.link_kind = kind;
    auto [dest, borrowed] = text_of(pos + 1, pos + n - 1);
    start.text = dest;
    start.borrowed = borrowed;
    add_event(start);
    add_event(text_event(EventKind::Text, pos + 1, pos + n - 1));
    Event end = start;
    end.kind = EventKind::End;
    add_event(end);
    return pos + n;
  }

  std::size_t math(std::size_t pos) {
    const bool display = pos + 1 < end_ && buf_[pos + 1] == '$';
    const std::size_t open = display ? 2 : 1;
    const std::size_t from = pos + open;
    if (math_fails_from_[display] <= pos) {
      add_text(pos, from);
      return from;
    }
    std::size_t close = from;
    for (;;) {
      close = buf_.find(display ? "$$" : "$", close);
      if (close == std::string_view::npos || close >= end_) {
        math_fails_from_[display] = pos;
        add_text(pos, from);
        return from;
      }
      if (buf_[close - 1] == '\\') {
        ++close;
        continue;
      }
      break;
    }
    const std::string_view content = buf_.substr(from, close - from);
    if (content.empty() || (!display && (is_space(content.front()) || is_space(content.back())))) {
      add_text(pos, from);
      return from;
    }
    add_event(text_event(display ? EventKind::DisplayMath : EventKind::InlineMath, from, close));
    return close + open;
  }

  std::size_t smart(char c, std::size_t pos) {
    if (c == '.') {
      if (buf_.substr(pos, 3) == "...") {
        add_event(owned_text("\xE2\x80\xA6"));
        return pos + 3;
      }
      add_text(pos, pos + 1);
      return pos + 1;
    }
    if (c == '-') {
      std::size_t run = pos;
      while (run < end_ && buf_[run] == '-') ++run;
      std::size_t n = run - pos;
      if (n == 1) {
        add_text(pos, run);
        return run;
      }
      // Runs become em and en dashes: all em when divisible by three, else en dashes last.
      std::string out;
      std::size_t em = 0, en = 0;
      if (n % 3 == 0) em = n / 3;
      else if (n % 2 == 0) en = n / 2;
      else if (n % 3 == 2) em = n / 3, en = 1;
      else em = (n - 4) / 3, en = 2;
      for (std::size_t i = 0; i < em; ++i) out += "\xE2\x80\x94";
      for (std::size_t i = 0; i < en; ++i) out += "\xE2\x80\x93";
      add_event(owned_text(out));
      return run;
    }
    // Quotes: opening where the character before is white space or punctuation.
    const std::uint32_t before = pos == 0 ? ' ' : decode_before(buf_, pos);
    const bool opening = unicode_whitespace(before) || (unicode_punctuation(before) && before != '.' && before != ',');
    if (c == '"') add_event(owned_text(opening ? "\xE2\x80\x9C" : "\xE2\x80\x9D"));
    else add_event(owned_text(opening ? "\xE2\x80\x98" : "\xE2\x80\x99"));
    return pos + 1;
  }

  // --- emphasis ---------------------------------------------------------------------------------

  // Takes delimiter `i` off the stack; `above` is the live one just above it, or kNone.
  void remove_delim(std::uint32_t i, std::uint32_t above) {
    Delim& d = delims_[i];
    d.removed = true;
    if (above != kNone) delims_[above].prev = d.prev;
    if (delim_tail_ == i) delim_tail_ = d.prev;
  }

  // The delimiter above `i` while closers are processed upwards: nothing above the current closer
  // has been removed yet.
  std::uint32_t above(std::uint32_t i) const {
    return i + 1 < delims_.size() ? i + 1 : kNone;
  }

  std::size_t run_length(const Delim& d) const {
    return d.counted ? d.length : nodes_[d.node].b - nodes_[d.node].a;
  }

  std::size_t run_end(const Delim& d) const {
    return d.counted ? nodes_[d.node].a + d.offset + d.length : nodes_[d.node].b;
  }

  // Gives the text after an opener's run a node of its own, with the opener's line break, so that
  // the start mark can go between them: the run then ends its node.
  void split_after_run(const Delim& d) {
    Node& run = nodes_[d.node];
    const auto end = static_cast<std::uint32_t>(run_end(d));
    if (run.b == end) return;
    Node text = text_node(end, run.b);
    text.break_after = run.break_after;
    run.b = end;
    run.break_after = BreakAfter::None;
    nodes_.push_back(text);
    insert_after(d.node, static_cast<std::uint32_t>(nodes_.size() - 1));
  }

  // Matches the delimiters above `bottom` and drops them: a link's content.
  void process_emphasis(std::size_t bottom, std::uint32_t bottom_tail) {
    if (bottom < delims_.size()) {  // else no delimiter above the bottom: most links, many blocks
      OpenersFrom openers_from;
      openers_from.fill(static_cast<std::uint32_t>(bottom));
      match_closers(bottom, static_cast<std::uint32_t>(bottom), openers_from);
      delims_.resize(bottom);
    }
    delim_tail_ = bottom_tail;
  }

  // For each kind of closer, the lowest opener index worth looking at again.
  using OpenersFrom = std::array<std::uint32_t, 24>;

  // Matches the closers from `first` up with openers at or above `bottom`; openers stay.
  void match_closers(std::size_t bottom, std::uint32_t first, OpenersFrom& openers_from) {
    if (first >= delims_.size()) return;
    auto slot = [](const Delim& d, std::size_t len) -> std::size_t {
      const std::size_t base = 6 * std::size_t{d.kind};
      if (d.c() == '~') return base + std::min<std::size_t>(len, 3);
      return base + (d.can_open ? 3 : 0) + d.original_mod3;
    };
    std::uint32_t closer = first;
    while (closer != kNone && delims_[closer].removed) closer = above(closer);
    while (closer != kNone) {
      Delim& cl = delims_[closer];
      if (!cl.can_close) {
        closer = above(closer);
        continue;
      }
      const std::size_t s = slot(cl, run_length(cl));
      std::uint32_t opener = cl.prev;
      bool found = false;
      while (opener != kNone && opener >= openers_from[s] && opener >= bottom) {
        const Delim& op = delims_[opener];
        if (op.can_open && op.kind == cl.kind) {
          if (cl.c() == '~') {
            found = run_length(op) == run_length(cl);
          } else if (cl.c() == '^') {
            found = true;
          } else {
            const bool odd = (cl.can_open || op.can_close) && cl.original_mod3 != 0 &&
                             (op.original_mod3 + cl.original_mod3) % 3 == 0;
            found = !odd;
          }
          if (found) break;
        }
        opener = op.prev;
      }
      if (!found) {
        openers_from[s] = cl.prev == kNone ? static_cast<std::uint32_t>(bottom) : cl.prev + 1;
        const std::uint32_t next = above(closer);
        if (!cl.can_open) remove_delim(closer, next);
        closer = next;
        continue;
      }
      Delim& op = delims_[opener];
      std::size_t use;
      Tag tag;
      if (cl.c() == '~') {
        use = run_length(cl);
        tag = use == 2 || !d_.options.subscript ? Tag::Strikethrough : Tag::Subscript;
      } else if (cl.c() == '^') {
        use = 1;
        tag = Tag::Superscript;
      } else {
        use = run_length(cl) >= 2 && run_length(op) >= 2 ? 2 : 1;
        tag = use == 2 ? Tag::Strong : Tag::Emphasis;
      }
      const bool opener_used_up = run_length(op) == use, closer_used_up = run_length(cl) == use;
      // The opener's characters are taken from the end of its run, the closer's from the start.
      split_after_run(op);
      nodes_[op.node].b -= static_cast<std::uint32_t>(use);
      nodes_[cl.node].a += static_cast<std::uint32_t>(use);
      if (op.counted) op.length = static_cast<std::uint8_t>(op.length - use);
      if (cl.counted) cl.length = static_cast<std::uint8_t>(cl.length - use);
      // A node left empty becomes the mark itself, where a new node would go beside its empty
      // text: a paragraph of single delimiters pairs them all, and held a third node per pair. A
      // closer keeps the text after its run in the node that follows the mark.
      if (nodes_[op.node].a == nodes_[op.node].b) nodes_[op.node].set_event(mark_node(tag, false));
      else mark_after(op.node, tag);
      if (nodes_[cl.node].a == nodes_[cl.node].b) nodes_[cl.node].set_event(mark_node(tag, true));
      else cl.node = mark_before(cl.node, tag);
      // Delimiters between the pair can no longer match.
      for (std::uint32_t i = cl.prev; i != opener;) {
        const std::uint32_t below = delims_[i].prev;
        delims_[i].removed = true;
        i = below;
      }
      cl.prev = opener;
      if (opener_used_up) remove_delim(opener, closer);
      if (closer_used_up) {
        const std::uint32_t next = above(closer);
        remove_delim(closer, next);
        closer = next;
      }
    }
  }

 private:
  Document& d_;
  InlineScratch& scratch_;
  std::string_view buf_;
  std::string& owned_;
  std::vector<Segment>& segments_;
  std::size_t end_ = 0;
  Records<Node>& nodes_;
  Records<PackedEvent>& events_;
  std::uint32_t head_ = kNone, tail_ = kNone;
  Records<Delim>& delims_;
  std::uint32_t delim_tail_ = kNone;
  std::size_t pos_ = 0;  // where parsing goes on after a stop
  std::size_t flush_at_ = kFirstStopAt;  // the node count at which to think of stopping again
  std::uint32_t pending_delim_ = 0;  // the delimiters below this are matched as closers already
  std::uint32_t first_kept_ = 0;  // the lowest node still in the list at the last stop
  OpenersFrom openers_from_{};
  Records<Bracket>& brackets_;
  std::size_t links_inactive_below_ = 0;  // every link opener below this index is inactive
  std::array<bool, 4> openers_seen_{};  // by kind: a run that could open came in this content
  bool backticks_scanned_ = false;
  std::array<std::size_t, 3> title_fails_from_{SIZE_MAX, SIZE_MAX, SIZE_MAX};
  std::array<std::size_t, 5> html_fails_from_{SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX};
  static constexpr std::size_t kNoPosition = SIZE_MAX;
  std::size_t next_gt_ = kNoPosition;  // the nearest ">" found by a failed open tag
  std::array<std::size_t, 2> math_fails_from_{SIZE_MAX, SIZE_MAX};
  std::size_t line_start_ = kNoPosition;  // where the last line read across markers begins
};

}  // namespace

void InlineScratchDeleter::operator()(InlineScratch* scratch) const noexcept { delete scratch; }

namespace {

InlineParser& parser_of(Document& doc) {
  InlineScratch& s = scratch_of(doc);
  if (!s.parser) s.parser = std::make_unique<InlineParser>(doc, s);
  s.parser->reset();
  return *s.parser;
}

}  // namespace

void begin_inlines(Document& doc, std::uint32_t line_begin, std::uint32_t line_end) {
  InlineParser& p = parser_of(doc);
  p.set_lines(line_begin, line_end);
  // The content is a view of the source, so the lines are done with: the walk never goes back to
  // them. A copy maps its texts through them, and frees them as they are handed out; content read
  // across quote markers finds the next line's start through them, and frees them as it parses.
  const InlineScratch& s = *doc.inline_scratch;
  doc.lines.release_below(s.lines_end != s.lines_first || s.gaps_end != 0 ? line_begin : line_end);
  p.run();
}

namespace {

// Frees the chunks of copied lines that the handing out has passed. The parse asks only for texts
// beyond what is handed out, so its cursor, if it trails (it moves only for link destinations and
// the like), catches up; were it ever asked for a freed line, the text would be a copy.
void free_passed_lines(Document& doc, InlineScratch& s) {
  using Lines = std::remove_reference_t<decltype(doc.lines)>;
  if (s.parse_at.line < s.emit_at.line) s.parse_at = s.emit_at;
  const std::uint32_t passed = s.emit_at.line;
  const auto below = static_cast<std::uint32_t>(Lines::chunk_of(passed) * Lines::kChunk);
  if (below <= s.lines_kept) return;
  doc.lines.release_below(below);
  s.lines_kept = below;
}

}  // namespace

bool emit_inlines(Document& doc, std::vector<PackedEvent>& out, std::size_t max) {
  InlineScratch& s = *doc.inline_scratch;
  if (s.lines_end != s.lines_first) free_passed_lines(doc, s);
  const Records<Node>& nodes = s.nodes;
  const std::size_t first_out = out.size();
  out.reserve(out.size() + std::min(max, nodes.size()));
  const std::size_t stretch_length = s.stretch_length;
  const char* const stretch = s.stretch;
  // Events are built where they will wait, not built and copied.
  for (std::size_t emitted = 0;; s.cursor = nodes[s.cursor].next) {
    while (s.cursor == s.stop) {
      if (s.stop == kNone) return false;
      s.parser->resume();
    }
    if (emitted >= max) return true;
    const Node& n = nodes[s.cursor];
    // The marks before the node; a batch may end among them.
    for (; s.marks_out < n.marks_before; ++s.marks_out, ++emitted) {
      if (emitted >= max) return true;
      PackedEvent& e = out.emplace_back();
      e.kind = n.mark % 2 == 1 ? EventKind::End : EventKind::Start;
      e.tag = kMarkTags[n.mark / 2];
    }
    s.marks_out = 0;
    if (n.code != CodeText::None) {
      PackedEvent& e = out.emplace_back();
      e.kind = EventKind::Code;
      if (n.code == CodeText::Borrowed) {
        std::tie(e.text, e.borrowed) = text_of(doc, s, &s.emit_at, n.a, n.b);
      } else {
        e.text = s.drops_indentation ? joined_code(doc.arena, without_indentation(s.buf.substr(n.a, n.b - n.a)))
                                     : joined_code(doc.arena, s.buf.substr(n.a, n.b - n.a));
        e.borrowed = false;
      }
      ++emitted;
    } else if (!n.is_event()) {
      if (n.b > n.a) {
        std::string_view text;
        bool borrowed = true;
        if (n.b <= stretch_length) text = std::string_view(stretch + n.a, n.b - n.a);
        else std::tie(text, borrowed) = text_of(doc, s, &s.emit_at, n.a, n.b);
        // Neighbouring views of the source become one text.
        PackedEvent* last = out.size() > first_out ? &out.back() : nullptr;
        if (last != nullptr && last->kind == EventKind::Text && last->borrowed && borrowed &&
            last->text.data() + last->text.size() == text.data()) {
          last->text = std::string_view(last->text.data(), last->text.size() + text.size());
        } else {
          PackedEvent& e = out.emplace_back();
          e.text = text;
          e.borrowed = borrowed;
          ++emitted;
        }
      }
    } else if (n.event < kFirstMarkNode) {
      out.push_back(s.events[n.event]);
      ++emitted;
    } else if (n.event == kSoftBreakNode || n.event == kHardBreakNode) {
      out.emplace_back().kind = n.event == kHardBreakNode ? EventKind::HardBreak : EventKind::SoftBreak;
      ++emitted;
    } else {
      PackedEvent& e = out.emplace_back();
      const std::uint32_t i = n.event - kFirstMarkNode;
      e.kind = i % 2 == 1 ? EventKind::End : EventKind::Start;
      e.tag = kMarkTags[i / 2];
      ++emitted;
    }
    if (n.break_after != BreakAfter::None) {
      out.emplace_back().kind = n.break_after == BreakAfter::Hard ? EventKind::HardBreak : EventKind::SoftBreak;
      ++emitted;
    }
  }
  return false;
}

void parse_inline_range(Document& doc, std::size_t begin, std::size_t end, std::vector<PackedEvent>& out) {
  InlineParser& p = parser_of(doc);
  p.set_cell(begin, end);
  p.run();
  emit_inlines(doc, out, SIZE_MAX);
}

std::size_t parse_reference_definitions(Document& doc, std::string_view text, bool text_is_source) {
  std::size_t pos = 0, used = 0;
  auto skip_spaces = [&](std::size_t p, bool allow_newline) {
    bool newline = false;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || (allow_newline && !newline && text[p] == '\n'))) {
      if (text[p] == '\n') newline = true;
      ++p;
    }
    return p;
  };
  auto store = [&](std::string_view raw, bool& borrowed) -> std::string_view {
    if (needs_unescape(raw)) {
      borrowed = false;
      return doc.arena.store(unescape(raw));
    }
    if (text_is_source && raw.find('\n') == std::string_view::npos) {
      borrowed = true;
      return raw;
    }
    borrowed = false;
    return doc.arena.store(raw);
  };
  while (pos < text.size()) {
    std::size_t p = skip_spaces(pos, false);
    auto label_length = scan_link_label(text.substr(p));
    if (!label_length || p + *label_length >= text.size() || text[p + *label_length] != ':') break;
    const std::string_view label = text.substr(p + 1, *label_length - 2);
    p = skip_spaces(p + *label_length + 1, true);
    auto dest_length = scan_link_destination(text.substr(p));
    if (!dest_length) break;
    std::string_view dest = text.substr(p, *dest_length);
    if (dest.front() == '<') dest = dest.substr(1, dest.size() - 2);
    const std::size_t after_dest = p + *dest_length;
    std::size_t end_of_definition = std::string_view::npos;
    std::string_view title;
    bool has_title = false;
    const std::size_t q = skip_spaces(after_dest, true);
    if (q > after_dest && q < text.size()) {
      if (auto title_length = scan_link_title(text.substr(q))) {
        std::size_t r = q + *title_length;
        while (r < text.size() && (text[r] == ' ' || text[r] == '\t')) ++r;
        if (r == text.size() || text[r] == '\n') {
          title = text.substr(q + 1, *title_length - 2);
          has_title = true;
          end_of_definition = r;
        }
      }
    }
    if (!has_title) {
      std::size_t r = after_dest;
      while (r < text.size() && (text[r] == ' ' || text[r] == '\t')) ++r;
      if (r < text.size() && text[r] != '\n') break;
      end_of_definition = r;
    }
    std::string key = normalize_label(label);
    if (!key.empty() && !doc.references.count(key)) {
      LinkTarget target;
      target.destination = store(dest, target.destination_borrowed);
      bool title_borrowed = true;
      target.title = has_title ? store(title, title_borrowed) : std::string_view{};
      doc.references.emplace(std::move(key), target);
    }
    pos = end_of_definition < text.size() ? end_of_definition + 1 : text.size();
    used = pos;
  }
  return used;
}

}  // namespace nimbet::markdown::detail
