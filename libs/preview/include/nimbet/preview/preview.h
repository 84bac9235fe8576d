// The preview page: a file path in, one complete, inert, self-contained HTML page out.
//
// The page is always the fixed head (which carries a content security policy that forbids scripts
// and every fetch), one body, and the fixed tail. Nothing fails: an unreadable file, an oversized
// one or a damaged package becomes a page whose body is one fixed paragraph.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "nimbet/package/package.h"

namespace nimbet::preview {

inline constexpr std::size_t kMaxMarkdownFileBytes = 8u << 20;

// Reads and renders the file at `path` (bytes used unchanged as the operating system's path).
// Paths ending in "mdpack" or "nimbetpack" (any ASCII case) are read as packages.
std::string preview_file(std::string_view path);

// The page of a plain Markdown document that is already in memory (standard input, say): the same
// bytes give the same page as a file holding them, so more than kMaxMarkdownFileBytes, or bytes
// that are not UTF-8, give the fixed error page.
std::string preview_markdown(std::string_view bytes);

// Appends the HTML body of the Markdown document `source` to `page`: a leading byte-order mark
// and the front matter are dropped, a blank document becomes a fixed paragraph, images of
// `assets` are embedded as data URLs, other images become their emphasised alt text, links
// their text, raw HTML nothing, and Mermaid blocks diagram images.
void render_markdown(std::string& page, std::string_view source,
                     std::span<const package::Asset> assets);

// True when the final component of `path` has the extension "mdpack" or "nimbetpack", ASCII
// letters compared without case. Nothing but the name is consulted.
bool is_nimbet_package_path(std::string_view path) noexcept;

}  // namespace nimbet::preview
