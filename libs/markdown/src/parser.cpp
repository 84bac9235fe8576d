// The event walk: a depth-first traversal of the block tree without recursion (each block knows
// its parent and next sibling), parsing the inline content of each leaf block when it is reached.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <utility>

#include "internal.h"
#include "nimbet/markdown/parser.h"

namespace nimbet::markdown {

using detail::Block;
using detail::BlockType;
using detail::kNone;
using detail::Line;

// The one-byte fields of an event and of the parser's record of it, from `kind` to `link_kind`,
// lie in the same order in both (see unpack).
constexpr std::size_t kByteFields = 8;
#define NIMBET_SAME_BYTE_FIELD(field)                                                               \
  static_assert(offsetof(Event, field) - offsetof(Event, kind) ==                                  \
                offsetof(detail::PackedEvent, field) - offsetof(detail::PackedEvent, kind))
NIMBET_SAME_BYTE_FIELD(tag);
NIMBET_SAME_BYTE_FIELD(ordered);
NIMBET_SAME_BYTE_FIELD(tight);
NIMBET_SAME_BYTE_FIELD(checked);
NIMBET_SAME_BYTE_FIELD(borrowed);
NIMBET_SAME_BYTE_FIELD(code_kind);
NIMBET_SAME_BYTE_FIELD(link_kind);
#undef NIMBET_SAME_BYTE_FIELD
static_assert(offsetof(Event, link_kind) - offsetof(Event, kind) == kByteFields - 1 &&
              offsetof(detail::PackedEvent, link_kind) - offsetof(detail::PackedEvent, kind) == kByteFields - 1);

struct Parser::Impl {
  detail::Document doc;
  std::vector<detail::PackedEvent> pending;
  std::size_t pending_pos = 0;
  std::size_t pending_size = 0;  // pending.size() as the last step left it: counting a vector of
                                 // 48-byte records divides, and next_event asks for every event
  std::uint32_t node = 0;
  bool entering = true;
  // The container whose children the walk is among. Blocks name no parent: on the way down, each
  // container keeps its own parent in place of its first child, which the walk has read and no
  // longer needs, so the way back up costs no memory however deep the nesting.
  std::uint32_t parent = kNone;
  std::vector<std::uint32_t> release_path;  // room for release_walked
  bool done = false;
  std::uint32_t table_row = 0;  // next line of the current table to emit
  std::uint32_t block_line = 0;  // lines of the current code or HTML block handed out so far
  std::uint32_t line_repeat = 0;  // of the empty lines that the next line stands for, those out
  std::uint32_t item_repeat = 0;  // of the empty items that the current item stands for, those out
  bool inlines_open = false;    // the inline events of the current leaf are being handed out
  Event current;                // the event next_event() hands out last
  bool current_has_block_parts = false;  // it may hold an id, classes, an alert or columns
  // The containers the walk is inside, counted by chunk of the block records. A chunk that the
  // walk has passed and that holds none of them is never read again and is freed, so that a
  // document that is one long list of nested lists or quotes gives back its blocks as it goes.
  std::vector<std::uint32_t> open_in_chunk;
  std::size_t walked_chunk = 0;  // the chunk of the last block entered
  std::size_t chunk_to_release = SIZE_MAX;  // freed once the events that read it are out

  Block& b(std::uint32_t i) { return doc.blocks[i]; }

  // Queues an event; `block` supplies what the record leaves out (see PackedEvent).
  void put(const Event& e, std::uint32_t block = kNone) { pending.push_back(detail::pack(e, block)); }

  // Fills `e` from the record, every field, so that one event object serves the whole walk. The
  // parts that only a block supplies are cleared only after an event that had them.
  void unpack(const detail::PackedEvent& p, Event& e) {
    e.text = p.text;
    e.title = p.title;
    if (current_has_block_parts) [[unlikely]] {
      e.id = {};
      e.classes = {};
      e.alert = {};
      e.alignments = {};
      current_has_block_parts = false;
    }
    e.number = p.number;
    std::memcpy(&e.kind, &p.kind, kByteFields);  // kind to link_kind, laid out alike
    if (p.block != kNone) [[unlikely]] {
      unpack_block(p, e);
      current_has_block_parts = true;
    }
  }

