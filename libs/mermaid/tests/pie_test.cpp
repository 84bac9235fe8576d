// Pie chart text to its model, and the properties of its drawing.
#include <gtest/gtest.h>

#include <set>

#include "palette.h"
#include "pie/model.h"
#include "xml_check.h"

namespace nimbet::mermaid::pie {
namespace {

TEST(PieParse, ReadsTitleShowDataAndSlicesInOrder) {
  const struct {
    const char* text;
    const char* title;
    bool show_data;
    std::vector<Slice> slices;
  } cases[] = {
      {"pie title Pets\n \"Dogs\" : 386\n\"Cats\":85.5\n  \"Rats\" : 15", "Pets", false,
       {{"Dogs", 386}, {"Cats", 85.5}, {"Rats", 15}}},
      {"pie showData\ntitle Key elements\n\"Calcium\" : 42.96", "Key elements", true,
       {{"Calcium", 42.96}}},
      {"pie showData title Both on the header\n\"a\" : 1", "Both on the header", true, {{"a", 1}}},
      {"%% lead comment\npie\n%% comment\n\n\"#quot;x#quot;\" : 0\n\"A\" : 1;", "", false,
       {{"\"x\"", 0}, {"A", 1}}},
      {"pie\n\"Same\" : 1\n\"Same\" : 5\n\"Other\" : 2", "", false, {{"Same", 1}, {"Other", 2}}},
      {"pie\naccTitle: Accessible\naccDescr {\n  described\n}\n\"a\":2", "", false, {{"a", 2}}},
      {"pie", "", false, {}},
  };
  for (const auto& c : cases) {
    const auto chart = parse(c.text);
    ASSERT_TRUE(chart.has_value()) << c.text;
    EXPECT_EQ(chart->title, c.title) << c.text;
    EXPECT_EQ(chart->show_data, c.show_data) << c.text;
    EXPECT_EQ(chart->slices, c.slices) << c.text;
  }
}

TEST(PieParse, RefusesMalformedLinesSayingWhereAndWhat) {
  const struct {
    const char* text;
    std::size_t line;
    const char* detail;
  } cases[] = {
      {"pie\n\"a\" : -1", 2, "slice value \"-1\" is not a number of 0 or more"},
      {"pie\n\"a\" : ", 2, "slice value \"\" is not a number of 0 or more"},
      {"pie\n\"a\" : 1e3", 2, "slice value \"1e3\" is not a number of 0 or more"},
      {"%% c\npie\n\n\"a\" : 1x", 4, "slice value \"1x\" is not a number of 0 or more"},
      {"pie\n\"a\" 1", 2, "expected \":\" and a value after the slice label"},
      {"pie\na : 1", 2, "expected a slice (\"label\" : value), found \"a : 1\""},
      {"pie\n\"a : 1", 2, "slice label without its closing quote"},
      {"pie nonsense", 1, "unexpected \"nonsense\" after pie"},
      {"pieces\n\"a\" : 1", 1, "expected \"pie\""},
      {"pie\n\"a\" : 1\naccDescr {\nnever closed", 3, "accDescr { has no closing }"},
  };
  for (const auto& c : cases) {
    const auto chart = parse(c.text);
    ASSERT_FALSE(chart.has_value()) << c.text;
    EXPECT_EQ(chart.error(), (Failure{Error::Syntax, c.line, c.detail})) << c.text;
    const auto svg = render(c.text);
    ASSERT_FALSE(svg.has_value()) << c.text;
    EXPECT_EQ(describe(svg.error()), "line " + std::to_string(c.line) + ": " + c.detail);
  }
}

TEST(PieDraw, DrawsOneSlicePerPositiveValueAndALegendEntryPerSlice) {
  const auto svg = render("pie showData title Pets\n\"Dogs\" : 3\n\"Cats\" : 1\n\"None\" : 0");
  ASSERT_TRUE(svg.has_value());
  auto count = [&](std::string_view needle) {
    std::size_t n = 0;
    for (auto at = svg->find(needle); at != std::string::npos; at = svg->find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<path "), 2u);
  EXPECT_EQ(count(">75%<"), 1u);
  EXPECT_EQ(count(">25%<"), 1u);
  EXPECT_EQ(count("<rect "), 3u);
  EXPECT_EQ(count(">Dogs [3]<"), 1u);
  EXPECT_EQ(count(">None [0]<"), 1u);
  EXPECT_EQ(count(">Pets</text>"), 1u);
  EXPECT_EQ(count("<title>Pets</title>"), 1u);
}

TEST(PieDraw, GroupsSlicesLegendEntriesAndTheTitle) {
  const auto svg = render("pie title A <pie> & more\n\"x#quot;<y>&amp;\" : 2.5\n\"z\" : 0");
  ASSERT_TRUE(svg.has_value());
  ASSERT_EQ(svg_problems(*svg), "");
  const auto slices = groups_of(*svg, "slice");
  ASSERT_EQ(slices.size(), 1u);  // nothing to draw for a slice of 0
  EXPECT_EQ(slices[0].at("data-label"), "x\"<y>&");
  EXPECT_EQ(slices[0].at("data-value"), "2.5");
  EXPECT_EQ(groups_of(*svg, "slice-label").size(), 1u);
  const auto legend = groups_of(*svg, "legend");
  ASSERT_EQ(legend.size(), 2u);
  EXPECT_EQ(legend[1].at("data-label"), "z");
  EXPECT_EQ(legend[1].elements, (std::vector<std::string>{"rect", "text"}));
  const auto title = groups_of(*svg, "title");
  ASSERT_EQ(title.size(), 1u);
  EXPECT_EQ(title[0].text, "A <pie> & more");
}

TEST(PieDraw, LabelsNoSliceUnderOnePercentButKeepsItInTheLegend) {
  const auto svg = render("pie\n\"big\" : 985\n\"sliver\" : 5\n\"edge\" : 10");
  ASSERT_TRUE(svg.has_value());
  std::vector<std::string> labelled;
  for (const auto& group : groups_of(*svg, "slice-label")) labelled.push_back(group.at("data-label"));
  EXPECT_EQ(labelled, (std::vector<std::string>{"big", "edge"}));
  EXPECT_EQ(groups_of(*svg, "slice").size(), 3u);
  EXPECT_EQ(groups_of(*svg, "legend").size(), 3u);
}

TEST(PieDraw, AWholeSliceIsACircle) {
  const auto svg = render("pie\n\"All\" : 7");
  ASSERT_TRUE(svg.has_value());
  EXPECT_EQ(svg->find("<path "), std::string::npos);
  EXPECT_NE(svg->find(">100%<"), std::string::npos);
}

TEST(PieDraw, PaletteColoursAreDistinctAndOpaque) {
  const auto palette = chart_palette(DiagramTheme{});
  std::set<std::tuple<int, int, int>> seen;
  for (const auto& c : palette) {
    EXPECT_EQ(c.a, 255);
    seen.insert({c.r, c.g, c.b});
  }
  EXPECT_EQ(seen.size(), palette.size());
  EXPECT_GE(palette.size(), 8u);
}

}  // namespace
}  // namespace nimbet::mermaid::pie
