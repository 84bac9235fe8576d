// A git graph as its text declares it: branches, and commits in the order they were made.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::gitgraph {

enum class Direction { LeftToRight, TopToBottom, BottomToTop };

enum class CommitType { Normal, Reverse, Highlight, Merge, CherryPick };

struct Commit {
  std::string id;                    // as written, or "<seq>-<7 hex digits>" made from the graph
  bool custom_id = false;            // written in the text
  std::string message;
  CommitType type = CommitType::Normal;
  std::optional<CommitType> shown_as;  // a merge drawn as NORMAL, REVERSE or HIGHLIGHT
  std::vector<std::string> tags;
  std::vector<std::size_t> parents;  // indices into Graph::commits; a merge's first parent is the
                                     // head it was made on
  std::size_t branch = 0;            // index into Graph::branches
};

struct Branch {
  std::string name;
  std::optional<double> order;
};

struct Graph {
  Direction direction = Direction::LeftToRight;
  std::string title;
  Accessibility accessibility;
  std::vector<Branch> branches;      // "main" first, then in the order created
  std::vector<Commit> commits;       // in the order made: their place along the time axis

  // The branches in the order their lanes are drawn: by "order:", branches without one after
  // "main" in the order created, as Mermaid sorts them.
  std::vector<std::size_t> lanes() const;
};

inline constexpr std::size_t kMaxCommits = 5'000;
inline constexpr std::size_t kMaxBranches = 500;
inline constexpr std::size_t kMaxTags = 5'000;

tl::expected<Graph, Failure> parse(std::string_view source);

}  // namespace nimbet::mermaid::gitgraph
