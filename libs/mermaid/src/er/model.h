// An entity-relationship diagram as its text declares it: entities with their attribute tables and
// the relationships between them with the cardinality at each end, before layout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/layout/graph.h"
#include "nimbet/mermaid/render.h"
#include "source.h"
#include "style.h"
#include "text.h"

namespace nimbet::mermaid::er {

using Direction = layout::RankDirection;

enum class Key { Primary, Foreign, Unique };

struct Attribute {
  std::string type;         // as written: "decimal(10,2)", "string[]"
  std::string name;
  std::vector<Key> keys;    // in the order written
  std::string comment;      // without its quotes
};

struct Entity {
  std::string id;           // the name relationships use
  Label label;              // the alias when one is given, else the id
  std::vector<Attribute> attributes;
  std::vector<std::string> classes;
  StyleOverrides style;
};

enum class Cardinality { ExactlyOne, ZeroOrOne, OneOrMore, ZeroOrMore };

struct Relationship {
  std::size_t from = 0;     // entity indices, in the order written
  std::size_t to = 0;
  Cardinality from_cardinality = Cardinality::ExactlyOne;  // at the first entity's end
  Cardinality to_cardinality = Cardinality::ExactlyOne;
  bool identifying = true;  // "--" and "to"; the dotted forms are drawn dashed
  Label label;
};

struct Diagram {
  Direction direction = Direction::TopBottom;
  std::vector<Entity> entities;            // in order of first mention
  std::vector<Relationship> relationships;
  ClassDefs class_defs;
  std::string title;
  Accessibility accessibility;
};

// Caps that bound the work any text can ask for; beyond them the diagram is TooLarge.
inline constexpr std::size_t kMaxEntities = 1'000;
inline constexpr std::size_t kMaxAttributes = 5'000;   // over all entities
inline constexpr std::size_t kMaxRelationships = 4'000;

// A failure in the text says on which line and what was not understood.
tl::expected<Diagram, Failure> parse(std::string_view source, const DiagramTheme& theme);

}  // namespace nimbet::mermaid::er
