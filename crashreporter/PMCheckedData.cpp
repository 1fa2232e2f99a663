/*
 * Frames a payload with a header and a trailing CRC, and takes the frame apart again only if each
 * check holds. wrap and unwrap share the byte offsets and the little-endian word helpers, so a
 * layout change must be made in both.
 */
#include "crashreporter/PMCheckedData.h"

#include "crashreporter/PMCrashLogWriter.h"

#include <cstring>

namespace {

constexpr char kCheckedMagic[7] = { 'p', 'm', 'c', 'h', 'e', 'c', 'k' };
constexpr uint8_t kCheckedVersion = 1;

void putCheckedWord(uint8_t* out, uint32_t value)
{
    // Low byte first whatever the host order: 300 (0x12C) is stored as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint32_t checkedWordAt(std::span<const uint8_t> bytes, size_t offset)
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16
        | uint32_t(bytes[offset + 3]) << 24;
}

} // namespace

std::vector<uint8_t> PMCheckedData::wrap(std::span<const uint8_t> payload)
{
    std::vector<uint8_t> out(kHeaderSize + payload.size() + kCheckSize);
    std::memcpy(out.data(), kCheckedMagic, sizeof(kCheckedMagic));
    out[7] = kCheckedVersion;
    putCheckedWord(out.data() + 8, uint32_t(payload.size()));
    if (!payload.empty())
        std::memcpy(out.data() + kHeaderSize, payload.data(), payload.size());
    // The CRC covers the header too, so a changed length or version byte also fails the check.
    size_t checked = kHeaderSize + payload.size();
    putCheckedWord(out.data() + checked, pmcrash_crc32(0, out.data(), checked));
    return out;
}

PMCheckedData::Unwrapped PMCheckedData::unwrap(std::span<const uint8_t> bytes)
{
    Unwrapped result;
    if (bytes.size() < sizeof(kCheckedMagic) || std::memcmp(bytes.data(), kCheckedMagic, sizeof(kCheckedMagic)) != 0)
        return result;
    // The magic matched, so each early return from here on reports Damaged with an empty payload.
    result.status = Status::Damaged;
    // The length is checked before the CRC, so a file cut short is refused whatever its last
    // four bytes happen to be.
    if (bytes.size() < kHeaderSize + kCheckSize || bytes[7] != kCheckedVersion)
        return result;
    uint32_t length = checkedWordAt(bytes, 8);
    // The size test above keeps this subtraction from wrapping. A 5-byte payload needs exactly 12
    // + 5 + 4 = 21 bytes; extra trailing bytes are refused as well.
    if (bytes.size() - kHeaderSize - kCheckSize != length)
        return result;
    size_t checked = kHeaderSize + length;
    if (pmcrash_crc32(0, bytes.data(), checked) != checkedWordAt(bytes, checked))
        return result;
    result.status = Status::Good;
    result.payload.assign(bytes.begin() + kHeaderSize, bytes.begin() + checked);
    return result;
}
