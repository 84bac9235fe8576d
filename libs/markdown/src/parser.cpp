// The event walk: a depth-first traversal of the block tree without recursion (each block knows
// its parent and next sibling), parsing the inline content of each leaf block when it is reached.
#include <algorithm>
#include <cstring>

#include "internal.h"
#include "nimbet/markdown/parser.h"

namespace nimbet::markdown {

using detail::Block;
using detail::BlockType;
using detail::kNone;
using detail::Line;

struct Parser::Impl {
  detail::Document doc;
  std::vector<Event> pending;
  std::size_t pending_pos = 0;
  std::uint32_t node = 0;
  bool entering = true;
  bool done = false;
  std::uint32_t table_row = 0;  // next line of the current table to emit

  Block& b(std::uint32_t i) { return doc.blocks[i]; }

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
      case BlockType::kBlockQuote: {
        Event e = start(Tag::kBlockQuote);
        e.alert = blk.alert;
        return e;
      }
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
        e.text = blk.info;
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
      for (std::string_view known : {"NOTE", "TIP", "IMPORTANT", "WARNING", "CAUTION"}) {
        if (kind == known) {
          blk.alert = known;
          b(first).line_begin += 1;
          break;
        }
      }
    }
  }

  void emit_leaf(std::uint32_t i) {
    Block& blk = b(i);
    switch (blk.type) {
      case BlockType::kParagraph: {
        if (blk.line_begin == blk.line_end) return;
        const bool tight = tight_paragraph(i);
        if (!tight) pending.push_back(start(Tag::kParagraph));
        if (blk.task >= 0) {
          Event e;
          e.kind = EventKind::kTaskListMarker;
          e.checked = blk.task == 1;
          pending.push_back(e);
        }
        detail::parse_inlines(doc, &doc.lines[blk.line_begin], blk.line_end - blk.line_begin, pending);
        if (!tight) pending.push_back(end_of(start(Tag::kParagraph)));
        return;
      }
      case BlockType::kHeading: {
        Event e = start(Tag::kHeading);
        e.number = blk.level;
        e.id = blk.info;
        e.classes = blk.classes;
        pending.push_back(e);
        detail::parse_inlines(doc, &doc.lines[blk.line_begin], blk.line_end - blk.line_begin, pending);
        pending.push_back(end_of(e));
        return;
      }
      case BlockType::kThematicBreak: {
        Event e;
        e.kind = EventKind::kThematicBreak;
        pending.push_back(e);
        return;
      }
      case BlockType::kCodeBlock:
      case BlockType::kHtmlBlock: {
        const bool code = blk.type == BlockType::kCodeBlock;
        Event e = start(code ? Tag::kCodeBlock : Tag::kHtmlBlock);
        if (code) {
          e.code_kind = blk.fenced ? CodeBlockKind::kFenced : CodeBlockKind::kIndented;
          e.text = blk.info;
          e.borrowed = blk.info_borrowed;
        }
        pending.push_back(e);
        for (std::uint32_t l = blk.line_begin; l < blk.line_end; ++l)
          pending.push_back(line_text(doc.lines[l], code ? EventKind::kText : EventKind::kHtml));
        pending.push_back(end_of(e));
        return;
      }
      case BlockType::kDefinitionTitle: {
        pending.push_back(start(Tag::kDefinitionTitle));
        detail::parse_inlines(doc, &doc.lines[blk.line_begin], blk.line_end - blk.line_begin, pending);
        pending.push_back(end_of(start(Tag::kDefinitionTitle)));
        return;
      }
      case BlockType::kMetadataBlock: {
        Event e = start(Tag::kMetadataBlock);
        e.text = blk.marker == '-' ? "---" : "+++";  // static text, not a view of the source
        e.borrowed = false;
        pending.push_back(e);
        const Line& l = doc.lines[blk.line_begin];
        Event t;
        t.kind = EventKind::kText;
        t.text = doc.source.substr(l.begin, l.end - l.begin);
        pending.push_back(t);
        pending.push_back(end_of(e));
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
    const Line& l = doc.lines[blk.line_begin + row];
    const bool head = row == 0;
    pending.push_back(start(head ? Tag::kTableHead : Tag::kTableRow));
    std::string_view text = doc.source.substr(l.begin, l.end - l.begin);
    std::size_t s = 0, e = text.size();
    while (s < e && (text[s] == ' ' || text[s] == '\t')) ++s;
    while (e > s && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    if (s < e && text[s] == '|') ++s;
    if (e > s && text[e - 1] == '|' && !(e - s >= 2 && text[e - 2] == '\\')) --e;
    std::uint32_t cells = 0;
    std::size_t cell_start = s;
    for (std::size_t p = s; p <= e && cells < blk.align_count; ++p) {
      if (p < e && text[p] == '\\') {
        ++p;
        continue;
      }
      if (p == e || text[p] == '|') {
        Event c = start(Tag::kTableCell);
        pending.push_back(c);
        detail::parse_inline_range(doc, l.begin + cell_start, l.begin + p, pending);
        pending.push_back(end_of(c));
        ++cells;
        cell_start = p + 1;
      }
    }
    for (; cells < blk.align_count; ++cells) {
      pending.push_back(start(Tag::kTableCell));
      pending.push_back(end_of(start(Tag::kTableCell)));
    }
    pending.push_back(end_of(start(head ? Tag::kTableHead : Tag::kTableRow)));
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
      if (entering && table_row == 0) {
        Event e = start(Tag::kTable);
        e.alignments = std::span<const Alignment>(doc.alignments.data() + blk.align_begin, blk.align_count);
        pending.push_back(e);
      }
      if (blk.line_begin + table_row < blk.line_end) {
        emit_table_row(node, table_row++);
        entering = false;
        return;
      }
      Event e = start(Tag::kTable);
      e.alignments = std::span<const Alignment>(doc.alignments.data() + blk.align_begin, blk.align_count);
      pending.push_back(end_of(e));
      table_row = 0;
      move_on(node);
      return;
    }
    if (!is_container(blk.type)) {
      emit_leaf(node);
      move_on(node);
      return;
    }
    if (entering) {
      if (node != 0) {
        prepare_container(node);
        pending.push_back(container_start(node));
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
    pending.push_back(end_of(container_start(node)));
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
  return p.pending[p.pending_pos++];
}

}  // namespace nimbet::markdown
