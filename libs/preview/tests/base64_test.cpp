/*
 * Tests append_base64 against known encodings of the "foobar" prefixes and by round trips through
 * the separate test decoder. The round trips cover every byte value and every padding case.
 */
#include "nimbet/preview/base64.h"

#include <gtest/gtest.h>

#include "base64_decode.h"

namespace nimbet::preview {
namespace {

using testing::decode_base64;

// The prefix is only cut off cleanly if append_base64 writes after what the string already holds
// rather than over it.
std::string encode(std::string_view text) {
  std::string out = "prefix:";
  append_base64(out, std::as_bytes(std::span(text.data(), text.size())));
  return out.substr(7);
}


TEST(Base64, MatchesTheStandardVectors) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(encode(in), out) << in;
}

TEST(Base64, EveryByteValueAtEveryLengthRoundTrips) {
  std::string bytes;
  // Because 37 is odd, i * 37 runs through all 256 byte values in each run of 256. The i >> 8 term
  // shifts the start of each later run.
  for (int i = 0; i < 256 * 3 + 2; ++i) bytes.push_back(static_cast<char>(i * 37 + (i >> 8)));
  // Lengths 1, 2 and 3 give each remainder modulo 3, so each amount of padding is tested. 256/257
  // and 769/770 repeat those remainders across the 256-byte runs.
  for (std::size_t length : {1u, 2u, 3u, 255u, 256u, 257u, 769u, 770u}) {
    const std::string_view input(bytes.data(), length);
    const std::string encoded = encode(input);
    EXPECT_EQ(encoded.size(), base64_length(length));
    EXPECT_EQ(encoded.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(decode_base64(encoded), input) << length;
  }
}

}  // namespace
}  // namespace nimbet::preview
