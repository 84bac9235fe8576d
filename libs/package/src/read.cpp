/*
 * Opens a package: it loads the archive file under a size limit, then reads the entry table, the
 * manifest and the contents in that order, stopping at the first error.
 */
#include <utility>

#include "contents.h"
#include "nimbet/package/container.h"
#include "nimbet/package/error.h"
#include "nimbet/package/file.h"
#include "nimbet/package/manifest.h"
#include "nimbet/package/package.h"

namespace nimbet::package {
namespace {

// Maps each file refusal to a package error. A system error keeps its error code, a non-regular or
// over-limit file gets one message, and a file that grew past the limit while being read gets
// another.
tl::expected<Bytes, std::string> load(const std::string& path) {
  auto bytes = read_regular_file(path, kMaxArchiveBytes);
  if (bytes) return std::move(*bytes);
  switch (bytes.error().reason) {
    case FileRefusal::Reason::System: return tl::unexpected(invalid_package(bytes.error().error));
    case FileRefusal::Reason::NotRegular:
    case FileRefusal::Reason::OverLimit:
      return tl::unexpected(invalid_package("expected a regular archive of at most 64 MiB"));
    case FileRefusal::Reason::Grew: break;
  }
  return tl::unexpected(invalid_package("archive exceeds 64 MiB"));
}

}  // namespace

tl::expected<Package, std::string> read_archive(Bytes archive) {
  auto entries = read_entries(archive);
  if (!entries) return tl::unexpected(entries.error());
  auto manifest = read_manifest(*entries);
  if (!manifest) return tl::unexpected(manifest.error());
  auto package = read_contents(*entries, std::move(*manifest));
  if (!package) return tl::unexpected(package.error());
  package->archive = std::move(archive);
  return package;
}

tl::expected<Package, std::string> read(const std::string& path) {
  auto archive = load(path);
  if (!archive) return tl::unexpected(archive.error());
  return read_archive(std::move(*archive));
}

}  // namespace nimbet::package
