// The statement reader every kind's parser starts from: which lines it hands out, with which
// numbers, and the statements it reads for them.
#include <gtest/gtest.h>

#include "source.h"

namespace nimbet::mermaid {
namespace {

// One line as the reader hands it out; the defaulted equality lets EXPECT_EQ compare whole vectors
// of them and print which case differs.
struct Seen {
  std::size_t number;
  std::size_t indent;
  std::string text;
  friend bool operator==(const Seen&, const Seen&) = default;
};

// Collects the lines a kind's parser would still see: every line that shared_statement takes is
// expected to succeed and is dropped, and the rest are kept. Without an accessibility target the
// results go into a local that is thrown away.
std::vector<Seen> lines_of(std::string_view source, Accessibility* accessibility = nullptr,
                           std::string* title = nullptr) {
  StatementReader reader(source);
  Accessibility ignored;
  std::vector<Seen> out;
  while (const auto line = reader.next()) {
    // A present outer value means the reader consumed the statement, possibly with more lines, as
    // an accDescr block does. An inner error would be a failure.
    if (const auto shared = reader.shared_statement(*line, accessibility ? *accessibility : ignored, title)) {
      EXPECT_TRUE(shared->has_value()) << source;
      continue;
    }
    out.push_back(Seen{line->number, line->indent, std::string(line->text)});
  }
  return out;
}

TEST(StatementReader, HandsOutMeaningfulLinesWithTheirNumbersAndIndentation) {
  const struct {
    const char* source;
    std::vector<Seen> lines;
  } cases[] = {
      {"pie\n  \"a\" : 1  \r\n\n\t\"b\" : 2", {{1, 0, "pie"}, {2, 2, "\"a\" : 1"}, {4, 1, "\"b\" : 2"}}},
      {"%% comment\n%%{init: {}}%%\nmindmap\n  root\n    child",
       {{3, 0, "mindmap"}, {4, 2, "root"}, {5, 4, "child"}}},
      {"%%{\n  init: {\n    \"theme\": \"dark\"\n  }\n}%%\ngraph TD\n%%{ wrap }%%\nA", {{6, 0, "graph TD"}, {8, 0, "A"}}},
      {"\xe3\x80\x80pie", {{1, 1, "pie"}}},
      {"%%{ never closed\npie", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.source), c.lines) << c.source;
}

TEST(StatementReader, ReadsTitlesAndAccessibilityInEveryForm) {
  Accessibility accessibility;
  std::string title;
  const auto lines = lines_of(
      "pie\ntitle  Pets and more \naccTitle: The title\naccDescr {\n   first line\n\n  second }\n"
      "\"after\" : 1\naccDescr\n{ one more }\n%% comment\n\"last\" : 2",
      &accessibility, &title);
  EXPECT_EQ(title, "Pets and more");
  EXPECT_EQ(accessibility.title, "The title");
  EXPECT_EQ(accessibility.description, "one more");
  EXPECT_EQ(lines, (std::vector<Seen>{{1, 0, "pie"}, {8, 0, "\"after\" : 1"}, {12, 0, "\"last\" : 2"}}));

  // A block's lines are trimmed and its blank lines dropped, and the rest are joined by line
  // feeds.
  Accessibility spans;
  lines_of("x\naccDescr {\n   first line\n\n  second }", &spans);
  EXPECT_EQ(spans.description, "first line\nsecond");
  Accessibility single;
  lines_of("x\naccDescr: one line only  ", &single);
  EXPECT_EQ(single.description, "one line only");
}

// Each failure names the line where the statement began, so an unclosed block is reported at its
// accDescr line, 2, not where the text runs out.
TEST(StatementReader, RefusesMalformedAccessibilityAtItsLine) {
  const struct {
    const char* source;
    std::size_t line;
    const char* detail;
  } cases[] = {
      {"x\n\naccTitle the title", 3, "accTitle needs \":\" and a text"},
      {"x\naccDescr", 2, "accDescr needs \":\" and a text, or a text in { }"},
      {"x\naccDescr {\nnever closed", 2, "accDescr { has no closing }"},
      {"x\naccDescr { a\n} trailing", 2, "text after accDescr { }"},
  };
  for (const auto& c : cases) {
    StatementReader reader(c.source);
    Accessibility accessibility;
    // Stays empty until some line is a shared statement; the loop stops at the first one, which
    // here is always the malformed one.
    std::optional<tl::expected<bool, Failure>> result;
    while (const auto line = reader.next())
      if ((result = reader.shared_statement(*line, accessibility))) break;
    ASSERT_TRUE(result.has_value()) << c.source;
    ASSERT_FALSE(result->has_value()) << c.source;
    EXPECT_EQ(result->error(), (Failure{Error::Syntax, c.line, c.detail})) << c.source;
  }
}

// The keyword must end at a word boundary: "titles" is refused. A match consumes only the keyword.
// take_quoted also eats the spaces after the closing quote, and on failure leaves the text
// untouched.
TEST(StatementReader, TakesKeywordsOnlyAsWholeWordsAndQuotedTexts) {
  std::string_view text = "titles x";
  EXPECT_FALSE(take_keyword(text, "title"));
  text = "title: x";
  EXPECT_TRUE(take_keyword(text, "title"));
  EXPECT_EQ(text, ": x");
  text = "\"a b\"  : 1";
  EXPECT_EQ(take_quoted(text), "a b");
  EXPECT_EQ(text, ": 1");
  text = "\"open";
  EXPECT_FALSE(take_quoted(text));
  EXPECT_EQ(text, "\"open");
}

TEST(StatementReader, SplitsListsAndQuotesExcerptsWithinACharacter) {
  // Items are trimmed and empty ones dropped, so a list of only separators is empty.
  EXPECT_EQ(comma_list(" a, b ,,c "), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(comma_list(" , ").empty());
  EXPECT_EQ(quoted_excerpt("short"), "\"short\"");
  // 39 ASCII bytes and a two-byte character that would straddle the 40-byte cut: it goes whole.
  const std::string straddling = std::string(39, 'x') + "\xc3\xa9" + "tail";
  EXPECT_EQ(quoted_excerpt(straddling), "\"" + std::string(39, 'x') + "\"");
  // Longer text is cut at kMostQuotedBytes bytes, with no marker added.
  EXPECT_EQ(quoted_excerpt(std::string(50, 'y')), "\"" + std::string(kMostQuotedBytes, 'y') + "\"");
}

}  // namespace
}  // namespace nimbet::mermaid
