#pragma once

namespace orvex {

// Keeps the memory of freed window-sized images for the next ones. Each step of a window resize
// frees and allocates the charts' paint buffers and the window's back buffer, several MB each;
// glibc's defaults give such blocks back to the system (munmap, or a heap trimmed at 2 x its
// dynamic threshold) and the next step faults every page in again, which was half the step.
// Blocks up to 32 MB now come from the heap, and the heap keeps up to 64 MB free at its top.
// Call once, first thing in main.
void reuseFreedFrameMemory();

} // namespace orvex
