#pragma once

#include <string_view>

// Whether two short texts (a plane's address, callsign or squawk: a few characters) are equal,
// compared in place: for texts this short a call to the library's compare costs more than the
// comparison, and the live feed makes several for every plane of every answer.
inline bool KESTShortTextsEqual(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t at = 0; at < b.size(); ++at) {
        if (a[at] != b[at])
            return false;
    }
    return true;
}
