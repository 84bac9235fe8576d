#include "input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "nimbet/document/text.h"

namespace nimbet::cli {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

tl::expected<std::string, std::string> read_document(const std::string& path) {
  const bool from_stdin = path == "-";
  const std::string name = from_stdin ? "standard input" : path;
  std::unique_ptr<std::FILE, FileCloser> owned;
  std::FILE* file = stdin;
  if (!from_stdin) {
    owned.reset(std::fopen(path.c_str(), "rb"));
    if (!owned) return tl::unexpected(name + ": " + std::strerror(errno));
    file = owned.get();
  }
  std::string text;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  if (std::ferror(file)) return tl::unexpected(name + ": " + std::strerror(errno));
  if (const auto bad = document::first_invalid_utf8(text))
    return tl::unexpected(name + ": not UTF-8 text (invalid byte at offset " +
                          std::to_string(*bad) + ")");
  return text;
}

tl::expected<std::string, std::string> read_standard_input(std::size_t limit) {
  std::string bytes;
  char buffer[1 << 16];
  while (bytes.size() <= limit) {
    const std::size_t want = std::min(sizeof buffer, limit + 1 - bytes.size());
    const std::size_t got = std::fread(buffer, 1, want, stdin);
    bytes.append(buffer, got);
    if (got < want) break;
  }
  if (std::ferror(stdin)) return tl::unexpected(std::string("standard input: ") + std::strerror(errno));
  return bytes;
}

}  // namespace nimbet::cli
