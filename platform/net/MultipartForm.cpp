/*
 * Builds the escaped copy in one pass, byte by byte: `a"b` becomes `a%22b`, and UTF-8 bytes pass
 * through unchanged.
 */
#include "net/MultipartForm.h"

namespace MultipartForm {

std::string quotedParameter(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

} // namespace MultipartForm
