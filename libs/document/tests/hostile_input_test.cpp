// Inputs built to be slow or to break bounds: each must finish (the CTest timeout catches a hang)
// and keep the body a suffix of the input.
#include <gtest/gtest.h>

#include "nimbet/document/frontmatter.h"

namespace nimbet::document {
namespace {

// Reserving first builds each large input in one allocation.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A body_offset of 0 means no block was found and the body is the whole text.
TEST(HostileInput, LargeAndOddDocumentsSplitCorrectly) {
  constexpr std::size_t kEightMiB = 8 * 1024 * 1024;
  // Lines such as "--- " and "----" start with a hyphen, so each one reaches is_closing_line and
  // none closes.
  const struct {
    const char* name;
    std::string text;
    std::size_t body_offset;
  } cases[] = {
      {"one very long line in the block", "---\nk: " + std::string(kEightMiB, 'x') + "\n---\nb",
       4 + 3 + kEightMiB + 1 + 4},
      {"100,000 lines in the block", "---\n" + repeat("key: value\n", 100'000) + "---\nb",
       4 + 11 * 100'000 + 4},
      {"8 MiB opening line and no closing line", "---\n" + repeat("k: v|\\|x\n", kEightMiB / 9),
       0},
      {"8 MiB of hyphens that never close", "---\n" + repeat("--- \n----\n", kEightMiB / 10), 0},
      {"NUL bytes", std::string("---\nk\0: v\0\n---\n\0", 17), 15},
      {"review values of 1 MiB of bars and backslashes",
       "---\nrevision: 1|inserted|" + repeat("\\|", 1 << 19) + "\ncomment: 2|" +
           repeat("|", 1 << 20) + "\n---\n",
       4 + 21 + (1 << 20) + 1 + 11 + (1 << 20) + 1 + 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [metadata, body] = split_frontmatter(c.text);
    // The first offset is 4 for the opening line, 3 for "k: ", the long line, 1 for its line feed
    // and 4 for the closing line. Each of the 100,000 lines adds 11 bytes, and in the NUL case 4 +
    // 7 + 4 = 15.
    EXPECT_EQ(static_cast<std::size_t>(body.data() - c.text.data()), c.body_offset);
    EXPECT_EQ(body.data() + body.size(), c.text.data() + c.text.size());
  }
}

// The strings are built with explicit lengths, since a C string would end at the first NUL.
TEST(HostileInput, NulBytesAreOrdinaryCharacters) {
  const std::string text("---\nk\0ey: v\0al\n---\n", 19);
  const auto [metadata, body] = split_frontmatter(text);
  ASSERT_EQ(metadata.extra_fields.size(), 1u);
  EXPECT_EQ(metadata.extra_fields[0].first, std::string("k\0ey", 4));
  EXPECT_EQ(metadata.extra_fields[0].second, std::string("v\0al", 4));
}

}  // namespace
}  // namespace nimbet::document
