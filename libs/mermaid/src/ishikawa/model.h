// A cause-and-effect (fishbone) diagram as its text declares it: the problem, then its causes as
// a tree by indentation.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"

namespace nimbet::mermaid::ishikawa {

struct Cause {
  std::string text;
  std::optional<std::size_t> parent;   // none for the problem
  std::vector<std::size_t> children;   // in order of the text
  std::size_t depth = 0;               // 0: the problem, 1: a category (a bone on the spine), ...
};

struct Fishbone {
  std::vector<Cause> causes;           // causes[0] is the problem; parents before children
};

// Caps that bound the work any text can ask for; beyond them the diagram is TooLarge.
inline constexpr std::size_t kMaxCauses = 2'000;
inline constexpr std::size_t kMaxDepth = 32;

// The first line after the header (or the rest of the header line) is the problem; each later line
// is a cause whose parent is the nearest line above it indented less. Indentation counts from the
// first cause's, so an indented problem line changes nothing.
tl::expected<Fishbone, Failure> parse(std::string_view source);

}  // namespace nimbet::mermaid::ishikawa
