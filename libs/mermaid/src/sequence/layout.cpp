// Columns first: each participant's lifeline stands right of the previous one by at least what
// the boxes, messages, notes and group titles between them need, found in one pass from left to
// right since every need names a column left of the one it moves. Then rows, one pass down the
// events with a cursor, keeping open blocks and activations on stacks.
#include "sequence/layout.h"

#include <algorithm>
#include <limits>

namespace nimbet::mermaid::sequence {
namespace {

// Turns a parsed Diagram into coordinates with one function, lay_out, which sizes every label once
// and keeps the sized labels in the Layout, so the drawing uses exactly the lines that were
// measured, brackets included. Horizontal placement is finished before any row is placed, so the
// row pass only reads final column x values. In the row pass a single y cursor is moved down by
// messages, notes and block edges, while activations only record where their bars start. A frame
// gets its width only when it closes, from the extents of what was drawn inside it. Every placed
// box also grows one bounds rectangle that is returned with the layout.
constexpr double kMinBoxWidth = 150.0;
constexpr double kBoxPadding = 15.0;       // between a participant's label and its box
constexpr double kMinHeadHeight = 65.0;
constexpr double kSymbolHeight = 42.0;     // actor and typed symbols; their label goes below
constexpr double kColumnGap = 50.0;        // between neighbouring participant boxes
constexpr double kMessagePadding = 20.0;   // each side of a message's text
constexpr double kMinArrow = 40.0;
constexpr double kRowGap = 10.0;           // above every row
constexpr double kTextToLine = 4.0;
constexpr double kSelfLoopWidth = 36.0;
constexpr double kSelfLoopHeight = 20.0;
constexpr double kSelfTextGap = 8.0;
constexpr double kBarWidth = 10.0;
constexpr double kBarStep = 5.0;           // how far each nested activation moves right
constexpr double kNotePadding = 10.0;
constexpr double kNoteGap = 10.0;          // between a note and the lifeline it stands beside
constexpr double kNoteMinWidth = 120.0;
constexpr double kNoteOverhang = 25.0;     // a note over participants reaches past their lifelines
constexpr double kFramePadding = 12.0;
constexpr double kTabPadding = 10.0;
constexpr double kTabHeight = 20.0;
constexpr double kGroupPadding = 10.0;
constexpr double kFooterGap = 12.0;

// True for every type except Participant, Collections and Queue: those draw the label inside a
// box, and the others draw a symbol with the label beneath it, which changes how head_height is
// found below.
bool label_below(ParticipantType type) {
  return type != ParticipantType::Participant && type != ParticipantType::Collections &&
         type != ParticipantType::Queue;
}

// Each line becomes one run with both flags off, so nothing in a label is styled here.
Label label_of(const std::vector<std::string>& lines) {
  Label label;
  for (const auto& line : lines) label.lines.push_back(TextLine{{Run{line, false, false}}});
  return label;
}

// A box of the given size, centred horizontally on x, with its top edge at top; for x 100 and
// width 40 it spans 80 to 120.
Box2 centred(double x, double top, Size size) {
  return Box2{x - size.width / 2, top, x + size.width / 2, top + size.height};
}

// Starting bounds at +inf/-inf makes the first include adopt that box exactly.
void include(Box2& bounds, const Box2& box) {
  bounds.left = std::min(bounds.left, box.left);
  bounds.top = std::min(bounds.top, box.top);
  bounds.right = std::max(bounds.right, box.right);
  bounds.bottom = std::max(bounds.bottom, box.bottom);
}

// Used for empty extents: a left greater than its right means nothing has been recorded yet, which
// is tested for both bounds and open frames.
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// The result holds indices into diagram.participants, diagram.events and diagram.boxes, so it
// means something only together with that diagram.
Layout lay_out(const Diagram& diagram, const DiagramTheme& theme) {
  Layout out;
  const std::size_t n = diagram.participants.size();
  // Messages, block conditions and box titles are measured at group_title_font_size, notes at
  // label_font_size and participant labels at font_size; line_height is one line at the message
  // font.
  const double message_font = theme.group_title_font_size;
  const double note_font = theme.label_font_size;
  const double actor_font = theme.font_size;
  const double line_height = message_font * kLineHeight;

  // Labels and their sizes, measured once.
  std::vector<Size> label_size(n);
  out.columns.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& p = diagram.participants[i];
    out.participant_labels.push_back(label_of(p.label));
    label_size[i] = measure(out.participant_labels.back(), actor_font);
    auto& column = out.columns[i];
    // At least 150 wide, otherwise the label plus 15 on each side: a 100-wide label gives 150, a
    // 200-wide one gives 230.
    column.width = std::max(kMinBoxWidth, label_size[i].width + 2 * kBoxPadding);
    // Symbol types stack a 42-high symbol, a 4 gap and the label; boxed types take the label with
    // 15 above and below it, and never less than 65.
    column.head_height = label_below(p.type)
                             ? kSymbolHeight + 4 + label_size[i].height
                             : std::max(kMinHeadHeight, label_size[i].height + 2 * kBoxPadding);
  }
  std::vector<Size> event_size(diagram.events.size());
  for (std::size_t e = 0; e < diagram.events.size(); ++e) {
    const Event& event = diagram.events[e];
    out.event_labels.push_back(label_of(event.text));
    // Conditions of blocks and their sections are shown in brackets, as in Mermaid.
    auto& lines = out.event_labels.back().lines;
    // Only non-empty texts get brackets, so a block without a condition shows no empty pair; with
    // several lines, '[' goes on the first line and ']' on the last.
    if ((event.type == Event::Type::BlockStart || event.type == Event::Type::Section) && !lines.empty()) {
      // One character rather than a one-character string: g++ 12 at -O2 with the sanitizers takes
      // the string form for an overlapping copy and warns.
      lines.front().runs.front().text.insert(0, 1, '[');
      lines.back().runs.back().text += "]";
    }
    // The brackets are added before measuring, so event_size already includes them.
    const double font = diagram.events[e].type == Event::Type::Note ? note_font : message_font;
    event_size[e] = measure(out.event_labels.back(), font);
  }