  // What the record leaves to its block: heading attributes, the alert kind, table columns.
  void unpack_block(const detail::PackedEvent& p, Event& e) const {
    const Block& blk = doc.blocks[p.block];
    const detail::BlockExtra& extra = detail::extra_or_empty(doc, blk);
    switch (p.tag) {
      case Tag::Heading:
        e.id = extra.info;
        e.classes = extra.classes;
        break;
      case Tag::BlockQuote:
        if (blk.alert > 0) e.alert = detail::kAlertKinds[blk.alert - 1];
        break;
      case Tag::Table:
        e.alignments = std::span<const Alignment>(doc.alignments.data() + extra.align_begin, extra.align_count);
        break;
      default:
        break;
    }
  }

  static Event start(Tag tag) {
    Event e;
    e.kind = EventKind::Start;
    e.tag = tag;
    return e;
  }
  static Event end_of(const Event& s) {
    Event e = s;
    e.kind = EventKind::End;
    return e;
  }

  // Whether the paragraph being walked is one of a tight list's: an item's or a description's,
  // whose parent says.
  bool tight_paragraph() {
    if (parent == kNone) return false;
    const BlockType type = b(parent).type;
    if (type != BlockType::Item && type != BlockType::DefinitionDescription) return false;
    return b(b(parent).first_child).tight;  // the list's, kept where the first child was
  }

  Event container_start(std::uint32_t i) {
    Block& blk = b(i);
    switch (blk.type) {
      case BlockType::BlockQuote:
        return start(Tag::BlockQuote);  // the alert kind comes from the block (see unpack)
      case BlockType::List: {
        Event e = start(Tag::List);
        e.ordered = blk.ordered;
        e.number = blk.start;
        e.tight = blk.tight;
        return e;
      }
      case BlockType::Item:
        return start(Tag::Item);
      case BlockType::FootnoteDefinition: {
        Event e = start(Tag::FootnoteDefinition);
        e.text = detail::extra_or_empty(doc, blk).info;
        return e;
      }
      case BlockType::DefinitionList: {
        Event e = start(Tag::DefinitionList);
        e.tight = blk.tight;
        return e;
      }
      case BlockType::DefinitionDescription:
        return start(Tag::DefinitionDescription);
      default:
        return start(Tag::Paragraph);
    }
  }

