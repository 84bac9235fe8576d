// Decimal to binary floating point with correct rounding. Short numbers in the exact range take
// Clinger's fast path (one exact operation, one rounding). Everything else starts from a close
// guess and moves it one step at a time until the exact value lies between the guess's two
// rounding midpoints, each comparison made in integers (Clinger's AlgorithmR, with the
// comparison done by a small big-integer type instead of his floating-point error bounds).
#include "nimbet/decimal/read.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace nimbet::decimal {
namespace {

// Significant digits kept. Every double and every midpoint between two doubles has at most 767
// significant digits, so beyond 780 the dropped digits can only matter through whether one of
// them is nonzero, which a final "1" keeps.
constexpr std::size_t kKeptDigits = 780;
// Exponents are clamped here while they are read: far beyond any finite or nonzero result, and
// far from overflowing the 64-bit sums made with them.
constexpr std::int64_t kExponentClamp = 100'000;

template <typename T>
struct Traits;

template <>
struct Traits<double> {
  static constexpr int kPrecision = 53;        // bits of the significand, the hidden one included
  static constexpr int kMinExponent = -1074;   // of the lowest bit of the smallest subnormal
  static constexpr int kExactPowerOfTen = 22;  // largest power of ten that a double holds exactly
  static constexpr std::int64_t kOverflowMagnitude = 310;   // 10^309 > the largest double
  static constexpr std::int64_t kUnderflowMagnitude = -324;  // 10^-324 < half the smallest
};

template <>
struct Traits<float> {
  static constexpr int kPrecision = 24;
  static constexpr int kMinExponent = -149;
  static constexpr int kExactPowerOfTen = 10;
  static constexpr std::int64_t kOverflowMagnitude = 40;
  static constexpr std::int64_t kUnderflowMagnitude = -46;
};

// The number as read: value = digits (without leading or trailing zeros) * 10^exponent.
struct Decimal {
  bool negative = false;
  std::string digits;
  std::int64_t exponent = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Scans the syntax and collects the significant digits; 0 when no number begins the text.
std::size_t scan(std::string_view text, Format format, Decimal& out) {
  std::size_t at = 0;
  if (at < text.size() && text[at] == '-') {
    out.negative = true;
    ++at;
  }
  std::size_t mantissa_digits = 0;
  std::int64_t fraction_digits = 0;
  bool dropped_nonzero = false;
  const auto take = [&](char c) {
    ++mantissa_digits;
    if (out.digits.empty() && c == '0') return;
    if (out.digits.size() < kKeptDigits) {
      out.digits.push_back(c);
    } else {
      if (c != '0') dropped_nonzero = true;
      ++out.exponent;
    }
  };
  for (; at < text.size() && is_digit(text[at]); ++at) take(text[at]);
  if (at < text.size() && text[at] == '.') {
    ++at;
    for (; at < text.size() && is_digit(text[at]); ++at) {
      take(text[at]);
      ++fraction_digits;
    }
  }
  if (mantissa_digits == 0) return 0;
  out.exponent -= fraction_digits;

  if (format == Format::General && at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exponent_at = at + 1;
    bool exponent_negative = false;
    if (exponent_at < text.size() && (text[exponent_at] == '+' || text[exponent_at] == '-')) {
      exponent_negative = text[exponent_at] == '-';
      ++exponent_at;
    }
    if (exponent_at < text.size() && is_digit(text[exponent_at])) {
      std::int64_t written = 0;
      for (; exponent_at < text.size() && is_digit(text[exponent_at]); ++exponent_at)
        written = std::min<std::int64_t>(written * 10 + (text[exponent_at] - '0'), kExponentClamp);
      out.exponent += exponent_negative ? -written : written;
      at = exponent_at;
    }
  }

  if (dropped_nonzero) {
    out.digits.push_back('1');
    --out.exponent;
  }
  while (!out.digits.empty() && out.digits.back() == '0') {
    out.digits.pop_back();
    ++out.exponent;
  }
  return at;
}

// Unsigned integer of any size, little-endian 32-bit limbs: just what the comparisons need.
class BigInteger {
 public:
  explicit BigInteger(std::uint64_t value) {
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<std::uint32_t>(value));
  }

