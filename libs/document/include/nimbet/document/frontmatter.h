// Separating a document's front matter from its Markdown body.
//
// A front-matter block opens with a line of exactly "---" at byte 0 and closes with the next line
// that is "---" once its trailing carriage returns and line feeds are removed. Its lines are flat
// "key: value" pairs, not YAML. Without both delimiter lines the whole text is the body.
#pragma once

#include <string_view>
#include <utility>

#include "nimbet/document/metadata.h"

namespace nimbet::document {

// Returns the metadata of the block (the empty record without one) and the body, a view into
// `text` that lives as long as `text` does. The body is always a suffix of `text`. A caller that
// wants a byte-order mark ignored removes it first: with the mark in place there is no block.
std::pair<DocumentMetadata, std::string_view> split_frontmatter(std::string_view text);

// The body alone, as split_frontmatter returns it. It does not read the block's lines, so it
// allocates nothing and its cost depends only on the size of the block, not of the body.
std::string_view document_body_source(std::string_view text) noexcept;

}  // namespace nimbet::document
