#include "net/ContentDecoder.h"

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace {

// Each block the coding libraries allocate carries its size before it, so that what they hold
// can be counted when they free it.
constexpr size_t kBlockHeader = alignof(std::max_align_t);

std::string trimmedLower(std::string_view text)
{
    size_t first = text.find_first_not_of(" \t");
    size_t last = text.find_last_not_of(" \t");
    std::string out(first == std::string_view::npos ? std::string_view() : text.substr(first, last - first + 1));
    for (auto& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

struct ContentDecoder::Stage {
    Coding coding;
    z_stream* zlib { nullptr };
    BrotliDecoderStateStruct* brotli { nullptr };
    std::vector<uint8_t> piece;
    // Decoded bytes the next stage has not taken yet: piece[pendingStart, pendingEnd).
    size_t pendingStart { 0 };
    size_t pendingEnd { 0 };
    // The library stopped with a full piece, so it may hold more decoded output than it wrote.
    bool holdsMore { false };
    // The stream (or its last member) has ended, and no byte has come after it.
    bool finished { false };
};

std::optional<std::vector<ContentDecoder::Coding>> ContentDecoder::codingsOf(std::string_view contentEncoding)
{
    std::vector<Coding> codings;
    while (!contentEncoding.empty()) {
        size_t comma = contentEncoding.find(',');
        std::string coding = trimmedLower(contentEncoding.substr(0, comma));
        contentEncoding = comma == std::string_view::npos ? std::string_view() : contentEncoding.substr(comma + 1);
        if (coding.empty() || coding == "identity")
            continue;
        if (codings.size() == kMostCodings)
            return std::nullopt;
        if (coding == "gzip" || coding == "x-gzip")
            codings.push_back(Coding::Gzip);
        else if (coding == "deflate")
            codings.push_back(Coding::Deflate);
        else if (coding == "br")
            codings.push_back(Coding::Brotli);
        else
            return std::nullopt;
    }
    return codings;
}

void* ContentDecoder::allocate(void* decoder, size_t bytes)
{
    auto* self = static_cast<ContentDecoder*>(decoder);
    auto* block = static_cast<uint8_t*>(std::malloc(bytes + kBlockHeader));
    if (!block)
        return nullptr;
    *reinterpret_cast<size_t*>(block) = bytes;
    self->m_allocated += bytes;
    self->m_mostHeld = std::max(self->m_mostHeld, self->heldBytes());
    return block + kBlockHeader;
}

void ContentDecoder::release(void* decoder, void* address)
{
    if (!address)
        return;
    auto* self = static_cast<ContentDecoder*>(decoder);
    auto* block = static_cast<uint8_t*>(address) - kBlockHeader;
    self->m_allocated -= *reinterpret_cast<size_t*>(block);
    std::free(block);
}

ContentDecoder::ContentDecoder(std::vector<Coding> codings)
{
    // The coding applied last is undone first.
    m_stages.reserve(codings.size());
    for (auto coding = codings.rbegin(); coding != codings.rend(); ++coding) {
        Stage& stage = m_stages.emplace_back();
        stage.coding = *coding;
        stage.piece.resize(kPieceBytes);
        if (stage.coding == Coding::Brotli) {
            stage.brotli
                = BrotliDecoderCreateInstance([](void* opaque, size_t bytes) { return allocate(opaque, bytes); },
                    [](void* opaque, void* address) { release(opaque, address); }, this);
            m_failed = m_failed || !stage.brotli;
            continue;
        }
        stage.zlib = new z_stream {};
        stage.zlib->zalloc = [](void* opaque, uInt items, uInt size) { return allocate(opaque, size_t(items) * size); };
        stage.zlib->zfree = [](void* opaque, void* address) { release(opaque, address); };
        stage.zlib->opaque = this;
        // 32 on the window's bits reads a zlib or a gzip header, whichever comes (servers send
        // both for "deflate").
        m_failed = m_failed || inflateInit2(stage.zlib, 15 + 32) != Z_OK;
    }
    m_mostHeld = std::max(m_mostHeld, heldBytes());
}

ContentDecoder::~ContentDecoder()
{
    for (auto& stage : m_stages) {
        if (stage.brotli)
            BrotliDecoderDestroyInstance(stage.brotli);
        if (stage.zlib) {
            inflateEnd(stage.zlib);
            delete stage.zlib;
        }
    }
}

size_t ContentDecoder::heldBytes() const
{
    return m_allocated + m_stages.size() * kPieceBytes;
}

bool ContentDecoder::finished() const
{
    if (m_failed)
        return false;
    return std::all_of(m_stages.begin(), m_stages.end(), [](const Stage& stage) {
        return stage.finished && stage.pendingStart == stage.pendingEnd && !stage.holdsMore;
    });
}

ContentDecoder::Result ContentDecoder::decode(const uint8_t* input, size_t length, const Taker& take)
{
    if (m_failed)
        return { 0, false, true };
    if (m_stages.empty()) {
        bool go = take(input, length);
        return { length, !go, false };
    }
    // First what was decoded before and not taken, the stages nearest the taker first: their
    // bytes came from earlier ones.
    for (size_t k = m_stages.size(); k-- > 0;) {
        Result next = resume(k, take);
        m_failed = next.failed;
        if (next.failed || next.stopped)
            return { 0, next.stopped, next.failed };
    }
    Result result = push(0, input, length, take);
    m_failed = result.failed;
    return result;
}

ContentDecoder::Result ContentDecoder::resume(size_t k, const Taker& take)
{
    Stage& stage = m_stages[k];
    if (stage.pendingEnd > stage.pendingStart) {
        Result next = pass(k, stage.piece.data() + stage.pendingStart, stage.pendingEnd - stage.pendingStart, take);
        stage.pendingStart += next.consumed;
        if (stage.pendingStart >= stage.pendingEnd)
            stage.pendingStart = stage.pendingEnd = 0;
        if (next.failed || next.stopped)
            return next;
    }
    if (!stage.holdsMore)
        return {};
    static const uint8_t kNoInput = 0;
    return push(k, &kNoInput, 0, take);
}

ContentDecoder::Result ContentDecoder::pass(size_t k, const uint8_t* bytes, size_t length, const Taker& take)
{
    if (k + 1 < m_stages.size())
        return push(k + 1, bytes, length, take);
    bool go = take(bytes, length);
    return { length, !go, false };
}

ContentDecoder::Result ContentDecoder::push(size_t k, const uint8_t* input, size_t length, const Taker& take)
{
    Stage& stage = m_stages[k];
    size_t consumed = 0;
    stage.holdsMore = false;
    for (;;) {
        if (stage.finished) {
            if (consumed == length)
                return { consumed, false, false };
            // Bytes after the end. A gzip body may be several members one after another (and
            // zlib streams may follow each other alike): the next is read as the first was, and
            // inflate refuses bytes that do not start one. Nothing may follow a brotli stream.
            if (!stage.zlib || inflateReset(stage.zlib) != Z_OK)
                return { consumed, false, true };
            stage.finished = false;
        }
        size_t made = 0;
        bool wantsInput = false;
        if (stage.zlib) {
            stage.zlib->next_in = const_cast<Bytef*>(input + consumed);
            stage.zlib->avail_in = uInt(length - consumed);
            stage.zlib->next_out = stage.piece.data();
            stage.zlib->avail_out = uInt(stage.piece.size());
            int status = ::inflate(stage.zlib, Z_NO_FLUSH);
            made = stage.piece.size() - stage.zlib->avail_out;
            consumed = length - stage.zlib->avail_in;
            if (status == Z_STREAM_END)
                stage.finished = true;
            else if (status != Z_OK && status != Z_BUF_ERROR)
                return { consumed, false, true };
            // A piece not filled means the stage wants more input; a full one may leave more
            // decoded output waiting.
            wantsInput = stage.zlib->avail_out > 0;
        } else {
            const uint8_t* nextIn = input + consumed;
            size_t availableIn = length - consumed;
            uint8_t* nextOut = stage.piece.data();
            size_t availableOut = stage.piece.size();
            auto status
                = BrotliDecoderDecompressStream(stage.brotli, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
            made = stage.piece.size() - availableOut;
            consumed = length - availableIn;
            if (status == BROTLI_DECODER_RESULT_ERROR)
                return { consumed, false, true };
            if (status == BROTLI_DECODER_RESULT_SUCCESS)
                stage.finished = true;
            wantsInput = status != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
        }
        if (made > 0) {
            Result next = pass(k, stage.piece.data(), made, take);
            if (next.failed)
                return { consumed, false, true };
            if (next.consumed < made) {
                stage.pendingStart = next.consumed;
                stage.pendingEnd = made;
            }
            if (next.stopped) {
                stage.holdsMore = !wantsInput && !stage.finished;
                return { consumed, true, false };
            }
        }
        if (!stage.finished && wantsInput)
            return { consumed, false, false };
    }
}
