// nimbet: the command-line face of the preview and the document library.
#include <CLI/CLI.hpp>

#include "subcommands.h"

int main(int argc, char** argv) {
  CLI::App app{"Reads Nimbet documents and packages."};
  app.set_version_flag("--version", std::string("nimbet ") + NIMBET_VERSION);
  app.require_subcommand(1);
  int exit_status = 0;
  nimbet::cli::add_metadata_command(app, exit_status);
  nimbet::cli::add_preview_command(app, exit_status);
  nimbet::cli::add_mermaid_command(app, exit_status);
  nimbet::cli::add_check_command(app, exit_status);
  nimbet::cli::add_pack_command(app, exit_status);
  CLI11_PARSE(app, argc, argv);
  return exit_status;
}
