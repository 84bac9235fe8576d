/*
 * Tests how front-matter lines become metadata fields and how parse_font_size reads a number. Each
 * field case goes through split_frontmatter on a block built by read, so the expectations cover
 * the whole path from block lines to DocumentMetadata: plain pairs, review records, font family
 * and base font size. The font-size cases fix an exact decimal syntax with infinities, NaN,
 * overflow and underflow.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "nimbet/document/frontmatter.h"

namespace nimbet::document {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// block_lines must end with a line break, or the closing line would join its last line and the
// block would never close.
DocumentMetadata read(std::string_view block_lines) {
  const std::string text = "---\n" + std::string(block_lines) + "---\n";
  return split_frontmatter(text).first;
}

// The cases expect keys and values trimmed of Unicode white space, and one pair of surrounding
// quotes removed only when both ends are quotes. No escapes are read inside quotes. Lines without
// a colon or with an empty key are dropped, as is "--- " with its space, and duplicates are kept
// in order. A review-like key in other capitals, such as Comment, stays a plain pair.
TEST(FrontMatterFields, OtherKeysBecomePairsAfterTrimmingAndUnquoting) {
  const struct {
    std::string_view lines;
    Pairs pairs;
  } cases[] = {
      {"title: A\n", {{"title", "A"}}},
      {"title: A\r\n", {{"title", "A"}}},
      {"  title \t:\t A  \n", {{"title", "A"}}},
      {"time: 10:30\n", {{"time", "10:30"}}},
      {"q: \"quoted\"\n", {{"q", "quoted"}}},
      {"q: \"\n", {{"q", "\""}}},
      {"q: \"\"\n", {{"q", ""}}},
      {"q: \"a\" \"b\"\n", {{"q", "a\" \"b"}}},
      {"q: \" spaced \"\n", {{"q", " spaced "}}},
      {"q: \"\\n\"\n", {{"q", "\\n"}}},
      {"Comment: 1|a|b\n", {{"Comment", "1|a|b"}}},
      {"empty:\n", {{"empty", ""}}},
      {"\xE3\x80\x80key\xC2\xA0: v\xE2\x80\xA9\n", {{"key", "v"}}},
      {": no key\nno colon\n--- \n\n# hash: kept\n", {{"# hash", "kept"}}},
      {"a: 1\na: 2\n", {{"a", "1"}, {"a", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(read(c.lines).extra_fields, c.pairs);
  }
}

// Valid review lines land in their lists in line order across keys. The bad comment, the unknown
// word added and the second-form line with three fields are dropped and do not become extra pairs.
// The last line shows quotes being removed before the value is split.
TEST(FrontMatterFields, ReviewLinesFeedTheirListsInOrderAndBadOnesLeaveNoTrace) {
  const DocumentMetadata metadata = read(
      "revision: 1|inserted|a\n"
      "revision_v2: 2|modified|b|c\n"
      "comment: 5|x|y\n"
      "revision: 3|deleted|d\n"
      "comment: bad\n"
      "revision: 4|added|e\n"
      "revision_v2: 5|deleted|f\n"
      "comment: \"6|quoted|z\"\n");
  EXPECT_EQ(metadata.revisions, (std::vector<DocumentRevision>{
                                    {1, RevisionKind::Inserted, "a", std::nullopt},
                                    {2, RevisionKind::Modified, "b", "c"},
                                    {3, RevisionKind::Deleted, "d", std::nullopt},
                                }));
  EXPECT_EQ(metadata.comments,
            (std::vector<DocumentComment>{{5, "x", "y"}, {6, "quoted", "z"}}));
  EXPECT_TRUE(metadata.extra_fields.empty());
}

// Empty values do not replace the family but are kept as extra pairs, one per empty line.
TEST(FrontMatterFields, FontFamilyTakesTheLastNonEmptyValue) {
  const DocumentMetadata metadata =
      read("font_family: Serif\nfont_family:\nfont_family: \"\"\n");
  EXPECT_EQ(metadata.font_family, "Serif");
  EXPECT_EQ(metadata.extra_fields, (Pairs{{"font_family", ""}, {"font_family", ""}}));
  EXPECT_EQ(read("font_family: A\nfont_family: B\n").font_family, "B");
}

// An invalid value clears an earlier one, yet a later valid line sets it again; a recognised line
// never shows up among the extra pairs.
TEST(FrontMatterFields, BaseFontSizeLastLineWinsAndAnInvalidOneClears) {
  EXPECT_EQ(read("base_font_size: 15\n").base_font_size, 15.0f);
  EXPECT_EQ(read("base_font_size: 15\nbase_font_size: large\n").base_font_size, std::nullopt);
  EXPECT_EQ(read("base_font_size: large\nbase_font_size: 12\n").base_font_size, 12.0f);
  EXPECT_EQ(read("base_font_size: \"14\"\n").base_font_size, 14.0f);
  EXPECT_TRUE(read("base_font_size: 1\n").extra_fields.empty());
}

TEST(FontSize, FollowsTheNumberSyntaxExactly) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    std::string_view text;
    std::optional<float> value;
  } cases[] = {
      {"15", 15.0f},
      {"+15", 15.0f},
      {"-2.5", -2.5f},
      {".5", 0.5f},
      {"5.", 5.0f},
      {"0.1", 0.1f},
      {"1e3", 1000.0f},
      {"1E+3", 1000.0f},
      {"25e-1", 2.5f},
      {"007", 7.0f},
      // Rounded once, straight to float: the double nearest this is a tie for float and would
      // round to even (1.0f) if it were converted in two steps.
      {"1.000000059604644775390625000001", 1.00000012f},
      {"3.4028235e38", std::numeric_limits<float>::max()},
      {"3.5e38", kInf},
      {"1e50", kInf},
      {"-1e50", -kInf},
      {"1e99999999999999999999", kInf},
      {"1e-50", 0.0f},
      {"1e-99999999999999999999", 0.0f},
      {"1e-45", std::numeric_limits<float>::denorm_min()},
      {"0e99999", 0.0f},
      {"inf", kInf},
      {"-INF", -kInf},
      {"+Infinity", kInf},
      {"", std::nullopt},
      {"+", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1 5", std::nullopt},
      {"1_000", std::nullopt},
      {"1,5", std::nullopt},
      {"0x10", std::nullopt},
      {"0x1p3", std::nullopt},
      {"nan(1)", std::nullopt},
      {"infin", std::nullopt},
      {"++1", std::nullopt},
      {"15px", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<float> got = parse_font_size(c.text);
    // ASSERT ends the whole test on a presence mismatch, so the dereferences below never meet an
    // empty optional.
    ASSERT_EQ(got.has_value(), c.value.has_value());
    if (got) {
      EXPECT_EQ(*got, *c.value);
      // EXPECT_EQ treats 0.0f and -0.0f as equal, so the sign bit is compared on its own to tell
      // the underflow of 1e-50 to positive zero apart.
      EXPECT_EQ(std::signbit(*got), std::signbit(*c.value));
    }
  }
  // NaN compares unequal to itself, so these values are checked with isnan outside the table.
  for (std::string_view text : {"nan", "NaN", "-nan", "+NAN"}) {
    SCOPED_TRACE(text);
    const std::optional<float> got = parse_font_size(text);
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(std::isnan(*got));
  }
  // A negative value too small for float must keep its sign and give -0.0f.
  EXPECT_TRUE(std::signbit(*parse_font_size("-1e-50")));
}

}  // namespace
}  // namespace nimbet::document
