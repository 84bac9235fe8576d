// The block phase: one pass over the lines that builds the tree of containers and leaf blocks.
//
// Each line first walks the open containers from the document down, consuming their markers
// ("> ", list indentation); then it may open new blocks; what remains is added to the deepest open
// block, or continues a paragraph lazily. The work per line is bounded by the line's length plus
// the number of containers it keeps open, which the line's own markers bound, so the phase is
// linear in the input.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

#include "internal.h"

namespace nimbet::markdown::detail {
namespace {

constexpr std::size_t kTabStop = 4;
constexpr std::size_t kCodeIndent = 4;
// Ordered list numbers have at most nine digits, so they fit any integer we use.
constexpr std::size_t kMaxListNumberDigits = 9;
// Definition lists nest only inside descriptions, each level indented further, so k levels cost
// about k * k bytes; but every blank line below them walks all k open descriptions again, so deeply
// nested definition lists followed by many blank lines took time growing as the input's size to
// the power 1.5. Past this depth a ": " line stays text; no written document comes near it.
constexpr std::size_t kMaxDefinitionListDepth = 32;
// Empty cells that short rows of one table may add in all (see BlockParser::pad_row).
constexpr std::size_t kMaxPaddedTableCells = 0x80000;

bool space_or_tab(char c) { return c == ' ' || c == '\t'; }

class BlockParser {
 public:
  explicit BlockParser(Document& doc) : d_(doc), src_(doc.source) {}

  void run() {
    d_.blocks.push_back(Block{});  // the document
    std::size_t pos = skip_metadata_block();
    while (pos < src_.size()) {
      const std::size_t end = line_end_from(pos);
      std::size_t next = end;
      if (next < src_.size()) {
        if (src_[next] == '\r' && next + 1 < src_.size() && src_[next + 1] == '\n') next += 2;
        else next += 1;
      }
      // A blank line right after a blank line changes nothing unless the deepest open block
      // keeps lines (code, HTML): the containers that the first one left open match it again
      // and set the same marks. Skipping it keeps deep nesting followed by many blank lines
      // linear, where each would otherwise walk every open container.
      std::size_t first = pos;
      while (first < end && space_or_tab(src_[first])) ++first;
      const bool blank = first == end;
      if (!(blank && blank_again_changes_nothing_)) {
        process_line(pos, end);
        const BlockType tip = b(tip_).type;
        blank_again_changes_nothing_ = blank && tip != BlockType::CodeBlock && tip != BlockType::HtmlBlock;
      }
      pos = next;
    }
    for (std::size_t k = chain_.size(); k-- > 0;) finalize(chain_[k]);
    // Each ring of children becomes a list from the first child to the last (see Block).
    for (std::uint32_t i = 0, n = static_cast<std::uint32_t>(d_.blocks.size()); i < n; ++i) {
      Block& blk = b(i);
      if (!holds_blocks(blk.type) || blk.first_child == kNone) continue;
      Block& last = b(blk.first_child);
      blk.first_child = std::exchange(last.next, kNone);
    }
  }

 private:
  Block& b(std::uint32_t i) { return d_.blocks[i]; }
  // The children of block `i`, none for a leaf (whose fields hold its lines instead). While this
  // phase runs, children form a ring from the last (see Block).
  std::uint32_t last_child_of(std::uint32_t i) { return holds_blocks(b(i).type) ? b(i).first_child : kNone; }
  std::uint32_t first_child_of(std::uint32_t i) {
    const std::uint32_t last = last_child_of(i);
    return last == kNone ? kNone : b(last).next;
  }
  // The child after `child` of `parent`, or kNone after the last.
  std::uint32_t next_sibling(std::uint32_t parent, std::uint32_t child) {
    return child == b(parent).first_child ? kNone : b(child).next;
  }

  // Appends `line` to leaf `i`. One leaf takes lines at a time, so those it has are the last ones.
  [[gnu::always_inline]] void push_line(std::uint32_t i, Line line) {
    Block& blk = b(i);
    if (blk.line_begin == kNone) {
      blk.line_begin = static_cast<std::uint32_t>(d_.lines.size());
    } else {
      assert(lines_leaf_ == i);
      d_.lines.back().set_last(false);
    }
    line.set_last(true);
    d_.lines.push_back(line);
    lines_leaf_ = i;
  }

  // Just past the last line of leaf `i` (see line_end_from): at once for the leaf that took the
  // last line, which a paragraph's table and setext checks ask about on every line.
  std::uint32_t line_end_of(std::uint32_t i) {
    if (b(i).line_begin != kNone && i == lines_leaf_) return static_cast<std::uint32_t>(d_.lines.size());
    return detail::line_end_from(d_, b(i).line_begin);
  }

  // Makes line `end - 1` the last of leaf `i`, none when `end` is where its lines begin.
  void set_line_end(std::uint32_t i, std::uint32_t end) {
    Block& blk = b(i);
    if (blk.line_begin == kNone) return;
    const std::uint32_t old_end = line_end_of(i);
    if (end == old_end) return;
    d_.lines[old_end - 1].set_last(false);
    if (lines_leaf_ == i) lines_leaf_ = kNone;
    if (end <= blk.line_begin) blk.line_begin = kNone;
    else d_.lines[end - 1].set_last(true);
  }

  // The end of the line starting at `pos`: the next line feed or carriage return, or the end.
  // Carriage returns are rare, so the next line feed is found first (and remembered: in a text
  // whose lines end in returns alone it lies far ahead) and a return is searched before it.
  std::size_t line_end_from(std::size_t pos) {
    if (next_lf_ < pos || next_lf_ == kNoPosition) {
      const void* lf = std::memchr(src_.data() + pos, '\n', src_.size() - pos);
      next_lf_ = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - src_.data()) : src_.size();
    }
    const void* cr = std::memchr(src_.data() + pos, '\r', next_lf_ - pos);
    return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - src_.data()) : next_lf_;
  }

