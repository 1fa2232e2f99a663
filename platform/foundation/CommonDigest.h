#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Message digests of byte buffers (OpenSSL underneath). Any thread.
inline constexpr size_t CC_MD5_DIGEST_LENGTH = 16;
inline constexpr size_t CC_SHA1_DIGEST_LENGTH = 20;
inline constexpr size_t CC_SHA256_DIGEST_LENGTH = 32;

// Each writes the digest to `md` (which must hold the digest's length) and returns `md`.
unsigned char* CC_MD5(const void* data, uint32_t length, unsigned char* md);
unsigned char* CC_SHA1(const void* data, uint32_t length, unsigned char* md);
unsigned char* CC_SHA256(const void* data, uint32_t length, unsigned char* md);

namespace CommonDigest {

// Lower-case hexadecimal digests of a text's bytes.
std::string md5Hex(std::string_view bytes);
std::string sha1Hex(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);
// Lower-case hexadecimal of any bytes.
std::string hexString(const void* bytes, size_t length);

enum class Algorithm { MD5, SHA1, SHA256 };

// A digest taken a piece at a time, for bytes too many to hold at once (a file read in pieces):
// the pieces given to update() in order give the digest their joined bytes would. One owner at
// a time, on any thread.
class Digest {
public:
    explicit Digest(Algorithm);
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void update(std::string_view bytes);
    // `count` zero bytes, given a block at a time.
    void updateZeros(uint64_t count);
    // The lower-case hexadecimal digest of every byte given; the digest then starts anew.
    std::string finishHex();

private:
    struct Context;
    Algorithm m_algorithm;
    std::unique_ptr<Context> m_context;
};

} // namespace CommonDigest
