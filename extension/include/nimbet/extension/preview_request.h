// The portable heart of the Quick Look extension: what happens when Quick Look asks for the data
// of a preview. The Objective-C++ provider only converts types at the edge and calls this.
#pragma once

#include <string_view>

#include "nimbet/preview/nimbet_preview.h"

namespace nimbet::extension {

// The reply promises HTML of this size, in points.
inline constexpr double kContentWidth = 820.0;
inline constexpr double kContentHeight = 900.0;
// The uniform type identifier of the reply's content (the system's HTML type).
inline constexpr std::string_view kContentType = "public.html";

// The error a preview fails with when its URL has no file-system path: Foundation's
// "unsupported URL scheme for reading" in the Cocoa domain, with no user info.
struct PlatformError {
  std::string_view domain;
  long code;
};
inline constexpr PlatformError kNoFileSystemPath{"NSCocoaErrorDomain", 262};

// What the extension needs of the request's file URL.
class FileUrl {
 public:
  virtual ~FileUrl() = default;
  // Opens the sandbox scope of the file; true when access was started.
  virtual bool start_accessing_security_scope() = 0;
  // Closes the scope; called only after a start that returned true.
  virtual void stop_accessing_security_scope() = 0;
  // The NUL-terminated path, valid until the request ends, or nullptr when the URL has none.
  virtual const char* file_system_representation() = 0;
};

// The renderer's C entry, replaceable in tests to watch the order of calls.
using RenderEntry = void (*)(const char* path, void* context, nimbet_append_fn append);

// Fills the empty buffer behind `context` with the preview page of `url`, through `append`,
// with the file's sandbox scope open exactly while the renderer runs. Returns true when the buffer
// holds the page. Returns false when the URL has no file-system path, storing kNoFileSystemPath
// in `*error` only when `error` is not null. An unreadable or invalid file is not a failure: the
// page then carries the renderer's error message.
bool create_preview_data(FileUrl& url, void* context, nimbet_append_fn append, PlatformError* error,
                         RenderEntry render = nimbet_preview_html);

}  // namespace nimbet::extension
