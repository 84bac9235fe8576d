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

struct Asset {
  std::string path;                 // as listed in the manifest, always beginning "assets/"
  Bytes bytes;  // the stored file's decompressed content
  bool operator==(const Asset&) const = default;
};

// Owns everything it holds; nothing refers back to the file or the archive's entry table.
struct Package {
  Bytes archive;  // the package file as read
  std::string document;               // exactly as stored: front matter and any BOM included
  std::vector<Asset> assets;          // in manifest order
  std::optional<std::string> styles;  // unset when the manifest names no style sheet
  std::optional<bool> embed_style;
};

// Reads the package file at `path` (its bytes go to the operating system unchanged).
tl::expected<Package, std::string> read(const std::string& path);

// The same for a package already in memory, for callers that hold the bytes themselves.
tl::expected<Package, std::string> read_archive(Bytes archive);

// The destinations of all images in the document's body (front matter removed, a byte-order mark
// kept, so a document that starts with one is examined whole), in document order, duplicates
// kept, as the Markdown parser reports them with every optional extension switched on.
std::vector<std::string> image_destinations(std::string_view document);

}  // namespace nimbet::package
