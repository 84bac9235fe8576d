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
    if (e->kind == EventKind::kStart && e->tag == Tag::kImage) out.emplace_back(e->text);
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
  const auto quote = std::find_if(all.begin(), all.end(), [](const Event& e) { return e.tag == Tag::kBlockQuote; });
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
  EXPECT_EQ(first->tag, Tag::kMetadataBlock);
  auto text = parser.next();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->text, "title: t\n");
}

}  // namespace
}  // namespace nimbet::markdown
