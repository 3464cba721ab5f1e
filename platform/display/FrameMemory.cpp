// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/FrameMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zorvane {

// Sets two process-wide glibc malloc thresholds: 4 MiB for separate mappings and 16 MiB for
// trimming the heap.
void KeepFrameMemory() {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kOwnMappingBytes));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kFrameHeapKeepBytes));
#endif
}

}  // namespace zorvane
