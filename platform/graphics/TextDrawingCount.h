#pragma once

#include <cstdint>

namespace TextDrawingCount {

// How many times this thread has drawn text into a context, strings and text lines alike. Code
// that runs drawing it did not write reads it before and after to tell whether that drawing
// holds text: a view whose picture holds text is drawn again at a new size, not stretched.
inline uint64_t& onThisThread()
{
    static thread_local uint64_t s_count = 0;
    return s_count;
}

} // namespace TextDrawingCount
