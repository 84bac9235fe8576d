// Reading a document named on the command line ("-" is standard input).
#pragma once

#include <string>

#include <tl/expected.hpp>

namespace nimbet::cli {

// The whole file as UTF-8 text, or one line naming the file and why it cannot be used.
tl::expected<std::string, std::string> read_document(const std::string& path);

}  // namespace nimbet::cli
