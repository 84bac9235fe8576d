/*
 * Validates UTF-8 and trims a fixed set of white-space code points, both built on one strict
 * decoder that reports length 0 for any malformed sequence. first_invalid_utf8 scans forward,
 * skipping ASCII runs in 32- or 8-byte blocks and decoding one code point at a time elsewhere.
 * trim_white_space decodes from each end and stops at the first code point that is invalid or not
 * white space, so broken bytes at either edge are kept.
 */
#include "nimbet/document/text.h"

#include <cstdint>
#include <cstring>

namespace nimbet::document {
namespace {

// A byte is ASCII exactly when its top bit is clear, so one AND with this mask tests eight bytes
// at once.
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

struct Decoded {
  char32_t code_point;
  std::size_t length;  // 0 when the bytes at the position are not valid UTF-8
};

// Decodes one code point at `at`, refusing overlong forms, surrogates and values past U+10FFFF.
Decoded decode(std::string_view text, std::size_t at) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const auto continuation = [&](std::size_t i) {
    return at + i < text.size() && (byte(i) & 0xC0) == 0x80;
  };
  // byte(0) is read without a bounds check, so callers must pass at < text.size(); lead bytes 0xC0
  // and 0xC1 fall through to the failure.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  if (lead >= 0xC2 && lead <= 0xDF) {
    if (!continuation(1)) return {0, 0};
    return {static_cast<char32_t>(((lead & 0x1F) << 6) | (byte(1) & 0x3F)), 2};
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return {0, 0};
    const char32_t cp = ((lead & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 0};
    return {cp, 3};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return {0, 0};
    const char32_t cp = ((lead & 0x07) << 18) | ((byte(1) & 0x3F) << 12) |
                        ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    // F4 90 80 80 builds 0x100000 | 0x10000 = 0x110000 and is refused here, while F4 8F BF BF
    // gives exactly 0x10FFFF.
    if (cp < 0x10000 || cp > 0x10FFFF) return {0, 0};
    return {cp, 4};
  }
  return {0, 0};
}

}  // namespace

// Returns the offset of the lead byte of the first malformed sequence, or nullopt for valid or
// empty text. Example: 31 ASCII bytes then FF fail the 32-byte test at 0 and pass 8-byte tests at
// 0, 8 and 16. The test fails at 24, and single decoding then stops at 31.
std::optional<std::size_t> first_invalid_utf8(std::string_view text) noexcept {
  std::size_t at = 0;
  while (at < text.size()) {
    // Documents are mostly ASCII: skip thirty-two such bytes at a time, or else eight.
    if (text.size() - at >= 32) {
      std::uint64_t words[4];
      std::memcpy(words, text.data() + at, sizeof words);
      if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) == 0) {
        at += 32;
        continue;
      }
    }
    if (text.size() - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + at, sizeof word);
      if ((word & kHighBits) == 0) {
        at += 8;
        continue;
      }
    }
    const Decoded decoded = decode(text, at);
    if (decoded.length == 0) return at;
    at += decoded.length;
  }
  return std::nullopt;
}

// Zero-width space, the byte-order mark and the ASCII separators 0x1C to 0x1F are not in the set.
bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Looks at one code point only, returning its byte length if it is valid white space and 0
// otherwise.
std::size_t white_space_prefix_length(std::string_view text) noexcept {
  if (text.empty()) return 0;
  const Decoded decoded = decode(text, 0);
  return decoded.length != 0 && is_white_space(decoded.code_point) ? decoded.length : 0;
}

std::string_view trim_white_space(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded decoded = decode(text, begin);
    if (decoded.length == 0 || !is_white_space(decoded.code_point)) break;
    begin += decoded.length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the lead byte of the last code point (at most four bytes back).
    std::size_t lead = end - 1;
    // lead > begin keeps the walk out of the already trimmed front, and end − lead < 4 limits it
    // to three continuation bytes.
    while (lead > begin && end - lead < 4 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
      --lead;
    // Decoding a view cut at end stops a sequence from using bytes past the current end. A length
    // other than end − lead means stray or truncated bytes, which end the trim.
    const Decoded decoded = decode(text.substr(0, end), lead);
    if (decoded.length != end - lead || !is_white_space(decoded.code_point)) break;
    end = lead;
  }
  return text.substr(begin, end - begin);
}

}  // namespace nimbet::document