  static BigInteger from_digits(std::string_view digits) {
    BigInteger out(0);
    for (std::size_t at = 0; at < digits.size();) {
      const std::size_t chunk = std::min<std::size_t>(9, digits.size() - at);
      std::uint32_t part = 0, scale = 1;
      for (std::size_t i = 0; i < chunk; ++i, ++at) {
        part = part * 10 + static_cast<std::uint32_t>(digits[at] - '0');
        scale *= 10;
      }
      out.multiply_add(scale, part);
    }
    return out;
  }

  void multiply_by_power_of_five(std::int64_t power) {
    constexpr std::uint32_t kFiveToThe13 = 1'220'703'125;
    for (; power >= 13; power -= 13) multiply_add(kFiveToThe13, 0);
    std::uint32_t rest = 1;
    for (; power > 0; --power) rest *= 5;
    multiply_add(rest, 0);
  }

  void shift_left(std::int64_t bits) {
    if (limbs_.empty() || bits == 0) return;
    const auto whole = static_cast<std::size_t>(bits / 32);
    const auto part = static_cast<unsigned>(bits % 32);
    if (part != 0) {
      std::uint32_t carry = 0;
      for (std::uint32_t& limb : limbs_) {
        const std::uint32_t next_carry = limb >> (32 - part);
        limb = (limb << part) | carry;
        carry = next_carry;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
    limbs_.insert(limbs_.begin(), whole, 0);
  }

  friend int compare(const BigInteger& a, const BigInteger& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;)
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    return 0;
  }

 private:
  void multiply_add(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  std::vector<std::uint32_t> limbs_;  // no high zero limb, so sizes compare magnitudes
};

// Sign of digits * 10^exponent - significand * 2^binary_exponent, all exactly.
int compare_exactly(const Decimal& number, std::uint64_t significand, std::int64_t binary_exponent) {
  BigInteger left = BigInteger::from_digits(number.digits);
  BigInteger right(significand);
  // 10^e = 5^e * 2^e: the fives go to the side where they stay whole, then the twos even out.
  std::int64_t left_twos = 0, right_twos = binary_exponent;
  if (number.exponent >= 0) {
    left.multiply_by_power_of_five(number.exponent);
    left_twos = number.exponent;
  } else {
    right.multiply_by_power_of_five(-number.exponent);
    right_twos -= number.exponent;
  }
  const std::int64_t common = std::min(left_twos, right_twos);
  left.shift_left(left_twos - common);
  right.shift_left(right_twos - common);
  return compare(left, right);
}

// A guess within a few units in the last place, from the first 19 digits.
template <typename T>
T guess(const Decimal& number) {
  const std::size_t used = std::min<std::size_t>(number.digits.size(), 19);
  std::uint64_t leading = 0;
  for (std::size_t i = 0; i < used; ++i) leading = leading * 10 + static_cast<std::uint64_t>(number.digits[i] - '0');
  std::int64_t exponent = number.exponent + static_cast<std::int64_t>(number.digits.size() - used);
  double value = static_cast<double>(leading);
  // Powers of ten below 10^-300 would lose digits to underflow before the product is formed.
  if (exponent < -300) {
    value *= 1e-300;
    exponent += 300;
  }
  value *= std::pow(10.0, static_cast<double>(exponent));
  // Checked before narrowing: a double beyond the float range has no float value to convert to.
  if (!(value < static_cast<double>(std::numeric_limits<T>::max()))) return std::numeric_limits<T>::max();
  const T out = static_cast<T>(value);
  if (out == 0) return std::numeric_limits<T>::denorm_min();
  return out;
}

// Positive `value` as significand * 2^exponent, the significand below 2^precision.
template <typename T>
void decompose(T value, std::uint64_t& significand, std::int64_t& exponent) {
  int binary = 0;
  const T fraction = std::frexp(value, &binary);
  significand = static_cast<std::uint64_t>(std::ldexp(fraction, Traits<T>::kPrecision));
  exponent = binary - Traits<T>::kPrecision;
  if (exponent < Traits<T>::kMinExponent) {
    significand >>= Traits<T>::kMinExponent - exponent;  // exact: the value is a subnormal
    exponent = Traits<T>::kMinExponent;
  }
}

// The nearest T to a positive number, ties to even; infinity or zero when out of range.
template <typename T>
T nearest(const Decimal& number) {
  constexpr T kInfinity = std::numeric_limits<T>::infinity();
  const std::int64_t magnitude = number.exponent + static_cast<std::int64_t>(number.digits.size());
  if (magnitude > Traits<T>::kOverflowMagnitude) return kInfinity;
  if (magnitude < Traits<T>::kUnderflowMagnitude) return 0;

  if (number.digits.size() <= 19) {
    std::uint64_t whole = 0;
    for (char c : number.digits) whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
    const bool exact_significand = whole <= (std::uint64_t{1} << Traits<T>::kPrecision);
    if (exact_significand && std::abs(number.exponent) <= Traits<T>::kExactPowerOfTen) {
      T power = 1;
      for (std::int64_t i = 0; i < std::abs(number.exponent); ++i) power *= 10;
      const T value = static_cast<T>(whole);
      return number.exponent >= 0 ? value * power : value / power;
    }
  }

  T candidate = guess<T>(number);
  for (;;) {
    std::uint64_t significand = 0;
    std::int64_t exponent = 0;
    decompose(candidate, significand, exponent);
    const bool even = significand % 2 == 0;

    const int above = compare_exactly(number, 2 * significand + 1, exponent - 1);
    if (above > 0) {
      candidate = std::nextafter(candidate, kInfinity);
      if (candidate == kInfinity) return kInfinity;
      continue;
    }
    if (above == 0) return even ? candidate : std::nextafter(candidate, kInfinity);

    // Below the lowest normal binade's bottom the gap beneath is half the gap above.
    const bool narrower_below = significand == (std::uint64_t{1} << (Traits<T>::kPrecision - 1)) &&
                                exponent > Traits<T>::kMinExponent;
    const int below = narrower_below ? compare_exactly(number, 4 * significand - 1, exponent - 2)
                                     : compare_exactly(number, 2 * significand - 1, exponent - 1);
    if (below < 0) {
      candidate = std::nextafter(candidate, T{0});
      if (candidate == 0) return 0;
      continue;
    }
    if (below == 0) return even ? candidate : std::nextafter(candidate, T{0});
    return candidate;
  }
}

template <typename T>
Reading read_as(std::string_view text, T& value, Format format) {
  Decimal number;
  const std::size_t length = scan(text, format, number);
  if (length == 0) return {0, Status::Invalid};
  if (number.digits.empty()) {
    value = number.negative ? -T{0} : T{0};
    return {length, Status::Ok};
  }
  const T magnitude = nearest<T>(number);
  if (magnitude == 0 || magnitude == std::numeric_limits<T>::infinity()) return {length, Status::OutOfRange};
  value = number.negative ? -magnitude : magnitude;
  return {length, Status::Ok};
}

}  // namespace

Reading read(std::string_view text, double& value, Format format) { return read_as(text, value, format); }

Reading read(std::string_view text, float& value, Format format) { return read_as(text, value, format); }

std::optional<double> read_whole(std::string_view text, Format format) {
  double value = 0;
  const Reading reading = read(text, value, format);
  if (reading.status != Status::Ok || reading.length != text.size()) return std::nullopt;
  return value;
}

}  // namespace nimbet::decimal
