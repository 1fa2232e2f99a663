#include "foundation/HeapSettings.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

bool HeapSettings::apply()
{
    if (const char* heap = std::getenv("VX_HEAP"); heap && std::strcmp(heap, "defaults") == 0)
        return false;
    mallopt(M_ARENA_MAX, 2);
    mallopt(M_MMAP_THRESHOLD, int(kLargeBlockThreshold));
    mallopt(M_TRIM_THRESHOLD, int(kKeptFreeMemory));
    return true;
}
