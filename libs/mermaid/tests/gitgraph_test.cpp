// Git graph text to its history, the errors a repository would refuse, and the order of lanes
// and commits in the drawing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "gitgraph/model.h"
#include "xml_check.h"

namespace nimbet::mermaid::gitgraph {
namespace {

// One script replays tags, branch names with a slash, dots or a space, order, commit types, a
// merge with its own id, tag and type, switch and cherry-pick with a parent.
TEST(GitGraphParse, ReplaysTheHistory) {
  const auto graph = parse(R"(gitGraph TB:
    commit id: "a" tag: "v1" tag: "first"
    branch feature/x-1.2 order: 2
    commit type: HIGHLIGHT msg: "work"
    branch "hot fix"
    commit id: "h" type: REVERSE
    checkout main
    commit id: "c"
    merge feature/x-1.2 id: "m" tag: "v2" type: REVERSE
    switch "hot fix"
    cherry-pick id: "m" parent: "c"
)");
  ASSERT_TRUE(graph.has_value()) << graph.error().detail;
  // The "TB:" after the keyword sets the direction.
  EXPECT_EQ(graph->direction, Direction::TopToBottom);
  // main exists without a branch line and is branch 0.
  ASSERT_EQ(graph->branches.size(), 3u);
  EXPECT_EQ(graph->branches[1].name, "feature/x-1.2");
  EXPECT_EQ(graph->branches[2].name, "hot fix");
  // main, then "hot fix" (no order: between 0 and 1), then the branch of order 2.
  EXPECT_EQ(graph->lanes(), (std::vector<std::size_t>{0, 2, 1}));
  const auto& commits = graph->commits;
  ASSERT_EQ(commits.size(), 6u);
  EXPECT_EQ(commits[0].tags, (std::vector<std::string>{"v1", "first"}));
  EXPECT_EQ(commits[1].type, CommitType::Highlight);
  EXPECT_EQ(commits[1].message, "work");
  // Parents are indices into commits.
  EXPECT_EQ(commits[1].parents, (std::vector<std::size_t>{0}));
  // "hot fix" branched while feature's commit 1 was head, so h follows it.
  EXPECT_EQ(commits[2].parents, (std::vector<std::size_t>{1}));  // a branch starts from the head
  // After checkout main, c goes on branch 0.
  EXPECT_EQ(commits[3].branch, 0u);
  EXPECT_EQ(commits[4].type, CommitType::Merge);
  // A merge keeps its type Merge; shown_as records the written REVERSE for drawing.
  EXPECT_EQ(commits[4].shown_as, CommitType::Reverse);
  // First parent the current head (c, 3), second the merged branch's head (1).
  EXPECT_EQ(commits[4].parents, (std::vector<std::size_t>{3, 1}));
  // Without msg: the merge gets a message naming both branches.
  EXPECT_EQ(commits[4].message, "merged branch feature/x-1.2 into main");
  EXPECT_EQ(commits[5].type, CommitType::CherryPick);
  // Picked onto "hot fix": its head h (2) and the picked merge (4).
  EXPECT_EQ(commits[5].parents, (std::vector<std::size_t>{2, 4}));
  // The tag records the picked id and the parent chosen.
  EXPECT_EQ(commits[5].tags, (std::vector<std::string>{"cherry-pick:m|parent:c"}));
  // Made ids: the commit's number and seven hex digits, the same on every parse.
  EXPECT_TRUE(std::regex_match(commits[1].id, std::regex("1-[0-9a-f]{7}"))) << commits[1].id;
  // Texts differing only in spacing make the same id.
  EXPECT_EQ(parse(R"(gitGraph
    commit
    commit)")->commits[1].id, parse("gitGraph\ncommit\ncommit")->commits[1].id);
  EXPECT_NE(commits[1].id, commits[2].id);
}

TEST(GitGraphParse, RefusesWhatARepositoryWould) {
  const struct {
    const char* text;
    std::size_t line;
    const char* detail;
  } cases[] = {
      {"gitGraph\ncommit\nmerge nowhere", 3, "cannot merge \"nowhere\": no such branch"},
      {"gitGraph\ncommit\nmerge main", 3, "cannot merge \"main\" into itself"},
      {"gitGraph\ncommit\ncheckout dev", 3, "cannot check out \"dev\": no such branch"},
      {"gitGraph\nbranch dev\nbranch dev", 3, "branch \"dev\" already exists"},
      {"gitGraph\nbranch main", 2, "branch \"main\" already exists"},
      {"gitGraph\ncommit id: \"a\"\nbranch dev\ncherry-pick id: \"a\"\ncheckout main\ncherry-pick id: \"a\"", 6,
       "cherry-pick: \"a\" is already on the current branch"},
      {"gitGraph\ncommit\ncherry-pick id: \"zz\"", 3, "cherry-pick: no commit \"zz\""},
      {"gitGraph\ncommit\nbranch dev\nmerge main", 4, "cannot merge \"main\": both branches have the same head"},
      {"gitGraph\nbranch dev\ncommit\ncheckout main\nmerge dev", 5, "cannot merge into \"main\": it has no commits"},
      {"gitGraph\ncommit id: \"a\"\ncommit id: \"a\"", 3, "a commit with id \"a\" already exists"},
      {"gitGraph\ncommit type: BIG", 2, "type \"BIG\" is not NORMAL, REVERSE or HIGHLIGHT"},
      {"gitGraph\ncommit colour: \"red\"", 2, "unexpected \"colour: \"red\"\""},
      {"gitGraph\nbranch dev order: first", 2, "order \"first\" is not a number"},
      {"gitGraph\npush origin", 2, "unknown statement \"push origin\""},
      {"gitGraph RL:", 1, "unknown direction \"RL:\" (LR:, TB: or BT:)"},
  };
  // Each failure must match kind, 1-based line and exact detail.
  for (const auto& c : cases) {
    const auto graph = parse(c.text);
    ASSERT_FALSE(graph.has_value()) << c.text;
    EXPECT_EQ(graph.error(), (Failure{Error::Syntax, c.line, c.detail})) << c.text;
  }
  std::string many = "gitGraph\n";
  // The loop runs kMaxCommits + 1 times, one commit over the limit.
  for (std::size_t i = 0; i <= kMaxCommits; ++i) many += "commit\n";
  EXPECT_EQ(parse(many).error().error, Error::TooLarge);
}

// The centre of each commit's first shape, in the order drawn.
std::vector<std::pair<double, double>> commit_centres(const std::string& svg) {
  std::vector<std::pair<double, double>> out;
  // Only groups whose first child is a circle match, and cx, cy are captured.
  const std::regex commit(R"re(class="commit" data-id="[^"]*" data-branch="[^"]*"><circle cx="([-\d.]+)" cy="([-\d.]+)")re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), commit), end; it != end; ++it)
    out.emplace_back(std::strtod((*it)[1].str().c_str(), nullptr), std::strtod((*it)[2].str().c_str(), nullptr));
  return out;
}

TEST(GitGraphDraw, CommitsFollowTimeAndBranchesTheirLanes) {
  // Orders may be fractional: a (0.5) sits between main and b (1).
  const char* text = "gitGraph\ncommit\nbranch b order: 1\ncommit\nbranch a order: 0.5\ncommit\ncheckout main\nmerge b\n";
  const auto svg = render(text);
  ASSERT_TRUE(svg.has_value());
  ASSERT_EQ(svg_problems(*svg), "");
  auto centres = commit_centres(*svg);
  ASSERT_EQ(centres.size(), 4u);
  // Left to right: time runs along x, and lanes go down in order: main, a (0.5), b (1).
  for (std::size_t i = 1; i < centres.size(); ++i) EXPECT_GT(centres[i].first, centres[i - 1].first);
  // The first commit and the merge are both on main, so share a y.
  EXPECT_EQ(centres[0].second, centres[3].second);
  EXPECT_GT(centres[1].second, centres[2].second);  // b's lane below a's
  EXPECT_GT(centres[2].second, centres[0].second);
  // main, b and a.
  EXPECT_EQ(groups_of(*svg, "branch").size(), 3u);
  EXPECT_EQ(groups_of(*svg, "commit-label").size(), 3u);  // not the merge, which has no id of its own

  // Bottom to top: time runs up, lanes across.
  const auto up = render(std::string("gitGraph BT:\n") + (text + 9));
  ASSERT_TRUE(up.has_value());
  centres = commit_centres(*up);
  ASSERT_EQ(centres.size(), 4u);
  // Each later commit has a smaller y, higher on the page.
  for (std::size_t i = 1; i < centres.size(); ++i) EXPECT_LT(centres[i].second, centres[i - 1].second);
  // Lanes run across: b's lane to the right of a's.
  EXPECT_GT(centres[1].first, centres[2].first);
  // The same text draws the same bytes.
  EXPECT_EQ(render(text), render(text));
}

}  // namespace
}  // namespace nimbet::mermaid::gitgraph
