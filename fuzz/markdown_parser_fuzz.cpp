// Properties of the markdown parser on any bytes, with the preview's options and with every
// option: starts and ends balance with matching tags, nothing follows the end of the stream,
// borrowed text lies inside the source, and on UTF-8 input every event text is UTF-8 too.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "nimbet/document/text.h"
#include "nimbet/markdown/parser.h"

namespace {

void require(bool property) {
  if (!property) std::abort();
}

bool inside(std::string_view part, std::string_view whole) {
  if (part.empty()) return true;
  const auto p = reinterpret_cast<std::uintptr_t>(part.data());
  const auto w = reinterpret_cast<std::uintptr_t>(whole.data());
  return p >= w && p + part.size() <= w + whole.size();
}

void check(std::string_view source, nimbet::markdown::Options options) {
  using namespace nimbet::markdown;
  const bool utf8 = nimbet::document::is_valid_utf8(source);
  Parser parser(source, options);
  std::vector<Tag> open;
  while (auto event = parser.next()) {
    const Event& e = *event;
    if (e.kind == EventKind::Start) {
      open.push_back(e.tag);
    } else if (e.kind == EventKind::End) {
      require(!open.empty() && open.back() == e.tag);
      open.pop_back();
    }
    if (e.borrowed) require(inside(e.text, source));
    if (utf8) {
      for (std::string_view text : {e.text, e.title, e.id, e.classes, e.alert})
        require(nimbet::document::is_valid_utf8(text));
    }
    if (e.kind == EventKind::Start && e.tag == Tag::Heading) require(e.number >= 1 && e.number <= 6);
  }
  require(open.empty());
  require(!parser.next().has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  check(source, nimbet::markdown::Options{});
  check(source, nimbet::markdown::Options::preview());
  check(source, nimbet::markdown::Options::all());
  return 0;
}