  // A box group alone around one participant must hold its title.
  std::vector<Size> group_title(diagram.boxes.size());
  // Each span starts as (n, 0), which no member can produce, so a box that no participant joined
  // keeps first > last and is skipped both here and when groups are placed.
  std::vector<std::pair<std::size_t, std::size_t>> group_span(diagram.boxes.size(), {n, 0});
  for (std::size_t b = 0; b < diagram.boxes.size(); ++b)
    group_title[b] = measure(label_of({diagram.boxes[b].title}), message_font);
  // The span runs from the lowest to the highest member index, so any column between those two
  // lies inside the group area as well.
  for (std::size_t i = 0; i < n; ++i)
    if (const auto b = diagram.participants[i].box) {
      group_span[*b].first = std::min(group_span[*b].first, i);
      group_span[*b].second = std::max(group_span[*b].second, i);
    }

  // needs[b]: (a, d) asks x[b] >= x[a] + d for a < b.
  std::vector<std::vector<std::pair<std::size_t, double>>> needs(n);
  // Records a minimum distance d between two lifelines under the right-hand one. Pairs past the
  // last column are dropped, so a self message or a right-hand note on the last participant asks
  // for nothing; a == b asks for nothing either.
  const auto need = [&](std::size_t a, std::size_t b, double d) {
    if (a >= n || b >= n || a == b) return;
    if (a > b) std::swap(a, b);
    needs[b].emplace_back(a, d);
  };
  for (std::size_t b = 0; b < diagram.boxes.size(); ++b) {
    const auto [first, last] = group_span[b];
    if (first >= n || first > last) continue;  // an empty box
    const double title = group_title[b].width + 2 * kGroupPadding;
    // A box with one member cannot push its neighbours apart, so it widens its own column to at
    // least the title's text width instead.
    if (first == last) {
      out.columns[first].width = std::max(out.columns[first].width, title - 2 * kGroupPadding);
    } else {
      // The outer box edges must be at least the title width apart: a 300-wide title over two
      // 150-wide columns gives d = 300 + 20 - 75 - 75 - 20 = 150.
      need(first, last, title - out.columns[first].width / 2 - out.columns[last].width / 2 -
                            2 * kGroupPadding);
    }
  }
  for (std::size_t e = 0; e < diagram.events.size(); ++e) {
    const Event& event = diagram.events[e];
    const Size text = event_size[e];
    if (event.type == Event::Type::Message) {
      // An autonumber circle at the start of the line takes its diameter, 18, from the space the
      // arrow needs.
      const double number = event.number ? 2 * kNumberRadius : 0;
      if (event.from == event.to) {
        // A self loop lies between its own lifeline and the next one, so it spaces from and from +
        // 1 by the wider of loop and text, plus padding and room for bars.
        need(event.from, event.from + 1,
             std::max(kSelfLoopWidth, kSelfTextGap + text.width) + kMessagePadding + 2 * kBarWidth);
      } else {
        // Only the two ends are spaced: text 200 wide with no number gives max(40, 240) + 20 = 260
        // between the two lifelines, whatever columns lie between them.
        need(event.from, event.to,
             std::max(kMinArrow, text.width + 2 * kMessagePadding) + number + 2 * kBarWidth);
      }
    } else if (event.type == Event::Type::Note) {
      const double width = std::max(kNoteMinWidth, text.width + 2 * kNotePadding);
      switch (event.placement) {
        case NotePlacement::LeftOf:
          // A note left of the first participant asks for nothing and simply extends left of the
          // first head; bounds takes it in when the note is placed.
          if (event.from > 0) need(event.from - 1, event.from, width + 2 * kNoteGap + kBarWidth);
          break;
        case NotePlacement::RightOf: need(event.from, event.from + 1, width + 2 * kNoteGap + kBarWidth); break;
        case NotePlacement::Over:
          if (event.from == event.to) {
            // A note over one lifeline is centred on it, so half its width plus the gap and bar
            // room is needed on each side.
            if (event.from > 0) need(event.from - 1, event.from, width / 2 + kNoteGap + kBarWidth);
            need(event.from, event.from + 1, width / 2 + kNoteGap + kBarWidth);
          } else {
            // A note spanning two lifelines reaches 25 past each of them, so the lifelines must be
            // its width less 50 apart.
            need(event.from, event.to, width - 2 * kNoteOverhang);
          }
          break;
      }
    }
  }
  // Columns are placed left to right; every entry in needs[b] names a smaller index, so the x it
  // reads is already final.
  for (std::size_t b = 0; b < n; ++b) {
    auto& column = out.columns[b];
    if (b == 0) {
      // The first lifeline sits half a box in, which puts its head's left edge at 0.
      column.x = column.width / 2;
      continue;
    }
    const auto& left = out.columns[b - 1];
    double gap = kColumnGap;
    // Crossing a group boundary, including into or out of no group, adds 20, so the padding of
    // each group fits between the boxes.
    if (diagram.participants[b].box != diagram.participants[b - 1].box) gap += 2 * kGroupPadding;
    // By default boxes stand 50 apart: two 150-wide columns with the first at 75 put the second at
    // 75 + 75 + 50 + 75 = 275.
    double x = left.x + left.width / 2 + gap + column.width / 2;
    for (const auto& [a, d] : needs[b]) x = std::max(x, out.columns[a].x + d);
    column.x = x;
  }

