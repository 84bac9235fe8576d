// Gantt chart text to its model (starts and ends resolved), and where the drawing puts bars,
// milestones and ticks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "gantt/model.h"
#include "xml_check.h"

namespace nimbet::mermaid::gantt {
namespace {

// Builds the expected instant from calendar fields through the same to_millis the model uses, so
// expectations compare as Millis; hour and minute default to midnight.
Millis day(int y, int m, int d, int h = 0, int mi = 0) { return to_millis(CivilTime{y, m, d, h, mi}); }

// Finds a task by its id, written or made (the unnamed tasks below are found as task1 and task2);
// on no match it records a non-fatal failure and returns the first task so the calling expectation
// can still run.
const Task& named(const Chart& chart, std::string_view id) {
  for (const auto& task : chart.tasks)
    if (task.id == id) return task;
  ADD_FAILURE() << "no task " << id;
  return chart.tasks.front();
}

// One chart mixes every start form (a date, none so after the task before, "after") and end form
// (durations in d, w, h, m, M, a date, "until"), plus tags, a vertical marker and a click line.
TEST(GanttParse, ResolvesStartsAndEndsOfEveryForm) {
  const auto chart = parse(R"(gantt
    title Plan
    dateFormat YYYY-MM-DD
    section One
    First        :a, 2024-01-01, 3d
    Implicit     :2d
    Dated pair   :2024-01-10, 2024-01-12
    Waits        :w, after a later, 1w
    Later        :later, 2024-01-20, 12h
    Until        :u, 2024-01-02, until later
    section Two
    Fractional   :done, crit, f, 2024-02-01, 1.5d
    Months       :active, mo, 2024-01-31, 1M
    Minutes      :mi, 2024-01-01, 90m
    Point        :milestone, p, 2024-03-01, 0d
    Marker       :vert, v, 2024-01-15, 1d
    click a href "https://example.com"
)");
  // ASSERT stops the test before the empty result is dereferenced; the streamed detail shows why
  // parsing failed.
  ASSERT_TRUE(chart.has_value()) << chart.error().detail;
  EXPECT_EQ(chart->title, "Plan");
  EXPECT_EQ(chart->sections, (std::vector<std::string>{"One", "Two"}));
  // 2024-01-01 plus 3d lands at midnight on the 4th, so an end is the first instant after the
  // task.
  EXPECT_EQ(named(*chart, "a").end, day(2024, 1, 4));
  EXPECT_EQ(named(*chart, "task1").start, day(2024, 1, 4));  // after the task before it
  EXPECT_EQ(named(*chart, "task1").end, day(2024, 1, 6));
  // A date given as the end is kept as written, 2024-01-12.
  EXPECT_EQ(named(*chart, "task2").end, day(2024, 1, 12));
  // "after" takes the latest end, also of a task written further down.
  EXPECT_EQ(named(*chart, "w").start, day(2024, 1, 20, 12));
  // w starts at 2024-01-20 12:00, the end of "later" (the 20th plus 12h), and 1w on gives the 27th
  // at 12:00.
  EXPECT_EQ(named(*chart, "w").end, day(2024, 1, 27, 12));
  // "until later" ends where "later" starts, the 20th, not where it ends.
  EXPECT_EQ(named(*chart, "u").end, day(2024, 1, 20));
  EXPECT_EQ(named(*chart, "f").end, day(2024, 2, 3));  // 1.5 days round to 2, as Mermaid adds them
  // 2024-01-31 plus 1M has no 31 February, so it ends on the month's last day, the 29th in leap
  // 2024.
  EXPECT_EQ(named(*chart, "mo").end, day(2024, 2, 29));
  // 90m from midnight gives 01:30.
  EXPECT_EQ(named(*chart, "mi").end, day(2024, 1, 1, 1, 30));
  const Task& f = named(*chart, "f");
  // Tags are flags set only when written; f lists done and crit, so active and milestone stay
  // false.
  EXPECT_TRUE(f.done && f.critical && !f.active && !f.milestone);
  EXPECT_TRUE(named(*chart, "p").milestone);
  EXPECT_TRUE(named(*chart, "v").vertical);
  // Sections count from 0: "Two" is section 1.
  EXPECT_EQ(named(*chart, "f").section, 1u);
  // Eleven task lines minus the vertical marker give 10 rows.
  EXPECT_EQ(chart->rows, 10u);  // the vertical marker takes none
}

// Each case writes settings lines, then one task t, and checks both ends it resolves to.
TEST(GanttParse, ExcludedDaysPushTheEndOn) {
  const struct {
    const char* settings;
    const char* task;
    // The resolved end, where tasks after or until t take their time from.
    Millis end;
    // Where the bar stops; it can fall before end when the end was pushed past excluded days.
    Millis drawn_end;
  } cases[] = {
      // Friday 2024-03-01 + 3 days crosses a weekend: ends Wednesday.
      {"excludes weekends", "2024-03-01, 3d", day(2024, 3, 6), day(2024, 3, 6)},
      // With Friday and Saturday as the weekend only Saturday follows the start.
      {"excludes weekends\nweekend friday", "2024-03-01, 3d", day(2024, 3, 5), day(2024, 3, 5)},
      // Thursday + 2 days ends on the weekend's start: pushed over it, drawn to Saturday.
      {"excludes weekends", "2024-02-29, 2d", day(2024, 3, 4), day(2024, 3, 2)},
      {"excludes 2024-03-04, tuesday", "2024-03-03, 2d", day(2024, 3, 7), day(2024, 3, 7)},
      {"excludes weekends\nincludes 2024-03-02", "2024-03-01, 2d", day(2024, 3, 4), day(2024, 3, 3)},
      // An end given as a date is kept.
      {"excludes weekends", "2024-03-01, 2024-03-04", day(2024, 3, 4), day(2024, 3, 4)},
      {"inclusiveEndDates", "2024-03-01, 2024-03-04", day(2024, 3, 5), day(2024, 3, 5)},
  };
  for (const auto& c : cases) {
    // The settings go between the header and the single task, one per line.
    const std::string text = std::string("gantt\n") + c.settings + "\nTask :t, " + c.task + "\n";
    const auto chart = parse(text);
    ASSERT_TRUE(chart.has_value()) << text << chart.error().detail;
    EXPECT_EQ(chart->tasks[0].end, c.end) << text;
    EXPECT_EQ(chart->tasks[0].drawn_end, c.drawn_end) << text;
  }
}

TEST(GanttParse, DateFormatsAndCompactRows) {
  auto chart = parse("gantt\ndateFormat X\nA :a, 1700000000, 1h\nB :b, 1700003600, 30m");
  ASSERT_TRUE(chart.has_value());
  // dateFormat X reads Unix seconds, so B's 1700003600 s becomes 1'700'003'600'000 ms.
  EXPECT_EQ(chart->tasks[1].start, 1'700'003'600'000);
  chart = parse("gantt\ndateFormat DD/MM/YYYY HH:mm\nA :a, 05/03/2024 10:00, 05/03/2024 12:30");
  ASSERT_TRUE(chart.has_value());
  // DD/MM/YYYY puts the day first: 05/03/2024 is 5 March.
  EXPECT_EQ(chart->tasks[0].end, day(2024, 3, 5, 12, 30));
  // In compact mode a task reuses an earlier row of its section when they do not overlap: B starts
  // exactly as A ends, so shares row 0; C overlaps both and takes row 1; D, in another section,
  // gets row 2.
  chart = parse("gantt\ndisplayMode compact\nsection S\nA :a, 2024-01-01, 2d\nB :b, 2024-01-03, 2d\n"
                "C :c, 2024-01-02, 2d\nsection T\nD :d, 2024-01-01, 1d");
  ASSERT_TRUE(chart.has_value());
  std::vector<std::size_t> rows;
  for (const auto& task : chart->tasks) rows.push_back(task.row);
  EXPECT_EQ(rows, (std::vector<std::size_t>{0, 0, 1, 2}));
  EXPECT_EQ(chart->rows, 3u);
}

TEST(GanttParse, RefusesWhatCannotBePlaced) {
  const struct {
    const char* text;
    std::size_t line;
    const char* detail;
  } cases[] = {
      {"gantt\nA :a, 2024-02-30, 1d", 2, "start \"2024-02-30\" is not a date in the format YYYY-MM-DD nor \"after\" a task"},
      {"gantt\nA :3d", 2, "the first task needs a start date"},
      {"gantt\nA :a, 2024-01-01, 3 days", 2,
       "end \"3 days\" is not a date in the format YYYY-MM-DD, a duration such as 3d nor \"until\" a task"},
      {"gantt\nA :a, after nothing, 1d", 2, "\"after\": no task nothing"},
      {"gantt\nA :a, after b, 1d\nB :b, after a, 1d", 2, "the task's start or end depends on itself"},
      {"gantt\nA :a, 9999-12-01, 1M", 2, "the task ends beyond the year 9999"},
      {"gantt\nnot a statement", 2, "expected a task (\"name : data\"), found \"not a statement\""},
      {"gantt\nA :done", 2, "task data \"done\" is not [tags,] [id,] [start,] end or duration"},
      {"gantt\nA :a, b, c, d", 2, "task data \"a, b, c, d\" is not [tags,] [id,] [start,] end or duration"},
      {"gantt\ntickInterval 1fortnight", 2, "tickInterval \"1fortnight\" is not a count and a unit such as 1day or 2week"},
      {"gantt\nexcludes someday", 2, "excludes: \"someday\" is not a date, a weekday or weekends"},
      {"gantt\nweekday funday", 2, "weekday \"funday\" is not a day of the week"},
  };
  for (const auto& c : cases) {
    const auto chart = parse(c.text);
    ASSERT_FALSE(chart.has_value()) << c.text;
    EXPECT_EQ(chart.error(), (Failure{Error::Syntax, c.line, c.detail})) << c.text;
  }
  std::string many = "gantt\nA :a, 2024-01-01, 1d\n";
  // One dated task plus kMaxTasks more is one over the limit.
  for (std::size_t i = 0; i < kMaxTasks; ++i) many += "T :1d\n";
  EXPECT_EQ(parse(many).error().error, Error::TooLarge);
  // Nine thousand years counted across excluded weekends is refused as TooLarge, not as a date
  // past 9999 like the 1M case above.
  EXPECT_EQ(parse("gantt\nexcludes weekends\nA :a, 0001-01-01, 9000y").error().error, Error::TooLarge);
}

// strtod without an end pointer: text that is not a number reads as 0.
double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

TEST(GanttDraw, BarsRunFromStartToEndOnTheAxisAndMilestonesStandAtTheirInstant) {
  const auto svg = render(R"(gantt
    dateFormat YYYY-MM-DD
    tickInterval 1day
    axisFormat %d
    A :a, 2024-01-01, 2d
    B :b, after a, 4d
    M :milestone, m, 2024-01-03, 0d
    V :vert, v, 2024-01-05, 0d
    todayMarker off
)");
  ASSERT_TRUE(svg.has_value());
  // An empty report from svg_problems is required before the output is searched by pattern.
  ASSERT_EQ(svg_problems(*svg), "");
  // The axis: a tick per day, labelled with the day of the month, evenly spaced.
  const auto axis = groups_of(*svg, "axis");
  ASSERT_EQ(axis.size(), 1u);
  // Seven ticks, the 1st to the 7th; %d prints each day with two digits and the group's text runs
  // them together.
  EXPECT_EQ(axis[0].text, "01020304050607");
  const auto tasks = groups_of(*svg, "task");
  // The vertical marker is drawn in its own group, so only A, B and M count as tasks.
  ASSERT_EQ(tasks.size(), 3u);
  EXPECT_EQ(tasks[0].elements, (std::vector<std::string>{"rect", "text"}));
  // M, the milestone, is drawn as a polygon rather than a rect.
  EXPECT_EQ(tasks[2].elements, (std::vector<std::string>{"polygon", "text"}));
  // B, after a, starts on the 3rd and its 4d run to the 7th.
  EXPECT_EQ(tasks[1].at("data-start"), "2024-01-03T00:00:00");
  EXPECT_EQ(tasks[1].at("data-end"), "2024-01-07T00:00:00");
  EXPECT_EQ(groups_of(*svg, "vert").size(), 1u);

  // Tick i stands at day i + 1; a bar spans the ticks of its start and end.
  std::vector<double> ticks;
  // Tick lines are told apart by y2="35"; the first capture is their x.
  const std::regex tick(R"re(<line x1="([-\d.]+)" y1="[-\d.]+" x2="[-\d.]+" y2="35")re");
  for (std::sregex_iterator it(svg->begin(), svg->end(), tick), end; it != end; ++it) ticks.push_back(number((*it)[1]));
  ASSERT_EQ(ticks.size(), 7u);
  // Every gap between neighbouring ticks equals the first within 0.02.
  for (std::size_t i = 2; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i] - ticks[i - 1], ticks[1] - ticks[0], 0.02);
  const auto bar = [&](std::string_view id) {
    // A task group's data-id attribute is followed directly by its rect; the bar runs from x to x
    // plus width.
    const std::regex rect("data-id=\"" + std::string(id) + R"re("[^>]*><rect x="([-\d.]+)" y="[-\d.]+" width="([-\d.]+)")re");
    std::smatch match;
    EXPECT_TRUE(std::regex_search(*svg, match, rect)) << id;
    return std::pair{number(match[1]), number(match[1]) + number(match[2])};
  };
  // a runs from tick 0 (day 1) to tick 2 (day 3).
  EXPECT_NEAR(bar("a").first, ticks[0], 0.02);
  EXPECT_NEAR(bar("a").second, ticks[2], 0.02);
  // b runs from tick 2 (day 3) to tick 6 (day 7).
  EXPECT_NEAR(bar("b").first, ticks[2], 0.02);
  EXPECT_NEAR(bar("b").second, ticks[6], 0.02);
  std::smatch diamond;
  ASSERT_TRUE(std::regex_search(*svg, diamond, std::regex(R"re(<polygon points="([-\d.]+),)re")));
  // The first point of the diamond lies on the tick of its day, the 3rd.
  EXPECT_NEAR(number(diamond[1]), ticks[2], 0.02);
  // No clock enters: the same text draws the same bytes.
  EXPECT_EQ(render("gantt\nA :a, 2024-01-01, 2d\ntodayMarker on"), render("gantt\nA :a, 2024-01-01, 2d\ntodayMarker on"));
}

}  // namespace
}  // namespace nimbet::mermaid::gantt
