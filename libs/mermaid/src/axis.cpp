#include "axis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "nimbet/decimal/read.h"
#include "text.h"

namespace nimbet::mermaid {
namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Days since 1970-01-01 of a civil date, and back (the proleptic Gregorian calendar).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool starts_with_ci(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

// Reads between `least` and `most` digits at `at`.
std::optional<std::int64_t> digits(std::string_view text, std::size_t& at, std::size_t least,
                                   std::size_t most) {
  std::size_t end = at;
  while (end < text.size() && end - at < most && text[end] >= '0' && text[end] <= '9') ++end;
  if (end - at < least) return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = at; i < end; ++i) value = value * 10 + (text[i] - '0');
  at = end;
  return value;
}

// A signed whole number with an optional fraction of up to three digits (Unix times).
std::optional<double> unix_number(std::string_view text, std::size_t& at, bool fraction) {
  std::size_t end = at;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
  const std::size_t first_digit = end;
  while (end < text.size() && end - first_digit < 16 && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == first_digit) return std::nullopt;
  if (fraction && end < text.size() && text[end] == '.') {
    std::size_t decimals = end + 1;
    while (decimals < text.size() && decimals - end <= 3 && text[decimals] >= '0' && text[decimals] <= '9')
      ++decimals;
    if (decimals > end + 1) end = decimals;
  }
  const std::size_t begin = at + (text[at] == '+' ? 1 : 0);
  const std::optional<double> value = decimal::read_whole(text.substr(begin, end - begin));
  if (!value) return std::nullopt;
  at = end;
  return value;
}

// The pattern's tokens, longest first where one begins another.
constexpr std::string_view kDateTokens[] = {
    "YYYY", "YY", "MMMM", "MMM", "MM", "M", "Do", "DD", "D", "dddd", "ddd", "HH", "H", "hh", "h",
    "mm", "m", "ss", "s", "SSS", "SS", "S", "A", "a", "X", "x", "ZZ", "Z"};

std::string pad(std::int64_t value, int width, char fill = '0') {
  std::string digits_text = std::to_string(value < 0 ? -value : value);
  std::string out = value < 0 ? "-" : "";
  for (int i = static_cast<int>(digits_text.size()); i < width; ++i) out += fill;
  return out + digits_text;
}

int day_of_year(const CivilTime& time) {
  return static_cast<int>(days_from_civil(time.year, time.month, time.day) -
                          days_from_civil(time.year, 1, 1)) + 1;
}

bool year_in_range(Millis instant) {
  const int year = to_civil(instant).year;
  return year >= kMinYear && year <= kMaxYear;
}

}  // namespace

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap_year(year)) return 29;
  return kDays[(month - 1) % 12];
}

Millis to_millis(const CivilTime& time) {
  return days_from_civil(time.year, time.month, time.day) * kMillisPerDay +
         time.hour * kMillisPerHour + time.minute * kMillisPerMinute +
         time.second * kMillisPerSecond + time.millisecond;
}

CivilTime to_civil(Millis instant) {
  CivilTime time;
  const std::int64_t days = floor_div(instant, kMillisPerDay);
  Millis rest = instant - days * kMillisPerDay;
  civil_from_days(days, time.year, time.month, time.day);
  time.hour = static_cast<int>(rest / kMillisPerHour);
  rest %= kMillisPerHour;
  time.minute = static_cast<int>(rest / kMillisPerMinute);
  rest %= kMillisPerMinute;
  time.second = static_cast<int>(rest / kMillisPerSecond);
  time.millisecond = static_cast<int>(rest % kMillisPerSecond);
  return time;
}

int weekday_of(Millis instant) {
  // 1970-01-01 was a Thursday.
  return static_cast<int>((floor_div(instant, kMillisPerDay) % 7 + 7 + 4) % 7);
}

Millis start_of_day(Millis instant) { return floor_div(instant, kMillisPerDay) * kMillisPerDay; }

Millis add_months(Millis instant, std::int64_t months) {
  CivilTime time = to_civil(instant);
  const std::int64_t index = static_cast<std::int64_t>(time.year) * 12 + (time.month - 1) + months;
  time.year = static_cast<int>(floor_div(index, 12));
  time.month = static_cast<int>(index - floor_div(index, 12) * 12) + 1;
  time.day = std::min(time.day, days_in_month(time.year, time.month));
  return to_millis(time);
}

