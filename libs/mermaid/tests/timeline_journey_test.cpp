// Timelines and user journeys: their text to the model, and the drawings' boxes, which must not
// overlap, and faces, which follow the scores.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "journey/model.h"
#include "timeline/model.h"
#include "xml_check.h"

namespace nimbet::mermaid {
namespace {

TEST(TimelineParse, ReadsPeriodsEventsAndSections) {
  const auto timeline = timeline::parse(R"(timeline TD
    title History
    2001 : Start
    section Growth
    2002 : LinkedIn : Facebook
         : Time 10:30 still one event
    2003
    : Skype
)");
  ASSERT_TRUE(timeline.has_value()) << timeline.error().detail;
  EXPECT_TRUE(timeline->vertical);
  EXPECT_EQ(timeline->title, "History");
  ASSERT_EQ(timeline->periods.size(), 3u);
  EXPECT_EQ(timeline->periods[0].events, (std::vector<std::string>{"Start"}));
  EXPECT_FALSE(timeline->periods[0].section.has_value());
  EXPECT_EQ(timeline->periods[1].events,
            (std::vector<std::string>{"LinkedIn", "Facebook", "Time 10:30 still one event"}));
  EXPECT_EQ(timeline->periods[1].section, 0u);
  EXPECT_EQ(timeline->periods[2].events, (std::vector<std::string>{"Skype"}));

  EXPECT_EQ(timeline::parse("timeline\n: orphan").error(), (Failure{Error::Syntax, 2, "an event needs a period before it"}));
  EXPECT_EQ(timeline::parse("timeline RL").error(), (Failure{Error::Syntax, 1, "unknown direction \"RL\" (LR or TD)"}));
}

struct Box {
  double x, y, width, height;
};

std::vector<Box> boxes(const std::string& svg, std::string_view role) {
  std::vector<Box> out;
  const std::regex rect("class=\"" + std::string(role) +
                        R"re("><rect x="([-\d.]+)" y="([-\d.]+)" width="([-\d.]+)" height="([-\d.]+)")re");
  auto number = [](const auto& match) { return std::strtod(match.str().c_str(), nullptr); };
  for (std::sregex_iterator it(svg.begin(), svg.end(), rect), end; it != end; ++it)
    out.push_back(Box{number((*it)[1]), number((*it)[2]), number((*it)[3]), number((*it)[4])});
  return out;
}

bool overlap(const Box& a, const Box& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(TimelineDraw, NoTwoBoxesOverlapAndLongTextsWrap) {
  for (const char* header : {"timeline", "timeline TD"}) {
    const std::string text = std::string(header) +
                             "\ntitle T\nsection A\n2020 : one : two<br>lines\n2021 : a long event text that must "
                             "wrap over several lines in its box\nsection B\n2022 : x\n2023\n";
    const auto svg = render(text);
    ASSERT_TRUE(svg.has_value()) << header;
    ASSERT_EQ(svg_problems(*svg), "") << header;
    std::vector<Box> all;
    for (const auto role : {"section", "period", "event"}) {
      const auto found = boxes(*svg, role);
      all.insert(all.end(), found.begin(), found.end());
    }
    ASSERT_EQ(all.size(), 2u + 4u + 4u) << header;
    for (std::size_t i = 0; i < all.size(); ++i)
      for (std::size_t j = i + 1; j < all.size(); ++j) EXPECT_FALSE(overlap(all[i], all[j])) << header << " " << i << " " << j;
    const auto events = groups_of(*svg, "event");
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].elements, (std::vector<std::string>{"rect", "text", "text"}));  // <br>
    EXPECT_GE(events[2].elements.size(), 4u);                                           // wrapped
  }
}

TEST(JourneyParse, ReadsTasksScoresAndActors) {
  const auto journey = journey::parse(R"(journey
    title My day
    section Go to work
      Make tea: 5: Me
      Go upstairs: 3: Me, Cat
    Do work: 1
)");
  ASSERT_TRUE(journey.has_value()) << journey.error().detail;
  EXPECT_EQ(journey->title, "My day");
  EXPECT_EQ(journey->actors, (std::vector<std::string>{"Me", "Cat"}));
  ASSERT_EQ(journey->tasks.size(), 3u);
  EXPECT_EQ(journey->tasks[1].actors, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(journey->tasks[2].score, 1);
  EXPECT_TRUE(journey->tasks[2].actors.empty());
  for (const char* bad : {"journey\nTask: 6: Me", "journey\nTask: 0", "journey\nTask: good: Me", "journey\nTask:"})
    EXPECT_EQ(journey::parse(bad).error().line, 2u) << bad;
  EXPECT_EQ(journey::parse("journey\nno colon").error().detail, "expected a task (\"text : score : actors\"), found \"no colon\"");
}

TEST(JourneyDraw, FacesFollowTheScoreAndActorsGetDots) {
  const auto svg = render("journey\nsection S\nGood: 5: A, B\nSo so: 3: B\nBad: 1: A\n");
  ASSERT_TRUE(svg.has_value());
  ASSERT_EQ(svg_problems(*svg), "");
  const auto tasks = groups_of(*svg, "task");
  ASSERT_EQ(tasks.size(), 3u);
  // The smile is an arc, the neutral face a straight mouth, the frown an arc again; the happier
  // face stands higher.
  std::vector<double> heights;
  const std::regex face(R"re(class="face"><circle cx="[-\d.]+" cy="([-\d.]+)")re");
  for (std::sregex_iterator it(svg->begin(), svg->end(), face), end; it != end; ++it)
    heights.push_back(std::strtod((*it)[1].str().c_str(), nullptr));
  ASSERT_EQ(heights.size(), 3u);
  EXPECT_LT(heights[0], heights[1]);
  EXPECT_LT(heights[1], heights[2]);
  EXPECT_NE(svg->find(" A 7.5 7.5 0 0 0 "), std::string::npos);
  EXPECT_NE(svg->find(" A 7.5 7.5 0 0 1 "), std::string::npos);
  EXPECT_EQ(groups_of(*svg, "actor").size(), 2u);
  std::size_t dots = 0;
  for (auto at = svg->find("data-actor="); at != std::string::npos; at = svg->find("data-actor=", at + 1)) ++dots;
  EXPECT_EQ(dots, 4u);
}

}  // namespace
}  // namespace nimbet::mermaid
