/*
 * Makes damaged copies of a file's bytes and hands them one by one to a caller's check, with
 * helpers for judging what became of the damaged file. The sweep replaces single bytes first and
 * then cuts the file short; each case starts from a fresh copy of the original, so damage never
 * adds up. A separate guard object points TMPDIR at memory for its lifetime, which affects the
 * whole process.
 */
#include "testing/ByteSweep.h"

#include "foundation/NSPropertyListSerialization.h"
#include "testing/TestEnvironment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unistd.h>

namespace ByteSweep {

Options sampled(size_t stride, const char* fullVariable)
{
    Options options;
    options.stride = TestEnvironment::isSetTo(fullVariable, "full") ? 1 : stride;
    options.third = Options::Third::Drawn;
    return options;
}

void forEach(const std::vector<uint8_t>& original, const std::function<void(const Damage&)>& check)
{
    forEach(original, Options {}, check);
}

void forEach(
    const std::vector<uint8_t>& original, const Options& options, const std::function<void(const Damage&)>& check)
{
    // A stride of 0 would keep both loops at place 0 forever, so it counts as 1.
    size_t stride = options.stride ? options.stride : 1;
    for (size_t at = 0; at < original.size(); at += stride) {
        // A multiplicative hash of the place: the same bytes on every run.
        auto drawn = static_cast<uint8_t>((uint32_t(at) * 2654435761u) >> 24);
        // The product wraps at 32 bits and its top byte is drawn: place 0 draws 0x00, place 1
        // draws 0x9e.
        uint8_t third = options.third == Options::Third::Angle ? uint8_t('<') : drawn;
        const uint8_t replacements[] = { 0x00, 0xFF, third };
        for (size_t i = 0; i < 3; ++i) {
            uint8_t replacement = replacements[i];
            // Skips a replacement that would leave the file intact, and a third one that repeats
            // either of the first two. At place 0 the drawn 0x00 is therefore dropped.
            if (original[at] == replacement || (i == 2 && (replacement == 0x00 || replacement == 0xFF)))
                continue;
            Damage damage { original, at, at + 1, {} };
            damage.bytes[at] = replacement;
            char label[48];
            std::snprintf(label, sizeof(label), "byte %zu = 0x%02x", at, unsigned(replacement));
            damage.label = label;
            check(damage);
        }
    }
    // Starts with the empty file and stops short of the full length. Ten bytes with stride 3 are
    // cut at 0, 3, 6 and 9; the cut at 3 reports [3, 10) as damaged.
    for (size_t length = 0; length < original.size(); length += stride) {
        Damage damage { std::vector<uint8_t>(original.begin(), original.begin() + long(length)), length,
            original.size(), "cut at " + std::to_string(length) };
        check(damage);
    }
}

bool readsWhole(const Damage& damage, Top top)
{
    Value plist = NSPropertyListSerialization::propertyListWithData(
        Value::data(damage.bytes.data(), damage.bytes.size()), 0, nullptr, nullptr);
    // Only the type of the top object counts; values inside it may differ from the original's.
    return top == Top::Dictionary ? plist.isDictionary() : plist.isArray();
}

std::vector<uint8_t> fileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the function returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool keptInDirectory(const std::string& directory, const std::vector<uint8_t>& bytes)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        // Comparing sizes first avoids reading files that cannot match.
        if (entry.is_regular_file(error) && entry.file_size(error) == bytes.size() && fileBytes(entry.path()) == bytes)
            return true;
    }
    return false;
}

InMemoryTemporaryDirectory::InMemoryTemporaryDirectory()
{
    if (::access("/dev/shm", W_OK) != 0)
        return;
    // Copied into a string because setenv may invalidate the pointer getenv returned.
    if (const char* previous = std::getenv("TMPDIR"))
        m_previous = previous;
    ::setenv("TMPDIR", "/dev/shm", 1);
    m_changed = true;
}

InMemoryTemporaryDirectory::~InMemoryTemporaryDirectory()
{
    if (!m_changed)
        return;
    // A variable that was unset before is unset again rather than left empty.
    if (m_previous)
        ::setenv("TMPDIR", m_previous->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

} // namespace ByteSweep
