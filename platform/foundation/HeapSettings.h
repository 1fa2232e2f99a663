#pragma once

// How the process's heap is set up: the application calls this first thing in main, and its
// benchmarks call the same, so what they measure is the heap the application runs with.
namespace HeapSettings {
// Limits the allocator to two arenas rather than one per core: the worker threads that decode
// and merge the live feed's answers take turns, and each extra arena keeps the pages freed into
// it, so with one arena per thread the resident size creeps up poll after poll although nothing
// is leaked. Large blocks are left to the allocator's own threshold, which rises to the largest
// block freed: a poll's answer and tables are then reused from the heap instead of being mapped
// and faulted in again on every poll.
//
// With VX_HEAP=defaults in the environment nothing is set, so a run can be compared with the
// allocator's own defaults. Answers whether the settings were applied.
bool apply();
} // namespace HeapSettings
