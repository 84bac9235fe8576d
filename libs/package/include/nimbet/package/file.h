// Reading a whole file that must be a regular one, under a byte limit, without ever waiting on
// it. The preview reads every file the system hands it through this, so a FIFO, a device or a
// socket under any name is refused at once rather than blocking or streaming forever.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include <tl/expected.hpp>

#include "nimbet/package/bytes.h"

namespace nimbet::package {

struct FileRefusal {
  enum class Reason {
    System,      // opening, querying or reading failed: `error` says why
    NotRegular,  // a directory, FIFO, socket or device
    OverLimit,   // the metadata reports `size` bytes, more than the limit
    Grew,        // more than the limit could be read: the file grew after it was measured
  };
  Reason reason = Reason::System;
  std::error_code error;
  std::uint64_t size = 0;
};

enum class FinalLink { Follow, Refuse };

// The whole file at `path` (its bytes go to the system unchanged; a NUL in them is refused as
// an invalid argument, since the system would open the file the text before it names). The
// file is opened without blocking and without becoming the controlling terminal, checked from
// the open descriptor before anything is read, read to at most `limit` + 1 bytes, and closed on
// every path. With FinalLink::Refuse a symbolic link as the final component fails with ELOOP.
tl::expected<Bytes, FileRefusal> read_regular_file(const std::string& path, std::uint64_t limit,
                                                   FinalLink final_link = FinalLink::Follow);

}  // namespace nimbet::package
