// nimbet mermaid FILE: the diagram of a Mermaid text as one standalone SVG document.
#include <iostream>

#include "input.h"
#include "nimbet/mermaid/render.h"
#include "subcommands.h"

namespace nimbet::cli {

void add_mermaid_command(CLI::App& app, int& exit_status) {
  auto* command = app.add_subcommand(
      "mermaid", "Draw a Mermaid diagram as SVG on standard output, with the preview's theme");
  auto path = std::make_shared<std::string>();
  command->add_option("FILE", *path, "Mermaid text to read; - reads standard input")->required();
  command->callback([path, &exit_status] {
    const auto text = read_document(*path);
    if (!text) {
      std::cerr << "nimbet: " << text.error() << '\n';
      exit_status = 1;
      return;
    }
    const auto svg = mermaid::render(*text, mermaid::DiagramTheme{});
    if (!svg) {
      const std::string name = *path == "-" ? "standard input" : *path;
      std::cerr << "nimbet: " << name << ": " << mermaid::describe(svg.error()) << '\n';
      exit_status = 1;
      return;
    }
    std::cout << *svg;
  });
}

}  // namespace nimbet::cli
