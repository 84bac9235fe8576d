// A user journey as its text declares it: tasks in order, each with a score and its actors.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::journey {

struct Task {
  std::string text;
  double score = 3;                   // 1 (worst) .. 5 (best)
  std::vector<std::size_t> actors;    // indices into Journey::actors
  std::size_t section = 0;            // index into Journey::sections
};

struct Journey {
  std::string title;
  Accessibility accessibility;
  std::vector<std::string> sections;  // a journey without sections has one unnamed section
  std::vector<std::string> actors;    // in the order first named
  std::vector<Task> tasks;
};

inline constexpr std::size_t kMaxTasks = 2'000;
inline constexpr std::size_t kMaxActors = 200;

tl::expected<Journey, Failure> parse(std::string_view source);

}  // namespace nimbet::mermaid::journey
