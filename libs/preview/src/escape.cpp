#include "escape.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

// Most text has no byte to escape, so it is tested sixteen bytes at a time (one vector compare per
// special byte, in the compiler's portable vector types), then eight, instead of a table look-up
// per byte; the byte loop only runs over a block that holds a special byte.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

template <unsigned char... Specials>
bool clean16(const char* p) {
  Bytes16 bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  const auto hits = ((bytes == Specials) | ...);
  std::uint64_t halves[2];
  static_assert(sizeof hits == sizeof halves);
  std::memcpy(halves, &hits, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

// Nonzero exactly when some byte of `word` equals `c`.
constexpr std::uint64_t has_byte(std::uint64_t word, unsigned char c) {
  const std::uint64_t v = word ^ (kOnes * c);
  return (v - kOnes) & ~v & kHighs;
}

template <unsigned char... Specials>
bool clean8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (has_byte(word, Specials) | ...) == 0;
}

// The entity escapings (body and attribute text): `Specials` are the bytes of `classes` that
// become entities, and no byte there is percent-encoded.
template <unsigned char... Specials>
void append_entities(std::string& out, std::string_view text, const ByteClass& classes) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < size) {
    while (i + 16 <= size && clean16<Specials...>(data + i)) i += 16;
    if (i + 16 > size) {
      if (i + 8 <= size && clean8<Specials...>(data + i)) i += 8;
      // A tail shorter than a word: the text's last word covers it (testing again bytes known
      // to be safe, which is harmless).
      if (i < size && i + 8 > size && size >= 8 && clean8<Specials...>(data + size - 8)) break;
    }
    // The block that holds a special byte, or a tail in a text shorter than a word.
    const std::size_t stop = i + 16 < size ? i + 16 : size;
    for (; i < stop; ++i) {
      if (classes[static_cast<unsigned char>(data[i])] == kKeep) continue;
      out.append(data + run, i - run);
      out += entity(data[i], false);
      run = i + 1;
    }
  }
  out.append(data + run, size - run);
}

// The body entity of `c` ("&", "<" or ">"), written as one eight-byte store.
char* write_body_entity(char* out, char c) {
  const char* const entity = c == '&' ? "&amp;\0\0" : c == '<' ? "&lt;\0\0\0" : "&gt;\0\0\0";
  std::memcpy(out, entity, 8);
  return out + (c == '&' ? 5 : 4);
}

// Escapes the `size` (1 to 8) bytes held in the low end of `word`, whose higher bytes are zero.
// The lowest flag of has_byte is exact (a false flag only follows a true one), so it is where
// the first special byte lies.
char* write_body_word(char* out, std::uint64_t word, unsigned size) {
  while (true) {
    const std::uint64_t hits = has_byte(word, '&') | has_byte(word, '<') | has_byte(word, '>');
    std::memcpy(out, &word, sizeof word);
    if (hits == 0) return out + size;
    const unsigned at = static_cast<unsigned>(std::countr_zero(hits)) / 8;
    out = write_body_entity(out + at, static_cast<char>(word >> (8 * at)));
    if (at + 1 == size) return out;
    word >>= 8 * (at + 1);
    size -= at + 1;
  }
}

std::uint64_t load_word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

}  // namespace

char* detail::write_body_text_scanned(char* out, std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  if constexpr (std::endian::native != std::endian::little) {
    // The word tricks below read the first byte from the low end.
    for (; left != 0; --left, ++p) {
      if (kBody[static_cast<unsigned char>(*p)] == kKeep) {
        *out++ = *p;
      } else {
        out = write_body_entity(out, *p);
      }
    }
    return out;
  }
  // Sixteen bytes at a time: the block is stored whole, then the output moves past its clean
  // prefix and the entity of the first special byte.
  while (left >= 16) {
    Bytes16 bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    const auto hit_bytes = (bytes == '&') | (bytes == '<') | (bytes == '>');
    std::uint64_t hits[2];
    std::memcpy(hits, &hit_bytes, sizeof hits);
    std::memcpy(out, &bytes, sizeof bytes);
    if ((hits[0] | hits[1]) == 0) {
      out += 16;
      p += 16;
      left -= 16;
      continue;
    }
    const auto at = static_cast<std::size_t>(
        hits[0] != 0 ? std::countr_zero(hits[0]) / 8 : 8 + std::countr_zero(hits[1]) / 8);
    out = write_body_entity(out + at, p[at]);
    p += at + 1;
    left -= at + 1;
  }
  if (left >= 8) {
    out = write_body_word(out, load_word(p), 8);
    p += 8;
    left -= 8;
  }
  if (left == 0) return out;
  // Fewer than eight bytes left: gathered into one word with zeros above them, from the text's
  // last word when it has one, else from overlapping loads inside the text.
  const std::uint64_t word = text.size() >= 8 ? load_word(p + left - 8) >> (8 * (8 - left))
                                              : detail::gather_short(p, left);
  return write_body_word(out, word, static_cast<unsigned>(left));
}

void append_body_text(std::string& out, std::string_view text) {
  append_entities<'&', '<', '>'>(out, text, kBody);
}
void append_attribute_text(std::string& out, std::string_view text) {
  append_entities<'&', '<', '>', '"', '\''>(out, text, kAttribute);
}
void append_url(std::string& out, std::string_view url) { append_escaped(out, url, kUrl, true); }

}  // namespace nimbet::preview
