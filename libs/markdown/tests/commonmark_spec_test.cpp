// Every example of the CommonMark specification, read from the installed npm package at test time.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "commonmark_html.h"

namespace nimbet::markdown {
namespace {

struct Example {
  int number = 0;
  std::string section, markdown, html;
};

// The examples sit between fence lines of 32 backticks followed by " example"; a line with a
// single "." separates the Markdown from the HTML, and "→" stands for a tab.
std::vector<Example> load_examples(const std::string& path) {
  std::ifstream in(path);
  std::vector<Example> out;
  std::string line, section;
  const std::string fence(32, '`');
  enum { kOutside, kMarkdown, kHtml } state = kOutside;
  Example current;
  while (std::getline(in, line)) {
    if (state == kOutside) {
      if (line.starts_with("<!-- END TESTS -->")) break;
      if (line == fence + " example") {
        current = Example{};
        current.section = section;
        state = kMarkdown;
      } else if (line.starts_with("#")) {
        const std::size_t hashes = line.find_first_not_of('#');
        if (hashes != std::string::npos && hashes <= 6 && line[hashes] == ' ')
          section = line.substr(hashes + 1);
      }
      continue;
    }
    if (state == kMarkdown && line == ".") {
      state = kHtml;
      continue;
    }
    if (state == kHtml && line == fence) {
      current.number = static_cast<int>(out.size()) + 1;
      out.push_back(current);
      state = kOutside;
      continue;
    }
    std::string& target = state == kMarkdown ? current.markdown : current.html;
    for (std::size_t p; (p = line.find("\xE2\x86\x92")) != std::string::npos;) line.replace(p, 3, "\t");
    target += line;
    target += '\n';
  }
  return out;
}

// Raise this figure whenever more examples pass; the test fails if fewer pass than it says.
constexpr int kExamplesKnownToPass = 652;

TEST(CommonMarkSpec, ExamplesRenderAsTheSpecificationShows) {
  const auto examples = load_examples(NIMBET_COMMONMARK_SPEC);
  ASSERT_EQ(examples.size(), 652u) << "run scripts/bootstrap to install the CommonMark examples";
  int passed = 0, failed = 0;
  for (const auto& example : examples) {
    const std::string actual = testing::render_commonmark_html(example.markdown);
    if (testing::normalize_html(actual) == testing::normalize_html(example.html)) {
      ++passed;
    } else {
      ++failed;
      std::cout << "example " << example.number << " (" << example.section << ") failed\n--- markdown\n"
                << example.markdown << "--- expected\n" << example.html << "--- actual\n" << actual;
    }
  }
  std::cout << passed << " passed, " << failed << " failed\n";
  EXPECT_GE(passed, kExamplesKnownToPass);
}

// A delimiter run shares a node with the text around it until the run becomes markup, and a run
// too long to count, or too far into the text before it, has a node of its own. Either way the
// text, and a line break after it, stay on their side of the markup the run starts or ends, from
// whichever end of the run it is taken.
TEST(Emphasis, TheTextAroundARunStaysAroundItsMarkup) {
  const std::string shared(255, '*'), alone(256, '*'), far(70000, 'a');
  const struct {
    std::string markdown, html;
  } cases[] = {
      {"*a\nb*", "<p><em>a\nb</em></p>\n"},
      {"***a\nb*", "<p>**<em>a\nb</em></p>\n"},
      {"*\\\na*", "<p><em><br />\na</em></p>\n"},
      {"a *\\\nb*", "<p>a <em><br />\nb</em></p>\n"},
      {"**a* b\nc*", "<p><em><em>a</em> b\nc</em></p>\n"},
      {"**b *a****c*", "<p>**b <em>a</em>**<em>c</em></p>\n"},
      {shared + "a*", "<p>" + shared.substr(1) + "<em>a</em></p>\n"},
      {alone + "a*", "<p>" + alone.substr(1) + "<em>a</em></p>\n"},
      {"*a" + shared + " b", "<p><em>a</em>" + shared.substr(1) + " b</p>\n"},
      {"*a" + alone + " b", "<p><em>a</em>" + alone.substr(1) + " b</p>\n"},
      {far + " *b*", "<p>" + far + " <em>b</em></p>\n"},
      {far + " **b*", "<p>" + far + " *<em>b</em></p>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markdown.substr(0, 12));
    EXPECT_EQ(testing::render_commonmark_html(c.markdown), c.html);
  }
}

// Emphasis marks may ride on the node after an opener or on a closer's own node; the marks a
// node carries come out before it, in the order they were made, and a long run of them may be
// handed out over several batches.
TEST(Emphasis, MarksComeOutInOrderAroundTheirText) {
  std::string openers, closers, nested;
  for (int i = 0; i < 3000; ++i) {
    openers += "*a ";
    closers += '*';
    nested += "<em>a ";
  }
  const struct {
    std::string markdown, html;
  } cases[] = {
      {"***b***x", "<p><em><strong>b</strong></em>x</p>\n"},
      {"*a **b***", "<p><em>a <strong>b</strong></em></p>\n"},
      {"**a *b***c", "<p><strong>a <em>b</em></strong>c</p>\n"},
      {"**a *b *c***", "<p>*<em>a <em>b <em>c</em></em></em></p>\n"},
      {"_a *b*_ c", "<p><em>a <em>b</em></em> c</p>\n"},
      {openers + "b" + closers, "<p>" + nested + "b" + [&] {
         std::string ends;
         for (int i = 0; i < 3000; ++i) ends += "</em>";
         return ends;
       }() + "</p>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markdown.substr(0, 12));
    EXPECT_EQ(testing::render_commonmark_html(c.markdown), c.html);
  }
}

// A paragraph whose lines after the first are indented is read where it stands in the source,
// unless it holds a construct that keeps what lies across a line end: such constructs see the
// lines without their indentation.
TEST(Paragraphs, IndentedLinesAreReadInPlaceUnlessAConstructSpansThem) {
  const std::string label(490, 'x'), indent(600, ' ');
  const struct {
    std::string markdown, html;
  } cases[] = {
      {"*a\n   b*\n\tc", "<p><em>a\nb</em>\nc</p>\n"},
      {"`a\n   b`", "<p><code>a b</code></p>\n"},
      {"<a\n   href=\"x\">", "<p><a\nhref=\"x\"></p>\n"},
      {"a <!--\n   b -->", "<p>a <!--\nb --></p>\n"},
      {"a </b\n    >", "<p>a </b\n></p>\n"},
      {"a <?x\n   y?>", "<p>a <?x\ny?></p>\n"},
      {"a <!X\n   y>", "<p>a <!X\ny></p>\n"},
      {"a < b <\n   c </ d", "<p>a &lt; b &lt;\nc &lt;/ d</p>\n"},
      {"a <http:x> <a:b\n   c", "<p>a <a href=\"http:x\">http:x</a> &lt;a:b\nc</p>\n"},
      {"a <b\tc=\"\n   d\">", "<p>a <b\tc=\"\nd\"></p>\n"},
      // What a text leaves out of an indented line end, a NUL within it still becomes U+FFFD.
      {std::string("`a\n   b\0`", 9), "<p><code>a b\xEF\xBF\xBD</code></p>\n"},
      {std::string("<a\n\tb=\"\0\">", 10), "<p><a\nb=\"\xEF\xBF\xBD\"></p>\n"},
      {"[a](/u \"t\n   t\")", "<p><a href=\"/u\" title=\"t\nt\">a</a></p>\n"},
      // The label is within the 999 characters a label may have only without the indentation.
      {"[" + label + "\n" + indent + label + "]\n\n[" + label + " " + label + "]: /u\n",
       "<p><a href=\"/u\">" + label + "\n" + label + "</a></p>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markdown.substr(0, 24));
    EXPECT_EQ(testing::render_commonmark_html(c.markdown), c.html);
  }
  Options math;
  math.math = true;
  EXPECT_EQ(testing::render_commonmark_html("$a\n   b$ $$c\n\t d$$", math),
            "<p><span class=\"math\">a\nb</span> <span class=\"math\">c\nd</span></p>\n");
}

// Lines in quotes are read across their markers where the markers change nothing.
TEST(Paragraphs, QuotedLinesReadAcrossTheirMarkersParseAsACopyOfThemWould) {
  const struct {
    std::string markdown, html;
  } cases[] = {
      {"> *a\n> b*\n>c\nd  \n>  e", "<blockquote>\n<p><em>a\nb</em>\nc\nd<br />\ne</p>\n</blockquote>\n"},
      {"> > a\n> > *b*\nc", "<blockquote>\n<blockquote>\n<p>a\n<em>b</em>\nc</p>\n</blockquote>\n</blockquote>\n"},
      // A delimiter after a marker: the character before it is a line end, not the marker.
      {"> _a\n>_ b", "<blockquote>\n<p>_a\n_ b</p>\n</blockquote>\n"},
      {"> ~~a\n>~~ b", "<blockquote>\n<p>~~a\n~~ b</p>\n</blockquote>\n"},
      // Constructs that keep what lies across a line end do not see the marker.
      {"> `a\n> b`", "<blockquote>\n<p><code>a b</code></p>\n</blockquote>\n"},
      {"> <a\n> href=\"x\">", "<blockquote>\n<p><a\nhref=\"x\"></p>\n</blockquote>\n"},
      {"> a <!--\n> b -->", "<blockquote>\n<p>a <!--\nb --></p>\n</blockquote>\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.markdown);
    EXPECT_EQ(testing::render_commonmark_html(c.markdown, Options::preview()), c.html);
  }
}

}  // namespace
}  // namespace nimbet::markdown
