// nimbet: the command-line face of the preview and the document library.
#include <CLI/CLI.hpp>

#include "subcommands.h"

namespace {

// What command-line tools conventionally return for a command line they cannot use; CLI11's own
// codes (106 for an unknown subcommand, ...) mean nothing to a shell script.
constexpr int kUsageError = 2;

}  // namespace

int main(int argc, char** argv) {
  // Named, so that usage lines say "nimbet" and not the path it was started by.
  CLI::App app{"Reads Nimbet documents and packages.", "nimbet"};
  app.set_version_flag("--version", std::string("nimbet ") + NIMBET_VERSION);
  app.require_subcommand(1);
  int exit_status = 0;
  nimbet::cli::add_metadata_command(app, exit_status);
  nimbet::cli::add_preview_command(app, exit_status);
  nimbet::cli::add_mermaid_command(app, exit_status);
  nimbet::cli::add_check_command(app, exit_status);
  nimbet::cli::add_pack_command(app, exit_status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // exit() prints the message (or the help and version texts, which are not errors).
    return app.exit(error) == 0 ? 0 : kUsageError;
  }
  return exit_status;
}
