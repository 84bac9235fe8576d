// UTF-8 helpers of the reader: lossy decoding of names and destinations, and the description of
// the first invalid sequence of a text that must be UTF-8.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nimbet::package {

// Appends `bytes` to `out`, replacing each maximal ill-formed subsequence by U+FFFD.
void append_lossy_utf8(std::string& out, std::string_view bytes);

// Nothing for valid UTF-8; otherwise where and how the first invalid sequence breaks it.
std::optional<std::string> describe_invalid_utf8(std::string_view bytes);

// `text` with each ASCII control character written as \xNN, so that a name or value quoted in an
// error message keeps the message on one line.
std::string escape_controls(std::string_view text);

}  // namespace nimbet::package
