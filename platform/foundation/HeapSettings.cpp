/*
 * Reads VX_HEAP and, unless it selects the allocator's defaults, sets three process-wide malloc
 * options.
 */
#include "foundation/HeapSettings.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

std::optional<HeapSettings::Heap> HeapSettings::heapNamed(const char* value)
{
    if (!value || !*value || std::strcmp(value, "app") == 0)
        return Heap::Application;
    if (std::strcmp(value, "defaults") == 0)
        return Heap::AllocatorDefaults;
    return std::nullopt;
}

bool HeapSettings::apply()
{
    // An unknown name gives nullopt, which differs from AllocatorDefaults, so the settings are
    // still applied.
    if (heapNamed(std::getenv("VX_HEAP")) == Heap::AllocatorDefaults)
        return false;
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, int(kLargeBlockThreshold));
    mallopt(M_TRIM_THRESHOLD, int(kKeptFreeMemory));
    return true;
}
