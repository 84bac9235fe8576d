// A C4 diagram as its text declares it: people, systems, containers and components, the
// boundaries and deployment nodes that nest them, and the relationships between them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/layout/layout.h"
#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::c4 {

// Which of the five headers began the diagram. Only the dynamic one draws differently: its
// relationships are numbered in the order written.
enum class Variant { Context, Container, Component, Dynamic, Deployment };

enum class Family { Person, System, Container, Component };
enum class Form { Box, Database, Queue };

struct Colours {
  std::optional<Color> fill;     // $bgColor
  std::optional<Color> text;     // $fontColor
  std::optional<Color> border;   // $borderColor
};

struct Element {
  std::string id;
  Family family = Family::System;
  Form form = Form::Box;
  bool external = false;
  std::string label;
  std::string technology;        // containers and components only
  std::string description;
  std::optional<std::size_t> boundary;  // index into Diagram::boundaries; none: top level
  Colours colours;
};

enum class BoundaryKind { Enterprise, System, Container, Generic, Node, NodeLeft, NodeRight };

struct Boundary {
  std::string id;
  BoundaryKind kind = BoundaryKind::Generic;
  std::string label;
  std::string type;              // shown as "[type]" under the label
  std::string description;
  std::optional<std::size_t> parent;
  Colours colours;
};

enum class RelKind { Rel, BiRel, Up, Down, Left, Right, Back };

// An end of a relationship: an element or a boundary, by index.
struct End {
  bool boundary = false;
  std::size_t index = 0;
  friend bool operator==(const End&, const End&) = default;
};

struct Rel {
  RelKind kind = RelKind::Rel;
  End from;
  End to;
  std::string label;
  std::string technology;
  std::string description;
  std::optional<Color> text_colour;  // UpdateRelStyle
  std::optional<Color> line_colour;
  double offset_x = 0;
  double offset_y = 0;
};

struct Diagram {
  Variant variant = Variant::Context;
  std::string title;
  Accessibility accessibility;
  std::vector<Element> elements;     // in the order written
  std::vector<Boundary> boundaries;  // parents before their children
  std::vector<Rel> rels;
  std::size_t shapes_in_row = 4;     // UpdateLayoutConfig $c4ShapeInRow
  std::size_t boundaries_in_row = 2; // ... $c4BoundaryInRow
};

// Bounds on what one diagram may declare; 16 KiB of source holds far fewer of each.
inline constexpr std::size_t kMaxElements = 1'000;
inline constexpr std::size_t kMaxBoundaries = 500;
inline constexpr std::size_t kMaxRels = 2'000;
inline constexpr std::size_t kMaxNesting = 20;
inline constexpr std::size_t kMaxPerRow = 50;

tl::expected<Diagram, Failure> parse(std::string_view source);

// Where the drawing puts each element and boundary (a person's box includes its head), from the
// top left corner of the page below any title.
struct Placement {
  std::vector<layout::Rect> elements;
  std::vector<layout::Rect> boundaries;
  double width = 0;
  double height = 0;
};
Placement place(const Diagram& diagram, const DiagramTheme& theme);

}  // namespace nimbet::mermaid::c4
