// Each subcommand registers itself on the application and runs when chosen.
#pragma once

#include <CLI/CLI.hpp>

namespace nimbet::cli {

// Adds "metadata" to `app`; the returned callback's result is the process's exit status.
void add_metadata_command(CLI::App& app, int& exit_status);
void add_preview_command(CLI::App& app, int& exit_status);
// Adds "mermaid": a Mermaid file drawn as SVG.
void add_mermaid_command(CLI::App& app, int& exit_status);
// Adds "check", which reads a package and prints its sizes or the reader's error.
void add_check_command(CLI::App& app, int& exit_status);
// Adds "pack", which writes a package from a folder and checks that it reads back.
void add_pack_command(CLI::App& app, int& exit_status);

}  // namespace nimbet::cli
