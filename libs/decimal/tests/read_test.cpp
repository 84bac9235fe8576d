#include "nimbet/decimal/read.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace nimbet::decimal {
namespace {

TEST(DecimalRead, TakesTheLongestNumberAtTheStart) {
  struct Case {
    std::string_view text;
    Format format;
    std::size_t length;
    double value;
  };
  const Case cases[] = {
      {"42", Format::General, 2, 42},
      {"1e3", Format::General, 3, 1000},
      {"1E3", Format::General, 3, 1000},
      {"1.5e+3", Format::General, 6, 1500},
      {"25e-2px", Format::General, 5, 0.25},
      {".5", Format::General, 2, 0.5},
      {"-.5", Format::General, 3, -0.5},
      {"1.", Format::General, 2, 1},
      {"007.50", Format::General, 6, 7.5},
      {"0.000", Format::General, 5, 0},
      // An exponent that is not complete is not part of the number.
      {"1e", Format::General, 1, 1},
      {"1e+", Format::General, 1, 1},
      {"2e-x", Format::General, 1, 2},
      {"1.5e3", Format::Fixed, 3, 1.5},
      {"12.25.5", Format::Fixed, 5, 12.25},
      {"0x1p3", Format::General, 1, 0},
      {"3 4", Format::General, 1, 3},
  };
  for (const Case& c : cases) {
    double value = -99;
    const Reading reading = read(c.text, value, c.format);
    EXPECT_EQ(reading.status, Status::Ok) << c.text;
    EXPECT_EQ(reading.length, c.length) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(DecimalRead, RefusesWhatIsNotADecimalNumberAndLeavesTheValue) {
  for (std::string_view text : {"", "-", ".", "-.", "+1", " 1", "e5", "inf", "-infinity", "nan", "NaN",
                                "\xd9\xa3"}) {
    double value = -99;
    const Reading reading = read(text, value);
    EXPECT_EQ(reading.status, Status::Invalid) << text;
    EXPECT_EQ(reading.length, 0u) << text;
    EXPECT_EQ(value, -99) << text;
  }
}

TEST(DecimalRead, KeepsTheSignOfZero) {
  double value = 1;
  EXPECT_EQ(read("-0", value).status, Status::Ok);
  EXPECT_TRUE(value == 0 && std::signbit(value));
  EXPECT_EQ(read("-0.0e999999999999999999", value).status, Status::Ok);
  EXPECT_TRUE(value == 0 && std::signbit(value));
}

TEST(DecimalRead, RoundsExactlyToNearestWithTiesToEven) {
  struct Case {
    std::string_view text;
    std::uint64_t bits;
  };
  const Case cases[] = {
      {"9007199254740993", 0x4340000000000000},  // 2^53 + 1: a tie, down to the even 2^53
      {"9007199254740995", 0x4340000000000002},  // 2^53 + 3: a tie, up to the even 2^53 + 4
      // One digit past a tie, far beyond the first 19 digits, decides it upwards.
      {"9007199254740993.00000000000000000000000000000000000000000001", 0x4340000000000001},
      {"0.1", 0x3fb999999999999a},
      {"2.2250738585072011e-308", 0x000fffffffffffff},  // largest subnormal
      {"2.2250738585072014e-308", 0x0010000000000000},  // smallest normal
      {"4.9406564584124654e-324", 0x0000000000000001},  // smallest subnormal
      {"2.4703282292062328e-324", 0x0000000000000001},  // just above half of it
      {"1.7976931348623157e308", 0x7fefffffffffffff},
      {"1.7976931348623158079e308", 0x7fefffffffffffff},  // just below the tie with 2^1024
      {"123456789012345678901234567890e-20", 0x41d26580b487e6b7},
  };
  for (const Case& c : cases) {
    double value = 0;
    ASSERT_EQ(read(c.text, value).status, Status::Ok) << c.text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), c.bits) << c.text;
  }
  // A tie whose deciding digit lies past the digits kept: only its trace lifts it upwards.
  const std::string past_the_kept_digits = "9007199254740993." + std::string(800, '0') + "1";
  double value = 0;
  ASSERT_EQ(read(past_the_kept_digits, value).status, Status::Ok);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(value), 0x4340000000000001u);
  ASSERT_EQ(read(past_the_kept_digits.substr(0, 700), value).status, Status::Ok);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(value), 0x4340000000000000u);
}

