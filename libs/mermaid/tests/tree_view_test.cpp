// Tree views: entries nested by indentation or by box-drawing prefixes, their annotations, what is
// refused, and the listing drawn one row per entry, each level further right.
#include <gtest/gtest.h>

#include <array>
#include <regex>

#include "nimbet/mermaid/render.h"
#include "tree_view/model.h"
#include "xml_check.h"

namespace nimbet::mermaid {
namespace {

struct Seen {
  std::string name;
  std::size_t depth;
  bool directory;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::vector<Seen> seen(const tree_view::Tree& tree) {
  std::vector<Seen> out;
  for (const auto& entry : tree.entries) out.push_back(Seen{entry.name, entry.depth, entry.directory});
  return out;
}

TEST(TreeViewParse, IndentationAndBoxDrawingGiveTheSameTree) {
  const std::vector<Seen> expected{{"project", 0, true}, {"src", 1, true},       {"main.cpp", 2, false},
                                   {"util.h", 2, false}, {"docs", 1, true},      {"guide.md", 2, false},
                                   {"empty", 1, true},   {"README.md", 1, false}};
  const auto indented = tree_view::parse(R"(treeView-beta
  title Files
  "project"
    src
      'main.cpp' :::hot
      util.h icon(file) ## declarations
    docs
      "guide.md" ## the manual
    empty/
    README.md
)");
  ASSERT_TRUE(indented.has_value()) << indented.error().detail;
  EXPECT_EQ(seen(*indented), expected);
  EXPECT_EQ(indented->title, "Files");
  EXPECT_EQ(indented->entries[2].css_class, "hot");
  EXPECT_EQ(indented->entries[3].icon, "file");
  EXPECT_EQ(indented->entries[3].description, "declarations");
  EXPECT_EQ(indented->entries[5].description, "the manual");

  const auto drawn = tree_view::parse(R"(treeView
project
├── src
│   ├── main.cpp
│   └── util.h
│
┣━━ docs
┃   ┗━━ guide.md
├── empty/
└── README.md
)");
  ASSERT_TRUE(drawn.has_value()) << drawn.error().detail;
  EXPECT_EQ(seen(*drawn), expected);
}

TEST(TreeViewParse, RefusesWhatItCannotRead) {
  const struct {
    std::string text;
    Failure failure;
  } cases[] = {
      {"treeView-beta\n  \"open", {Error::Syntax, 2, "unclosed quote in \"\"open\""}},
      {"treeView-beta\n  \"a\"b", {Error::Syntax, 2, "unexpected \"b\" after a quoted name"}},
      {"treeView-beta\n  \"a\" extra", {Error::Syntax, 2, "unexpected \"extra\" after the name"}},
      {"treeView-beta LR", {Error::Syntax, 1, "unexpected \"LR\" after the header"}},
  };
  for (const auto& c : cases) {
    const auto tree = tree_view::parse(c.text);
    ASSERT_FALSE(tree.has_value()) << c.text;
    EXPECT_EQ(tree.error(), c.failure) << c.text;
  }
}

TEST(TreeViewDraw, OneRowPerEntryIndentedByDepth) {
  const auto svg = render("treeView-beta\n  a\n    b\n      c\n    d ## note\n  e\n");
  ASSERT_TRUE(svg.has_value()) << svg.error().detail;
  ASSERT_EQ(svg_problems(*svg), "");
  const auto entries = groups_of(*svg, "entry");
  ASSERT_EQ(entries.size(), 6u);  // the root "/" first
  EXPECT_EQ(entries[0].text, "/");
  EXPECT_EQ(entries[4].text, "dnote");
  // The x of each entry's text grows with its depth; its y with its row.
  const std::regex position(R"re(<g class="entry" data-depth="(-?\d+)"><text[^>]*? x="([\d.]+)" y="([\d.]+)")re");
  std::vector<std::array<double, 3>> rows;
  for (std::sregex_iterator it(svg->begin(), svg->end(), position), end; it != end; ++it)
    rows.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3])});
  ASSERT_EQ(rows.size(), 6u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      EXPECT_GT(rows[i][2], rows[i - 1][2]) << i;
    }
    EXPECT_EQ(rows[i][1], (rows[i][0] + 1) * 20) << i;  // one step per level, the root's level -1
  }
  EXPECT_EQ(rows[4][0], 1);
  EXPECT_GE(groups_of(*svg, "connectors").front().elements.size(), 5u + 3u);
}

}  // namespace
}  // namespace nimbet::mermaid
