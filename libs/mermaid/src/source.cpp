#include "source.h"

#include "text.h"

namespace nimbet::mermaid {

std::optional<std::string_view> LineReader::next() {
  if (at_ >= text_.size()) return std::nullopt;
  std::size_t end = text_.find('\n', at_);
  if (end == std::string_view::npos) end = text_.size();
  std::string_view line = text_.substr(at_, end - at_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  at_ = end + 1;
  return line;
}

bool is_blank_or_comment(std::string_view line) {
  const std::string_view trimmed = trim(line);
  return trimmed.empty() || trimmed.starts_with("%%");
}

std::optional<std::size_t> header_offset(std::string_view source) {
  LineReader lines(source);
  std::size_t start = 0;
  while (const auto line = lines.next()) {
    if (!is_blank_or_comment(*line)) return start + static_cast<std::size_t>(trim(*line).data() - line->data());
    start = lines.offset();
  }
  return std::nullopt;
}

}  // namespace nimbet::mermaid
