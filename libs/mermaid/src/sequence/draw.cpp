// Drawing a sequence diagram from its layout, back to front: box groups and rect backgrounds,
// lifelines, activation bars, block frames, messages, notes, and the participants' heads on top
// and feet at the bottom.
#include <algorithm>
#include <cmath>

#include "diagrams.h"
#include "sequence/layout.h"
#include "sequence/model.h"
#include "svg.h"

namespace nimbet::mermaid::sequence {
namespace {

constexpr double kLifelineWidth = 1.0;
constexpr double kFrameStroke = 1.5;
constexpr double kTabCut = 6.0;
constexpr double kCrossSize = 9.0;
constexpr double kSelfBulge = 40.0;
constexpr double kBoxCorner = 3.0;

std::string path_of(std::initializer_list<std::pair<double, double>> points, bool closed = false) {
  std::string d;
  char op = 'M';
  for (const auto& [x, y] : points) {
    d += op;
    d += ' ';
    append_number(d, x);
    d += ' ';
    append_number(d, y);
    d += ' ';
    op = 'L';
  }
  if (closed) d += 'Z';
  else if (!d.empty()) d.pop_back();
  return d;
}

class Drawer {
 public:
  Drawer(const Diagram& diagram, const Layout& layout, SvgDocument& document)
      : d_(diagram), l_(layout), doc_(document), svg_(document.body()), t_(document.theme()) {}

  void run() {
    svg_.start("g").attr("transform", "translate(" + format_number(-l_.bounds.left) + " " +
                                          format_number(-l_.bounds.top) + ")").open();
    if (!d_.title.empty())
      draw_text(svg_, (l_.bounds.left + l_.bounds.right) / 2, l_.title_y, d_.title,
                t_.title_font_size, t_.text_color);
    for (const auto& group : l_.groups) draw_group(group);
    for (const auto& frame : l_.frames)
      if (d_.events[frame.event].block == BlockKind::Rect) {
        svg_.group("rect-block").open();
        svg_.start("rect").attr("x", frame.box.left).attr("y", frame.box.top)
            .attr("width", frame.box.width()).attr("height", frame.box.height())
            .attr("fill", *d_.events[frame.event].color).empty();
        svg_.end("g");
      }
    for (std::size_t p = 0; p < l_.columns.size(); ++p) draw_lifeline(p);
    for (const auto& bar : l_.bars) {
      svg_.group("activation").attr("data-participant", d_.participants[bar.participant].id).open();
      svg_.start("rect").attr("x", bar.box.left).attr("y", bar.box.top).attr("width", bar.box.width())
          .attr("height", bar.box.height()).attr("fill", t_.activation_fill)
          .attr("stroke", t_.activation_border).attr("stroke-width", 1.0).empty();
      svg_.end("g");
    }
    for (const auto& frame : l_.frames)
      if (d_.events[frame.event].block != BlockKind::Rect) draw_frame(frame);
    for (const auto& message : l_.messages) draw_message(message);
    for (const auto& note : l_.notes) draw_note(note);
    for (std::size_t p = 0; p < l_.columns.size(); ++p) {
      const auto& column = l_.columns[p];
      draw_head(p, column.top, "participant");
      if (column.has_footer) draw_head(p, column.footer_top, "participant-foot");
    }
    svg_.end("g");
  }

 private:
  void draw_group(const GroupLayout& group) {
    const Box& box = d_.boxes[group.box];
    svg_.group("box").attr("data-title", box.title).open();
    svg_.start("rect").attr("x", group.area.left).attr("y", group.area.top)
        .attr("width", group.area.width()).attr("height", group.area.height());
    if (box.color) svg_.attr("fill", *box.color);
    else svg_.attr("fill", "none");
    svg_.attr("stroke", t_.group_border).attr("stroke-width", 1.0).empty();
    if (!box.title.empty())
      draw_text(svg_, (group.title.left + group.title.right) / 2,
                (group.title.top + group.title.bottom) / 2, box.title, t_.group_title_font_size,
                t_.group_title_color);
    svg_.end("g");
  }

