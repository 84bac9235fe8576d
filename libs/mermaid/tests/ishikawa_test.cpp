// Fishbone diagrams: the tree read by indentation, and a drawing whose texts never meet, with the
// categories alternating above and below the spine.
#include <gtest/gtest.h>

#include <regex>

#include "ishikawa/model.h"
#include "text.h"
#include "xml_check.h"

namespace nimbet::mermaid {
namespace {

// Each cause as "depth:text:parent text".
std::vector<std::string> outline(const ishikawa::Fishbone& fishbone) {
  std::vector<std::string> out;
  for (const auto& cause : fishbone.causes)
    out.push_back(std::to_string(cause.depth) + ":" + cause.text + ":" +
                  (cause.parent ? fishbone.causes[*cause.parent].text : ""));
  return out;
}

TEST(IshikawaParse, ReadsTheTreeByIndentation) {
  const struct {
    const char* text;
    std::vector<std::string> outline;
  } cases[] = {
      {"ishikawa-beta\n  Problem\n  A\n    a1\n      a11\n    a2\n  B\n    b1",
       {"0:Problem:", "1:A:Problem", "2:a1:A", "3:a11:a1", "2:a2:A", "1:B:Problem", "2:b1:B"}},
      // The problem indented deeper than the causes, a header in capitals, a comment.
      {"ISHIKAWA\n        Problem\n  A\n  %% note\n      a1\nB", {"0:Problem:", "1:A:Problem", "2:a1:A", "1:B:Problem"}},
      // The problem on the header line; a cause dedented past the first one is still a category.
      {"Ishikawa Problem\n    A\n      a1\n  B", {"0:Problem:", "1:A:Problem", "2:a1:A", "1:B:Problem"}},
      // A deeper jump is one level down; a return between two levels finds the nearest one above.
      {"ishikawa\nP\n A\n       a1\n    a2\n a3", {"0:P:", "1:A:P", "2:a1:A", "2:a2:A", "1:a3:P"}},
  };
  for (const auto& c : cases) {
    const auto fishbone = ishikawa::parse(c.text);
    ASSERT_TRUE(fishbone.has_value()) << c.text << ": " << describe(fishbone.error());
    EXPECT_EQ(outline(*fishbone), c.outline) << c.text;
  }
}

TEST(IshikawaParse, RefusesAMissingProblemAndTooMuch) {
  EXPECT_EQ(ishikawa::parse("ishikawa\n%% nothing").error(),
            (Failure{Error::Syntax, 1, "expected the problem on the line after the header"}));
  EXPECT_EQ(ishikawa::parse("ishikawabeta\nP").error(),
            (Failure{Error::Syntax, 1, "expected \"ishikawa\" or \"ishikawa-beta\""}));
  std::string deep = "ishikawa\nP\n";
  for (int i = 0; i < 40; ++i) deep += std::string(static_cast<std::size_t>(i), ' ') + "c\n";
  EXPECT_EQ(ishikawa::parse(deep).error().error, Error::TooLarge);
  std::string wide = "ishikawa\nP\n";
  for (int i = 0; i < 2'100; ++i) wide += " c\n";
  EXPECT_EQ(ishikawa::parse(wide).error().error, Error::TooLarge);
}

struct TextBox {
  std::string text;
  double left, top, right, bottom;
};

// Every line of text of the drawing as the box it covers in the monospace measure.
std::vector<TextBox> text_boxes(const std::string& svg) {
  std::vector<TextBox> out;
  const std::regex text(
      R"re(<text xml:space="preserve" x="([-\d.]+)" y="([-\d.]+)" font-size="([\d.]+)" fill="[^"]+" text-anchor="(\w+)">(?:<tspan[^>]*>)?([^<]*))re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it) {
    const double x = std::stod((*it)[1]), baseline = std::stod((*it)[2]), size = std::stod((*it)[3]);
    const std::string anchor = (*it)[4], content = (*it)[5];
    const double width = text_width(content, size);
    const double left = anchor == "end" ? x - width : anchor == "middle" ? x - width / 2 : x;
    const double middle = baseline - 0.35 * size;
    out.push_back(TextBox{content, left, middle - size / 2, left + width, middle + size / 2});
  }
  return out;
}

TEST(IshikawaDraw, TextsNeverMeetAndCategoriesAlternate) {
  const std::string text = R"(ishikawa-beta
  Late deliveries of customer orders across the whole northern region
    People
      Not enough drivers on the night shift and weekends
        Hiring freeze
          Budget cut in the second quarter
            Falling sales
        Sick leave
      Training takes too long
    Machines
      Old trucks
        Broken cooling
        Flat tyres
    Methods
      Routes planned by hand
    Materials
    Measurements
      No tracking of delays
      No tracking of returns
        Paper forms
    Environment
      Winter roads
)";
  const auto svg = render(text);
  ASSERT_TRUE(svg.has_value()) << describe(svg.error());
  ASSERT_EQ(svg_problems(*svg), "");
  const auto boxes = text_boxes(*svg);
  std::string shown;
  for (const auto& box : boxes) shown += box.text + " ";
  for (const char* word : {"Late", "northern", "People", "drivers", "Hiring", "Budget", "Falling", "Sick",
                           "Training", "Machines", "trucks", "cooling", "tyres", "Methods", "Routes", "Materials",
                           "Measurements", "delays", "returns", "Paper", "Environment", "Winter"})
    EXPECT_NE(shown.find(word), std::string::npos) << word;
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const auto& a = boxes[i];
      const auto& b = boxes[j];
      const bool meet = a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
      EXPECT_FALSE(meet) << a.text << " | " << b.text;
    }
  const auto categories = groups_of(*svg, "category");
  ASSERT_EQ(categories.size(), 6u);
  for (std::size_t i = 0; i < categories.size(); ++i)
    EXPECT_EQ(categories[i].at("data-side"), i % 2 == 0 ? "above" : "below") << i;
  EXPECT_EQ(groups_of(*svg, "cause").size(), 14u);
}

TEST(IshikawaDraw, AProblemAloneIsAHeadOnASpine) {
  const auto svg = render("ishikawa\n  Only the problem");
  ASSERT_TRUE(svg.has_value()) << describe(svg.error());
  EXPECT_EQ(svg_problems(*svg), "");
  EXPECT_EQ(groups_of(*svg, "head").size(), 1u);
  EXPECT_NE(svg->find("problem"), std::string::npos);
}

}  // namespace
}  // namespace nimbet::mermaid
