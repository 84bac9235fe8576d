#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "contents.h"
#include "nimbet/package/container.h"
#include "nimbet/package/error.h"
#include "nimbet/package/manifest.h"
#include "nimbet/package/package.h"

namespace nimbet::package {
namespace {

class File {
 public:
  explicit File(int descriptor) : descriptor_(descriptor) {}
  ~File() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

std::error_code last_error() { return {errno, std::generic_category()}; }

// The file's bytes, reading at most one byte more than an archive may hold so that a file that
// grew after its size was checked is noticed.
tl::expected<Bytes, std::string> load(const std::string& path) {
  // The system would read the path only up to a NUL byte, which would open another file.
  if (path.find('\0') != std::string::npos)
    return tl::unexpected(invalid_package(std::make_error_code(std::errc::invalid_argument)));
  // Non-blocking, so that a FIFO or device named like a package is refused by the check below
  // instead of blocking the open; it changes nothing for regular files.
  const File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return tl::unexpected(invalid_package(last_error()));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return tl::unexpected(invalid_package(last_error()));
  if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) > kMaxArchiveBytes)
    return tl::unexpected(invalid_package("expected a regular archive of at most 64 MiB"));

  constexpr std::size_t kReadCap = kMaxArchiveBytes + 1;
  Bytes bytes(static_cast<std::size_t>(status.st_size) + 1);
  std::size_t filled = 0;
  while (true) {
    if (filled == bytes.size()) {
      if (bytes.size() == kReadCap) break;
      bytes.resize(std::min(kReadCap, bytes.size() * 2));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(invalid_package(last_error()));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > kMaxArchiveBytes) return tl::unexpected(invalid_package("archive exceeds 64 MiB"));
  bytes.resize(filled);
  return bytes;
}

}  // namespace

tl::expected<Package, std::string> read_archive(Bytes archive) {
  auto entries = read_entries(archive);
  if (!entries) return tl::unexpected(entries.error());
  auto manifest = read_manifest(*entries);
  if (!manifest) return tl::unexpected(manifest.error());
  auto package = read_contents(*entries, std::move(*manifest));
  if (!package) return tl::unexpected(package.error());
  package->archive = std::move(archive);
  return package;
}

tl::expected<Package, std::string> read(const std::string& path) {
  auto archive = load(path);
  if (!archive) return tl::unexpected(archive.error());
  return read_archive(std::move(*archive));
}

}  // namespace nimbet::package
