/*
 * Percent-encodes single values and whole relative paths, the path form working segment by segment
 * through the value form.
 */
#include "app/core/KESTURLEscaping.h"

#include "foundation/NSString.h"

#include <algorithm>

namespace KESTURLEscaping {

std::string escapedValue(std::string_view value)
{
    return NSString::stringByEscapingForURLArgument(value);
}

std::string escapedPath(std::string_view path)
{
    std::string escaped;
    for (size_t start = 0;;) {
        // The last segment ends at the path's end. For example, "a/../b c" becomes
        // "a/%2E%2E/b%20c", and empty segments keep their slashes.
        size_t end = std::min(path.find('/', start), path.size());
        std::string_view segment = path.substr(start, end - start);
        if (segment == "." || segment == "..")
            for (size_t dot = 0; dot < segment.size(); ++dot)
                escaped += "%2E";
        else
            escaped += escapedValue(segment);
        if (end == path.size())
            return escaped;
        escaped += '/';
        start = end + 1;
    }
}

} // namespace KESTURLEscaping
