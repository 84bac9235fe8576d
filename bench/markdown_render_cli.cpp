// Reads a Markdown file, parses it with the preview's options and writes the HTML to stdout: our
// side of compare_markdown.sh, measured as a whole command exactly like the peers. Like the md4c
// harness, it reads the file in one piece and writes the page once.
//
// Two flags serve the differential tester (markdown_differential.mjs): --commonmark parses with
// every extension off, and --batch renders many documents in one process, because starting a
// process per document would cost more than parsing it. In batch mode the input is a sequence of
// documents each followed by a NUL byte (which no generated document contains), and each rendered
// page is written followed by a NUL byte. --all turns every extension on, to compare two builds
// of ours where no peer has them all.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "commonmark_html.h"

namespace {

bool read_all(std::FILE* in, std::string& source) {
  char chunk[1 << 16];
  // A file's size is not known for a pipe, so read until the end; the string grows geometrically.
  if (std::fseek(in, 0, SEEK_END) == 0) {
    const long size = std::ftell(in);
    if (size > 0) source.reserve(static_cast<std::size_t>(size));
    std::rewind(in);
  }
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) source.append(chunk, n);
  return std::ferror(in) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  auto options = nimbet::markdown::Options::preview();
  bool batch = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--commonmark") == 0) options = {};
    else if (std::strcmp(argv[i], "--all") == 0) options = nimbet::markdown::Options::all();
    else if (std::strcmp(argv[i], "--batch") == 0) batch = true;
    else if (path == nullptr) path = argv[i];
    else path = "";
  }
  if ((path == nullptr) == !batch || (path != nullptr && *path == '\0')) {
    std::fprintf(stderr, "usage: markdown_render_cli [--commonmark | --all] FILE\n"
                         "       markdown_render_cli [--commonmark | --all] --batch < NUL-separated documents\n");
    return 2;
  }
  std::FILE* in = batch ? stdin : std::fopen(path, "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 2;
  }
  std::string source;
  const bool read = read_all(in, source);
  if (!batch) std::fclose(in);
  if (!read) {
    std::fprintf(stderr, "cannot read the input\n");
    return 2;
  }
  if (!batch) {
    const std::string html = nimbet::markdown::testing::render_commonmark_html(source, options);
    std::fwrite(html.data(), 1, html.size(), stdout);
    return 0;
  }
  std::string out;
  std::string_view rest = source;
  for (std::size_t end; (end = rest.find('\0')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
    out += nimbet::markdown::testing::render_commonmark_html(rest.substr(0, end), options);
    out += '\0';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
