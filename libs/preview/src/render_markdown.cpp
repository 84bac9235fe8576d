/*
 * Turns Markdown bytes into the page's body. It drops a three-byte leading marker, renders only
 * the body the front-matter helper returns, and writes the empty-document notice when that body is
 * blank. Otherwise events pass from the parser through four stages to the writer. render_markdown
 * supplies the default limits and the real diagram renderer.
 */
#include "html_writer.h"
#include "nimbet/document/frontmatter.h"
#include "nimbet/document/text.h"
#include "nimbet/preview/mermaid_image.h"
#include "nimbet/preview/preview.h"
#include "page.h"

namespace nimbet::preview {

void render_markdown_with(std::string& page, std::string_view source, const AssetMap& assets,
                          const PageLimits& limits, MermaidImageFn mermaid_image) {
  if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
  const std::string_view body = document::document_body_source(source);
  if (document::trim_white_space(body).empty()) {
    page.append(kEmptyDocumentBody);
    return;
  }
  // Raw HTML is removed before the diagram stage because that stage emits its fragment as an HTML
  // event, which the removal would otherwise drop.
  ParserSource parsed(body);
  RawHtmlRemoval without_html(parsed);
  MermaidBlocks with_diagrams(without_html, mermaid_image, limits);
  ImagesAndLinks with_images(with_diagrams, assets, limits.image_budget);
  HtmlWriter(page).write(with_images);
}

void render_markdown(std::string& page, std::string_view source,
                     std::span<const package::Asset> assets) {
  // The map's keys and values are views into `assets`, which must outlive the rendering.
  AssetMap map;
  map.reserve(assets.size());
  for (const package::Asset& asset : assets)
    map[asset.path] = std::as_bytes(std::span(asset.bytes));  // a later duplicate wins
  render_markdown_with(page, source, map, PageLimits{}, &mermaid_image);
}

}  // namespace nimbet::preview