std::optional<Millis> parse_date(std::string_view text, std::string_view pattern) {
  CivilTime time;
  std::optional<Millis> unix_instant;
  std::optional<bool> afternoon;
  bool twelve_hour = false;
  std::size_t at = 0;
  for (std::size_t p = 0; p < pattern.size();) {
    if (pattern[p] == '[') {
      const std::size_t close = pattern.find(']', p + 1);
      const std::string_view literal =
          pattern.substr(p + 1, (close == std::string_view::npos ? pattern.size() : close) - p - 1);
      if (text.substr(at, literal.size()) != literal) return std::nullopt;
      at += literal.size();
      p = close == std::string_view::npos ? pattern.size() : close + 1;
      continue;
    }
    std::string_view token;
    for (const auto candidate : kDateTokens)
      if (pattern.substr(p, candidate.size()) == candidate) {
        token = candidate;
        break;
      }
    if (token.empty()) {
      if (at >= text.size() || text[at] != pattern[p]) return std::nullopt;
      ++at;
      ++p;
      continue;
    }
    p += token.size();
    std::optional<std::int64_t> value;
    if (token == "YYYY") {
      value = digits(text, at, 4, 4);
      if (value) time.year = static_cast<int>(*value);
    } else if (token == "YY") {
      value = digits(text, at, 2, 2);
      if (value) time.year = static_cast<int>(*value + (*value > 68 ? 1900 : 2000));
    } else if (token == "MMMM" || token == "MMM") {
      for (std::size_t m = 0; m < kMonthNames.size() && !value; ++m) {
        const std::string_view name =
            token == "MMM" ? kMonthNames[m].substr(0, 3) : kMonthNames[m];
        if (starts_with_ci(text.substr(at), name)) {
          at += name.size();
          value = static_cast<std::int64_t>(m) + 1;
        }
      }
      if (value) time.month = static_cast<int>(*value);
    } else if (token == "MM" || token == "M") {
      value = digits(text, at, token.size(), 2);
      if (value) time.month = static_cast<int>(*value);
    } else if (token == "DD" || token == "D" || token == "Do") {
      value = digits(text, at, token == "DD" ? 2 : 1, 2);
      if (value) time.day = static_cast<int>(*value);
      if (value && token == "Do") {
        for (const std::string_view suffix : {"st", "nd", "rd", "th"})
          if (text.substr(at, 2) == suffix) {
            at += 2;
            break;
          }
      }
    } else if (token == "dddd" || token == "ddd") {
      for (std::size_t d = 0; d < kWeekdayNames.size() && !value; ++d) {
        const std::string_view name = token == "ddd" ? kWeekdayNames[d].substr(0, 3) : kWeekdayNames[d];
        if (starts_with_ci(text.substr(at), name)) {
          at += name.size();
          value = 0;
        }
      }
    } else if (token == "HH" || token == "H" || token == "hh" || token == "h") {
      value = digits(text, at, token.size(), 2);
      if (value) time.hour = static_cast<int>(*value);
      twelve_hour = token[0] == 'h';
    } else if (token == "mm" || token == "m") {
      value = digits(text, at, token.size(), 2);
      if (value) time.minute = static_cast<int>(*value);
    } else if (token == "ss" || token == "s") {
      value = digits(text, at, token.size(), 2);
      if (value) time.second = static_cast<int>(*value);
    } else if (token == "SSS" || token == "SS" || token == "S") {
      value = digits(text, at, token.size(), token.size());
      if (value) time.millisecond = static_cast<int>(*value * (token.size() == 1 ? 100 : token.size() == 2 ? 10 : 1));
    } else if (token == "A" || token == "a") {
      if (starts_with_ci(text.substr(at), "am") || starts_with_ci(text.substr(at), "pm")) {
        afternoon = std::tolower(static_cast<unsigned char>(text[at])) == 'p';
        at += 2;
        value = 0;
      }
    } else if (token == "X" || token == "x") {
      const auto number = unix_number(text, at, token == "X");
      if (number) {
        const double millis = token == "X" ? *number * 1000.0 : *number;
        // Beyond the calendar's years either way; refused below.
        if (std::abs(millis) > 4e14) return std::nullopt;
        unix_instant = static_cast<Millis>(std::llround(millis));
        value = 0;
      }
    } else if (token == "ZZ" || token == "Z") {
      // An offset from UTC: +hh:mm, +hhmm or Z.
      if (at < text.size() && text[at] == 'Z') {
        ++at;
        value = 0;
      } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at] == '-' ? -1 : 1;
        ++at;
        const auto hours = digits(text, at, 2, 2);
        if (hours && at < text.size() && text[at] == ':') ++at;
        const auto minutes = hours ? digits(text, at, 2, 2) : std::nullopt;
        if (hours && minutes && *hours < 24 && *minutes < 60) {
          time.millisecond -= static_cast<int>(sign * (*hours * kMillisPerHour + *minutes * kMillisPerMinute));
          value = 0;
        }
      }
    }
    if (!value) return std::nullopt;
  }
  if (at != text.size()) return std::nullopt;
  if (unix_instant) {
    if (!year_in_range(*unix_instant)) return std::nullopt;
    return unix_instant;
  }
  if (twelve_hour && (time.hour < 1 || time.hour > 12)) return std::nullopt;
  if (afternoon) {
    if (time.hour > 12) return std::nullopt;
    time.hour = time.hour % 12 + (*afternoon ? 12 : 0);
  }
  if (time.year < kMinYear || time.year > kMaxYear || time.month < 1 || time.month > 12 ||
      time.day < 1 || time.day > days_in_month(time.year, time.month) || time.hour > 23 ||
      time.minute > 59 || time.second > 59)
    return std::nullopt;
  return to_millis(time);
}

