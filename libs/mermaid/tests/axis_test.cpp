// Dates read in day.js patterns, written with strftime directives, tick intervals and the ticks
// of a span.
#include <gtest/gtest.h>

#include "axis.h"

namespace nimbet::mermaid {
namespace {

Millis at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return to_millis(CivilTime{y, mo, d, h, mi, s, ms});
}

TEST(Dates, ReadsEveryTokenOfThePatternsPeopleUse) {
  const struct {
    const char* text;
    const char* pattern;
    Millis expected;
  } cases[] = {
      {"2024-02-29", "YYYY-MM-DD", at(2024, 2, 29)},
      {"2024-03-01 14:05", "YYYY-MM-DD HH:mm", at(2024, 3, 1, 14, 5)},
      {"09:30", "HH:mm", at(1970, 1, 1, 9, 30)},
      {"31/12/1999", "DD/MM/YYYY", at(1999, 12, 31)},
      {"1/2/24", "D/M/YY", at(2024, 2, 1)},
      {"3/4/99", "D/M/YY", at(1999, 4, 3)},
      {"1700000000", "X", 1'700'000'000'000},
      {"1700000000.5", "X", 1'700'000'000'500},
      {"1700000000123", "x", 1'700'000'000'123},
      {"Mar 5 2024", "MMM D YYYY", at(2024, 3, 5)},
      {"September 21st, 2023", "MMMM Do, YYYY", at(2023, 9, 21)},
      {"2024-01-01T07:08:09.012", "YYYY-MM-DD[T]HH:mm:ss.SSS", at(2024, 1, 1, 7, 8, 9, 12)},
      {"12:15 am", "hh:mm a", at(1970, 1, 1, 0, 15)},
      {"01:15 PM", "hh:mm A", at(1970, 1, 1, 13, 15)},
      {"Tue 2024-01-02", "ddd YYYY-MM-DD", at(2024, 1, 2)},
      {"2024-01-02T10:00+02:00", "YYYY-MM-DD[T]HH:mmZ", at(2024, 1, 2, 8)},
  };
  for (const auto& c : cases) {
    const auto read = parse_date(c.text, c.pattern);
    ASSERT_TRUE(read.has_value()) << c.text << " / " << c.pattern;
    EXPECT_EQ(*read, c.expected) << c.text << " / " << c.pattern;
  }
}

TEST(Dates, RefusesWhatIsNotARealDateInThePattern) {
  const struct {
    const char* text;
    const char* pattern;
  } cases[] = {
      {"2023-02-29", "YYYY-MM-DD"},  // not a leap year
      {"1900-02-29", "YYYY-MM-DD"},  // centuries are not, unless by 400
      {"2024-04-31", "YYYY-MM-DD"},
      {"2024-13-01", "YYYY-MM-DD"},
      {"2024-1-01", "YYYY-MM-DD"},
      {"2024-01-01x", "YYYY-MM-DD"},
      {"24:00", "HH:mm"},
      {"13:00 pm", "hh:mm a"},
      {"0000-01-01", "YYYY-MM-DD"},
      {"999999999999999", "X"},
      {"", "YYYY"},
      {"soon", "YYYY-MM-DD"},
  };
  for (const auto& c : cases) EXPECT_FALSE(parse_date(c.text, c.pattern).has_value()) << c.text << " / " << c.pattern;
  EXPECT_TRUE(parse_date("2000-02-29", "YYYY-MM-DD").has_value());
}

TEST(Dates, WritesEveryDirective) {
  const Millis instant = at(2024, 3, 5, 14, 7, 9, 42);  // a Tuesday
  const struct {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"%Y-%m-%d", "2024-03-05"}, {"%y %e|%-d|%_m", "24  5|5| 3"}, {"%H:%M:%S.%L", "14:07:09.042"},
      {"%I %p", "02 PM"},         {"%a %A", "Tue Tuesday"},       {"%b %B %h", "Mar March Mar"},
      {"%j", "065"},              {"%w %u", "2 2"},               {"%U %W %V", "09 10 10"},
      {"%s", "1709647629"},       {"%Q", "1709647629042"},        {"100%% %Z", "100% +0000"},
      {"%q", "1"},                {"%k", "%k"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_date(instant, c.pattern), c.expected) << c.pattern;
  EXPECT_EQ(format_date(at(2021, 1, 1), "%V"), "53");  // a Friday: still in 2020's last week
  EXPECT_EQ(format_date(at(1969, 12, 31, 23), "%Y-%m-%d %H"), "1969-12-31 23");
}

TEST(Dates, CalendarArithmetic) {
  EXPECT_EQ(weekday_of(at(2024, 3, 5)), 2);
  EXPECT_EQ(weekday_of(at(1969, 12, 28)), 0);
  EXPECT_EQ(add_months(at(2024, 1, 31), 1), at(2024, 2, 29));
  EXPECT_EQ(add_months(at(2023, 1, 31), 1), at(2023, 2, 28));
  EXPECT_EQ(add_months(at(2024, 11, 15, 3), 3), at(2025, 2, 15, 3));
  EXPECT_EQ(add_months(at(2024, 2, 15), -14), at(2022, 12, 15));
  EXPECT_EQ(to_civil(at(1, 1, 1)), (CivilTime{1, 1, 1}));
  EXPECT_EQ(to_civil(at(9999, 12, 31, 23, 59, 59, 999)), (CivilTime{9999, 12, 31, 23, 59, 59, 999}));
}

TEST(Ticks, ReadsIntervalsAndPlacesTicksOnThem) {
  EXPECT_EQ(parse_time_interval("1day"), (TimeInterval{TimeInterval::Unit::Day, 1}));
  EXPECT_EQ(parse_time_interval("15minute"), (TimeInterval{TimeInterval::Unit::Minute, 15}));
  EXPECT_EQ(parse_time_interval("2week"), (TimeInterval{TimeInterval::Unit::Week, 2}));
  for (const char* bad : {"0day", "day", "1days", "1 day", "-1day", "1fortnight"})
    EXPECT_FALSE(parse_time_interval(bad).has_value()) << bad;

  // Weeks start on the chosen day: Mondays here.
  const auto mondays = time_ticks(at(2024, 3, 1), at(2024, 3, 31), TimeInterval{TimeInterval::Unit::Week, 1}, 1);
  EXPECT_EQ(mondays, (std::vector<Millis>{at(2024, 3, 4), at(2024, 3, 11), at(2024, 3, 18), at(2024, 3, 25)}));
  const auto quarter_hours = time_ticks(at(2024, 1, 1, 17, 20), at(2024, 1, 1, 18, 0),
                                        TimeInterval{TimeInterval::Unit::Minute, 15});
  EXPECT_EQ(quarter_hours, (std::vector<Millis>{at(2024, 1, 1, 17, 30), at(2024, 1, 1, 17, 45), at(2024, 1, 1, 18)}));
  const auto months = time_ticks(at(2023, 11, 15), at(2024, 2, 1), TimeInterval{TimeInterval::Unit::Month, 1});
  EXPECT_EQ(months, (std::vector<Millis>{at(2023, 12, 1), at(2024, 1, 1), at(2024, 2, 1)}));
  const auto every_other_day = time_ticks(at(2024, 2, 27), at(2024, 3, 4), TimeInterval{TimeInterval::Unit::Day, 2});
  EXPECT_EQ(every_other_day, (std::vector<Millis>{at(2024, 2, 27), at(2024, 2, 29), at(2024, 3, 1), at(2024, 3, 3)}));
}

TEST(Ticks, ChoosesACalendarStepAndNeverExceedsTheCap) {
  // Six weeks: weekly ticks on Sundays.
  const auto weekly = time_ticks(at(2024, 1, 1), at(2024, 2, 12), std::nullopt);
  ASSERT_FALSE(weekly.empty());
  for (const auto tick : weekly) EXPECT_EQ(weekday_of(tick), 0);
  // Two days: six-hour ticks.
  const auto hours = time_ticks(at(2024, 1, 1), at(2024, 1, 3), std::nullopt);
  ASSERT_GE(hours.size(), 2u);
  EXPECT_EQ(hours[1] - hours[0], 6 * kMillisPerHour);
  // A millisecond interval over centuries is coarsened, not drawn a billion times.
  const auto capped = time_ticks(at(1, 1, 1), at(9999, 1, 1), TimeInterval{TimeInterval::Unit::Millisecond, 1});
  EXPECT_LE(capped.size(), 200u);
  EXPECT_FALSE(capped.empty());
  const auto numbers = number_ticks(0, 1);
  ASSERT_EQ(numbers.size(), 11u);
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_NEAR(numbers[i], 0.1 * static_cast<double>(i), 1e-12);
  EXPECT_EQ(number_ticks(-3, 17, 5), (std::vector<double>{0, 5, 10, 15}));
}

}  // namespace
}  // namespace nimbet::mermaid
