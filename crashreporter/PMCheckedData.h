#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Bytes kept on disk with a check, so that a file damaged or cut short is refused rather than
// read as other data: "pmcheck" and a version byte (1), the payload's length (4 bytes,
// little-endian), the payload, then the CRC-32 of every byte before it (little-endian), the same
// CRC a crash log ends with. The tile cache and the update kit's state are kept this way. Any
// thread; not signal-safe (it allocates).
class PMCheckedData {
public:
    enum class Status {
        Good, // the check holds: the payload is as it was written
        Damaged, // the header is there but the length or the check does not hold
        Unchecked, // no header: written without a check, or with its header damaged
    };
    struct Unwrapped {
        Status status { Status::Unchecked };
        std::vector<uint8_t> payload; // only when Good
    };

    static constexpr size_t kHeaderSize = 12;
    static constexpr size_t kCheckSize = 4;

    static std::vector<uint8_t> wrap(std::span<const uint8_t> payload);
    static Unwrapped unwrap(std::span<const uint8_t> bytes);
};
