// Text helpers shared by everything that reads a document: UTF-8 validation and the white space
// of the document format (the Unicode White_Space set).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace nimbet::document {

// Where the first byte that breaks UTF-8 stands, or nothing when the whole text is valid. Overlong
// forms, encoded surrogates (U+D800 to U+DFFF), values above U+10FFFF and truncated sequences are
// all invalid.
std::optional<std::size_t> first_invalid_utf8(std::string_view text) noexcept;
inline bool is_valid_utf8(std::string_view text) noexcept {
  return !first_invalid_utf8(text).has_value();
}

// Tab, line feed, vertical tab, form feed, carriage return, space, U+0085, U+00A0, U+1680,
// U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool is_white_space(char32_t code_point) noexcept;

// The byte length of the white space character that begins `text`, or 0 when it begins with
// anything else.
std::size_t white_space_prefix_length(std::string_view text) noexcept;

// The text without the white space at both ends. Bytes that are not valid UTF-8 are never white
// space, so on any input the result is a view into `text`.
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace nimbet::document
