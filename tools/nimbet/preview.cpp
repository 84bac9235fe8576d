// nimbet preview FILE [-o OUT]: the page that the Quick Look extension would show for FILE.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "input.h"
#include "nimbet/preview/nimbet_preview.h"
#include "nimbet/preview/preview.h"
#include "subcommands.h"

namespace nimbet::cli {
namespace {

struct Sink {
  std::FILE* file;
  bool written = false;
};

// The page reaches us exactly as any host gets it, through the C entry's single append call, and
// goes straight to the output without a second copy in memory.
void write_page(void* context, const std::uint8_t* bytes, std::size_t length) {
  auto* sink = static_cast<Sink*>(context);
  sink->written = std::fwrite(bytes, 1, length, sink->file) == length;
}

}  // namespace

void add_preview_command(CLI::App& app, int& exit_status) {
  auto* command = app.add_subcommand(
      "preview", "Render a Markdown file or Nimbet package (.mdpack, .nimbetpack) to an HTML page");
  auto path = std::make_shared<std::string>();
  auto output = std::make_shared<std::string>("-");
  command->add_option("FILE", *path,
                      "Markdown file or package to render; - reads a Markdown document from "
                      "standard input (packages are read from files only)")
      ->required();
  command->add_option("-o,--output", *output,
                      "Write the page to this file; - (the default) is standard output");
  command->callback([path, output, &exit_status] {
    // Standard input is read before the output is opened, so that "-o doc.html < doc.html" does
    // not truncate what it is about to read.
    std::string stdin_page;
    if (*path == "-") {
      // One byte over the preview's limit is enough to get the page a file that large gets.
      const auto bytes = read_standard_input(preview::kMaxMarkdownFileBytes);
      if (!bytes) {
        std::cerr << "nimbet: " << bytes.error() << '\n';
        exit_status = 1;
        return;
      }
      stdin_page = preview::preview_markdown(*bytes);
    }
    const bool to_stdout = *output == "-";
    std::FILE* file = to_stdout ? stdout : std::fopen(output->c_str(), "wb");
    const std::string target = to_stdout ? "standard output" : *output;
    if (file == nullptr) {
      std::cerr << "nimbet: " << target << ": " << std::strerror(errno) << '\n';
      exit_status = 1;
      return;
    }
    Sink sink{file};
    if (*path == "-")
      write_page(&sink, reinterpret_cast<const std::uint8_t*>(stdin_page.data()), stdin_page.size());
    else
      nimbet_preview_html(path->c_str(), &sink, write_page);
    const bool flushed = std::fflush(file) == 0;
    const bool closed = to_stdout || std::fclose(file) == 0;
    if (!sink.written || !flushed || !closed) {
      std::cerr << "nimbet: " << target << ": cannot write the page\n";
      exit_status = 1;
    }
  });
}

}  // namespace nimbet::cli