  // Rows.
  Box2 bounds{kInf, kInf, -kInf, -kInf};
  double y = 0;
  // With a title, rows start one title line plus 10 down; title_y grows with the title font, 15
  // for a 20-point title.
  if (!diagram.title.empty()) {
    out.title_y = theme.title_font_size * 0.75;
    y = theme.title_font_size * kLineHeight + 10;
  }
  bool any_group_title = false;
  for (const auto& b : diagram.boxes) any_group_title = any_group_title || !b.title.empty();
  const double groups_top = y;
  // Boxes reserve 10 of padding above the heads, plus one message line when any box has a title,
  // so all titles share a single band.
  if (!diagram.boxes.empty()) y += kGroupPadding + (any_group_title ? line_height : 0);
  double head_height = 0;
  // The head row is as tall as the tallest head drawn at the top; created participants are left
  // out, because their heads appear at their creation row.
  for (std::size_t i = 0; i < n; ++i)
    if (!diagram.participants[i].created_by) head_height = std::max(head_height, out.columns[i].head_height);
  const double heads_top = y;
  for (std::size_t i = 0; i < n; ++i) {
    auto& column = out.columns[i];
    // Created columns get these values too, but they are overwritten at the message that creates
    // them.
    column.top = heads_top;
    column.lifeline_top = heads_top + column.head_height;
    if (diagram.participants[i].created_by) continue;
    include(bounds, Box2{column.x - column.width / 2, heads_top, column.x + column.width / 2,
                         heads_top + column.head_height});
  }
  y = heads_top + head_height;

