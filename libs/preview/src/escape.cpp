#include "escape.h"

#include <array>
#include <cstdint>

namespace nimbet::preview {
namespace {

// What each byte becomes: 0 = itself, 1 = an entity, 2 = percent-encoded.
enum : std::uint8_t { kKeep = 0, kEntity = 1, kPercent = 2 };

using ByteClass = std::array<std::uint8_t, 256>;

constexpr ByteClass make_class(std::string_view entities, bool url) {
  ByteClass table{};
  if (url) {
    constexpr std::string_view kSafe = "!#$%()*+,-./:;=?@^_~";
    for (std::size_t c = 0; c < 256; ++c) {
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      table[c] = (alnum || kSafe.find(static_cast<char>(c)) != std::string_view::npos) ? kKeep
                                                                                       : kPercent;
    }
  }
  for (const char c : entities) table[static_cast<unsigned char>(c)] = kEntity;
  return table;
}

constexpr ByteClass kBody = make_class("&<>", false);
constexpr ByteClass kAttribute = make_class("&<>\"'", false);
constexpr ByteClass kUrl = make_class("&'", true);

std::string_view entity(char c, bool url) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    default: return url ? "&#x27;" : "&#39;";  // the apostrophe
  }
}

// Copies runs of bytes that stay as they are in one append each.
void append_escaped(std::string& out, std::string_view text, const ByteClass& classes, bool url) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::uint8_t what = classes[byte];
    if (what == kKeep) continue;
    out.append(text.data() + run, i - run);
    if (what == kEntity) {
      out += entity(text[i], url);
    } else {
      const char encoded[3] = {'%', kHex[byte >> 4], kHex[byte & 15]};
      out.append(encoded, 3);
    }
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

}  // namespace

void append_body_text(std::string& out, std::string_view text) {
  append_escaped(out, text, kBody, false);
}
void append_attribute_text(std::string& out, std::string_view text) {
  append_escaped(out, text, kAttribute, false);
}
void append_url(std::string& out, std::string_view url) { append_escaped(out, url, kUrl, true); }

}  // namespace nimbet::preview
