// The lines of a diagram's text, as every kind's parser sees them.
#pragma once

#include <optional>
#include <string_view>

namespace nimbet::mermaid {

// Splits at line feeds (a carriage return before one is dropped) and hands out lines one by one.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  std::optional<std::string_view> next();
  // Where the next line starts.
  std::size_t offset() const { return at_; }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// A line that holds only white space, or a comment ("%%", which includes "%%{...}%%" directives).
bool is_blank_or_comment(std::string_view line);

// The offset of the first line that is neither blank nor a comment, or nothing.
std::optional<std::size_t> header_offset(std::string_view source);

}  // namespace nimbet::mermaid