  // For each participant, a stack of open activations, each holding the y where its bar starts and
  // its nesting level, 0 for the outermost.
  std::vector<std::vector<std::pair<double, std::size_t>>> active(n);  // start y, level
  std::vector<bool> gone(n, false);
  // An open frame: its index in out.frames and the horizontal extent of what has been drawn inside
  // it so far, which starts empty as +inf/-inf.
  struct Open {
    std::size_t frame;
    double left = kInf, right = -kInf;
  };
  std::vector<Open> open;
  // last_line and after_message let an activation or deactivation that follows a message start or
  // end on that message's line, rather than at the cursor, which has moved 2 below it.
  double last_line = y;
  bool after_message = false;

  // Left edge of the outermost bar and right edge of the deepest of depth bars: with x 100 and
  // depth 2 they are 95 and 110. Callers pass depth 1 or more.
  const auto bar_edges = [&](std::size_t p, std::size_t depth) {
    const double x = out.columns[p].x;
    return std::pair{x - kBarWidth / 2, x + kBarWidth / 2 + static_cast<double>(depth - 1) * kBarStep};
  };
  // Only the innermost open frame widens; outer frames take it in when the inner frame closes and
  // reports its own box.
  const auto content = [&](double left, double right) {
    if (open.empty()) return;
    open.back().left = std::min(open.back().left, left);
    open.back().right = std::max(open.back().right, right);
  };
  const auto text_box = [&](double centre_x, double top, std::size_t e) {
    return centred(centre_x, top, event_size[e]);
  };

