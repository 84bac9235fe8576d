// A packet diagram as its text declares it: fields of consecutive bits, each with a label.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::packet {

struct Field {
  std::uint32_t start = 0;  // first bit
  std::uint32_t end = 0;    // last bit, inclusive
  std::string label;

  friend bool operator==(const Field&, const Field&) = default;
};

struct Packet {
  std::string title;
  Accessibility accessibility;
  std::vector<Field> fields;  // in bit order, each starting right after the one before
};

// Bits drawn on one row.
inline constexpr std::uint32_t kBitsPerRow = 32;
// 2,048 rows of 32 bits is far beyond any real header, and keeps the drawing a few megabytes.
inline constexpr std::uint32_t kMaxBits = 2'048 * kBitsPerRow;
inline constexpr std::size_t kMaxFields = 5'000;

tl::expected<Packet, Failure> parse(std::string_view source);

// The part of `field` on each row it crosses, as fields of their own (same label).
std::vector<Field> row_pieces(const Field& field);

}  // namespace nimbet::mermaid::packet
