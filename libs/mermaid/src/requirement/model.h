// A requirement diagram as its text declares it: requirements of six types and elements, with the
// relations between them, before layout.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/layout/graph.h"
#include "nimbet/mermaid/render.h"
#include "source.h"
#include "style.h"
#include "text.h"

namespace nimbet::mermaid::requirement {

using Direction = layout::RankDirection;

enum class Type {
  Requirement, Functional, Interface, Performance, Physical, DesignConstraint,
  Element,  // not a requirement: an item that satisfies, verifies or traces them
};

enum class Risk { Low, Medium, High };
enum class Verification { Analysis, Inspection, Test, Demonstration };

struct Node {
  std::string name;                  // as relations refer to it
  Type type = Type::Requirement;
  Label shown_name;                  // the name with its Markdown applied
  // Requirements: the fields given, in their own order of display.
  std::optional<std::string> id;
  std::optional<Label> text;
  std::optional<Risk> risk;
  std::optional<Verification> verification;
  // Elements.
  std::optional<std::string> element_type;
  std::optional<std::string> document;
  std::vector<std::string> classes;
  StyleOverrides style;
};

enum class RelationType { Contains, Copies, Derives, Satisfies, Verifies, Refines, Traces };

struct Relation {
  std::size_t source = 0;            // node indices; the arrow points at the destination
  std::size_t destination = 0;
  RelationType type = RelationType::Contains;
};

struct Diagram {
  Direction direction = Direction::TopBottom;
  std::vector<Node> nodes;           // in order of definition
  std::vector<Relation> relations;   // in order of writing
  ClassDefs class_defs;
  std::string title;
  Accessibility accessibility;
};

// Caps that bound the work any text can ask for; beyond them the diagram is TooLarge.
inline constexpr std::size_t kMaxNodes = 1'000;
inline constexpr std::size_t kMaxRelations = 4'000;

// The word Mermaid shows between guillemets for a type ("Functional Requirement", "Element") and
// for a relation ("satisfies").
std::string_view type_caption(Type type);
std::string_view relation_word(RelationType type);

// A failure in the text says on which line and what was not understood.
tl::expected<Diagram, Failure> parse(std::string_view source, const DiagramTheme& theme);

}  // namespace nimbet::mermaid::requirement
