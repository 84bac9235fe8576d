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

// Several hostile shapes end in the same refusal, so each one's expected text is named once here.
constexpr std::string_view kUnsafeEntry = "unsafe, symbolic-link, or duplicate archive path";
constexpr std::string_view kSizeLimit = "archive exceeds the decompressed size limit";
constexpr std::string_view kSizeMismatch = "archive entry does not match its declared size";
constexpr std::string_view kRefusedEndRecord = "too many entries, ZIP64, or multi-disk archive";

// Puts the given text in place of the first sample file's contents, which these cases treat as the
// manifest, and zips the set again.
Bytes with_manifest(std::string manifest) {
  auto files = sample_package_files();
  files[0].second = std::move(manifest);
  return zip_of(files);
}

ZipPlan single(ZipEntryPlan entry) { return ZipPlan{.entries = {std::move(entry)}}; }

TEST(HostilePackage, EveryTruncationIsRefused) {
  const auto archive = zip_of(sample_package_files());
  ASSERT_TRUE(read_archive(archive));
  // Each prefix, from the empty one to one byte short of the whole, must fail at the end record
  // and never later, with a half-read entry.
  for (std::size_t size = 0; size < archive.size(); ++size) {
    const auto truncated = read_archive({archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(size)});
    EXPECT_EQ(outcome(truncated), "missing ZIP end record") << size;
  }
}

TEST(HostilePackage, EveryShapeEndsInItsRefusal) {
  // 4 MiB of zeros, 4,194,304 bytes, deflate to a small payload. That payload is the kernel that
  // the size cases declare as far smaller than it inflates.
  const std::string zeros(4u << 20, '\0');
  const std::string bombed = deflate(zeros);
  std::string laughs = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level <= 9; ++level) {
    laughs += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [";
    for (int i = 0; i < 10; ++i) laughs += (i ? ", *a" : "*a") + std::to_string(level - 1);
    laughs += "]\n";
  }
  ZipEntryPlan link{.name = "manifest.yaml", .data = "target"};
  // The upper 16 bits of the external attributes carry a Unix mode whose file type is a symbolic
  // link, and the entry's data is the link target.
  link.external_attributes = 0120644u << 16;

  const struct {
    const char* name;
    std::function<Bytes()> archive;
    std::string_view expected;
  } cases[] = {
      {"4 MiB of zeros declared as 1 KiB",
       [&] { return build_zip(single({.name = "z", .data = "", .declared_size = 1024, .payload = bombed})).bytes; },
       kSizeMismatch},
      {"declared 4 GiB",
       [&] { return build_zip(single({.name = "z", .data = "", .declared_size = 0xFFFFFFFF, .payload = bombed})).bytes; },
       kSizeLimit},
      // Each inflates to the whole kernel, within its declaration, so the container accepts them
      // and the package has no manifest. The same shape with 40 entries of 4 MiB crosses the
      // 128 MiB sum at the 32nd entry; package_read_bench reads it and reports the peak memory.
      {"overlapping entries sharing one kernel", [] { return overlapping_bomb(8, 1u << 20); },
       "missing manifest.yaml"},
      {"overlapping entries declaring 1 KiB",
       [] {
         // The same overlapping archive as the case above, with every central record now declaring
         // 1024 bytes, so each inflated kernel overruns its declaration.
         auto zip = overlapping_bomb(8, 1u << 20);
         BuiltZip patched;
         patched.bytes = zip;
         // The central directory starts where the end record says; patch every declared size.
         const std::size_t end = zip.size() - 22;
         std::size_t at = zip[end + 16] | zip[end + 17] << 8 | zip[end + 18] << 16 | std::size_t{zip[end + 19]} << 24;
         while (at < end) {
           patched.patch32(at + field::kCentralSize, 1024);
           // A central record is 46 fixed bytes and then its name, whose length sits at offset 28.
           at += 46 + (zip[at + 28] | zip[at + 29] << 8);
         }
         return patched.bytes;
       },
       kSizeMismatch},
      {"400 central records sharing one local header",
       [] {
         // All 400 records point at the local header at offset 0, which names "n1000". The second
         // record, "n1001", is therefore refused, so one header cannot stand for many entries.
         ZipPlan plan;
         for (int i = 0; i < 400; ++i)
           plan.entries.push_back({.name = "n" + std::to_string(1000 + i), .data = "x",
                                   .local_header_offset = 0});
         return build_zip(plan).bytes;
       },
       R"(local header of ZIP entry "n1001" names a different file)"},
      {"500 records declared in a 46-byte directory",
       [] {
         auto zip = build_zip(single({.name = "a", .data = "x"}));
         // Both the total and the on-disk count are raised, so the two still agree and the refusal
         // must come from the directory's length.
         zip.patch16(zip.end_record + field::kEndTotal, 500);
         zip.patch16(zip.end_record + field::kEndRecordsOnDisk, 500);
         return zip.bytes;
       },
       "ZIP central directory is too short for its 500 records"},
      {"directory declared beyond the file",
       [] {
         auto zip = build_zip(single({.name = "a", .data = "x"}));
         // A directory size of 0x7FFFFFFF reaches far past the end of a tiny archive.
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
         // The raw names differ only in an invalid byte. Once decoded they are equal, so the
         // duplicate check has to compare decoded names.
         return build_zip(ZipPlan{.entries = {{.name = "a\xFF", .data = "x"},
                                              {.name = "a\xFE", .data = "y"}}}).bytes;
       },
       "duplicate archive entry"},
      {"symbolic link", [&] { return build_zip(single(link)).bytes; }, kUnsafeEntry},
      {"second disk", [] { return build_zip(ZipPlan{.entries = {{.name = "a", .data = "x"}}, .disk = 1}).bytes; },
       kRefusedEndRecord},
      {"ZIP64 locator",
       [] { return build_zip(ZipPlan{.entries = {{.name = "a", .data = "x"}}, .zip64_locator = true}).bytes; },
       kRefusedEndRecord},
      {"ZIP64 offset marker",
       [] {
         auto zip = build_zip(single({.name = "a", .data = "x"}));
         // 0xFFFFFFFF in the offset field is ZIP64's marker. Since ZIP64 is refused, it is taken
         // as a plain offset and falls outside the archive.
         zip.patch32(zip.central_records[0] + field::kCentralLocalOffset, 0xFFFFFFFF);
         return zip.bytes;
       },
       R"(local header of ZIP entry "a" lies outside the archive)"},
      {"comment length past the end",
       [] { return build_zip(ZipPlan{.entries = {{.name = "a", .data = "x"}}, .comment_length = 9}).bytes; },
       "missing ZIP end record"},
      {"billion laughs manifest", [&] { return with_manifest(laughs); },
       "aliases expand the document beyond 1048576 nodes at line 6 column 50"},
      {"65,536 nested brackets",
       [] { return with_manifest(std::string(65536, '[') + std::string(65536, ']')); },
       "nesting deeper than 64 levels at line 1 column 65"},
  };
  // Each archive is built only when its case runs, and the trace names the case whose refusal text
  // differs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(read_archive(c.archive())), c.expected);
  }
}

}  // namespace
}  // namespace nimbet::package
