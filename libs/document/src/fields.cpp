#include <cstdint>
#include <limits>

#include "nimbet/decimal/read.h"
#include "nimbet/document/metadata.h"
#include "nimbet/document/text.h"

namespace nimbet::document {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = (text[i] >= 'A' && text[i] <= 'Z') ? static_cast<char>(text[i] + 32) : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// The decimal form, checked by hand because the standard parsers each accept more than the
// format allows (hexadecimal, "nan(...)", a leading "+" or none of those) and disagree on range
// errors. Returns the decimal exponent of the leading significant digit plus one (so the value lies
// in [10^(e-1), 10^e)), or nothing when the text is not a decimal number; `zero` is set when every
// digit is zero.
std::optional<std::int64_t> decimal_magnitude(std::string_view text, bool& zero) {
  constexpr std::int64_t kExponentCap = 1'000'000'000;  // far past any float, far from overflow
  std::size_t i = 0;
  std::int64_t integer_digits = 0;
  std::int64_t first_significant = -1;  // index among all mantissa digits
  std::int64_t digit_index = 0;
  const auto take_digits = [&] {
    const std::size_t from = i;
    for (; i < text.size() && is_digit(text[i]); ++i, ++digit_index)
      if (text[i] != '0' && first_significant < 0) first_significant = digit_index;
    return i - from;
  };
  const std::size_t before_point = take_digits();
  integer_digits = static_cast<std::int64_t>(before_point);
  std::size_t after_point = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    after_point = take_digits();
  }
  if (before_point == 0 && after_point == 0) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    for (; i < text.size() && is_digit(text[i]); ++i)
      exponent = std::min(kExponentCap, exponent * 10 + (text[i] - '0'));
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  zero = first_significant < 0;
  return zero ? 0 : exponent + integer_digits - first_significant;
}

// Removes one pair of enclosing double quotes, nothing more.
std::string_view unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

}  // namespace

std::optional<float> parse_font_size(std::string_view value) {
  bool negative = false;
  std::string_view unsigned_part = value;
  if (!unsigned_part.empty() && (unsigned_part[0] == '+' || unsigned_part[0] == '-')) {
    negative = unsigned_part[0] == '-';
    unsigned_part.remove_prefix(1);
  }
  const float sign = negative ? -1.0f : 1.0f;
  if (equals_ignoring_ascii_case(unsigned_part, "inf") ||
      equals_ignoring_ascii_case(unsigned_part, "infinity"))
    return sign * std::numeric_limits<float>::infinity();
  if (equals_ignoring_ascii_case(unsigned_part, "nan"))
    return negative ? -std::numeric_limits<float>::quiet_NaN()
                    : std::numeric_limits<float>::quiet_NaN();

  bool zero = false;
  const std::optional<std::int64_t> magnitude = decimal_magnitude(unsigned_part, zero);
  if (!magnitude) return std::nullopt;
  if (zero) return sign * 0.0f;
  float result = 0;
  const decimal::Reading reading = decimal::read(unsigned_part, result);
  if (reading.status == decimal::Status::OutOfRange)
    return *magnitude > 0 ? sign * std::numeric_limits<float>::infinity() : sign * 0.0f;
  if (reading.status != decimal::Status::Ok || reading.length != unsigned_part.size())
    return std::nullopt;  // cannot happen after the check above; refuse rather than guess
  return sign * result;
}

DocumentMetadata read_frontmatter_fields(std::string_view block) {
  DocumentMetadata metadata;
  while (!block.empty()) {
    const std::size_t newline = block.find('\n');
    std::string_view line = block.substr(0, newline);
    block.remove_prefix(newline == std::string_view::npos ? block.size() : newline + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);

    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = trim_white_space(line.substr(0, colon));
    const std::string_view value = unquote(trim_white_space(line.substr(colon + 1)));
    if (key.empty()) continue;

    if (key == "comment") {
      if (auto comment = parse_comment_tag(value)) metadata.comments.push_back(std::move(*comment));
    } else if (key == "revision") {
      if (auto revision = parse_revision_tag(value))
        metadata.revisions.push_back(std::move(*revision));
    } else if (key == "revision_v2") {
      if (auto revision = parse_revision_v2_tag(value))
        metadata.revisions.push_back(std::move(*revision));
    } else if (key == "font_family" && !value.empty()) {
      metadata.font_family = std::string(value);
    } else if (key == "base_font_size") {
      metadata.base_font_size = parse_font_size(value);
    } else {
      metadata.extra_fields.emplace_back(key, value);
    }
  }
  return metadata;
}

}  // namespace nimbet::document
