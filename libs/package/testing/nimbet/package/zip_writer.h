// A small ZIP writer for tests, fuzz seeds and benchmarks. It writes ordinary archives and, on
// request, archives that lie: wrong sizes, CRCs, methods, names and end-record fields. The layout
// of what it wrote is returned so that a test can corrupt one field of a good archive.
#pragma once

#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbet::package::testing {

inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflate = 8;
inline constexpr std::uint16_t kUtf8NamesFlag = 0x0800;
inline constexpr std::uint16_t kMadeByUnix = 3u << 8 | 20;
inline constexpr std::uint16_t kMadeByMsDos = 0u << 8 | 20;

struct ZipEntrySpec {
  std::string name = {};
  std::string data = {};  // the uncompressed content
  std::uint16_t method = kDeflate;
  std::uint16_t flags = kUtf8NamesFlag;
  std::uint16_t version_made_by = kMadeByUnix;
  std::uint32_t external_attributes = 0100644u << 16;
  // Overrides for lying archives; unset fields are written truthfully.
  std::optional<std::uint32_t> declared_size = {};
  std::optional<std::uint32_t> crc = {};
  std::optional<std::string> payload = {};     // the bytes stored after the local header
  std::optional<std::string> local_name = {};  // the name in the local header
  std::optional<std::uint32_t> local_header_offset = {};
};

struct ZipSpec {
  std::vector<ZipEntrySpec> entries = {};
  std::string comment = {};
  std::optional<std::uint16_t> disk = {}, directory_disk = {}, records_on_disk = {};
  std::optional<std::uint16_t> total_records = {}, comment_length = {};
  bool zip64_locator = false;  // writes a ZIP64 locator just before the end record
  std::string trailing = {};        // bytes after the comment, beyond what the end record declares
};

struct BuiltZip {
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> local_headers, central_records;
  std::size_t end_record = 0;

  void patch16(std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  void patch32(std::size_t at, std::uint32_t value) {
    patch16(at, static_cast<std::uint16_t>(value));
    patch16(at + 2, static_cast<std::uint16_t>(value >> 16));
  }
};

// Field offsets inside the records, for patching.
namespace field {
inline constexpr std::size_t kCentralMadeBy = 4, kCentralFlags = 8, kCentralMethod = 10,
                             kCentralCrc = 16, kCentralCompressed = 20, kCentralSize = 24,
                             kCentralNameLength = 28, kCentralExternal = 38,
                             kCentralLocalOffset = 42, kCentralName = 46;
inline constexpr std::size_t kLocalSignature = 0, kLocalNameLength = 26, kLocalName = 30;
inline constexpr std::size_t kEndDisk = 4, kEndDirectoryDisk = 6, kEndRecordsOnDisk = 8,
                             kEndTotal = 10, kEndDirectorySize = 12, kEndDirectoryOffset = 16,
                             kEndCommentLength = 20;
}  // namespace field

inline std::string deflate(std::string_view data, int level = 6) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
  std::string out(libdeflate_deflate_compress_bound(compressor, data.size()), '\0');
  out.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(),
                                         out.size()));
  libdeflate_free_compressor(compressor);
  return out;
}

inline std::uint32_t crc32(std::string_view data) {
  return libdeflate_crc32(0, data.data(), data.size());
}

