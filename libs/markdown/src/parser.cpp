// The event walk: a depth-first traversal of the block tree without recursion (each block knows
// its parent and next sibling), parsing the inline content of each leaf block when it is reached.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "internal.h"
#include "nimbet/markdown/parser.h"

namespace nimbet::markdown {

using detail::Block;
using detail::BlockType;
using detail::kNone;
using detail::Line;

struct Parser::Impl {
  detail::Document doc;
  std::vector<detail::PackedEvent> pending;
  std::size_t pending_pos = 0;
  std::uint32_t node = 0;
  bool entering = true;
  bool done = false;
  std::uint32_t table_row = 0;  // next line of the current table to emit
  bool inlines_open = false;    // the inline events of the current leaf are being handed out

  Block& b(std::uint32_t i) { return doc.blocks[i]; }

  // Queues an event; `block` supplies what the record leaves out (see PackedEvent).
  void put(const Event& e, std::uint32_t block = kNone) { pending.push_back(detail::pack(e, block)); }

  Event unpack(const detail::PackedEvent& p) const {
    Event e;
    e.kind = p.kind;
    e.tag = p.tag;
    e.text = p.text;
    e.title = p.title;
    e.number = p.number;
    e.ordered = p.ordered;
    e.tight = p.tight;
    e.checked = p.checked;
    e.borrowed = p.borrowed;
    e.code_kind = p.code_kind;
    e.link_kind = p.link_kind;
    if (p.block != kNone) {
      const Block& blk = doc.blocks[p.block];
      const detail::BlockExtra& extra = detail::extra_or_empty(doc, blk);
      switch (p.tag) {
        case Tag::kHeading:
          e.id = extra.info;
          e.classes = extra.classes;
          break;
        case Tag::kBlockQuote:
          if (blk.alert > 0) e.alert = detail::kAlertKinds[blk.alert - 1];
          break;
        case Tag::kTable:
          e.alignments = std::span<const Alignment>(doc.alignments.data() + extra.align_begin, extra.align_count);
          break;
        default:
          break;
      }
    }
    return e;
  }

  static Event start(Tag tag) {
    Event e;
    e.kind = EventKind::kStart;
    e.tag = tag;
    return e;
  }
  static Event end_of(const Event& s) {
    Event e = s;
    e.kind = EventKind::kEnd;
    return e;
  }

  bool tight_paragraph(std::uint32_t i) {
    const std::uint32_t parent = b(i).parent;
    if (parent != kNone && b(parent).type == BlockType::kDefinitionDescription)
      return b(b(parent).parent).tight;
    if (parent == kNone || b(parent).type != BlockType::kItem) return false;
    return b(b(parent).parent).tight;
  }

  Event container_start(std::uint32_t i) {
    Block& blk = b(i);
    switch (blk.type) {
      case BlockType::kBlockQuote:
        return start(Tag::kBlockQuote);  // the alert kind comes from the block (see unpack)
      case BlockType::kList: {
        Event e = start(Tag::kList);
        e.ordered = blk.ordered;
        e.number = blk.start;
        e.tight = blk.tight;
        return e;
      }
      case BlockType::kItem:
        return start(Tag::kItem);
      case BlockType::kFootnoteDefinition: {
        Event e = start(Tag::kFootnoteDefinition);
        e.text = detail::extra_or_empty(doc, blk).info;
        return e;
      }
      case BlockType::kDefinitionList: {
        Event e = start(Tag::kDefinitionList);
        e.tight = blk.tight;
        return e;
      }
      case BlockType::kDefinitionDescription:
        return start(Tag::kDefinitionDescription);
      default:
        return start(Tag::kParagraph);
    }
  }

