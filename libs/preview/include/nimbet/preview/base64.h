// Base64 of RFC 4648: standard alphabet ("+" and "/"), padded with "=", no line breaks.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace nimbet::preview {

constexpr std::size_t base64_length(std::size_t bytes) noexcept { return (bytes + 2) / 3 * 4; }

// Appends the Base64 text of `bytes` to `out`.
void append_base64(std::string& out, std::span<const std::byte> bytes);

}  // namespace nimbet::preview
