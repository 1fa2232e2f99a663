// The decoder of coded answer bodies, fed as a transport feeds it: in pieces of any size, stopped
// between pieces of output, in one to five stacked codings.
//
// The first byte chooses the way. Its top bit clear: the rest is a body as a server sent it, and
// the codings are named by the next bytes; decoded whole at once and decoded in pieces with
// stops, it gives the same bytes and ends the same way, never holds more than its bound and hands
// out no piece over 64 KiB. Its top bit set: the rest is a text the target codes itself (gzip or
// zlib members one after another for the innermost coding, then the others over the whole), then
// cuts or lengthens; a body whole decodes to the text and is finished, a body cut short is never
// finished and gives a prefix of the text, never a failure, and bytes after the end leave it
// failed or unfinished.
#include "fuzz/FuzzCheck.h"
#include "net/ContentDecoder.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using Coding = ContentDecoder::Coding;

// Output past this is not followed further (a bomb decodes in bounded pieces; the unit tests and
// benchmarks cover its length).
constexpr size_t kMostOutput = size_t(1) << 20;

struct Outcome {
    std::string text;
    bool failed { false };
    bool finished { false };
    bool cutOff { false }; // stopped following at kMostOutput
};

// Decodes `body` in pieces of `chunk` bytes (0: at once), stopping the decoder after every
// `stopEvery`-th piece of output (0: never), as a transport holding the body back for its reader.
Outcome decode(const std::vector<Coding>& codings, const std::string& body, size_t chunk, int stopEvery)
{
    ContentDecoder decoder(codings);
    Outcome out;
    int pieces = 0;
    auto take = [&](const uint8_t* bytes, size_t length) {
        fuzzCheck(length > 0 && length <= ContentDecoder::kPieceBytes, "a piece out of bounds");
        out.text.append(reinterpret_cast<const char*>(bytes), length);
        if (out.text.size() > kMostOutput) {
            out.cutOff = true;
            return false;
        }
        return stopEvery == 0 || ++pieces % stopEvery != 0;
    };
    if (chunk == 0)
        chunk = std::max<size_t>(body.size(), 1);
    for (size_t at = 0; at < body.size() && !out.cutOff && !out.failed; at += chunk) {
        size_t length = std::min(chunk, body.size() - at);
        auto* input = reinterpret_cast<const uint8_t*>(body.data() + at);
        size_t taken = 0;
        for (;;) {
            auto result = decoder.decode(input + taken, length - taken, take);
            fuzzCheck(result.consumed <= length - taken, "took more than it was given");
            taken += result.consumed;
            if (result.failed) {
                out.failed = true;
                break;
            }
            if (out.cutOff || (!result.stopped && taken == length))
                break;
        }
    }
    out.finished = decoder.finished();
    fuzzCheck(!(out.finished && out.failed), "finished and failed at once");
    // Each coding's library state and window (brotli's is 16 MiB at most) and a piece each.
    fuzzCheck(decoder.mostHeldBytes() <= codings.size() * ((size_t(17) << 20) + ContentDecoder::kPieceBytes),
        "held more than its bound");
    return out;
}

std::string zlibCoded(const std::string& text, int windowBits)
{
    z_stream stream {};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string coded(const std::string& text, Coding coding)
{
    if (coding == Coding::Gzip)
        return zlibCoded(text, 15 + 16);
    if (coding == Coding::Deflate)
        return zlibCoded(text, 15);
    std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 64, '\0');
    size_t size = out.size();
    BrotliEncoderCompress(1, 18, BROTLI_MODE_GENERIC, text.size(), reinterpret_cast<const uint8_t*>(text.data()), &size,
        reinterpret_cast<uint8_t*>(out.data()));
    out.resize(size);
    return out;
}

// Reads the input a byte at a time; zero once it runs out.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at { 0 };
    uint8_t next() { return at < size ? data[at++] : 0; }
    std::string rest()
    {
        return std::string(reinterpret_cast<const char*>(data + std::min(at, size)), size - std::min(at, size));
    }
};

