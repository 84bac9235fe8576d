// Reads a Markdown file, parses it with the preview's options and writes the HTML to stdout: our
// side of compare_markdown.sh, measured as a whole command exactly like the peers. Like the md4c
// harness, it reads the file in one piece and writes the page once.
#include <cstdio>
#include <string>

#include "commonmark_html.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: markdown_render_cli FILE\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  if (in == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::string source;
  char chunk[1 << 16];
  // A file's size is not known for a pipe, so read until the end; the string grows geometrically.
  if (std::fseek(in, 0, SEEK_END) == 0) {
    const long size = std::ftell(in);
    if (size > 0) source.reserve(static_cast<std::size_t>(size));
    std::rewind(in);
  }
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) source.append(chunk, n);
  std::fclose(in);
  const std::string html =
      nimbet::markdown::testing::render_commonmark_html(source, nimbet::markdown::Options::preview());
  std::fwrite(html.data(), 1, html.size(), stdout);
  return 0;
}
