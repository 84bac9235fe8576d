// The last stage of reading a package: the document, the style sheet and the assets that the
// manifest names, and the check that every local image of the document is a declared asset.
#pragma once

#include <span>
#include <string>
#include <unordered_set>

#include <tl/expected.hpp>

#include "nimbet/package/container.h"
#include "nimbet/package/manifest.h"
#include "nimbet/package/package.h"

namespace nimbet::package {

// Fails, with the package prefix, at the first destination that is local and names no path of
// `asset_paths`.
tl::expected<void, std::string> check_image_references(
    std::span<const std::string> destinations, const std::unordered_set<std::string>& asset_paths);

// Everything of the Package but its archive bytes. The Package views the entries that the
// manifest names and takes over their inflated buffers; stored entries keep viewing the archive.
tl::expected<Package, std::string> read_contents(EntryTable& entries, Manifest manifest);

}  // namespace nimbet::package