// The codings a byte names: one to six, two bits each from the following bytes, read through
// the header parser as a Content-Encoding value (six are refused).
std::optional<std::vector<Coding>> codingsFrom(Reader& in)
{
    int count = 1 + in.next() % 6;
    std::string header;
    for (int i = 0; i < count; ++i) {
        int pick = in.next() % 4;
        const char* name = pick == 0 ? "gzip" : pick == 1 ? "deflate" : pick == 2 ? "br" : "x-gzip";
        header += (header.empty() ? "" : ", ") + std::string(name);
    }
    auto codings = ContentDecoder::codingsOf(header);
    fuzzCheck(codings.has_value() == (count <= int(ContentDecoder::kMostCodings)), "the count of codings not judged");
    return codings;
}

void decodeAsSent(Reader& in)
{
    auto codings = codingsFrom(in);
    size_t chunk = 1 + in.next() * 67;
    int stopEvery = in.next() % 4;
    std::string body = in.rest();
    if (!codings)
        return;
    Outcome whole = decode(*codings, body, 0, 0);
    Outcome pieces = decode(*codings, body, chunk, stopEvery);
    if (whole.cutOff || pieces.cutOff)
        return;
    // A failure may be found after more or less output, depending on where the pieces fall; a
    // body that does not fail decodes the same however it comes.
    fuzzCheck(whole.failed == pieces.failed, "failed in pieces but not at once, or the other way");
    if (!whole.failed) {
        fuzzCheck(whole.text == pieces.text, "decoded differently in pieces");
        fuzzCheck(whole.finished == pieces.finished, "finished in pieces but not at once, or the other way");
    }
}

void decodeWhatWasCoded(Reader& in)
{
    auto codings = codingsFrom(in);
    int members = 1 + in.next() % 3;
    uint8_t endByte = in.next();
    size_t chunk = 1 + in.next() * 67;
    int stopEvery = in.next() % 4;
    std::string text = in.rest().substr(0, 8192);
    if (!codings || codings->empty())
        return;
    // The innermost coding over each member, when it may have several.
    std::string body;
    Coding inner = codings->front();
    if (inner == Coding::Brotli)
        members = 1;
    size_t from = 0;
    for (int m = 0; m < members; ++m) {
        size_t to = m + 1 == members ? text.size() : text.size() * size_t(m + 1) / size_t(members);
        body += coded(text.substr(from, to - from), inner);
        from = to;
    }
    for (size_t i = 1; i < codings->size(); ++i)
        body = coded(body, (*codings)[i]);

    Outcome whole = decode(*codings, body, chunk, stopEvery);
    if (whole.cutOff)
        return;
    fuzzCheck(!whole.failed && whole.finished && whole.text == text, "a whole body did not decode to its text");

    // Cut short: a prefix of the text, never a failure, finished only at the end of a member of
    // the one coding.
    size_t cut = body.size() * endByte / 256;
    Outcome shorter = decode(*codings, body.substr(0, cut), chunk, stopEvery);
    fuzzCheck(!shorter.failed, "a body cut short failed");
    fuzzCheck(text.compare(0, shorter.text.size(), shorter.text) == 0, "a body cut short gave other text");
    fuzzCheck(!shorter.finished || (codings->size() == 1 && members > 1), "a body cut short was finished");

    // Bytes after the end: failed or unfinished, never finished.
    std::string longer = body + char(endByte) + std::string(endByte % 3, char(endByte ^ 0x55));
    Outcome after = decode(*codings, longer, chunk, stopEvery);
    fuzzCheck(!after.finished, "bytes after the end of a body went unnoticed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    Reader in { data, size };
    uint8_t mode = in.next();
    if (mode & 0x80)
        decodeWhatWasCoded(in);
    else
        decodeAsSent(in);
    return 0;
}