  std::size_t skip_metadata_block() {
    if (!d_.options.metadata_blocks) return 0;
    char marker = 0;
    if (src_.starts_with("---")) marker = '-';
    else if (src_.starts_with("+++")) marker = '+';
    else return 0;
    auto line_end = [&](std::size_t p) {
      while (p < src_.size() && src_[p] != '\n' && src_[p] != '\r') ++p;
      return p;
    };
    auto next_line = [&](std::size_t e) {
      if (e < src_.size() && src_[e] == '\r' && e + 1 < src_.size() && src_[e + 1] == '\n') return e + 2;
      return e < src_.size() ? e + 1 : e;
    };
    auto trimmed = [&](std::size_t s, std::size_t e) {
      while (e > s && space_or_tab(src_[e - 1])) --e;
      return src_.substr(s, e - s);
    };
    const std::size_t first_end = line_end(0);
    if (trimmed(0, first_end) != std::string_view(marker == '-' ? "---" : "+++")) return 0;
    const std::size_t content = next_line(first_end);
    // A blank line right after the opening line means it was a thematic break, not metadata.
    if (content >= src_.size() || line_end(content) == content) return 0;
    for (std::size_t p = content; p < src_.size();) {
      const std::size_t e = line_end(p);
      const std::string_view line = trimmed(p, e);
      if ((marker == '-' && (line == "---" || line == "...")) || (marker == '+' && line == "+++")) {
        Block meta;
        meta.type = BlockType::MetadataBlock;
        meta.open = false;
        meta.marker = marker;
        push_line(append_child(0, meta), source_line(content, p));
        return next_line(e);
      }
      if (e >= src_.size()) break;
      p = next_line(e);
    }
    return 0;
  }

  std::uint32_t append_child(std::uint32_t parent, Block block) {
    const auto index = static_cast<std::uint32_t>(d_.blocks.size());
    Block& p = b(parent);
    if (p.first_child == kNone) {
      block.next = index;
    } else {
      Block& last = b(p.first_child);
      block.next = last.next;
      last.next = index;
    }
    p.first_child = index;
    d_.blocks.push_back(block);
    return index;
  }

  static bool can_contain(BlockType parent, BlockType child) {
    switch (parent) {
      case BlockType::Document:
      case BlockType::BlockQuote:
      case BlockType::Item:
        return child != BlockType::Item;
      case BlockType::FootnoteDefinition:
        // A definition inside a definition starts the next one instead.
        return child != BlockType::Item && child != BlockType::FootnoteDefinition;
      case BlockType::List:
        return child == BlockType::Item;
      case BlockType::DefinitionList:
        return child == BlockType::DefinitionTitle || child == BlockType::DefinitionDescription;
      case BlockType::DefinitionDescription:
        return child != BlockType::Item && child != BlockType::DefinitionTitle &&
               child != BlockType::DefinitionDescription;
      default:
        return false;
    }
  }

  // Opens a block of `type` in `parent`, an open block of the current chain, or in the nearest
  // block above it that can hold one, closing those that cannot.
  std::uint32_t add_child(std::uint32_t parent, BlockType type) {
    // What the chain holds below `parent` is complete: the new block takes its place.
    while (chain_.back() != parent) {
      assert(!b(chain_.back()).open);
      chain_.pop_back();
    }
    while (!can_contain(b(parent).type, type)) {
      finalize(parent);
      chain_.pop_back();
      parent = chain_.back();
    }
    Block block;
    block.type = type;
    const std::uint32_t child = append_child(parent, block);
    chain_.push_back(child);
    return child;
  }

  // --- the current line ------------------------------------------------------------------------

  // Every open container looks for the first non-space of the rest of the line. A line of deeply
  // nested list items is mostly indentation, so the end of a run of spaces (no tabs) is kept: from
  // anywhere inside that run, the first non-space is known without scanning the run again.
  void find_first_nonspace() {
    if (offset_ >= space_run_begin_ && offset_ <= space_run_end_) {
      first_nonspace_ = space_run_end_;
      first_nonspace_column_ = column_ + (space_run_end_ - offset_);
    } else {
      std::size_t chars_to_tab = kTabStop - (column_ % kTabStop);
      first_nonspace_ = offset_;
      first_nonspace_column_ = column_;
      bool tab = false;
      while (first_nonspace_ < line_end_) {
        const char c = src_[first_nonspace_];
        if (c == ' ') {
          ++first_nonspace_;
          ++first_nonspace_column_;
          if (--chars_to_tab == 0) chars_to_tab = kTabStop;
        } else if (c == '\t') {
          ++first_nonspace_;
          first_nonspace_column_ += chars_to_tab;
          chars_to_tab = kTabStop;
          tab = true;
        } else {
          break;
        }
      }
      if (!tab) {
        space_run_begin_ = offset_;
        space_run_end_ = first_nonspace_;
      }
    }
    indent_ = first_nonspace_column_ - column_;
    blank_ = first_nonspace_ >= line_end_;
  }

  void advance_offset(std::size_t count, bool columns) {
    while (count > 0 && offset_ < line_end_) {
      if (src_[offset_] == '\t') {
        const std::size_t chars_to_tab = kTabStop - (column_ % kTabStop);
        if (columns) {
          partially_consumed_tab_ = chars_to_tab > count;
          const std::size_t advance = std::min(count, chars_to_tab);
          column_ += advance;
          offset_ += partially_consumed_tab_ ? 0 : 1;
          count -= advance;
        } else {
          partially_consumed_tab_ = false;
          column_ += chars_to_tab;
          offset_ += 1;
          count -= 1;
        }
      } else {
        partially_consumed_tab_ = false;
        ++offset_;
        ++column_;
        --count;
      }
    }
  }

  // Continues a block whose content is indented by `width` columns: a line indented that far
  // (the indentation is consumed), or a blank line when `blank_continues`.
  // A container (`blank_first`) looks at blankness before indentation: a white-space-only line
  // after a marker with nothing yet under it ends the container, however far it is indented.
  bool continue_indented(std::size_t width, bool blank_continues, bool blank_first = false) {
    if (blank_first && blank_) {
      if (blank_continues) advance_offset(first_nonspace_ - offset_, false);
      return blank_continues;
    }
    if (indent_ >= width) {
      advance_offset(width, true);
      return true;
    }
    if (blank_ && blank_continues) {
      advance_offset(first_nonspace_ - offset_, false);
      return true;
    }
    return false;
  }

  char peek(std::size_t at) const { return at < line_end_ ? src_[at] : '\n'; }

