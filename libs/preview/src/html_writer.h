// Writes the page body from the rewritten events, in the exact forms the page's style sheet
// addresses. Links never arrive (the images-and-links stage removed them) and raw HTML arrives
// only as diagram fragments, which are written verbatim.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "stages.h"

namespace nimbet::preview {

class HtmlWriter {
 public:
  explicit HtmlWriter(std::string& out) : out_(out) {}
  // Writes every event of `source` to the page. A template so that the pull through the stages
  // compiles into the writer's own loop.
  template <class Source>
  void write(Source& source) {
    while (const Event* event = source.next()) write_event(*event, source);
  }

 private:
  void write_event(const Event& event, EventSource& source);
  void write_start(const Event& event, EventSource& source);
  void write_end(const Event& event);
  void write_image(const Event& event, EventSource& source);
  // A fixed string or raw fragment: the line-start flag follows its last byte. Inline, because
  // most calls pass a literal, whose emptiness and last byte are then known while compiling.
  void fixed(std::string_view text) {
    if (text.empty()) return;
    out_.append(text);
    at_line_start_ = text.back() == '\n';
  }
  // A block opener starts on a new line.
  void block(std::string_view text) {
    if (!at_line_start_) out_.push_back('\n');
    fixed(text);
  }
  void body_text(std::string_view text);
  void number(std::uint64_t value);
  std::uint64_t footnote_number(std::string_view label);

  std::string& out_;
  bool at_line_start_ = true;
  std::size_t heading_ = 0;  // index of the open heading's level (headings never nest)
  std::vector<markdown::Alignment> alignments_;
  std::size_t cell_ = 0;
  bool in_table_head_ = false;
  std::vector<bool> ordered_lists_;  // open lists, innermost last
  std::unordered_map<std::string, std::uint64_t> footnotes_;
};

}  // namespace nimbet::preview
