#pragma once

#include "net/ContentDecoder.h"
#include "testing/ZlibCompressed.h"

#include <brotli/encode.h>

#include <cstdint>
#include <string>
#include <vector>

// Bodies coded as a server codes them, for the decoder's and the loads' tests.

// `text` coded in one go with `coding` (deflate: the zlib format, as HTTP names it).
inline std::string codedBody(const std::string& text, ContentDecoder::Coding coding)
{
    using Coding = ContentDecoder::Coding;
    if (coding == Coding::Gzip)
        return zlibCompressed(text, 15 + 16);
    if (coding == Coding::Deflate)
        return zlibCompressed(text, 15);
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 64, '\0');
    size_t size = out.size();
    BrotliEncoderCompress(2, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
        reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

// `text` with each of `codings` applied in turn, the first innermost (as "Content-Encoding:
// gzip, br" names a body gzipped, then compressed with brotli).
inline std::string codedBody(std::string text, const std::vector<ContentDecoder::Coding>& codings)
{
    for (auto coding : codings)
        text = codedBody(text, coding);
    return text;
}

inline const char* codingName(ContentDecoder::Coding coding)
{
    using Coding = ContentDecoder::Coding;
    return coding == Coding::Gzip ? "gzip" : coding == Coding::Deflate ? "deflate" : "br";
}

// The Content-Encoding value naming `codings` in the order they were applied.
inline std::string codingsHeader(const std::vector<ContentDecoder::Coding>& codings)
{
    std::string header;
    for (auto coding : codings)
        header += (header.empty() ? "" : ", ") + std::string(codingName(coding));
    return header;
}

// Text that compresses about as a web page does (some threefold), `bytes` long.
inline std::string pageText(size_t bytes)
{
    std::string text;
    uint32_t state = 12345;
    while (text.size() < bytes) {
        state = state * 1103515245u + 12345u;
        text += "flight VX" + std::to_string(state % 9973) + " at FL" + std::to_string((state >> 8) % 410)
            + (state % 3 == 0 ? " climbing;\n" : " level;\n");
    }
    text.resize(bytes);
    return text;
}
