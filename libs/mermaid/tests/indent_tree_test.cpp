// The tree that indentation makes, shared by the kinds written as indented lines.
#include <gtest/gtest.h>

#include "indent_tree.h"

namespace nimbet::mermaid {
namespace {

tl::expected<IndentTree, Failure> tree_of(std::string_view source, std::size_t max_items = 100,
                                          std::size_t max_depth = 100) {
  StatementReader reader(source);
  IndentTreeBuilder builder(max_items, max_depth);
  while (const auto line = reader.next()) {
    const auto added = builder.add(*line);
    if (!added) return tl::unexpected(added.error());
  }
  return std::move(builder).take();
}

TEST(IndentTree, ParentIsTheNearestLineIndentedLess) {
  // "d" is indented less than its sibling "c" but more than "a": it still belongs to "a".
  const auto tree = tree_of("a\n    b\n      c\n  d\n\te\n%% comment\nf\n  g");
  ASSERT_TRUE(tree.has_value());
  const auto parents = [&] {
    std::vector<std::optional<std::size_t>> out;
    for (const auto& item : tree->items) out.push_back(item.parent);
    return out;
  }();
  EXPECT_EQ(parents, (std::vector<std::optional<std::size_t>>{std::nullopt, 0, 1, 0, 0, std::nullopt, 5}));
  EXPECT_EQ(tree->roots, (std::vector<std::size_t>{0, 5}));
  EXPECT_EQ(tree->items[0].children, (std::vector<std::size_t>{1, 3, 4}));
  EXPECT_EQ(tree->items[2].depth, 2u);
  EXPECT_EQ(tree->items[6].line, 8u);
}

TEST(IndentTree, CapsItemsAndDepth) {
  EXPECT_EQ(tree_of("a\nb\nc", 2).error(), (Failure{Error::TooLarge, 3, "too many items"}));
  EXPECT_EQ(tree_of("a\n b\n  c\n b2", 100, 1).error(), (Failure{Error::TooLarge, 3, "nested too deeply"}));
  EXPECT_TRUE(tree_of("a\n b\n b2\n  c", 100, 2).has_value());
}

}  // namespace
}  // namespace nimbet::mermaid
