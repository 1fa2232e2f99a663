#include "foundation/HeapSettings.h"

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
    auto first = (reinterpret_cast<uintptr_t>(start) + kLargePageSize - 1) & ~(kLargePageSize - 1);
    auto last = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(kLargePageSize - 1);
    // Where the system has no large pages the advice is refused, and the pages stay as they were.
    if (first < last)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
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
    if (room < bytes && room < kGrowingBlock && bytes - room < size_t(INT32_MAX) - kLargePageSize) {
        mallopt(M_TOP_PAD, int(bytes - room + kLargePageSize));
        void* block = std::malloc(kGrowingBlock);
        // Kept from the compiler, which would drop a block made and freed unused.
        asm volatile("" : : "r"(block) : "memory");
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
    if (madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE) == 0)
        m_end = last;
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
