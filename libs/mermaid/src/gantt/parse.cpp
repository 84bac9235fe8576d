// Gantt chart text: settings (dateFormat, axisFormat, tickInterval, excludes, includes, weekday,
// weekend, inclusiveEndDates, topAxis, todayMarker, displayMode), sections and task lines
// "name : tags, id, start, end". A task may start after other tasks or the one before it and end
// at a date, after a duration or when another task starts; references may point forward, so starts
// and ends are resolved once every task is read.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "gantt/model.h"
#include "nimbet/decimal/read.h"
#include "text.h"

namespace nimbet::mermaid::gantt {
namespace {

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find_first_of(separators, at), text.size());
    parts.push_back(trim(text.substr(at, end - at)));
    at = end + 1;
  }
  return parts;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

constexpr std::string_view kWeekdays[] = {"sunday",   "monday", "tuesday", "wednesday",
                                          "thursday", "friday", "saturday"};

std::optional<int> weekday_named(std::string_view name) {
  for (std::size_t d = 0; d < std::size(kWeekdays); ++d)
    if (name == kWeekdays[d]) return static_cast<int>(d);
  return std::nullopt;
}

// When a date does not match the declared format, Mermaid falls back on the browser's reading of
// it; the ISO forms are the ones that reading shares everywhere.
std::optional<Millis> read_date(std::string_view text, std::string_view format) {
  if (const auto date = parse_date(text, format)) return date;
  for (const std::string_view iso : {"YYYY-MM-DD", "YYYY-MM-DDTHH:mm", "YYYY-MM-DDTHH:mm:ss",
                                     "YYYY-MM-DD HH:mm", "YYYY-MM-DD HH:mm:ss"})
    if (const auto date = parse_date(text, iso)) return date;
  return std::nullopt;
}

struct Duration {
  double value = 0;
  std::string_view unit;
};

// A number (with an optional fraction) and one of ms, s, m, h, d, w, M, y.
std::optional<Duration> read_duration(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  if (at == 0) return std::nullopt;
  if (at < text.size() && text[at] == '.') {
    const std::size_t fraction = ++at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    if (at == fraction) return std::nullopt;
  }
  const std::string_view unit = text.substr(at);
  if (unit != "ms" && (unit.size() != 1 || std::string_view("Mdhmswy").find(unit[0]) == std::string_view::npos))
    return std::nullopt;
  const std::optional<double> value = decimal::read_whole(text.substr(0, at), decimal::Format::Fixed);
  if (!value) return std::nullopt;
  return Duration{*value, unit};
}

// `start` moved on by `duration` the way Mermaid's date library adds: days and weeks in whole
// (rounded) days, months and years in whole (truncated) calendar steps, smaller units exactly.
std::optional<Millis> add_duration(Millis start, const Duration& duration) {
  // Far beyond the calendar either way; refused before any arithmetic can overflow.
  if (duration.value > 1e13) return std::nullopt;
  const double v = duration.value;
  // Ten thousand years in milliseconds: beyond it no end can fall in the calendar.
  constexpr double kLongest = 4e14;
  Millis end = start;
  const double step = duration.unit == "ms" ? 1.0
                      : duration.unit == "s" ? static_cast<double>(kMillisPerSecond)
                      : duration.unit == "m" ? static_cast<double>(kMillisPerMinute)
                      : duration.unit == "h" ? static_cast<double>(kMillisPerHour)
                                             : 0.0;
  if (step > 0) {
    if (v * step > kLongest) return std::nullopt;
    end += static_cast<Millis>(std::llround(v * step));
  } else if (duration.unit == "d" || duration.unit == "w") {
    if (v > 1e8) return std::nullopt;
    end += static_cast<Millis>(std::floor(v * (duration.unit == "w" ? 7 : 1) + 0.5)) * kMillisPerDay;
  } else {
    if (v > 1e6) return std::nullopt;
    end = add_months(start, static_cast<std::int64_t>(v) * (duration.unit == "y" ? 12 : 1));
  }
  const int year = to_civil(end).year;
  if (year < kMinYear || year > kMaxYear) return std::nullopt;
  return end;
}

// A task as written, before its references are followed.
struct Pending {
  std::size_t line = 0;
  enum class Start { Previous, Date, After } start_kind = Start::Previous;
  Millis start_date = 0;
  std::vector<std::string> start_ids;
  enum class End { Date, Duration, Until } end_kind = End::Duration;
  Millis end_date = 0;
  Duration duration;
  std::vector<std::string> end_ids;
  bool resolved = false;
};

