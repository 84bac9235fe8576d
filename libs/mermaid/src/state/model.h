// A state diagram as its text declares it: states, the regions they live in, transitions and
// notes, before layout.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/layout/graph.h"
#include "nimbet/mermaid/render.h"
#include "style.h"
#include "text.h"

namespace nimbet::mermaid::state {

using Direction = layout::RankDirection;

enum class StateKind { Plain, Start, End, Choice, Fork, Join };

struct State {
  std::string id;                  // "[*]" starts and ends get ids of their own, unique per region
  StateKind kind = StateKind::Plain;
  Label name;                      // the id unless "state "..." as id" names it
  std::vector<Label> descriptions; // "id : text" lines, in order
  std::size_t region = 0;          // where it lives; region 0 is the diagram itself
  std::vector<std::size_t> regions;  // a composite's own regions (one, or more when split by "--")
  std::optional<Direction> direction;  // a composite's own
  std::vector<std::string> classes;
  StyleOverrides style;

  bool composite() const { return !regions.empty(); }
};

// The diagram, or a part of a composite state: every state lives in exactly one.
struct Region {
  std::optional<std::size_t> owner;  // the composite it belongs to; none for the diagram
};

struct Transition {
  std::size_t from = 0;
  std::size_t to = 0;
  Label label;
};

struct Note {
  std::size_t target = 0;
  bool left = false;  // "left of"; otherwise "right of"
  Label text;
};

struct StateDiagram {
  Direction direction = Direction::TopBottom;
  std::vector<State> states;          // in order of first mention
  std::vector<Region> regions;        // region 0 first, then in order of opening
  std::vector<Transition> transitions;
  std::vector<Note> notes;
  ClassDefs class_defs;
  std::string accessible_title;
  std::string accessible_description;

  // The state of that id, or nothing ("[*]" ids are not found by their text).
  std::optional<std::size_t> find(std::string_view id) const;
};

// Caps that bound the work any text can ask for; beyond them the diagram is TooLarge.
inline constexpr std::size_t kMaxStates = 2'000;
inline constexpr std::size_t kMaxTransitions = 4'000;
inline constexpr std::size_t kMaxNotes = 500;
inline constexpr std::size_t kMaxRegions = 500;
inline constexpr std::size_t kMaxDepth = 32;
inline constexpr std::size_t kMaxDescriptionLines = 50;

// A failure says on which line and what was not understood.
tl::expected<StateDiagram, Failure> parse(std::string_view source, const DiagramTheme& theme);

}  // namespace nimbet::mermaid::state
