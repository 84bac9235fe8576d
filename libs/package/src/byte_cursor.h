// A consuming little-endian reader over untrusted bytes. Every read is bounds-checked; a read past
// the end yields zeros and marks the cursor failed, so a caller checks ok() once after a record
// instead of after every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace nimbet::package {

class ByteCursor {
 public:
  explicit ByteCursor(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

  bool ok() const noexcept { return ok_; }
  std::size_t remaining() const noexcept { return bytes_.size(); }

  std::uint16_t u16() noexcept { return static_cast<std::uint16_t>(little_endian(2)); }
  std::uint32_t u32() noexcept { return static_cast<std::uint32_t>(little_endian(4)); }
  std::uint64_t u64() noexcept { return little_endian(8); }

  // The next `count` bytes, or an empty span (and a failed cursor) when fewer remain.
  std::span<const std::uint8_t> take(std::size_t count) noexcept {
    if (count > bytes_.size()) {
      fail();
      return {};
    }
    const auto taken = bytes_.first(count);
    bytes_ = bytes_.subspan(count);
    return taken;
  }

  void skip(std::size_t count) noexcept { take(count); }

 private:
  std::uint64_t little_endian(std::size_t width) noexcept {
    const auto field = take(width);
    std::uint64_t value = 0;
    for (std::size_t i = field.size(); i > 0; --i) value = (value << 8) | field[i - 1];
    return value;
  }

  void fail() noexcept {
    ok_ = false;
    bytes_ = {};
  }

  std::span<const std::uint8_t> bytes_;
  bool ok_ = true;
};

}  // namespace nimbet::package
