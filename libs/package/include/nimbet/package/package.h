// Reading a Nimbet document package: a ZIP archive holding manifest.yaml, a Markdown document, an
// optional style sheet and image assets. read() trusts nothing in the file and returns either a
// complete Package or one error text that begins with kErrorPrefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/package/bytes.h"

#include "nimbet/package/error.h"

namespace nimbet::package {

inline constexpr std::size_t kMaxDocumentBytes = 8u << 20;
inline constexpr std::size_t kMaxStyleSheetBytes = 128u << 10;

// One image asset. Its bytes are borrowed: for the assets of read(), from the Package that lists
// them (see Package).
struct Asset {
  std::string path;                     // as listed in the manifest, always beginning "assets/"
  std::span<const std::uint8_t> bytes;  // the stored file's decompressed content
};

// The result of reading a package. The document, the style sheet and the assets' bytes are views,
// not copies: a stored entry is viewed inside `archive`, a Deflate entry inside the one buffer it
// was inflated into, and the Package owns both. So every view stays valid for exactly as long as
// the Package does, moves included (no buffer is reallocated after read() returns), and nothing
// refers to the file or to anything the caller holds. Copying is refused: a copy's views would
// still point into the original.
struct Package {
  Bytes archive;                           // the package file as read
  std::string_view document;               // exactly as stored: front matter and any BOM included
  std::vector<Asset> assets;               // in manifest order
  std::optional<std::string_view> styles;  // unset when the manifest names no style sheet
  std::optional<bool> embed_style;
  std::vector<Bytes> inflated;             // the Deflate entries that the views above point into

  Package() = default;
  Package(Package&&) noexcept = default;
  Package& operator=(Package&&) noexcept = default;
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;
};

// Reads the package file at `path` (its bytes go to the operating system unchanged).
tl::expected<Package, std::string> read(const std::string& path);

// The same for a package already in memory, for callers that hold the bytes themselves. The
// Package takes `archive` over, and its views point into it.
tl::expected<Package, std::string> read_archive(Bytes archive);

// The destinations of all images in the document's body (front matter removed, a byte-order mark
// kept, so a document that starts with one is examined whole), in document order, duplicates
// kept, as the Markdown parser reports them with every optional extension switched on.
std::vector<std::string> image_destinations(std::string_view document);

}  // namespace nimbet::package
