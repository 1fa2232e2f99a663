#pragma once

#include "coredata/StorePages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

// How the recovery reads and copies store files: their data a piece at a time, never the holes
// among it or the zeros past it that a rollback can leave (terabytes that take no disk). Any
// thread.
namespace StoreRecovery {

// A file open for reading or writing, closed when done.
struct FileDescriptor {
    int fd { -1 };
    FileDescriptor(const std::string& path, int flags, mode_t mode = 0)
        : fd(::open(path.c_str(), flags | O_CLOEXEC, mode))
    {
    }
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
};

uint64_t fileLength(int fd);

// The stretches of the open file (`length` bytes long) that hold data, in order, as (offset,
// length). The rest are holes: they read as zeros and take no disk. A rollback can leave a store
// file terabytes long that way, its data at the start. Where the file system cannot tell holes
// apart, the whole file is data.
std::vector<std::pair<uint64_t, uint64_t>> dataExtents(int fd, uint64_t length);

// Reads `size` bytes at `offset` into `into`; answers whether they all read.
bool readAt(int fd, uint64_t offset, char* into, size_t size);

// How a file's data is read a piece at a time: no piece longer than this is held.
constexpr size_t kPiece = size_t(1) << 20;

// Whether a hole among a file's data is read as zeros: while the zeros so read stay within the
// data read before them, or a piece where that is less. A longer one (a page a rollback wrote
// back terabytes past the rest, its journal's page numbers damaged) is stepped over, where
// reading it would take the memory or the time of its length.
class HoleBudget {
public:
    void readData(uint64_t size) { m_data += size; }
    bool readsAsZeros(uint64_t hole)
    {
        if (m_zeros + hole > std::max<uint64_t>(m_data, kPiece))
            return false;
        m_zeros += hole;
        return true;
    }

private:
    uint64_t m_data { 0 };
    uint64_t m_zeros { 0 };
};

// How far walkData went: to the end of the last data before the end it was given, or where it
// was stopped, or where a read failed (`failed`).
struct Walked {
    uint64_t reached { 0 };
    bool failed { false };
};

// Walks the open file's data from its start up to `end`, in order: `piece(offset, bytes)` for
// each piece of its data, at most kPiece long, and `hole(offset, length)` for each hole before
// a run of data (the zeros past the last data are no hole among it); each answers whether to go
// on.
template <typename Piece, typename Hole> Walked walkData(int fd, uint64_t end, Piece&& piece, Hole&& hole)
{
    uint64_t at = 0;
    std::vector<char> chunk;
    for (const auto& [offset, size] : dataExtents(fd, end)) {
        if (offset > at && !hole(at, offset - at))
            return { at, false };
        for (uint64_t done = 0; done < size;) {
            const size_t part = size_t(std::min<uint64_t>(kPiece, size - done));
            chunk.resize(part);
            if (!readAt(fd, offset + done, chunk.data(), part))
                return { offset + done, true };
            done += part;
            if (!piece(offset + done - part, std::string_view(chunk.data(), part)))
                return { offset + done, false };
        }
        at = offset + size;
    }
    return { at, false };
}

// How long a store file's bytes read (FileBytes): from its start to the end of its data, but no
// further than `end`, the holes among them read as zeros as far as a HoleBudget allows; a hole
// too long for it ends them, as the zeros past the last data do.
uint64_t dataLength(int fd, uint64_t end);

// A store file's bytes as the recovery reads them, a piece at a time as they are asked for and
// none held: those dataLength gives (none when the file does not open) and `zeros` more of the
// file's length past them, which read as the zeros they are; with mended bytes (`patch`) in place
// of the file's. Copies read the same open file.
class FileBytes final : public StorePages::Source {
public:
    explicit FileBytes(const std::string& path, uint64_t end = UINT64_MAX, uint64_t zeros = 0)
        : m_file(std::make_shared<FileDescriptor>(path, O_RDONLY))
    {
        if (m_file->fd < 0)
            return;
        const uint64_t length = std::min(fileLength(m_file->fd), end);
        m_size = dataLength(m_file->fd, length);
        m_size += std::min(zeros, length - m_size);
    }

    uint64_t size() const override { return m_size; }

    bool read(uint64_t offset, size_t size, uint8_t* into) const override
    {
        if (offset > m_size || size > m_size - offset
            || !readAt(m_file->fd, offset, reinterpret_cast<char*>(into), size))
            return false;
        if (m_putBack && !m_putBack->read(offset, size, into))
            return false;
        for (const auto& [at, bytes] : m_patches) {
            const uint64_t from = std::max(at, offset), to = std::min(at + bytes.size(), offset + size);
            if (from < to)
                std::memcpy(into + (from - offset), bytes.data() + (from - at), size_t(to - from));
        }
        return true;
    }

    // Reads `bytes` at `offset` in place of the file's, over those patched before.
    void patch(uint64_t offset, std::string bytes) { m_patches.emplace_back(offset, std::move(bytes)); }
    // Reads the pages of `pageSize` bytes that `pages` names (by number, from 1) from `journal`,
    // where each one's contents start at the offset given, in place of the file's, under those
    // patched: a rollback's pages, read as they are asked for, none held.
    void putBack(std::shared_ptr<const StorePages::Source> journal, std::map<uint32_t, uint64_t> pages, size_t pageSize)
    {
        m_putBack = std::make_shared<const PutBack>(PutBack { std::move(journal), std::move(pages), pageSize });
    }
    // Ends the bytes at `size`, where they run on past it.
    void cutTo(uint64_t size) { m_size = std::min(m_size, size); }

private:
    struct PutBack {
        std::shared_ptr<const StorePages::Source> journal;
        std::map<uint32_t, uint64_t> pages;
        size_t pageSize { 0 };
        bool read(uint64_t offset, size_t size, uint8_t* into) const
        {
            if (pageSize == 0 || size == 0)
                return true;
            const uint64_t last = (offset + size - 1) / pageSize + 1;
            for (auto page = pages.lower_bound(uint32_t(std::min<uint64_t>(offset / pageSize + 1, UINT32_MAX)));
                 page != pages.end() && page->first <= last; ++page) {
                const uint64_t start = uint64_t(page->first - 1) * pageSize;
                const uint64_t from = std::max(start, offset), to = std::min(start + pageSize, offset + size);
                if (from < to
                    && !journal->read(page->second + (from - start), size_t(to - from), into + (from - offset)))
                    return false;
            }
            return true;
        }
    };
    std::shared_ptr<const FileDescriptor> m_file;
    std::shared_ptr<const PutBack> m_putBack;
    uint64_t m_size { 0 };
    std::vector<std::pair<uint64_t, std::string>> m_patches;
};

// Copies the file `from` to `to` as it is, its holes left holes: only its data is read and
// written, a piece at a time.
bool copyFile(const std::string& from, const std::string& to);

} // namespace StoreRecovery
