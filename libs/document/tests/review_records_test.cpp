/*
 * Tests the review-tag helpers, from the field split up to finished revision and comment records.
 * The cases fix how backslashes protect bars and how the field limit leaves further bars in the
 * last field. They also fix which escapes are decoded and which ids, kind words and empty texts
 * make a tag fail.
 */
#include <gtest/gtest.h>

#include "nimbet/document/metadata.h"

namespace nimbet::document {
namespace {

using Fields = std::vector<std::string_view>;

// Three backslashes before a bar leave it escaped because the first two pair up. A limit of 0 or 1
// never splits, and an empty value still gives one empty field.
TEST(ReviewFields, SplitAtUnescapedBarsUpToTheLimit) {
  const struct {
    std::string_view value;
    std::size_t limit;
    Fields fields;
  } cases[] = {
      {"", 3, {""}},
      {"a|b|c", 3, {"a", "b", "c"}},
      {"a|b|c|d", 3, {"a", "b", "c|d"}},
      {"a|b", 1, {"a|b"}},
      {"a|b", 0, {"a|b"}},
      {"a\\|b|c", 3, {"a\\|b", "c"}},
      {"a\\\\|b", 3, {"a\\\\", "b"}},
      {"a\\\\\\|b", 3, {"a\\\\\\|b"}},
      {"||", 3, {"", "", ""}},
      {"a|", 2, {"a", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(split_review_fields(c.value, c.limit), c.fields);
  }
}

// Only n, r, bar and backslash are decoded. With three backslashes then n, the first pair gives
// one backslash and the rest a line feed. An unknown escape, a trailing backslash and a backslash
// before a multibyte character are all kept as they are.
TEST(ReviewFields, UnescapeKnownEscapesAndKeepsTheRest) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"a\\nb", "a\nb"},   {"a\\rb", "a\rb"},     {"a\\|b", "a|b"},  {"a\\\\b", "a\\b"},
      {"a\\tb", "a\\tb"},  {"end\\", "end\\"},    {"\\\\n", "\\n"},  {"\\\\\\n", "\\\n"},
      {"", ""},            {"\\é", "\\é"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(unescape_review_field(c.in), c.out);
  }
}

// Wraps the expected record in an optional so nullopt and real records share one table.
std::optional<DocumentRevision> revision(std::uint64_t id, RevisionKind kind, std::string text,
                                         std::optional<std::string> extra = std::nullopt) {
  return DocumentRevision{id, kind, std::move(text), std::move(extra)};
}

TEST(ReviewRecords, RevisionTags) {
  const struct {
    std::string_view value;
    std::optional<DocumentRevision> expected;
  } cases[] = {
      {"7|inserted|Hello", revision(7, RevisionKind::Inserted, "Hello")},
      {" 7 | inserted | Hello ", revision(7, RevisionKind::Inserted, "Hello")},
      {"7|inserted|a|b", revision(7, RevisionKind::Inserted, "a|b")},
      {"7|deleted|x", revision(7, RevisionKind::Deleted, "x")},
      {"+5|modified|x", revision(5, RevisionKind::Modified, "x")},
      {"007|deleted|x", revision(7, RevisionKind::Deleted, "x")},
      {"18446744073709551615|deleted|x",
       revision(18446744073709551615ULL, RevisionKind::Deleted, "x")},
      {"7|inserted|line\\n", revision(7, RevisionKind::Inserted, "line\n")},
      {"7|inserted|x\\ ", revision(7, RevisionKind::Inserted, "x\\")},
      {"\xE3\x80\x80" "7\xC2\xA0|inserted|x", revision(7, RevisionKind::Inserted, "x")},
      {"18446744073709551616|deleted|x", std::nullopt},
      {"-1|deleted|x", std::nullopt},
      {"+|deleted|x", std::nullopt},
      {"1 2|deleted|x", std::nullopt},
      {"|deleted|x", std::nullopt},
      {"7|Inserted|x", std::nullopt},
      {"7|added|x", std::nullopt},
      {"7|deleted", std::nullopt},
      {"7|deleted|", std::nullopt},
      {"7|deleted|   ", std::nullopt},
      {"7", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parse_revision_tag(c.value), c.expected);
  }
}

// The fourth field must exist but may be empty or blank, which gives no extra text. The third
// field must not be empty, and an escaped bar stays inside its field.
TEST(ReviewRecords, SecondFormRevisionTagsNeedAllFourFields) {
  const struct {
    std::string_view value;
    std::optional<DocumentRevision> expected;
  } cases[] = {
      {"7|modified|new|old", revision(7, RevisionKind::Modified, "new", "old")},
      {"7|modified|new|", revision(7, RevisionKind::Modified, "new")},
      {"7|modified|new| ", revision(7, RevisionKind::Modified, "new")},
      {"7|modified|a|b|c", revision(7, RevisionKind::Modified, "a", "b|c")},
      {"7|modified|a\\|b|c", revision(7, RevisionKind::Modified, "a|b", "c")},
      {"7|modified|new", std::nullopt},
      {"7|modified||old", std::nullopt},
      {"x|modified|new|old", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parse_revision_v2_tag(c.value), c.expected);
  }
}

// Both texts must be non-empty, and bars after the second split join the last text.
TEST(ReviewRecords, CommentTags) {
  const struct {
    std::string_view value;
    std::optional<DocumentComment> expected;
  } cases[] = {
      {"3|x|y", DocumentComment{3, "x", "y"}},
      {"3|x|y|z", DocumentComment{3, "x", "y|z"}},
      {"3|x\\|y|z", DocumentComment{3, "x|y", "z"}},
      {"3|x|", std::nullopt},
      {"3||y", std::nullopt},
      {"3|x", std::nullopt},
      {"a|x|y", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(parse_comment_tag(c.value), c.expected);
  }
}

// The extra text is passed through unchanged, and an empty field list fails before any field is
// read.
TEST(ReviewRecords, RevisionFieldsKeepTheExtraTextTheyAreGiven) {
  const Fields fields{"1", "deleted", "gone"};
  EXPECT_EQ(parse_revision_fields(fields, "was"), revision(1, RevisionKind::Deleted, "gone", "was"));
  EXPECT_EQ(parse_revision_fields(Fields{}, "was"), std::nullopt);
}

}  // namespace
}  // namespace nimbet::document
