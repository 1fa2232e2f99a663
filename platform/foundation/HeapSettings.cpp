#include "foundation/HeapSettings.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Whether apply() set the heap up for large pages, so that adviseLargePages asks for them.
std::atomic<bool> s_largePages { false };

// Cleared only by a benchmark that measures the plain way beside the default (see
// setMakesWrittenLargePagesWholeForTesting).
std::atomic<bool> s_wholeLargePages { true };

// Asks the system to make the pages of a range 2 MB pages at once (Linux 6.1 and later; the C
// library's headers may not name it yet). Refused by an older system, which leaves them as they
// were.
#ifdef MADV_COLLAPSE
constexpr int kCollapseAdvice = MADV_COLLAPSE;
#else
constexpr int kCollapseAdvice = 25;
#endif

} // namespace

std::optional<HeapSettings::Heap> HeapSettings::heapNamed(const char* value)
{
    if (!value || !*value || std::strcmp(value, "app") == 0)
        return Heap::Application;
    if (std::strcmp(value, "defaults") == 0)
        return Heap::AllocatorDefaults;
    if (std::strcmp(value, "small-pages") == 0)
        return Heap::ApplicationSmallPages;
    return std::nullopt;
}

bool HeapSettings::apply()
{
    auto heap = heapNamed(std::getenv("VX_HEAP"));
    if (heap == Heap::AllocatorDefaults)
        return false;
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, int(kLargeBlockThreshold));
    mallopt(M_TRIM_THRESHOLD, int(kKeptFreeMemory));
    s_largePages.store(heap != Heap::ApplicationSmallPages, std::memory_order_relaxed);
    return true;
}

void HeapSettings::adviseLargePages(const void* start, size_t bytes)
{
    if (!s_largePages.load(std::memory_order_relaxed))
        return;
    auto address = reinterpret_cast<uintptr_t>(start);
    auto last = (address + bytes) & ~(kLargePageSize - 1);
    // A block just past a 2 MB boundary: the heap has written the block's header there, in a page
    // of 4 KB, so that the rest of that 2 MB page would come in pages of 4 KB as well when written
    // (511 faults); it is made one 2 MB page at once, the header kept.
    auto page = address & ~(kLargePageSize - 1);
    if (address > page && address - page <= kBlockHeaderBytes && page < last
        && s_wholeLargePages.load(std::memory_order_relaxed)) {
        madvise(reinterpret_cast<void*>(page), last - page, MADV_HUGEPAGE);
        madvise(reinterpret_cast<void*>(page), kLargePageSize, kCollapseAdvice);
        return;
    }
    auto first = (address + kLargePageSize - 1) & ~(kLargePageSize - 1);
    // Where the system has no large pages the advice is refused, and the pages stay as they were.
    if (first < last)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void HeapSettings::setMakesWrittenLargePagesWholeForTesting(bool whole)
{
    s_wholeLargePages = whole;
}

size_t HeapSettings::largePageBlockBytes(size_t bytes)
{
    if (!s_largePages.load(std::memory_order_relaxed) || !s_wholeLargePages.load(std::memory_order_relaxed)
        || bytes < kLargePageSize)
        return bytes;
    // The heap maps a block with its header and rounds the mapping up to the system's page: a
    // block two headers short of a whole number of 2 MB pages fills its mapping. A block under the
    // threshold is asked for at least that, so that it is mapped on its own as well: only what is
    // written of it is ever resident.
    size_t mapped
        = (std::max(bytes, kLargeBlockThreshold) + 2 * kBlockHeaderBytes + kLargePageSize - 1) & ~(kLargePageSize - 1);
    return mapped - 2 * kBlockHeaderBytes;
}

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCLibraryHeap = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kCLibraryHeap = false;
#else
constexpr bool kCLibraryHeap = true;
#endif
#else
constexpr bool kCLibraryHeap = true;
#endif

// The heap's room above its top block, which the heap hands out next: from the block's start to
// the heap's end. The heap is one range (apply() keeps one arena), whose free top the allocator
// reports as the memory it could give back.
struct FreeTop {
    uintptr_t start;
    uintptr_t end;
};

FreeTop freeTop()
{
    auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    size_t size = mallinfo2().keepcost;
    if (end == uintptr_t(-1) || size > end)
        return { 0, 0 };
    return { end - size, end };
}

// The heap's growth beyond what a block asks for, the allocator's default.
constexpr int kDefaultTopPad = 128 * 1024;

} // namespace

HeapSettings::LargePageBurst::LargePageBurst(size_t bytes)
{
    if (!kCLibraryHeap || !s_largePages.load(std::memory_order_relaxed))
        return;
    FreeTop top = freeTop();
    if (top.end == 0)
        return;
    size_t room = top.end - top.start;
    // The heap grows when a block asks for more than its free top and than any free block it
    // holds: one just short of the size the heap would map on its own instead, grown by it and
    // by the pad, and freed back into the top at once, which it is beside.
    constexpr size_t kGrowingBlock = kLargeBlockThreshold - 64 * 1024;
    // Where the heap wrote the header of the rest of its top after the growing block.
    uintptr_t written = 0;
    if (room < bytes && room < kGrowingBlock && bytes - room < size_t(INT32_MAX) - kLargePageSize) {
        mallopt(M_TOP_PAD, int(bytes - room + kLargePageSize));
        void* block = std::malloc(kGrowingBlock);
        // Kept from the compiler, which would drop a block made and freed unused.
        asm volatile("" : : "r"(block) : "memory");
        written = reinterpret_cast<uintptr_t>(block) + kGrowingBlock;
        std::free(block);
        mallopt(M_TOP_PAD, kDefaultTopPad);
        FreeTop grown = freeTop();
        // The heap grew in place, or its top is as it was (a free block taken instead).
        if (grown.start == top.start)
            top = grown;
    }
    auto first = (top.start + kLargePageSize - 1) & ~(kLargePageSize - 1);
    auto last = top.end & ~(kLargePageSize - 1);
    if (first >= last)
        return;
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) != 0)
        return;
    m_end = last;
    if (!s_wholeLargePages.load(std::memory_order_relaxed))
        return;
    // Two 2 MB pages would come in pages of 4 KB, each made one 2 MB page at once, what is written
    // in it kept: the page where the free top begins, which holds blocks made before it, and the
    // page where growing the heap wrote its top's header.
    auto head = top.start & ~(kLargePageSize - 1);
    if (head < top.start)
        madvise(reinterpret_cast<void*>(head), kLargePageSize, kCollapseAdvice);
    auto page = written & ~(kLargePageSize - 1);
    if (page >= first && page < last)
        madvise(reinterpret_cast<void*>(page), kLargePageSize, kCollapseAdvice);
}

HeapSettings::LargePageBurst::~LargePageBurst()
{
    if (m_end == 0)
        return;
    // The 2 MB pages the burst did not reach: asked for pages of 4 KB again, as the rest of the
    // heap is, where a later block would make a whole 2 MB page resident.
    FreeTop top = freeTop();
    auto first = (top.start + kLargePageSize - 1) & ~(kLargePageSize - 1);
    if (top.end != 0 && first < m_end)
        madvise(reinterpret_cast<void*>(first), m_end - first, MADV_NOHUGEPAGE);
}
