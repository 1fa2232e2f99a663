#pragma once

#include "graphics/CGGeometry.h"

#include <cstdint>
#include <vector>

namespace TextDrawingCount {

// How many times this thread has drawn text into a context, strings and text lines alike. Code
// that runs drawing it did not write reads it before and after to tell whether that drawing
// holds text: a view whose picture holds text is drawn again at a new size, not stretched.
inline uint64_t& onThisThread()
{
    static thread_local uint64_t s_count = 0;
    return s_count;
}

// Where the ink of the text this thread draws goes while someone listens (null while nobody
// does): each string's or line's glyphs, as the text engine lays them out, cut to the rect it
// was drawn in when it wraps there, in the device space of the context it went into. A display
// pass listens while a view draws, so that a check can tell where the view's picture holds text.
// Only contexts with pixels lay text out; a recording context adds nothing.
inline std::vector<CGRect>*& inkListenerOnThisThread()
{
    static thread_local std::vector<CGRect>* s_listener = nullptr;
    return s_listener;
}

} // namespace TextDrawingCount
