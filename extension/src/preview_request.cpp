#include "nimbet/extension/preview_request.h"

namespace nimbet::extension {

bool create_preview_data(FileUrl& url, void* context, nimbet_append_fn append, PlatformError* error,
                         RenderEntry render) {
  // If the scope cannot be started the renderer still runs: the sandbox then decides, and a
  // refusal becomes the renderer's error page.
  const bool scoped = url.start_accessing_security_scope();
  const char* path = url.file_system_representation();
  if (path != nullptr) render(path, context, append);
  if (scoped) url.stop_accessing_security_scope();
  if (path == nullptr) {
    if (error != nullptr) *error = kNoFileSystemPath;
    return false;
  }
  return true;
}

}  // namespace nimbet::extension
