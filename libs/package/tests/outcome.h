// Test helper: the outcome of a package call as one comparable text, "ok" or the error's detail.
// Every error must carry the package prefix; the helper fails the test when one does not. Also
// the bytes of an entry or an asset as text, to compare them with what was stored.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include <tl/expected.hpp>

#include "nimbet/package/error.h"

namespace nimbet::package {

template <typename T>
std::string outcome(const tl::expected<T, std::string>& result) {
  if (result) return "ok";
  const std::string& error = result.error();
  EXPECT_TRUE(error.starts_with(kErrorPrefix)) << error;
  return error.starts_with(kErrorPrefix) ? error.substr(kErrorPrefix.size()) : error;
}

inline std::string as_text(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace nimbet::package