  void add_line(std::uint32_t block, std::size_t from, bool keep_tab_spaces) {
    Line line = source_line(from, line_end_);
    if (keep_tab_spaces && partially_consumed_tab_) {
      line.skip(1);
      line.set_spaces(static_cast<std::uint32_t>(kTabStop - (column_ % kTabStop)));  // the tab is partly used
    }
    if (line.begin() == line.end() && line.spaces() == 0 && b(block).line_begin != kNone && lines_leaf_ == block) {
      // An empty line after an empty line of the same block joins its record (see Line).
      if (d_.lines.back().repeat()) return;
    }
    push_line(block, line);
  }

  // --- block starts ----------------------------------------------------------------------------

  std::size_t atx_heading_level() const {
    std::size_t p = first_nonspace_, level = 0;
    while (p < line_end_ && src_[p] == '#' && level < 7) ++p, ++level;
    if (level == 0 || level > 6) return 0;
    if (p < line_end_ && !space_or_tab(src_[p])) return 0;
    return level;
  }

  // A failed scan remembers where it failed: a line of nested list markers ("- - - ... x") would
  // otherwise be rescanned to its end once per marker.
  bool thematic_break() {
    const char c = peek(first_nonspace_);
    if (c != '*' && c != '-' && c != '_') return false;
    std::size_t& fails_until = thematic_break_fails_until_[c == '*' ? 0 : c == '-' ? 1 : 2];
    if (fails_until != kNoPosition && first_nonspace_ <= fails_until) return false;
    std::size_t count = 0;
    for (std::size_t p = first_nonspace_; p < line_end_; ++p) {
      if (src_[p] == c) {
        ++count;
      } else if (!space_or_tab(src_[p])) {
        fails_until = p;
        return false;
      }
    }
    if (count < 3) fails_until = line_end_;
    return count >= 3;
  }

  bool lone_pipe() const {
    std::size_t e = line_end_;
    while (e > first_nonspace_ && space_or_tab(src_[e - 1])) --e;
    return e == first_nonspace_ + 1 && src_[first_nonspace_] == '|';
  }

  // Whether this line may be a row of `table`, leaving its padding in row_padding_ for
  // finish_line to count. Every short row is padded to the header's width, so a wide header over
  // many one-cell rows would turn a few kilobytes into millions of cells; no table anyone writes
  // pads half a million, so past that the line is read as whatever else it is.
  bool row_within_padding_bound(std::uint32_t table) {
    const BlockExtra& extra = extra_or_empty(d_, b(table));
    const std::size_t cells = count_cells(src_.substr(first_nonspace_, line_end_ - first_nonspace_));
    row_padding_ = cells < extra.align_count ? extra.align_count - cells : 0;
    return extra.padded_cells + row_padding_ <= kMaxPaddedTableCells;
  }

  // Setext underline level (1 for "=", 2 for "-") or 0.
  int setext_level() const {
    const char c = peek(first_nonspace_);
    if (c != '=' && c != '-') return 0;
    std::size_t p = first_nonspace_;
    while (p < line_end_ && src_[p] == c) ++p;
    while (p < line_end_ && space_or_tab(src_[p])) ++p;
    return p == line_end_ ? (c == '=' ? 1 : 2) : 0;
  }

  // Opening code fence: its length, or 0.
  std::size_t opening_fence() const {
    const char c = peek(first_nonspace_);
    if (c != '`' && c != '~') return 0;
    std::size_t p = first_nonspace_;
    while (p < line_end_ && src_[p] == c) ++p;
    const std::size_t length = p - first_nonspace_;
    if (length < 3) return 0;
    if (c == '`' && src_.substr(p, line_end_ - p).find('`') != std::string_view::npos) return 0;
    return length;
  }

  bool closing_fence(const Block& code) const {
    if (indent_ >= kCodeIndent || peek(first_nonspace_) != code.marker) return false;
    std::size_t p = first_nonspace_;
    while (p < line_end_ && src_[p] == code.marker) ++p;
    const std::uint32_t fence_length = code.has_extra ? d_.extras[code.extra].fence_length : code.fence_length;
    if (p - first_nonspace_ < fence_length) return false;
    while (p < line_end_ && space_or_tab(src_[p])) ++p;
    return p == line_end_;
  }

  struct ListMarker {
    bool ordered = false;
    char marker = 0;
    std::uint64_t start = 0;
    std::size_t length = 0;
  };

  std::optional<ListMarker> list_marker(bool interrupts_paragraph) const {
    std::size_t p = first_nonspace_;
    ListMarker m;
    const char c = peek(p);
    if (c == '*' || c == '+' || c == '-') {
      m.marker = c;
      ++p;
    } else if (c >= '0' && c <= '9') {
      std::size_t digits = 0;
      while (p < line_end_ && src_[p] >= '0' && src_[p] <= '9' && digits <= kMaxListNumberDigits) {
        m.start = m.start * 10 + static_cast<std::uint64_t>(src_[p] - '0');
        ++p;
        ++digits;
      }
      if (digits > kMaxListNumberDigits || (peek(p) != '.' && peek(p) != ')')) return std::nullopt;
      m.ordered = true;
      m.marker = src_[p];
      ++p;
    } else {
      return std::nullopt;
    }
    if (p < line_end_ && !space_or_tab(src_[p])) return std::nullopt;
    if (interrupts_paragraph) {
      std::size_t q = p;
      while (q < line_end_ && space_or_tab(src_[q])) ++q;
      if (q == line_end_) return std::nullopt;
      if (m.ordered && m.start != 1) return std::nullopt;
    }
    m.length = p - first_nonspace_;
    return m;
  }

  // "[^label]:" at the first non-space; returns the label and the length of the marker.
  std::optional<std::pair<std::string_view, std::size_t>> footnote_definition() const {
    std::size_t p = first_nonspace_;
    if (peek(p) != '[' || peek(p + 1) != '^') return std::nullopt;
    p += 2;
    const std::size_t label_start = p;
    while (p < line_end_ && src_[p] != ']' && src_[p] != '[' && !space_or_tab(src_[p]) && p - label_start < 999) ++p;
    if (p == label_start || peek(p) != ']' || peek(p + 1) != ':') return std::nullopt;
    return std::pair{src_.substr(label_start, p - label_start), p + 2 - first_nonspace_};
  }