namespace detail {
inline void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
inline void put(std::vector<std::uint8_t>& out, std::string_view bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
}  // namespace detail

inline BuiltZip build_zip(const ZipSpec& spec) {
  using namespace detail;
  BuiltZip zip;
  struct Written {
    std::uint32_t crc, compressed, size, offset;
  };
  std::vector<Written> written;
  for (const auto& entry : spec.entries) {
    const std::string payload =
        entry.payload ? *entry.payload
                      : (entry.method == kDeflate ? deflate(entry.data) : entry.data);
    const Written w{entry.crc.value_or(crc32(entry.data)), static_cast<std::uint32_t>(payload.size()),
                    entry.declared_size.value_or(static_cast<std::uint32_t>(entry.data.size())),
                    static_cast<std::uint32_t>(zip.bytes.size())};
    written.push_back(w);
    zip.local_headers.push_back(zip.bytes.size());
    const std::string& local_name = entry.local_name ? *entry.local_name : entry.name;
    put32(zip.bytes, 0x04034B50);
    put16(zip.bytes, 20);
    put16(zip.bytes, entry.flags);
    put16(zip.bytes, entry.method);
    put32(zip.bytes, 0);  // time and date
    put32(zip.bytes, w.crc);
    put32(zip.bytes, w.compressed);
    put32(zip.bytes, w.size);
    put16(zip.bytes, static_cast<std::uint32_t>(local_name.size()));
    put16(zip.bytes, 0);
    put(zip.bytes, local_name);
    put(zip.bytes, payload);
  }
  const std::size_t directory_offset = zip.bytes.size();
  for (std::size_t i = 0; i < spec.entries.size(); ++i) {
    const auto& entry = spec.entries[i];
    const Written& w = written[i];
    zip.central_records.push_back(zip.bytes.size());
    put32(zip.bytes, 0x02014B50);
    put16(zip.bytes, entry.version_made_by);
    put16(zip.bytes, 20);
    put16(zip.bytes, entry.flags);
    put16(zip.bytes, entry.method);
    put32(zip.bytes, 0);
    put32(zip.bytes, w.crc);
    put32(zip.bytes, w.compressed);
    put32(zip.bytes, w.size);
    put16(zip.bytes, static_cast<std::uint32_t>(entry.name.size()));
    put16(zip.bytes, 0);  // extra
    put16(zip.bytes, 0);  // comment
    put16(zip.bytes, 0);  // disk
    put16(zip.bytes, 0);  // internal attributes
    put32(zip.bytes, entry.external_attributes);
    put32(zip.bytes, entry.local_header_offset.value_or(w.offset));
    put(zip.bytes, entry.name);
  }
  const std::size_t directory_size = zip.bytes.size() - directory_offset;
  if (spec.zip64_locator) {
    put32(zip.bytes, 0x07064B50);
    put32(zip.bytes, 0);
    put32(zip.bytes, 0);
    put32(zip.bytes, 0);
    put32(zip.bytes, 1);
  }
  const auto count = static_cast<std::uint16_t>(spec.entries.size());
  zip.end_record = zip.bytes.size();
  put32(zip.bytes, 0x06054B50);
  put16(zip.bytes, spec.disk.value_or(0));
  put16(zip.bytes, spec.directory_disk.value_or(0));
  put16(zip.bytes, spec.records_on_disk.value_or(count));
  put16(zip.bytes, spec.total_records.value_or(count));
  put32(zip.bytes, static_cast<std::uint32_t>(directory_size));
  put32(zip.bytes, static_cast<std::uint32_t>(directory_offset));
  put16(zip.bytes, spec.comment_length.value_or(static_cast<std::uint16_t>(spec.comment.size())));
  put(zip.bytes, spec.comment);
  put(zip.bytes, spec.trailing);
  return zip;
}

// An archive of the given files, in order, each deflated with a UTF-8 name.
inline std::vector<std::uint8_t> zip_of(
    const std::vector<std::pair<std::string, std::string>>& files) {
  ZipSpec spec;
  for (const auto& [name, data] : files) spec.entries.push_back({.name = name, .data = data});
  return build_zip(spec).bytes;
}

inline constexpr std::string_view kManifest =
    "package_version: 1\nformat: nimbet-package\ndocument: document.md\nstyles: style.css\n"
    "embed_style: true\nassets:\n  - assets/logo.png\n";
inline constexpr std::string_view kDocument =
    "---\ntitle: Welcome\n---\n# Welcome\n\n![The logo](assets/logo.png)\n";
inline constexpr std::string_view kStyleSheet = "body { font-family: serif; }\n";
inline constexpr std::string_view kLogo = "\x89PNG\r\n\x1a\n pretend image bytes";

// The files of a small valid package: manifest, document, style sheet and one asset.
inline std::vector<std::pair<std::string, std::string>> sample_package_files() {
  return {{"manifest.yaml", std::string(kManifest)},
          {"document.md", std::string(kDocument)},
          {"style.css", std::string(kStyleSheet)},
          {"assets/logo.png", std::string(kLogo)}};
}

}  // namespace nimbet::package::testing
