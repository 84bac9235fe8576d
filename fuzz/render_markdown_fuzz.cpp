// Properties of the page body for any document: every tag is one the writer makes, with only the
// writer's attributes; every src is a data: URL and every href a footnote anchor; no script or
// event handler survives; and a UTF-8 document gives a UTF-8 body.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "nimbet/document/text.h"
#include "nimbet/preview/preview.h"

namespace {

void require(bool property) {
  if (!property) std::abort();
}

bool one_of(std::string_view word, std::initializer_list<std::string_view> words) {
  for (const auto candidate : words)
    if (word == candidate) return true;
  return false;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/' || c == '!';
}

// Walks the tags of `html`. Text between tags never holds "<" or ">" (the writer escapes them),
// and attribute values never hold a double quote, so a plain scan finds every tag and attribute.
void check_tags(std::string_view html) {
  std::size_t at = 0;
  while ((at = html.find('<', at)) != std::string_view::npos) {
    const std::size_t end = html.find('>', at);
    require(end != std::string_view::npos);
    std::string_view tag = html.substr(at + 1, end - at - 1);
    std::size_t name_end = 0;
    while (name_end < tag.size() && is_name_char(tag[name_end])) ++name_end;
    const std::string_view name = tag.substr(0, name_end);
    require(one_of(name, {"p", "/p", "h1", "/h1", "h2", "/h2", "h3", "/h3", "h4", "/h4", "h5", "/h5",
                          "h6", "/h6", "blockquote", "/blockquote", "pre", "/pre", "code", "/code",
                          "ul", "/ul", "ol", "/ol", "li", "/li", "div", "/div", "sup", "/sup", "a",
                          "/a", "table", "/table", "thead", "/thead", "tbody", "/tbody", "tr", "/tr",
                          "th", "/th", "td", "/td", "hr", "em", "/em", "strong", "/strong", "del",
                          "/del", "br", "input", "img"}));
    tag.remove_prefix(name_end);
    while (true) {
      while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
      if (tag.empty() || tag == "/") break;
      const std::size_t equals = tag.find('=');
      require(equals != std::string_view::npos && equals + 1 < tag.size() && tag[equals + 1] == '"');
      const std::string_view attribute = tag.substr(0, equals);
      const std::size_t close = tag.find('"', equals + 2);
      require(close != std::string_view::npos);
      const std::string_view value = tag.substr(equals + 2, close - equals - 2);
      require(one_of(attribute, {"class", "id", "start", "style", "src", "alt", "title", "href",
                                 "disabled", "type", "checked"}));
      if (attribute == "src") require(value.starts_with("data:"));
      if (attribute == "href") require(name == "a" && value.starts_with("#"));
      tag.remove_prefix(close + 1);
    }
    at = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
  static constexpr std::uint8_t kSvg[] = {'<', 's', 'v', 'g', '/', '>'};
  static const std::vector<nimbet::package::Asset> assets{
      {"assets/a.png", kPng},
      {"assets/b.svg", kSvg},
  };
  std::string page;
  nimbet::preview::render_markdown(page, source, assets);
  check_tags(page);
  if (nimbet::document::is_valid_utf8(source)) require(nimbet::document::is_valid_utf8(page));
  return 0;
}
