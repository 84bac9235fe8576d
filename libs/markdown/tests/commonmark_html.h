// Test-only: renders parser events as the HTML that the CommonMark examples expect, and
// normalises HTML for comparison the way the examples' own runner does.
#pragma once

#include <string>
#include <string_view>

#include "nimbet/markdown/parser.h"

namespace nimbet::markdown::testing {

std::string render_commonmark_html(std::string_view markdown, Options options = {});

// Collapses white space outside <pre>, drops white space next to block-level tags and writes
// void elements without the closing slash, so that equivalent HTML compares equal.
std::string normalize_html(std::string_view html);

}  // namespace nimbet::markdown::testing
