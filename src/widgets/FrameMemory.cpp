/*
 * Fixes two glibc malloc thresholds, which also stops their automatic adjustment.
 */
#include "widgets/FrameMemory.h"

#include <malloc.h>

namespace orvex {

void reuseFreedFrameMemory()
{
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
}

} // namespace orvex