TEST(DecimalRead, ReportsMagnitudesBeyondTheRangeWithTheirLength) {
  struct Case {
    std::string_view text;
    bool as_float;
  };
  const Case cases[] = {
      {"1e400", false},
      {"-1e400", false},
      {"1e-400", false},
      {"2.4703282292062327e-324", false},  // just below half the smallest subnormal
      {"1.7976931348623158080e308", false},  // the tie with 2^1024 goes to infinity
      {"1e99999999999999999999", false},
      {"3.4028236e38", true},
      {"1e-46", true},
      {"1e-310", true},
  };
  for (const Case& c : cases) {
    double wide = -99;
    float narrow = -99;
    const Reading reading = c.as_float ? read(c.text, narrow) : read(c.text, wide);
    EXPECT_EQ(reading.status, Status::OutOfRange) << c.text;
    EXPECT_EQ(reading.length, c.text.size()) << c.text;
    EXPECT_EQ(wide, -99) << c.text;
    EXPECT_EQ(narrow, -99) << c.text;
  }
}

TEST(DecimalRead, RoundsFloatsFromTheDecimalNotThroughDouble) {
  // 1 + 2^-24 + 2^-80: rounding to double first drops the 2^-80 and leaves a tie that goes down;
  // the exact value is above the tie and goes up.
  float value = 0;
  ASSERT_EQ(read("1.00000005960464477539062582718", value).status, Status::Ok);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(value), 0x3f800001u);
  ASSERT_EQ(read("3.4028235e38", value).status, Status::Ok);
  EXPECT_EQ(value, std::numeric_limits<float>::max());
  ASSERT_EQ(read("1.4e-45", value).status, Status::Ok);
  EXPECT_EQ(value, std::numeric_limits<float>::denorm_min());
}

// The C library's strtod and strtof round exactly too; in the "C" locale that a test starts in
// they read the same syntax, so on random numbers of every shape the bits must agree.
TEST(DecimalRead, AgreesWithTheCLibraryOnRandomNumbers) {
  std::mt19937_64 random(20261215);
  const auto digits = [&](std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<char>('0' + random() % 10));
    return out;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text = random() % 4 == 0 ? "-" : "";
    text += digits(random() % 3 == 0 ? random() % 40 : random() % 20 + 1);
    if (random() % 2) text += "." + digits(random() % 25 + 1);
    if (text.empty() || text == "-" || text.back() == '-') text += "7";
    if (random() % 2) text += "e" + std::to_string(static_cast<int>(random() % 700) - 350);

    double wide = 0;
    const Reading wide_reading = read(text, wide);
    const double expected_wide = std::strtod(text.c_str(), nullptr);
    if (std::isinf(expected_wide) || (expected_wide == 0 && text.find_first_of("123456789") != std::string::npos &&
                                      text.find_first_of("123456789") < text.find('e'))) {
      EXPECT_EQ(wide_reading.status, Status::OutOfRange) << text;
    } else {
      ASSERT_EQ(wide_reading.status, Status::Ok) << text;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(wide), std::bit_cast<std::uint64_t>(expected_wide)) << text;
    }

    float narrow = 0;
    const Reading narrow_reading = read(text, narrow);
    const float expected_narrow = std::strtof(text.c_str(), nullptr);
    if (narrow_reading.status == Status::Ok)
      EXPECT_EQ(std::bit_cast<std::uint32_t>(narrow), std::bit_cast<std::uint32_t>(expected_narrow)) << text;
    else
      EXPECT_TRUE(std::isinf(expected_narrow) || expected_narrow == 0) << text;
  }
}

TEST(DecimalRead, ReadsOnlyAWholeNumberInRangeAsAWhole) {
  EXPECT_EQ(read_whole("12.5"), 12.5);
  EXPECT_EQ(read_whole("1e3", Format::Fixed), std::nullopt);
  EXPECT_EQ(read_whole("12.5px"), std::nullopt);
  EXPECT_EQ(read_whole("1e400"), std::nullopt);
  EXPECT_EQ(read_whole(""), std::nullopt);
}

}  // namespace
}  // namespace nimbet::decimal