std::string format_date(Millis instant, std::string_view pattern) {
  const CivilTime time = to_civil(instant);
  const int weekday = weekday_of(instant);
  std::string out;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    if (pattern[p] != '%' || p + 1 >= pattern.size()) {
      out += pattern[p];
      continue;
    }
    char directive = pattern[++p];
    char fill = 0;  // 0: the directive's own
    if ((directive == '-' || directive == '_' || directive == '0') && p + 1 < pattern.size()) {
      fill = directive == '-' ? '\x01' : directive == '_' ? ' ' : '0';
      directive = pattern[++p];
    }
    auto number = [&](std::int64_t value, int width, char own = '0') {
      const char used = fill ? fill : own;
      out += used == '\x01' ? std::to_string(value) : pad(value, width, used);
    };
    switch (directive) {
      case 'Y': number(time.year, 4); break;
      case 'y': number(time.year % 100, 2); break;
      case 'm': number(time.month, 2); break;
      case 'd': number(time.day, 2); break;
      case 'e': number(time.day, 2, ' '); break;
      case 'H': number(time.hour, 2); break;
      case 'I': number(time.hour % 12 == 0 ? 12 : time.hour % 12, 2); break;
      case 'M': number(time.minute, 2); break;
      case 'S': number(time.second, 2); break;
      case 'L': number(time.millisecond, 3); break;
      case 'f': number(time.millisecond * 1000, 6); break;
      case 'p': out += time.hour < 12 ? "AM" : "PM"; break;
      case 'a': out += kWeekdayNames[static_cast<std::size_t>(weekday)].substr(0, 3); break;
      case 'A': out += kWeekdayNames[static_cast<std::size_t>(weekday)]; break;
      case 'b':
      case 'h': out += kMonthNames[static_cast<std::size_t>(time.month - 1)].substr(0, 3); break;
      case 'B': out += kMonthNames[static_cast<std::size_t>(time.month - 1)]; break;
      case 'j': number(day_of_year(time), 3); break;
      case 'w': number(weekday, 1); break;
      case 'u': number(weekday == 0 ? 7 : weekday, 1); break;
      case 'U': number((day_of_year(time) - 1 + 7 - weekday) / 7, 2); break;
      case 'W': number((day_of_year(time) - 1 + 7 - (weekday + 6) % 7) / 7, 2); break;
      case 'V': {
        // ISO 8601: the week holding the year's first Thursday is week 1.
        const int iso_weekday = weekday == 0 ? 7 : weekday;
        const Millis thursday = start_of_day(instant) + (4 - iso_weekday) * kMillisPerDay;
        number((day_of_year(to_civil(thursday)) - 1) / 7 + 1, 2);
        break;
      }
      case 'q': number((time.month - 1) / 3 + 1, 1); break;
      case 'Z':
      case 'z': out += "+0000"; break;
      case 's': out += std::to_string(floor_div(instant, kMillisPerSecond)); break;
      case 'Q': out += std::to_string(instant); break;
      case '%': out += '%'; break;
      default:
        out += '%';
        out += directive;
    }
  }
  return out;
}

