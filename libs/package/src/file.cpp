#include "nimbet/package/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace nimbet::package {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

tl::unexpected<FileRefusal> refused(FileRefusal::Reason reason, int error = 0, std::uint64_t size = 0) {
  return tl::unexpected(FileRefusal{reason, {error, std::generic_category()}, size});
}

}  // namespace

tl::expected<Bytes, FileRefusal> read_regular_file(const std::string& path, std::uint64_t limit,
                                                   FinalLink final_link) {
  using Reason = FileRefusal::Reason;
  if (path.find('\0') != std::string::npos) return refused(Reason::System, EINVAL);
  // Without O_NONBLOCK, opening a FIFO waits for a writer and opening some devices waits for
  // their hardware; the descriptor is only read after the type check, so it changes nothing for
  // regular files.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (final_link == FinalLink::Refuse) flags |= O_NOFOLLOW;
  const Descriptor file(::open(path.c_str(), flags));
  if (file.get() < 0) return refused(Reason::System, errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return refused(Reason::System, errno);
  if (!S_ISREG(status.st_mode)) return refused(Reason::NotRegular);
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > limit) return refused(Reason::OverLimit, 0, size);

  // One byte past the limit is enough to tell that the file grew beyond it.
  const std::uint64_t cap = limit + 1;
  Bytes buffer;
  buffer.resize(static_cast<std::size_t>(size + 1));
  std::size_t filled = 0;
  while (true) {
    if (filled == buffer.size()) {
      if (filled >= cap) break;
      buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, 2 * std::uint64_t{filled})));
    }
    const ssize_t got = ::read(file.get(), buffer.data() + filled, buffer.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return refused(Reason::System, errno);
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled > limit) return refused(Reason::Grew);
  buffer.resize(filled);
  return buffer;
}

}  // namespace nimbet::package
