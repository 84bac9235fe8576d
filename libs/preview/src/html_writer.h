// Writes the page body from the rewritten events, in the exact forms the page's style sheet
// addresses. Links never arrive (the images-and-links stage removed them) and raw HTML arrives
// only as diagram fragments, which are written verbatim.
#pragma once

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "escape.h"
#include "stages.h"

namespace nimbet::preview {

class HtmlWriter {
 public:
  explicit HtmlWriter(std::string& out) : out_(out) {}
  HtmlWriter(const HtmlWriter&) = delete;
  HtmlWriter& operator=(const HtmlWriter&) = delete;
  // Writes every event of `source` to the page. A template so that the pull through the stages
  // and the writer's switch compile into one loop; defined beside the switch, for the page's
  // chain of stages.
  template <class Source>
  void write(Source& source);

 private:
  // Each has a single caller, into which it is inlined.
  [[gnu::always_inline]] void write_event(const Event& event, EventSource& source);
  [[gnu::always_inline]] void write_start(const Event& event, EventSource& source);
  [[gnu::always_inline]] void write_end(const Event& event);
  void write_image(const Event& event, EventSource& source);
  // The page is written through a buffer of its own: most events add a few bytes, which a
  // pointer bump places for less than a string append costs.
  static constexpr std::size_t kBufferSize = 16384;
  // Longer texts and fragments go straight to the page (after what the buffer holds).
  static constexpr std::size_t kDirect = 1024;

  // At least `size` (at most kBufferSize) free bytes at end_.
  [[gnu::always_inline]] char* room(std::size_t size) {
    if (static_cast<std::size_t>(buffer_ + kBufferSize - end_) < size) [[unlikely]] flush();
    return end_;
  }
  void flush() {
    out_.append(buffer_, end_);
    end_ = buffer_;
  }
  [[gnu::always_inline]] void put(char c) { *room(1) = c; ++end_; }
  // A fixed string or raw fragment: the line-start flag follows its last byte. Inline, because
  // most calls pass a literal, whose emptiness, length and last byte are then known while
  // compiling.
  [[gnu::always_inline]] void fixed(std::string_view text) {
    if (text.empty()) return;
    if (text.size() > kDirect) {
      flush();
      out_.append(text);
    } else {
      std::memcpy(room(text.size()), text.data(), text.size());
      end_ += text.size();
    }
    at_line_start_ = text.back() == '\n';
  }
  // A block opener starts on a new line.
  [[gnu::always_inline]] void block(std::string_view text) {
    if (!at_line_start_) put('\n');
    fixed(text);
  }
  // Inline: a text is most of the events, and most texts are short and need no entity.
  [[gnu::always_inline]] void body_text(std::string_view text) {
    if (text.size() > kDirect) [[unlikely]] {
      long_body_text(text);
    } else {
      end_ = write_body_text(room(5 * text.size() + 16), text);
    }
    at_line_start_ = !text.empty() && text.back() == '\n';
  }
  void long_body_text(std::string_view text);
  void number(std::uint64_t value);
  std::uint64_t footnote_number(std::string_view label);

  std::string& out_;
  char buffer_[kBufferSize];
  char* end_ = buffer_;
  bool at_line_start_ = true;
  std::size_t heading_ = 0;  // index of the open heading's level (headings never nest)
  std::vector<markdown::Alignment> alignments_;
  std::size_t cell_ = 0;
  bool in_table_head_ = false;
  std::vector<bool> ordered_lists_;  // open lists, innermost last
  std::unordered_map<std::string, std::uint64_t> footnotes_;
};

}  // namespace nimbet::preview