std::vector<std::string> ids_after(std::string_view text) {
  std::vector<std::string> ids;
  for (const auto part : split(text, " \t"))
    if (!part.empty()) ids.emplace_back(part);
  return ids;
}

class Parser {
 public:
  explicit Parser(std::string_view source) : reader_(source) {}

  tl::expected<Chart, Failure> run() {
    const auto header = reader_.next();
    if (!header) return tl::unexpected(Error::NoDiagram);
    std::string_view rest = header->text;
    if (!take_keyword(rest, "gantt") || !(rest.empty() || rest == ";"))
      return tl::unexpected(reader_.failure(*header, "expected \"gantt\""));
    while (auto line = reader_.next()) {
      if (const auto shared = reader_.shared_statement(*line, chart_.accessibility, &chart_.title)) {
        if (!*shared) return tl::unexpected(shared->error());
        continue;
      }
      if (auto failed = statement(*line)) return tl::unexpected(std::move(*failed));
    }
    if (auto failed = resolve()) return tl::unexpected(std::move(*failed));
    assign_rows();
    return std::move(chart_);
  }

 private:
  std::optional<Failure> statement(const SourceLine& line) {
    std::string_view text = line.text;
    // Settings end at a semicolon or '#', as in Mermaid.
    std::string_view value = text;
    if (const auto cut = value.find_first_of(";#"); cut != std::string_view::npos)
      value = trim(value.substr(0, cut));
    if (take_keyword(value, "dateFormat")) {
      if (value.empty()) return reader_.failure(line, "dateFormat needs a format");
      chart_.date_format = std::string(value);
      return std::nullopt;
    }
    if (take_keyword(value, "axisFormat")) {
      if (value.empty()) return reader_.failure(line, "axisFormat needs a format");
      chart_.axis_format = std::string(value);
      return std::nullopt;
    }
    if (take_keyword(value, "tickInterval")) {
      const auto interval = parse_time_interval(value);
      if (!interval)
        return reader_.failure(line, "tickInterval \"" + std::string(value) +
                                         "\" is not a count and a unit such as 1day or 2week");
      chart_.tick_interval = interval;
      return std::nullopt;
    }
    if (take_keyword(value, "excludes") || take_keyword(value, "includes")) {
      const bool excludes = text.starts_with("excludes");
      for (const auto part : split(value, " \t,")) {
        if (part.empty()) continue;
        const std::string word = lower(part);
        if (excludes && word == "weekends") {
          chart_.excludes_weekends = true;
        } else if (const auto day = weekday_named(word); day && excludes) {
          chart_.excluded_weekdays.push_back(*day);
        } else if (const auto date = read_date(part, chart_.date_format)) {
          (excludes ? chart_.excluded_days : chart_.included_days)
              .push_back(start_of_day(*date) / kMillisPerDay);
        } else {
          return reader_.failure(line, std::string(excludes ? "excludes" : "includes") + ": \"" +
                                           std::string(part) + "\" is not a date" +
                                           (excludes ? ", a weekday or weekends" : ""));
        }
      }
      std::sort(chart_.excluded_days.begin(), chart_.excluded_days.end());
      std::sort(chart_.included_days.begin(), chart_.included_days.end());
      return std::nullopt;
    }
    if (take_keyword(value, "weekday")) {
      const auto day = weekday_named(value);
      if (!day) return reader_.failure(line, "weekday \"" + std::string(value) + "\" is not a day of the week");
      chart_.week_start = *day;
      return std::nullopt;
    }
    if (take_keyword(value, "weekend")) {
      if (value != "friday" && value != "saturday")
        return reader_.failure(line, "weekend starts on friday or saturday");
      chart_.weekend_on_friday = value == "friday";
      return std::nullopt;
    }
    if (take_keyword(value, "todayMarker")) return std::nullopt;  // no clock enters the drawing
    if (take_keyword(value, "displayMode")) {
      chart_.compact = value == "compact";
      return std::nullopt;
    }
    if (value == "inclusiveEndDates") {
      chart_.inclusive_end_dates = true;
      return std::nullopt;
    }
    if (value == "topAxis") {
      chart_.top_axis = true;
      return std::nullopt;
    }
    // Interaction has no place in a still picture.
    if (take_keyword(value, "click")) return std::nullopt;
    std::string_view section = text;
    if (take_keyword(section, "section")) {
      if (section.empty()) return reader_.failure(line, "section needs a name");
      chart_.sections.push_back(decode_entities(section));
      return std::nullopt;
    }
    return task(line);
  }

