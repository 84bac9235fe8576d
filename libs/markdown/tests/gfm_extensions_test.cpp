// Tables, strikethrough, task lists and footnotes with the preview's options, written as the
// test renderer shows them (the preview's table, task-marker and footnote forms).
#include <gtest/gtest.h>

#include <string>

#include "commonmark_html.h"

namespace nimbet::markdown {
namespace {

// One named example: the markdown fed to the test renderer and the exact HTML it must give back;
// the name is what SCOPED_TRACE prints when the two differ.
struct Case {
  const char* name;
  // Passed whole to the renderer, so one case may hold several blocks and their line ends.
  const char* markdown;
  // Compared byte for byte, so each newline the renderer writes between blocks, rows and list
  // items is part of the expectation.
  const char* html;
};

// Runs every case under the same options, by default Options::preview(); without them tables,
// strikethrough and footnotes come out as plain text, as the WithoutTheOption tests and the last
// check of OneOrTwoTildes show. EXPECT_EQ does not stop the loop, so one run reports every case
// that fails.
void expect_cases(const std::vector<Case>& cases, Options options = Options::preview()) {
  for (const auto& c : cases) {
    // Each failure names its case, which matters because one call checks many unrelated rules.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testing::render_commonmark_html(c.markdown, options), c.html);
  }
}

// Each case reads one table rule off the output: under a two-cell header, "| 1 |" gets an empty
// second td, "| 1 | 2 | 3 |" loses its third cell, and "bare" still becomes a row although it has
// no pipe.
TEST(GfmTables, CellsAlignmentsAndTheEndsOfATable) {
  expect_cases({
      {"alignments apply to head and body cells", "| a | b | c |\n|:-|-:|:-:|\n| 1 | 2 | 3 |\n",
       "<table><thead><tr><th style=\"text-align: left\">a</th><th style=\"text-align: right\">b</th>"
       "<th style=\"text-align: center\">c</th></tr></thead><tbody>\n"
       "<tr><td style=\"text-align: left\">1</td><td style=\"text-align: right\">2</td>"
       "<td style=\"text-align: center\">3</td></tr>\n</tbody></table>\n"},
      {"outer pipes are optional and a table may interrupt a paragraph",
       "para\na | b\n--|--\nc | d\n",
       "<p>para</p>\n<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody>\n"
       "<tr><td>c</td><td>d</td></tr>\n</tbody></table>\n"},
      {"short rows are filled, long rows cut, a row needs no pipe, a blank line ends the table",
       "| a | b |\n| - | - |\n| 1 |\n| 1 | 2 | 3 |\nbare\n\nafter\n",
       "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody>\n<tr><td>1</td><td></td></tr>\n"
       "<tr><td>1</td><td>2</td></tr>\n<tr><td>bare</td><td></td></tr>\n</tbody></table>\n"
       "<p>after</p>\n"},
      {"an escaped pipe is content, also inside a code span", "| a \\| b |\n|---|\n| `x\\|y` |\n",
       "<table><thead><tr><th>a | b</th></tr></thead><tbody>\n"
       "<tr><td><code>x|y</code></td></tr>\n</tbody></table>\n"},
      {"a pipe after a backslash never splits, even when that backslash is escaped",
       "| a | b |\n|-|-|\n| `x\\\\|y` | c |\n",
       "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody>\n"
       "<tr><td><code>x\\|y</code></td><td>c</td></tr>\n</tbody></table>\n"},
      {"a lone pipe holds no cell: it ends the table and starts a paragraph",
       "| a |\n|-|\n| 1 |\n|\n| 2 |\n",
       "<table><thead><tr><th>a</th></tr></thead><tbody>\n<tr><td>1</td></tr>\n</tbody></table>\n"
       "<p>|\n| 2 |</p>\n"},
      {"inline content is parsed in cells", "|*e*|[l](u)|\n|-|-|\n",
       "<table><thead><tr><th><em>e</em></th><th><a href=\"u\">l</a></th></tr></thead><tbody>\n"
       "</tbody></table>\n"},
      {"the header must have as many cells as the delimiter row", "| a | b |\n| - |\n",
       "<p>| a | b |\n| - |</p>\n"},
      {"another block ends the table", "| a |\n| - |\n> quote\n",
       "<table><thead><tr><th>a</th></tr></thead><tbody>\n</tbody></table>\n<blockquote>\n"
       "<p>quote</p>\n</blockquote>\n"},
      {"tables live in containers", "> | a |\n> | - |\n> | b |\nc\n",
       "<blockquote>\n<table><thead><tr><th>a</th></tr></thead><tbody>\n<tr><td>b</td></tr>\n"
       "</tbody></table>\n</blockquote>\n<p>c</p>\n"},
  });
}

// The bound counts empty cells added to short rows, not rows: a row as wide as the header adds
// none.
TEST(GfmTables, StopTakingRowsOncePaddingWouldPassHalfAMillionCells) {
  // 1,025 columns and one-cell rows: each row pads 1,024 cells, so 512 rows reach 0x80000
  // exactly and the 513th would pass it; it is read as a paragraph instead.
  std::string header, delimiter;
  // 1,025 header cells and a delimiter row with as many, since a header that does not match its
  // delimiter row leaves no table at all.
  for (int i = 0; i < 1025; ++i) header += "|h", delimiter += "|-";
  std::string rows;
  // 512 one-cell rows pad 512 × 1,024 = 524,288 = 0x80000 cells, exactly the bound, so all of them
  // are still taken.
  for (int i = 0; i < 512; ++i) rows += "r\n";
  // "after" follows the rows with no blank line, so it would be a 513th row padded with 1,024
  // cells; passing the bound, it must come out as a paragraph instead.
  const std::string html = testing::render_commonmark_html(header + "\n" + delimiter + "\n" + rows + "after\n",
                                                           Options::preview());
  // Counts body rows by their first cell; the header cells are th, so they never match.
  std::size_t body_rows = 0;
  // Each search starts one past the last match, so every "<tr><td>r</td>" is counted once and the
  // loop ends at npos.
  for (std::size_t at = 0; (at = html.find("<tr><td>r</td>", at)) != std::string::npos; ++at) ++body_rows;
  EXPECT_EQ(body_rows, 512u);
  // The table closes right before "after", so the 513th row was turned into a paragraph rather
  // than dropped.
  EXPECT_TRUE(html.ends_with("</tr>\n</tbody></table>\n<p>after</p>\n"));
  // A row as wide as the header pads nothing, so the bound does not stop it.
  const std::string full_rows = header + "\n" + delimiter + "\n" + rows + header + "\n";
  // The header line reused as a body row after the 512 padded rows adds no padding, so the total
  // stays at 0x80000 and it ends the table as a row.
  EXPECT_TRUE(testing::render_commonmark_html(full_rows, Options::preview()).ends_with("</td></tr>\n</tbody></table>\n"));
}

// With default options the pipes and dashes stay paragraph text joined by a soft line end.
TEST(GfmTables, AreTextWithoutTheOption) {
  EXPECT_EQ(testing::render_commonmark_html("| a |\n| - |\n"), "<p>| a |\n| - |</p>\n");
}

// "~~a~ b~~" opens with two tildes, passes the single tilde and closes at the next pair; "~c~~"
// finds no single-tilde closer and stays text.
TEST(GfmStrikethrough, OneOrTwoTildes) {
  expect_cases({
      {"one and two tildes strike, three do not", "~one~ ~~two~~ ~~~three~~~",
       "<p><del>one</del> <del>two</del> ~~~three~~~</p>\n"},
      {"the closer must match the opener's length", "~~a~ b~~ ~c~~",
       "<p><del>a~ b</del> ~c~~</p>\n"},
      {"flanking rules apply", "~~ a~~ and ~~b ~~", "<p>~~ a~~ and ~~b ~~</p>\n"},
      {"nests with emphasis", "**~~a~~**", "<p><strong><del>a</del></strong></p>\n"},
  });
  // The same input without the preview options stays text, so striking through depends on the
  // option.
  EXPECT_EQ(testing::render_commonmark_html("~~a~~"), "<p>~~a~~</p>\n");
}

// A marker is "[ ]", "[x]" or "[X]" right after the list marker, followed by white space and
// content; "[ ]d", a marker after text, a bare "[ ]" and "[y]" all stay literal.
TEST(GfmTaskLists, MarkersOpenTheFirstParagraphOfAnItem) {
  expect_cases({
      {"unchecked and checked in either case", "- [ ] a\n- [x] b\n- [X] c\n",
       "<ul>\n<li><input disabled=\"\" type=\"checkbox\"/>\na</li>\n"
       "<li><input disabled=\"\" type=\"checkbox\" checked=\"\"/>\nb</li>\n"
       "<li><input disabled=\"\" type=\"checkbox\" checked=\"\"/>\nc</li>\n</ul>\n"},
      {"a marker needs white space and content after it, and must come first",
       "- [ ]d\n- text [ ] e\n- [ ]\n- [y] f\n",
       "<ul>\n<li>[ ]d</li>\n<li>text [ ] e</li>\n<li>[ ]</li>\n<li>[y] f</li>\n</ul>\n"},
      {"in a loose list the marker opens the paragraph", "1. [x] a\n\n2. b\n",
       "<ol>\n<li>\n<p><input disabled=\"\" type=\"checkbox\" checked=\"\"/>\na</p>\n</li>\n"
       "<li>\n<p>b</p>\n</li>\n</ol>\n"},
      {"nested items have their own markers", "* [ ] a\n  * [x] b\n",
       "<ul>\n<li><input disabled=\"\" type=\"checkbox\"/>\na\n<ul>\n"
       "<li><input disabled=\"\" type=\"checkbox\" checked=\"\"/>\nb</li>\n</ul>\n</li>\n</ul>\n"},
      {"outside a list it is text", "[ ] a\n", "<p>[ ] a</p>\n"},
  });
}

// Definitions render where they stand, not gathered at the end, and a number goes to each label in
// the order it is first met, by reference or by definition; an undefined reference such as [^nope]
// stays text.
TEST(GfmFootnotes, DefinitionsStayWhereTheyStandAndShareNumbers) {
  expect_cases({
      {"references before their definitions, an undefined reference stays text",
       "a[^1] b[^2] [^nope]\n\n[^2]: two\n\n    more\n[^1]: one\n",
       "<p>a<sup class=\"footnote-reference\"><a href=\"#1\">1</a></sup> b<sup "
       "class=\"footnote-reference\"><a href=\"#2\">2</a></sup> [^nope]</p>\n"
       "<div class=\"footnote-definition\" id=\"2\"><sup class=\"footnote-definition-label\">2</sup>\n"
       "<p>two</p>\n<p>more</p>\n</div>\n"
       "<div class=\"footnote-definition\" id=\"1\"><sup class=\"footnote-definition-label\">1</sup>\n"
       "<p>one</p>\n</div>\n"},
      {"a definition met first takes the next number; labels ignore case",
       "[^A]: first\n\nText[^a].\n",
       "<div class=\"footnote-definition\" id=\"A\"><sup class=\"footnote-definition-label\">1</sup>\n"
       "<p>first</p>\n</div>\n<p>Text<sup class=\"footnote-reference\"><a href=\"#a\">2</a></sup>.</p>\n"},
      {"the content of a definition is indented by four; unindented text ends it",
       "[^n]:     not code\n\nout\n",
       "<div class=\"footnote-definition\" id=\"n\"><sup class=\"footnote-definition-label\">1</sup>\n"
       "<p>not code</p>\n</div>\n<p>out</p>\n"},
      {"a definition inside a definition starts the next one", "[^a]: [^b]: x\n",
       "<div class=\"footnote-definition\" id=\"a\"><sup class=\"footnote-definition-label\">1</sup></div>\n"
       "<div class=\"footnote-definition\" id=\"b\"><sup class=\"footnote-definition-label\">2</sup>\n"
       "<p>x</p>\n</div>\n"},
      {"a reference after link text is a reference, not a link label",
       "[t][^c]\n\n[t]: /u\n[^c]: n\n",
       "<p><a href=\"/u\">t</a><sup class=\"footnote-reference\"><a href=\"#c\">1</a></sup></p>\n"
       "<div class=\"footnote-definition\" id=\"c\"><sup class=\"footnote-definition-label\">1</sup>\n"
       "<p>n</p>\n</div>\n"},
  });
}

// A "[^" that does not become a footnote reference falls back to link text or plain brackets,
// keeping its caret as a character, also when a line break or an emphasis follows it.
TEST(GfmFootnotes, AnOpenerThatIsNoReferenceKeepsItsCaret) {
  expect_cases({
      {"a link whose text begins with a caret", "[^a](/u) [^](/v) [^*e*](/w)\n",
       "<p><a href=\"/u\">^a</a> <a href=\"/v\">^</a> <a href=\"/w\">^<em>e</em></a></p>\n"},
      {"a line break right after the caret", "[^\nb](/u) [^\\\nc](/v)\n",
       "<p><a href=\"/u\">^\nb</a> <a href=\"/v\">^<br />\nc</a></p>\n"},
      {"a reference link labelled with a caret, an image, and openers that never close",
       "[^r][x] ![^i](/p) [^ [^[^*a*\n\n[x]: /x\n",
       "<p><a href=\"/x\">^r</a> <img src=\"/p\" alt=\"^i\" /> [^ [^[^<em>a</em></p>\n"},
  });
}

// Without the option, "[^1]: /u" is an ordinary link reference definition labelled "^1", so "[^1]"
// renders as a shortcut link to /u.
TEST(GfmFootnotes, AreLinkSyntaxWithoutTheOption) {
  EXPECT_EQ(testing::render_commonmark_html("x[^1]\n\n[^1]: /u\n"), "<p>x<a href=\"/u\">^1</a></p>\n");
}

}  // namespace
}  // namespace nimbet::markdown
