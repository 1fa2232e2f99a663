/*
 * Computes MD5, SHA-1 and SHA-256 digests through OpenSSL's EVP interface and renders them as
 * lower-case hexadecimal. The one-shot functions share a helper that hashes a whole buffer in one
 * call, while Digest keeps an EVP context between calls so that bytes can arrive in pieces. When
 * OpenSSL reports a failure the process aborts, so callers have no error to check.
 */
#include "foundation/CommonDigest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void digestFailed()
{
    std::fprintf(stderr, "CommonDigest: digest failed\n");
    std::abort();
}

void digest(const EVP_MD* type, const void* data, size_t length, unsigned char* md)
{
    unsigned int size = 0;
    if (EVP_Digest(data, length, md, &size, type, nullptr) != 1)
        digestFailed();
}

const EVP_MD* typeOf(CommonDigest::Algorithm algorithm)
{
    switch (algorithm) {
    case CommonDigest::Algorithm::MD5:
        return EVP_md5();
    case CommonDigest::Algorithm::SHA1:
        return EVP_sha1();
    case CommonDigest::Algorithm::SHA256:
        return EVP_sha256();
    }
    // Reached only with a value outside the enumeration, since each case above returns.
    digestFailed();
}

} // namespace

unsigned char* CC_MD5(const void* data, uint32_t length, unsigned char* md)
{
    digest(EVP_md5(), data, length, md);
    return md;
}

unsigned char* CC_SHA1(const void* data, uint32_t length, unsigned char* md)
{
    digest(EVP_sha1(), data, length, md);
    return md;
}

unsigned char* CC_SHA256(const void* data, uint32_t length, unsigned char* md)
{
    digest(EVP_sha256(), data, length, md);
    return md;
}

namespace CommonDigest {

std::string hexString(const void* data, size_t length)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::string out;
    out.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // The high half goes first: byte 0x3A gives "3", then "a".
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0xF];
    }
    return out;
}

namespace {

std::string hexDigest(Algorithm algorithm, std::string_view bytes)
{
    // Large enough for the longest EVP digest; only the algorithm's own length is rendered, so
    // SHA-1's 20 bytes give 40 characters.
    unsigned char md[EVP_MAX_MD_SIZE];
    const EVP_MD* type = typeOf(algorithm);
    digest(type, bytes.data(), bytes.size(), md);
    return hexString(md, size_t(EVP_MD_get_size(type)));
}

} // namespace

std::string md5Hex(std::string_view bytes)
{
    return hexDigest(Algorithm::MD5, bytes);
}

std::string sha1Hex(std::string_view bytes)
{
    return hexDigest(Algorithm::SHA1, bytes);
}

std::string sha256Hex(std::string_view bytes)
{
    return hexDigest(Algorithm::SHA256, bytes);
}

struct Digest::Context {
    EVP_MD_CTX* context { EVP_MD_CTX_new() };
    ~Context() { EVP_MD_CTX_free(context); }
};

Digest::Digest(Algorithm algorithm)
    : m_algorithm(algorithm)
    , m_context(std::make_unique<Context>())
{
    // EVP_MD_CTX_new() gives null when allocation fails, hence the test before the first use.
    if (!m_context->context || EVP_DigestInit_ex(m_context->context, typeOf(algorithm), nullptr) != 1)
        digestFailed();
}

// Defined here because unique_ptr needs the complete Context to delete it.
Digest::~Digest() = default;

void Digest::update(std::string_view bytes)
{
    if (EVP_DigestUpdate(m_context->context, bytes.data(), bytes.size()) != 1)
        digestFailed();
}

void Digest::updateZeros(uint64_t count)
{
    static const char kZeros[64 * 1024] = {};
    while (count > 0) {
        // For 150000 zeros the parts are 65536, 65536 and 18928.
        const size_t part = size_t(std::min<uint64_t>(count, sizeof kZeros));
        update(std::string_view(kZeros, part));
        count -= part;
    }
}

std::string Digest::finishHex()
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // A finalized context takes no more data until it is initialized again.
    if (EVP_DigestFinal_ex(m_context->context, md, &size) != 1
        || EVP_DigestInit_ex(m_context->context, typeOf(m_algorithm), nullptr) != 1)
        digestFailed();
    return hexString(md, size);
}

} // namespace CommonDigest
