// Documents on which the parser once disagreed with the CommonMark reference implementation,
// each reduced to a minimal case by bench/markdown_differential.mjs. The expected HTML is the
// reference's.
#include <gtest/gtest.h>

#include <string>

#include "commonmark_html.h"

namespace nimbet::markdown {
namespace {

struct Case {
  const char* markdown;
  const char* html;
};

void expect_renders(const Case& c) {
  EXPECT_EQ(testing::render_commonmark_html(c.markdown), c.html) << "markdown: " << c.markdown;
}

TEST(ReferenceAgreement, IndentedCodeRightAfterAMarkerThatInterruptsAParagraph) {
  const Case cases[] = {
      {"a\n-     foo", "<p>a</p>\n<ul>\n<li>\n<pre><code>foo\n</code></pre>\n</li>\n</ul>\n"},
      {"a\n-\t\tfoo", "<p>a</p>\n<ul>\n<li>\n<pre><code>  foo\n</code></pre>\n</li>\n</ul>\n"},
      {"a\n-\t  \\", "<p>a</p>\n<ul>\n<li>\n<pre><code>\\\n</code></pre>\n</li>\n</ul>\n"},
      {"a\n-   \t#", "<p>a</p>\n<ul>\n<li>\n<pre><code>  #\n</code></pre>\n</li>\n</ul>\n"},
      {"a\n1.  \t+", "<p>a</p>\n<ol>\n<li>\n<pre><code> +\n</code></pre>\n</li>\n</ol>\n"},
      {"a\n>\t  b", "<p>a</p>\n<blockquote>\n<pre><code>b\n</code></pre>\n</blockquote>\n"},
      {"a\n>\t\t=", "<p>a</p>\n<blockquote>\n<pre><code>  =\n</code></pre>\n</blockquote>\n"},
      {">\t  b", "<blockquote>\n<pre><code>b\n</code></pre>\n</blockquote>\n"},
      // Still a lazy continuation when no new container opens.
      {"> a\n    b", "<blockquote>\n<p>a\nb</p>\n</blockquote>\n"},
  };
  for (const Case& c : cases) expect_renders(c);
}

TEST(ReferenceAgreement, AnItemBeginsWithAtMostOneBlankLineHoweverIndented) {
  const Case cases[] = {
      {"+ \n   \n   b", "<ul>\n<li></li>\n</ul>\n<p>b</p>\n"},
      {"-\n  \n  b", "<ul>\n<li></li>\n</ul>\n<p>b</p>\n"},
      {"-\n  \n\t#", "<ul>\n<li></li>\n</ul>\n<pre><code>#\n</code></pre>\n"},
      // A blank line under an item that has content keeps it open.
      {"- a\n  \n  b", "<ul>\n<li>\n<p>a</p>\n<p>b</p>\n</li>\n</ul>\n"},
  };
  for (const Case& c : cases) expect_renders(c);
}

TEST(ReferenceAgreement, TabsBeforeALineEndAreContent) {
  const Case cases[] = {
      {"a\t\nb", "<p>a\t\nb</p>\n"},
      {"_\t\n0", "<p>_\t\n0</p>\n"},
      {"a \t \nb", "<p>a \t\nb</p>\n"},
      {"a  \t  \nb", "<p>a  \t<br />\nb</p>\n"},
      {"a\t  \nb", "<p>a\t<br />\nb</p>\n"},
  };
  for (const Case& c : cases) expect_renders(c);
}

TEST(ReferenceAgreement, AnHtmlLineThatCannotInterruptAParagraphContinuesItLazily) {
  const Case cases[] = {
      {"* a\n<c>", "<ul>\n<li>a\n<c></li>\n</ul>\n"},
      {"> a\n<c>", "<blockquote>\n<p>a\n<c></p>\n</blockquote>\n"},
      // A new container ends the paragraph, and the line may start an HTML block in it.
      {"* a\n> <c>", "<ul>\n<li>a</li>\n</ul>\n<blockquote>\n<c>\n</blockquote>\n"},
      {"* a\n<div>", "<ul>\n<li>a</li>\n</ul>\n<div>\n"},
  };
  for (const Case& c : cases) expect_renders(c);
}

TEST(ReferenceAgreement, LineBreaksNextToDelimitersAndOtherBreaks) {
  const Case cases[] = {
      {"*\\\nx*", "<p><em><br />\nx</em></p>\n"},
      {"_\\\nx_", "<p><em><br />\nx</em></p>\n"},
      {"[\\\nx](/u)", "<p><a href=\"/u\"><br />\nx</a></p>\n"},
      {"\\\n\\\n;", "<p><br />\n<br />\n;</p>\n"},
      {"_\n\\\n&", "<p>_\n<br />\n&amp;</p>\n"},
  };
  for (const Case& c : cases) expect_renders(c);
}

TEST(ReferenceAgreement, ABlankLineInsideAnHtmlBlockDoesNotLoosenTheList) {
  const Case cases[] = {
      {"- <!--\n\n- b", "<ul>\n<li>\n<!--\n\n</li>\n<li>b</li>\n</ul>\n"},
      {"0. <style\n\n1.\t=", "<ol start=\"0\">\n<li>\n<style\n\n</li>\n<li>=</li>\n</ol>\n"},
      {"0. * <!b\n\n\t?", "<ol start=\"0\">\n<li>\n<ul>\n<li>\n<!b\n\n</li>\n</ul>\n?</li>\n</ol>\n"},
      // A blank line between blocks still does.
      {"- <div>\n\n- b", "<ul>\n<li>\n<div>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>\n"},
  };
  for (const Case& c : cases) expect_renders(c);
}

}  // namespace
}  // namespace nimbet::markdown