  // Table cells of a delimiter row, or nullopt.
  std::optional<std::vector<Alignment>> delimiter_row() const {
    std::string_view row = src_.substr(first_nonspace_, line_end_ - first_nonspace_);
    while (!row.empty() && space_or_tab(row.back())) row.remove_suffix(1);
    bool piped = false;
    if (!row.empty() && row.front() == '|') row.remove_prefix(1), piped = true;
    if (!row.empty() && row.back() == '|') row.remove_suffix(1), piped = true;
    std::vector<Alignment> out;
    std::size_t p = 0;
    for (;;) {
      while (p < row.size() && space_or_tab(row[p])) ++p;
      bool left = false, right = false;
      if (p < row.size() && row[p] == ':') left = true, ++p;
      const std::size_t dashes = p;
      while (p < row.size() && row[p] == '-') ++p;
      if (p == dashes) return std::nullopt;
      if (p < row.size() && row[p] == ':') right = true, ++p;
      while (p < row.size() && space_or_tab(row[p])) ++p;
      out.push_back(left && right ? Alignment::Center
                    : left       ? Alignment::Left
                    : right      ? Alignment::Right
                                 : Alignment::None);
      if (p == row.size()) break;
      if (row[p] != '|') return std::nullopt;
      piped = true;
      ++p;
    }
    if (!piped && out.size() == 1) return std::nullopt;
    return out;
  }

 public:
  // Number of cells of a table row (pipes outside the outer ones and not right after a
  // backslash, plus one).
  static std::size_t count_cells(std::string_view row) {
    while (!row.empty() && space_or_tab(row.back())) row.remove_suffix(1);
    while (!row.empty() && space_or_tab(row.front())) row.remove_prefix(1);
    if (!row.empty() && row.front() == '|') row.remove_prefix(1);
    if (!row.empty() && row.back() == '|' && !(row.size() >= 2 && row[row.size() - 2] == '\\')) row.remove_suffix(1);
    // A pipe right after a backslash is content, however many backslashes come before it.
    std::size_t cells = 1;
    for (std::size_t i = row.find('|'); i != std::string_view::npos; i = row.find('|', i + 1))
      if (!(i > 0 && row[i - 1] == '\\')) ++cells;
    return cells;
  }

 private:
  // --- closing blocks --------------------------------------------------------------------------

  bool ends_with_blank_line(std::uint32_t i) {
    while (i != kNone) {
      if (b(i).last_line_blank) return true;
      const BlockType t = b(i).type;
      if (t == BlockType::List || t == BlockType::Item || t == BlockType::DefinitionList ||
          t == BlockType::DefinitionDescription)
        i = b(i).first_child;  // the last child (see Block)
      else break;
    }
    return false;
  }

