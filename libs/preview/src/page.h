// The fixed parts of the page and the internal seams the tests use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "stages.h"

namespace nimbet::preview {

inline constexpr std::string_view kPageHead =
    "<!doctype html>\n"
    "<html><head><meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
    "style-src 'unsafe-inline'\">\n"
    "<style>\n"
    ":root { color-scheme: light dark; }\n"
    "body { font: 16px/1.55 -apple-system, sans-serif; max-width: 48rem; margin: auto; padding: "
    "2rem; overflow-wrap: anywhere; }\n"
    "h1, h2, h3, h4, h5, h6 { line-height: 1.2; }\n"
    "h1:first-child { margin-top: 0; }\n"
    "img { max-width: 100%; height: auto; }\n"
    "img.mermaid { display: block; background: white; border-radius: 5px; margin-block: 1em; }\n"
    "pre, code { font-family: ui-monospace, monospace; background: rgba(128, 128, 128, .13); }\n"
    "pre { padding: .75em 1em; white-space: pre-wrap; border-radius: 5px; }\n"
    "pre code { background: none; }\n"
    "blockquote { margin-inline: 0; padding-inline-start: 1em; border-inline-start: 3px solid "
    "GrayText; }\n"
    "table { border-collapse: collapse; max-width: 100%; }\n"
    "th, td { border: 1px solid GrayText; padding: .3em .6em; }\n"
    "</style></head><body>\n";
static_assert(kPageHead.size() == 1039);

inline constexpr std::string_view kPageTail = "</body></html>";
inline constexpr std::string_view kMarkdownErrorBody =
    "<p>Nimbet could not read this Markdown file.</p>";
inline constexpr std::string_view kPackageErrorBody = "<p>Nimbet could not read this package.</p>";
inline constexpr std::string_view kEmptyDocumentBody = "<p>This document is empty.</p>";

// What to reserve for the page of `markdown`, so that the page does not copy itself as it grows.
// Pages run about a third longer than their Markdown, but some single bytes become much more:
// - a quote marker may open and close a block quote (27 bytes);
// - an emphasis delimiter may become a tag such as "</del>";
// - a list marker may open a list and an item and close both (32 bytes for "<ol start=\"2\">",
//   with what its bytes count), and the "]" of a task box becomes a checkbox (up to 48 bytes,
//   with its list marker's);
// - "&" and "<" become entities;
// - a line end, a pipe or a backtick may end a paragraph, a heading, a table row ("<tr>\n</tr>\n")
//   or a cell ("<td></td>\n"), or open or close a code span.
// Reserving more than is written costs address space only, as pages never written are never mapped.
inline constexpr std::size_t kMarkerBytes = 30;
inline constexpr std::size_t kElementBytes = 12;
std::size_t page_capacity(std::string_view markdown);

// render_markdown with its limits and diagram renderer given, so tests reach every edge.
void render_markdown_with(std::string& page, std::string_view source, const AssetMap& assets,
                          const PageLimits& limits, MermaidImageFn mermaid_image);

// The image element around `svg`, charged against `svg_budget`; nothing when it does not fit.
std::optional<std::string> svg_image_element(std::string_view svg, std::uint64_t& svg_budget);

}  // namespace nimbet::preview