std::optional<TimeInterval> parse_time_interval(std::string_view text) {
  text = trim(text);
  std::size_t at = 0;
  const auto count = digits(text, at, 1, 6);
  if (!count || *count < 1) return std::nullopt;
  static constexpr std::pair<std::string_view, TimeInterval::Unit> kUnits[] = {
      {"millisecond", TimeInterval::Unit::Millisecond}, {"second", TimeInterval::Unit::Second},
      {"minute", TimeInterval::Unit::Minute}, {"hour", TimeInterval::Unit::Hour},
      {"day", TimeInterval::Unit::Day}, {"week", TimeInterval::Unit::Week},
      {"month", TimeInterval::Unit::Month}, {"year", TimeInterval::Unit::Year}};
  for (const auto& [name, unit] : kUnits)
    if (text.substr(at) == name) return TimeInterval{unit, *count};
  return std::nullopt;
}

namespace {

Millis fixed_length(TimeInterval::Unit unit) {
  switch (unit) {
    case TimeInterval::Unit::Millisecond: return 1;
    case TimeInterval::Unit::Second: return kMillisPerSecond;
    case TimeInterval::Unit::Minute: return kMillisPerMinute;
    case TimeInterval::Unit::Hour: return kMillisPerHour;
    case TimeInterval::Unit::Day: return kMillisPerDay;
    case TimeInterval::Unit::Week: return 7 * kMillisPerDay;
    case TimeInterval::Unit::Month: return 30 * kMillisPerDay;
    case TimeInterval::Unit::Year: return 365 * kMillisPerDay;
  }
  return kMillisPerDay;
}

// Appends the ticks of `interval` in [from, to]; false when there would be more than `max_ticks`.
bool append_ticks(Millis from, Millis to, TimeInterval interval, int week_start,
                  std::size_t max_ticks, std::vector<Millis>& ticks) {
  const std::int64_t n = interval.count;
  auto add = [&](Millis tick) {
    if (tick < from || tick > to) return true;
    ticks.push_back(tick);
    return ticks.size() <= max_ticks;
  };
  switch (interval.unit) {
    case TimeInterval::Unit::Millisecond:
    case TimeInterval::Unit::Second:
    case TimeInterval::Unit::Minute:
    case TimeInterval::Unit::Hour: {
      // Multiples of the step counted from a day's start, as clocks show them.
      const Millis step = n * fixed_length(interval.unit);
      for (Millis tick = -floor_div(-from, step) * step; tick <= to; tick += step)
        if (!add(tick)) return false;
      return true;
    }
    case TimeInterval::Unit::Day:
      // Days 1, 1 + n, 1 + 2n ... of every month.
      for (Millis month = add_months(start_of_day(from), 0); month <= to; month = add_months(month, 1)) {
        CivilTime first = to_civil(month);
        first.day = 1;
        const Millis start = to_millis(first);
        for (std::int64_t day = 0; day < days_in_month(first.year, first.month); day += n)
          if (!add(start + day * kMillisPerDay)) return false;
        month = start;
      }
      return true;
    case TimeInterval::Unit::Week: {
      // Every n-th week start counted from the first one after 1970-01-01.
      const Millis first_start = ((week_start - 4 + 7) % 7) * kMillisPerDay;
      const Millis step = n * 7 * kMillisPerDay;
      for (Millis tick = first_start + -floor_div(-(from - first_start), step) * step; tick <= to; tick += step)
        if (!add(tick)) return false;
      return true;
    }
    case TimeInterval::Unit::Month:
    case TimeInterval::Unit::Year: {
      const std::int64_t months = interval.unit == TimeInterval::Unit::Month ? n : 12 * n;
      CivilTime first = to_civil(from);
      first = CivilTime{first.year, 1, 1};
      for (Millis tick = to_millis(first); tick <= to; tick = add_months(tick, months))
        if (!add(tick)) return false;
      return true;
    }
  }
  return true;
}

double tick_step(double low, double high, int count) {
  const double raw = (high - low) / std::max(1, count);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double error = raw / power;
  const double factor = error >= std::sqrt(50.0) ? 10 : error >= std::sqrt(10.0) ? 5 : error >= std::sqrt(2.0) ? 2 : 1;
  return factor * power;
}

}  // namespace

