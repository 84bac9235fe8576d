#include "indent_tree.h"

namespace nimbet::mermaid {

tl::expected<std::size_t, Failure> IndentTreeBuilder::add(const SourceLine& line) {
  if (tree_.items.size() >= max_items_) return tl::unexpected(Failure{Error::TooLarge, line.number, "too many items"});
  // Lines indented as much or more than the new one are finished: they cannot take it as a child.
  while (!open_.empty() && tree_.items[open_.back()].indent >= line.indent) open_.pop_back();
  IndentItem item;
  item.line = line.number;
  item.indent = line.indent;
  if (!open_.empty()) {
    item.parent = open_.back();
    item.depth = tree_.items[open_.back()].depth + 1;
    if (item.depth > max_depth_) return tl::unexpected(Failure{Error::TooLarge, line.number, "nested too deeply"});
  }
  const std::size_t index = tree_.items.size();
  if (item.parent) tree_.items[*item.parent].children.push_back(index);
  else tree_.roots.push_back(index);
  tree_.items.push_back(std::move(item));
  open_.push_back(index);
  return index;
}

}  // namespace nimbet::mermaid
