// A class diagram as its text declares it: classes with their members, relations, namespaces and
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

namespace nimbet::mermaid::class_diagram {

using Direction = layout::RankDirection;

struct Member {
  std::string text;          // as shown: visibility, name, generics as <...>, " : " return type
  bool method = false;       // it has a parameter list
  bool is_static = false;    // "$": underlined
  bool is_abstract = false;  // "*": italic
  friend bool operator==(const Member&, const Member&) = default;
};

struct Class {
  std::string id;
  Label name;                            // the id with its generics, or its ["label"]
  std::vector<std::string> annotations;  // "interface" for <<interface>>
  std::vector<Member> fields;
  std::vector<Member> methods;
  std::optional<std::size_t> space;      // its namespace
  std::vector<std::string> classes;
  StyleOverrides style;
};

// What a relation's end shows.
enum class End { None, Triangle, FilledDiamond, HollowDiamond, Arrow, Lollipop };

struct Relation {
  std::size_t from = 0;
  std::size_t to = 0;
  End from_end = End::None;
  End to_end = End::None;
  bool dashed = false;
  Label label;
  Label from_cardinality;
  Label to_cardinality;
};

struct Namespace {
  std::string id;
  std::optional<std::size_t> parent;
};

struct Note {
  std::optional<std::size_t> target;  // "note for X"; none: a note on its own
  Label text;
};

struct ClassDiagram {
  Direction direction = Direction::TopBottom;
  std::vector<Class> classes;       // in order of first mention
  std::vector<Relation> relations;
  std::vector<Namespace> namespaces;  // a parent before its children
  std::vector<Note> notes;
  ClassDefs class_defs;
  std::string accessible_title;
  std::string accessible_description;

  std::optional<std::size_t> find(std::string_view id) const;
};

inline constexpr std::size_t kMaxClasses = 2'000;
inline constexpr std::size_t kMaxRelations = 4'000;
inline constexpr std::size_t kMaxMembers = 5'000;  // in the whole diagram
inline constexpr std::size_t kMaxNotes = 500;
inline constexpr std::size_t kMaxNamespaces = 500;
inline constexpr std::size_t kMaxNamespaceDepth = 32;

// "List~Map~K, V~~" as it is shown: "List<Map<K, V>>".
std::string shown_generics(std::string_view text);

// One member line as written in a body or after "Class :".
Member parse_member(std::string_view text);

tl::expected<ClassDiagram, Failure> parse(std::string_view source, const DiagramTheme& theme);

}  // namespace nimbet::mermaid::class_diagram
