/*
 * Implements the out-of-line work of the diagram and image stages. DiagramDrawing picks fenced
 * blocks whose first info word is "mermaid" while attempts remain. It draws them within the
 * source-length limit, the attempt count and the SVG budget, and holds the fragment until its next
 * draw. ImageEmbedding resolves an image's destination to a package asset with a known image
 * extension. That asset becomes a data URL, charged against the image budget; any other image
 * becomes emphasis. A stack of flags lets each image end follow its start's choice.
 */
#include "stages.h"

#include <utility>

#include "nimbet/document/text.h"
#include "nimbet/package/destinations.h"
#include "nimbet/preview/base64.h"

namespace nimbet::preview {
namespace {

using markdown::EventKind;
using markdown::Tag;

bool is_start(const Event& event, Tag tag) {
  return event.kind == EventKind::Start && event.tag == tag;
}

Event text_event(std::string_view text, EventKind kind = EventKind::Text) {
  Event event;
  event.kind = kind;
  event.text = text;
  event.borrowed = false;
  return event;
}

Event tag_event(EventKind kind, Tag tag) {
  Event event;
  event.kind = kind;
  event.tag = tag;
  return event;
}

// The first word of the info string, words being separated by runs of white space.
std::string_view first_word(std::string_view info) {
  std::size_t start = 0;
  // Skips leading white space: for "  Mermaid x", start becomes 2, end stops at 9, and the word is
  // "Mermaid".
  while (const std::size_t length = document::white_space_prefix_length(info.substr(start)))
    start += length;
  std::size_t end = start;
  while (end < info.size() && document::white_space_prefix_length(info.substr(end)) == 0) ++end;
  return info.substr(start, end - start);
}

bool is_mermaid_word(std::string_view word) {
  constexpr std::string_view kMermaid = "mermaid";
  if (word.size() != kMermaid.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // Only ASCII letters are folded, so "MERMAID" matches and other bytes compare unchanged.
    const char c = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] + 32) : word[i];
    if (c != kMermaid[i]) return false;
  }
  return true;
}

}  // namespace

bool DiagramDrawing::is_diagram_start(const Event& event) const {
  return is_start(event, Tag::CodeBlock) && event.code_kind == markdown::CodeBlockKind::Fenced &&
         is_mermaid_word(first_word(event.text)) && diagrams_left_ != 0;
}

const Event* DiagramDrawing::draw(const Event* content) {
  // An over-long source is refused before an attempt is spent.
  if (content->text.size() > max_source_) return nullptr;
  // The attempt counts even if the renderer then fails.
  --diagrams_left_;
  std::optional<std::string> fragment = mermaid_image_(content->text, svg_budget_);
  if (!fragment) return nullptr;
  fragment_ = std::move(*fragment);
  // The event views fragment_, so it stays valid only until the next draw.
  fragment_event_ = text_event(fragment_, EventKind::Html);
  return &fragment_event_;
}

std::optional<std::string_view> image_media_type(std::string_view path) {
  // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  // A name that starts with its only dot, such as ".png", has no extension.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  if (extension == "svg") return "image/svg+xml";
  return std::nullopt;
}

const Event* ImageEmbedding::image_end(const Event& event) {
  // An end with no recorded start counts as not embedded and closes emphasis.
  const bool embedded = !embedded_.empty() && embedded_.back();
  if (!embedded_.empty()) embedded_.pop_back();
  if (embedded) return &event;
  // An unresolved image's start became emphasis, so its end must close that emphasis.
  rewritten_ = tag_event(EventKind::End, Tag::Emphasis);
  return &rewritten_;
}

const Event* ImageEmbedding::image_start(const Event& event) {
  const std::string_view destination = event.text;
  const auto unresolved = [&] {
    embedded_.push_back(false);
    rewritten_ = tag_event(EventKind::Start, Tag::Emphasis);
    return &rewritten_;
  };
  // Each failure below pushes a false flag, so the image's end later closes the emphasis.
  const std::optional<std::string> path = package::open_url_to_path(destination);
  if (!path) return unresolved();
  const auto asset = assets_.find(*path);
  if (asset == assets_.end()) return unresolved();
  const std::optional<std::string_view> media_type = image_media_type(*path);
  if (!media_type) return unresolved();
  const std::span<const std::byte> bytes = asset->second;
  // With 1000 bytes left, a 1200-byte asset is refused and the budget stays at 1000; a 400-byte
  // asset leaves 600.
  if (bytes.size() > budget_) return unresolved();
  budget_ -= bytes.size();

  url_.clear();
  const std::size_t hash = destination.find('#');
  const std::size_t fragment_size = hash == std::string_view::npos ? 0 : destination.size() - hash;
  // 5 bytes for "data:" and 8 for ";base64,", plus the payload and any fragment.
  url_.reserve(5 + media_type->size() + 8 + base64_length(bytes.size()) + fragment_size);
  url_.append("data:").append(*media_type).append(";base64,");
  append_base64(url_, bytes);
  // A "#" fragment in the destination is carried onto the data URL.
  if (hash != std::string_view::npos) url_.append(destination.substr(hash));
  embedded_.push_back(true);
  // The copy keeps the image event's other fields. Its text now lies in url_, not in the source,
  // hence not borrowed.
  rewritten_ = event;
  rewritten_.text = url_;
  rewritten_.borrowed = false;
  return &rewritten_;
}

}  // namespace nimbet::preview