  // Removes link reference definitions from the start of a paragraph; true when text remains.
  bool strip_reference_definitions(std::uint32_t para) {
    const Block& p = b(para);
    if (p.line_begin == kNone) return false;
    if (src_[d_.lines[p.line_begin].begin()] != '[') return true;
    const std::uint32_t line_end = line_end_of(para);
    // The definitions always end at a line end, so count the lines they used. Lines that follow
    // each other in the source are read in place, so that destinations can be views of it.
    bool contiguous = true;
    for (std::uint32_t l = p.line_begin; l + 1 < line_end && contiguous; ++l)
      contiguous = d_.lines[l + 1].begin() == d_.lines[l].end() + 1 && src_[d_.lines[l].end()] == '\n';
    std::string joined;
    std::string_view text;
    if (contiguous) {
      text = src_.substr(d_.lines[p.line_begin].begin(), d_.lines[line_end - 1].end() - d_.lines[p.line_begin].begin());
    } else {
      for (std::uint32_t l = p.line_begin; l < line_end; ++l) {
        const Line& line = d_.lines[l];
        joined.append(src_.substr(line.begin(), line.end() - line.begin()));
        joined += '\n';
      }
      text = joined;
    }
    const std::size_t used = parse_reference_definitions(d_, text, contiguous);
    if (used == 0) return true;
    const auto lines_used = used >= text.size()
                                ? line_end - p.line_begin
                                : static_cast<std::uint32_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(used), '\n'));
    const std::uint32_t begin = p.line_begin + lines_used;
    // The last line stays marked: either it still ends the paragraph or no line is left.
    b(para).line_begin = begin < line_end ? begin : kNone;
    return begin < line_end;
  }

  void finalize(std::uint32_t i) {
    Block& blk = b(i);
    if (!blk.open) return;
    blk.open = false;
    switch (blk.type) {
      case BlockType::Paragraph:
        strip_reference_definitions(i);
        break;
      case BlockType::CodeBlock:
        if (!blk.fenced && blk.line_begin != kNone) {
          std::uint32_t end = line_end_of(i);
          while (end > blk.line_begin) {
            const Line& l = d_.lines[end - 1];
            bool blank = true;
            for (std::size_t p = l.begin(); p < l.end() && blank; ++p) blank = space_or_tab(src_[p]);
            if (!blank) break;
            --end;
          }
          set_line_end(i, end);
        }
        break;
      case BlockType::List: {
        bool tight = true;
        for (std::uint32_t item = first_child_of(i); item != kNone && tight; item = next_sibling(i, item)) {
          // An item that stands for several is followed by the next of them.
          const bool item_followed = next_sibling(i, item) != kNone || b(item).repeat > 0;
          if (b(item).last_line_blank && item_followed) {
            tight = false;
            break;
          }
          for (std::uint32_t sub = first_child_of(item); sub != kNone; sub = next_sibling(item, sub)) {
            if ((item_followed || next_sibling(item, sub) != kNone) && ends_with_blank_line(sub)) {
              tight = false;
              break;
            }
          }
        }
        b(i).tight = tight;
        break;
      }
      case BlockType::DefinitionList:
        update_definition_list_tightness(i);
        last_closed_definition_list_ = i;
        break;
      default:
        break;
    }
  }

  // Before an item is appended to `list`: when the list's last item is empty, came before this
  // line and is alike to the item before it, that one stands for both (see Block::repeat). Both
  // are complete: nothing marks an item that is neither open nor the last child of an open block.
  void fold_empty_item(std::uint32_t list) {
    if (b(list).type != BlockType::List) return;
    const std::uint32_t last = b(list).first_child;
    if (last == kNone || last == 0 || last + 1 != d_.blocks.size() || first_block_of_line_ != last + 1) return;
    const std::uint32_t before = last - 1;
    const Block& item = b(last);
    Block& run = b(before);
    // The two are siblings when one's next is the other.
    if (item.type != BlockType::Item || item.first_child != kNone || item.repeat != 0 ||
        run.type != BlockType::Item || run.next != last || run.open ||
        run.first_child != kNone || run.repeat >= kMaxItemRepeat || run.last_line_blank != item.last_line_blank ||
        run.marker_offset != item.marker_offset || run.padding != item.padding)
      return;
    ++run.repeat;
    run.next = item.next;
    b(list).first_child = before;
    if (old_tip_ == last) old_tip_ = before;
    if (tip_ == last) tip_ = before;
    for (std::uint32_t& i : old_tail_)
      if (i == last) i = before;
    first_block_of_line_ = last;
    d_.blocks.pop_back();
  }

  // --- definition lists ------------------------------------------------------------------------

  // A list is loose when a blank line separates two of its children or two blocks of one of its
  // descriptions. A list that takes in another term after it was closed is finalized again; the
  // children before the one examined last are complete by then, so none is examined twice.
  void update_definition_list_tightness(std::uint32_t list) {
    auto examined = definition_list_examined_.try_emplace(list, first_child_of(list)).first;
    for (std::uint32_t child = examined->second; child != kNone && b(list).tight; child = next_sibling(list, child)) {
      examined->second = child;
      const bool followed = next_sibling(list, child) != kNone;
      if (b(child).last_line_blank && followed) b(list).tight = false;
      for (std::uint32_t sub = first_child_of(child); sub != kNone && b(list).tight; sub = next_sibling(child, sub))
        if ((followed || next_sibling(child, sub) != kNone) && ends_with_blank_line(sub)) b(list).tight = false;
    }
  }

  // The definition list to which a ": " line (at the first non-space) adds a description, or
  // nothing. Inside a definition list the line starts its next description. Elsewhere the
  // paragraph right before the line, open or ended by blank lines, becomes the term: the whole
  // paragraph, however many lines it has, so that no inline construct across its lines is cut
  // apart. A term that directly follows a definition list joins that list.
  std::optional<std::uint32_t> definition_list_for_description(std::uint32_t container) {
    if (peek(first_nonspace_) != ':' || !space_or_tab(peek(first_nonspace_ + 1))) return std::nullopt;
    if (b(container).type == BlockType::DefinitionList) return container;
    const bool open_term = b(container).type == BlockType::Paragraph;
    const std::uint32_t term = open_term ? container : last_child_of(container);
    if (term == kNone || b(term).type != BlockType::Paragraph || (!open_term && b(term).open))
      return std::nullopt;
    // The container is the last of the chain; an open term is that container.
    assert(chain_.back() == container);
    const std::size_t parent_at = chain_.size() - (open_term ? 2 : 1);
    const std::uint32_t parent = chain_[parent_at];
    std::size_t depth = 0;
    for (std::size_t k = parent_at + 1; k-- > 0 && depth < kMaxDefinitionListDepth;)
      depth += b(chain_[k]).type == BlockType::DefinitionList;
    if (depth >= kMaxDefinitionListDepth) return std::nullopt;
    if (open_term ? !strip_reference_definitions(term) : b(term).line_begin == kNone)
      return std::nullopt;  // a paragraph of link reference definitions only is no term
    const std::uint32_t previous = last_closed_definition_list_;
    // The term is the last child of its parent, so no ring wraps from `previous` round to it.
    if (previous != kNone && !b(previous).open && b(previous).next == term) {
      // The term leaves its parent's ring, whose last child `previous` becomes, for the list's.
      b(previous).next = b(term).next;
      b(parent).first_child = previous;
      b(previous).open = true;
      Block& list_last = b(b(previous).first_child);
      b(term).next = list_last.next;
      list_last.next = term;
      b(previous).first_child = term;
      Block& title = b(term);
      title.type = BlockType::DefinitionTitle;
      title.open = false;
      if (open_term) chain_.back() = previous;
      else chain_.push_back(previous);
      return previous;
    }
    // The paragraph's block becomes the list, so that the list keeps the paragraph's place among
    // its siblings, and the term's lines move into a new block inside it.
    Block title;
    title.type = BlockType::DefinitionTitle;
    title.open = false;
    title.last_line_blank = b(term).last_line_blank;
    title.line_begin = b(term).line_begin;  // the last of them stays marked
    const bool term_took_last_line = lines_leaf_ == term;
    Block& list = b(term);
    list.type = BlockType::DefinitionList;
    list.open = true;
    list.tight = true;
    list.last_line_blank = false;
    list.first_child = kNone;
    const std::uint32_t title_index = append_child(term, title);
    if (term_took_last_line) lines_leaf_ = title_index;
    if (!open_term) chain_.push_back(term);
    return term;
  }

  // Consumes the ": " marker and opens a description in `list`. Its content starts after the
  // spaces that follow the colon, as a list item's does after its marker.
  std::uint32_t open_description(std::uint32_t list) {
    const std::size_t marker_indent = indent_;
    advance_offset(first_nonspace_ + 1 - offset_, false);
    const bool saved_partial = partially_consumed_tab_;
    const std::size_t saved_offset = offset_, saved_column = column_;
    while (column_ - saved_column <= 5 && space_or_tab(peek(offset_))) advance_offset(1, true);
    std::size_t padding = 1 + (column_ - saved_column);
    if (column_ - saved_column >= 5 || offset_ >= line_end_) {
      // Content indented as code, or none on this line: the description's content column is one
      // space after the colon.
      padding = 2;
      offset_ = saved_offset;
      column_ = saved_column;
      partially_consumed_tab_ = saved_partial;
      advance_offset(1, true);
    }
    const std::uint32_t description = add_child(list, BlockType::DefinitionDescription);
    b(description).description_indent = static_cast<std::uint8_t>(marker_indent + padding);
    return description;
  }

  // --- one line --------------------------------------------------------------------------------

  void process_line(std::size_t begin, std::size_t end) {
    process_line_blocks(begin, end);
    // The chain ends with blocks the line closed, or short of those a lazy line left open.
    old_tail_.clear();
    while (!b(chain_.back()).open) chain_.pop_back();
    for (std::uint32_t child; (child = last_child_of(chain_.back())) != kNone && b(child).open;)
      chain_.push_back(child);
    tip_ = chain_.back();
#ifndef NDEBUG
    for (std::size_t k = 1; k < chain_.size(); ++k)
      assert(b(chain_[k]).open && chain_[k] == last_child_of(chain_[k - 1]));
#endif
  }

  void process_line_blocks(std::size_t begin, std::size_t end) {
    line_start_ = begin;
    line_end_ = end;
    thematic_break_fails_until_.fill(kNoPosition);
    offset_ = begin;
    column_ = 0;
    partially_consumed_tab_ = false;
    space_run_begin_ = kNoPosition;
    space_run_end_ = 0;
    first_block_of_line_ = static_cast<std::uint32_t>(d_.blocks.size());

    std::uint32_t container = 0;
    std::size_t depth = 0;  // of the container in the chain
    // 1. Continue the open containers.
    for (std::uint32_t child; (child = last_child_of(container)) != kNone && b(child).open;) {
      container = child;
      ++depth;
      assert(chain_[depth] == container);
      Block& c = b(container);
      find_first_nonspace();
      bool matched = false;
      switch (c.type) {
        case BlockType::BlockQuote:
          if (indent_ < kCodeIndent && peek(first_nonspace_) == '>') {
            advance_offset(first_nonspace_ + 1 - offset_, false);
            if (space_or_tab(peek(offset_))) advance_offset(1, true);
            matched = true;
          }
          break;
        case BlockType::Item:
          matched = continue_indented(c.marker_offset + c.padding, c.first_child != kNone, true);
          break;
        case BlockType::FootnoteDefinition:
          matched = continue_indented(kCodeIndent, true);
          break;
        case BlockType::CodeBlock:
          if (c.fenced) {
            if (closing_fence(c)) {
              finalize(container);
              return;  // the closing fence is consumed entirely
            }
            for (std::size_t n = c.fence_indent; n > 0 && space_or_tab(peek(offset_)); --n) advance_offset(1, true);
            matched = true;
          } else {
            matched = continue_indented(kCodeIndent, true);
          }
          break;
        case BlockType::HtmlBlock:
          matched = !(blank_ && (c.html_type == 6 || c.html_type == 7));
          break;
        case BlockType::Paragraph:
          matched = !blank_;
          break;
        case BlockType::Table:
          // A row must hold a cell: a lone pipe ends the table and starts a paragraph.
          matched = !blank_ && !lone_pipe() && row_within_padding_bound(container);
          break;
        case BlockType::DefinitionDescription:
          matched = continue_indented(c.description_indent, c.first_child != kNone, true);
          break;
        case BlockType::DefinitionList:
        case BlockType::List:
          matched = true;
          break;
        default:
          break;
      }
      if (!matched) {
        container = chain_[--depth];
        break;
      }
    }
    // The open blocks below the last one matched end with this line, unless it continues a
    // paragraph lazily; new blocks go in their place in the chain.
    old_tail_.assign(chain_.begin() + static_cast<std::ptrdiff_t>(depth) + 1, chain_.end());
    chain_.resize(depth + 1);
    const std::uint32_t last_matched = container;
    old_tip_ = tip_;
    const bool maybe_lazy = b(old_tip_).type == BlockType::Paragraph;

    // 2. Open new blocks.
    while (b(container).type != BlockType::CodeBlock && b(container).type != BlockType::HtmlBlock) {
      find_first_nonspace();
      const bool indented = indent_ >= kCodeIndent;
      const BlockType ctype = b(container).type;
      const char c = peek(first_nonspace_);
      // Until a new container opens, the line may still continue the open paragraph lazily, so
      // what cannot interrupt a paragraph cannot start here either.
      const bool lazy_possible = maybe_lazy && container == last_matched && old_tip_ != last_matched;
      if (!indented && c == '>') {
        advance_offset(first_nonspace_ + 1 - offset_, false);
        if (space_or_tab(peek(offset_))) advance_offset(1, true);
        container = add_child(container, BlockType::BlockQuote);
      } else if (std::size_t level = indented ? 0 : atx_heading_level(); level > 0) {
        advance_offset(first_nonspace_ + level - offset_, false);
        container = add_child(container, BlockType::Heading);
        assert(fits_bits<3>(level));
        b(container).level = static_cast<std::uint8_t>(level & 7u);
        set_atx_content(container);
        finalize(container);
        return finish_line(container, last_matched, true);
      } else if (std::size_t fence = indented ? 0 : opening_fence(); fence > 0) {
        container = add_child(container, BlockType::CodeBlock);
        Block& code = b(container);
        code.fenced = true;
        code.marker = c;
        code.fence_length = static_cast<std::uint32_t>(std::min<std::size_t>(fence, UINT32_MAX));
        assert(fits_bits<2>(indent_));
        code.fence_indent = static_cast<std::uint8_t>(indent_ & 3u);
        std::size_t p = first_nonspace_ + fence;
        while (p < line_end_ && space_or_tab(src_[p])) ++p;
        std::size_t e = line_end_;
        while (e > p && space_or_tab(src_[e - 1])) --e;
        if (e > p) {
          BlockExtra& extra = extra_of(d_, container);
          set_text(extra.info, extra.info_borrowed, src_.substr(p, e - p));
        }
        return finish_line(container, last_matched, true);
      } else if (int html = indented || c != '<'
                                ? 0
                                : html_block_start(src_.substr(first_nonspace_, line_end_ - first_nonspace_),
                                                   ctype == BlockType::Paragraph || lazy_possible);
                 html > 0) {
        container = add_child(container, BlockType::HtmlBlock);
        b(container).html_type = static_cast<std::uint8_t>(html);
        break;
      } else if (int level2 = (!indented && ctype == BlockType::Paragraph) ? setext_level() : 0;
                 level2 > 0 && strip_reference_definitions(container)) {
        Block& h = b(container);
        h.type = BlockType::Heading;
        h.setext = true;
        h.level = static_cast<std::uint8_t>(level2 & 3);
        finalize(container);
        return finish_line(container, last_matched, true);
      } else if (!indented && thematic_break()) {
        container = add_child(container, BlockType::ThematicBreak);
        finalize(container);
        return finish_line(container, last_matched, true);
      } else if (auto footnote = (!indented && d_.options.footnotes) ? footnote_definition() : std::nullopt) {
        advance_offset(first_nonspace_ + footnote->second - offset_, false);
        while (space_or_tab(peek(offset_))) advance_offset(1, false);
        container = add_child(container, BlockType::FootnoteDefinition);
        extra_of(d_, container).info = footnote->first;
        d_.footnotes.emplace(normalize_label(footnote->first), true);
      } else if (auto dl = (!indented && d_.options.definition_lists) ? definition_list_for_description(container)
                                                                      : std::nullopt) {
        container = open_description(*dl);
        find_first_nonspace();
        if (blank_) return finish_line(container, last_matched, true);  // the content starts below
      } else if (auto marker = ((!indented || ctype == BlockType::List) && indent_ < kCodeIndent)
                                   ? list_marker(ctype == BlockType::Paragraph)
                                   : std::nullopt) {
        advance_offset(first_nonspace_ + marker->length - offset_, false);
        const bool saved_partial = partially_consumed_tab_;
        const std::size_t saved_offset = offset_, saved_column = column_;
        while (column_ - saved_column <= 5 && space_or_tab(peek(offset_))) advance_offset(1, true);
        const std::size_t spaces = column_ - saved_column;
        std::size_t padding;
        if (spaces >= 5 || spaces < 1 || offset_ >= line_end_) {
          padding = marker->length + 1;
          offset_ = saved_offset;
          column_ = saved_column;
          partially_consumed_tab_ = saved_partial;
          if (spaces > 0) advance_offset(1, true);
        } else {
          padding = marker->length + spaces;
        }
        const std::size_t marker_offset = indent_;
        const Block& cb = b(container);
        if (cb.type != BlockType::List || cb.ordered != marker->ordered || cb.marker != marker->marker) {
          container = add_child(container, BlockType::List);
          Block& list = b(container);
          list.ordered = marker->ordered;
          list.marker = marker->marker;
          list.start = static_cast<std::uint32_t>(marker->start);
        }
        fold_empty_item(container);
        container = add_child(container, BlockType::Item);
        assert(fits_bits<2>(marker_offset) && fits_bits<4>(padding));
        b(container).marker_offset = static_cast<std::uint8_t>(marker_offset & 3u);
        b(container).padding = static_cast<std::uint8_t>(padding & 15u);
      } else if (indented && !blank_ && !(maybe_lazy && container == last_matched)) {
        advance_offset(kCodeIndent, true);
        container = add_child(container, BlockType::CodeBlock);
        break;
      } else if (auto aligns = (d_.options.tables && !indented && ctype == BlockType::Paragraph)
                                   ? table_start(container)
                                   : std::nullopt) {
        container = *aligns;
        return finish_line(container, last_matched, true);
      } else {
        break;
      }
    }
    finish_line(container, last_matched, false);
  }

  // Turns the last line of paragraph `para` plus this delimiter row into a table.
  std::optional<std::uint32_t> table_start(std::uint32_t para) {
    // A delimiter row starts with a pipe, a colon or a dash; most lines of a paragraph do not.
    const char c = peek(first_nonspace_);
    if (c != '|' && c != ':' && c != '-') return std::nullopt;
    auto aligns = delimiter_row();
    if (!aligns) return std::nullopt;
    const std::uint32_t header_index = line_end_of(para) - 1;
    const Line header = d_.lines[header_index];
    if (count_cells(src_.substr(header.begin(), header.end() - header.begin())) != aligns->size()) return std::nullopt;
    // Reference definitions before the header stay definitions.
    set_line_end(para, header_index);
    const bool rest = strip_reference_definitions(para);
    assert(chain_.back() == para);
    const std::uint32_t parent = chain_[chain_.size() - 2];
    if (!rest) {
      // The paragraph held only the header: it becomes the table.
      b(para).line_begin = kNone;
    }
    finalize(para);
    const std::uint32_t table = add_child(parent, BlockType::Table);
    push_line(table, header);
    BlockExtra& extra = extra_of(d_, table);
    extra.align_begin = static_cast<std::uint32_t>(d_.alignments.size());
    extra.align_count = static_cast<std::uint32_t>(aligns->size());
    d_.alignments.insert(d_.alignments.end(), aligns->begin(), aligns->end());
    return table;
  }

  void set_text(std::string_view& field, bool& borrowed, std::string_view raw) {
    if (needs_unescape(raw)) {
      field = d_.arena.store(unescape(raw));
      borrowed = false;
    } else {
      field = raw;
      borrowed = true;
    }
  }

  void set_atx_content(std::uint32_t heading) {
    std::size_t s = offset_, e = line_end_;
    while (s < e && space_or_tab(src_[s])) ++s;
    while (e > s && space_or_tab(src_[e - 1])) --e;
    // An optional closing sequence of "#" preceded by a space (or making up the whole content).
    std::size_t h = e;
    while (h > s && src_[h - 1] == '#') --h;
    if (h < e && (h == s || space_or_tab(src_[h - 1]))) {
      e = h;
      while (e > s && space_or_tab(src_[e - 1])) --e;
    }
    if (d_.options.heading_attributes) strip_heading_attributes(heading, s, e);
    push_line(heading, source_line(s, e));
  }

  // "{#id .class key=value}" at the end of a heading: kept as the heading's id and classes.
  void strip_heading_attributes(std::uint32_t heading, std::size_t s, std::size_t& e) {
    if (e == s || src_[e - 1] != '}') return;
    const std::size_t open = src_.rfind('{', e - 1);
    if (open == std::string_view::npos || open < s) return;
    const std::string_view inside = src_.substr(open + 1, e - 1 - open - 1);
    if (inside.find('}') != std::string_view::npos) return;
    std::string classes;
    std::size_t p = 0;
    while (p < inside.size()) {
      while (p < inside.size() && space_or_tab(inside[p])) ++p;
      std::size_t q = p;
      while (q < inside.size() && !space_or_tab(inside[q])) ++q;
      const std::string_view word = inside.substr(p, q - p);
      if (word.size() > 1 && word[0] == '#') extra_of(d_, heading).info = word.substr(1);
      else if (word.size() > 1 && word[0] == '.') {
        if (!classes.empty()) classes += ' ';
        classes += word.substr(1);
      }
      p = q;
    }
    if (!classes.empty()) extra_of(d_, heading).classes = d_.arena.store(classes);
    e = open;
    while (e > s && space_or_tab(src_[e - 1])) --e;
  }

  void finish_line(std::uint32_t container, std::uint32_t last_matched, bool consumed) {
    if (!consumed) {
      find_first_nonspace();
      if (old_tip_ != last_matched && container == last_matched && !blank_ &&
          b(old_tip_).type == BlockType::Paragraph && b(old_tip_).open) {
        add_line(old_tip_, first_nonspace_, false);  // lazy continuation
        return;
      }
    }
    // Blocks that this line did not continue are complete now.
    for (std::size_t k = old_tail_.size(); k-- > 0;) finalize(old_tail_[k]);
    old_tail_.clear();
    if (consumed) {
      set_blank_flags(container, false);
      return;
    }
    if (const std::uint32_t last = last_child_of(container); blank_ && last != kNone) b(last).last_line_blank = true;
    Block& c = b(container);
    const bool last_line_blank =
        // A blank line that an HTML block takes in is its content, not a gap between blocks.
        blank_ && c.type != BlockType::BlockQuote && c.type != BlockType::Heading &&
        c.type != BlockType::ThematicBreak && !(c.type == BlockType::CodeBlock && c.fenced) &&
        c.type != BlockType::HtmlBlock &&
        !(c.type == BlockType::Item && c.first_child == kNone && container >= first_block_of_line_);
    set_blank_flags(container, last_line_blank);
    switch (c.type) {
      case BlockType::CodeBlock:
        add_line(container, offset_, true);
        break;
      case BlockType::HtmlBlock:
        add_line(container, offset_, true);
        if (c.html_type >= 1 && c.html_type <= 5 &&
            html_block_end(c.html_type, src_.substr(first_nonspace_, line_end_ - first_nonspace_)))
          finalize(container);
        break;
      case BlockType::Table:
        extra_of(d_, container).padded_cells += static_cast<std::uint32_t>(std::exchange(row_padding_, 0));
        add_line(container, first_nonspace_, false);  // a blank line never continues a table
        break;
      case BlockType::Paragraph:
        if (!blank_) add_line(container, first_nonspace_, false);
        break;
      default:
        if (!blank_) {
          const std::uint32_t para = add_child(container, BlockType::Paragraph);
          add_line(para, first_nonspace_, false);
        }
        break;
    }
  }

  void set_blank_flags(std::uint32_t container, bool blank) {
    assert(chain_.back() == container);
    b(container).last_line_blank = blank;
    for (std::size_t k = chain_.size() - 1; k-- > 0;) b(chain_[k]).last_line_blank = false;
  }

  Document& d_;
  std::string_view src_;
  std::uint32_t tip_ = 0;      // the deepest open block
  // The open blocks from the document down to the one the current line has got to, each the
  // parent of the next; and, while the line opens new blocks, those below the last one it matched.
  // Blocks keep no parent of their own: only an open block's is ever asked for.
  std::vector<std::uint32_t> chain_{0};
  std::vector<std::uint32_t> old_tail_;
  std::uint32_t lines_leaf_ = kNone;  // the leaf that took the last line, while it ends there
  std::size_t row_padding_ = 0;  // empty cells the current line adds as a table row
  std::uint32_t old_tip_ = 0;  // the deepest open block before the current line
  std::uint32_t first_block_of_line_ = 0;  // blocks from this index on were opened by this line
  std::size_t line_start_ = 0, line_end_ = 0;
  std::size_t offset_ = 0, column_ = 0;
  std::size_t first_nonspace_ = 0, first_nonspace_column_ = 0, indent_ = 0;
  bool partially_consumed_tab_ = false;
  bool blank_ = false;
  bool blank_again_changes_nothing_ = false;  // the last line was blank and left no leaf open
  std::size_t next_lf_ = kNoPosition;  // the first line feed at or after the current line, once found
  std::size_t space_run_begin_ = 0, space_run_end_ = 0;  // a run of spaces of this line, see above
  static constexpr std::size_t kNoPosition = SIZE_MAX;
  std::uint32_t last_closed_definition_list_ = kNone;  // the one a following term may join
  std::unordered_map<std::uint32_t, std::uint32_t> definition_list_examined_;  // list -> child
  std::array<std::size_t, 3> thematic_break_fails_until_{kNoPosition, kNoPosition, kNoPosition};  // "*", "-", "_"
};

}  // namespace

