// Trees written by indentation (mind maps, Kanban boards, tree views, fishbone causes): each line
// is a child of the nearest line above it that is indented less. A kind's parser feeds its item
// lines in order and keeps what each item says in its own table, indexed as the tree's items are.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid {

struct IndentItem {
  std::size_t line = 0;                 // in the source, from 1
  std::size_t indent = 0;
  std::size_t depth = 0;                // 0 for an item without a parent
  std::optional<std::size_t> parent;    // index into IndentTree::items
  std::vector<std::size_t> children;    // in the order written
};

struct IndentTree {
  std::vector<IndentItem> items;
  std::vector<std::size_t> roots;       // items without a parent, in the order written
};

// Builds the tree one line at a time. Caps make each kind's TooLarge failure: more than
// `max_items` items or an item deeper than `max_depth` (counting roots as depth 0).
class IndentTreeBuilder {
 public:
  IndentTreeBuilder(std::size_t max_items, std::size_t max_depth)
      : max_items_(max_items), max_depth_(max_depth) {}

  // Places `line` under the nearest earlier item indented less and returns its index.
  tl::expected<std::size_t, Failure> add(const SourceLine& line);

  const IndentTree& tree() const { return tree_; }
  IndentTree take() && { return std::move(tree_); }

 private:
  std::size_t max_items_;
  std::size_t max_depth_;
  IndentTree tree_;
  std::vector<std::size_t> open_;       // the chain of items a new line may belong to
};

}  // namespace nimbet::mermaid
