#include "image_scan.h"

#include "nimbet/markdown/parser.h"

namespace nimbet::package {

std::vector<std::string> scan_image_destinations(std::string_view markdown_body) {
  // An image, the wiki-link form included, opens with "![" exactly as written: the parser joins
  // lines with a line end and unescapes only pipes in table cells, so no such pair appears that
  // the source does not hold. A body without one has no image and is spared a parse of megabytes.
  if (markdown_body.find("![") == std::string_view::npos) return {};
  // Every syntax the editor knows is on, so that an image inside math, a code span or a metadata
  // block is not mistaken for one, and a wiki-link image is found.
  markdown::Parser parser(markdown_body, markdown::Options::all());
  std::vector<std::string> destinations;
  while (const std::optional<markdown::Event> event = parser.next()) {
    if (event->kind == markdown::EventKind::Start && event->tag == markdown::Tag::Image)
      destinations.emplace_back(event->text);
  }
  return destinations;
}

}  // namespace nimbet::package
