// Small pieces for parsers that take a line apart token by token.
#pragma once

#include <string_view>

namespace nimbet::mermaid {

// `text` without its leading spaces and tabs. Statement lines come trimmed at their end, so after
// each token only the space before the next one needs skipping; trim() would walk to the end of
// the line every time, which makes a long line quadratic.
inline std::string_view skip_space(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

}  // namespace nimbet::mermaid
