#include <algorithm>
#include <cstdlib>
#include <cstring>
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

// Counts the bytes that may write much more than themselves (see page_capacity) sixteen bytes at
// a time, in the compiler's portable vector types: one compare per byte value and one lane
// counter each, which costs a fraction of an instruction per byte where several counting passes
// cost several.
struct Specials {
  std::size_t quotes = 0;
  std::size_t delimiters = 0;
  std::size_t markers = 0;  // a "*", "-", "+", ".", ")" or "]" before a space or a tab
  std::size_t entities = 0;  // "&" and "<"
  std::size_t elements = 0;  // line ends, "|" and "`"
};

Specials count_specials(std::string_view text) {
  using Bytes16 = unsigned char __attribute__((vector_size(16)));
  Specials found;
  const char* p = text.data();
  std::size_t i = 0;
  const std::size_t n = text.size();
  // A block also reads the byte after it, to see whether a marker is followed by a blank.
  while (n - i >= 17) {
    // A lane counts at most 255 blocks before the lanes are summed.
    const std::size_t end = i + std::min<std::size_t>((n - i - 1) / 16, 255) * 16;
    Bytes16 quotes{}, delimiters{}, markers{}, entities{}, elements{};
    for (; i < end; i += 16) {
      Bytes16 bytes, next;
      std::memcpy(&bytes, p + i, sizeof bytes);
      std::memcpy(&next, p + i + 1, sizeof next);
      const Bytes16 star = reinterpret_cast<Bytes16>(bytes == '*');
      quotes -= reinterpret_cast<Bytes16>(bytes == '>');  // a hit is all ones: minus one adds one
      delimiters -= star | reinterpret_cast<Bytes16>((bytes == '_') | (bytes == '~'));
      const auto marker = (bytes == '-') | (bytes == '+') | (bytes == '.') | (bytes == ')') | (bytes == ']');
      markers -= (star | reinterpret_cast<Bytes16>(marker)) & reinterpret_cast<Bytes16>((next == ' ') | (next == '\t'));
      entities -= reinterpret_cast<Bytes16>((bytes == '&') | (bytes == '<'));
      elements -= reinterpret_cast<Bytes16>((bytes == '\n') | (bytes == '|') | (bytes == '`'));
    }
    for (int lane = 0; lane < 16; ++lane) {
      found.quotes += quotes[lane];
      found.delimiters += delimiters[lane];
      found.markers += markers[lane];
      found.entities += entities[lane];
      found.elements += elements[lane];
    }
  }
  for (; i < n; ++i) {
    const char c = p[i];
    found.quotes += c == '>';
    found.delimiters += c == '*' || c == '_' || c == '~';
    found.markers += (c == '*' || c == '-' || c == '+' || c == '.' || c == ')' || c == ']') && i + 1 < n &&
                     (p[i + 1] == ' ' || p[i + 1] == '\t');
    found.entities += c == '&' || c == '<';
    found.elements += c == '\n' || c == '|' || c == '`';
  }
  return found;
}

std::string_view as_text(const package::Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The whole of a plain Markdown file if it is UTF-8 text, or nothing: every refusal gives the same
// page. Read into a buffer that is not cleared first, since the read fills every byte of it.
std::optional<package::Bytes> read_markdown_file(const std::string& path) {
  auto bytes = package::read_regular_file(path, kMaxMarkdownFileBytes);
  if (!bytes || !document::is_valid_utf8(as_text(*bytes))) return std::nullopt;
  return std::move(*bytes);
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

std::size_t page_capacity(std::string_view markdown) {
  const Specials specials = count_specials(markdown);
  return kPageHead.size() + markdown.size() + markdown.size() / 2 + specials.quotes * 26 +
         specials.delimiters * 5 + specials.markers * kMarkerBytes + specials.entities * 4 +
         specials.elements * kElementBytes + kPageTail.size();
}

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
  } else if (const std::optional<package::Bytes> bytes = read_markdown_file(path)) {
    const std::string_view text = as_text(*bytes);
    page.reserve(page_capacity(text));
    render_markdown(page, text, {});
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
