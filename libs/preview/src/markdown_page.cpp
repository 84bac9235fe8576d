// The plain-document page for bytes a host already holds, with the file branch's limit and checks.
#include "nimbet/document/text.h"
#include "nimbet/preview/preview.h"
#include "page.h"

namespace nimbet::preview {

std::string preview_markdown(std::string_view bytes) {
  std::string page;
  page.append(kPageHead);
  if (bytes.size() <= kMaxMarkdownFileBytes && document::is_valid_utf8(bytes)) {
    page.reserve(page_capacity(bytes));
    render_markdown(page, bytes, {});
  } else {
    page.append(kMarkdownErrorBody);
  }
  page.append(kPageTail);
  return page;
}

}  // namespace nimbet::preview
