#include <cstdlib>
#include <optional>
#include <utility>

#include "nimbet/document/text.h"
#include "nimbet/package/file.h"
#include "nimbet/package/package.h"
#include "nimbet/preview/nimbet_preview.h"
#include "nimbet/preview/preview.h"
#include "page.h"

namespace nimbet::preview {
namespace {

// The whole of a plain Markdown file as UTF-8 text, or nothing: every refusal gives the same page.
std::optional<std::string> read_markdown_file(const std::string& path) {
  auto text = package::read_regular_file_text(path, kMaxMarkdownFileBytes);
  if (!text || !document::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

void append_package_body(std::string& page, const std::string& path) {
  const auto package = package::read(path);
  if (!package) {
    page.append(kPackageErrorBody);  // the reader's detail is not shown
    return;
  }
  render_markdown(page, package->document, package->assets);
}

}  // namespace

bool is_nimbet_package_path(std::string_view path) noexcept {
  // The final normal component, ignoring repeated and trailing "/" and "." components.
  std::string_view name;
  while (!path.empty()) {
    const std::size_t slash = path.rfind('/');
    const std::string_view component = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
    path = path.substr(0, slash == std::string_view::npos ? 0 : slash);
    if (component.empty() || component == ".") continue;
    name = component;
    break;
  }
  if (name.empty() || name == "..") return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  const auto equals_folded = [&](std::string_view lower) {
    if (extension.size() != lower.size()) return false;
    for (std::size_t i = 0; i < lower.size(); ++i) {
      const char c = extension[i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != lower[i]) return false;
    }
    return true;
  };
  return equals_folded("mdpack") || equals_folded("nimbetpack");
}

std::string preview_file(std::string_view path_bytes) {
  const std::string path(path_bytes);
  std::string page;
  page.reserve(64 * 1024);
  page.append(kPageHead);
  if (is_nimbet_package_path(path)) {
    append_package_body(page, path);
  } else if (std::optional<std::string> text = read_markdown_file(path)) {
    page.reserve(page_capacity(*text));
    render_markdown(page, *text, {});
  } else {
    page.append(kMarkdownErrorBody);
  }
  page.append(kPageTail);
  return page;
}

}  // namespace nimbet::preview

extern "C" void nimbet_preview_html(const char* path, void* context, nimbet_append_fn append) {
  // The only exception that can reach here is running out of memory, which ends the process
  // everywhere in the renderer; it must not unwind into a C or Objective-C caller.
  try {
    const std::string page = nimbet::preview::preview_file(path);
    append(context, reinterpret_cast<const std::uint8_t*>(page.data()), page.size());
  } catch (...) {
    std::abort();
  }
}
