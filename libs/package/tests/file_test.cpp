// The bounded reader of whole regular files that the preview and the package writer share. The
// refusals of special files under every name are in the page tests; here, the limit and errors.
#include <gtest/gtest.h>

#include <string>

#include "nimbet/package/file.h"

namespace nimbet::package {
namespace {

using Reason = FileRefusal::Reason;

TEST(RegularFile, ReadsOneBytePastTheLimitAtMostAndSaysWhy) {
  // Files under /proc report a size of 0 and then have content, which is how a file that grows
  // after it was measured looks; the read must stop just past the limit, not at the reported size.
  const auto whole = read_regular_file("/proc/self/status", 1u << 20);
  ASSERT_TRUE(whole);
  EXPECT_GT(whole->size(), 64u);
  const auto grown = read_regular_file("/proc/self/status", 64);
  ASSERT_FALSE(grown);
  EXPECT_EQ(grown.error().reason, Reason::Grew);

  const auto over = read_regular_file("/proc/self/exe", 16);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().reason, Reason::OverLimit);
  EXPECT_GT(over.error().size, 16u);

  const auto missing = read_regular_file("/nonexistent/x.md", 16);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().reason, Reason::System);
  EXPECT_EQ(missing.error().error, std::errc::no_such_file_or_directory);

  // The system would open "/proc/self/status" and ignore the rest.
  const auto nul = read_regular_file(std::string("/proc/self/status\0x", 19), 1u << 20);
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().error, std::errc::invalid_argument);

  const auto link = read_regular_file("/proc/self/exe", 1u << 30, FinalLink::Refuse);
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().error, std::errc::too_many_symbolic_link_levels);
}

}  // namespace
}  // namespace nimbet::package