  void draw_lifeline(std::size_t p) {
    const auto& column = l_.columns[p];
    svg_.group("lifeline").attr("data-participant", d_.participants[p].id).open();
    svg_.start("line").attr("x1", column.x).attr("y1", column.lifeline_top).attr("x2", column.x)
        .attr("y2", column.lifeline_bottom).attr("stroke", t_.lifeline_color)
        .attr("stroke-width", kLifelineWidth).empty();
    if (!column.has_footer) {
      const double x = column.x, y = column.lifeline_bottom, s = kCrossSize;
      svg_.start("path").attr("d", path_of({{x - s, y - s}, {x + s, y + s}}) + " " +
                                       path_of({{x - s, y + s}, {x + s, y - s}}))
          .attr("stroke", t_.line_color).attr("stroke-width", 2.0).attr("fill", "none").empty();
    }
    svg_.end("g");
  }

  void draw_frame(const FrameLayout& frame) {
    const Event& start = d_.events[frame.event];
    svg_.group("block").attr("data-kind", block_name(start.block)).open();
    const Box2& b = frame.box;
    const std::string dash = "2 2";
    svg_.start("rect").attr("x", b.left).attr("y", b.top).attr("width", b.width())
        .attr("height", b.height()).attr("fill", "none").attr("stroke", t_.node_border)
        .attr("stroke-width", kFrameStroke).attr("stroke-dasharray", dash).empty();
    const Box2& tab = frame.tab;
    svg_.start("path").attr("d", path_of({{tab.left, tab.top}, {tab.right, tab.top},
                                           {tab.right, tab.bottom - kTabCut},
                                           {tab.right - kTabCut, tab.bottom}, {tab.left, tab.bottom}},
                                          true))
        .attr("fill", t_.node_fill).attr("stroke", t_.node_border).attr("stroke-width", 1.0).empty();
    const double font = t_.group_title_font_size;
    draw_text(svg_, (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2, block_name(start.block),
              font, t_.text_color);
    if (!l_.event_labels[frame.event].empty())
      draw_label(svg_, l_.event_labels[frame.event], (frame.text.left + frame.text.right) / 2,
                 (frame.text.top + frame.text.bottom) / 2, font, t_.text_color);
    for (const auto& section : frame.sections) {
      svg_.start("line").attr("x1", b.left).attr("y1", section.y).attr("x2", b.right)
          .attr("y2", section.y).attr("stroke", t_.node_border).attr("stroke-width", kFrameStroke)
          .attr("stroke-dasharray", "3 3").empty();
      if (!l_.event_labels[section.event].empty())
        draw_label(svg_, l_.event_labels[section.event], (section.text.left + section.text.right) / 2,
                   (section.text.top + section.text.bottom) / 2, font, t_.text_color);
    }
    svg_.end("g");
  }

  void draw_message(const MessageLayout& m) {
    const Event& event = d_.events[m.event];
    svg_.group("message").attr("data-from", d_.participants[event.from].id)
        .attr("data-to", d_.participants[event.to].id).open();
    std::optional<MarkerShape> head;
    switch (event.head) {
      case Head::Arrow: head = MarkerShape::Arrow; break;
      case Head::Cross: head = MarkerShape::Cross; break;
      case Head::Open: head = MarkerShape::OpenArrow; break;
      case Head::None: break;
    }
    const double reach = head ? marker_length(*head) : 0;
    std::string d;
    if (m.self) {
      const double x = m.x1, y = m.y;
      d = "M " + format_number(x) + " " + format_number(y) + " C " + format_number(x + kSelfBulge) +
          " " + format_number(y - 6) + " " + format_number(x + kSelfBulge) + " " +
          format_number(y + 26) + " " + format_number(x + reach) + " " + format_number(y + 20);
    } else {
      const double direction = m.x2 >= m.x1 ? 1.0 : -1.0;
      // A start arrowhead stands clear of the number's circle.
      const double x1 = m.x1 + (event.both_ways ? direction * (reach + (event.number ? kNumberRadius : 0)) : 0);
      const double x2 = m.x2 - direction * reach;
      d = path_of({{x1, m.y}, {x2, m.y}});
    }
    svg_.start("path").attr("d", d).attr("fill", "none").attr("stroke", t_.line_color)
        .attr("stroke-width", t_.stroke_width);
    if (event.dotted) svg_.attr("stroke-dasharray", "3 3");
    if (head) {
      const std::string marker = doc_.marker(*head, t_.line_color);
      svg_.attr("marker-end", marker);
      if (event.both_ways) svg_.attr("marker-start", marker);
    }
    svg_.empty();
    const Label& label = l_.event_labels[m.event];
    if (!label.empty()) {
      const double cy = (m.text.top + m.text.bottom) / 2;
      if (m.self)
        draw_label(svg_, label, m.text.left, cy, t_.group_title_font_size, t_.text_color, TextAnchor::Start);
      else
        draw_label(svg_, label, (m.text.left + m.text.right) / 2, cy, t_.group_title_font_size, t_.text_color);
    }
    if (event.number) {
      svg_.start("circle").attr("cx", m.x1).attr("cy", m.y).attr("r", kNumberRadius)
          .attr("fill", t_.line_color).empty();
      draw_text(svg_, m.x1, m.y, *event.number, t_.tiny_font_size, t_.background);
    }
    svg_.end("g");
  }

  void draw_note(const NoteLayout& note) {
    svg_.group("note").open();
    const Box2& b = note.box;
    svg_.start("rect").attr("x", b.left).attr("y", b.top).attr("width", b.width())
        .attr("height", b.height()).attr("fill", t_.note_fill).attr("stroke", t_.note_border)
        .attr("stroke-width", 1.0).empty();
    draw_label(svg_, l_.event_labels[note.event], (b.left + b.right) / 2, (b.top + b.bottom) / 2,
               t_.label_font_size, t_.note_text_color);
    svg_.end("g");
  }

  void draw_head(std::size_t p, double top, std::string_view role) {
    const Participant& participant = d_.participants[p];
    const auto& column = l_.columns[p];
    const double x = column.x, w = column.width, h = column.head_height;
    const Color fill = t_.node_fill, stroke = t_.node_border;
    const Label& label = l_.participant_labels[p];
    const double font = t_.font_size;
    svg_.group(role).attr("data-id", participant.id).open();
    const auto outline = [&](SvgWriter& s) -> SvgWriter& {
      return s.attr("fill", fill).attr("stroke", stroke).attr("stroke-width", 1.0);
    };
    const double cy = top + 20;  // the symbols' middle
    const double r = 15;
    switch (participant.type) {
      case ParticipantType::Participant:
        outline(svg_.start("rect").attr("x", x - w / 2).attr("y", top).attr("width", w).attr("height", h)
                    .attr("rx", kBoxCorner)).empty();
        break;
      case ParticipantType::Collections:
        outline(svg_.start("rect").attr("x", x - w / 2 + 6).attr("y", top).attr("width", w - 6)
                    .attr("height", h - 6)).empty();
        outline(svg_.start("rect").attr("x", x - w / 2).attr("y", top + 6).attr("width", w - 6)
                    .attr("height", h - 6)).empty();
        break;
      case ParticipantType::Queue: {
        const double rx = 8, ry = h / 2, left = x - w / 2 + rx, right = x + w / 2 - rx;
        const std::string body = "M " + format_number(left) + " " + format_number(top) + " L " +
                                 format_number(right) + " " + format_number(top) + " A " +
                                 format_number(rx) + " " + format_number(ry) + " 0 0 1 " +
                                 format_number(right) + " " + format_number(top + h) + " L " +
                                 format_number(left) + " " + format_number(top + h) + " A " +
                                 format_number(rx) + " " + format_number(ry) + " 0 0 1 " +
                                 format_number(left) + " " + format_number(top) + " Z";
        outline(svg_.start("path").attr("d", body)).empty();
        svg_.start("ellipse").attr("cx", right).attr("cy", top + h / 2).attr("rx", rx).attr("ry", ry)
            .attr("fill", "none").attr("stroke", stroke).attr("stroke-width", 1.0).empty();
        break;
      }
      case ParticipantType::Actor:
        svg_.start("g").attr("fill", "none").attr("stroke", stroke).attr("stroke-width", 2.0).open();
        svg_.start("circle").attr("cx", x).attr("cy", top + 8).attr("r", 8).attr("fill", fill).empty();
        svg_.start("path").attr("d", path_of({{x, top + 16}, {x, top + 30}}) + " " +
                                         path_of({{x - 12, top + 21}, {x + 12, top + 21}}) + " " +
                                         path_of({{x - 11, top + 40}, {x, top + 30}, {x + 11, top + 40}}))
            .empty();
        svg_.end("g");
        break;
      case ParticipantType::Boundary:
        outline(svg_.start("circle").attr("cx", x + 6).attr("cy", cy).attr("r", r)).empty();
        svg_.start("path").attr("d", path_of({{x - 26, cy - 12}, {x - 26, cy + 12}}) + " " +
                                         path_of({{x - 26, cy}, {x + 6 - r, cy}}))
            .attr("fill", "none").attr("stroke", stroke).attr("stroke-width", 2.0).empty();
        break;
      case ParticipantType::Control:
        outline(svg_.start("circle").attr("cx", x).attr("cy", cy).attr("r", r)).empty();
        svg_.start("path").attr("d", path_of({{x + 5, cy - r - 5}, {x - 2, cy - r}, {x + 5, cy - r + 5}}))
            .attr("fill", "none").attr("stroke", stroke).attr("stroke-width", 2.0).empty();
        break;
      case ParticipantType::Entity:
        outline(svg_.start("circle").attr("cx", x).attr("cy", cy).attr("r", r)).empty();
        svg_.start("path").attr("d", path_of({{x - r, cy + r + 2}, {x + r, cy + r + 2}}))
            .attr("fill", "none").attr("stroke", stroke).attr("stroke-width", 2.0).empty();
        break;
      case ParticipantType::Database: {
        const double rw = 20, ry = 5, t = top + 2, b = top + 38;
        const std::string body = "M " + format_number(x - rw) + " " + format_number(t) + " L " +
                                 format_number(x - rw) + " " + format_number(b) + " A " +
                                 format_number(rw) + " " + format_number(ry) + " 0 0 0 " +
                                 format_number(x + rw) + " " + format_number(b) + " L " +
                                 format_number(x + rw) + " " + format_number(t);
        outline(svg_.start("path").attr("d", body)).empty();
        outline(svg_.start("ellipse").attr("cx", x).attr("cy", t).attr("rx", rw).attr("ry", ry)).empty();
        break;
      }
    }
    const bool below = participant.type != ParticipantType::Participant &&
                       participant.type != ParticipantType::Collections &&
                       participant.type != ParticipantType::Queue;
    const Size size = measure(label, font);
    const double label_y = below ? top + h - size.height / 2 : top + h / 2;
    draw_label(svg_, label, x, label_y, font, t_.text_color);
    svg_.end("g");
  }

  const Diagram& d_;
  const Layout& l_;
  SvgDocument& doc_;
  SvgWriter& svg_;
  const DiagramTheme& t_;
};

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto diagram = parse(source);
  if (!diagram) return tl::unexpected(diagram.error());
  const Layout layout = lay_out(*diagram, theme);
  SvgDocument document(theme, "sequence");
  Drawer(*diagram, layout, document).run();
  const auto& accessibility = diagram->accessibility;
  const std::string& title = !accessibility.title.empty() ? accessibility.title : diagram->title;
  return std::move(document).finish(layout.bounds.width(), layout.bounds.height(), title,
                                    accessibility.description);
}

}  // namespace nimbet::mermaid::sequence
