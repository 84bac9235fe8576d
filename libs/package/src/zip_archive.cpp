/*
 * Reads ZIP archives held in memory in stages. screen_end_record finds the end record by searching
 * backward from the tail and refuses ZIP64, multi-disk and over-large directories.
 * ZipArchive::open walks the central directory into ZipEntry values, decoding names and modes and
 * applying ZIP64 extra values. open_entry checks an entry's local header against its central
 * record and yields the compressed bytes; read returns at most a byte limit of them, inflated by
 * the archive's one libdeflate decompressor and checked against the CRC-32 when the whole entry
 * was produced. Reads go through ByteCursor, with ok() checked after each group of reads.
 */
#include "zip_archive.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "byte_cursor.h"
#include "nimbet/package/container.h"
#include "utf8.h"

namespace nimbet::package {
namespace {

constexpr std::uint32_t kEndRecordSignature = 0x06054B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kCentralRecordSignature = 0x02014B50;
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kZip64LocatorBytes = 20;
constexpr std::size_t kMaxCommentBytes = 65535;
// The end record lies within its fixed part plus the longest possible comment, counted from the
// tail, so only that many bytes are searched.
constexpr std::size_t kEndRecordWindow = kEndRecordBytes + kMaxCommentBytes;
constexpr std::size_t kCentralRecordBytes = 46;

constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagUtf8 = 1u << 11;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint32_t kZip64Marker32 = 0xFFFFFFFF;

constexpr std::uint8_t kHostMsDos = 0;
constexpr std::uint8_t kHostUnix = 3;

constexpr std::string_view kRefusedEndRecord = "too many entries, ZIP64, or multi-disk archive";

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  // at must not exceed bytes.size(); the cursor then bounds the read itself.
  ByteCursor cursor(bytes.subspan(at));
  return cursor.u32();
}

std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  ByteCursor cursor(bytes.subspan(at));
  return cursor.u16();
}

// Code page 437, bytes 0x80 to 0xFF; the lower half is ASCII.
constexpr std::array<char16_t, 128> kCodePage437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
    0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
    0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
    0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
    0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
    0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
    0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
    0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
    0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
    0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
    0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Converts each byte to UTF-8: bytes below 0x80 are copied as ASCII, and high bytes map through
