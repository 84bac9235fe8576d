// Writing a Nimbet document package from a folder that holds manifest.yaml and the files it names.
// The same folder always gives the same bytes, and a package is only reported written once it
// reads back as the preview would read it.
#pragma once

#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "nimbet/package/bytes.h"

namespace nimbet::package {

// The package archive of `folder`: manifest.yaml first, then the document, the style sheet and
// the assets the manifest names, sorted by name. Each named path must be safe, a regular file
// (no symbolic link anywhere along it) and within the reader's limits. The archive is checked
// with read_archive before it is returned. Errors name the offending file and say what is wrong.
tl::expected<Bytes, std::string> pack_folder(const std::filesystem::path& folder);

// pack_folder, then the archive written to `output` through a temporary file in the same folder
// that is renamed over `output` only when complete, so a failure leaves no partial package.
tl::expected<void, std::string> write_package(const std::filesystem::path& folder,
                                              const std::filesystem::path& output);

}  // namespace nimbet::package
