// The rewriting stages between the parser and the HTML writer. Each stage pulls one event at a
// time from the one before it; together they hold at most one pending text and one look-ahead
// event. Events pass by pointer, unchanged ones straight from the parser: an event and its texts
// stay valid until the next call of next() on the stage that yielded it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nimbet/markdown/event.h"
#include "nimbet/markdown/parser.h"

namespace nimbet::preview {

using markdown::Event;

// Per-page limits. render_markdown uses the defaults; tests lower them to reach the edges cheaply.
struct PageLimits {
  std::uint64_t image_budget = 16u << 20;     // bytes of embedded images, before Base64
  std::uint64_t diagram_attempts = 24;        // Mermaid blocks handed to the renderer
  std::uint64_t svg_budget = 4u << 20;        // bytes of SVG text across all diagrams
  std::size_t max_diagram_source = 16384;     // longer Mermaid sources are not attempted
};

// Turns Mermaid text into the page's image fragment, charging `svg_budget`; nothing on failure.
using MermaidImageFn = std::optional<std::string> (*)(std::string_view source,
                                                      std::uint64_t& svg_budget);

// Package-relative path to the asset's bytes, borrowed from the package.
using AssetMap = std::unordered_map<std::string_view, std::span<const std::byte>>;

class EventSource {
 public:
  virtual ~EventSource() = default;
  // The next event, or null once the document has ended.
  virtual const Event* next() = 0;
};

class ParserSource final : public EventSource {
 public:
  explicit ParserSource(std::string_view body) : parser_(body, markdown::Options::preview()) {}
  const Event* next() override { return parser_.next_event(); }

 private:
  markdown::Parser parser_;
};

// Drops raw HTML (HTML block lines and inline tags); the HTML block's start and end pass.
class RawHtmlRemoval final : public EventSource {
 public:
  explicit RawHtmlRemoval(EventSource& source) : source_(source) {}
  const Event* next() override;

 private:
  EventSource& source_;
};

// Joins runs of adjacent text events into one (dropping an empty join), then replaces fenced
// Mermaid blocks by the renderer's image fragment, as a raw HTML event.
class MermaidBlocks final : public EventSource {
 public:
  MermaidBlocks(EventSource& source, MermaidImageFn mermaid_image, const PageLimits& limits);
  const Event* next() override;

 private:
  const Event* next_merged();
  const Event* next_unmerged();

  EventSource& source_;
  MermaidImageFn mermaid_image_;
  std::size_t max_source_;
  std::uint64_t diagrams_left_;
  std::uint64_t svg_budget_;
  // Both point into the source's event or into the slots below; the source is not pulled while
  // either is set, so its event stays valid.
  const Event* pending_ = nullptr;    // the event that ended a run of text
  const Event* lookahead_ = nullptr;  // the event read after a Mermaid block's start
  Event text_;         // a text held while the next event is pulled, or a merged run
  Event block_start_;  // a Mermaid block's start, held while its content is pulled
  Event fragment_event_;
  std::string merged_;
  std::string fragment_;
};

// Links vanish (their text stays); images become data URLs of package assets within the image
// budget, or emphasis around their alt text.
class ImagesAndLinks final : public EventSource {
 public:
  ImagesAndLinks(EventSource& source, const AssetMap& assets, std::uint64_t image_budget)
      : source_(source), assets_(assets), budget_(image_budget) {}
  const Event* next() override;

 private:
  // The event as the page shows it, or null when it vanishes.
  const Event* apply(const Event& event);

  EventSource& source_;
  const AssetMap& assets_;
  std::uint64_t budget_;
  std::vector<bool> embedded_;  // one flag per image whose end has not passed yet
  Event rewritten_;
  std::string url_;
};

// "image/png" and friends for an embeddable asset path, or nothing.
std::optional<std::string_view> image_media_type(std::string_view path);

}  // namespace nimbet::preview