// kCodePage437High to two bytes below U+0800 or to three bytes otherwise; for example, U+00E9
// becomes 0xC3 0xA9.
std::string decode_code_page_437(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const std::uint8_t byte : bytes) {
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      continue;
    }
    const char16_t c = kCodePage437High[byte - 0x80];
    // The final continuation byte, appended after this branch, is shared by both forms.
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string_view as_chars(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string decode_name(std::span<const std::uint8_t> raw, std::uint16_t flags) {
  // Without the UTF-8 flag, a name is decoded as code page 437.
  if ((flags & kFlagUtf8) == 0) return decode_code_page_437(raw);
  std::string out;
  append_lossy_utf8(out, as_chars(raw));
  return out;
}

std::optional<std::uint32_t> unix_mode(std::uint16_t version_made_by, std::uint32_t external) {
  // Zero external attributes give no mode, whatever the host.
  if (external == 0) return std::nullopt;
  const auto host = static_cast<std::uint8_t>(version_made_by >> 8);
  // Unix hosts keep the file type and permission bits in the upper 16 bits of the external
  // attributes.
  if (host == kHostUnix) return external >> 16;
  if (host == kHostMsDos) {
    constexpr std::uint32_t kDosReadOnly = 0x01, kDosDirectory = 0x10;
    // MS-DOS attributes become a directory with 0777 or a regular file with 0666; the read-only
    // bit clears every write bit, so a read-only file gets 0100444.
    std::uint32_t mode = (external & kDosDirectory) ? (0040000u | 0777u) : (0100000u | 0666u);
    if (external & kDosReadOnly) mode &= ~0222u;
    return mode;
  }
  // Other hosts give no mode.
  return std::nullopt;
}

std::string quoted(const ZipEntry& entry) { return "\"" + escape_controls(entry.name) + "\""; }

// Replaces the 32-bit fields that hold the ZIP64 marker by their values from the ZIP64 extra
// field, which lists only the marked fields, in this order. Without that field the marker stays as
// the value, which the size limits then refuse; a field too short for its markers is damage.
bool apply_zip64_extra(std::span<const std::uint8_t> extra, ZipEntry& entry) {
  const bool wants_size = entry.uncompressed_size == kZip64Marker32;
  const bool wants_compressed = entry.compressed_size == kZip64Marker32;
  const bool wants_offset = entry.local_header_offset == kZip64Marker32;
  // An entry with no marked field skips parsing its extra data entirely.
  if (!wants_size && !wants_compressed && !wants_offset) return true;
  ByteCursor cursor(extra);
  while (cursor.remaining() >= 4) {
    const std::uint16_t id = cursor.u16();
    const std::uint16_t length = cursor.u16();
    // Each field is taken whole so that the loop resumes at the next header; a length longer than
    // what remains fails the check below.
    ByteCursor field(cursor.take(length));
    if (!cursor.ok()) return false;
    if (id != kZip64ExtraId) continue;
    // Values are read in the fixed order uncompressed size, compressed size, offset, each only
    // when marked; with only the offset marked, the field's first 8 bytes are the offset.
    if (wants_size) entry.uncompressed_size = field.u64();
    if (wants_compressed) entry.compressed_size = field.u64();
    if (wants_offset) entry.local_header_offset = field.u64();
    // The first ZIP64 field decides; one that is shorter than its marked values fails.
    return field.ok();
  }
  return true;
}

}  // namespace

tl::expected<EndRecord, std::string> screen_end_record(std::span<const std::uint8_t> archive) {
  // A view of the tail serves as the window: nothing is copied.
  const std::size_t n = std::min(archive.size(), kEndRecordWindow);
  const auto window = archive.last(n);
  // A tail shorter than a bare end record cannot hold one.
  if (n < kEndRecordBytes) return tl::unexpected(std::string("missing ZIP end record"));

  // The end record must reach exactly to the end of the file through its comment; a signature
  // whose comment length says otherwise is a byte pattern inside some other data.
  std::optional<std::size_t> found;
  // Scans from the last possible start backward, so the record nearest the end wins, and p-- > 0
  // reaches 0 without wrapping. The comment length sits 20 bytes into the record: in a 100-byte
  // tail with no comment, the record at p = 78 must state 100 - 22 - 78 = 0.
  for (std::size_t p = n - kEndRecordBytes + 1; p-- > 0;) {
    if (u32_at(window, p) == kEndRecordSignature &&
        u16_at(window, p + 20) == n - kEndRecordBytes - p) {
      found = p;
      break;
    }
  }
  if (!found) return tl::unexpected(std::string("missing ZIP end record"));
  const std::size_t p = *found;

  // A ZIP64 locator directly before the end record means the record's fields are not the real
  // values, so the archive is refused.
  if (p >= kZip64LocatorBytes && u32_at(window, p - kZip64LocatorBytes) == kZip64LocatorSignature)
    return tl::unexpected(std::string(kRefusedEndRecord));
  ByteCursor record(window.subspan(p + 4));
  const std::uint16_t this_disk = record.u16();
  const std::uint16_t directory_disk = record.u16();
  const std::uint16_t records_on_disk = record.u16();
  const std::uint16_t total = record.u16();
  // A non-zero disk number, or per-disk and total counts that differ, mark a multi-disk archive.
  if (this_disk != 0 || directory_disk != 0 || total > kMaxEntries || records_on_disk != total)
    return tl::unexpected(std::string(kRefusedEndRecord));
  // The window starts at archive.size() - n, so this turns p into an offset within the archive.
  return EndRecord{archive.size() - n + p, total};
}

