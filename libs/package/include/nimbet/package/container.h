// The container stage of reading a package: the archive's entries, screened and decompressed into
// an in-memory table, and the two operations that the later stages share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/package/bytes.h"

namespace nimbet::package {

inline constexpr std::size_t kMaxArchiveBytes = 64u << 20;
inline constexpr std::size_t kMaxEntries = 512;
inline constexpr std::uint64_t kMaxEntryBytes = 32u << 20;
inline constexpr std::uint64_t kMaxTotalEntryBytes = 128u << 20;
inline constexpr std::size_t kMaxPathBytes = 4096;

// Every non-directory entry by its full decoded name, with its complete decompressed bytes.
using EntryTable = std::unordered_map<std::string, Bytes>;

// True for a relative path that stays inside the package: 1 to 4,096 bytes, not starting with
// "/", without NUL, ":" or backslash, and with no empty, "." or ".." segment between its slashes.
bool safe_path(std::string_view path) noexcept;

// The entry named exactly `path` as UTF-8 text, at most `limit` bytes long. The view borrows from
// `entries` and lives as long as that entry does. Errors carry the package prefix.
tl::expected<std::string_view, std::string> text(const EntryTable& entries, std::string_view path,
                                                 std::size_t limit);

// Screens the end record of `archive`, parses its central directory, checks every entry's name,
// kind and declared size, and decompresses every non-directory entry. Errors carry the package
// prefix. Memory stays bounded by the entry limits above whatever the archive declares.
tl::expected<EntryTable, std::string> read_entries(std::span<const std::uint8_t> archive);

}  // namespace nimbet::package
