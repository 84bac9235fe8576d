// A sequence diagram as its text declares it: the participants in column order and the events in
// time order, with blocks and activations kept as events so that the drawing reads them in one
// pass.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::sequence {

enum class ParticipantType {
  Participant, Actor, Boundary, Control, Entity, Database, Collections, Queue,
};

struct Participant {
  std::string id;
  std::vector<std::string> label;  // lines as shown; the id when no alias was given
  ParticipantType type = ParticipantType::Participant;
  std::optional<std::size_t> box;            // index into Diagram::boxes
  std::optional<std::size_t> created_by;     // the message event that creates it
  std::optional<std::size_t> destroyed_by;   // the message event after which it is gone

  friend bool operator==(const Participant&, const Participant&) = default;
};

// "box Colour Title ... end": a background behind the participants declared inside.
struct Box {
  std::string title;
  std::optional<Color> color;  // none: transparent

  friend bool operator==(const Box&, const Box&) = default;
};

enum class Head { None, Arrow, Cross, Open };

enum class NotePlacement { LeftOf, RightOf, Over };

enum class BlockKind { Loop, Alt, Opt, Par, Critical, Break, Rect };

struct Event {
  enum class Type {
    Message,     // from -> to, with text
    Note,        // placement over from..to (from <= to)
    Activate,    // from
    Deactivate,  // from
    BlockStart,  // block, text (rect: color)
    Section,     // else / and / option, text
    BlockEnd,
  };
  Type type = Type::Message;
  std::size_t from = 0;
  std::size_t to = 0;
  std::vector<std::string> text;  // lines as shown, entity codes decoded
  // Messages.
  bool dotted = false;
  Head head = Head::Arrow;
  bool both_ways = false;
  std::optional<std::string> number;  // autonumber's figure, as drawn
  // Notes.
  NotePlacement placement = NotePlacement::Over;
  // Blocks.
  BlockKind block = BlockKind::Loop;
  std::optional<Color> color;  // rect background

  friend bool operator==(const Event&, const Event&) = default;
};

struct Diagram {
  std::string title;
  Accessibility accessibility;
  std::vector<Participant> participants;  // in column order
  std::vector<Box> boxes;
  std::vector<Event> events;
};

// Fixed caps: a diagram beyond them is TooLarge rather than slow or unreadably wide.
inline constexpr std::size_t kMaxParticipants = 200;
inline constexpr std::size_t kMaxEvents = 100'000;
inline constexpr std::size_t kMaxNesting = 50;

// The words a block's tab shows.
std::string_view block_name(BlockKind kind);

tl::expected<Diagram, Failure> parse(std::string_view source);

}  // namespace nimbet::mermaid::sequence
