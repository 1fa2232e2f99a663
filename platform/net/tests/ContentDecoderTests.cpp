#include "net/ContentDecoder.h"
#include "net/tests/CodedBodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using Coding = ContentDecoder::Coding;
using Codings = std::vector<Coding>;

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
        { "zstd", std::nullopt }, { "gzip, compress", std::nullopt },
        // At most a handful: each coding costs a decoder of its own, a piece and a window.
        { "br, br, br, br, br", Codings(5, Coding::Brotli) },
        { "gzip, identity, gzip, gzip, gzip, gzip", Codings(5, Coding::Gzip) },
        { "gzip, gzip, gzip, gzip, gzip, gzip", std::nullopt }, { "deflate,br,gzip,br,gzip,deflate", std::nullopt } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_EQ(ContentDecoder::codingsOf(c.header), c.codings);
    }
    std::string many = "gzip";
    for (int i = 1; i < 2000; ++i)
        many += ", gzip";
    EXPECT_EQ(ContentDecoder::codingsOf(many), std::nullopt);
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
    const Codings cases[] = { { Coding::Gzip }, { Coding::Deflate }, { Coding::Brotli },
        { Coding::Gzip, Coding::Brotli }, { Coding::Brotli, Coding::Gzip }, { Coding::Brotli, Coding::Brotli } };
    for (const auto& codings : cases) {
        std::string body = text;
        std::string name;
        for (Coding coding : codings) {
            body = codedBody(body, coding);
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
        std::string body = codedBody(zeros, c.coding);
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
        std::string body = codedBody(std::string(100000, 'a'), coding);
        body[body.size() / 2] = char(body[body.size() / 2] ^ 0x5a);
        body[2] = char(body[2] ^ 0xff);
        ContentDecoder decoder(Codings { coding });
        EXPECT_TRUE(decodeInPieces(decoder, body, 512, 0).failed);
        EXPECT_TRUE(
            decoder.decode(reinterpret_cast<const uint8_t*>("x"), 1, [](const uint8_t*, size_t) { return true; })
                .failed);
    }
}

// A gzip body may be several members one after another (a server that compresses each part of an
// answer as it goes): every member is decoded, whatever the pieces and stops, in a coding stacked
// on another too.
TEST(ContentDecoder, DecodesEveryMemberOfABody)
{
    const std::string first = pageText(2000);
    const std::string second = pageText(3000);
    const std::string third(70000, 'z');
    struct Case {
        const char* name;
        std::string body;
        Codings codings;
        std::string text;
    };
    const Case cases[] = {
        { "two gzip members", codedBody(first, Coding::Gzip) + codedBody(second, Coding::Gzip), { Coding::Gzip },
            first + second },
        { "three gzip members",
            codedBody(first, Coding::Gzip) + codedBody(third, Coding::Gzip) + codedBody(second, Coding::Gzip),
            { Coding::Gzip }, first + third + second },
        { "two zlib streams", codedBody(first, Coding::Deflate) + codedBody(second, Coding::Deflate),
            { Coding::Deflate }, first + second },
        { "two gzip members under br",
            codedBody(codedBody(first, Coding::Gzip) + codedBody(third, Coding::Gzip), Coding::Brotli),
            { Coding::Gzip, Coding::Brotli }, first + third },
    };
    for (const auto& c : cases) {
        for (size_t chunk : { size_t(1), size_t(777), c.body.size() }) {
            for (int stopEvery : { 0, 1 }) {
                SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(chunk) + ", stopped every "
                    + std::to_string(stopEvery));
                ContentDecoder decoder(c.codings);
                auto out = decodeInPieces(decoder, c.body, chunk, stopEvery);
                EXPECT_FALSE(out.failed);
                EXPECT_TRUE(out.text == c.text) << "decoded " << out.text.size() << " of " << c.text.size() << " bytes";
                EXPECT_TRUE(decoder.finished());
            }
        }
    }
}

