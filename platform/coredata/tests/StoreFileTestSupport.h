#pragma once

#include "coredata/tests/CoreDataTestSupport.h"
#include "testing/ByteSweep.h"
#include "testing/TemporarySandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

// Helpers the store's tests share for making, reading and damaging store files.

inline std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The files in `directory` whose names hold ".unreadable-": damaged stores set aside.
inline std::vector<std::string> keptFiles(const std::string& directory)
{
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (entry.path().filename().string().find(".unreadable-") != std::string::npos)
            kept.push_back(entry.path().string());
    }
    std::sort(kept.begin(), kept.end());
    return kept;
}

// A new folder `name` in the sandbox, for one case's store, and the path of the store file in it.
inline std::pair<std::string, std::string> storeFolder(const TemporarySandbox& sandbox, const std::string& name)
{
    std::string directory = sandbox.path(name);
    std::filesystem::create_directories(directory);
    return { directory, directory + "/Volantrix.sqlite" };
}

// The file's bytes with `from` replaced by `to` (of the same length) at its only place.
inline std::vector<uint8_t> withReplaced(std::vector<uint8_t> bytes, const std::string& from, const std::string& to)
{
    auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    EXPECT_NE(at, bytes.end()) << from;
    if (at == bytes.end())
        return bytes;
    EXPECT_EQ(std::search(at + 1, bytes.end(), from.begin(), from.end()), bytes.end()) << from << " is not unique";
    std::copy(to.begin(), to.end(), at);
    return bytes;
}

// The eight bytes a record stores a real number as: its bits, the most significant first.
inline std::vector<uint8_t> storedBytesOf(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::vector<uint8_t> out;
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(uint8_t(bits >> shift));
    return out;
}

// The bytes the calling thread has read through system calls so far, as the kernel counts them.
inline uint64_t bytesReadByThisThread()
{
    std::FILE* io = std::fopen("/proc/thread-self/io", "r");
    if (!io)
        return 0;
    unsigned long long read = 0;
    char line[128];
    while (std::fgets(line, sizeof line, io)) {
        if (std::sscanf(line, "rchar: %llu", &read) == 1)
            break;
    }
    std::fclose(io);
    return read;
}

// The first bookmark's latitude as saveTwoBookmarks saves it.
inline constexpr double kFirstBookmarkLatitude = 11.125;

// Saves a store at `path` with two bookmarks, "row 0" at kFirstBookmarkLatitude and "row 1", then
// replaces that latitude's bytes in the file with those of `latitude`. Answers the file's bytes,
// none when it could not be made.
inline std::vector<uint8_t> saveTwoBookmarks(const std::string& path, double latitude)
{
    {
        auto stack = Stack::open(path);
        if (!stack.store)
            return {};
        insert(stack.context, "KESTBookmark",
            { { "bookmarkName", Value("row 0") }, { "bookmarkLat", Value(kFirstBookmarkLatitude) } });
        insert(stack.context, "KESTBookmark", { { "bookmarkName", Value("row 1") } });
        if (!stack.context->save(nullptr))
            return {};
    }
    auto bytes = ByteSweep::fileBytes(path);
    auto saved = storedBytesOf(kFirstBookmarkLatitude), damaged = storedBytesOf(latitude);
    auto at = std::search(bytes.begin(), bytes.end(), saved.begin(), saved.end());
    if (at == bytes.end())
        return {};
    std::copy(damaged.begin(), damaged.end(), at);
    ByteSweep::writeFileBytes(path, bytes);
    return bytes;
}

// `size` bytes of the file at `path` from `offset`; fewer where it ends before.
inline std::vector<uint8_t> fileBytesAt(const std::string& path, uint64_t offset, size_t size)
{
    std::vector<uint8_t> bytes(size);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return {};
    size_t got = ::fseeko(file, off_t(offset), SEEK_SET) == 0 ? std::fread(bytes.data(), 1, size, file) : 0;
    std::fclose(file);
    bytes.resize(got);
    return bytes;
}

// Writes `bytes` into the file at `path` at `offset`, the file running on past them as it did.
inline bool writeFileBytesAt(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file)
        return false;
    bool written = ::fseeko(file, off_t(offset), SEEK_SET) == 0
        && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}
