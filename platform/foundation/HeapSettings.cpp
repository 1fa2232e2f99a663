#include "foundation/HeapSettings.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>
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

bool HeapSettings::offersLargePages(std::string_view setting)
{
    return setting.find("[always]") != std::string_view::npos || setting.find("[madvise]") != std::string_view::npos;
}

namespace {

// The system's setting for large pages, "always [madvise] never" or the like; empty where the
// system has none.
std::string largePageSetting()
{
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string setting;
    std::getline(file, setting);
    return setting;
}

} // namespace

bool HeapSettings::apply()
{
    auto heap = heapNamed(std::getenv("VX_HEAP"));
    if (heap == Heap::AllocatorDefaults)
        return false;
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, int(kLargeBlockThreshold));
    mallopt(M_TRIM_THRESHOLD, int(kKeptFreeMemory));
    s_largePages.store(
        heap != Heap::ApplicationSmallPages && offersLargePages(largePageSetting()), std::memory_order_relaxed);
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

// The block the heap is grown with: just short of the size the heap would map on its own
// instead, for the heap grows in place only for a block under that size.
constexpr size_t kGrowingBlock = HeapSettings::kLargeBlockThreshold - 64 * 1024;

// What the heap keeps of its free top when a block takes the rest of it.
constexpr size_t kTopLeft = 64 * 1024;

// The most blocks taken while growing the heap; more would be free memory enough for a burst.
constexpr int kMostBlocksTaken = 32;

// Grows the heap in place so that its free top, from `top.start`, holds at least `bytes` and a
// 2 MB page more, and answers its free top then; `top` as it was where the heap did not grow in
// place. The heap grows when a block asks for more than its free top and than any free block it
// holds: blocks are taken until one grows it, from any free block long enough (which the heap
// hands out before its top), then from the top itself (one short of its length, for a block longer
// than the blocks mapped on their own is mapped rather than grown for), then one that grows it by
// the pad it is given; all are freed at once, back into the top they were taken from or beside.
FreeTop growTop(FreeTop top, size_t bytes)
{
    void* taken[kMostBlocksTaken];
    int count = 0;
    auto heapEnd = reinterpret_cast<uintptr_t>(sbrk(0));
    uintptr_t wanted = top.start + bytes + HeapSettings::kLargePageSize;
    while (count < kMostBlocksTaken) {
        FreeTop now = freeTop();
        size_t room = now.end - now.start;
        size_t asked = room < kGrowingBlock + kTopLeft ? kGrowingBlock : room - kTopLeft;
        // The pad that, should this block grow the heap, leaves the top ending where wanted.
        uintptr_t grownTo = now.start + asked;
        size_t pad = wanted > grownTo ? std::max<size_t>(wanted - grownTo, kDefaultTopPad) : kDefaultTopPad;
        if (pad > size_t(INT32_MAX))
            break;
        mallopt(M_TOP_PAD, int(pad));
        void* block = std::malloc(asked);
        mallopt(M_TOP_PAD, kDefaultTopPad);
        if (!block)
            break;
        // Kept from the compiler, which would drop a block made and freed unused.
        asm volatile("" : : "r"(block) : "memory");
        taken[count++] = block;
        auto at = reinterpret_cast<uintptr_t>(block);
        if (reinterpret_cast<uintptr_t>(sbrk(0)) != heapEnd)
            break;
        // Mapped apart from the heap, which could not grow in place: no block will grow it.
        if (at >= heapEnd)
            break;
    }
    while (count > 0)
        std::free(taken[--count]);
    FreeTop grown = freeTop();
    // The heap grew in place, or its top is as it was (it could not grow, or grew elsewhere).
    return grown.start == top.start && grown.end >= top.end ? grown : top;
}

// Makes each 2 MB page within [from, to) that holds some pages of 4 KB, and not all of them, a
// 2 MB page at once, what is written in it kept: the rest of such a page would come in pages of
// 4 KB when written (up to 511 faults where one does). So are the heap's first page for a burst,
// which holds blocks made before it, and the pages where growing the heap wrote its top's header
// or freed blocks left theirs. Each page is asked for 2 MB pages first, as a burst before may have
// asked it back for pages of 4 KB.
void collapsePartlyWrittenPages(uintptr_t from, uintptr_t to)
{
    constexpr size_t kSmallPage = 4096;
    constexpr size_t kSmallPagesInOne = HeapSettings::kLargePageSize / kSmallPage;
    for (uintptr_t page = from; page < to; page += HeapSettings::kLargePageSize) {
        unsigned char resident[kSmallPagesInOne];
        if (mincore(reinterpret_cast<void*>(page), HeapSettings::kLargePageSize, resident) != 0)
            continue;
        size_t count = 0;
        for (unsigned char flags : resident)
            count += flags & 1;
        if (count == 0 || count == kSmallPagesInOne)
            continue;
        madvise(reinterpret_cast<void*>(page), HeapSettings::kLargePageSize, MADV_HUGEPAGE);
        madvise(reinterpret_cast<void*>(page), HeapSettings::kLargePageSize, kCollapseAdvice);
    }
}

} // namespace

HeapSettings::LargePageBurst::LargePageBurst(size_t bytes)
{
    if (!kCLibraryHeap || !s_largePages.load(std::memory_order_relaxed))
        return;
    FreeTop top = freeTop();
    if (top.end == 0)
        return;
    if (top.end - top.start < bytes && bytes < size_t(INT32_MAX))
        top = growTop(top, bytes);
    auto first = (top.start + kLargePageSize - 1) & ~(kLargePageSize - 1);
    auto last = top.end & ~(kLargePageSize - 1);
    if (first >= last)
        return;
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) != 0)
        return;
    m_end = last;
    if (!s_wholeLargePages.load(std::memory_order_relaxed))
        return;
    // The 2 MB pages the burst reaches, from the one where the free top begins.
    collapsePartlyWrittenPages(top.start & ~(kLargePageSize - 1), std::min(last, top.start + bytes));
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
