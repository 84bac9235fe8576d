/* The preview renderer's C entry: one call turns a file path into one complete HTML page. */
#ifndef NIMBET_PREVIEW_H
#define NIMBET_PREVIEW_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Receives the page. `bytes` is valid only during the call: the callee copies what it keeps. */
typedef void (*nimbet_append_fn)(void* context, const uint8_t* bytes, size_t length);

/* Renders the Markdown file or Nimbet package at `path` (a NUL-terminated byte string, used
   unchanged as the operating system's path) and calls `append` exactly once with the whole page,
   passing `context` through. Never fails: an unreadable file yields a page with a fixed message.
   Safe to call from several threads at once. */
__attribute__((visibility("default"))) void nimbet_preview_html(const char* path, void* context,
                                                                nimbet_append_fn append);

#ifdef __cplusplus
}
#endif

#endif