  for (std::size_t e = 0; e < diagram.events.size(); ++e) {
    const Event& event = diagram.events[e];
    const Size text = event_size[e];
    switch (event.type) {
      case Event::Type::Message: {
        MessageLayout m;
        m.event = e;
        // Each row starts 10 below the cursor, and the line lies under its text with 4 between
        // them, or 4 down when there is no text: cursor 100 and text 19 high put the line at 133.
        const double row_top = y + kRowGap;
        const double text_height = text.height > 0 ? text.height + kTextToLine : 0;
        m.y = row_top + text_height + (text.height > 0 ? 0 : 4);
        const auto& target = diagram.participants[event.to];
        // created_by equals e only on the message that creates the target, and that row must be
        // tall enough to centre the new head on the arrow.
        const bool creates = target.created_by == e;
        if (creates) {
          auto& column = out.columns[event.to];
          // The head is centred vertically on the line, and the line moves down when the head
          // would otherwise rise above the row.
          m.y = std::max(m.y, row_top + column.head_height / 2);
          column.top = m.y - column.head_height / 2;
          column.lifeline_top = column.top + column.head_height;
          include(bounds, Box2{column.x - column.width / 2, column.top, column.x + column.width / 2,
                               column.lifeline_top});
        }
        // A "+" on this message opens a bar the arrow already ends at.
        std::size_t target_depth = active[event.to].size();
        if (e + 1 < diagram.events.size() && diagram.events[e + 1].type == Event::Type::Activate &&
            diagram.events[e + 1].from == event.to)
          ++target_depth;
        const std::size_t source_depth = active[event.from].size();
        const double fx = out.columns[event.from].x, tx = out.columns[event.to].x;
        if (event.from == event.to) {
          m.self = true;
          // A self loop leaves from the outer edge of the sender's bars, or from the lifeline when
          // none is active, and reaches 36 to the right.
          const double start = source_depth ? bar_edges(event.from, source_depth).second : fx;
          m.x1 = start;
          m.x2 = start + kSelfLoopWidth;
          const double text_left = fx + kSelfTextGap + (source_depth ? kBarWidth / 2 : 0);
          // The text stands right of the lifeline, after half a bar when one is active, with its
          // bottom 4 above the line.
          m.text = Box2{text_left, m.y - text_height, text_left + text.width, m.y - kTextToLine};
          // Without text the box shrinks to a point on the line and is left out of bounds.
          if (text.height == 0) m.text = Box2{text_left, m.y, text_left, m.y};
          content(fx, std::max(m.x2, m.text.right));
          // The loop takes 20 below its line before the next row.
          y = m.y + kSelfLoopHeight;
        } else {
          const bool rightwards = tx > fx;
          // The arrow leaves from the side of the sender's bars that faces the receiver and ends
          // at the receiver's near bar edge, so arrowheads touch the bars rather than the
          // lifelines.
          m.x1 = source_depth ? (rightwards ? bar_edges(event.from, source_depth).second
                                            : bar_edges(event.from, source_depth).first)
                              : fx;
          if (creates) {
            // A creating message stops at the near side of the new head, not at its lifeline.
            m.x2 = rightwards ? tx - out.columns[event.to].width / 2 : tx + out.columns[event.to].width / 2;
          } else {
            m.x2 = target_depth ? (rightwards ? bar_edges(event.to, target_depth).first
                                              : bar_edges(event.to, target_depth).second)
                                : tx;
          }
          // The text is centred between the two lifelines, with its bottom 4 above the line.
          m.text = text_box((fx + tx) / 2, m.y - text_height, e);
          m.text.bottom = m.text.top + text.height;
          // Frames widen to the two lifelines only, not to the width of the text.
          content(std::min(fx, tx), std::max(fx, tx));
          y = m.y;
        }
        // After a creating message, the next row starts no higher than the bottom of the new head.
        if (creates) y = std::max(y, out.columns[event.to].lifeline_top);
        if (event.number) include(bounds, Box2{m.x1 - kNumberRadius, m.y - kNumberRadius, m.x1 + kNumberRadius, m.y + kNumberRadius});
        include(bounds, Box2{std::min(m.x1, m.x2), m.y, std::max(m.x1, m.x2), m.y});
        if (text.height > 0) include(bounds, m.text);
        // A destroyed participant's lifeline ends on the line of its destroying message, and no
        // footer is drawn for it.
        if (diagram.participants[event.from].destroyed_by == e) {
          gone[event.from] = true;
          out.columns[event.from].lifeline_bottom = m.y;
          out.columns[event.from].has_footer = false;
        }
        if (target.destroyed_by == e) {
          gone[event.to] = true;
          out.columns[event.to].lifeline_bottom = m.y;
          out.columns[event.to].has_footer = false;
        }
        // Every open frame, nested or not, lists this message, using the index it takes with the
        // push below.
        for (const auto& o : open) out.frames[o.frame].messages.push_back(out.messages.size());
        out.messages.push_back(m);
        last_line = m.y;
        after_message = true;
        // Rows after a message start 2 lower; continue skips the reset of after_message at the
        // bottom of the loop.
        y += 2;
        continue;
      }
      case Event::Type::Note: {
        // Same width formula as in the column pass, so the space reserved there matches the note
        // drawn here.
        const double width = std::max(kNoteMinWidth, text.width + 2 * kNotePadding);
        const double height = text.height + 2 * kNotePadding;
        const double top = y + kRowGap;
        const auto& a = out.columns[event.from];
        const auto& b = out.columns[event.to];
        double left = 0;
        switch (event.placement) {
          // Notes to the left or right stand 10 from the outer edge of a single bar, the same
          // numbers the column needs used.
          case NotePlacement::LeftOf: left = a.x - kBarWidth / 2 - kNoteGap - width; break;
          case NotePlacement::RightOf: left = a.x + kBarWidth / 2 + kNoteGap; break;
          case NotePlacement::Over:
            // A note over one lifeline is centred on it; a note over two starts 25 left of the
            // first and reaches at least 25 past the second.
            left = event.from == event.to ? a.x - width / 2 : a.x - kNoteOverhang;
            break;
        }
        double right = left + width;
        if (event.placement == NotePlacement::Over && event.from != event.to)
          right = std::max(right, b.x + kNoteOverhang);
        NoteLayout note{e, Box2{left, top, right, top + height}};
        include(bounds, note.box);
        content(note.box.left, note.box.right);
        out.notes.push_back(note);
        y = note.box.bottom;
        break;
      }
      case Event::Type::Activate: {
        auto& stack = active[event.from];
        // level is the stack size before the push, so the first bar gets 0 and the next one 1.
        stack.emplace_back(after_message ? last_line : y, stack.size());
        continue;  // keeps after_message for a following activation
      }
      case Event::Type::Deactivate: {
        auto& stack = active[event.from];
        // A deactivation without an open activation draws nothing.
        if (stack.empty()) break;
        const auto [start, level] = stack.back();
        stack.pop_back();
        // Right after a message the bar ends on that message's line, and it never ends above its
        // own start, so its height is never negative.
        const double end = std::max(after_message ? last_line : y, start);
        // Level L is shifted 5 * L to the right of a bar centred on the lifeline: x 100 at level 1
        // spans 100 to 110.
        const double x = out.columns[event.from].x - kBarWidth / 2 + static_cast<double>(level) * kBarStep;
        out.bars.push_back(BarLayout{event.from, level, Box2{x, start, x + kBarWidth, end}});
        continue;
      }
      case Event::Type::BlockStart: {
        FrameLayout frame;
        frame.event = e;
        // depth is the number of frames open around this one.
        frame.depth = open.size();
        frame.box.top = y + kRowGap;
        // The tab is 20 high; a taller condition makes the label band taller and is centred within
        // it.
        const double label_height = std::max(kTabHeight, text.height);
        frame.tab.top = frame.box.top;
        frame.tab.bottom = frame.box.top + kTabHeight;
        frame.text.top = frame.box.top + (label_height - text.height) / 2;
        frame.text.bottom = frame.text.top + text.height;
        y = frame.box.top + label_height + 2;
        // The Open is pushed before the frame, so it stores the index the frame is about to take.
        open.push_back(Open{out.frames.size()});
        out.frames.push_back(std::move(frame));
        break;
      }
      case Event::Type::Section: {
        // A section with no open block is ignored.
        if (open.empty()) break;
        SectionLayout section;
        section.event = e;
        // The divider is half a row gap below the cursor, and its text starts 2 below the divider.
        section.y = y + kRowGap / 2;
        section.text.top = section.y + 2;
        section.text.bottom = section.text.top + text.height;
        y = section.text.bottom + 2;
        out.frames[open.back().frame].sections.push_back(section);
        break;
      }
      case Event::Type::BlockEnd: {
        if (open.empty()) break;
        const Open closing = open.back();
        open.pop_back();
        FrameLayout& frame = out.frames[closing.frame];
        const Event& start = diagram.events[frame.event];
        double left = closing.left, right = closing.right;
        if (left > right) {  // nothing inside: as wide as the first column
          left = out.columns.empty() ? 0 : out.columns[0].x;
          right = left;
        }
        // The frame reaches 12 past its widest content on each side and 12 below its last row.
        frame.box.left = left - kFramePadding;
        frame.box.right = right + kFramePadding;
        frame.box.bottom = y + kFramePadding;
        y = frame.box.bottom;
        // Only kinds other than rect draw a tab naming the kind.
        if (start.block != BlockKind::Rect) {
          const double tab_width = text_width(block_name(start.block), message_font) + 2 * kTabPadding;
          frame.tab.left = frame.box.left;
          frame.tab.right = frame.box.left + tab_width;
          // The condition stands right of the tab; each section's text needs its width too.
          double widest = event_size[frame.event].width;
          for (const auto& s : frame.sections) widest = std::max(widest, event_size[s.event].width);
          // The box widens when the tab, plus the widest of the condition and section texts with
          // 10 on each side, would not fit.
          frame.box.right = std::max(frame.box.right, frame.tab.right + widest + 2 * kTabPadding);
          // The condition is centred in the space right of the tab, while section texts are
          // centred on the whole frame.
          const double mid = (frame.tab.right + frame.box.right) / 2;
          const double w = event_size[frame.event].width;
          frame.text.left = mid - w / 2;
          frame.text.right = mid + w / 2;
          for (auto& s : frame.sections) {
            const double sw = event_size[s.event].width;
            const double smid = (frame.box.left + frame.box.right) / 2;
            s.text.left = smid - sw / 2;
            s.text.right = smid + sw / 2;
          }
        } else {
          // rect has no tab and no condition, so both shrink to the frame's top-left corner.
          frame.tab = Box2{frame.box.left, frame.box.top, frame.box.left, frame.box.top};
          frame.text = frame.tab;
        }
        include(bounds, frame.box);
        // Reporting the closed frame to its parent makes each enclosing frame at least 12 wider
        // than the nested one on each side.
        content(frame.box.left, frame.box.right);
        break;
      }
    }
    // Reached after notes and blocks only; messages, activations and deactivations skip it with
    // continue.
    after_message = false;
  }

