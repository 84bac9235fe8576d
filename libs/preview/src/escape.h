// The three escapings of the page: body text, attribute text and URLs.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace nimbet::preview {

// "&", "<" and ">"; quotes stay as typed.
void append_body_text(std::string& out, std::string_view text);
// The same escaping written at `out`, which must have room for 5 * text.size() + 16 bytes (the
// bytes past the escaped text may be overwritten); returns the end of the escaped text.
[[gnu::always_inline]] inline char* write_body_text(char* out, std::string_view text);
// As body text, and the double quote and apostrophe too.
void append_attribute_text(std::string& out, std::string_view text);
// "&" and the apostrophe as entities; every byte outside the letters, digits and
// ! # $ % ( ) * + , - . / : ; = ? @ ^ _ ~ as "%" and two upper-case hex digits.
void append_url(std::string& out, std::string_view url);

namespace detail {

// Nonzero when some byte of `word` is "&", "<" or ">" ("<" and ">" differ only in the bit 0x02,
// so one test finds both).
constexpr std::uint64_t body_specials(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t amp = word ^ (kOnes * '&');
  const std::uint64_t angle = (word | (kOnes * 2)) ^ (kOnes * '>');
  return (((amp - kOnes) & ~amp) | ((angle - kOnes) & ~angle)) & (kOnes * 0x80);
}

// Any text: sixteen bytes at a time, and the entities.
char* write_body_text_scanned(char* out, std::string_view text);

using Block16 = unsigned char __attribute__((vector_size(16)));

// Whether the sixteen bytes at `p` hold none of the three, storing them at `out` when they do not.
inline bool copy_clean16(char* out, const char* p) {
  Block16 bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  const auto hits = (bytes == '&') | ((bytes | 2) == '>');
  std::uint64_t halves[2];
  static_assert(sizeof hits == sizeof halves);
  std::memcpy(halves, &hits, sizeof halves);
  if ((halves[0] | halves[1]) != 0) return false;
  std::memcpy(out, &bytes, sizeof bytes);
  return true;
}

// The 1 to 7 bytes at `p` gathered into the low end of one word (little-endian), zeros above: two
// half words that overlap, or the first, middle and last of three bytes or fewer.
inline std::uint64_t gather_short(const char* p, std::size_t size) {
  if (size >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + size - 4, sizeof last);
    return first | (std::uint64_t{last} << (8 * (size - 4)));
  }
  const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
  return byte(0) | byte(size / 2) << (8 * (size / 2)) | byte(size - 1) << (8 * (size - 1));
}

}  // namespace detail

// Most texts of a page are a few words between two inline marks and need no escaping: a few
// loads that may overlap tell, and the same bytes are stored, without a call. Texts that hold a
// byte to escape go to the scan.
[[gnu::always_inline]] inline char* write_body_text(char* out, std::string_view text) {
  const char* const p = text.data();
  const std::size_t size = text.size();
  if (size >= 16) {
    std::size_t at = 0;
    for (; at + 16 < size; at += 16)
      if (!detail::copy_clean16(out + at, p + at))
        return detail::write_body_text_scanned(out + at, text.substr(at));
    // The last sixteen bytes, overlapping what was stored.
    if (!detail::copy_clean16(out + size - 16, p + size - 16))
      return detail::write_body_text_scanned(out + at, text.substr(at));
    return out + size;
  }
  if (size >= 8) {
    std::uint64_t first, last;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&last, p + size - 8, sizeof last);
    if ((detail::body_specials(first) | detail::body_specials(last)) == 0) {
      std::memcpy(out, &first, sizeof first);
      std::memcpy(out + size - 8, &last, sizeof last);
      return out + size;
    }
  } else if (std::endian::native == std::endian::little && size != 0) {
    const std::uint64_t word = detail::gather_short(p, size);
    if (detail::body_specials(word) == 0) {
      std::memcpy(out, &word, sizeof word);
      return out + size;
    }
  } else if (size == 0) {
    return out;
  }
  return detail::write_body_text_scanned(out, text);
}

}  // namespace nimbet::preview
