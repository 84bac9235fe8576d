// Axes of charts that put things along a line of time or of numbers: instants on a civil
// calendar, reading dates in the day.js patterns diagrams declare ("YYYY-MM-DD HH:mm"), writing
// them with strftime-style directives ("%Y-%m-%d"), tick intervals, the ticks of a span and the
// drawing of an axis with its grid lines.
//
// Instants are milliseconds on the proleptic Gregorian calendar of UTC: no time zone and no clock
// enter, so a chart draws the same wherever and whenever it is drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "svg.h"

namespace nimbet::mermaid {

using Millis = std::int64_t;

inline constexpr Millis kMillisPerSecond = 1000;
inline constexpr Millis kMillisPerMinute = 60 * kMillisPerSecond;
inline constexpr Millis kMillisPerHour = 60 * kMillisPerMinute;
inline constexpr Millis kMillisPerDay = 24 * kMillisPerHour;

// Years outside this range are refused when read, so that every sum of an instant and a bounded
// duration stays far from overflow.
inline constexpr int kMinYear = 1;
inline constexpr int kMaxYear = 9999;

struct CivilTime {
  int year = 1970;
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

bool is_leap_year(int year);
int days_in_month(int year, int month);
Millis to_millis(const CivilTime& time);
CivilTime to_civil(Millis instant);
// 0 for Sunday .. 6 for Saturday.
int weekday_of(Millis instant);
// The instant at the start of its day.
Millis start_of_day(Millis instant);
// `instant` moved by whole calendar months; a day past the new month's end becomes its last day.
Millis add_months(Millis instant, std::int64_t months);

// `text` read in a day.js pattern: YYYY, YY, M, MM, MMM, MMMM, D, DD, Do, H, HH, h, hh, m, mm, s,
// ss, S, SS, SSS, A, a, X (Unix seconds), x (Unix milliseconds), ddd/dddd (read, not checked), text
// in [brackets] and any other character taken literally. Strict: the whole text must match and
// name a real date in [kMinYear, kMaxYear].
std::optional<Millis> parse_date(std::string_view text, std::string_view pattern);

// `instant` written in a strftime-style pattern: %Y %y %m %d %e %H %I %M %S %L %p %a %A %b %B %j
// %U %w %u %V %Z %z %s %Q %% (and %-d-style padding flags); other characters as they are.
std::string format_date(Millis instant, std::string_view pattern);

// A step of calendar time: "1day", "2week", "15minute", "1month" as in tick intervals.
struct TimeInterval {
  enum class Unit { Millisecond, Second, Minute, Hour, Day, Week, Month, Year };
  Unit unit = Unit::Day;
  std::int64_t count = 1;

  friend bool operator==(const TimeInterval&, const TimeInterval&) = default;
};

// "<count><unit>" with units millisecond, second, minute, hour, day, week, month, year; the count
// is a positive integer below a million.
std::optional<TimeInterval> parse_time_interval(std::string_view text);

// `instant` plus `times` steps of `interval` (months and years on the calendar).
Millis add_interval(Millis instant, TimeInterval interval, std::int64_t times = 1);

// The ticks of [from, to]: at multiples of `interval` when given, otherwise at the calendar step
// that gives about `count` ticks (1, 5, 15, 30 seconds and minutes, 1, 3, 6, 12 hours, 1, 2 days,
// weeks, 1 and 3 months, years). Weeks start on `week_start` (0 Sunday). Never more than
// `max_ticks`: a finer step is coarsened until they fit.
std::vector<Millis> time_ticks(Millis from, Millis to, std::optional<TimeInterval> interval,
                               int week_start = 0, int count = 10, std::size_t max_ticks = 200);

// Round numbers in [low, high] at a step of 1, 2 or 5 times a power of ten giving about `count`.
std::vector<double> number_ticks(double low, double high, int count = 10);

// A linear map from a domain onto a range of drawing units.
struct LinearScale {
  double domain_low = 0, domain_high = 1;
  double range_low = 0, range_high = 1;

  double operator()(double value) const {
    if (domain_high == domain_low) return range_low;
    return range_low + (value - domain_low) / (domain_high - domain_low) * (range_high - range_low);
  }
};

// One tick of a horizontal axis: where it stands and its text.
struct AxisTick {
  double x = 0;
  std::string text;
};

// Draws the ticks of a horizontal axis at `y`: a grid line from `y` to `grid_end` and the tick's
// text below `y` (above it when `labels_above`), in `font_size` and `text_color`. Grid lines are the
// whole axis, as in Mermaid's charts: no line runs along it.
void draw_horizontal_axis(SvgWriter& svg, const std::vector<AxisTick>& ticks, double y,
                          double grid_end, bool labels_above, double font_size, Color grid_color,
                          Color text_color);

}  // namespace nimbet::mermaid
