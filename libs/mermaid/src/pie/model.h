// A pie chart as its text declares it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::pie {

struct Slice {
  std::string label;
  double value = 0;

  friend bool operator==(const Slice&, const Slice&) = default;
};

struct Chart {
  std::string title;
  bool show_data = false;
  std::vector<Slice> slices;  // in the order written; a repeated label keeps its first value
  Accessibility accessibility;
};

// Bounds the legend; 16 KiB of the shortest slice lines holds fewer than 3,000 slices.
inline constexpr std::size_t kMaxSlices = 5'000;

tl::expected<Chart, Failure> parse(std::string_view source);

}  // namespace nimbet::mermaid::pie
