#include "nimbet/document/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace nimbet::document {
namespace {

TEST(Utf8, FindsTheFirstInvalidByte) {
  const struct {
    std::string_view text;
    std::optional<std::size_t> invalid_at;
  } cases[] = {
      {"", std::nullopt},
      {"plain ASCII that is longer than eight bytes", std::nullopt},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", std::nullopt},   // é € 😀
      {"\xF4\x8F\xBF\xBF", std::nullopt},                         // U+10FFFF
      {"\xED\x9F\xBF\xEE\x80\x80", std::nullopt},                 // around the surrogates
      {"abc\xC0\xAF", 3},                                         // overlong "/"
      {"\xE0\x80\xAF", 0},                                        // overlong in three bytes
      {"\xF0\x80\x80\xAF", 0},                                    // overlong in four bytes
      {"\xED\xA0\x80", 0},                                        // U+D800
      {"\xED\xBF\xBF", 0},                                        // U+DFFF
      {"\xF4\x90\x80\x80", 0},                                    // past U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"12345678\xE2\x82", 8},                                    // truncated at the end
      {"\xE2\x82x", 0},                                           // truncated in the middle
      {"\x80", 0},                                                // stray continuation
      {"\xFF", 0},
      {std::string_view("a\0b", 3), std::nullopt},               // NUL is valid
      // Past the 32- and 8-byte ASCII skips: the bad byte in the last lane of a block, and a
      // valid sequence straddling two blocks followed by a bad one.
      {"0123456789abcdef0123456789abcde\xFF", 31},
      {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde\xC3\xA9xyz\x80", 68},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(first_invalid_utf8(c.text), c.invalid_at);
  }
}

TEST(Utf8, ReadsNothingPastTheEndOfAnAsciiText) {
  // Buffers of exactly these sizes, so that a read past the end is caught by the sanitizers:
  // the ASCII skips must not leave the scan standing at the end with a byte still to decode.
  for (const std::size_t size : {1u, 8u, 31u, 32u, 40u, 64u, 96u}) {
    const std::vector<char> bytes(size, 'a');
    EXPECT_EQ(first_invalid_utf8(std::string_view(bytes.data(), bytes.size())), std::nullopt) << size;
  }
}

TEST(WhiteSpace, TrimsTheUnicodeWhiteSpaceSetOnly) {
  const struct {
    std::string_view text;
    std::string_view trimmed;
  } cases[] = {
      {" \t\n\v\f\rx\r\n", "x"},
      {"\xC2\x85\xC2\xA0x\xE1\x9A\x80", "x"},                     // U+0085 U+00A0 / U+1680
      {"\xE2\x80\x80\xE2\x80\x8Ax\xE2\x80\xA8\xE2\x80\xA9", "x"},  // U+2000 U+200A / U+2028 U+2029
      {"\xE2\x80\xAFx\xE2\x81\x9F\xE3\x80\x80", "x"},             // U+202F / U+205F U+3000
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero-width space is not
      {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},                          // nor is the byte-order mark
      {"\x1Cx\x1F", "\x1Cx\x1F"},                                  // nor ASCII separators
      {"a b", "a b"},
      {"   ", ""},
      {"\xA0x\xC2", "\xA0x\xC2"},                                  // broken bytes are kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
  }
}

}  // namespace
}  // namespace nimbet::document
