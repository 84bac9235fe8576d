// A Venn diagram as its text declares it: sets, the overlaps ("unions") between them, texts
// placed in a set's or an overlap's region, and styles.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::venn {

// A set or an overlap of several: the ids of its sets, sorted, so that "A,B" and "B,A" are the
// same region.
using Region = std::vector<std::string>;

// What a style statement changes; absent fields keep the drawing's own.
struct Look {
  std::optional<Color> fill;
  std::optional<double> fill_opacity;
  std::optional<Color> stroke;
  std::optional<double> stroke_width;
  std::optional<Color> text_color;

  friend bool operator==(const Look&, const Look&) = default;
};

struct Subset {
  Region sets;        // one id for a set, two or more for an overlap
  std::string label;  // empty: a set shows its id, an overlap nothing
  double size = 0;    // an area; unsized sets are 10 and overlaps 10 / n², as in Mermaid
  Look look;

  friend bool operator==(const Subset&, const Subset&) = default;
};

struct TextNode {
  Region sets;
  std::string id;
  std::string label;  // the id when none is given
  Look look;

  friend bool operator==(const TextNode&, const TextNode&) = default;
};

struct Diagram {
  std::string title;
  Accessibility accessibility;
  std::vector<Subset> subsets;  // sets and overlaps in the order written; a region written again
                                // replaces its label and size
  std::vector<TextNode> texts;
};

// Circles past a dozen overlap beyond reading; the caps also bound the layout's work.
inline constexpr std::size_t kMaxSets = 12;
inline constexpr std::size_t kMaxSubsets = 500;
inline constexpr std::size_t kMaxTexts = 1'000;

tl::expected<Diagram, Failure> parse(std::string_view source);

// The layout, in units of the sizes (a set of size 10 has an area of 10).
struct Circle {
  std::string id;
  double x = 0, y = 0, r = 0;
};

// One circle per set, in the order declared, placed so that each pair overlaps by about the area
// of their union (not at all when none is declared).
std::vector<Circle> place_circles(const Diagram& diagram);

// A point deep inside the region of `sets`: inside each of their circles and outside all others,
// as far from every edge as a search finds. When no such point exists (a set drawn wholly inside
// others) the point is only inside `sets`' circles. Nothing when even that is empty.
struct Point {
  double x = 0, y = 0;
};
std::optional<Point> region_point(const std::vector<Circle>& circles, const Region& sets);

}  // namespace nimbet::mermaid::venn
