#include "net/ContentDecoder.h"
#include "testing/ZlibCompressed.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using Coding = ContentDecoder::Coding;
using Codings = std::vector<Coding>;

std::string encodedBody(const std::string& text, Coding coding)
{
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

const char* codingName(Coding coding)
{
    return coding == Coding::Gzip ? "gzip" : coding == Coding::Deflate ? "deflate" : "br";
}

// Feeds `body` in pieces of `chunk` bytes as a transport would, taking the output until
// `stopEvery` pieces have come (then stopping the decoder once and going on with the rest of the
// same input, as after a hold); gives what came out.
struct DecodedBody {
    std::string text;
    size_t largestPiece { 0 };
    uint64_t total { 0 };
    bool failed { false };
};
DecodedBody decodeInPieces(
    ContentDecoder& decoder, const std::string& body, size_t chunk, int stopEvery, bool keep = true)
{
    DecodedBody out;
    int pieces = 0;
    auto take = [&](const uint8_t* bytes, size_t length) {
        if (keep)
            out.text.append(reinterpret_cast<const char*>(bytes), length);
        out.largestPiece = std::max(out.largestPiece, length);
        out.total += length;
        return stopEvery == 0 || ++pieces % stopEvery != 0;
    };
    for (size_t at = 0; at < body.size();) {
        size_t length = std::min(chunk, body.size() - at);
        auto* input = reinterpret_cast<const uint8_t*>(body.data() + at);
        size_t taken = 0;
        for (;;) {
            auto result = decoder.decode(input + taken, length - taken, take);
            if (result.failed) {
                out.failed = true;
                return out;
            }
            taken += result.consumed;
            if (!result.stopped && taken == length)
                break;
        }
        at += length;
    }
    return out;
}

TEST(ContentDecoder, NamesTheCodingsItDecodes)
{
    struct Case {
        const char* header;
        std::optional<Codings> codings;
    };
    const Case cases[] = { { "", Codings {} }, { "identity", Codings {} }, { "gzip", Codings { Coding::Gzip } },
        { " GZip ", Codings { Coding::Gzip } }, { "x-gzip", Codings { Coding::Gzip } },
        { "deflate", Codings { Coding::Deflate } }, { "br", Codings { Coding::Brotli } },
        { "gzip, br", Codings { Coding::Gzip, Coding::Brotli } }, { "gzip,identity", Codings { Coding::Gzip } },
        { "zstd", std::nullopt }, { "gzip, compress", std::nullopt } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(ContentDecoder::codingsOf(c.header), c.codings);
    }
}

// A body comes out as it went in, in any coding, fed in pieces of any size and stopped between
// pieces of output, as a transport that holds a slow reader's body back stops it.
TEST(ContentDecoder, DecodesEveryCodingWhateverThePiecesAndStops)
{
    std::string text;
    for (int i = 0; text.size() < 96 * 1024; ++i)
        text += "plane " + std::to_string(i * 7919 % 100003) + " at " + std::to_string(i % 360) + ";\n";
    // Several codings are applied in turn (a server compressing a body sent gzipped) and undone
    // in the other order.
    const Codings cases[]
        = { { Coding::Gzip }, { Coding::Deflate }, { Coding::Brotli }, { Coding::Gzip, Coding::Brotli } };
    for (const auto& codings : cases) {
        std::string body = text;
        std::string name;
        for (Coding coding : codings) {
            body = encodedBody(body, coding);
            name += std::string(codingName(coding)) + " ";
        }
        for (size_t chunk : { size_t(1), size_t(777), size_t(16384), body.size() }) {
            for (int stopEvery : { 0, 1, 3 }) {
                SCOPED_TRACE(
                    name + "in pieces of " + std::to_string(chunk) + ", stopped every " + std::to_string(stopEvery));
                if (chunk == 1 && stopEvery != 0)
                    continue; // the same as with stops, a byte at a time, but slow
                ContentDecoder decoder(codings);
                auto out = decodeInPieces(decoder, body, chunk, stopEvery);
                EXPECT_FALSE(out.failed);
                EXPECT_TRUE(out.text == text) << "decoded " << out.text.size() << " of " << text.size() << " bytes";
                EXPECT_TRUE(decoder.finished());
            }
        }
    }
}

// A body that inflates a thousandfold (32 MiB of zeros) is handed out a bounded piece at a time
// and the decoder never holds more than its library's state and window and one piece, however
// far it inflates.
TEST(ContentDecoder, ABombIsDecodedInBoundedPiecesAndMemory)
{
    const std::string zeros(size_t(32) << 20, '\0');
    struct Case {
        Coding coding;
        size_t mostHeld;
    };
    // zlib: its state and a 32 KiB window; brotli: the window the encoder asked for (4 MiB here).
    const Case cases[] = { { Coding::Gzip, 192 * 1024 }, { Coding::Deflate, 192 * 1024 },
        { Coding::Brotli, (size_t(1) << BROTLI_DEFAULT_WINDOW) + 256 * 1024 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(codingName(c.coding));
        std::string body = encodedBody(zeros, c.coding);
        EXPECT_LT(body.size(), zeros.size() / 500);
        ContentDecoder decoder(Codings { c.coding });
        auto out = decodeInPieces(decoder, body, 16384, 0, false);
        EXPECT_FALSE(out.failed);
        EXPECT_EQ(out.total, zeros.size());
        EXPECT_LE(out.largestPiece, ContentDecoder::kPieceBytes);
        EXPECT_LE(decoder.mostHeldBytes(), c.mostHeld) << "the decoder held " << decoder.mostHeldBytes() << " bytes";
    }
}

// Bytes that are not valid in the coding fail the decoder, and it stays failed.
TEST(ContentDecoder, DamagedInputFails)
{
    for (Coding coding : { Coding::Gzip, Coding::Deflate, Coding::Brotli }) {
        SCOPED_TRACE(codingName(coding));
        std::string body = encodedBody(std::string(100000, 'a'), coding);
        body[body.size() / 2] = char(body[body.size() / 2] ^ 0x5a);
        body[2] = char(body[2] ^ 0xff);
        ContentDecoder decoder(Codings { coding });
        EXPECT_TRUE(decodeInPieces(decoder, body, 512, 0).failed);
        EXPECT_TRUE(
            decoder.decode(reinterpret_cast<const uint8_t*>("x"), 1, [](const uint8_t*, size_t) { return true; })
                .failed);
    }
}

} // namespace
