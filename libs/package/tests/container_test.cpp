/*
 * Tests the ZIP container reader and the package file reader, mostly on archives from build_zip
 * that carry one planted lie. Each table-driven test runs its cases under SCOPED_TRACE and
 * compares outcome() of the result with either "ok" or an exact error text, so the shared message
 * constants must match the reader's wording word for word. Some cases set overrides in the plan.
 * Others edit a built archive in place through the offsets BuiltZip records. The PackageFile
 * fixture gives tests that go through the file system a temporary directory of their own.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "nimbet/package/container.h"
#include "nimbet/package/package.h"
#include "nimbet/package/zip_writer.h"
#include "outcome.h"

namespace nimbet::package {
namespace {

using namespace testing;

// Error texts that several tests expect verbatim; a change to the reader's wording has to be made
// here too.
constexpr std::string_view kNoEndRecord = "missing ZIP end record";
constexpr std::string_view kRefusedEndRecord = "too many entries, ZIP64, or multi-disk archive";
constexpr std::string_view kUnsafeEntry = "unsafe, symbolic-link, or duplicate archive path";
constexpr std::string_view kSizeLimit = "archive exceeds the decompressed size limit";
constexpr std::string_view kSizeMismatch = "archive entry does not match its declared size";

ZipPlan one_file(ZipEntryPlan entry) { return ZipPlan{.entries = {std::move(entry)}}; }

// Writes a value as two chars, low byte first, which is the byte order of every ZIP field; the
// fake end record below uses it for its comment length.
std::string u16_text(std::uint16_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

TEST(ZipContainer, ScreensTheEndRecordBeforeParsing) {
  const ZipEntryPlan file{.name = "a.txt", .data = "hello"};
  // A fake end record inside the comment whose comment length reaches exactly to the end of the
  // file: the search from the end finds it first and reads an empty archive.
  const std::string fake = "PK\x05\x06" + std::string(16, '\0') + u16_text(0);
  // Worked cases: "comment length one short" declares 1 of 2 comment bytes, so one byte follows
  // the declared end, as in "one byte after the comment". "this-disk count differs" declares 2
  // records on the disk against 1 in total. "513 entries declared" sets both counts to 513 over a
  // single real entry, so the count alone is refused. The 65,535-byte comment is the longest a
  // 16-bit length can declare.
  const struct {
    const char* name;
    ZipPlan plan;
    std::string_view expected;
  } cases[] = {
      {"no comment", one_file(file), "ok"},
      {"100-byte comment", ZipPlan{.entries = {file}, .comment = std::string(100, 'c')}, "ok"},
      {"one byte after the comment", ZipPlan{.entries = {file}, .comment = "c", .trailing = "x"},
       kNoEndRecord},
      {"comment length one short", ZipPlan{.entries = {file}, .comment = "cc", .comment_length = 1},
       kNoEndRecord},
      {"signature bytes inside the comment", ZipPlan{.entries = {file}, .comment = "xPK\x05\x06yz"},
       "ok"},
      {"largest comment", ZipPlan{.entries = {file}, .comment = std::string(65535, 'c')}, "ok"},
      {"fitting fake record in the comment", ZipPlan{.entries = {file}, .comment = "ab" + fake},
       "ok"},
      {"ZIP64 locator before the record", ZipPlan{.entries = {file}, .zip64_locator = true},
       kRefusedEndRecord},
      {"disk 1", ZipPlan{.entries = {file}, .disk = 1}, kRefusedEndRecord},
      {"directory on disk 1", ZipPlan{.entries = {file}, .directory_disk = 1}, kRefusedEndRecord},
      {"this-disk count differs", ZipPlan{.entries = {file}, .records_on_disk = 2},
       kRefusedEndRecord},
      {"513 entries declared", ZipPlan{.entries = {file}, .records_on_disk = 513, .total_records = 513},
       kRefusedEndRecord},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(read_entries(build_zip(c.plan).bytes)), c.expected);
  }
  const auto with_fake = read_entries(
      build_zip(ZipPlan{.entries = {file}, .comment = "ab" + fake}).bytes);
  ASSERT_TRUE(with_fake);
  EXPECT_TRUE(with_fake->empty());
}

TEST(ZipContainer, RefusesShortFilesAndBytesAfterTheEndRecord) {
  // An end record takes 22 bytes (4 of signature, four 16-bit counts, two 32-bit directory fields
  // and a 16-bit comment length), so 0, 1 and 21 bytes cannot hold one.
  for (const std::size_t size : {0, 1, 21}) {
    EXPECT_EQ(outcome(read_entries(Bytes(size, 0))), kNoEndRecord) << size;
  }
  // An empty plan yields only the 22-byte end record with zero counts, the smallest archive
  // accepted; one extra byte after it is refused like bytes after a comment.
  auto zip = build_zip(ZipPlan{}).bytes;
  EXPECT_EQ(zip.size(), 22u);
  EXPECT_EQ(outcome(read_entries(zip)), "ok");
  zip.push_back(0);
  EXPECT_EQ(outcome(read_entries(zip)), kNoEndRecord);
}

TEST(ZipContainer, AcceptsExactly512Entries) {
  // 512 is the largest count accepted and 513 the smallest refused; the entries are stored, so the
  // last one, f511, must read back as "x".
  for (const std::size_t count : {512u, 513u}) {
    ZipPlan plan;
    for (std::size_t i = 0; i < count; ++i)
      plan.entries.push_back({.name = "f" + std::to_string(i), .data = "x", .method = kStored});
    const auto archive = build_zip(plan).bytes;  // stored entries are views into it
    const auto entries = read_entries(archive);
    if (count == 512) {
      ASSERT_TRUE(entries) << entries.error();
      EXPECT_EQ(entries->size(), 512u);
      EXPECT_EQ(as_text(entries->at("f511").bytes), "x");
    } else {
      EXPECT_EQ(outcome(entries), kRefusedEndRecord);
    }
  }
}

TEST(ZipContainer, StoresFilesByFullNameAndDropsDirectories) {
  ZipPlan plan;
  // Nine entries go in. The two names ending in '/' are directories and are dropped, while the
  // empty file and the name of exactly kMaxPathBytes stay, which leaves the seven counted below.
  plan.entries = {
      {.name = "assets/", .data = ""},
      {.name = "assets//", .data = ""},
      {.name = "assets/logo.png", .data = std::string(kLogo), .method = kStored},
      {.name = "docs/read me.md", .data = std::string(1000, 'z')},
      {.name = "empty", .data = ""},
      // Without flag bit 11 a name is code page 437; with it, invalid UTF-8 becomes U+FFFD.
      {.name = "\x81" "ber.txt", .data = "cp437", .flags = 0},
      {.name = "bad\xFF.txt", .data = "lossy"},
      {.name = "dos.txt", .data = "d", .version_made_by = kMadeByMsDos, .external_attributes = 0x21},
      {.name = std::string(kMaxPathBytes, 'n'), .data = "long"},
  };
  const auto archive = build_zip(plan).bytes;  // the stored logo is a view into it
  const auto entries = read_entries(archive);
  ASSERT_TRUE(entries) << entries.error();
  EXPECT_EQ(entries->size(), 7u);
  EXPECT_FALSE(entries->contains("assets/"));
  EXPECT_EQ(entries->at("docs/read me.md").bytes.size(), 1000u);
  EXPECT_TRUE(entries->at("empty").bytes.empty());
  EXPECT_TRUE(entries->contains("\xC3\xBC" "ber.txt"));
  EXPECT_TRUE(entries->contains("bad\xEF\xBF\xBD.txt"));
  EXPECT_TRUE(entries->contains("dos.txt"));
  EXPECT_EQ(as_text(entries->at("assets/logo.png").bytes), kLogo);
}

TEST(ZipContainer, RefusesUnsafeNamesLinksAndDuplicates) {
  const auto entry = [](std::string name) { return ZipEntryPlan{.name = std::move(name), .data = "x"}; };
  ZipEntryPlan link = entry("link");
  // Octal 0120777 is a symbolic-link mode with every permission bit, shifted into the high 16 bits
  // of the external attributes, where Unix hosts keep the mode.
  link.external_attributes = 0120777u << 16;
  ZipEntryPlan dos_link = link;  // the same bits from an MS-DOS host are not a link
  dos_link.version_made_by = kMadeByMsDos;
  // A 4,097-byte name is one past the 4,096 that safe_path accepts below. Duplicates have their
  // own message, and "d/" twice counts as a duplicate although a single directory entry would
  // simply be dropped.
  const struct {
    const char* name;
    std::vector<ZipEntryPlan> entries;
    std::string_view expected;
  } cases[] = {
      {"absolute", {entry("/etc/x")}, kUnsafeEntry},
      {"parent segment", {entry("a/../b")}, kUnsafeEntry},
      {"dot segment", {entry("./a")}, kUnsafeEntry},
      {"empty segment", {entry("a//b")}, kUnsafeEntry},
      {"colon", {entry("a:b")}, kUnsafeEntry},
      {"backslash", {entry("a\\b")}, kUnsafeEntry},
      {"NUL", {entry(std::string("a\0b", 3))}, kUnsafeEntry},
      {"empty name", {entry("")}, kUnsafeEntry},
      {"only slashes", {entry("//")}, kUnsafeEntry},
      {"4,097 bytes", {entry(std::string(4097, 'n'))}, kUnsafeEntry},
      {"Unix symbolic link", {link}, kUnsafeEntry},
      {"MS-DOS attributes", {dos_link}, "ok"},
      {"same name twice", {entry("a"), entry("a")}, "duplicate archive entry"},
      {"same directory twice", {entry("d/"), entry("d/")}, "duplicate archive entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(read_entries(build_zip(ZipPlan{.entries = c.entries}).bytes)), c.expected);
  }
}

TEST(ZipContainer, BoundsDeclaredSizesBeforeDecompressing) {
  // A declaring entry holds the 4 bytes of "tiny" whatever it declares; a directory entry holds
  // nothing, so only its declared size adds to the sum.
  const auto declaring = [](std::string name, std::uint32_t size) {
    return ZipEntryPlan{.name = std::move(name), .data = "tiny", .declared_size = size};
  };
  const auto directory = [](std::string name, std::uint32_t size) {
    return ZipEntryPlan{.name = std::move(name), .data = "", .declared_size = size};
  };
  // Worked sums: four directories of 30,000,000 declare 120,000,000, under 134,217,728 (128 MiB),
  // and the fifth entry raises the sum to 150,000,000. Four of 32 << 20 = 33,554,432 declare
  // exactly 134,217,728 and the fifth declares 0, so a sum equal to the limit passes. Declaring 3
  // or 5 for the 4 bytes of "tiny" is a mismatch with either method.
  const struct {
    const char* name;
    std::vector<ZipEntryPlan> entries;
    std::string_view expected;
  } cases[] = {
      {"one entry over 32 MiB", {declaring("big", kMaxEntryBytes + 1)}, kSizeLimit},
      {"largest size", {declaring("big", 0xFFFFFFFF)}, kSizeLimit},
      // Directories count towards the sum, so the fifth entry crosses 128 MiB.
      {"sum over 128 MiB at the fifth entry",
       {directory("a/", 30'000'000), directory("b/", 30'000'000), directory("c/", 30'000'000),
        directory("d/", 30'000'000), declaring("e", 30'000'000)},
       kSizeLimit},
      {"sum of exactly 128 MiB",
       {directory("a/", 32u << 20), directory("b/", 32u << 20), directory("c/", 32u << 20),
        directory("d/", 32u << 20), ZipEntryPlan{.name = "e", .data = ""}},
       "ok"},
      {"declares one byte fewer than it holds", {declaring("short", 3)}, kSizeMismatch},
      {"declares one byte more than it holds", {declaring("long", 5)}, kSizeMismatch},
      {"stored, one byte fewer",
       {ZipEntryPlan{.name = "s", .data = "tiny", .method = kStored, .declared_size = 3}},
       kSizeMismatch},
      {"stored, one byte more",
       {ZipEntryPlan{.name = "s", .data = "tiny", .method = kStored, .declared_size = 5}},
       kSizeMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(read_entries(build_zip(ZipPlan{.entries = c.entries}).bytes)), c.expected);
  }
}

// A size of 0xFFFFFFFF means "see the ZIP64 extra field", which holds only the marked values.
TEST(ZipContainer, TakesMarkedSizesFromTheZip64ExtraField) {
  // A ZIP64 block of 8 data bytes that holds 5, the true size of "hello". The first case puts
  // another block before it, so the block is not the first one in the field.
  const std::string size5 = std::string("\x01\x00\x08\x00", 4) + std::string("\x05\0\0\0\0\0\0\0", 8);
  const struct {
    const char* name;
    std::string extra;
    std::string_view expected;
  } cases[] = {
      {"size in the extra field", std::string("\x99\x99\x00\x00", 4) + size5, "ok"},
      {"extra field too short", std::string("\x01\x00\x04\x00\x05\0\0\0", 8),
       "ZIP central directory record 0 has a damaged ZIP64 extra field"},
      {"no extra field", "", kSizeLimit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ZipEntryPlan entry{.name = "a", .data = "hello", .declared_size = 0xFFFFFFFF,
                             .central_extra = c.extra};
    const auto entries = read_entries(build_zip(one_file(entry)).bytes);
    EXPECT_EQ(outcome(entries), c.expected);
    if (entries) {
      EXPECT_EQ(as_text(entries->at("a").bytes), "hello");
    }
  }
}

// Exactly kMaxEntryBytes, one byte under the "one entry over 32 MiB" case, deflated by zip_of.
TEST(ZipContainer, AcceptsAnEntryOfExactly32MiB) {
  const std::string data(kMaxEntryBytes, 'a');
  const auto entries = read_entries(zip_of({{"big", data}}));
  ASSERT_TRUE(entries) << entries.error();
  EXPECT_EQ(entries->at("big").bytes.size(), kMaxEntryBytes);
}

TEST(ZipContainer, ReportsDataErrorsOfTheEntry) {
  // Encryption is flag bit 0. The corrupt and truncated payloads replace the real stream while the
  // CRC and size still describe "hello"; the truncated one keeps only the first 2 compressed
  // bytes. The last case expects the newline and DEL in the name to appear as \x0A and \x7F.
  const struct {
    const char* name;
    ZipEntryPlan entry;
    std::string_view expected;
  } cases[] = {
      {"CRC-32 mismatch", {.name = "a.txt", .data = "hello", .crc = 1},
       R"(ZIP entry "a.txt" failed its CRC-32 check)"},
      {"stored CRC-32 mismatch", {.name = "a.txt", .data = "hello", .method = kStored, .crc = 1},
       R"(ZIP entry "a.txt" failed its CRC-32 check)"},
      {"corrupt Deflate", {.name = "a.txt", .data = "hello", .payload = "\xFF\xFF\xFF\xFF"},
       R"(ZIP entry "a.txt" has a corrupt Deflate stream)"},
      {"truncated Deflate", {.name = "a.txt", .data = "hello", .payload = deflate("hello").substr(0, 2)},
       R"(ZIP entry "a.txt" has a corrupt Deflate stream)"},
      {"encrypted", {.name = "a.txt", .data = "hello", .flags = kUtf8NamesFlag | 1},
       R"(ZIP entry "a.txt" is encrypted)"},
      {"unknown method", {.name = "a.txt", .data = "hello", .method = 12, .payload = "hello"},
       R"(ZIP entry "a.txt" uses unsupported compression method 12)"},
      {"control characters in the name stay on one line",
       {.name = "a\nb\x7F", .data = "hello", .flags = kUtf8NamesFlag | 1},
       R"(ZIP entry "a\x0Ab\x7F" is encrypted)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(read_entries(build_zip(one_file(c.entry)).bytes)), c.expected);
  }
}

// Each case corrupts one field of a good two-entry archive.
TEST(ZipContainer, ChecksEveryLocalHeaderAgainstItsCentralRecord) {
  const ZipPlan good{.entries = {{.name = "a.txt", .data = "first"}, {.name = "b.txt", .data = "second"}}};
  // Worked offsets: "a.txt" has 5 bytes, so a local name length of 4 reads "a.tx". A central
  // record is 46 fixed bytes plus its name, 51 for each entry here, and a directory size of 91 is
  // one short of even 2 × 46 = 92. Pointing a.txt's local offset at b.txt's header makes the two
  // names disagree.
  const struct {
    const char* name;
    void (*corrupt)(BuiltZip&);
    std::string_view expected;
  } cases[] = {
      {"local signature", [](BuiltZip& z) { z.patch32(z.local_headers[1], 0x04034B51); },
       R"(local header of ZIP entry "b.txt" is damaged or lies outside the archive)"},
      {"local name", [](BuiltZip& z) { z.bytes[z.local_headers[1] + field::kLocalName] = 'c'; },
       R"(local header of ZIP entry "b.txt" names a different file)"},
      {"local name length",
       [](BuiltZip& z) { z.patch16(z.local_headers[0] + field::kLocalNameLength, 4); },
       R"(local header of ZIP entry "a.txt" names a different file)"},
      {"local offset past the central directory",
       [](BuiltZip& z) {
         // One byte into a.txt's own central record, inside the central directory where no local
         // header can start.
         z.patch32(z.central_records[0] + field::kCentralLocalOffset,
                   static_cast<std::uint32_t>(z.central_records[0] + 1));
       },
       R"(local header of ZIP entry "a.txt" lies outside the archive)"},
      {"local offset of the other entry",
       [](BuiltZip& z) {
         z.patch32(z.central_records[0] + field::kCentralLocalOffset,
                   static_cast<std::uint32_t>(z.local_headers[1]));
       },
       R"(local header of ZIP entry "a.txt" names a different file)"},
      {"compressed size into the central directory",
       [](BuiltZip& z) { z.patch32(z.central_records[1] + field::kCentralCompressed, 1000); },
       R"(data of ZIP entry "b.txt" runs past the start of the central directory)"},
      {"central signature",
       [](BuiltZip& z) { z.patch32(z.central_records[1], 0x02014B51); },
       "ZIP central directory record 1 is damaged"},
      {"central name length past the directory",
       [](BuiltZip& z) { z.patch16(z.central_records[1] + field::kCentralNameLength, 400); },
       "ZIP central directory record 1 is damaged"},
      {"directory offset past the end record",
       [](BuiltZip& z) { z.patch32(z.end_record + field::kEndDirectoryOffset, 0xFFFFFFF0); },
       "ZIP central directory lies outside the archive"},
      {"directory size too small for the count",
       [](BuiltZip& z) { z.patch32(z.end_record + field::kEndDirectorySize, 91); },
       "ZIP central directory is too short for its 2 records"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built afresh for each case, since corrupt edits the bytes in place.
    BuiltZip zip = build_zip(good);
    c.corrupt(zip);
    EXPECT_EQ(outcome(read_entries(zip.bytes)), c.expected);
  }
}

// 4,096 bytes is the longest path accepted and 4,097 the shortest refused. Dots are fine inside a
// name, but a whole segment of "." or "..", an empty segment, a leading or trailing slash, a
// colon, a backslash or a NUL refuses the path.
TEST(SafePath, AcceptsOnlyRelativePathsThatStayInside) {
  for (const std::string_view path : {"a", "assets/logo.png", "a/b/c", "...", "a..b", ".hidden",
                                      "sp ace", "\xC3\xBC"}) {
    EXPECT_TRUE(safe_path(path)) << path;
  }
  EXPECT_TRUE(safe_path(std::string(4096, 'a')));
  for (const std::string_view path : std::initializer_list<std::string_view>{"", "/", "/a", "a/", "a//b", ".", "..", "a/./b", "a/..",
                                      "../a", "a:b", "C:", "a\\b", std::string_view("a\0", 2)}) {
    EXPECT_FALSE(safe_path(path)) << path;
  }
  EXPECT_FALSE(safe_path(std::string(4097, 'a')));
}

TEST(Text, ChecksPathPresenceSizeAndUtf8InThatOrder) {
  EntryTable entries;
  const auto put = [&](std::string name, std::string_view bytes) {
    entries.emplace(std::move(name), Entry(Bytes(bytes.begin(), bytes.end())));
  };
  put("exact", std::string(131072, 'a'));
  put("over", std::string(131073, 'a'));
  // Worked positions: at index 2 the lead byte \xC3 is followed by '(', which cannot continue it.
  // In "cut", \xE2 at index 2 opens a three-byte sequence that ends after two bytes.
  put("bad", "ok\xC3(");
  put("cut", "ok\xE2\x82");
  put("bom", "\xEF\xBB\xBFtext");
  put("../x", "x");
  // "../x" is present in the table yet refused as unsafe, so the path check does not depend on the
  // entry existing. 131,072 is the limit passed to text, so "exact" passes and "over" fails by one
  // byte.
  const struct {
    std::string path;
    std::string_view expected;
  } cases[] = {
      {"exact", "ok"},
      {"bom", "ok"},
      {"over", "over exceeds the text size limit"},
      {"nothing", "missing nothing"},
      {"../x", "unsafe manifest path"},
      {"", "unsafe manifest path"},
      {"bad", "invalid UTF-8 sequence of 1 byte at byte 2"},
      {"cut", "incomplete UTF-8 sequence at byte 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(outcome(text(entries, c.path, 131072)), c.expected);
  }
  // A view of the stored bytes, byte-order mark included.
  EXPECT_EQ(text(entries, "bom", 131072).value().data(),
            reinterpret_cast<const char*>(entries.at("bom").bytes.data()));
}

// Gives each test process its own directory under the system temporary directory, named by process
// id, and removes it with its contents after each test.
class PackageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_ = std::filesystem::temp_directory_path() /
                 ("nimbet-package-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string path(std::string_view name) const { return (directory_ / name).string(); }

  // Creates an empty file and extends it to size bytes, so the 64 MiB cases need no written data.
  std::string sized_file(std::string_view name, std::size_t size) const {
    const std::string file = path(name);
    std::ofstream(file).close();
    std::filesystem::resize_file(file, size);  // sparse, so cheap
    return file;
  }

  std::filesystem::path directory_;
};

TEST_F(PackageFile, ChecksTheFileBeforeReadingIt) {
  EXPECT_EQ(outcome(read(path("missing.mdpack"))), "No such file or directory");
  // A directory exists but is not a regular file, so it gets the same refusal as a file that is
  // too large.
  EXPECT_EQ(outcome(read(directory_.string())), "expected a regular archive of at most 64 MiB");
  // Not the directory that the text before the NUL names.
  EXPECT_EQ(outcome(read(directory_.string() + std::string("\0/x", 3))), "Invalid argument");
  // 64 MiB of zeros passes the size checks and then has no end record.
  EXPECT_EQ(outcome(read(sized_file("exact.mdpack", kMaxArchiveBytes))), kNoEndRecord);
  EXPECT_EQ(outcome(read(sized_file("over.mdpack", kMaxArchiveBytes + 1))),
            "expected a regular archive of at most 64 MiB");
  // A FIFO or a device must be refused, not waited on or read.
  const std::string fifo = path("fifo.mdpack");
  // The FIFO has no writer; the case only means something if mkfifo succeeded.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A symbolic link with a package-like name that leads to a device is refused the same way as the
  // device itself.
  std::filesystem::create_symlink("/dev/zero", path("zero.mdpack"));
  for (const std::string& special : {fifo, std::string("/dev/zero"), path("zero.mdpack")})
    EXPECT_EQ(outcome(read(special)), "expected a regular archive of at most 64 MiB") << special;
}

// Writes a real archive to disk and checks that the Package keeps exactly the bytes read along
// with the document text.
TEST_F(PackageFile, ReadsAPackageAndKeepsItsBytes) {
  const auto archive = zip_of(sample_package_files());
  const std::string file = path("welcome.mdpack");
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  const auto package = read(file);
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->archive, archive);
  EXPECT_EQ(package->document, kDocument);
}

}  // namespace
}  // namespace nimbet::package
