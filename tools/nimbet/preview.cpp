// nimbet preview FILE [-o OUT]: the page that the Quick Look extension would show for FILE.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "nimbet/preview/nimbet_preview.h"
#include "subcommands.h"

namespace nimbet::cli {
namespace {

// The page reaches us exactly as any host gets it: through the C entry's single append call.
void append_to_string(void* context, const std::uint8_t* bytes, std::size_t length) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

void add_preview_command(CLI::App& app, int& exit_status) {
  auto* command = app.add_subcommand(
      "preview", "Render a Markdown file or Nimbet package (.mdpack, .nimbetpack) to an HTML page");
  auto path = std::make_shared<std::string>();
  auto output = std::make_shared<std::string>();
  command->add_option("FILE", *path, "Markdown file or package to render")->required();
  command->add_option("-o,--output", *output, "Write the page to this file instead of standard output");
  command->callback([path, output, &exit_status] {
    std::string page;
    nimbet_preview_html(path->c_str(), &page, append_to_string);
    if (output->empty()) {
      std::cout.write(page.data(), static_cast<std::streamsize>(page.size()));
      std::cout.flush();
      if (!std::cout) {
        std::cerr << "nimbet: cannot write the page to standard output\n";
        exit_status = 1;
      }
      return;
    }
    std::ofstream out(*output, std::ios::binary | std::ios::trunc);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
    out.close();
    if (!out) {
      std::cerr << "nimbet: " << *output << ": cannot write the page\n";
      exit_status = 1;
    }
  });
}

}  // namespace nimbet::cli
