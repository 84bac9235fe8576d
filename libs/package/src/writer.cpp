/*
 * Packs a folder into a package archive and writes it to disk. pack_folder reads manifest.yaml,
 * parses it, and gathers the document, the optional style sheet and every asset it names. Each
 * file is read through read_file, which follows no link on the path and applies a size limit per
 * kind. zip writes the files as a ZIP archive with fixed timestamps and a sorted order, and the
 * result must pass read_archive before it is returned. write_package puts the bytes into a
 * temporary file beside the output and renames it into place.
 */
#include "nimbet/package/writer.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "nimbet/package/container.h"
#include "nimbet/package/file.h"
#include "nimbet/package/manifest.h"
#include "nimbet/package/package.h"

namespace nimbet::package {
namespace {

constexpr std::string_view kManifestName = "manifest.yaml";

// 1980-01-01 00:00:00, the earliest time a ZIP header can hold. Every entry gets it so that the
// archive depends on the files' contents only.
constexpr std::uint16_t kDosTime = 0;
// The year field counts from 1980 and is 0 here, with month 1 in bits 5..8 and day 1 in bits 0..4,
// giving 0x0021.
constexpr std::uint16_t kDosDate = (0u << 9) | (1u << 5) | 1u;
constexpr std::uint16_t kVersionNeeded = 20;
// High byte 3 marks a Unix host, so the mode in kRegularFile0644 applies; low byte 20 is ZIP
// version 2.0.
constexpr std::uint16_t kMadeByUnix = (3u << 8) | 20u;
// General-purpose flag bit 11: entry names are UTF-8.
constexpr std::uint16_t kUtf8Names = 0x0800;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflate = 8;
// The Unix mode sits in the upper 16 bits of the external attributes: a regular file, readable by
// all and writable by its owner.
constexpr std::uint32_t kRegularFile0644 = 0100644u << 16;

struct File {
  std::string name;
  Bytes data;
};

std::string system_error_text(int error) { return std::generic_category().message(error); }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The bytes of `name` inside `folder`. Every directory on the way and the file itself are looked
// at without following links, so a link cannot pull in a file from outside the folder.
tl::expected<Bytes, std::string> read_file(const std::filesystem::path& folder,
                                           const std::string& name, std::uint64_t limit,
                                           std::string_view kind) {
  std::filesystem::path path = folder;
  std::size_t start = 0;
  // Each folder on the way is checked before the next one is joined. For "assets/img/a.png" that
  // is folder/assets, then folder/assets/img, then the file itself.
  for (std::size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
    path /= name.substr(start, slash - start);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
      return tl::unexpected(name + ": " + system_error_text(errno));
    if (S_ISLNK(info.st_mode))
      return tl::unexpected(name + ": " + name.substr(0, slash) + " is a symbolic link");
    if (!S_ISDIR(info.st_mode))
      return tl::unexpected(name + ": " + name.substr(0, slash) + " is not a folder");
  }
  path /= name.substr(start);
  // FinalLink::Refuse makes the open fail with ELOOP on a link at the last step, which becomes the
  // link message below.
  auto data = read_regular_file(path.string(), limit, FinalLink::Refuse);
  if (data) return std::move(*data);
  const FileRefusal& refusal = data.error();
  switch (refusal.reason) {
    case FileRefusal::Reason::System:
      if (refusal.error.value() == ELOOP) return tl::unexpected(name + ": is a symbolic link");
      return tl::unexpected(name + ": " + refusal.error.message());
    case FileRefusal::Reason::NotRegular: return tl::unexpected(name + ": not a regular file");
    case FileRefusal::Reason::OverLimit:
      return tl::unexpected(name + ": " + std::to_string(refusal.size) + " bytes, over the limit of " +
                            std::to_string(limit) + " bytes for " + std::string(kind));
    // A file that grew past the limit while it was read falls through to the message after the
    // switch.
    case FileRefusal::Reason::Grew: break;
  }
  return tl::unexpected(name + ": changed while it was read");
}

// ZIP fields are little-endian: put16 of 0x1234 appends 34, then 12.
void put16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put32(Bytes& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

void put(Bytes& out, std::string_view bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

struct Record {
  std::uint16_t method;
  std::uint32_t crc, compressed, size, offset;
};

// The fields that the local header and the central record share, from "version needed" on.
void put_common(Bytes& out, const File& file, const Record& record) {
  put16(out, kVersionNeeded);
  put16(out, kUtf8Names);
  put16(out, record.method);
  put16(out, kDosTime);
  put16(out, kDosDate);
  put32(out, record.crc);
  put32(out, record.compressed);
  put32(out, record.size);
  put16(out, static_cast<std::uint16_t>(file.name.size()));
  put16(out, 0);  // extra field length
}

// The files are within the reader's limits (at most 512 entries, 128 MiB in all, names of at most
// 4,096 bytes), so every size and offset below fits its 16- or 32-bit field.
tl::expected<Bytes, std::string> zip(const std::vector<File>& files) {
  using Compressor = std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)>;
  // Level 9 compression; the unique_ptr frees the compressor on every return.
  const Compressor compressor(libdeflate_alloc_compressor(9), &libdeflate_free_compressor);
  if (!compressor) return tl::unexpected(std::string("out of memory for the compressor"));
  Bytes out;
  std::vector<Record> records;
  Bytes deflated;
  for (const File& file : files) {
    // The offset is taken before the header is appended, so it points at this entry's signature.
    Record record{kDeflate, libdeflate_crc32(0, file.data.data(), file.data.size()), 0,
                  static_cast<std::uint32_t>(file.data.size()),
                  static_cast<std::uint32_t>(out.size())};
    // A buffer one byte short of the input: when the stream does not fit, deflating does not pay.
    deflated.resize(file.data.empty() ? 0 : file.data.size() - 1);
    // libdeflate returns 0 when the output does not fit the buffer, and an empty file skips the
    // call. Either way the file is stored. A 100-byte file that deflates to 60 bytes is written as
    // Deflate with compressed set to 60; one that needs 100 bytes or more is stored as is.
    const std::size_t compressed =
        deflated.empty() ? 0
                         : libdeflate_deflate_compress(compressor.get(), file.data.data(),
                                                       file.data.size(), deflated.data(),
                                                       deflated.size());
    const bool store = compressed == 0;
    if (store) record.method = kStored;
    const auto* payload = store ? file.data.data() : deflated.data();
    const std::size_t payload_size = store ? file.data.size() : compressed;
    record.compressed = static_cast<std::uint32_t>(payload_size);
    // Local file header signature, followed by the shared fields, the name and the payload.
    put32(out, 0x04034B50);
    put_common(out, file, record);
    put(out, file.name);
    out.insert(out.end(), payload, payload + payload_size);
    // Checked after each entry, so an oversized package stops before more files are compressed.
    if (out.size() > kMaxArchiveBytes) {
      return tl::unexpected("the package would be larger than " +
                            std::to_string(kMaxArchiveBytes >> 20) + " MiB");
    }
    records.push_back(record);
  }
  const std::size_t directory_offset = out.size();
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Central directory header, one per file in the same order as the local headers, each pointing
    // back through its recorded offset.
    put32(out, 0x02014B50);
    put16(out, kMadeByUnix);
    put_common(out, files[i], records[i]);
    put16(out, 0);  // comment length
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, kRegularFile0644);
    put32(out, records[i].offset);
    put(out, files[i].name);
  }
  const std::size_t directory_size = out.size() - directory_offset;
  // End-of-central-directory record: disk numbers 0, the entry count for this disk and in all,
  // then the directory's size and where it starts.
  put32(out, 0x06054B50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(files.size()));
  put16(out, static_cast<std::uint16_t>(files.size()));
  put32(out, static_cast<std::uint32_t>(directory_size));
  put32(out, static_cast<std::uint32_t>(directory_offset));
  put16(out, 0);  // comment length
  if (out.size() > kMaxArchiveBytes) {
    return tl::unexpected("the package would be larger than " +
                          std::to_string(kMaxArchiveBytes >> 20) + " MiB");
  }
  return out;
}

std::string to_string(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

tl::expected<Bytes, std::string> pack_folder(const std::filesystem::path& folder) {
  const std::string manifest_name(kManifestName);
  auto manifest_bytes = read_file(folder, manifest_name, kMaxManifestBytes, "the manifest");
  if (!manifest_bytes) return tl::unexpected(manifest_bytes.error());
  const auto manifest = parse_manifest(to_string(*manifest_bytes));
  if (!manifest) return tl::unexpected(manifest_name + ": " + manifest.error());

  struct Named {
    std::string path;
    std::uint64_t limit;
    std::string_view kind;
  };
  std::vector<Named> named{{manifest->document, kMaxDocumentBytes, "the document"}};
  if (manifest->styles) named.push_back({*manifest->styles, kMaxStyleSheetBytes, "a style sheet"});
  for (const auto& asset : manifest->assets) named.push_back({asset, kMaxEntryBytes, "an asset"});

  // The manifest goes first and is marked seen, so a later entry with the same name is skipped
  // rather than packed twice.
  std::vector<File> files{{manifest_name, std::move(*manifest_bytes)}};
  std::set<std::string> seen{manifest_name};
  // The total counts every packed file, the manifest included, against kMaxTotalEntryBytes.
  std::uint64_t total = files.front().data.size();
  for (const auto& [path, limit, kind] : named) {
    if (!safe_path(path)) {
      return tl::unexpected("manifest.yaml names an unsafe path: \"" + path + "\"");
    }
    // A path named twice is written once; whether the manifest may do so is the reader's call.
    if (!seen.insert(path).second) continue;
    auto data = read_file(folder, path, limit, kind);
    if (!data) return tl::unexpected(data.error());
    total += data->size();
    if (total > kMaxTotalEntryBytes) {
      return tl::unexpected("the files add up to more than " +
                            std::to_string(kMaxTotalEntryBytes >> 20) + " MiB");
    }
    files.push_back({path, std::move(*data)});
  }
  // The count includes the manifest.
  if (files.size() > kMaxEntries) {
    return tl::unexpected("more than " + std::to_string(kMaxEntries) + " files to pack");
  }
  // Sorting from the second file keeps the manifest first and makes the order of the others
  // independent of the manifest's listing.
  std::sort(files.begin() + 1, files.end(),
            [](const File& a, const File& b) { return a.name < b.name; });

  auto archive = zip(files);
  if (!archive) return archive;
  // Reading the archive back applies every reader rule that packing does not check itself, such as
  // the assets/ prefix and the image check.
  const auto check = read_archive(*archive);
  if (!check) return tl::unexpected("the packed folder is not a valid package: " + check.error());
  return archive;
}

tl::expected<void, std::string> write_package(const std::filesystem::path& folder,
                                              const std::filesystem::path& output) {
  const auto archive = pack_folder(folder);
  if (!archive) return tl::unexpected(archive.error());

  const std::string where = output.string();
  // The temporary file lives in the output's folder, so the final rename stays within one file
  // system and replaces the output in one step.
  const std::filesystem::path parent = output.has_parent_path() ? output.parent_path() : ".";
  // mkostemp replaces the six X characters with a unique suffix; the leading dot keeps the file
  // hidden in listings.
  std::string temporary = (parent / ("." + output.filename().string() + ".XXXXXX")).string();
  Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) return tl::unexpected(where + ": " + system_error_text(errno));
  // Every failure after creation removes the temporary file.
  const auto fail = [&](int error) -> tl::expected<void, std::string> {
    ::unlink(temporary.c_str());
    return tl::unexpected(where + ": " + system_error_text(error));
  };
  std::size_t done = 0;
  // write may write less than asked, so the loop continues from done, and an interrupted write is
  // retried.
  while (done < archive->size()) {
    const ssize_t wrote = ::write(fd.get(), archive->data() + done, archive->size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0) return fail(errno);
    done += static_cast<std::size_t>(wrote);
  }
  // mkostemp creates the file readable by its owner only, so the mode is widened. fsync puts the
  // bytes on disk before the name points at them.
  if (::fchmod(fd.get(), 0644) != 0 || ::fsync(fd.get()) != 0) return fail(errno);
  // release hands over the descriptor, so a close error is seen and the destructor does not close
  // it again.
  if (::close(fd.release()) != 0) return fail(errno);
  // rename replaces any existing file at the output path.
  if (::rename(temporary.c_str(), output.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace nimbet::package
