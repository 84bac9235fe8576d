// Where every part of a sequence diagram goes: participants in columns, one row per statement
// going down. Columns are pushed apart by what stands between them, so no text crosses a
// lifeline it does not belong to; rows are as tall as their text.
#pragma once

#include <cstddef>
#include <vector>

#include "nimbet/mermaid/render.h"
#include "sequence/model.h"
#include "text.h"

namespace nimbet::mermaid::sequence {

struct Box2 {
  double left = 0, top = 0, right = 0, bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
};

struct ColumnLayout {
  double x = 0;              // the lifeline
  double width = 0;          // of the participant's box
  double head_height = 0;    // of its box or symbol with the label
  double top = 0;            // of the head drawn first (at its creation row for created ones)
  double lifeline_top = 0;
  double lifeline_bottom = 0;
  bool has_footer = true;    // destroyed participants end in a cross instead
  double footer_top = 0;
};

struct MessageLayout {
  std::size_t event = 0;
  double y = 0;              // the line (a self message: where its loop starts)
  double x1 = 0, x2 = 0;     // start and end of the line, arrowheads included
  bool self = false;
  Box2 text;                 // the box its text occupies (empty when it has none)
};

struct NoteLayout {
  std::size_t event = 0;
  Box2 box;
};

struct SectionLayout {
  double y = 0;              // the dashed divider
  std::size_t event = 0;
  Box2 text;
};

struct FrameLayout {
  std::size_t event = 0;     // its BlockStart
  Box2 box;
  Box2 tab;                  // the kind's label (none for rect)
  Box2 text;                 // its condition
  std::vector<SectionLayout> sections;
  std::size_t depth = 0;
  std::vector<std::size_t> messages;  // indices into Layout::messages that it holds
};

struct BarLayout {
  std::size_t participant = 0;
  std::size_t level = 0;     // 0 for the outermost; deeper ones stand further right
  Box2 box;
};

struct GroupLayout {
  std::size_t box = 0;       // index into Diagram::boxes
  Box2 area;
  Box2 title;
};

struct Layout {
  Box2 bounds;               // everything drawn
  double title_y = 0;        // middle of the diagram title's line
  std::vector<ColumnLayout> columns;
  std::vector<MessageLayout> messages;
  std::vector<NoteLayout> notes;
  std::vector<FrameLayout> frames;  // outer ones before the ones they hold
  std::vector<BarLayout> bars;
  std::vector<GroupLayout> groups;
  std::vector<Label> event_labels;  // per event, as drawn
  std::vector<Label> participant_labels;
};

// Radius of the autonumber circle at a message's start.
inline constexpr double kNumberRadius = 9.0;

Layout lay_out(const Diagram& diagram, const DiagramTheme& theme);

}  // namespace nimbet::mermaid::sequence