void* allocate_chunk(std::size_t bytes) {
#if defined(__unix__) || defined(__APPLE__)
  void* chunk = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (chunk == MAP_FAILED) throw std::bad_alloc();
  return chunk;
#else
  return ::operator new(bytes);
#endif
}

void free_chunk(void* chunk, std::size_t bytes) noexcept {
#if defined(__unix__) || defined(__APPLE__)
  munmap(chunk, bytes);
#else
  (void)bytes;
  ::operator delete(chunk);
#endif
}

void parse_blocks(Document& doc) { BlockParser(doc).run(); }

void release_walked(Document& doc, std::uint32_t top, std::vector<std::uint32_t>& path) {
  // A block's children come after it and the children of the document follow one another, so
  // every block before `top` belongs to a part of the document already walked.
  doc.blocks.release_below(top);
  // Leaves take their lines, and blocks their extra records, in document order: the first of
  // either in `top` bounds all those before it. Only `top` is searched, so that the search is paid
  // once per block, and only so deep: below that, what comes before `top` is kept a while longer,
  // where a million nested quotes would have the search hold a million containers.
  constexpr std::size_t kMaxDepth = 64;
  bool lines_found = false, extra_found = false;
  path.clear();  // the containers above the block searched, below `top`
  for (std::uint32_t i = top; i != kNone && !(lines_found && extra_found);) {
    const Block& blk = doc.blocks[i];
    const bool container = holds_blocks(blk.type);
    if (!lines_found && !container && blk.line_begin != kNone) {
      doc.lines.release_below(blk.line_begin);
      lines_found = true;
    }
    if (!extra_found && blk.has_extra) {
      doc.extras.release_below(blk.extra);
      extra_found = true;
    }
    if (container && blk.first_child != kNone) {
      if (path.size() == kMaxDepth) break;
      path.push_back(i);
      i = blk.first_child;
      continue;
    }
    while (i != top && doc.blocks[i].next == kNone) {
      i = path.back();
      path.pop_back();
    }
    i = i == top ? kNone : doc.blocks[i].next;
  }
}

}  // namespace nimbet::markdown::detail
