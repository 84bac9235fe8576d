/*
 * Tests for the two helpers that sort link and image destinations. is_non_local_image decides
 * whether a destination points outside the package. open_url_to_path turns a destination into a
 * package path, or into nothing.
 */
#include <gtest/gtest.h>

#include "nimbet/package/destinations.h"

namespace nimbet::package {
namespace {

TEST(IsNonLocalImage, KnowsOnlyWebDataMailAndChatSchemes) {
  for (const char* outside : {"http://x/a.png", "HTTPS://x/a.png", "Data:image/png;base64,AA",
                              "mailto:a@b", "XMPP:a@b", "https://"}) {
    EXPECT_TRUE(is_non_local_image(outside)) << outside;
  }
  // Other schemes, a malformed "http:/", a bare word without a colon, and plain relative or
  // absolute paths all stay local.
  for (const char* local : {"", "ftp://x/a.png", "file://assets/a.png", "assets/a.png", "http:/x",
                            "https", "/assets/a.png", "javascript:x"}) {
    EXPECT_FALSE(is_non_local_image(local)) << local;
  }
}

TEST(OpenUrlToPath, CutsDecodesAndOtherwiseKeepsTheDestination) {
  const struct {
    std::string_view destination;
    std::optional<std::string> path;
  } cases[] = {
      {"assets/logo.png", "assets/logo.png"},
      {"assets/logo.png?raw=1", "assets/logo.png"},
      {"assets/logo.png#x", "assets/logo.png"},
      {"file://assets/logo.png", "assets/logo.png"},
      {"assets/logo%2Epng", "assets/logo.png"},
      {"assets/my%20logo.png", "assets/my logo.png"},
      {"./assets/logo.png", "./assets/logo.png"},
      {"/assets/logo.png", "/assets/logo.png"},
      {"FILE://assets/logo.png", "FILE://assets/logo.png"},
      {"a%zz.png", "a%zz.png"},
      {"a.png%", "a.png%"},
      {"a%4", "a%4"},
      {"a%4?x=%41", "a%4"},  // decoding sees only the cut text
      {"%C3", "\xEF\xBF\xBD"},
      {"%C3%BC", "\xC3\xBC"},
      {"a+b.png", "a+b.png"},
      {"a.png?x#y", "a.png"},
      {"a.png#y?x", "a.png"},
      {"#top", ""},
      {"file://#top", ""},
      {"", std::nullopt},
      {"file://", std::nullopt},
      {"%2e%2e/x", "../x"},  // decoded, never normalised: safe_path refuses it later
  };
  for (const auto& c : cases) {
    EXPECT_EQ(open_url_to_path(c.destination), c.path) << c.destination;
  }
}

}  // namespace
}  // namespace nimbet::package
