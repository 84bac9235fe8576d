/*
 * Tests where split_frontmatter and document_body_source divide a text into front matter and body.
 * Each case gives the expected body and whether a block was found. The cases cover both line
 * endings, the first closing line winning, lines that resemble a closing line without being one,
 * and openings that are refused.
 */
#include "nimbet/document/frontmatter.h"

#include <gtest/gtest.h>

namespace nimbet::document {
namespace {

struct SplitCase {
  const char* name;
  std::string_view text;
  std::string_view body;  // expected body
  bool has_block;         // whether the title line was read
};

TEST(FrontMatter, SplitsAtTheFirstClosingLine) {
  // Without a block the body is the whole text. A byte-order mark, a lone carriage return or any
  // extra byte on the opening line keeps the block from opening, while "---\r\r\n" still closes
  // because every trailing CR and LF is removed.
  const SplitCase cases[] = {
      {"plain", "---\ntitle: A\n---\n# Heading\n", "# Heading\n", true},
      {"crlf keeps the body's own returns", "---\r\ntitle: A\r\n---\r\n# Heading\r\n",
       "# Heading\r\n", true},
      {"closing line ends the text", "---\ntitle: A\n---", "", true},
      {"closing line with two returns", "---\ntitle: A\n---\r\r\nrest", "rest", true},
      {"first closing line wins", "---\ntitle: A\n---\nmiddle\n---\nend", "middle\n---\nend", true},
      {"trailing space does not close", "---\ntitle: A\n--- \n---\nx", "x", true},
      {"indented and longer lines do not close", "---\ntitle: A\n ---\n----\n...\n---\nx", "x",
       true},
      {"no closing line", "---\ntitle: A\nbody\n", "---\ntitle: A\nbody\n", false},
      {"opening line alone", "---\n", "---\n", false},
      {"opening without line feed", "---", "---", false},
      {"opening with a space", "--- \ntitle: A\n---\nx", "--- \ntitle: A\n---\nx", false},
      {"four hyphens", "----\ntitle: A\n---\nx", "----\ntitle: A\n---\nx", false},
      {"indented opening", " ---\ntitle: A\n---\nx", " ---\ntitle: A\n---\nx", false},
      {"byte-order mark", "\xEF\xBB\xBF---\ntitle: A\n---\nx", "\xEF\xBB\xBF---\ntitle: A\n---\nx",
       false},
      {"lone carriage return", "---\rtitle: A\n---\nx", "---\rtitle: A\n---\nx", false},
      {"empty text", "", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [metadata, body] = split_frontmatter(c.text);
    EXPECT_EQ(body, c.body);
    // The body is a view into the input, ending where the input ends.
    EXPECT_EQ(body.data() + body.size(), c.text.data() + c.text.size());
    // document_body_source skips reading fields but must cut at the same place.
    EXPECT_EQ(document_body_source(c.text), body);
    // Every case with a block holds title: A, so a non-empty field list shows that a block was
    // found; an empty block is tested separately for that reason.
    const bool read_title = !metadata.extra_fields.empty();
    EXPECT_EQ(read_title, c.has_block);
    if (read_title) {
      EXPECT_EQ(metadata.extra_fields,
                (std::vector<std::pair<std::string, std::string>>{{"title", "A"}}));
    }
  }
}

// An empty block reads no fields, so the body position is the only sign that it was found.
TEST(FrontMatter, EmptyBlockGivesTheEmptyRecordAndTheRestAsBody) {
  const auto [metadata, body] = split_frontmatter("---\n---\nbody\n");
  EXPECT_EQ(metadata, DocumentMetadata{});
  EXPECT_EQ(body, "body\n");
}

}  // namespace
}  // namespace nimbet::document