// A body is finished only once every one of its codings has ended and all it decoded to has been
// taken: a body cut anywhere short of its end is not, whichever coding the cut leaves open (the
// outer one, or an inner one under an outer that ended), and neither are bytes that are not the
// coding at all.
TEST(ContentDecoder, ABodyCutShortIsNotFinished)
{
    const std::string text = pageText(65546);
    struct Case {
        const char* name;
        std::string body;
        Codings codings;
    };
    const std::string brotliOfText = codedBody(text, Coding::Brotli);
    const Case cases[] = {
        { "gzip", codedBody(text, Coding::Gzip), { Coding::Gzip } },
        { "deflate", codedBody(text, Coding::Deflate), { Coding::Deflate } },
        { "br", brotliOfText, { Coding::Brotli } },
        { "gzip, br", codedBody(text, { Coding::Gzip, Coding::Brotli }), { Coding::Gzip, Coding::Brotli } },
        // The outer gzip ends; the br inside it does not.
        { "br cut inside a whole gzip", codedBody(brotliOfText.substr(0, brotliOfText.size() / 2), Coding::Gzip),
            { Coding::Brotli, Coding::Gzip } },
        { "a gzip member cut after a whole one",
            codedBody(text, Coding::Gzip) + codedBody(text, Coding::Gzip).substr(0, 40), { Coding::Gzip } },
        { "four bytes that are not brotli, five br codings", "abcd", Codings(5, Coding::Brotli) },
    };
    for (const auto& c : cases) {
        bool cutAnywhere = c.body.size() > 100;
        for (size_t cut : { size_t(0), size_t(1), c.body.size() / 2, c.body.size() - 1, c.body.size() }) {
            if (!cutAnywhere && cut != c.body.size())
                continue;
            SCOPED_TRACE(
                std::string(c.name) + " cut at " + std::to_string(cut) + " of " + std::to_string(c.body.size()));
            ContentDecoder decoder(c.codings);
            auto out = decodeInPieces(decoder, c.body.substr(0, cut), 4096, 1);
            bool whole = cutAnywhere && cut == c.body.size() && std::string(c.name).find("cut") == std::string::npos;
            EXPECT_EQ(decoder.finished(), whole) << "decoded " << out.text.size() << " bytes";
            if (whole) {
                EXPECT_TRUE(out.text == text) << "decoded " << out.text.size() << " of " << text.size() << " bytes";
            }
        }
    }
}

// Bytes after the end of a body's coding (that do not start another gzip member) are not part of
// it, and nothing says what they are: the body fails rather than dropping them or passing them
// on as decoded text, in an inner coding as in the outer one. A byte that could still start a
// zlib or gzip header leaves the body unfinished, which fails its load all the same.
TEST(ContentDecoder, BytesAfterTheEndOfACodingFail)
{
    const std::string text = pageText(5000);
    struct Case {
        const char* name;
        std::string body;
        Codings codings;
    };
    const Case cases[] = {
        { "gzip then text", codedBody(text, Coding::Gzip) + "trailing text", { Coding::Gzip } },
        { "gzip then zeros", codedBody(text, Coding::Gzip) + std::string(8, '\0'), { Coding::Gzip } },
        { "deflate then a byte", codedBody(text, Coding::Deflate) + "x", { Coding::Deflate } },
        { "br then a byte", codedBody(text, Coding::Brotli) + "x", { Coding::Brotli } },
        { "br then a second br", codedBody(text, Coding::Brotli) + codedBody(text, Coding::Brotli),
            { Coding::Brotli } },
        { "gzip then text, under br", codedBody(codedBody(text, Coding::Gzip) + "tail", Coding::Brotli),
            { Coding::Gzip, Coding::Brotli } },
    };
    for (const auto& c : cases) {
        for (size_t chunk : { size_t(1), size_t(777), c.body.size() }) {
            SCOPED_TRACE(std::string(c.name) + " in pieces of " + std::to_string(chunk));
            ContentDecoder decoder(c.codings);
            auto out = decodeInPieces(decoder, c.body, chunk, 0);
            EXPECT_TRUE(out.failed || c.body.back() == 'x') << "decoded " << out.text.size() << " bytes";
            EXPECT_FALSE(decoder.finished());
        }
    }
}

} // namespace