void ZipArchive::FreeDecompressor::operator()(libdeflate_decompressor* decompressor) const noexcept {
  libdeflate_free_decompressor(decompressor);
}

tl::expected<ZipArchive, std::string> ZipArchive::open(std::span<const std::uint8_t> archive,
                                                       const EndRecord& end_record) {
  // The directory size and offset sit 12 bytes past the signature, inside the 22 bytes that the
  // screen confirmed.
  ByteCursor record(archive.subspan(end_record.offset + 12));
  const std::uint32_t directory_size = record.u32();
  const std::uint32_t directory_offset = record.u32();
  // Both are 32-bit, so their sum cannot overflow a 64-bit size.
  if (!record.ok() ||
      std::uint64_t{directory_offset} + directory_size > std::uint64_t{end_record.offset})
    return tl::unexpected(std::string("ZIP central directory lies outside the archive"));
  // Counts are checked against the bytes present before anything is allocated for them.
  if (std::uint64_t{end_record.total_entries} * kCentralRecordBytes > directory_size)
    return tl::unexpected(std::string("ZIP central directory is too short for its ") +
                          std::to_string(end_record.total_entries) + " records");

  // For example, 1000 entries need at least 46000 directory bytes, so the reserve below never
  // exceeds what the bytes can describe.
  ZipArchive zip;
  zip.archive_ = archive;
  zip.central_directory_offset_ = directory_offset;
  zip.entries_.reserve(end_record.total_entries);
  // The cursor is bounded by the directory size, so no record can read past the directory into the
  // end record.
  ByteCursor directory(archive.subspan(directory_offset, directory_size));
  for (std::size_t i = 0; i < end_record.total_entries; ++i) {
    // Built on demand so that the message names the index of the failing record.
    const auto damaged = [&] {
      return tl::unexpected("ZIP central directory record " + std::to_string(i) + " is damaged");
    };
    if (directory.u32() != kCentralRecordSignature) return damaged();
    ZipEntry entry;
    const std::uint16_t version_made_by = directory.u16();
    directory.skip(2);  // version needed to extract
    entry.flags = directory.u16();
    entry.method = directory.u16();
    directory.skip(4);  // modification time and date
    entry.crc32 = directory.u32();
    entry.compressed_size = directory.u32();
    entry.uncompressed_size = directory.u32();
    const std::uint16_t name_length = directory.u16();
    const std::uint16_t extra_length = directory.u16();
    const std::uint16_t comment_length = directory.u16();
    directory.skip(4);  // disk number start, internal attributes
    const std::uint32_t external = directory.u32();
    entry.local_header_offset = directory.u32();
    // raw_name views the archive bytes and is kept so it can be compared with the local header.
    entry.raw_name = directory.take(name_length);
    const auto extra = directory.take(extra_length);
    directory.skip(comment_length);
    // A single check after all the reads catches a record cut short in any of its fields.
    if (!directory.ok()) return damaged();
    if (!apply_zip64_extra(extra, entry))
      return tl::unexpected("ZIP central directory record " + std::to_string(i) +
                            " has a damaged ZIP64 extra field");
    entry.name = decode_name(entry.raw_name, entry.flags);
    entry.unix_mode = unix_mode(version_made_by, external);
    zip.entries_.push_back(std::move(entry));
  }

  // The views point into strings in entries_, which no longer grows, so they stay valid while the
  // set is in use.
  std::unordered_set<std::string_view> names;
  names.reserve(zip.entries_.size());
  for (std::size_t i = 0; i < zip.entries_.size(); ++i)
    if (names.insert(zip.entries_[i].name).second) zip.listed_.push_back(i);

  // The decompressor is allocated once per archive and reused by every read.
  zip.decompressor_.reset(libdeflate_alloc_decompressor());
  if (!zip.decompressor_) return tl::unexpected(std::string("out of memory"));
  return zip;
}

