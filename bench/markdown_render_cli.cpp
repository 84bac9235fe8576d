// Reads a Markdown file, parses it with the preview's options and writes the HTML to stdout: our
// side of compare_markdown.sh, measured as a whole command exactly like the peers.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "commonmark_html.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: markdown_render_cli FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string html =
      nimbet::markdown::testing::render_commonmark_html(source, nimbet::markdown::Options::preview());
  std::fwrite(html.data(), 1, html.size(), stdout);
  return 0;
}
