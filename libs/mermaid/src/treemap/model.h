// A treemap as its text declares it: a forest of sections holding leaves with values, and where
// each of them goes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "source.h"
#include "style.h"

namespace nimbet::mermaid::treemap {

struct Item {
  std::string name;
  bool leaf = false;             // written with a value
  double value = 0;              // a leaf's own; a section's is the sum of its items'
  std::string class_name;        // from ":::name"; empty for none
  std::vector<std::size_t> children;  // indices into Diagram::items, in the order written
};

struct Diagram {
  std::string title;
  Accessibility accessibility;
  std::vector<Item> items;       // in the order written
  std::vector<std::size_t> roots;  // the items that no other holds
  ClassDefs class_defs;
};

// 16 KiB of the shortest leaf lines ("\"a\":1") holds about 2,700 items; deeper nesting than this
// has no room left to draw.
inline constexpr std::size_t kMaxItems = 10'000;
inline constexpr std::size_t kMaxDepth = 64;

tl::expected<Diagram, Failure> parse(std::string_view source);

struct Box {
  double x = 0, y = 0, width = 0, height = 0;
};

// The box of every item (as Diagram::items) in a plot of `width` by `height`: each item's area in
// proportion to its value among its siblings, a section's items inside its frame below its header.
std::vector<Box> lay_out(const Diagram& diagram, double width, double height);

}  // namespace nimbet::mermaid::treemap
