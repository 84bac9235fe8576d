#include "nimbet/document/frontmatter.h"

#include <cstring>
#include <optional>

namespace nimbet::document {
namespace {

struct Block {
  std::string_view lines;  // from the end of the opening line to the start of the closing line
  std::size_t body_start;
};

// The opening line must be exactly "---" at byte 0, ended by LF or CRLF.
std::size_t opening_length(std::string_view text) noexcept {
  if (text.starts_with("---\n")) return 4;
  if (text.starts_with("---\r\n")) return 5;
  return 0;
}

// A line closes the block when "---" is left after removing every trailing CR and LF.
bool is_closing_line(std::string_view line) noexcept {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line == "---";
}

std::optional<Block> find_block(std::string_view text) noexcept {
  const std::size_t start = opening_length(text);
  if (start == 0) return std::nullopt;
  std::size_t line_start = start;
  while (line_start < text.size()) {
    const void* newline = std::memchr(text.data() + line_start, '\n', text.size() - line_start);
    const std::size_t line_end =
        newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) + 1
                : text.size();
    // Only a line of at least three bytes can close, and the cheap first-byte test keeps the walk
    // over long blocks at memchr speed.
    if (text[line_start] == '-' && is_closing_line(text.substr(line_start, line_end - line_start)))
      return Block{text.substr(start, line_start - start), line_end};
    line_start = line_end;
  }
  return std::nullopt;
}

}  // namespace

std::pair<DocumentMetadata, std::string_view> split_frontmatter(std::string_view text) {
  const std::optional<Block> block = find_block(text);
  if (!block) return {DocumentMetadata{}, text};
  return {read_frontmatter_fields(block->lines), text.substr(block->body_start)};
}

std::string_view document_body_source(std::string_view text) noexcept {
  // Reading the block's lines has no effect on the body, so they are not read here.
  const std::optional<Block> block = find_block(text);
  return block ? text.substr(block->body_start) : text;
}

}  // namespace nimbet::document
