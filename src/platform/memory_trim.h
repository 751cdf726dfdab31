#pragma once
// The allocator's free memory handed back to the system. The downloads free
// megabytes page after page on several threads (a reply's buffers on the
// network's thread, a customer page's tree on a worker's, the derived
// tables' page cache on the builder's), and glibc keeps the holes in its
// arenas until asked for them: at a sign-in the free memory the arenas held
// was a quarter of the heap at its peak.
//
// TILLVORO_NO_MALLOC_TRIM keeps the freed memory (the memory benchmark's
// comparison). Elsewhere than on glibc, nothing is done.
namespace MemoryTrim {
// Hands the free pages of every arena back now.
void now();
// The same on the application's thread once its event loop is back, at most
// once every 100 ms however often asked. From any thread.
void soon();
}  // namespace MemoryTrim
