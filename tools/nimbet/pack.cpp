// nimbet pack DIR -o OUT: makes a package from a folder holding manifest.yaml and the files it
// names, and writes it only once it reads back as a valid package.
#include <iostream>
#include <memory>
#include <string>

#include "nimbet/package/writer.h"
#include "subcommands.h"

namespace nimbet::cli {

void add_pack_command(CLI::App& app, int& exit_status) {
  auto* command = app.add_subcommand(
      "pack", "Write a Nimbet package from a folder holding manifest.yaml and the files it names");
  struct Arguments {
    std::string folder, output;
  };
  auto arguments = std::make_shared<Arguments>();
  command->add_option("DIR", arguments->folder, "folder to pack")->required();
  command->add_option("-o,--output", arguments->output, "package file to write (.mdpack)")
      ->required();
  command->callback([arguments, &exit_status] {
    const auto written = package::write_package(arguments->folder, arguments->output);
    if (!written) {
      std::cerr << "nimbet: " << arguments->folder << ": " << written.error() << '\n';
      exit_status = 1;
    }
  });
}

}  // namespace nimbet::cli