  // Task list marker and alert detection look at the first paragraph of an item or quote.
  void prepare_container(std::uint32_t i) {
    Block& blk = b(i);
    const std::uint32_t first = blk.first_child;
    if (first == kNone || b(first).type != BlockType::Paragraph || b(first).line_begin == kNone) return;
    Line& line = doc.lines[b(first).line_begin];
    const std::string_view text = doc.source.substr(line.begin(), line.end() - line.begin());
    if (blk.type == BlockType::Item && doc.options.task_lists && text.size() >= 4 && text[0] == '[' &&
        text[2] == ']' && (text[1] == ' ' || text[1] == 'x' || text[1] == 'X') &&
        (text[3] == ' ' || text[3] == '\t')) {
      std::size_t p = 3;
      while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
      if (p < text.size() || !line.last()) {
        b(first).task = text[1] == ' ' ? 0 : 1;
        line.skip(static_cast<std::uint32_t>(p));  // within the line
      }
    }
    if (blk.type == BlockType::BlockQuote && doc.options.alerts && text.size() > 4 && text.starts_with("[!") &&
        text.back() == ']') {
      std::string kind(text.substr(2, text.size() - 3));
      for (auto& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (std::size_t k = 0; k < std::size(detail::kAlertKinds); ++k) {
        if (kind == detail::kAlertKinds[k]) {
          blk.alert = static_cast<std::uint8_t>(k + 1);
          b(first).line_begin = line.last() ? kNone : b(first).line_begin + 1;
          break;
        }
      }
    }
  }

  // The inline events of a paragraph or heading are handed out in batches of this many, so that
  // a paragraph of millions of lines never has all its events waiting at once.
  static constexpr std::size_t kInlineBatch = 1024;

  void begin_inlines(const Block& blk) {
    detail::begin_inlines(doc, blk.line_begin, detail::line_end_from(doc, blk.line_begin));
    inlines_open = true;
  }

  // The events that close a paragraph, heading or term once its inline events are out.
  void close_leaf(std::uint32_t i) {
    const Block& blk = b(i);
    if (blk.type == BlockType::Heading) {
      Event e = start(Tag::Heading);
      e.number = blk.level;
      put(end_of(e), i);
    } else if (blk.type == BlockType::DefinitionTitle) {
      put(end_of(start(Tag::DefinitionTitle)));
    } else if (!tight_paragraph()) {
      put(end_of(start(Tag::Paragraph)));
    }
  }

  // The start of a code or HTML block, then its lines a batch at a time (a block of millions of
  // lines never has them all waiting at once), then its end. True while lines remain.
  bool emit_block_lines(std::uint32_t i) {
    const Block& blk = b(i);
    const bool code = blk.type == BlockType::CodeBlock;
    Event e = start(code ? Tag::CodeBlock : Tag::HtmlBlock);
    if (code) {
      e.code_kind = blk.fenced ? CodeBlockKind::Fenced : CodeBlockKind::Indented;
      const detail::BlockExtra& extra = detail::extra_or_empty(doc, blk);
      e.text = extra.info;
      e.borrowed = extra.info_borrowed;
    }
    if (block_line == 0 && line_repeat == 0) put(e);
    // A block left for a later batch has lines left.
    bool lines_left = blk.line_begin != kNone;
    for (std::size_t budget = kInlineBatch; budget > 0 && lines_left;) {
      const Line& l = doc.lines[blk.line_begin + block_line];
      const Event text = line_text(l, code ? EventKind::Text : EventKind::Html);
      const std::uint32_t count = static_cast<std::uint32_t>(
          std::min<std::size_t>(std::size_t{l.more()} + 1 - line_repeat, budget));
      for (std::uint32_t k = 0; k < count; ++k) put(text);
      budget -= count;
      line_repeat += count;
      if (line_repeat == std::size_t{l.more()} + 1) {
        line_repeat = 0;
        ++block_line;
        lines_left = !l.last();
      }
    }
    if (lines_left) return true;
    put(end_of(e));
    block_line = 0;
    return false;
  }

  void emit_leaf(std::uint32_t i) {
    Block& blk = b(i);
    switch (blk.type) {
      case BlockType::Paragraph: {
        if (blk.line_begin == kNone) return;
        const bool tight = tight_paragraph();
        if (!tight) put(start(Tag::Paragraph));
        if (blk.task >= 0) {
          Event e;
          e.kind = EventKind::TaskListMarker;
          e.checked = blk.task == 1;
          put(e);
        }
        begin_inlines(blk);
        return;
      }
      case BlockType::Heading: {
        Event e = start(Tag::Heading);
        e.number = blk.level;
        put(e, i);  // the attributes come from the block (see unpack)
        begin_inlines(blk);
        return;
      }
      case BlockType::ThematicBreak: {
        Event e;
        e.kind = EventKind::ThematicBreak;
        put(e);
        return;
      }
      case BlockType::DefinitionTitle: {
        put(start(Tag::DefinitionTitle));
        begin_inlines(blk);
        return;
      }
      case BlockType::MetadataBlock: {
        Event e = start(Tag::MetadataBlock);
        e.text = blk.marker == '-' ? "---" : "+++";  // static text, not a view of the source
        e.borrowed = false;
        put(e);
        const Line& l = doc.lines[blk.line_begin];
        Event t;
        t.kind = EventKind::Text;
        t.text = doc.source.substr(l.begin(), l.end() - l.begin());
        put(t);
        put(end_of(e));
        return;
      }
      default:
        return;
    }
  }

  // One line of a code or HTML block with its line feed.
  Event line_text(const Line& l, EventKind kind) {
    Event e;
    e.kind = kind;
    const std::string_view raw = doc.source.substr(l.begin(), l.end() - l.begin());
    const bool lf = l.end() < doc.source.size() && doc.source[l.end()] == '\n';
    if (l.spaces() == 0 && lf && raw.find('\0') == std::string_view::npos) {
      e.text = doc.source.substr(l.begin(), l.end() - l.begin() + 1);
      return e;
    }
    std::string s(l.spaces(), ' ');
    for (char c : raw) {
      if (c == '\0') s += "\xEF\xBF\xBD";
      else s += c;
    }
    s += '\n';
    e.text = doc.arena.store(s);
    e.borrowed = false;
    return e;
  }

  // A start or end that carries nothing but its tag.
  void put_mark(EventKind kind, Tag tag) {
    detail::PackedEvent p;
    p.kind = kind;
    p.tag = tag;
    pending.push_back(p);
  }

  // Whether a byte can never begin inline syntax under any options: letters, digits, blanks and
  // bytes of multi-byte characters. A cell of only these is its trimmed text as it stands.
  static constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int c = 0; c < 256; ++c)
      plain[c] = c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                 c == ' ' || c == '\t';
    return plain;
  }();

