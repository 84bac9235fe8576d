// A timeline as its text declares it: periods in order, each with its events, grouped in sections.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "source.h"

namespace nimbet::mermaid::timeline {

struct Period {
  std::string text;
  std::vector<std::string> events;
  std::optional<std::size_t> section;  // index into Timeline::sections
};

struct Timeline {
  bool vertical = false;               // "timeline TD": periods down the page
  std::string title;
  Accessibility accessibility;
  std::vector<std::string> sections;
  std::vector<Period> periods;
};

inline constexpr std::size_t kMaxPeriods = 2'000;
inline constexpr std::size_t kMaxEvents = 5'000;

tl::expected<Timeline, Failure> parse(std::string_view source);

}  // namespace nimbet::mermaid::timeline
