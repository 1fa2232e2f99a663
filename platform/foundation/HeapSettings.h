#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// How the process's heap is set up: the application calls this first thing in main, and its
// benchmarks call the same, so what they measure is the heap the application runs with.
namespace HeapSettings {
// Blocks from this size up are mapped on their own, and given back whole when freed.
inline constexpr size_t kLargeBlockThreshold = 12 * 1024 * 1024;
// Free memory at the top of the heap is given back to the system only beyond this much.
inline constexpr size_t kKeptFreeMemory = size_t(1) << 30;
// The size of the system's large pages, where it has them.
inline constexpr size_t kLargePageSize = size_t(2) << 20;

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
// Lets adviseLargePages and LargePageBurst ask for 2 MB pages, where the system offers them
// (offersLargePages): set to "never", it is given no 2 MB page, whether asked for or made at once.
//
// With VX_HEAP=defaults in the environment nothing is set, so a run can be compared with the
// allocator's own defaults; with VX_HEAP=small-pages everything is set but the large pages, to
// compare with the plain way. Answers whether the settings were applied.
bool apply();

// Whether the system's setting for large pages ("always [madvise] never", the choice in
// brackets) gives them to memory that asks for them: false for "never" and for an empty or unknown
// setting (a system without large pages).
bool offersLargePages(std::string_view setting);

// The heaps VX_HEAP names: "app" the settings above, "defaults" the allocator's own,
// "small-pages" the settings above in pages of the system's usual size.
enum class Heap { Application, AllocatorDefaults, ApplicationSmallPages };

// The heap a value of VX_HEAP names: unset (null), empty or "app" the application's, "defaults"
// the allocator's, "small-pages" the application's without large pages; nullopt for any other
// value, which a program refuses rather than guess at.
std::optional<Heap> heapNamed(const char* value);

// Asks the system to back the whole 2 MB pages within [start, start + bytes) with 2 MB pages
// where it can, when they are first written: for a large buffer written from its start and kept,
// as the JSON reader's. A page touched for the first time is a fault, and on a virtual machine a
// fault costs tens of microseconds, more than the work done on the page: the launch's first
// answer at a hundred thousand planes wrote 30 MB of the parser's buffers, 7,700 faults of 4 KB,
// where 2 MB pages take one fault for 512 of them. What it costs in resident size is at most the
// unwritten rest of the last 2 MB page of each range. Nothing for a range that holds no whole
// 2 MB page, or when apply() was told to keep to small pages. Memory already written keeps its
// pages.
//
// A range that starts within kBlockHeaderBytes past a 2 MB boundary (a block made with
// largePageBlockBytes) has that first 2 MB page made a 2 MB page at once, the block's header that
// the heap wrote there kept, rather than left to pages of 4 KB because of it.
void adviseLargePages(const void* start, size_t bytes);

// The header the heap keeps before each block it hands out.
inline constexpr size_t kBlockHeaderBytes = 16;

// How many bytes to ask the heap for, for a buffer of at least `bytes` that is to lie in 2 MB
// pages from its first byte: asked for this size, the block is mapped on its own (it is at least
// kLargeBlockThreshold) and its mapping is a whole number of 2 MB pages, which the system places
// on a 2 MB boundary, so that the block begins just past one (after its header). Asked for its own
// size, a block began anywhere within a 2 MB page, whose part before the next boundary stayed in
// pages of 4 KB (a parser's buffer written from its start took up to 511 faults there), or lay in
// the heap among other blocks. At most 2 MB more than `bytes` (or than the threshold) of address
// space, none of it resident until written. `bytes` itself for a block under a 2 MB page, or when
// apply() was told to keep to small pages.
size_t largePageBlockBytes(size_t bytes);

// Benchmarks only: false measures the plain way beside the default, large blocks asked for the
// bytes they need and the 2 MB page a block's header (or the heap's own, after a burst grew the
// heap) was written into left to pages of 4 KB. Set it before the blocks are made.
void setMakesWrittenLargePagesWholeForTesting(bool whole);

// Readies the top of the heap for a burst of some `bytes` of small blocks about to be made at once
// and kept, in memory the process never had: the planes and tables of a first answer into an
// empty set, a hundred thousand planes at once, at launch or later. The heap is grown at once by
// what its free top lacks, whatever it holds before (a free top or a free block longer than the
// blocks it maps on its own, which it hands out before growing), and the whole 2 MB pages of that
// free top are asked for in 2 MB pages, so the burst takes one fault for 512 pages of 4 KB. The
// 2 MB pages the burst reaches that hold some pages of 4 KB already, and would take the rest in
// pages of 4 KB (the page where the free top begins, beside blocks made before it, and those where
// growing the heap or freed blocks wrote a header), are made 2 MB pages at once, what is written in
// them kept, even where a burst before asked them back for pages of 4 KB. When the burst ends
// (this goes), the free top it left is asked for pages of 4 KB again, so that the heap grows
// afterwards as before and nothing is made resident beyond the 2 MB pages the burst wrote into.
// Nothing when apply() was told to keep to small pages or the system offers no large pages, under
// an allocator other than the C library's, or where the heap cannot grow in place. Any thread;
// meant for one burst at a time.
class LargePageBurst {
public:
    explicit LargePageBurst(size_t bytes);
    ~LargePageBurst();
    LargePageBurst(const LargePageBurst&) = delete;
    LargePageBurst& operator=(const LargePageBurst&) = delete;

private:
    // The end of the 2 MB pages asked for; 0 when none were.
    uintptr_t m_end { 0 };
};
} // namespace HeapSettings
