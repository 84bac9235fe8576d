// A tree view as its text declares it: names nested by indentation (or by box-drawing prefixes
// such as "├── "), under an implicit root, each a file or a directory, with an optional
// description.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::tree_view {

struct Entry {
  std::string name;                   // without quotes and without the "/" that makes a directory
  bool directory = false;             // written with a trailing "/" (or holding entries)
  std::string description;            // "## text"
  std::string css_class;              // ":::name": kept, not drawn
  std::string icon;                   // "icon(name)": kept, not drawn (we carry no icon font)
  std::size_t depth = 0;              // 0 for an entry at the top
  std::optional<std::size_t> parent;
  std::vector<std::size_t> children;
  std::size_t line = 0;
};

struct Tree {
  std::string title;
  Accessibility accessibility;
  std::vector<Entry> entries;         // in the order written, which is the order drawn
};

inline constexpr std::size_t kMaxEntries = 10'000;
inline constexpr std::size_t kMaxDepth = 100;

tl::expected<Tree, Failure> parse(std::string_view source);

}  // namespace nimbet::mermaid::tree_view
