// A Gantt chart as its text declares it, with every task's start and end resolved to instants.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "axis.h"
#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::gantt {

struct Task {
  std::string id;            // as written, or "task1", "task2" ... as Mermaid numbers them
  std::string name;
  std::size_t section = 0;   // index into Chart::sections
  Millis start = 0;
  Millis end = 0;            // after excluded days pushed it on
  Millis drawn_end = 0;      // where the bar stops: an end that falls on excluded days is drawn
                             // at the last included one, as Mermaid does
  bool done = false;
  bool active = false;
  bool critical = false;
  bool milestone = false;
  bool vertical = false;     // a "vert" marker: a line across the chart, in no row
  std::size_t row = 0;       // the row it is drawn in (vertical markers: none)
};

struct Chart {
  std::string title;
  Accessibility accessibility;
  std::string date_format = "YYYY-MM-DD";
  std::string axis_format = "%Y-%m-%d";
  std::optional<TimeInterval> tick_interval;
  int week_start = 0;                 // weekday: 0 Sunday .. 6 Saturday
  bool weekend_on_friday = false;     // "weekend friday": Friday and Saturday are the weekend
  bool excludes_weekends = false;
  std::vector<int> excluded_weekdays; // 0 Sunday .. 6 Saturday
  std::vector<std::int64_t> excluded_days;  // days since 1970-01-01, sorted
  std::vector<std::int64_t> included_days;  // sorted; these are never excluded
  bool inclusive_end_dates = false;
  bool top_axis = false;
  bool compact = false;
  std::vector<std::string> sections;  // a chart without sections has one unnamed section
  std::vector<Task> tasks;            // in the order written
  std::size_t rows = 0;

  // Whether the day holding `instant` is excluded from tasks' durations.
  bool is_excluded(Millis instant) const;
};

// Bounds the drawing: 16 KiB of source holds fewer tasks than this.
inline constexpr std::size_t kMaxTasks = 5'000;
// Excluded days are walked one by one: tasks spanning more days than this in all are refused.
inline constexpr std::int64_t kMaxWalkedDays = 2'000'000;

tl::expected<Chart, Failure> parse(std::string_view source);

}  // namespace nimbet::mermaid::gantt
