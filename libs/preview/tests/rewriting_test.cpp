// Images, links, raw HTML and Mermaid blocks on their way to the writer, with the per-page budgets
// lowered so that their exact edges are cheap to reach.
#include <gtest/gtest.h>

#include "nimbet/preview/base64.h"
#include "render_helpers.h"

namespace nimbet::preview {
namespace {

using testing::body;

// Views the text's bytes in place. The AssetMap entries built here point at string literals, which
// last for the whole program.
std::span<const std::byte> bytes_of(std::string_view text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

// The expected Base64 comes from append_base64 itself, whose output base64_test.cpp checks against
// known vectors.
std::string base64(std::string_view text) {
  std::string out;
  append_base64(out, bytes_of(text));
  return out;
}

// Not a real PNG: the cases show the media type is chosen from the path's extension, not from the
// bytes.
constexpr std::string_view kPng = "\x89PNG fake";
// Ten bytes, so each image of it costs exactly 10 against the image budget.
constexpr std::string_view kBig = "0123456789";

TEST(Images, PackageAssetsBecomeDataUrlsAndEverythingElseEmphasis) {
  // The .bmp file and the bare ".png" are both in the map, yet the cases below render them as
  // emphasis.
  const AssetMap assets{{"assets/logo.png", bytes_of(kPng)},
                        {"assets/photo.JPG", bytes_of(kPng)},
                        {"assets/pic.bmp", bytes_of(kPng)},
                        {"assets/a b.svg", bytes_of(kPng)},
                        {"assets/.png", bytes_of(kPng)}};
  const std::string png = "data:image/png;base64," + base64(kPng);
  const struct {
    std::string_view markdown;
    std::string html;
  } cases[] = {
      {"![logo](assets/logo.png)", "<p><img src=\"" + png + "\" alt=\"logo\" /></p>\n"},
      {"![logo](assets/logo.png#top)", "<p><img src=\"" + png + "#top\" alt=\"logo\" /></p>\n"},
      {"![l](assets/logo.png?v=1 \"A \\\"t\\\"\")",
       "<p><img src=\"" + png + "\" alt=\"l\" title=\"A &quot;t&quot;\" /></p>\n"},
      {"![x](file://assets/logo.png)", "<p><img src=\"" + png + "\" alt=\"x\" /></p>\n"},
      {"![p](assets/photo.JPG)",
       "<p><img src=\"data:image/jpeg;base64," + base64(kPng) + "\" alt=\"p\" /></p>\n"},
      {"![s](assets/a%20b.svg)",
       "<p><img src=\"data:image/svg+xml;base64," + base64(kPng) + "\" alt=\"s\" /></p>\n"},
      {"![b](assets/pic.bmp)", "<p><em>b</em></p>\n"},
      {"![d](assets/.png)", "<p><em>d</em></p>\n"},
      {"![m](assets/missing.png)", "<p><em>m</em></p>\n"},
      {"![r](https://x.org/logo.png)", "<p><em>r</em></p>\n"},
      {"![u](data:image/png;base64,AAAA)", "<p><em>u</em></p>\n"},
      {"![a *b*](https://x.org/i.png)", "<p><em>a <em>b</em></em></p>\n"},
      // Alt text is written from the consumed events: code without tags, breaks as spaces,
      // nested images as their own alt text, quotes escaped.
      {"![a `c` \"q\"\nd ![in](assets/logo.png)](assets/logo.png)",
       "<p><img src=\"" + png + "\" alt=\"a c &quot;q&quot; d in\" /></p>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(body(c.markdown, assets), c.html) << c.markdown;
}

TEST(Images, PlainFilesHaveNoAssetsSoEveryImageIsItsAltText) {
  // body defaults to an empty AssetMap, so even a path listed in the other tests' maps falls back
  // to its alt text.
  EXPECT_EQ(body("![logo](assets/logo.png)"), "<p><em>logo</em></p>\n");
}

// Each image is charged its raw byte count, not its Base64 length. An image that no longer fits is
// skipped, and later images that still fit are drawn.
TEST(Images, TheBudgetIsFirstComeFirstServed) {
  const AssetMap assets{{"assets/big.png", bytes_of(kBig)}, {"assets/small.png", bytes_of("abc")}};
  PageLimits limits;
  limits.image_budget = 13;  // one big (10) and one small (3) fit exactly
  const std::string big = "<img src=\"data:image/png;base64," + base64(kBig) + "\" alt=\"b\" />";
  const std::string small = "<img src=\"data:image/png;base64," + base64("abc") + "\" alt=\"s\" />";
  // With 13: the first big takes 10, leaving 3; the second big (10) is refused; the small (3)
  // brings the budget to 0.
  EXPECT_EQ(body("![b](assets/big.png)![b](assets/big.png)![s](assets/small.png)", assets, limits),
            "<p>" + big + "<em>b</em>" + small + "</p>\n");
  // With 12: the small leaves 9, the big (10) does not fit, and the last small leaves 6.
  limits.image_budget = 12;
  EXPECT_EQ(body("![s](assets/small.png)![b](assets/big.png)![s](assets/small.png)", assets, limits),
            "<p>" + small + "<em>b</em>" + small + "</p>\n");
  // A nested image is charged too, although only its alt text shows: after the outer and the
  // nested image, nothing is left for the third.
  limits.image_budget = 20;
  // With 20: the outer and the nested big cost 10 each, so the third big becomes alt text. The
  // outer image's alt is the nested one's "b".
  EXPECT_EQ(body("![![b](assets/big.png)](assets/big.png)![b](assets/big.png)", assets, limits),
            "<p>" + big + "<em>b</em></p>\n");
}

const std::string kDiagram = "flowchart LR\n  A --> B\n";

// The exact element the fake renderer makes for a source, given a budget that cannot run out.
std::string diagram_html(std::string_view source) {
  std::uint64_t unlimited = ~std::uint64_t{0};
  return *testing::fake_diagram(source, unlimited);
}

TEST(MermaidBlocks, FencedMermaidBlocksBecomeDiagramImages) {
  const std::string image = diagram_html(kDiagram);
  // The info string's first word picks the block, in any case, with backtick or tilde fences; any
  // further words are ignored. A longer word such as mermaid-js, indented code, an empty block and
  // a source the fake refuses all stay as code. An unclosed fence takes the rest of the document,
  // and a block quote's markers are stripped from the source.
  const struct {
    std::string markdown;
    std::string html;
  } cases[] = {
      {"```mermaid\n" + kDiagram + "```\n", image},
      {"```Mermaid theme=dark\n" + kDiagram + "```\n", image},
      {"~~~ MERMAID\n" + kDiagram + "~~~\n", image},
      {"a\n\n```mermaid\n" + kDiagram + "```\nb\n", "<p>a</p>\n" + image + "<p>b</p>\n"},
      {"```mermaid-js\nx\n```\n", "<pre><code class=\"language-mermaid-js\">x\n</code></pre>\n"},
      {"```mermaid{a}\nx\n```\n", "<pre><code class=\"language-mermaid{a}\">x\n</code></pre>\n"},
      {"    mermaid\n", "<pre><code>mermaid\n</code></pre>\n"},
      {"```mermaid\n```\n", "<pre><code class=\"language-mermaid\"></code></pre>\n"},
      {"```mermaid\nbad\n```\n", "<pre><code class=\"language-mermaid\">bad\n</code></pre>\n"},
      {"```mermaid\na < b\n", diagram_html("a < b\n")},  // unclosed: runs to the end
      {"> ```mermaid\n> " + std::string("x\n"), "<blockquote>\n" + diagram_html("x\n") + "</blockquote>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(body(c.markdown), c.html) << c.markdown;
}

TEST(MermaidBlocks, AttemptsAreCountedAndLongSourcesNotTried) {
  PageLimits limits;
  limits.diagram_attempts = 2;
  limits.max_diagram_source = 6;
  const std::string ok = diagram_html("ok\n");
  const auto block = [](std::string_view source) {
    return "```mermaid\n" + std::string(source) + "```\n";
  };
  const auto code = [](std::string_view source) {
    return "<pre><code class=\"language-mermaid\">" + std::string(source) + "</code></pre>\n";
  };
  // Too long (7 bytes) costs no attempt; a failure costs one; after two, blocks stay code.
  EXPECT_EQ(body(block("123456\n") + block("bad\n") + block("ok\n") + block("ok\n"), {}, limits),
            code("123456\n") + code("bad\n") + ok + code("ok\n"));
  // Six bytes, exactly max_diagram_source, is still drawn, so the limit counts the source
  // including its line feed.
  EXPECT_EQ(body(block("12345\n"), {}, limits), diagram_html("12345\n"));
}

TEST(MermaidBlocks, TheSvgBudgetIsSharedAndOnlyChargedWhenTheDiagramFits) {
  const std::string svg_a = "<svg>aaaa\n</svg>";  // what the fake renderer draws for "aaaa\n"
  PageLimits limits;
  // The budget is 16 + 10 = 26. The 20-byte source's SVG (32 bytes) is refused without a charge,
  // so svg_a then fits and leaves 10. c's SVG (13 bytes) does not fit in that.
  limits.svg_budget = svg_a.size() + 10;
  const std::string big(20, 'b');
  const auto block = [](std::string_view source) {
    return "```mermaid\n" + std::string(source) + "```\n";
  };
  EXPECT_EQ(body(block(big + "\n") + block("aaaa\n") + block("c\n"), {}, limits),
            "<pre><code class=\"language-mermaid\">" + big + "\n</code></pre>\n" +
                diagram_html("aaaa\n") + "<pre><code class=\"language-mermaid\">c\n</code></pre>\n");
}

// Raw HTML is dropped with nothing in its place: inline tags, comments, processing instructions,
// declarations and whole HTML blocks with their contents. Text between inline tags and the spaces
// around them stay, as in "x    z", and an HTML block alone leaves the body empty.
TEST(RawHtml, IsRemovedNotEscaped) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"a <b>x</b> c", "<p>a x c</p>\n"},
      {"<script>alert(1)</script>\n\ntext", "<p>text</p>\n"},
      {"x <!-- c --> <?php ?> <!DOCTYPE y> z", "<p>x    z</p>\n"},
      {"<img src=x onerror=alert(1)>", ""},
      {"*<span onclick=\"x\">*", "<p><em></em></p>\n"},
  };
  for (const auto& [markdown, html] : cases) EXPECT_EQ(body(markdown), html) << markdown;
}

}  // namespace
}  // namespace nimbet::preview
