/*
 * Implements the reader's UTF-8 helpers on top of document::first_invalid_utf8: lossy conversion,
 * a description of the first bad sequence, and control-character escaping. The first two share
 * ill_formed_length, which decides how many bytes one replacement character covers.
 */
#include "utf8.h"

#include <cstddef>

#include "nimbet/document/text.h"

namespace nimbet::package {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How many bytes at `at` form a prefix of some well-formed sequence (at least 1): the bytes that
// one U+FFFD replaces. `complete` tells whether the prefix was cut short by the end of the text.
std::size_t ill_formed_length(std::string_view bytes, std::size_t at, bool& cut_by_end) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  std::size_t needed = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  cut_by_end = false;
  std::size_t length = 1;
  for (std::size_t i = 0; i < needed; ++i, ++length) {
    if (at + length >= bytes.size()) {
      cut_by_end = needed > 0;
      break;
    }
    const unsigned char next = byte(at + length);
    if (next < low || next > high) break;
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

}  // namespace

void append_lossy_utf8(std::string& out, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto bad = document::first_invalid_utf8(bytes);
    if (!bad) {
      out += bytes;
      return;
    }
    out += bytes.substr(0, *bad);
    bool cut_by_end = false;
    const std::size_t length = ill_formed_length(bytes, *bad, cut_by_end);
    out += kReplacement;
    // Each round resumes after the bytes just replaced, so the text always shrinks and the loop
    // ends.
    bytes.remove_prefix(*bad + length);
  }
}

std::optional<std::string> describe_invalid_utf8(std::string_view bytes) {
  const auto bad = document::first_invalid_utf8(bytes);
  if (!bad) return std::nullopt;
  bool cut_by_end = false;
  const std::size_t length = ill_formed_length(bytes, *bad, cut_by_end);
  // A sequence cut by the end gets no length, e.g. "incomplete UTF-8 sequence at byte 5";
  // otherwise the text reads like "invalid UTF-8 sequence of 1 byte at byte 0".
  if (cut_by_end) return "incomplete UTF-8 sequence at byte " + std::to_string(*bad);
  return "invalid UTF-8 sequence of " + std::to_string(length) + (length == 1 ? " byte" : " bytes") +
         " at byte " + std::to_string(*bad);
}

std::string escape_controls(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A line feed becomes \x0A and DEL becomes \x7F; bytes 0x80 and up pass unchanged.
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace nimbet::package
