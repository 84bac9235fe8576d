// The container stage of reading a package: the archive's entries, screened and decompressed into
// an in-memory table, and the two operations that the later stages share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <tl/expected.hpp>

#include "nimbet/package/bytes.h"

namespace nimbet::package {

inline constexpr std::size_t kMaxArchiveBytes = 64u << 20;
inline constexpr std::size_t kMaxEntries = 512;
inline constexpr std::uint64_t kMaxEntryBytes = 32u << 20;
inline constexpr std::uint64_t kMaxTotalEntryBytes = 128u << 20;
inline constexpr std::size_t kMaxPathBytes = 4096;

// The complete decompressed bytes of one archive entry. A stored entry is not copied: `bytes` views
// the archive buffer, which must outlive the entry. A Deflate entry is inflated into `inflated`,
// which the entry owns and `bytes` views; moving the entry, or moving `inflated` out into a longer
// lived owner, keeps the view valid. Copying would not, so it is refused.
struct Entry {
  std::span<const std::uint8_t> bytes;
  Bytes inflated;

  Entry() = default;
  // An entry that owns `data` (a decompressed entry, or a test's fixture).
  explicit Entry(Bytes data) noexcept : bytes(data), inflated(std::move(data)) {}
  // An entry that views bytes owned elsewhere.
  explicit Entry(std::span<const std::uint8_t> view) noexcept : bytes(view) {}
  Entry(Entry&&) noexcept = default;
  Entry& operator=(Entry&&) noexcept = default;
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
};

// Every non-directory entry by its full decoded name.
using EntryTable = std::unordered_map<std::string, Entry>;

// True for a relative path that stays inside the package: 1 to 4,096 bytes, not starting with
// "/", without NUL, ":" or backslash, and with no empty, "." or ".." segment between its slashes.
bool safe_path(std::string_view path) noexcept;

// The entry named exactly `path` as UTF-8 text, at most `limit` bytes long. The view is the
// entry's own (see Entry): it lives as long as the bytes that the entry views. Errors carry the
// package prefix.
tl::expected<std::string_view, std::string> text(const EntryTable& entries, std::string_view path,
                                                 std::size_t limit);

// Screens the end record of `archive`, parses its central directory, checks every entry's name,
// kind and declared size, and decompresses every non-directory entry. Errors carry the package
// prefix. Memory stays bounded by the entry limits above whatever the archive declares. Stored
// entries view `archive`, so it must outlive the table and whatever keeps views of it.
tl::expected<EntryTable, std::string> read_entries(std::span<const std::uint8_t> archive);

}  // namespace nimbet::package
