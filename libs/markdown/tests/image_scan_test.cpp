// Every option on, as the package's image scan parses: above all, which image events appear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nimbet/markdown/parser.h"
#include "commonmark_html.h"

namespace nimbet::markdown {
namespace {

std::vector<std::string> image_destinations(std::string_view source) {
  Parser parser(source, Options::all());
  std::vector<std::string> out;
  while (auto e = parser.next())
    if (e->kind == EventKind::Start && e->tag == Tag::Image) out.emplace_back(e->text);
  return out;
}

TEST(ImageScan, FindsExactlyTheImagesOfTheDocument) {
  const struct {
    const char* name;
    const char* markdown;
    std::vector<std::string> images;
  } cases[] = {
      {"inline, reference and wiki images", "![a](one.png) ![b][r] ![[two.png]] ![[three.png|alt]]\n\n[r]: ref.png",
       {"one.png", "ref.png", "two.png", "three.png"}},
      {"a wiki link is a link, not an image", "[[page.png]]", {}},
      {"inside math there is no image", "$![a](m.png)$ and $$![b](n.png)$$", {}},
      {"inside a code span or code block there is no image", "`![a](c.png)`\n\n    ![b](d.png)\n", {}},
      {"a metadata block hides its images", "---\ncover: ![a](meta.png)\n---\n![b](body.png)", {"body.png"}},
      {"a plus-sign metadata block too", "+++\n![a](meta.png)\n+++\n", {}},
      {"raw HTML images are not image events", "<img src=\"x.png\">\n\na <img src=\"y.png\"> b", {}},
      {"images in tables, footnotes, link text, alerts and headings count",
       "|![a](t.png)|\n|-|\n\nx[^1]\n\n[^1]: ![b](f.png)\n\n[![c](l.png)](u)\n\n> [!NOTE]\n> ![d](q.png)\n\n# ![e](h.png) {#id}",
       {"t.png", "f.png", "l.png", "q.png", "h.png"}},
      {"escapes and entities in destinations are resolved", "![a](my\\_pic&#46;png)", {"my_pic.png"}},
      {"an image nested in alt text is its own image", "![a ![b](in.png)](out.png)", {"out.png", "in.png"}},
      {"a reference without a definition is no image", "![a][missing]", {}},
      {"superscript, subscript and smart quotes do not hide images", "^![a](s.png)^ ~![b](t.png)~ \"![c](u.png)\"",
       {"s.png", "t.png", "u.png"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image_destinations(c.markdown), c.images);
  }
}

TEST(ImageScan, ExtensionSyntaxYieldsItsEvents) {
  const struct {
    const char* name;
    const char* markdown;
    const char* html;
  } cases[] = {
      {"smart punctuation", "\"Hi\" -- it's... ---", "<p>\xE2\x80\x9CHi\xE2\x80\x9D \xE2\x80\x93 it\xE2\x80\x99s\xE2\x80\xA6 \xE2\x80\x94</p>\n"},
      {"superscript and subscript; two tildes still strike", "2^10^ H~2~O ~~x~~",
       "<p>2<sup>10</sup> H<sub>2</sub>O <del>x</del></p>\n"},
      {"heading attributes leave the heading text", "# Title {#my-id .a .b}", "<h1>Title</h1>\n"},
      {"an alert line is not content", "> [!warning]\n> body", "<blockquote>\n<p>body</p>\n</blockquote>\n"},
      {"an unknown alert kind stays text", "> [!FOO]\n> body", "<blockquote>\n<p>[!FOO]\nbody</p>\n</blockquote>\n"},
      {"math keeps its content as written", "$a*b*c$ $$x_1$$", "<p><span class=\"math\">a*b*c</span> <span class=\"math\">x_1</span></p>\n"},
      {"a lone dollar is text", "costs $5 and $ 6", "<p>costs $5 and $ 6</p>\n"},
      {"wiki link with text", "[[target|shown]]", "<p><a href=\"target\">shown</a></p>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testing::render_commonmark_html(c.markdown, Options::all()), c.html);
  }
}

TEST(ImageScan, AttributesAndAlertKindsAreReported) {
  Parser parser("# T {#my-id .a .b}\n\n> [!tip]\n> x\n\n---\n", Options::all());
  std::vector<Event> all;
  while (auto e = parser.next()) all.push_back(*e);
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0].id, "my-id");
  EXPECT_EQ(all[0].classes, "a b");
  const auto quote = std::find_if(all.begin(), all.end(), [](const Event& e) { return e.tag == Tag::BlockQuote; });
  ASSERT_NE(quote, all.end());
  EXPECT_EQ(quote->alert, "TIP");
}

TEST(ImageScan, MetadataOnlyOpensTheDocumentAndMustClose) {
  // Not at the start, or never closed: a thematic break and ordinary content.
  EXPECT_EQ(image_destinations("x\n\n---\n![a](p.png)\n---\n"), std::vector<std::string>{"p.png"});
  EXPECT_EQ(image_destinations("---\n![a](p.png)\n"), std::vector<std::string>{"p.png"});
  Parser parser("---\ntitle: t\n---\nbody", Options::all());
  auto first = parser.next();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->tag, Tag::MetadataBlock);
  auto text = parser.next();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->text, "title: t\n");
}

