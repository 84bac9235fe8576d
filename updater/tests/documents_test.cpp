/*
 * Unit tests for the request-document helpers: how parse_request accepts an operation and data,
 * how is_valid_utf8 judges byte strings, what the compact reply builders print, how values_equal
 * compares signed values, and how signed_size reads an optional size. Most tests walk a table of
 * cases and check each row. Rows carry traces or streamed text so that a failing case can be
 * named.
 */
#include "nimbet/updater/documents.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace nimbet::updater {
namespace {

using nlohmann::json;

// Null operation or data gives Missing before any parsing. Data gives Invalid when it is not
// exactly one JSON object in strict syntax: trailing commas, comments, single quotes, NaN and
// trailing content all fail. Bad UTF-8 in either argument also gives Invalid. An empty operation
// string is accepted.
TEST(RequestEntry, RefusesWhatIsNotAUtf8JsonObject) {
  struct Case {
    const char* operation;
    const char* data;
    std::optional<EntryError> error;
  };
  const Case cases[] = {
      {"status", "{}", std::nullopt},
      {"status", " {\"a\" : [1, {\"b\": null}]} ", std::nullopt},
      {"", "{\"x\":\"\xC3\xA9\"}", std::nullopt},
      {nullptr, "{}", EntryError::Missing},
      {"status", nullptr, EntryError::Missing},
      {"status", "[1]", EntryError::Invalid},
      {"status", "\"text\"", EntryError::Invalid},
      {"status", "42", EntryError::Invalid},
      {"status", "null", EntryError::Invalid},
      {"status", "{\"a\":1", EntryError::Invalid},
      {"status", "", EntryError::Invalid},
      {"status", "{} {}", EntryError::Invalid},
      {"status", "{\"a\":1,}", EntryError::Invalid},
      {"status", "{/* c */}", EntryError::Invalid},
      {"status", "{'a':1}", EntryError::Invalid},
      {"status", "{\"a\":NaN}", EntryError::Invalid},
      {"status", "{\"a\":\"\xC3\x28\"}", EntryError::Invalid},
      {"status", "{\"a\":\"\xED\xA0\x80\"}", EntryError::Invalid},  // an encoded surrogate
      {"status", "{\"a\":\"\xC0\xAF\"}", EntryError::Invalid},      // an overlong form
      {"\xFF", "{}", EntryError::Invalid},
      {"che\xE2\x82", "{}", EntryError::Invalid},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_request(c.operation, c.data);
    // Null data is traced as "(null)" because streaming a null char pointer is undefined.
    SCOPED_TRACE(c.data ? c.data : "(null)");
    if (c.error) {
      ASSERT_FALSE(parsed.has_value());
      EXPECT_EQ(parsed.error(), *c.error);
    } else {
      // ASSERT rather than EXPECT, so that the row stops before the empty result is dereferenced.
      ASSERT_TRUE(parsed.has_value());
      EXPECT_TRUE(parsed->document->is_object());
      EXPECT_EQ(parsed->operation, c.operation);
    }
  }
}

// The one valid string must pass as a whole. Each bad string must fail on its own and is streamed
// when it does not.
TEST(Utf8, AcceptsEveryWellFormedSequenceAndNothingElse) {
  EXPECT_TRUE(
      is_valid_utf8("a\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"));
  for (const char* bad : {"\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xED\xBF\xBF", "\xF0\x8F\xBF\xBF",
                          "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xE2\x82", "\xF0\x90\x80"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

TEST(Replies, AreCompactJsonWithTheMessageEscaped) {
  EXPECT_EQ(ok_reply(), R"({"ok":true})");
  EXPECT_EQ(bytes_reply(0), R"({"bytes":0})");
  EXPECT_EQ(bytes_reply(std::numeric_limits<std::uint64_t>::max()),
            R"({"bytes":18446744073709551615})");
  const std::string reply = error_reply("say \"hi\"\\ \n\t\x01 \xC3\xA9");
  EXPECT_EQ(reply, "{\"error\":\"say \\\"hi\\\"\\\\ \\n\\t\\u0001 \xC3\xA9\"}");
  // Parsing the reply back must give the original message byte for byte.
  EXPECT_EQ(json::parse(reply)["error"], "say \"hi\"\\ \n\t\x01 \xC3\xA9");
}

// Strings match only exactly: no trimming, case folding or normalisation. Numbers compare by value
// across integer and float, so 1 equals 1.0. The 2^53+1 row shows that the comparison is not done
// in double precision. Arrays and objects are never equal, even to identical copies, and a null
// pointer never equals anything.
TEST(SignedValues, AreEqualOnlyAsTheSameJsonValue) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {R"("2.0")", R"("2.0")", true},
      {R"("2.0")", R"("2.0 ")", false},
      {R"("Direct")", R"("direct")", false},
      {"\"\xC3\xA9\"", "\"e\xCC\x81\"", false},  // no normalisation
      {R"("1")", "1", false},
      {"1", "1", true},
      {"1", "1.0", true},
      {"1", "1.5", false},
      {"-1", "18446744073709551615", false},
      {"18446744073709551615", "18446744073709551615", true},
      {"9007199254740993", "9007199254740992.0", false},
      {"true", "true", true},
      {"true", "1", false},
      {"null", "null", true},
      {"[1]", "[1]", false},
      {"{}", "{}", false},
  };
  for (const Case& c : cases) {
    const json a = json::parse(c.a);
    const json b = json::parse(c.b);
    EXPECT_EQ(values_equal(&a, &b), c.equal) << c.a << " vs " << c.b;
    // Every row is checked in both orders, so that values_equal is shown to be symmetric.
    EXPECT_EQ(values_equal(&b, &a), c.equal) << c.b << " vs " << c.a;
  }
  const json text("x");
  EXPECT_FALSE(values_equal(nullptr, &text));
  EXPECT_FALSE(values_equal(nullptr, nullptr));
}

// An absent "size" reads as 0. A non-negative integer is returned up to the uint64 maximum. A
// negative number, any float (even 10.0), a string or null gives nullopt.
TEST(SignedValues, SizeIsANonNegativeIntegerOrAbsent) {
  struct Case {
    const char* document;
    std::optional<std::uint64_t> size;
  };
  const Case cases[] = {
      {"{}", 0},
      {R"({"size":0})", 0},
      {R"({"size":1000})", 1000},
      {R"({"size":18446744073709551615})", std::numeric_limits<std::uint64_t>::max()},
      {R"({"size":-1})", std::nullopt},
      {R"({"size":10.0})", std::nullopt},
      {R"({"size":"10"})", std::nullopt},
      {R"({"size":null})", std::nullopt},
  };
  for (const Case& c : cases) {
    const json document = json::parse(c.document);
    EXPECT_EQ(signed_size(&document), c.size) << c.document;
  }
  // A null document is treated like one with no size.
  EXPECT_EQ(signed_size(nullptr), 0u);
}

}  // namespace
}  // namespace nimbet::updater