Millis add_interval(Millis instant, TimeInterval interval, std::int64_t times) {
  switch (interval.unit) {
    case TimeInterval::Unit::Month: return add_months(instant, interval.count * times);
    case TimeInterval::Unit::Year: return add_months(instant, 12 * interval.count * times);
    default: return instant + interval.count * times * fixed_length(interval.unit);
  }
}

std::vector<Millis> time_ticks(Millis from, Millis to, std::optional<TimeInterval> interval,
                               int week_start, int count, std::size_t max_ticks) {
  std::vector<Millis> ticks;
  if (to < from) return ticks;
  if (!interval) {
    using Unit = TimeInterval::Unit;
    static constexpr TimeInterval kSteps[] = {
        {Unit::Second, 1}, {Unit::Second, 5}, {Unit::Second, 15}, {Unit::Second, 30},
        {Unit::Minute, 1}, {Unit::Minute, 5}, {Unit::Minute, 15}, {Unit::Minute, 30},
        {Unit::Hour, 1},   {Unit::Hour, 3},   {Unit::Hour, 6},    {Unit::Hour, 12},
        {Unit::Day, 1},    {Unit::Day, 2},    {Unit::Week, 1},    {Unit::Month, 1},
        {Unit::Month, 3},  {Unit::Year, 1}};
    const double target = static_cast<double>(to - from) / std::max(1, count);
    auto length = [](TimeInterval step) { return static_cast<double>(step.count * fixed_length(step.unit)); };
    std::size_t i = 0;
    while (i < std::size(kSteps) && length(kSteps[i]) <= target) ++i;
    if (i == std::size(kSteps)) {
      const double years = tick_step(static_cast<double>(from) / length({Unit::Year, 1}),
                                     static_cast<double>(to) / length({Unit::Year, 1}), count);
      interval = TimeInterval{Unit::Year, std::max<std::int64_t>(1, static_cast<std::int64_t>(years))};
    } else if (i == 0) {
      const double millis = tick_step(static_cast<double>(from), static_cast<double>(to), count);
      interval = TimeInterval{Unit::Millisecond, std::max<std::int64_t>(1, static_cast<std::int64_t>(millis))};
    } else {
      interval = target / length(kSteps[i - 1]) < length(kSteps[i]) / target ? kSteps[i - 1] : kSteps[i];
    }
  }
  // A step that would give more ticks than fit is doubled until they do.
  for (int attempt = 0; attempt < 64; ++attempt) {
    ticks.clear();
    if (append_ticks(from, to, *interval, week_start, max_ticks, ticks)) return ticks;
    interval->count *= 2;
  }
  ticks.clear();
  return ticks;
}

std::vector<double> number_ticks(double low, double high, int count) {
  std::vector<double> ticks;
  if (!std::isfinite(low) || !std::isfinite(high) || count < 1) return ticks;
  if (high < low) std::swap(low, high);
  if (high == low) return {low};
  const double step = tick_step(low, high, count);
  if (!(step > 0) || !std::isfinite(step)) return ticks;
  const double first = std::ceil(low / step), last = std::floor(high / step);
  for (double i = first; i <= last && ticks.size() < 1000; ++i) ticks.push_back(i * step);
  return ticks;
}

void draw_horizontal_axis(SvgWriter& svg, const std::vector<AxisTick>& ticks, double y,
                          double grid_end, bool labels_above, double font_size, Color grid_color,
                          Color text_color) {
  svg.group(labels_above ? "axis top" : "axis").open();
  for (const auto& tick : ticks) {
    svg.start("line").attr("x1", tick.x).attr("y1", y).attr("x2", tick.x).attr("y2", grid_end)
        .attr("stroke", grid_color).attr("stroke-width", 1.0).empty();
    const double text_y = labels_above ? y - font_size : y + font_size;
    draw_text(svg, tick.x, text_y, tick.text, font_size, text_color);
  }
  svg.end("g");
}

}  // namespace nimbet::mermaid
