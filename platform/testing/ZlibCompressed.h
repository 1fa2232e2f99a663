#pragma once

#include <string>

// `text` compressed by zlib in one go, as a server sends a compressed body: `windowBits` 15 + 16
// for gzip, 15 for the zlib format ("deflate" as HTTP names it), -15 for raw deflate.
std::string zlibCompressed(const std::string& text, int windowBits);