  // Open activations run to the end; then the footers.
  const double end_y = y + kFooterGap;
  for (std::size_t p = 0; p < n; ++p)
    while (!active[p].empty()) {
      const auto [start, level] = active[p].back();
      active[p].pop_back();
      const double x = out.columns[p].x - kBarWidth / 2 + static_cast<double>(level) * kBarStep;
      out.bars.push_back(BarLayout{p, level, Box2{x, start, x + kBarWidth, end_y}});
    }
  double bottom = end_y;
  for (std::size_t p = 0; p < n; ++p) {
    auto& column = out.columns[p];
    // Footers repeat the head's height at end_y, and the lowest of them decides how far the group
    // areas reach.
    if (column.has_footer) {
      column.footer_top = end_y;
      column.lifeline_bottom = end_y;
      bottom = std::max(bottom, end_y + column.head_height);
      include(bounds, Box2{column.x - column.width / 2, end_y, column.x + column.width / 2,
                           end_y + column.head_height});
    }
  }
  // Bars join bounds only now, after the activations still open have been closed above.
  for (const auto& bar : out.bars) include(bounds, bar.box);

  for (std::size_t b = 0; b < diagram.boxes.size(); ++b) {
    const auto [first, last] = group_span[b];
    if (first >= n || first > last) continue;  // an empty box
    GroupLayout group;
    group.box = b;
    // A group runs from 10 left of its first member's box to 10 right of its last member's box,
    // and from groups_top down to 10 below the footers.
    group.area = Box2{out.columns[first].x - out.columns[first].width / 2 - kGroupPadding, groups_top,
                      out.columns[last].x + out.columns[last].width / 2 + kGroupPadding,
                      bottom + kGroupPadding};
    const double mid = (group.area.left + group.area.right) / 2;
    // The title's top is 5 below the group's top edge, centred on the area.
    group.title = centred(mid, groups_top + kGroupPadding / 2, group_title[b]);
    include(bounds, group.area);
    out.groups.push_back(group);
  }
  if (!diagram.title.empty()) {
    const double w = text_width(diagram.title, theme.title_font_size);
    // The diagram title is centred over everything placed so far, or on 0 when there are no
    // participants.
    const double mid = n ? (bounds.left + bounds.right) / 2 : 0;
    include(bounds, Box2{mid - w / 2, 0, mid + w / 2, theme.title_font_size * kLineHeight});
  }
  // When nothing was placed, bounds is still inverted, so a 1 by 1 box at the origin replaces it.
  if (bounds.left > bounds.right) bounds = Box2{0, 0, 1, 1};
  out.bounds = bounds;
  return out;
}

}  // namespace nimbet::mermaid::sequence
