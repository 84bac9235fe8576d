// Inputs built to be slow or deep: each must finish (the CTest timeout catches a hang, not
// slowness; speed lives in the benchmark) with balanced events and the structure it implies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif

#include "nimbet/markdown/parser.h"

namespace nimbet::markdown {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct Summary {
  std::size_t events = 0, max_depth = 0, images = 0, links = 0, emphasis = 0, cells = 0;
  std::size_t definition_lists = 0, descriptions = 0;
  bool balanced = true;
};

Summary summarize(std::string_view source, Options options) {
  Parser parser(source, options);
  Summary s;
  std::vector<Tag> open;
  while (auto e = parser.next()) {
    ++s.events;
    if (e->kind == EventKind::Start) {
      open.push_back(e->tag);
      s.max_depth = std::max(s.max_depth, open.size());
      s.images += e->tag == Tag::Image;
      s.links += e->tag == Tag::Link;
      s.emphasis += e->tag == Tag::Emphasis || e->tag == Tag::Strong;
      s.cells += e->tag == Tag::TableCell;
      s.definition_lists += e->tag == Tag::DefinitionList;
      s.descriptions += e->tag == Tag::DefinitionDescription;
    } else if (e->kind == EventKind::End) {
      if (open.empty() || open.back() != e->tag) s.balanced = false;
      if (!open.empty()) open.pop_back();
    }
  }
  s.balanced = s.balanced && open.empty();
  return s;
}

constexpr std::size_t kN = 100'000;

void check_pathological_shapes(Options options) {
  const struct {
    const char* name;
    std::string source;
    std::function<bool(const Summary&)> expect;
  } cases[] = {
      {"deeply nested block quotes", repeat(">", kN) + " a\n", [](const Summary& s) { return s.max_depth == kN + 1; }},
      {"deeply nested lists", repeat("- ", kN) + "a\n", [](const Summary& s) { return s.max_depth == 2 * kN; }},
      {"deeply nested lists followed by many blank lines", repeat("- ", 20'000) + "a\n" + repeat("\n", kN),
       [](const Summary& s) { return s.max_depth == 40'000; }},
      {"a staircase of list items, each line indented under the one before",
       [] {
         std::string s;
         for (std::size_t i = 0; i < 1000; ++i) s += std::string(2 * i, ' ') + "- a\n";
         return s;
       }(),
       [](const Summary& s) { return s.max_depth == 2000; }},
      {"unclosed [ openers", repeat("[", kN), [](const Summary& s) { return s.links == 0 && s.events == 3; }},
      {"unclosed * openers", repeat("*a ", kN), [](const Summary& s) { return s.emphasis == 0; }},
      {"unclosed _ openers", repeat("_a ", kN), [](const Summary& s) { return s.emphasis == 0; }},
      {"alternating * runs", repeat("*a**", kN), [](const Summary& s) { return s.events > 0; }},
      {"single * openers all closed by one long run", repeat("*> ", kN) + "a" + repeat("*", kN),
       [](const Summary& s) { return s.emphasis == kN && s.max_depth == kN + 1; }},
      {"[a]( runs", repeat("[a](", kN), [](const Summary& s) { return s.links == 0; }},
      {"[a](b runs", repeat("[a](b", kN), [](const Summary& s) { return s.links == 0; }},
      {"[a](<b runs", repeat("[a](<b", kN), [](const Summary& s) { return s.links == 0; }},
      {"[a](b \" runs", repeat("[a](b \"", kN), [](const Summary& s) { return s.links == 0; }},
      {"backtick runs of every length",
       [] {
         std::string s;
         for (std::size_t i = 1; s.size() < 4 * kN; ++i) s += std::string(i, '`') + "a";
         return s;
       }(),
       [](const Summary& s) { return s.events == 3; }},
      {"many reference definitions and uses", repeat("[a]: /u\n", kN) + repeat("[a] ", kN),
       [](const Summary& s) { return s.links == kN; }},
      {"nested brackets", repeat("[", kN) + repeat("]", kN), [](const Summary& s) { return s.links == 0; }},
      {"nested links", repeat("[", kN) + "a" + repeat("](b)", kN), [](const Summary& s) { return s.links == 1; }},
      {"links after many unclosed openers", repeat("[", kN) + repeat("[a](b) ", kN),
       [](const Summary& s) { return s.links == kN; }},
      {"nested images", repeat("![", kN) + "a" + repeat("](b)", kN), [](const Summary& s) { return s.images == kN; }},
      {"a table with thousands of columns", repeat("|a", kN) + "\n" + repeat("|-", kN) + "\n" + repeat("|b", kN) + "\n",
       [](const Summary& s) { return s.cells == 2 * kN; }},
      {"a table with thousands of rows", "|a|b|\n|-|-|\n" + repeat("|c|d|\n", kN),
       [](const Summary& s) { return s.cells == 2 * kN + 2; }},
      {"a wide header over many one-cell rows, each padded to the header's width",
       repeat("|a", 4096) + "\n" + repeat("|-", 4096) + "\n" + repeat("b\n", 4096),
       // Rows stop once 0x80000 cells have been padded: 128 rows of 4,095 each.
       [](const Summary& s) { return s.cells == 4096 * (1 + 128); }},
      {"images whose alt text holds an empty link", repeat("![[]()", kN),
       [](const Summary& s) { return s.links == kN && s.images == 0; }},
      {"long runs of <", repeat("<", 4 * kN), [](const Summary& s) { return s.events == 3; }},
      {"runs of < before a distant >", repeat("- <", kN) + "a" + repeat(">", kN),
       [](const Summary& s) { return s.events == 7; }},
      {"unclosed tags and comments", repeat("<a b='", kN) + repeat("<!--", kN) + repeat("<?", kN),
       [](const Summary& s) { return s.links == 0 && s.images == 0; }},
      {"unclosed wiki links and math", repeat("[[a", kN) + repeat("$a ", kN), [](const Summary& s) { return s.links == 0; }},
      {"list markers on one line", repeat("- ", kN) + "x", [](const Summary& s) { return s.max_depth == 2 * kN; }},
      {"one paragraph of lines that end in returns alone", repeat("a\r", kN),
       [](const Summary& s) { return s.events == 2 * kN + 1; }},
      {"lazy quote lines", repeat("> a\nb\n", kN), [](const Summary& s) { return s.max_depth == 2; }},
      {"delimiter runs that can neither open nor close", repeat(" _ *\t~", kN),
       [](const Summary& s) { return s.emphasis == 0 && s.events == 3; }},
      {"a quoted paragraph of autolinks, read across its markers and handed out in stretches",
       repeat("> <http:a>\n", kN), [](const Summary& s) { return s.links == kN && s.max_depth == 3; }},
      {"a paragraph of indented lines, read in place, each with an opener that never closes",
       repeat("a ~b *c _d\n  ", kN), [](const Summary& s) { return s.emphasis == 0 && s.events == 2 * kN + 1; }},
      {"a paragraph of indented lines, read in place, each with a '<' that opens nothing and an autolink",
       repeat("a < b <http:a>\n  ", kN), [](const Summary& s) { return s.links == kN && s.max_depth == 2; }},
      {"a quoted paragraph whose lines start with delimiters right after their markers",
       repeat(">*a* _\n", kN), [](const Summary& s) { return s.emphasis == kN && s.max_depth == 3; }},
      {"a paragraph of indented lines, read in place, with code spans and comments across its line ends",
       "a" + repeat("\n  `b\n  c` <!--\n  -->", kN), [](const Summary& s) { return s.events == 4 * kN + 3; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Summary s = summarize(c.source, options);
    EXPECT_TRUE(s.balanced);
    EXPECT_TRUE(c.expect(s)) << "events " << s.events << ", depth " << s.max_depth << ", links " << s.links
                             << ", images " << s.images << ", cells " << s.cells;
  }
}

// Two tests, so that CTest can run the option sets side by side.
TEST(HostileInput, PathologicalShapesFinishWithThePreviewOptions) { check_pathological_shapes(Options::preview()); }
TEST(HostileInput, PathologicalShapesFinishWithEveryOption) { check_pathological_shapes(Options::all()); }

// Descriptions open only below a term or another description, terms join the list before them,
// and nesting needs ever deeper indentation: none of these may cost more than a pass per line.
TEST(HostileInput, DefinitionListShapesFinish) {
  std::string nested = "t\n";
  for (std::size_t level = 0; level < 400; ++level) nested += std::string(2 * level, ' ') + ": t\n";
  const struct {
    const char* name;
    std::string source;
    std::function<bool(const Summary&)> expect;
  } cases[] = {
      {"lines of colons", repeat(": \n", kN),
       [](const Summary& s) { return s.definition_lists == 1 && s.descriptions == kN - 1; }},
      {"colon lines with text", repeat(": a\n", kN),
       [](const Summary& s) { return s.definition_lists == 1 && s.descriptions == kN - 1; }},
      {"colons on one line", "t\n" + repeat(": ", kN),
       [](const Summary& s) { return s.definition_lists == 1 && s.descriptions == 1; }},
      {"terms after blank lines join one list", repeat("t\n: d\n\n", kN),
       [](const Summary& s) { return s.definition_lists == 1 && s.descriptions == kN; }},
      {"terms right after a description join one tight list", repeat("t\n: # h\n", kN),
       [](const Summary& s) { return s.definition_lists == 1 && s.descriptions == kN; }},
      {"nested descriptions over many blank lines", nested + repeat("\n", kN) + "x\n",
       [](const Summary& s) { return s.definition_lists == 32 && s.max_depth == 2 * 32; }},
      {"a term deep in block quotes", repeat(">", kN) + " t\n" + repeat(">", kN) + " : d\n",
       [](const Summary& s) { return s.definition_lists == 1 && s.max_depth == kN + 2; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Summary s = summarize(c.source, Options::all());
    EXPECT_TRUE(s.balanced);
    EXPECT_TRUE(c.expect(s)) << "events " << s.events << ", depth " << s.max_depth << ", lists "
                             << s.definition_lists << ", descriptions " << s.descriptions;
  }
}

TEST(HostileInput, ArbitraryBytesParse) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  const std::string source = repeat(bytes, 64) + repeat("\r", 100) + repeat("\t>\t-\t", 100);
  EXPECT_TRUE(summarize(source, Options::all()).balanced);
  EXPECT_TRUE(summarize(source, {}).balanced);
}

#if defined(__unix__) || defined(__APPLE__)
// The parser keeps source offsets in 30 bits, so a source of the limit's size is refused before a
// byte of it is read: here no byte can be, as the pages are mapped without access.
TEST(HostileInput, SourcesOfTheSizeLimitAreRefusedUnread) {
  const std::size_t size = Parser::kMaxSourceSize;
  void* pages = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  Parser parser(std::string_view(static_cast<const char*>(pages), size), Options::all());
  EXPECT_TRUE(parser.refused());
  EXPECT_EQ(parser.next_event(), nullptr);
  EXPECT_FALSE(parser.next().has_value());
  munmap(pages, size);
  EXPECT_FALSE(Parser("a\n").refused());
}
#endif

}  // namespace
}  // namespace nimbet::markdown
