// nimbet check PACKAGE: reads a package as the preview would and says what it holds, or exactly
// why it is refused.
#include <iostream>
#include <nlohmann/json.hpp>

#include "nimbet/package/package.h"
#include "subcommands.h"

namespace nimbet::cli {
namespace {

std::string package_json(const package::Package& package) {
  std::string assets = "[";
  for (const auto& asset : package.assets) {
    if (assets.size() > 1) assets += ',';
    assets += "{\"path\":" + nlohmann::json(asset.path).dump() +
              ",\"bytes\":" + std::to_string(asset.bytes.size()) + "}";
  }
  assets += ']';
  const std::string styles = package.styles ? std::to_string(package.styles->size()) : "null";
  const std::string embed = package.embed_style ? (*package.embed_style ? "true" : "false") : "null";
  return "{\"document_bytes\":" + std::to_string(package.document.size()) +
         ",\"styles_bytes\":" + styles + ",\"embed_style\":" + embed + ",\"assets\":" + assets +
         "}";
}

}  // namespace

void add_check_command(CLI::App& app, int& exit_status) {
  auto* command = app.add_subcommand(
      "check", "Read a Nimbet package and print its sizes as one JSON line, or why it is refused");
  auto path = std::make_shared<std::string>();
  command->add_option("PACKAGE", *path, "package file to read")->required();
  command->callback([path, &exit_status] {
    const auto package = package::read(*path);
    if (!package) {
      std::cerr << package.error() << '\n';
      exit_status = 1;
      return;
    }
    std::cout << package_json(*package) << '\n';
  });
}

}  // namespace nimbet::cli
