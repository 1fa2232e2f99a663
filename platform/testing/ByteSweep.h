#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Damage to a stored file, one case at a time: every byte replaced in turn by 0x00, 0xFF and
// '<' or a byte drawn for its place (where they differ), and the file cut at every shorter
// length. For the sweeps that check a
// store keeps what it can read and never writes over a file it could not read whole.
namespace ByteSweep {

struct Damage {
    std::vector<uint8_t> bytes; // the damaged file
    size_t first; // the damaged range of the original: [first, last)
    size_t last;
    std::string label; // "byte 12 = 0xff", "cut at 40"

    // Whether the damage leaves the original's bytes [begin, end) as they were.
    bool spares(size_t begin, size_t end) const { return last <= begin || first >= end; }
};

struct Options {
    // Only every stride-th place and length, for a sweep that must stay quick; 1 is the whole.
    size_t stride { 1 };
    // The third replacement: '<' (what starts a tag of a text format), or for binary formats a
    // byte drawn from a fixed sequence, different at each place.
    enum class Third { Angle, Drawn } third { Third::Angle };
};

// The places and lengths of a binary file's sweep (third replacement drawn): every stride-th by
// default, so that the suite stays quick, and every one when the environment variable named
// `fullVariable` is "full".
Options sampled(size_t stride, const char* fullVariable);

void forEach(const std::vector<uint8_t>& original, const std::function<void(const Damage&)>& check);
void forEach(
    const std::vector<uint8_t>& original, const Options& options, const std::function<void(const Damage&)>& check);

// Whether the damaged file still reads whole as a property list whose top object is a
// dictionary (or, with `array`, an array): such a change (a letter of a text) loses nothing when
// the file is written over, so no copy of it is owed.
enum class Top { Dictionary, Array };
bool readsWhole(const Damage& damage, Top top = Top::Dictionary);

// Whether a file in `directory` holds exactly `bytes`: the damaged file left as it was, or its
// copy kept beside it.
bool keptInDirectory(const std::string& directory, const std::vector<uint8_t>& bytes);

// The bytes of a file; empty when it cannot be read.
std::vector<uint8_t> fileBytes(const std::string& path);
// Replaces a file's contents.
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Makes the temporary directories created while it lives (through TMPDIR, which
// TemporarySandbox follows) in memory when the system has a memory file system at /dev/shm, so
// that a sweep of thousands of atomic, flushed writes takes seconds rather than minutes. Puts
// TMPDIR back when destroyed. Create it before the sandbox it is for.
class InMemoryTemporaryDirectory {
public:
    InMemoryTemporaryDirectory();
    ~InMemoryTemporaryDirectory();
    InMemoryTemporaryDirectory(const InMemoryTemporaryDirectory&) = delete;
    InMemoryTemporaryDirectory& operator=(const InMemoryTemporaryDirectory&) = delete;

private:
    std::optional<std::string> m_previous;
    bool m_changed { false };
};

} // namespace ByteSweep
