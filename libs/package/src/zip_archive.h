// Our reader of ZIP archives held in memory. It trusts nothing: the end record is the one that the
// screen found, every record is read through a bounds-checked cursor, every offset and length is
// checked against the archive before use, and each local header must agree with its central
// record. Error texts are details without the package prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/package/bytes.h"
#include "nimbet/package/container.h"

struct libdeflate_decompressor;

namespace nimbet::package {

// What the screen established about the end record before the archive is parsed.
struct EndRecord {
  std::size_t offset = 0;           // where its signature starts in the archive
  std::uint16_t total_entries = 0;  // central-directory records, at most kMaxEntries
};

// The detail of a refused end record, or the record's position and entry count.
tl::expected<EndRecord, std::string> screen_end_record(std::span<const std::uint8_t> archive);

struct ZipEntry {
  std::string name;                        // decoded as UTF-8 (flag bit 11) or code page 437
  std::span<const std::uint8_t> raw_name;  // the central record's name bytes
  std::optional<std::uint32_t> unix_mode;  // for Unix and MS-DOS hosts with attributes set
  std::uint64_t uncompressed_size = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t local_header_offset = 0;
  std::uint32_t crc32 = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;

  bool is_directory() const noexcept {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
  }
  bool is_symbolic_link() const noexcept { return unix_mode && (*unix_mode >> 12) == 0xA; }
};

// An entry's compressed bytes, located through its local header.
struct OpenedEntry {
  const ZipEntry* entry = nullptr;
  std::span<const std::uint8_t> data;
};

// The result of reading an entry under a byte limit. `reached_end` is false when the data would
// have gone on past the limit; the CRC-32 is verified only when the end was reached. A stored
// entry's bytes view the archive; a Deflate entry's are inflated into a buffer the entry owns.
struct EntryBytes {
  Entry entry;
  bool reached_end = false;
};

class ZipArchive {
 public:
  // Parses the central directory that the screened end record points to. The archive bytes are
  // borrowed and must outlive the reader.
  static tl::expected<ZipArchive, std::string> open(std::span<const std::uint8_t> archive,
                                                    const EndRecord& end_record);

  // Distinct names in central-directory order; a repeated name is listed once.
  std::size_t size() const noexcept { return listed_.size(); }
  const ZipEntry& entry(std::size_t index) const noexcept { return entries_[listed_[index]]; }

  // Fails for encrypted entries, unknown methods and local headers that disagree with the
  // central record or lie outside the archive.
  tl::expected<OpenedEntry, std::string> open_entry(std::size_t index) const;

  // At most `limit` bytes of an opened entry, decompressed; a stored entry is viewed, not copied.
  tl::expected<EntryBytes, std::string> read(const OpenedEntry& opened, std::size_t limit) const;

 private:
  struct FreeDecompressor {
    void operator()(libdeflate_decompressor* decompressor) const noexcept;
  };

  std::span<const std::uint8_t> archive_;
  std::size_t central_directory_offset_ = 0;
  std::vector<ZipEntry> entries_;
  std::vector<std::size_t> listed_;
  std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor_;
};

}  // namespace nimbet::package