// A description whose second paragraph is indented as code would be at the top level; inside the
// description it is a paragraph, and its image counts.
constexpr const char* kTwoParagraphDescription =
    "Term\n:   First paragraph\n\n    ![pic](second-paragraph.png)\n\n: another description\n";

TEST(ImageScan, DefinitionListsHoldTheirImages) {
  const struct {
    const char* name;
    const char* markdown;
    const char* html;
    std::vector<std::string> images;
  } cases[] = {
      {"a term and its description", "Term ![t](term.png)\n: Text ![d](desc.png)",
       "<dl>\n<dt>Term <img src=\"term.png\" alt=\"t\" /></dt>\n<dd>Text <img src=\"desc.png\" alt=\"d\" /></dd>\n</dl>\n",
       {"term.png", "desc.png"}},
      {"several descriptions, indented colon, tab after it", "Term\n: one\n : two\n:\tthree",
       "<dl>\n<dt>Term</dt>\n<dd>one</dd>\n<dd>two</dd>\n<dd>three</dd>\n</dl>\n", {}},
      {"a second paragraph indented like code", kTwoParagraphDescription,
       "<dl>\n<dt>Term</dt>\n<dd>\n<p>First paragraph</p>\n<p><img src=\"second-paragraph.png\" alt=\"pic\" /></p>\n"
       "</dd>\n<dd>\n<p>another description</p>\n</dd>\n</dl>\n",
       {"second-paragraph.png"}},
      {"code indented past the content column hides its image", "Term\n: text\n\n      ![c](code.png)",
       "<dl>\n<dt>Term</dt>\n<dd>\n<p>text</p>\n<pre><code>![c](code.png)\n</code></pre>\n</dd>\n</dl>\n", {}},
      {"continuation lines, indented and lazy", "Term\n: one\n  two\nthree ![l](lazy.png)",
       "<dl>\n<dt>Term</dt>\n<dd>one\ntwo\nthree <img src=\"lazy.png\" alt=\"l\" /></dd>\n</dl>\n", {"lazy.png"}},
      {"content starting on the line below the colon", "Term\n: \n  ![b](below.png)",
       "<dl>\n<dt>Term</dt>\n<dd><img src=\"below.png\" alt=\"b\" /></dd>\n</dl>\n", {"below.png"}},
      {"a blank line between term and description makes the list loose", "Term\n\n: text",
       "<dl>\n<dt>Term</dt>\n<dd>\n<p>text</p>\n</dd>\n</dl>\n", {}},
      {"a blank line and a new term continue the same list", "A\n: a\n\nB\n: b",
       "<dl>\n<dt>A</dt>\n<dd>\n<p>a</p>\n</dd>\n<dt>B</dt>\n<dd>\n<p>b</p>\n</dd>\n</dl>\n", {}},
      {"a block after the list ends it", "A\n: a\n# H\nB\n: b",
       "<dl>\n<dt>A</dt>\n<dd>a</dd>\n</dl>\n<h1>H</h1>\n<dl>\n<dt>B</dt>\n<dd>b</dd>\n</dl>\n", {}},
      {"a paragraph of several lines is one term", "one\ntwo ![t](t.png)\n: text",
       "<dl>\n<dt>one\ntwo <img src=\"t.png\" alt=\"t\" /></dt>\n<dd>text</dd>\n</dl>\n", {"t.png"}},
      {"reference definitions before the term stay definitions", "[r]: ref.png\nTerm ![a][r]\n: text",
       "<dl>\n<dt>Term <img src=\"ref.png\" alt=\"a\" /></dt>\n<dd>text</dd>\n</dl>\n", {"ref.png"}},
      {"a paragraph of only definitions is no term", "[r]: ref.png\n: ![a][r]",
       "<p>: <img src=\"ref.png\" alt=\"a\" /></p>\n", {"ref.png"}},
      {"a colon line with no paragraph before it stays text", ": ![a](x.png)\n\n# H\n: y",
       "<p>: <img src=\"x.png\" alt=\"a\" /></p>\n<h1>H</h1>\n<p>: y</p>\n", {"x.png"}},
      {"no space after the colon, or four spaces before it", "A\n:b\n\nC\n    : d",
       "<p>A\n:b</p>\n<p>C\n: d</p>\n", {}},
      {"inside a block quote", "> Term\n> : ![q](quote.png)",
       "<blockquote>\n<dl>\n<dt>Term</dt>\n<dd><img src=\"quote.png\" alt=\"q\" /></dd>\n</dl>\n</blockquote>\n",
       {"quote.png"}},
      {"a lazy colon line continues the quoted paragraph", "> Term\n: text", "<blockquote>\n<p>Term\n: text</p>\n</blockquote>\n",
       {}},
      {"inside a list item", "- Term\n  : text\n\n      ![i](item.png)",
       "<ul>\n<li>\n<dl>\n<dt>Term</dt>\n<dd>\n<p>text</p>\n<p><img src=\"item.png\" alt=\"i\" /></p>\n</dd>\n</dl>\n</li>\n</ul>\n",
       {"item.png"}},
      {"a blank line after a definition list loosens the list item around it", "- T\n  : d\n\n- x",
       "<ul>\n<li>\n<dl>\n<dt>T</dt>\n<dd>d</dd>\n</dl>\n</li>\n<li>\n<p>x</p>\n</li>\n</ul>\n", {}},
      {"a colon line after a list item's paragraph at the outer level stays text", "- Term\n\n: text",
       "<ul>\n<li>Term</li>\n</ul>\n<p>: text</p>\n", {}},
      {"nested in a description", "A\n: B\n  : ![n](nested.png)",
       "<dl>\n<dt>A</dt>\n<dd>\n<dl>\n<dt>B</dt>\n<dd><img src=\"nested.png\" alt=\"n\" /></dd>\n</dl>\n</dd>\n</dl>\n",
       {"nested.png"}},
      {"a table row is not a description", "a|b\n-|-\n: x", "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody>\n"
       "<tr><td>: x</td><td></td></tr>\n</tbody></table>\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(testing::render_commonmark_html(c.markdown, Options::all()), c.html);
    EXPECT_EQ(image_destinations(c.markdown), c.images);
  }
}

TEST(ImageScan, WithoutTheOptionColonLinesAreText) {
  Options without = Options::all();
  without.definition_lists = false;
  EXPECT_EQ(testing::render_commonmark_html("Term\n: text\n\nA\n\n: b", without),
            "<p>Term\n: text</p>\n<p>A</p>\n<p>: b</p>\n");
  // At the top level the indented image is an indented code block.
  Parser parser(kTwoParagraphDescription, without);
  bool image = false, code = false;
  while (auto e = parser.next()) {
    image = image || (e->kind == EventKind::Start && e->tag == Tag::Image);
    code = code || (e->kind == EventKind::Start && e->tag == Tag::CodeBlock);
  }
  EXPECT_FALSE(image);
  EXPECT_TRUE(code);
}

}  // namespace
}  // namespace nimbet::markdown