  // Task list marker and alert detection look at the first paragraph of an item or quote.
  void prepare_container(std::uint32_t i) {
    Block& blk = b(i);
    const std::uint32_t first = blk.first_child;
    if (first == kNone || b(first).type != BlockType::kParagraph || b(first).line_begin == b(first).line_end) return;
    Line& line = doc.lines[b(first).line_begin];
    const std::string_view text = doc.source.substr(line.begin, line.end - line.begin);
    if (blk.type == BlockType::kItem && doc.options.task_lists && text.size() >= 4 && text[0] == '[' &&
        text[2] == ']' && (text[1] == ' ' || text[1] == 'x' || text[1] == 'X') &&
        (text[3] == ' ' || text[3] == '\t')) {
      std::size_t p = 3;
      while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
      if (p < text.size() || b(first).line_end - b(first).line_begin > 1) {
        b(first).task = text[1] == ' ' ? 0 : 1;
        line.begin += p;
      }
    }
    if (blk.type == BlockType::kBlockQuote && doc.options.alerts && text.size() > 4 && text.starts_with("[!") &&
        text.back() == ']') {
      std::string kind(text.substr(2, text.size() - 3));
      for (auto& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      for (std::size_t k = 0; k < std::size(detail::kAlertKinds); ++k) {
        if (kind == detail::kAlertKinds[k]) {
          blk.alert = static_cast<std::uint8_t>(k + 1);
          b(first).line_begin += 1;
          break;
        }
      }
    }
  }

  // The inline events of a paragraph or heading are handed out in batches of this many, so that
  // a paragraph of millions of lines never has all its events waiting at once.
  static constexpr std::size_t kInlineBatch = 1024;

  void begin_inlines(const Block& blk) {
    detail::begin_inlines(doc, &doc.lines[blk.line_begin], blk.line_end - blk.line_begin);
    inlines_open = true;
  }

  // The events that close a paragraph, heading or term once its inline events are out.
  void close_leaf(std::uint32_t i) {
    const Block& blk = b(i);
    if (blk.type == BlockType::kHeading) {
      Event e = start(Tag::kHeading);
      e.number = blk.level;
      put(end_of(e), i);
    } else if (blk.type == BlockType::kDefinitionTitle) {
      put(end_of(start(Tag::kDefinitionTitle)));
    } else if (!tight_paragraph(i)) {
      put(end_of(start(Tag::kParagraph)));
    }
  }

  void emit_leaf(std::uint32_t i) {
    Block& blk = b(i);
    switch (blk.type) {
      case BlockType::kParagraph: {
        if (blk.line_begin == blk.line_end) return;
        const bool tight = tight_paragraph(i);
        if (!tight) put(start(Tag::kParagraph));
        if (blk.task >= 0) {
          Event e;
          e.kind = EventKind::kTaskListMarker;
          e.checked = blk.task == 1;
          put(e);
        }
        begin_inlines(blk);
        return;
      }
      case BlockType::kHeading: {
        Event e = start(Tag::kHeading);
        e.number = blk.level;
        put(e, i);  // the attributes come from the block (see unpack)
        begin_inlines(blk);
        return;
      }
      case BlockType::kThematicBreak: {
        Event e;
        e.kind = EventKind::kThematicBreak;
        put(e);
        return;
      }
      case BlockType::kCodeBlock:
      case BlockType::kHtmlBlock: {
        const bool code = blk.type == BlockType::kCodeBlock;
        Event e = start(code ? Tag::kCodeBlock : Tag::kHtmlBlock);
        if (code) {
          e.code_kind = blk.fenced ? CodeBlockKind::kFenced : CodeBlockKind::kIndented;
          const detail::BlockExtra& extra = detail::extra_or_empty(doc, blk);
          e.text = extra.info;
          e.borrowed = extra.info_borrowed;
        }
        put(e);
        for (std::uint32_t l = blk.line_begin; l < blk.line_end; ++l)
          put(line_text(doc.lines[l], code ? EventKind::kText : EventKind::kHtml));
        put(end_of(e));
        return;
      }
      case BlockType::kDefinitionTitle: {
        put(start(Tag::kDefinitionTitle));
        begin_inlines(blk);
        return;
      }
      case BlockType::kMetadataBlock: {
        Event e = start(Tag::kMetadataBlock);
        e.text = blk.marker == '-' ? "---" : "+++";  // static text, not a view of the source
        e.borrowed = false;
        put(e);
        const Line& l = doc.lines[blk.line_begin];
        Event t;
        t.kind = EventKind::kText;
        t.text = doc.source.substr(l.begin, l.end - l.begin);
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
    const std::string_view raw = doc.source.substr(l.begin, l.end - l.begin);
    const bool lf = l.end < doc.source.size() && doc.source[l.end] == '\n';
    if (l.spaces == 0 && lf && raw.find('\0') == std::string_view::npos) {
      e.text = doc.source.substr(l.begin, l.end - l.begin + 1);
      return e;
    }
    std::string s(l.spaces, ' ');
    for (char c : raw) {
      if (c == '\0') s += "\xEF\xBF\xBD";
      else s += c;
    }
    s += '\n';
    e.text = doc.arena.store(s);
    e.borrowed = false;
    return e;
  }

  // Emits the next row of the table `i`; false when the table has no more rows.
  void emit_table_row(std::uint32_t i, std::uint32_t row) {
    Block& blk = b(i);
    const detail::BlockExtra& columns = detail::extra_or_empty(doc, blk);
    const Line& l = doc.lines[blk.line_begin + row];
    const bool head = row == 0;
    put(start(head ? Tag::kTableHead : Tag::kTableRow));
    std::string_view text = doc.source.substr(l.begin, l.end - l.begin);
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
        Event c = start(Tag::kTableCell);
        put(c);
        detail::parse_inline_range(doc, l.begin + cell_start, l.begin + p, pending);
        put(end_of(c));
        ++cells;
        cell_start = p + 1;
      }
    }
    for (; cells < columns.align_count; ++cells) {
      put(start(Tag::kTableCell));
      put(end_of(start(Tag::kTableCell)));
    }
    put(end_of(start(head ? Tag::kTableHead : Tag::kTableRow)));
  }

  static bool is_container(BlockType t) {
    return t == BlockType::kDocument || t == BlockType::kBlockQuote || t == BlockType::kList ||
           t == BlockType::kItem || t == BlockType::kFootnoteDefinition || t == BlockType::kDefinitionList ||
           t == BlockType::kDefinitionDescription;
  }

  void move_on(std::uint32_t i) {
    if (b(i).next != kNone) {
      node = b(i).next;
      entering = true;
    } else {
      node = b(i).parent;
      entering = false;
    }
  }

  // Fills `pending` with the events of the next step of the walk.
  void step() {
    if (node == kNone) {
      done = true;
      return;
    }
    Block& blk = b(node);
    if (blk.type == BlockType::kTable) {
      if (entering && table_row == 0) put(start(Tag::kTable), node);  // columns: see unpack
      if (blk.line_begin + table_row < blk.line_end) {
        emit_table_row(node, table_row++);
        entering = false;
        return;
      }
      put(end_of(start(Tag::kTable)), node);
      table_row = 0;
      move_on(node);
      return;
    }
    if (!is_container(blk.type)) {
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
        prepare_container(node);
        put(container_start(node), node);
      }
      if (blk.first_child != kNone) {
        node = blk.first_child;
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
    put(end_of(container_start(node)), node);
    move_on(node);
  }
};

Parser::Parser(std::string_view source, Options options) : impl_(std::make_unique<Impl>()) {
  impl_->doc.source = source;
  impl_->doc.options = options;
  detail::parse_blocks(impl_->doc);
}

Parser::~Parser() = default;
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;

std::optional<Event> Parser::next() {
  Impl& p = *impl_;
  while (p.pending_pos >= p.pending.size()) {
    if (p.done) return std::nullopt;
    p.pending.clear();
    p.pending_pos = 0;
    p.step();
  }
  return p.unpack(p.pending[p.pending_pos++]);
}

}  // namespace nimbet::markdown
