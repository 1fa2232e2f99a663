#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// Whether two short texts (a plane's address, callsign or squawk: a few characters) are equal,
// compared in place: for texts this short a call to the library's compare costs more than the
// comparison, and the live feed makes several for every plane of every answer. Texts of 4 to 16
// bytes are compared as two overlapping words (or half words) rather than byte by byte.
inline bool KESTShortTextsEqual(std::string_view a, std::string_view b)
{
    size_t size = b.size();
    if (a.size() != size)
        return false;
    auto word = [](const char* at) {
        uint64_t value;
        std::memcpy(&value, at, sizeof value);
        return value;
    };
    auto half = [](const char* at) {
        uint32_t value;
        std::memcpy(&value, at, sizeof value);
        return value;
    };
    if (size > 16)
        return std::memcmp(a.data(), b.data(), size) == 0;
    if (size >= 8)
        return word(a.data()) == word(b.data()) && word(a.data() + size - 8) == word(b.data() + size - 8);
    if (size >= 4)
        return half(a.data()) == half(b.data()) && half(a.data() + size - 4) == half(b.data() + size - 4);
    for (size_t at = 0; at < size; ++at) {
        if (a[at] != b[at])
            return false;
    }
    return true;
}
