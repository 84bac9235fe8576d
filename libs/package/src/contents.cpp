/*
 * Builds the Package's document, style sheet and assets from the archive entries that a parsed
 * manifest names, then checks that each local image in the document body is one of those assets.
 * read_contents reads the document and the optional style sheet as size-limited text. It validates
 * each asset path and looks it up. It moves every inflated buffer it uses into the Package, so the
 * views it stores outlive the entry table. The image check runs last, over the set of accepted
 * asset paths.
 */
#include "contents.h"

#include <utility>

#include "image_scan.h"
#include "nimbet/document/frontmatter.h"
#include "nimbet/package/destinations.h"
#include "nimbet/package/error.h"

namespace nimbet::package {
namespace {

// Every asset path must start with this folder, so "assets/logo.png" is accepted and "logo.png" is
// refused.
constexpr std::string_view kAssetPrefix = "assets/";
constexpr std::string_view kBadAsset = "unsafe or duplicate asset path in manifest";

}  // namespace

// Scans only what document::document_body_source returns for the document, not the raw text.
std::vector<std::string> image_destinations(std::string_view document) {
  return scan_image_destinations(document::document_body_source(document));
}

tl::expected<void, std::string> check_image_references(
    std::span<const std::string> destinations, const std::unordered_set<std::string>& asset_paths) {
  for (const std::string& destination : destinations) {
    // Remote, data and mail destinations are not checked. Anything else must decode to a declared
    // path, so "assets/a%20b.png" passes when "assets/a b.png" is an asset, and "pic.png" fails
    // even if "assets/pic.png" is one.
    if (is_non_local_image(destination)) continue;
    const auto path = open_url_to_path(destination);
    if (!path || !asset_paths.contains(*path))
      return tl::unexpected(invalid_package("image is missing from the package: " + destination));
  }
  return {};
}

tl::expected<Package, std::string> read_contents(EntryTable& entries, Manifest manifest) {
  Package package;
  // The Package takes over the buffer of each Deflate entry that it names; an entry named twice
  // (the document may be an asset too) is taken once, and its view stays valid either way.
  const auto keep = [&](Entry& entry) {
    if (!entry.inflated.empty()) package.inflated.push_back(std::exchange(entry.inflated, {}));
  };
  const auto kept_text = [&](const std::string& path, std::size_t limit)
      -> tl::expected<std::string_view, std::string> {
    const auto viewed = text(entries, path, limit);
    if (viewed) keep(entries.find(path)->second);
    return viewed;
  };

  // The document is read first, so a missing or oversized document is reported before any style
  // sheet or asset problem.
  const auto document = kept_text(manifest.document, kMaxDocumentBytes);
  if (!document) return tl::unexpected(document.error());
  package.document = *document;
  if (manifest.styles) {
    const auto styles = kept_text(*manifest.styles, kMaxStyleSheetBytes);
    if (!styles) return tl::unexpected(styles.error());
    package.styles = *styles;
  }
  package.embed_style = manifest.embed_style;

  std::unordered_set<std::string> asset_paths;
  package.assets.reserve(manifest.assets.size());
  // One message covers a too-short, unsafe, unprefixed or repeated path. The set is filled only
  // after the entry is found, so only a repeat of an already accepted path trips the duplicate
  // test.
  for (std::string& path : manifest.assets) {
    if (path.size() < kAssetPrefix.size() || !safe_path(path) || !path.starts_with(kAssetPrefix) ||
        asset_paths.contains(path))
      return tl::unexpected(invalid_package(kBadAsset));
    const auto found = entries.find(path);
    if (found == entries.end()) return tl::unexpected(invalid_package("missing " + path));
    keep(found->second);
    asset_paths.insert(path);
    package.assets.push_back(Asset{std::move(path), found->second.bytes});
  }

  // The scan runs on the stored view of the document, whose buffer was kept above.
  const auto destinations = image_destinations(package.document);
  if (auto checked = check_image_references(destinations, asset_paths); !checked)
    return tl::unexpected(checked.error());
  return package;
}

}  // namespace nimbet::package