  std::optional<Failure> task(const SourceLine& line) {
    const std::size_t colon = line.text.find(':');
    if (colon == std::string_view::npos)
      return reader_.failure(line, "expected a task (\"name : data\"), found \"" + std::string(line.text) + "\"");
    const std::string_view name = trim(line.text.substr(0, colon));
    std::string_view data = line.text.substr(colon + 1);
    if (const auto cut = data.find_first_of(";#"); cut != std::string_view::npos) data = data.substr(0, cut);
    if (name.empty()) return reader_.failure(line, "a task needs a name before \":\"");
    if (chart_.tasks.size() == kMaxTasks) return Failure{Error::TooLarge, line.number, "too many tasks"};

    Task task;
    task.name = decode_entities(name);
    if (chart_.sections.empty()) chart_.sections.emplace_back();
    task.section = chart_.sections.size() - 1;
    auto parts = split(data, ",");
    std::size_t first = 0;
    for (bool tagged = true; tagged && first < parts.size();) {
      tagged = true;
      const auto tag = parts[first];
      if (tag == "done") task.done = true;
      else if (tag == "active") task.active = true;
      else if (tag == "crit") task.critical = true;
      else if (tag == "milestone") task.milestone = true;
      else if (tag == "vert") task.vertical = true;
      else tagged = false;
      if (tagged) ++first;
    }
    parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(first));
    if (parts.empty() || parts.size() > 3 || (parts.size() == 1 && parts[0].empty()))
      return reader_.failure(line, "task data \"" + std::string(trim(data)) +
                                       "\" is not [tags,] [id,] [start,] end or duration");
    Pending pending;
    pending.line = line.number;
    if (parts.size() == 3) task.id = std::string(parts[0]);
    else task.id = "task" + std::to_string(++unnamed_);
    if (parts.size() >= 2) {
      std::string_view start = parts[parts.size() - 2];
      if (take_keyword(start, "after")) {
        pending.start_kind = Pending::Start::After;
        pending.start_ids = ids_after(start);
        if (pending.start_ids.empty()) return reader_.failure(line, "\"after\" needs a task id");
      } else if (const auto date = read_date(start, chart_.date_format)) {
        pending.start_kind = Pending::Start::Date;
        pending.start_date = *date;
      } else {
        return reader_.failure(line, "start \"" + std::string(start) + "\" is not a date in the format " +
                                         chart_.date_format + " nor \"after\" a task");
      }
    } else if (chart_.tasks.empty()) {
      return reader_.failure(line, "the first task needs a start date");
    }
    std::string_view end = parts.back();
    if (take_keyword(end, "until")) {
      pending.end_kind = Pending::End::Until;
      pending.end_ids = ids_after(end);
      if (pending.end_ids.empty()) return reader_.failure(line, "\"until\" needs a task id");
    } else if (const auto date = parse_date(end, chart_.date_format)) {
      pending.end_kind = Pending::End::Date;
      pending.end_date = *date + (chart_.inclusive_end_dates ? kMillisPerDay : 0);
    } else if (const auto duration = read_duration(end)) {
      pending.end_kind = Pending::End::Duration;
      pending.duration = *duration;
    } else {
      return reader_.failure(line, "end \"" + std::string(end) + "\" is not a date in the format " +
                                       chart_.date_format + ", a duration such as 3d nor \"until\" a task");
    }
    by_id_[task.id] = chart_.tasks.size();
    chart_.tasks.push_back(std::move(task));
    pending_.push_back(std::move(pending));
    return std::nullopt;
  }

  // The tasks named by `ids` that exist; nothing when one of them is not resolved yet.
  std::optional<std::vector<std::size_t>> referenced(const std::vector<std::string>& ids) const {
    std::vector<std::size_t> found;
    for (const auto& id : ids) {
      const auto it = by_id_.find(id);
      if (it == by_id_.end()) continue;
      if (!pending_[it->second].resolved) return std::nullopt;
      found.push_back(it->second);
    }
    return found;
  }

  // Resolves task `index` if what it refers to is resolved: true when done, false when it waits,
  // a failure when it can never be.
  tl::expected<bool, Failure> resolve_one(std::size_t index) {
    Pending& pending = pending_[index];
    Task& task = chart_.tasks[index];
    const auto failure = [&](std::string what) {
      return tl::unexpected(Failure{Error::Syntax, pending.line, std::move(what)});
    };
    switch (pending.start_kind) {
      case Pending::Start::Date: task.start = pending.start_date; break;
      case Pending::Start::Previous:
        if (!pending_[index - 1].resolved) return false;
        task.start = chart_.tasks[index - 1].end;
        break;
      case Pending::Start::After: {
        const auto found = referenced(pending.start_ids);
        if (!found) return false;
        if (found->empty()) return failure("\"after\": no task " + pending.start_ids.front());
        task.start = chart_.tasks[found->front()].end;
        for (const auto other : *found) task.start = std::max(task.start, chart_.tasks[other].end);
        break;
      }
    }
    switch (pending.end_kind) {
      case Pending::End::Date: task.end = pending.end_date; break;
      case Pending::End::Duration: {
        const auto end = add_duration(task.start, pending.duration);
        if (!end) return failure("the task ends beyond the year " + std::to_string(kMaxYear));
        task.end = *end;
        break;
      }
      case Pending::End::Until: {
        const auto found = referenced(pending.end_ids);
        if (!found) return false;
        if (found->empty()) return failure("\"until\": no task " + pending.end_ids.front());
        task.end = chart_.tasks[found->front()].start;
        for (const auto other : *found) task.end = std::min(task.end, chart_.tasks[other].start);
        break;
      }
    }
    task.drawn_end = task.end;
    if (pending.end_kind != Pending::End::Date && has_exclusions()) {
      // Each excluded day from the day after the start to the end pushes the end a day on; the
      // bar stops where the last included day ends.
      bool excluded = false;
      Millis end = task.end;
      for (Millis day = task.start + kMillisPerDay; day <= end; day += kMillisPerDay) {
        if (++walked_days_ > kMaxWalkedDays)
          return tl::unexpected(Failure{Error::TooLarge, pending.line, "tasks span too many days to skip excluded ones"});
        if (!excluded) task.drawn_end = end;
        excluded = chart_.is_excluded(day);
        if (excluded) end += kMillisPerDay;
      }
      if (to_civil(end).year > kMaxYear) return failure("the task ends beyond the year " + std::to_string(kMaxYear));
      task.end = end;
    }
    pending.resolved = true;
    return true;
  }

  bool has_exclusions() const {
    return chart_.excludes_weekends || !chart_.excluded_weekdays.empty() || !chart_.excluded_days.empty();
  }

  std::optional<Failure> resolve() {
    std::size_t left = pending_.size();
    while (left > 0) {
      std::size_t progress = 0;
      for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (pending_[i].resolved) continue;
        const auto done = resolve_one(i);
        if (!done) return done.error();
        if (*done) ++progress;
      }
      if (progress == 0) {
        for (const auto& pending : pending_)
          if (!pending.resolved)
            return Failure{Error::Syntax, pending.line, "the task's start or end depends on itself"};
      }
      left -= progress;
    }
    return std::nullopt;
  }

  // One row per task; in compact mode a task shares the first row of its section that is free by
  // its start.
  void assign_rows() {
    std::size_t rows = 0;
    std::vector<Millis> row_ends;  // of the current section's rows
    std::size_t section = 0;
    for (auto& task : chart_.tasks) {
      if (task.vertical) continue;
      if (!chart_.compact) {
        task.row = rows++;
        continue;
      }
      if (task.section != section || row_ends.empty()) {
        if (task.section != section) row_ends.clear();
        section = task.section;
      }
      std::size_t slot = 0;
      while (slot < row_ends.size() && row_ends[slot] > task.start) ++slot;
      if (slot == row_ends.size()) {
        row_ends.push_back(task.end);
        ++rows;
      } else {
        row_ends[slot] = task.end;
      }
      task.row = rows - row_ends.size() + slot;
    }
    chart_.rows = rows;
  }

  StatementReader reader_;
  Chart chart_;
  std::vector<Pending> pending_;
  std::unordered_map<std::string, std::size_t> by_id_;
  std::size_t unnamed_ = 0;
  std::int64_t walked_days_ = 0;
};

}  // namespace

bool Chart::is_excluded(Millis instant) const {
  const std::int64_t day = start_of_day(instant) / kMillisPerDay;
  if (std::binary_search(included_days.begin(), included_days.end(), day)) return false;
  const int weekday = weekday_of(instant);
  if (excludes_weekends && (weekend_on_friday ? weekday == 5 || weekday == 6 : weekday == 6 || weekday == 0))
    return true;
  if (std::find(excluded_weekdays.begin(), excluded_weekdays.end(), weekday) != excluded_weekdays.end())
    return true;
  return std::binary_search(excluded_days.begin(), excluded_days.end(), day);
}

tl::expected<Chart, Failure> parse(std::string_view source) { return Parser(source).run(); }

}  // namespace nimbet::mermaid::gantt
