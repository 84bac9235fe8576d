// The exact HTML forms of the page body, construct by construct.
#include <gtest/gtest.h>

#include "render_helpers.h"

namespace nimbet::preview {
namespace {

using testing::body;

// Views onto string literals, so the case arrays below own none of their text.
struct Case {
  std::string_view markdown;
  std::string_view html;
};

// Renders each case with body's defaults: no assets, default limits and the fake diagram renderer.
void expect_bodies(std::span<const Case> cases) {
  for (const auto& c : cases) EXPECT_EQ(body(c.markdown), c.html) << "source: " << c.markdown;
}

TEST(Writer, BlankDocumentsGiveTheEmptyParagraph) {
  // White space alone (including a three-byte UTF-8 space), a byte-order mark alone, or front
  // matter alone gives the fixed empty-document paragraph. Unlike every other body, it has no
  // trailing line feed.
  const Case cases[] = {
      {"", "<p>This document is empty.</p>"},
      {"   \n\n\t", "<p>This document is empty.</p>"},
      {"\xE3\x80\x80\n", "<p>This document is empty.</p>"},
      {"---\ntitle: A\n---\n\n", "<p>This document is empty.</p>"},
      {"\xEF\xBB\xBF---\ntitle: A\n---\n", "<p>This document is empty.</p>"},
      {"\xEF\xBB\xBF", "<p>This document is empty.</p>"},
      {"\xE2\x80\x8B", "<p>\xE2\x80\x8B</p>\n"},  // a zero-width space is not white space
  };
  expect_bodies(cases);
}

TEST(Writer, FrontMatterAndByteOrderMarks) {
  // The byte-order mark is removed before front matter is looked for, so both disappear and only
  // the text after them is rendered.
  const Case cases[] = {
      {"\xEF\xBB\xBF---\ntitle: A\n---\nHello", "<p>Hello</p>\n"},
      // Only one mark is removed: the second stays in the text and hides the front matter.
      {"\xEF\xBB\xBF\xEF\xBB\xBFHi", "<p>\xEF\xBB\xBFHi</p>\n"},
  };
  expect_bodies(cases);
}

TEST(Writer, BlockForms) {
  // A fence keeps only the first word of its info string, split at a space but not at a tab, and
  // escaped as an attribute. List items stay tight unless a blank line separates them. Ordered
  // lists carry start only when it is not 1. HTML blocks and comments vanish.
  const Case cases[] = {
      {"# Title\n\nHello", "<h1>Title</h1>\n<p>Hello</p>\n"},
      {"###### Six", "<h6>Six</h6>\n"},
      {"> quoted\n", "<blockquote>\n<p>quoted</p>\n</blockquote>\n"},
      {"```json strict\n{}\n```\n", "<pre><code class=\"language-json\">{}\n</code></pre>\n"},
      {"```a\tb c\nx\n```\n", "<pre><code class=\"language-a\tb\">x\n</code></pre>\n"},
      {"```\"q'\nx\n```\n", "<pre><code class=\"language-&quot;q&#39;\">x\n</code></pre>\n"},
      {"```\n<&>\n```\n", "<pre><code>&lt;&amp;&gt;\n</code></pre>\n"},
      {"    indented\n", "<pre><code>indented\n</code></pre>\n"},
      {"- a\n- b\n", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
      {"1. a\n", "<ol>\n<li>a</li>\n</ol>\n"},
      {"3. a\n", "<ol start=\"3\">\n<li>a</li>\n</ol>\n"},
      {"- a\n\n- b\n", "<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>\n"},
      {"- a\n  - b\n", "<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul>\n</li>\n</ul>\n"},
      {"a\n\n---\n\nb", "<p>a</p>\n<hr />\n<p>b</p>\n"},
      {"<div>\nhi\n</div>\n", ""},
      {"<!-- note -->\n", ""},
  };
  expect_bodies(cases);
}

TEST(Writer, InlineForms) {
  // A single tilde strikes through like a double one. Two trailing spaces make <br />. A quote or
  // apostrophe stays unescaped in text, while & and < are escaped.
  const Case cases[] = {
      {"plain *em* **strong** ~~del~~ `code`",
       "<p>plain <em>em</em> <strong>strong</strong> <del>del</del> <code>code</code></p>\n"},
      {"~one~", "<p><del>one</del></p>\n"},
      {"a\nb", "<p>a\nb</p>\n"},
      {"a  \nb", "<p>a<br />\nb</p>\n"},
      {"\"quotes\" & 'apostrophes' <3", "<p>\"quotes\" &amp; 'apostrophes' &lt;3</p>\n"},
      {"`a<b`", "<p><code>a&lt;b</code></p>\n"},
      {"a <b>x</b> c", "<p>a x c</p>\n"},
      // Options of other dialects stay as typed.
      {"# Title {#id}", "<h1>Title {#id}</h1>\n"},
      {"$x$ ^s^ \"smart\" -- ...", "<p>$x$ ^s^ \"smart\" -- ...</p>\n"},
      {"www.example.com https://x.org", "<p>www.example.com https://x.org</p>\n"},
  };
  expect_bodies(cases);
}

TEST(Writer, TaskListItemsAreNotWrappedInParagraphs) {
  // The checkbox is written disabled and followed by a line feed, with the item's text after it
  // and no paragraph around it.
  const Case cases[] = {
      {"- [x] done\n", "<ul>\n<li><input disabled=\"\" type=\"checkbox\" checked=\"\"/>\ndone</li>\n</ul>\n"},
      {"- [ ] todo\n", "<ul>\n<li><input disabled=\"\" type=\"checkbox\"/>\ntodo</li>\n</ul>\n"},
  };
  expect_bodies(cases);
}

TEST(Writer, TablesCarryTheirAlignmentsWithoutLineFeedsInsideRows) {
  // The head row stays on one line with thead. Each body row gets its own line inside tbody. An
  // alignment becomes an inline style on every cell of its column, missing cells come out empty,
  // and a table with no body rows still gets an empty tbody.
  const Case cases[] = {
      {"| a | b |\n|:--|--:|\n| 1 | 2 |\n",
       "<table><thead><tr><th style=\"text-align: left\">a</th><th style=\"text-align: "
       "right\">b</th></tr></thead><tbody>\n<tr><td style=\"text-align: left\">1</td><td "
       "style=\"text-align: right\">2</td></tr>\n</tbody></table>\n"},
      {"| a | b | c |\n|---|:-:|---|\n| 1 |\n",
       "<table><thead><tr><th>a</th><th style=\"text-align: center\">b</th><th>c</th></tr></"
       "thead><tbody>\n<tr><td>1</td><td style=\"text-align: center\"></td><td></td></tr>\n</"
       "tbody></table>\n"},
      {"| a |\n|---|\n", "<table><thead><tr><th>a</th></tr></thead><tbody>\n</tbody></table>\n"},
  };
  expect_bodies(cases);
}

TEST(Writer, FootnotesShareOneNumberingAndStayWhereTheyStand) {
  // Numbers follow first appearance, whether by reference or by definition. The label is
  // attribute-escaped in both href and id, and a reference with no definition stays as plain text.
  const Case cases[] = {
      {"Text[^1]\n\n[^1]: Note.\n",
       "<p>Text<sup class=\"footnote-reference\"><a href=\"#1\">1</a></sup></p>\n"
       "<div class=\"footnote-definition\" id=\"1\"><sup class=\"footnote-definition-label\">1</sup>\n"
       "<p>Note.</p>\n</div>\n"},
      // A definition met first takes the next number itself; a later reference reuses it.
      {"[^b]: B\n\nx[^a] y[^b]\n\n[^a]: A\n",
       "<div class=\"footnote-definition\" id=\"b\"><sup class=\"footnote-definition-label\">1</sup>\n"
       "<p>B</p>\n</div>\n"
       "<p>x<sup class=\"footnote-reference\"><a href=\"#a\">2</a></sup> y<sup "
       "class=\"footnote-reference\"><a href=\"#b\">1</a></sup></p>\n"
       "<div class=\"footnote-definition\" id=\"a\"><sup class=\"footnote-definition-label\">2</sup>\n"
       "<p>A</p>\n</div>\n"},
      {"x[^\"q'] \n\n[^\"q']: y\n",
       "<p>x<sup class=\"footnote-reference\"><a href=\"#&quot;q&#39;\">1</a></sup></p>\n"
       "<div class=\"footnote-definition\" id=\"&quot;q&#39;\"><sup "
       "class=\"footnote-definition-label\">1</sup>\n<p>y</p>\n</div>\n"},
      {"no [^missing] definition", "<p>no [^missing] definition</p>\n"},
  };
  expect_bodies(cases);
}

TEST(Writer, LinksShowOnlyTheirText) {
  // Inline links, autolinks and reference links all lose their URL and title and keep their inline
  // text, formatting included.
  const Case cases[] = {
      {"[site](https://x.org \"t\")", "<p>site</p>\n"},
      {"<https://x.org>", "<p>https://x.org</p>\n"},
      {"[ref]\n\n[ref]: /u", "<p>ref</p>\n"},
      {"[**b**](/u)", "<p><strong>b</strong></p>\n"},
  };
  expect_bodies(cases);
}

}  // namespace
}  // namespace nimbet::preview