  // Table header cells are mostly a word or two: a full inline parse costs some two thousand
  // instructions a cell, so plain ones become their text directly. False (nothing queued) when
  // the cell needs the inline parser.
  bool put_plain_cell(std::size_t begin, std::size_t end) {
    const char* const data = doc.source.data();
    for (std::size_t i = begin; i < end; ++i)
      if (!kPlainBytes[static_cast<unsigned char>(data[i])]) return false;
    while (begin < end && (data[begin] == ' ' || data[begin] == '\t')) ++begin;
    while (end > begin && (data[end - 1] == ' ' || data[end - 1] == '\t')) --end;
    if (begin == end) return true;  // an empty cell has no content events
    detail::PackedEvent t;
    t.kind = EventKind::Text;
    t.text = doc.source.substr(begin, end - begin);
    pending.push_back(t);
    return true;
  }

  // Emits the next row of the table `i`; false when the table has no more rows.
  void emit_table_row(std::uint32_t i, std::uint32_t row) {
    Block& blk = b(i);
    const detail::BlockExtra& columns = detail::extra_or_empty(doc, blk);
    const Line& l = doc.lines[blk.line_begin + row];
    const bool head = row == 0;
    put_mark(EventKind::Start, head ? Tag::TableHead : Tag::TableRow);
    std::string_view text = doc.source.substr(l.begin(), l.end() - l.begin());
    std::size_t s = 0, e = text.size();
    while (s < e && (text[s] == ' ' || text[s] == '\t')) ++s;
    while (e > s && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    if (s < e && text[s] == '|') ++s;
    if (e > s && text[e - 1] == '|' && !(e - s >= 2 && text[e - 2] == '\\')) --e;
    std::uint32_t cells = 0;
    std::size_t cell_start = s;
    for (std::size_t p = s; p <= e && cells < columns.align_count; ++p) {
      // A pipe right after a backslash is content, however many backslashes come before it.
      if (p == e || (text[p] == '|' && text[p - 1] != '\\')) {
        put_mark(EventKind::Start, Tag::TableCell);
        if (!put_plain_cell(l.begin() + cell_start, l.begin() + p))
          detail::parse_inline_range(doc, l.begin() + cell_start, l.begin() + p, pending);
        put_mark(EventKind::End, Tag::TableCell);
        ++cells;
        cell_start = p + 1;
      }
    }
    for (; cells < columns.align_count; ++cells) {
      put_mark(EventKind::Start, Tag::TableCell);
      put_mark(EventKind::End, Tag::TableCell);
    }
    put_mark(EventKind::End, head ? Tag::TableHead : Tag::TableRow);
  }

  void move_on(std::uint32_t i) {
    if (b(i).next != kNone) {
      node = b(i).next;
      entering = true;
    } else {
      node = parent;
      parent = b(node).first_child;
      entering = false;
    }
  }

  // On entering a block in a later chunk: frees the chunks of block records that the walk has
  // passed and that hold no container it is inside, and the lines before those of a leaf (leaves
  // take their lines in order).
  void release_passed() {
    const std::size_t chunk = doc.blocks.chunk_of(node);
    for (; walked_chunk < chunk; ++walked_chunk)
      if (open_in_chunk[walked_chunk] == 0) doc.blocks.release_chunk(walked_chunk);
    const Block& blk = b(node);
    if (!detail::holds_blocks(blk.type) && blk.line_begin != kNone) doc.lines.release_below(blk.line_begin);
  }

  // Frees the chunk that the last container left held, once the events that read it are out.
  void release_exited() {
    if (chunk_to_release != SIZE_MAX) {
      doc.blocks.release_chunk(chunk_to_release);
      chunk_to_release = SIZE_MAX;
    }
  }

  // Fills `pending` with the events of the next step of the walk.
  void step() {
    if (node == kNone) {
      done = true;
      return;
    }
    if (entering && !inlines_open && table_row == 0 && block_line == 0) {
      release_exited();
      if (parent == 0) detail::release_walked(doc, node, release_path);
      if (doc.blocks.chunk_of(node) > walked_chunk) release_passed();
    }
    Block& blk = b(node);
    if (blk.type == BlockType::Table) {
      if (entering && table_row == 0) put(start(Tag::Table), node);  // columns: see unpack
      if (table_row == 0 || !doc.lines[blk.line_begin + table_row - 1].last()) {
        emit_table_row(node, table_row++);
        entering = false;
        return;
      }
      put(end_of(start(Tag::Table)), node);
      table_row = 0;
      move_on(node);
      return;
    }
    if (blk.type == BlockType::CodeBlock || blk.type == BlockType::HtmlBlock) {
      if (emit_block_lines(node)) {
        entering = false;  // the walk comes back here for the next batch
        return;
      }
      move_on(node);
      return;
    }
    if (!detail::holds_blocks(blk.type)) {
      if (!inlines_open) {
        emit_leaf(node);
        if (inlines_open) return;  // the inline events follow in the next steps
      } else {
        if (detail::emit_inlines(doc, pending, kInlineBatch)) return;
        inlines_open = false;
        close_leaf(node);
      }
      move_on(node);
      return;
    }
    if (entering) {
      if (node != 0) {
        ++open_in_chunk[doc.blocks.chunk_of(node)];
        prepare_container(node);
        put(container_start(node), node);
      }
      if (blk.first_child != kNone) {
        const std::uint32_t first = std::exchange(blk.first_child, parent);
        parent = node;
        node = first;
        entering = true;
      } else {
        entering = false;
      }
      return;
    }
    if (node == 0) {
      done = true;
      return;
    }
    if (blk.type == BlockType::Item && item_repeat < blk.repeat) {
      // The next of the alike empty items that the record stands for.
      put_mark(EventKind::End, Tag::Item);
      put_mark(EventKind::Start, Tag::Item);
      ++item_repeat;
      return;
    }
    item_repeat = 0;
    release_exited();
    put(end_of(container_start(node)), node);
    const std::size_t chunk = doc.blocks.chunk_of(node);
    if (--open_in_chunk[chunk] == 0 && chunk < walked_chunk) chunk_to_release = chunk;
    move_on(node);
  }
};

Parser::Parser(std::string_view source, Options options) : impl_(std::make_unique<Impl>()) {
  impl_->doc.source = source;
  impl_->doc.options = options;
  if (source.size() >= kMaxSourceSize) {
    impl_->done = true;
    return;
  }
  detail::parse_blocks(impl_->doc);
  impl_->open_in_chunk.assign(impl_->doc.blocks.chunk_count(), 0);
}

Parser::~Parser() = default;
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;

const Event* Parser::next_event() {
  Impl& p = *impl_;
  while (p.pending_pos >= p.pending_size) [[unlikely]] {
    if (p.done) return nullptr;
    p.pending.clear();
    p.pending_pos = 0;
    p.step();
    p.pending_size = p.pending.size();
  }
  p.unpack(p.pending[p.pending_pos++], p.current);
  return &p.current;
}

bool Parser::refused() const noexcept { return impl_->doc.source.size() >= kMaxSourceSize; }

std::optional<Event> Parser::next() {
  const Event* event = next_event();
  if (event == nullptr) return std::nullopt;
  return *event;
}

}  // namespace nimbet::markdown
