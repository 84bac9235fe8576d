// Properties of render on any bytes: it answers an error or a well-formed SVG document whose root
// is an <svg> in the SVG namespace with a width, height and viewBox; the SVG is valid UTF-8 and
// holds no script, foreign object or outside reference (an image holds embedded raster data);
// the same input draws the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <expat.h>

#include "fuzz_target.h"
#include "nimbet/document/text.h"
#include "nimbet/mermaid/render.h"

namespace {

void require(bool property) {
  if (!property) std::abort();
}

struct Root {
  int depth = 0;
  bool good = false;
  bool forbidden = false;
};

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& root = *static_cast<Root*>(data);
  const std::string_view qualified(name);
  if (root.depth == 0) {
    bool width = false, height = false, view_box = false;
    for (int i = 0; attributes[i]; i += 2) {
      const std::string_view attribute(attributes[i]);
      width = width || attribute == "width";
      height = height || attribute == "height";
      view_box = view_box || attribute == "viewBox";
    }
    root.good = qualified == "http://www.w3.org/2000/svg svg" && width && height && view_box;
  }
  for (std::string_view local : {" script", " foreignObject", " style", " use", " a"})
    root.forbidden = root.forbidden || qualified.ends_with(local);
  // An image may only hold embedded raster data.
  const bool image = qualified.ends_with(" image");
  bool embedded = false;
  for (int i = 0; attributes[i]; i += 2) {
    const std::string_view attribute(attributes[i]);
    const std::string_view value(attributes[i + 1]);
    const bool href = attribute.find("href") != std::string_view::npos;
    bool raster = false;
    for (std::string_view type : {"png;", "jpeg;", "gif;", "webp;"})
      raster = raster || (value.starts_with("data:image/") && value.substr(11).starts_with(type) &&
                          value.substr(11 + type.size()).starts_with("base64,"));
    if (href && image && raster)
      embedded = true;
    else if (attribute.starts_with("on") || href)
      root.forbidden = true;
    // Ids and accessible names repeat the diagram's own words, which may well say "url(": only
    // presentation attributes load what a url() names.
    const bool inert = attribute.starts_with("data-") || attribute.starts_with("aria-");
    for (auto at = value.find("url("); !inert && at != std::string_view::npos; at = value.find("url(", at + 1))
      if (value.substr(at + 4, 1) != "#") root.forbidden = true;
  }
  if (image && !embedded) root.forbidden = true;
  ++root.depth;
}

void on_end(void* data, const XML_Char*) { --static_cast<Root*>(data)->depth; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto svg = nimbet::mermaid::render(text);
  if (!svg) return 0;
  require(nimbet::document::is_valid_utf8(*svg));
  Root root;
  XML_Parser parser = XML_ParserCreateNS("UTF-8", ' ');
  XML_SetUserData(parser, &root);
  XML_SetElementHandler(parser, on_start, on_end);
  const bool well_formed =
      XML_Parse(parser, svg->data(), static_cast<int>(svg->size()), XML_TRUE) != XML_STATUS_ERROR;
  XML_ParserFree(parser);
  require(well_formed && root.good && !root.forbidden);
  require(nimbet::mermaid::render(text) == svg);
  return 0;
}
