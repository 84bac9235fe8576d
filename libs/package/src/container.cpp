#include "nimbet/package/container.h"

#include <unordered_set>

#include "nimbet/package/error.h"
#include "utf8.h"
#include "zip_archive.h"

namespace nimbet::package {
namespace {

constexpr std::string_view kUnsafeEntry = "unsafe, symbolic-link, or duplicate archive path";
constexpr std::string_view kSizeLimit = "archive exceeds the decompressed size limit";

std::string_view without_trailing_slashes(std::string_view name) {
  while (name.ends_with('/')) name.remove_suffix(1);
  return name;
}

}  // namespace

std::string invalid_package(std::string_view detail) {
  std::string error(kErrorPrefix);
  error += detail;
  return error;
}

std::string invalid_package(const std::error_code& error) { return invalid_package(error.message()); }

bool safe_path(std::string_view path) noexcept {
  if (path.empty() || path.size() > kMaxPathBytes || path.front() == '/') return false;
  if (path.find_first_of(std::string_view("\0:\\", 3)) != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

tl::expected<std::string_view, std::string> text(const EntryTable& entries, std::string_view path,
                                                 std::size_t limit) {
  if (!safe_path(path)) return tl::unexpected(invalid_package("unsafe manifest path"));
  const auto found = entries.find(std::string(path));
  if (found == entries.end()) return tl::unexpected(invalid_package("missing " + std::string(path)));
  const auto bytes = found->second.bytes;
  if (bytes.size() > limit)
    return tl::unexpected(invalid_package(std::string(path) + " exceeds the text size limit"));
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto problem = describe_invalid_utf8(view)) return tl::unexpected(invalid_package(*problem));
  return view;
}

tl::expected<EntryTable, std::string> read_entries(std::span<const std::uint8_t> archive) {
  const auto end_record = screen_end_record(archive);
  if (!end_record) return tl::unexpected(invalid_package(end_record.error()));
  auto zip = ZipArchive::open(archive, *end_record);
  if (!zip) return tl::unexpected(invalid_package(zip.error()));
  if (zip->size() != end_record->total_entries)
    return tl::unexpected(invalid_package("duplicate archive entry"));

  EntryTable entries;
  std::unordered_set<std::string_view> seen;
  std::uint64_t declared_total = 0;
  for (std::size_t i = 0; i < zip->size(); ++i) {
    const auto opened = zip->open_entry(i);
    if (!opened) return tl::unexpected(invalid_package(opened.error()));
    const ZipEntry& entry = *opened->entry;
    if (!safe_path(without_trailing_slashes(entry.name)) || !seen.insert(entry.name).second ||
        entry.is_symbolic_link())
      return tl::unexpected(invalid_package(kUnsafeEntry));

    // Sizes are bounded by what the archive declares before anything is decompressed.
    const std::uint64_t declared = entry.uncompressed_size;
    if (declared > kMaxEntryBytes) return tl::unexpected(invalid_package(kSizeLimit));
    declared_total += declared;
    if (declared_total > kMaxTotalEntryBytes) return tl::unexpected(invalid_package(kSizeLimit));
    if (entry.is_directory()) continue;

    // One byte more than declared shows an entry that inflates past its declaration.
    auto data = zip->read(*opened, static_cast<std::size_t>(declared) + 1);
    if (!data) return tl::unexpected(invalid_package(data.error()));
    if (data->entry.bytes.size() != declared)
      return tl::unexpected(invalid_package("archive entry does not match its declared size"));
    entries.emplace(entry.name, std::move(data->entry));
  }
  return entries;
}

}  // namespace nimbet::package
