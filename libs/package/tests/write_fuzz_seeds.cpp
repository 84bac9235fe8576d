// Writes the seed packages of package_read_fuzz into the folder named on the command line:
//   write_fuzz_seeds fuzz/corpus/package_read_fuzz
#include <cstdio>
#include <fstream>
#include <string>

#include "nimbet/package/zip_writer.h"

// Exits with status 2 unless exactly one folder argument is given, so argv[1] is always present
// for the writer below.
int main(int argc, char** argv) {
  using namespace nimbet::package::testing;
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_fuzz_seeds FOLDER\n");
    return 2;
  }
  // Joins the folder and the file name with "/" and writes the raw bytes in binary mode; the
  // temporary stream is closed at the end of the statement, so each seed is complete on disk
  // before the next is written.
  const auto write = [&](const std::string& name, const nimbet::package::Bytes& bytes) {
    std::ofstream(std::string(argv[1]) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write("sample.mdpack", zip_of(sample_package_files()));
  // Declares the document with a quoted "1" version, where the stored seed below uses an unquoted
  // 1.
  write("minimal.mdpack",
        zip_of({{"manifest.yaml", "package_version: \"1\"\nformat: nimbet-package\ndocument: d.md\n"},
                {"d.md", "# Hello\n"}}));
  // Assembled entry by entry through ZipPlan rather than zip_of, so it can carry an archive
  // comment, a directory entry, kStored entries and an entry whose name holds a byte above 0x7F,
  // with flags 0 and kMadeByMsDos as its maker.
  ZipPlan stored;
  stored.comment = "made for fuzzing";
  stored.entries = {
      {.name = "assets/", .data = ""},
      {.name = "assets/a.svg", .data = "<svg/>", .method = kStored},
      {.name = "manifest.yaml", .data = "package_version: 1\nformat: nimbet-package\n"
                                        "document: assets/a.svg\nassets: [assets/a.svg]\n",
       .method = kStored},
      {.name = "read\x81.txt", .data = "code page 437", .flags = 0, .version_made_by = kMadeByMsDos,
       .external_attributes = 0x20},
  };
  write("stored.mdpack", build_zip(stored).bytes);
  return 0;
}
