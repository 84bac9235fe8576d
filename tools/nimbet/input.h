// Reading a document named on the command line ("-" is standard input).
#pragma once

#include <cstddef>
#include <string>

#include <tl/expected.hpp>

namespace nimbet::cli {

// The whole file as UTF-8 text, or one line naming the file and why it cannot be used.
tl::expected<std::string, std::string> read_document(const std::string& path);

// Standard input's bytes, read to at most `limit` + 1 so that an endless stream cannot exhaust
// memory while a caller can still tell "over the limit" apart; or one line saying why not.
tl::expected<std::string, std::string> read_standard_input(std::size_t limit);

}  // namespace nimbet::cli
