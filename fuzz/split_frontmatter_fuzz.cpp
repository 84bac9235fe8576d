// Properties of split_frontmatter on any bytes: the body is a suffix of the input, the input
// without an opening line is all body, document_body_source agrees, and on UTF-8 input every
// string of the metadata is UTF-8 too.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_target.h"
#include "nimbet/document/frontmatter.h"
#include "nimbet/document/text.h"

namespace {

void require(bool property) {
  if (!property) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbet::document;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto [metadata, body] = split_frontmatter(text);

  require(body.size() <= text.size() && body.data() == text.data() + (text.size() - body.size()));
  if (!text.starts_with("---\n") && !text.starts_with("---\r\n")) {
    require(body.data() == text.data() && body.size() == text.size());
    require(metadata == DocumentMetadata{});
  }
  require(document_body_source(text) == body &&
          document_body_source(text).data() == body.data());

  if (is_valid_utf8(text)) {
    for (const auto& comment : metadata.comments)
      require(is_valid_utf8(comment.first_text) && is_valid_utf8(comment.second_text) &&
              !comment.first_text.empty() && !comment.second_text.empty());
    for (const auto& revision : metadata.revisions)
      require(is_valid_utf8(revision.change_text) && !revision.change_text.empty() &&
              (!revision.extra_text ||
               (is_valid_utf8(*revision.extra_text) && !revision.extra_text->empty())));
    for (const auto& [key, value] : metadata.extra_fields)
      require(is_valid_utf8(key) && is_valid_utf8(value) && !key.empty());
    if (metadata.font_family) require(is_valid_utf8(*metadata.font_family));
  }
  return 0;
}
