// A preview renders each file in a fresh process, whose memory is new and costs its page faults.
// Left to itself, glibc hands freed blocks back warm below a threshold that grows with what was
// freed (up to 32 MiB), so a benchmark's smaller case would reuse warm memory while a larger one,
// past the threshold, maps fresh pages every iteration: a ratio between them would measure the
// allocator. A fixed threshold makes every large block fresh, as it is in a preview.
#pragma once

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace nimbet::bench {

inline void fresh_memory_for_large_blocks() {
#ifdef __GLIBC__
  static const bool done = mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1;
  (void)done;
#endif
}

}  // namespace nimbet::bench
