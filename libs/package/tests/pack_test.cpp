/*
 * Tests pack_folder, which packs a folder's manifest and the files it names into an archive, and
 * write_package, which stores that archive at a path. The fixture rebuilds a fresh copy of the
 * sample package before each test. Results are checked by reading them back with read_archive and
 * by walking the local headers for entry order and method. Other tests pin byte-identical output,
 * the exact refusal texts, and that a failed write leaves an existing output as it was.
 */
#include "nimbet/package/writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "nimbet/package/container.h"
#include "nimbet/package/manifest.h"
#include "nimbet/package/package.h"
#include "nimbet/package/zip_writer.h"
#include "outcome.h"

namespace nimbet::package {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// A scratch folder holding the sample package's files, removed afterwards.
class PackFolder : public ::testing::Test {
 public:
  void SetUp() override {
    // The process id and test name keep concurrent runs and tests apart, and removing the folder
    // first clears anything a crashed run left behind.
    root_ = fs::temp_directory_path() /
            ("nimbet_pack_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(folder());
    for (const auto& [name, data] : sample_package_files()) write(name, data);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path folder() const { return root_ / "in"; }
  // Parent folders are created so nested names such as assets/logo.png can be written. The binary
  // mode keeps bytes unchanged.
  void write(const std::string& name, std::string_view data) const {
    fs::create_directories((folder() / name).parent_path());
    std::ofstream(folder() / name, std::ios::binary) << data;
  }

  fs::path root_;
};

std::string manifest_with(std::string_view rest) {
  // Supplies the version and format lines; each caller adds the document and whatever else it
  // needs.
  return "package_version: 1\nformat: nimbet-package\n" + std::string(rest);
}

// The names of the local headers from the start of the archive, with their methods.
std::vector<std::pair<std::string, int>> local_entries(const Bytes& zip) {
  // Little-endian readers, with at32 joining two 16-bit halves.
  const auto at16 = [&](std::size_t at) { return zip[at] | zip[at + 1] << 8; };
  const auto at32 = [&](std::size_t at) {
    return static_cast<std::size_t>(at16(at)) | static_cast<std::size_t>(at16(at + 2)) << 16;
  };
  std::vector<std::pair<std::string, int>> names;
  // Walks from one local header to the next while the local header signature matches, which stops
  // at the central directory. Each step skips 30 fixed bytes, the name, the extra field, and the
  // compressed size at offset 18.
  for (std::size_t at = 0; at + 30 <= zip.size() && at32(at) == 0x04034B50;) {
    const auto name_length = static_cast<std::size_t>(at16(at + 26));
    names.emplace_back(std::string(zip.begin() + static_cast<std::ptrdiff_t>(at + 30),
                                   zip.begin() + static_cast<std::ptrdiff_t>(at + 30 + name_length)),
                       at16(at + 8));
    // Each header's flags must equal kUtf8NamesFlag exactly.
    EXPECT_EQ(at16(at + 6), kUtf8NamesFlag);
    at += 30 + name_length + static_cast<std::size_t>(at16(at + 28)) + at32(at + 18);
  }
  return names;
}

TEST_F(PackFolder, PackedFilesReadBackInManifestOrderAndNothingElseIsPacked) {
  std::string noise(4096, '\0');
  // A fixed seed makes the noise the same on every run. Random bytes do not shrink, so this file
  // is expected to be stored.
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());
  write("manifest.yaml", manifest_with("document: document.md\nstyles: style.css\n"
                                       "assets:\n  - assets/z.bin\n  - assets/logo.png\n"));
  write("assets/z.bin", noise);
  // A file the manifest does not name, which must not appear in the archive.
  write("notes.txt", "not named by the manifest");
  std::string document(kDocument);
  // The repeated paragraph makes the document compressible, so it is expected to be deflated.
  for (int i = 0; i < 20; ++i) document += "A paragraph that repeats, as text does.\n";
  write("document.md", document);

  const auto archive = pack_folder(folder());
  ASSERT_TRUE(archive) << archive.error();
  const auto package = read_archive(*archive);
  ASSERT_TRUE(package) << package.error();
  EXPECT_EQ(package->document, document);
  EXPECT_EQ(package->styles, std::string(kStyleSheet));
  ASSERT_EQ(package->assets.size(), 2u);
  EXPECT_EQ(package->assets[0].path, "assets/z.bin");
  EXPECT_EQ(as_text(package->assets[0].bytes), noise);
  EXPECT_EQ(package->assets[1].path, "assets/logo.png");
  EXPECT_EQ(as_text(package->assets[1].bytes), kLogo);

  // The manifest first, the rest by name; random bytes are stored, text is deflated.
  const std::vector<std::pair<std::string, int>> expected{{"manifest.yaml", kDeflate},
                                                          {"assets/logo.png", kStored},
                                                          {"assets/z.bin", kStored},
                                                          {"document.md", kDeflate},
                                                          {"style.css", kStored}};
  EXPECT_EQ(local_entries(*archive), expected);
}

TEST_F(PackFolder, TheSameFilesGiveTheSameBytesWhereverAndWheneverTheyArePacked) {
  const auto first = pack_folder(folder());
  ASSERT_TRUE(first) << first.error();
  // The copy sits at another path and its document is 50 hours older. Equal bytes show that
  // neither the folder's location nor file times enter the archive.
  fs::copy(folder(), root_ / "copy", fs::copy_options::recursive);
  fs::last_write_time(root_ / "copy" / "document.md",
                      fs::last_write_time(folder() / "document.md") - std::chrono::hours(50));
  EXPECT_EQ(pack_folder(root_ / "copy"), first);
  EXPECT_EQ(pack_folder(folder()), first);
}

TEST_F(PackFolder, RefusesFoldersThatWouldNotMakeASafeValidPackage) {
  struct Case {
    std::string name;
    std::function<void(const PackFolder&)> change;
    std::string error;
  };
  // Builds a change that names the given path as the document. Single quotes keep a backslash
  // literal in YAML.
  const auto named = [](std::string path) {
    return [path](const PackFolder& f) {
      f.write("manifest.yaml", manifest_with("document: '" + path + "'\n"));
    };
  };
  const std::vector<Case> cases{
      {"missing manifest", [](const PackFolder& f) { fs::remove(f.folder() / "manifest.yaml"); },
       "manifest.yaml: No such file or directory"},
      {"manifest not a mapping", [](const PackFolder& f) { f.write("manifest.yaml", "- a\n"); },
       "manifest.yaml: " + parse_manifest("- a\n").error()},
      {"missing asset", [](const PackFolder& f) { fs::remove(f.folder() / "assets/logo.png"); },
       "assets/logo.png: No such file or directory"},
      {"parent segment", named("../outside.md"), "manifest.yaml names an unsafe path: \"../outside.md\""},
      {"absolute", named("/etc/passwd"), "manifest.yaml names an unsafe path: \"/etc/passwd\""},
      {"inner parent segment", named("assets/../document.md"),
       "manifest.yaml names an unsafe path: \"assets/../document.md\""},
      {"backslash", named("assets\\logo.png"), "manifest.yaml names an unsafe path: \"assets\\logo.png\""},
      {"symbolic link",
       [](const PackFolder& f) {
         // The real file moves outside the folder and a link takes its place. The refusal names
         // the link, and in the next case the linked folder component.
         fs::rename(f.folder() / "document.md", f.root_ / "real.md");
         fs::create_symlink(f.root_ / "real.md", f.folder() / "document.md");
       },
       "document.md: is a symbolic link"},
      {"linked folder",
       [](const PackFolder& f) {
         fs::rename(f.folder() / "assets", f.root_ / "assets");
         fs::create_directory_symlink(f.root_ / "assets", f.folder() / "assets");
       },
       "assets/logo.png: assets is a symbolic link"},
      {"folder as document", named("assets"), "assets: not a regular file"},
      {"pipe as document",
       [named](const PackFolder& f) {
         // A FIFO named as the document is refused as not a regular file.
         named("pipe")(f);
         ASSERT_EQ(::mkfifo((f.folder() / "pipe").c_str(), 0600), 0);
       },
       "pipe: not a regular file"},
      {"style sheet over its limit",
       [](const PackFolder& f) { f.write("style.css", std::string(kMaxStyleSheetBytes + 1, ' ')); },
       "style.css: 131073 bytes, over the limit of 131072 bytes for a style sheet"},
      {"refused by the reader",
       [](const PackFolder& f) {
         // style.css passes the packer's own checks as an asset, but the reader refuses it. The
         // wrapped message shows that pack_folder applies the reader's rules to its result.
         f.write("manifest.yaml", manifest_with("document: document.md\nassets: [style.css]\n"));
       },
       "the packed folder is not a valid package: " +
           invalid_package("unsafe or duplicate asset path in manifest")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a freshly built sample folder, so one case's change never leaks into
    // the next.
    fs::remove_all(folder());
    SetUp();
    c.change(*this);
    const auto archive = pack_folder(folder());
    ASSERT_FALSE(archive);
    EXPECT_EQ(archive.error(), c.error);
  }
}

TEST_F(PackFolder, WritesTheWholePackageOrLeavesTheOutputAsItWas) {
  const fs::path out_folder = root_ / "out";
  fs::create_directory(out_folder);
  const fs::path output = out_folder / "sample.mdpack";
  ASSERT_TRUE(write_package(folder(), output));
  // The written file must read back as a package whose archive equals what pack_folder produces.
  const auto written = read(output.string());
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(written->archive, *pack_folder(folder()));

  // Old content at the output, then a folder that can no longer be packed. The failed write must
  // leave the old bytes, and exactly one entry in the output folder, so no partial or temporary
  // file remains.
  std::ofstream(output, std::ios::binary | std::ios::trunc) << "an older package";
  fs::remove(folder() / "assets/logo.png");
  EXPECT_FALSE(write_package(folder(), output));
  std::ifstream in(output, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an older package");
  EXPECT_EQ(std::distance(fs::directory_iterator(out_folder), {}), 1);

  // The output's parent folder does not exist, so the write must fail.
  const auto unwritable = write_package(folder(), root_ / "absent" / "x.mdpack");
  ASSERT_FALSE(unwritable);
}

}  // namespace
}  // namespace nimbet::package
