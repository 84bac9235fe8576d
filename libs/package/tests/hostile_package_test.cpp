// Archives built to exhaust memory, escape the package or confuse the reader. Each must end in its
// exact refusal; the entry limits keep memory bounded whatever the archive declares.
#include <gtest/gtest.h>

#include <functional>

#include "nimbet/package/container.h"
#include "nimbet/package/package.h"
#include "nimbet/package/zip_writer.h"
#include "outcome.h"

namespace nimbet::package {
namespace {

using namespace testing;

constexpr std::string_view kUnsafeEntry = "unsafe, symbolic-link, or duplicate archive path";
constexpr std::string_view kSizeLimit = "archive exceeds the decompressed size limit";
constexpr std::string_view kSizeMismatch = "archive entry does not match its declared size";
constexpr std::string_view kRefusedEndRecord = "too many entries, ZIP64, or multi-disk archive";

std::string le16(std::size_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
}

// Overlapping entries that share one compressed kernel: the data of entry i quotes the local
// header of entry i + 1 in a stored Deflate block and goes on with the data of entry i + 1, so
// every entry inflates to the whole kernel. Each entry declares its true size.
std::vector<std::uint8_t> overlapping_bomb(std::size_t entries, std::size_t kernel_bytes) {
  const std::string kernel = deflate(std::string(kernel_bytes, 0));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < entries; ++i) names.push_back("b" + std::to_string(1000 + i));
  const auto local_header = [&](std::size_t i, const std::string& payload, std::size_t size,
                                std::uint32_t crc) {
    ZipSpec spec{.entries = {{.name = names[i], .data = "", .method = kDeflate,
                              .declared_size = static_cast<std::uint32_t>(size), .crc = crc,
                              .payload = payload}}};
    auto bytes = build_zip(spec).bytes;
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
    ZipSpec spec{.entries = {{.name = names[i], .data = "", .method = kDeflate,
                              .declared_size = static_cast<std::uint32_t>(outputs[i].size()),
                              .crc = crc32(outputs[i]), .payload = payloads[i],
                              .local_header_offset = static_cast<std::uint32_t>(offset)}}};
    const auto one = build_zip(spec);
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

std::vector<std::uint8_t> with_manifest(std::string manifest) {
  auto files = sample_package_files();
  files[0].second = std::move(manifest);
  return zip_of(files);
}

ZipSpec single(ZipEntrySpec entry) { return ZipSpec{.entries = {std::move(entry)}}; }

TEST(HostilePackage, EveryTruncationIsRefused) {
  const auto archive = zip_of(sample_package_files());
  ASSERT_TRUE(read_archive(archive));
  for (std::size_t size = 0; size < archive.size(); ++size) {
    const auto truncated = read_archive({archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(size)});
    EXPECT_EQ(outcome(truncated), "missing ZIP end record") << size;
  }
}

TEST(HostilePackage, EveryShapeEndsInItsRefusal) {
  const std::string zeros(16u << 20, '\0');
  const std::string bombed = deflate(zeros);
  std::string laughs = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level <= 9; ++level) {
    laughs += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    for (int i = 0; i < 10; ++i) laughs += (i ? ", *a" : "*a") + std::to_string(level - 1);
    laughs += "]\n";
  }
  ZipEntrySpec link{.name = "manifest.yaml", .data = "target"};
  link.external_attributes = 0120644u << 16;

  const struct {
    const char* name;
    std::function<std::vector<std::uint8_t>()> archive;
    std::string_view expected;
  } cases[] = {
      {"16 MiB of zeros declared as 1 KiB",
       [&] { return build_zip(single({.name = "z", .data = "", .declared_size = 1024, .payload = bombed})).bytes; },
       kSizeMismatch},
      {"declared 4 GiB",
       [&] { return build_zip(single({.name = "z", .data = "", .declared_size = 0xFFFFFFFF, .payload = bombed})).bytes; },
       kSizeLimit},
      // 40 entries of 4 MiB each: the sum crosses 128 MiB at the 32nd, after 124 MiB of output.
      {"overlapping entries sharing one kernel", [] { return overlapping_bomb(40, 4u << 20); },
       kSizeLimit},
      {"overlapping entries declaring 1 KiB",
       [] {
         auto zip = overlapping_bomb(40, 4u << 20);
         BuiltZip patched;
         patched.bytes = zip;
         // The central directory starts where the end record says; patch every declared size.
         const std::size_t end = zip.size() - 22;
         std::size_t at = zip[end + 16] | zip[end + 17] << 8 | zip[end + 18] << 16 | std::size_t{zip[end + 19]} << 24;
         while (at < end) {
           patched.patch32(at + field::kCentralSize, 1024);
           at += 46 + (zip[at + 28] | zip[at + 29] << 8);
         }
         return patched.bytes;
       },
       kSizeMismatch},
      {"400 central records sharing one local header",
       [] {
         ZipSpec spec;
         for (int i = 0; i < 400; ++i)
           spec.entries.push_back({.name = "n" + std::to_string(1000 + i), .data = "x",
                                   .local_header_offset = 0});
         return build_zip(spec).bytes;
       },
       R"(local header of ZIP entry "n1001" names a different file)"},
      {"500 records declared in a 46-byte directory",
       [] {
         auto zip = build_zip(single({.name = "a", .data = "x"}));
         zip.patch16(zip.end_record + field::kEndTotal, 500);
         zip.patch16(zip.end_record + field::kEndRecordsOnDisk, 500);
         return zip.bytes;
       },
       "ZIP central directory is too short for its 500 records"},
      {"directory declared beyond the file",
       [] {
         auto zip = build_zip(single({.name = "a", .data = "x"}));
         zip.patch32(zip.end_record + field::kEndDirectorySize, 0x7FFFFFFF);
         return zip.bytes;
       },
       "ZIP central directory lies outside the archive"},
      {"traversal", [] { return build_zip(single({.name = "../../etc/passwd", .data = "x"})).bytes; },
       kUnsafeEntry},
      {"traversal inside", [] { return build_zip(single({.name = "a/../../b", .data = "x"})).bytes; },
       kUnsafeEntry},
      {"drive letter", [] { return build_zip(single({.name = "C:/x", .data = "x"})).bytes; },
       kUnsafeEntry},
      {"backslash traversal", [] { return build_zip(single({.name = "..\\x", .data = "x"})).bytes; },
       kUnsafeEntry},
      {"names equal once decoded",
       [] {
         return build_zip(ZipSpec{.entries = {{.name = "a\xFF", .data = "x"},
                                              {.name = "a\xFE", .data = "y"}}}).bytes;
       },
       "duplicate archive entry"},
      {"symbolic link", [&] { return build_zip(single(link)).bytes; }, kUnsafeEntry},
      {"second disk", [] { return build_zip(ZipSpec{.entries = {{.name = "a", .data = "x"}}, .disk = 1}).bytes; },
       kRefusedEndRecord},
      {"ZIP64 locator",
       [] { return build_zip(ZipSpec{.entries = {{.name = "a", .data = "x"}}, .zip64_locator = true}).bytes; },
       kRefusedEndRecord},
      {"ZIP64 offset marker",
       [] {
         auto zip = build_zip(single({.name = "a", .data = "x"}));
         zip.patch32(zip.central_records[0] + field::kCentralLocalOffset, 0xFFFFFFFF);
         return zip.bytes;
       },
       R"(local header of ZIP entry "a" lies outside the archive)"},
      {"comment length past the end",
       [] { return build_zip(ZipSpec{.entries = {{.name = "a", .data = "x"}}, .comment_length = 9}).bytes; },
       "missing ZIP end record"},
      {"billion laughs manifest", [&] { return with_manifest(laughs); },
       "aliases expand the document beyond 1048576 nodes at line 6 column 50"},
      {"65,536 nested brackets",
       [] { return with_manifest(std::string(65536, '[') + std::string(65536, ']')); },
       "nesting deeper than 64 levels at line 1 column 65"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(read_archive(c.archive())), c.expected);
  }
}

}  // namespace
}  // namespace nimbet::package
