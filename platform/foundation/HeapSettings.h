#pragma once

#include <cstddef>
#include <optional>

// How the process's heap is set up: the application calls this first thing in main, and its
// benchmarks call the same, so what they measure is the heap the application runs with.
namespace HeapSettings {
// Blocks from this size up are mapped on their own, and given back whole when freed.
inline constexpr size_t kLargeBlockThreshold = 12 * 1024 * 1024;
// Free memory at the top of the heap is given back to the system only beyond this much.
inline constexpr size_t kKeptFreeMemory = size_t(1) << 30;

// Limits the allocator to one arena for every thread rather than one per core: the live feed's
// answers are decoded and merged by whichever pool thread the queue runs them on, and each
// arena keeps the pages freed into it. A table made again on a thread of another arena than the
// thread that freed it took fresh memory there while the hole it left stayed resident in the
// first, so with more than one arena the resident size stepped up poll after poll although
// nothing is leaked. The threads take turns at the feed, so they rarely wait for the one lock.
//
// Fixes the threshold for large blocks at kLargeBlockThreshold, above the blocks a poll takes
// and frees (the merge's tables and the map's index, under 10 MB at a hundred thousand planes):
// those are reused from the heap rather than mapped and faulted in again on every poll, while
// the answer's body buffer, which is larger, is kept from poll to poll and so mapped once.
//
// Keeps the free memory at the top of the heap, up to kKeptFreeMemory, rather than giving it back
// to the system: planes freed are the memory the next planes take. Given back, a set of planes
// made again (a hundred thousand of them, some 45 MB) touches every page afresh, and on a virtual
// machine a page touched afresh costs more than making the planes on it: a first answer then took
// anywhere from 3x to 9x its decode from one run to the next. The resident size stays at its
// highest rather than falling back when planes leave; it still levels off, as the planes of each
// answer take the room of those before.
//
// With VX_HEAP=defaults in the environment nothing is set, so a run can be compared with the
// allocator's own defaults. Answers whether the settings were applied.
bool apply();

// The heaps VX_HEAP names: "app" the settings above, "defaults" the allocator's own.
enum class Heap { Application, AllocatorDefaults };

// The heap a value of VX_HEAP names: unset (null), empty or "app" the application's, "defaults"
// the allocator's; nullopt for any other value, which a program refuses rather than guess at.
std::optional<Heap> heapNamed(const char* value);
} // namespace HeapSettings
