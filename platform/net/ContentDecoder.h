#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

struct BrotliDecoderStateStruct;
struct z_stream_s;

// Decodes a body sent with content codings (gzip, deflate or br, one or several applied in turn)
// as it arrives, into pieces of at most kPieceBytes handed out one at a time, so that what it
// holds stays bounded whatever the body inflates to: each coding library's own state and window
// (counted as the library allocates them) and a piece for each coding. Whoever takes the pieces
// may stop it between two of them (its reader is behind, or the load is gone); it goes on from
// there when given the rest of the same input, with what it had decoded but not yet handed out
// first. One thread at a time.
class ContentDecoder {
public:
    static constexpr size_t kPieceBytes = 64 * 1024;
    // The codings a transport that decodes with this asks for (an Accept-Encoding value).
    static constexpr const char* kAcceptedCodings = "gzip, deflate, br";
    // The most codings a body may name: each costs a decoder of its own with its piece and
    // window, and no server applies more than two or three.
    static constexpr size_t kMostCodings = 5;

    enum class Coding { Gzip, Deflate, Brotli };
    // The codings a Content-Encoding value names (the values of several header lines joined
    // with commas), in the order they were applied; none for a plain body ("identity" names
    // none); nullopt when one of them is a coding this does not decode, or when they are more
    // than kMostCodings.
    static std::optional<std::vector<Coding>> codingsOf(std::string_view contentEncoding);

    // A decoder for a body with `codings` applied in this order (Deflate: zlib-wrapped, or gzip).
    explicit ContentDecoder(std::vector<Coding> codings);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    struct Result {
        size_t consumed { 0 }; // bytes of the input taken
        bool stopped { false }; // the pieces' taker asked to stop
        bool failed { false }; // the input is not valid in its codings
    };
    using Taker = std::function<bool(const uint8_t*, size_t)>;
    // Decodes `input`, handing what comes of it to `take` (false from it stops the decoder).
    // A gzip or zlib stream may be followed by another (the members of one body), which is
    // decoded in turn; any other bytes after the end of a coding fail the body.
    Result decode(const uint8_t* input, size_t length, const Taker& take);
    // Whether the body is whole: every coding's stream has ended and all they decoded to has
    // been taken. A body that was cut short, or is not in its codings, is not.
    bool finished() const;

    // What the decoder holds now, and the most it has held: the coding libraries' allocations
    // and its pieces.
    size_t heldBytes() const;
    size_t mostHeldBytes() const { return m_mostHeld; }

private:
    struct Stage;
    static void* allocate(void* decoder, size_t bytes);
    static void release(void* decoder, void* block);
    // Decodes `input` with stage `k`, passing what comes of it to the stages after it.
    Result push(size_t k, const uint8_t* input, size_t length, const Taker& take);
    // Hands decoded bytes of stage `k` on: to the next stage, or to the taker after the last.
    Result pass(size_t k, const uint8_t* bytes, size_t length, const Taker& take);
    // Hands on what stage `k` decoded before a stop and has not handed on: the rest of its piece,
    // then what its library still holds.
    Result resume(size_t k, const Taker& take);

    std::vector<Stage> m_stages; // the first decodes the body as it comes (the coding applied last)
    size_t m_allocated { 0 };
    size_t m_mostHeld { 0 };
    bool m_failed { false };
};