tl::expected<OpenedEntry, std::string> ZipArchive::open_entry(std::size_t index) const {
  // index counts listed entries, so it must be below size().
  const ZipEntry& entry = this->entry(index);
  if (entry.flags & kFlagEncrypted)
    return tl::unexpected("ZIP entry " + quoted(entry) + " is encrypted");
  if (entry.method != kMethodStored && entry.method != kMethodDeflate)
    return tl::unexpected("ZIP entry " + quoted(entry) + " uses unsupported compression method " +
                          std::to_string(entry.method));

  // The local header and the data after it must lie before the central directory.
  const auto local_region = archive_.first(central_directory_offset_);
  // Bounding the region by the directory offset keeps the header and data clear of the central
  // directory; an offset equal to the region size leaves nothing, so the header reads below fail.
  if (entry.local_header_offset > local_region.size())
    return tl::unexpected("local header of ZIP entry " + quoted(entry) +
                          " lies outside the archive");
  ByteCursor local(local_region.subspan(entry.local_header_offset));
  const std::uint32_t signature = local.u32();
  local.skip(22);  // versions, flags, method, time, date, CRC-32 and sizes: the central record rules
  const std::uint16_t name_length = local.u16();
  const std::uint16_t extra_length = local.u16();
  const auto name = local.take(name_length);
  local.skip(extra_length);
  // Bounds and signature are checked together after all the reads.
  if (!local.ok() || signature != kLocalHeaderSignature)
    return tl::unexpected("local header of ZIP entry " + quoted(entry) +
                          " is damaged or lies outside the archive");
  // Raw bytes are compared, not decoded names.
  if (!std::equal(name.begin(), name.end(), entry.raw_name.begin(), entry.raw_name.end()))
    return tl::unexpected("local header of ZIP entry " + quoted(entry) +
                          " names a different file");
  // The comparison happens before the narrowing cast, so the cast never loses bits.
  if (entry.compressed_size > local.remaining())
    return tl::unexpected("data of ZIP entry " + quoted(entry) +
                          " runs past the start of the central directory");
  return OpenedEntry{&entry, local.take(static_cast<std::size_t>(entry.compressed_size))};
}

tl::expected<EntryBytes, std::string> ZipArchive::read(const OpenedEntry& opened,
                                                       std::size_t limit) const {
  const ZipEntry& entry = *opened.entry;
  EntryBytes result;
  if (entry.method == kMethodStored) {
    // A stored entry is a view of at most limit bytes; reached_end tells whether that view covers
    // the whole entry.
    result.entry = Entry(opened.data.first(std::min(opened.data.size(), limit)));
    result.reached_end = result.entry.bytes.size() == opened.data.size();
  } else {
    Bytes inflated;
    // The buffer is sized to the limit up front; libdeflate writes no more than that and reports
    // the count it produced.
    inflated.resize(limit);
    std::size_t produced = 0;
    const auto status = libdeflate_deflate_decompress_ex(decompressor_.get(), opened.data.data(),
                                                         opened.data.size(), inflated.data(),
                                                         limit, nullptr, &produced);
    // reached_end stays false here, so the CRC check is skipped.
    if (status == LIBDEFLATE_INSUFFICIENT_SPACE) {  // longer than the limit
      result.entry = Entry(std::move(inflated));
      return result;
    }
    if (status != LIBDEFLATE_SUCCESS)
      return tl::unexpected("ZIP entry " + quoted(entry) + " has a corrupt Deflate stream");
    inflated.resize(produced);
    result.entry = Entry(std::move(inflated));
    result.reached_end = true;
  }
  const auto bytes = result.entry.bytes;
  // The CRC covers the full uncompressed data, so it is checked only when all of it was produced;
  // a stored entry cut at the limit is returned unchecked.
  if (result.reached_end && libdeflate_crc32(0, bytes.data(), bytes.size()) != entry.crc32)
    return tl::unexpected("ZIP entry " + quoted(entry) + " failed its CRC-32 check");
  return result;
}

}  // namespace nimbet::package
