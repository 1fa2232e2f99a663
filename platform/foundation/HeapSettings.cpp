#include "foundation/HeapSettings.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>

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
