/*
 * Compresses a string with one deflate call, into a buffer sized beforehand to take the whole
 * stream.
 */
#include "testing/ZlibCompressed.h"

#include <zlib.h>

std::string zlibCompressed(const std::string& text, int windowBits)
{
    z_stream stream {};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // A gzip header and trailer beyond zlib's bound for the data.
    std::string out(compressBound(uLong(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    // total_out counts the bytes written, so the unused tail of the buffer is cut off.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}
