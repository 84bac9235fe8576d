/*
 * Sorts image destinations into remote and local, and turns a local one into the archive path it
 * names, so the package check can compare it with declared assets. Scheme matching ignores ASCII
 * case. Percent-decoding copies malformed escapes as written, and the decoded bytes are made valid
 * UTF-8 before they are returned.
 */
#include "nimbet/package/destinations.h"

#include <array>

#include "utf8.h"

namespace nimbet::package {
namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ascii_folded(std::string_view text, std::string_view lower_prefix) {
  if (text.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i)
    if (ascii_lower(text[i]) != lower_prefix[i]) return false;
  return true;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool is_non_local_image(std::string_view destination) noexcept {
  static constexpr std::array<std::string_view, 5> kOutside = {"http://", "https://", "data:",
                                                               "mailto:", "xmpp:"};
  for (const auto scheme : kOutside)
    if (starts_with_ascii_folded(destination, scheme)) return true;
  return false;
}

std::optional<std::string> open_url_to_path(std::string_view destination) {
  constexpr std::string_view kFileScheme = "file://";
  if (destination.starts_with(kFileScheme)) {
    if (destination.size() == kFileScheme.size()) return std::nullopt;
    destination.remove_prefix(kFileScheme.size());
  } else if (destination.empty()) {
    return std::nullopt;
  }
  // A query or fragment is dropped before decoding, so "a.png?v=2" and "a.png#top" both give
  // "a.png", while an encoded "%3F" survives as "?".
  destination = destination.substr(0, destination.find_first_of("?#"));

  std::string decoded;
  decoded.reserve(destination.size());
  for (std::size_t i = 0; i < destination.size(); ++i) {
    // An escape needs two hex digits after the percent sign; "%zz" or a trailing "%4" is copied as
    // written.
    if (destination[i] == '%' && i + 2 < destination.size()) {
      const int high = hex_value(destination[i + 1]);
      const int low = hex_value(destination[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += destination[i];
  }
  std::string path;
  append_lossy_utf8(path, decoded);
  return path;
}

}  // namespace nimbet::package
