// The rewriting stages between the parser and the HTML writer. Each stage pulls one event at a
// time from the one before it; together they hold at most one pending text and one look-ahead
// event. Events pass by pointer, unchanged ones straight from the parser: an event and its texts
// stay valid until the next call of next() on the stage that yielded it.
//
// A stage is a template over the stage it pulls from, so that the chain compiles into one loop
// (every hop a direct, inlined call) while each stage keeps its own job; only the writer pulls
// through the EventSource interface.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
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
template <class Source>
class RawHtmlRemoval final : public EventSource {
 public:
  explicit RawHtmlRemoval(Source& source) : source_(source) {}
  const Event* next() override {
    const Event* event = source_.next();
    while (event != nullptr && (event->kind == markdown::EventKind::Html ||
                                event->kind == markdown::EventKind::InlineHtml))
      event = source_.next();
    return event;
  }

 private:
  Source& source_;
};

// What MermaidBlocks does apart from pulling: which blocks it draws and how, within the limits.
class DiagramDrawing {
 protected:
  DiagramDrawing(MermaidImageFn mermaid_image, const PageLimits& limits)
      : mermaid_image_(mermaid_image),
        max_source_(limits.max_diagram_source),
        diagrams_left_(limits.diagram_attempts),
        svg_budget_(limits.svg_budget) {}

  // A fenced block whose info string's first word is "mermaid", while attempts are left.
  bool is_diagram_start(const Event& event) const;
  // The fragment for the block's joined text, charging the limits, or null when not drawn.
  const Event* draw(const Event* content);

 private:
  MermaidImageFn mermaid_image_;
  std::size_t max_source_;
  std::uint64_t diagrams_left_;
  std::uint64_t svg_budget_;
  std::string fragment_;
  Event fragment_event_;
};

// Joins runs of adjacent text events into one (dropping an empty join), then replaces fenced
// Mermaid blocks by the renderer's image fragment, as a raw HTML event.
template <class Source>
class MermaidBlocks final : public EventSource, DiagramDrawing {
 public:
  MermaidBlocks(Source& source, MermaidImageFn mermaid_image, const PageLimits& limits)
      : DiagramDrawing(mermaid_image, limits), source_(source) {}

  const Event* next() override {
    const Event* event = lookahead_ != nullptr ? std::exchange(lookahead_, nullptr) : next_merged<false>();
    if (event == nullptr || event->kind != markdown::EventKind::Start ||
        event->tag != markdown::Tag::CodeBlock || !is_diagram_start(*event)) [[likely]]
      return event;
    return diagram(*event);
  }

 private:
  const Event* next_unmerged() {
    if (pending_ != nullptr) return std::exchange(pending_, nullptr);
    return source_.next();
  }

  // The next event, a run of texts joined into one: as one view where they are neighbouring views
  // of the source, and else, for a diagram's content (`copy`), as a copy. Elsewhere the texts of a
  // run that are not neighbours pass one by one, as the page writes them alike: a paragraph whose
  // texts raw HTML cut apart would otherwise be copied whole.
  // Inlined: it runs once for every event, and a call would cost more than its fast path.
  template <bool copy>
  [[gnu::always_inline]] const Event* next_merged() {
    while (true) {
      const Event* event = next_unmerged();
      if (event == nullptr || event->kind != markdown::EventKind::Text) return event;
      // Pulling the next event ends this one's life in the source. Of a text only its text and
      // where that lies matter.
      text_.text = event->text;
      text_.borrowed = event->borrowed;
      const Event* following = source_.next();
      if (following == nullptr || following->kind != markdown::EventKind::Text) [[likely]] {
        pending_ = following;
        return &text_;  // a text that stands alone passes unchanged
      }
      // Texts that are neighbouring views of the source join without a copy: the lines of a long
      // code block would otherwise be copied whole.
      std::string_view joined = text_.text;
      while (text_.borrowed && following != nullptr && following->kind == markdown::EventKind::Text &&
             following->borrowed && joined.data() + joined.size() == following->text.data()) {
        joined = std::string_view(joined.data(), joined.size() + following->text.size());
        following = source_.next();
      }
      if (!copy || following == nullptr || following->kind != markdown::EventKind::Text) {
        pending_ = following;
        if (joined.empty()) continue;
        text_.text = joined;
        return &text_;
      }
      merged_.assign(joined);
      do {
        merged_.append(following->text);
        following = source_.next();
      } while (following != nullptr && following->kind == markdown::EventKind::Text);
      pending_ = following;
      if (!merged_.empty()) {
        text_.text = merged_;
        text_.borrowed = false;
        return &text_;
      }
    }
  }

  // A Mermaid block's start: the block, or the fragment that replaces it.
  [[gnu::noinline]] const Event* diagram(const Event& event) {
    block_start_ = event;  // kept across the pulls of its content
    lookahead_ = next_merged<true>();
    if (lookahead_ == nullptr || lookahead_->kind != markdown::EventKind::Text) return &block_start_;
    const Event* fragment = draw(lookahead_);
    if (fragment == nullptr) return &block_start_;
    lookahead_ = next_merged<false>();
    if (lookahead_ != nullptr && lookahead_->kind == markdown::EventKind::End &&
        lookahead_->tag == markdown::Tag::CodeBlock)
      lookahead_ = nullptr;
    return fragment;
  }

  Source& source_;
  // Both point into the source's event or into the slots below; the source is not pulled while
  // either is set, so its event stays valid.
  const Event* pending_ = nullptr;    // the event that ended a run of text
  const Event* lookahead_ = nullptr;  // the event read after a Mermaid block's start
  Event text_;         // a text held while the next event is pulled, or a merged run
  Event block_start_;  // a Mermaid block's start, held while its content is pulled
  std::string merged_;
};

// What ImagesAndLinks does to an image's start and end.
class ImageEmbedding {
 protected:
  ImageEmbedding(const AssetMap& assets, std::uint64_t image_budget)
      : assets_(assets), budget_(image_budget) {}
  const Event* image_start(const Event& event);
  const Event* image_end(const Event& event);

 private:
  const AssetMap& assets_;
  std::uint64_t budget_;
  std::vector<bool> embedded_;  // one flag per image whose end has not passed yet
  Event rewritten_;
  std::string url_;
};

// Links vanish (their text stays); images become data URLs of package assets within the image
// budget, or emphasis around their alt text.
template <class Source>
class ImagesAndLinks final : public EventSource, ImageEmbedding {
 public:
  ImagesAndLinks(Source& source, const AssetMap& assets, std::uint64_t image_budget)
      : ImageEmbedding(assets, image_budget), source_(source) {}

  const Event* next() override {
    while (const Event* event = source_.next()) {
      if (const Event* shown = apply(*event)) return shown;
    }
    return nullptr;
  }

 private:
  // The event as the page shows it, or null when it vanishes.
  const Event* apply(const Event& event) {
    if (event.kind != markdown::EventKind::Start && event.kind != markdown::EventKind::End)
        [[likely]]
      return &event;
    if (event.tag == markdown::Tag::Link) return nullptr;
    if (event.tag != markdown::Tag::Image) return &event;
    return event.kind == markdown::EventKind::Start ? image_start(event) : image_end(event);
  }

  Source& source_;
};

// The page's chain, in the order render_markdown builds it.
using PageStages = ImagesAndLinks<MermaidBlocks<RawHtmlRemoval<ParserSource>>>;

// "image/png" and friends for an embeddable asset path, or nothing.
std::optional<std::string_view> image_media_type(std::string_view path);

}  // namespace nimbet::preview
