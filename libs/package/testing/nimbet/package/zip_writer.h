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

#include "nimbet/package/bytes.h"

namespace nimbet::package::testing {

inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflate = 8;
inline constexpr std::uint16_t kUtf8NamesFlag = 0x0800;
inline constexpr std::uint16_t kMadeByUnix = 3u << 8 | 20;
inline constexpr std::uint16_t kMadeByMsDos = 0u << 8 | 20;

struct ZipEntryPlan {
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
  std::string central_extra = {};  // the central record's extra field, as raw bytes
};

struct ZipPlan {
  std::vector<ZipEntryPlan> entries = {};
  std::string comment = {};
  std::optional<std::uint16_t> disk = {}, directory_disk = {}, records_on_disk = {};
  std::optional<std::uint16_t> total_records = {}, comment_length = {};
  bool zip64_locator = false;  // writes a ZIP64 locator just before the end record
  std::string trailing = {};        // bytes after the comment, beyond what the end record declares
};

struct BuiltZip {
  Bytes bytes;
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
inline void put16(Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void put32(Bytes& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}
inline void put(Bytes& out, std::string_view bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}
}  // namespace detail

inline BuiltZip build_zip(const ZipPlan& plan) {
  using namespace detail;
  BuiltZip zip;
  struct Written {
    std::uint32_t crc, compressed, size, offset;
  };
  std::vector<Written> written;
  for (const auto& entry : plan.entries) {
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
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const auto& entry = plan.entries[i];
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
    put16(zip.bytes, static_cast<std::uint32_t>(entry.central_extra.size()));
    put16(zip.bytes, 0);  // comment
    put16(zip.bytes, 0);  // disk
    put16(zip.bytes, 0);  // internal attributes
    put32(zip.bytes, entry.external_attributes);
    put32(zip.bytes, entry.local_header_offset.value_or(w.offset));
    put(zip.bytes, entry.name);
    put(zip.bytes, entry.central_extra);
  }
  const std::size_t directory_size = zip.bytes.size() - directory_offset;
  if (plan.zip64_locator) {
    put32(zip.bytes, 0x07064B50);
    put32(zip.bytes, 0);
    put32(zip.bytes, 0);
    put32(zip.bytes, 0);
    put32(zip.bytes, 1);
  }
  const auto count = static_cast<std::uint16_t>(plan.entries.size());
  zip.end_record = zip.bytes.size();
  put32(zip.bytes, 0x06054B50);
  put16(zip.bytes, plan.disk.value_or(0));
  put16(zip.bytes, plan.directory_disk.value_or(0));
  put16(zip.bytes, plan.records_on_disk.value_or(count));
  put16(zip.bytes, plan.total_records.value_or(count));
  put32(zip.bytes, static_cast<std::uint32_t>(directory_size));
  put32(zip.bytes, static_cast<std::uint32_t>(directory_offset));
  put16(zip.bytes, plan.comment_length.value_or(static_cast<std::uint16_t>(plan.comment.size())));
  put(zip.bytes, plan.comment);
  put(zip.bytes, plan.trailing);
  return zip;
}

// An archive of the given files, in order, each deflated with a UTF-8 name.
inline Bytes zip_of(
    const std::vector<std::pair<std::string, std::string>>& files) {
  ZipPlan plan;
  for (const auto& [name, data] : files) plan.entries.push_back({.name = name, .data = data});
  return build_zip(plan).bytes;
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

inline std::string le16(std::size_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// Overlapping entries that share one compressed kernel: the data of entry i quotes the local
// header of entry i + 1 in a stored Deflate block and goes on with the data of entry i + 1, so
// every entry inflates to the whole kernel. Each entry declares its true size.
inline Bytes overlapping_bomb(std::size_t entries, std::size_t kernel_bytes) {
  const std::string kernel = deflate(std::string(kernel_bytes, 0));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < entries; ++i) names.push_back("b" + std::to_string(1000 + i));
  const auto local_header = [&](std::size_t i, const std::string& payload, std::size_t size,
                                std::uint32_t crc) {
    ZipPlan plan{.entries = {{.name = names[i], .data = "", .method = kDeflate,
                              .declared_size = static_cast<std::uint32_t>(size), .crc = crc,
                              .payload = payload}}};
    auto bytes = build_zip(plan).bytes;
    return std::string(bytes.begin(), bytes.begin() + 30 + static_cast<std::ptrdiff_t>(names[i].size()));
  };
  // Built back to front: the payload of entry i contains everything after its local header.
  std::vector<std::string> payloads(entries), headers(entries);
  std::vector<std::string> outputs(entries);
  payloads[entries - 1] = kernel;
  outputs[entries - 1] = std::string(kernel_bytes, '\0');
  for (std::size_t i = entries - 1; i-- > 0;) {
    headers[i + 1] = local_header(i + 1, payloads[i + 1], outputs[i + 1].size(), crc32(outputs[i + 1]));
    const std::string& quoted = headers[i + 1];
    payloads[i] = std::string(1, '\0') + le16(quoted.size()) + le16(~quoted.size() & 0xFFFF) +
                  quoted + payloads[i + 1];
    outputs[i] = quoted + outputs[i + 1];
  }
  headers[0] = local_header(0, payloads[0], outputs[0].size(), crc32(outputs[0]));

  std::string archive = headers[0] + payloads[0];
  std::string directory;
  std::size_t offset = 0;
  for (std::size_t i = 0; i < entries; ++i) {
    ZipPlan plan{.entries = {{.name = names[i], .data = "", .method = kDeflate,
                              .declared_size = static_cast<std::uint32_t>(outputs[i].size()),
                              .crc = crc32(outputs[i]), .payload = payloads[i],
                              .local_header_offset = static_cast<std::uint32_t>(offset)}}};
    const auto one = build_zip(plan);
    directory.append(one.bytes.begin() + static_cast<std::ptrdiff_t>(one.central_records[0]),
                     one.bytes.begin() + static_cast<std::ptrdiff_t>(one.end_record));
    offset += headers[i].size() + 5;
  }
  const std::size_t directory_offset = archive.size();
  archive += directory;
  archive += std::string("PK\x05\x06", 4) + le16(0) + le16(0) + le16(entries) + le16(entries) +
             le16(directory.size() & 0xFFFF) + le16(directory.size() >> 16) +
             le16(directory_offset & 0xFFFF) + le16(directory_offset >> 16) + le16(0);
  return {archive.begin(), archive.end()};
}

}  // namespace nimbet::package::testing
