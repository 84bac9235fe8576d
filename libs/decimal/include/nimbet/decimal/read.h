// Decimal text to the nearest double or float, the same in every locale and on every C++ library.
// It stands in for std::from_chars on floating-point types, which Apple's C++ library does not
// offer on the macOS versions we ship for.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace nimbet::decimal {

enum class Format {
  General,  // digits, an optional fraction, an optional exponent ("1.5e-3")
  Fixed,    // digits and an optional fraction; an "e" ends the number
};

enum class Status {
  Ok,          // the value was stored
  Invalid,     // the text does not begin with a number; nothing was read
  OutOfRange,  // a number whose magnitude rounds to infinity, or from nonzero to zero
};

struct Reading {
  std::size_t length = 0;  // characters that form the number (also when out of range)
  Status status = Status::Invalid;
};

// Reads the longest number at the start of `text`: an optional "-", digits with an optional ".",
// at least one digit, and in the general format an exponent ("e" or "E", an optional sign,
// digits) when one is complete. The value is rounded to nearest, ties to even, exactly, whatever
// the number of digits. No "+", white space, "inf", "nan" or hexadecimal: those are Invalid.
// `value` is written only when the status is Ok. The contract is std::from_chars's, less infinity
// and NaN.
Reading read(std::string_view text, double& value, Format format = Format::General);
Reading read(std::string_view text, float& value, Format format = Format::General);

// The value when the whole text is one number in range, nothing otherwise.
std::optional<double> read_whole(std::string_view text, Format format = Format::General);

}  // namespace nimbet::decimal
