/*
 * Finds which stretches of an open file hold data, reads bytes in full at a given offset, and
 * copies a file by its data stretches alone. dataExtents() moves the descriptor's position with
 * lseek, so reads and writes pass their own offsets and do not depend on it.
 */
#include "coredata/StoreFileBytes.h"

#include <cerrno>
#include <sys/stat.h>

namespace StoreRecovery {

uint64_t fileLength(int fd)
{
    struct stat status { };
    // An empty file and a failed fstat both give 0.
    return ::fstat(fd, &status) == 0 && status.st_size > 0 ? uint64_t(status.st_size) : 0;
}

std::vector<std::pair<uint64_t, uint64_t>> dataExtents(int fd, uint64_t length)
{
    std::vector<std::pair<uint64_t, uint64_t>> extents;
    uint64_t at = 0;
    while (at < length) {
        off_t data = ::lseek(fd, off_t(at), SEEK_DATA);
        if (data < 0) {
            if (errno != ENXIO) // ENXIO: no data past `at`
                extents.push_back({ at, length - at });
            break;
        }
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        uint64_t end = hole < 0 ? length : std::min(uint64_t(hole), length);
        // Data that starts at or past `length`, as in a file that grew meanwhile, is left out.
        if (end <= uint64_t(data))
            break;
        extents.push_back({ uint64_t(data), end - uint64_t(data) });
        at = end;
    }
    return extents;
}

bool readAt(int fd, uint64_t offset, char* into, size_t size)
{
    while (size > 0) {
        ssize_t got = ::pread(fd, into, size, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        // pread answers 0 at the end of the file, so a range running past it fails.
        if (got <= 0)
            return false;
        into += got;
        offset += uint64_t(got);
        size -= size_t(got);
    }
    return true;
}

uint64_t dataLength(int fd, uint64_t end)
{
    HoleBudget budget;
    uint64_t at = 0;
    for (const auto& [offset, size] : dataExtents(fd, std::min(fileLength(fd), end))) {
        // After 4096 bytes of data, a hole of 64 KiB is within the budget's one-piece minimum and
        // is counted; one of 2 MiB is not, and the length stays 4096.
        if (offset > at && !budget.readsAsZeros(offset - at))
            break;
        budget.readData(size);
        at = offset + size;
    }
    return at;
}

bool copyFile(const std::string& from, const std::string& to)
{
    FileDescriptor source(from, O_RDONLY);
    if (source.fd < 0)
        return false;
    FileDescriptor target(to, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (target.fd < 0)
        return false;
    const uint64_t length = fileLength(source.fd);
    bool written = true;
    const Walked walked = walkData(
        source.fd, length,
        [&](uint64_t offset, std::string_view piece) {
            for (size_t done = 0; done < piece.size();) {
                ssize_t put = ::pwrite(target.fd, piece.data() + done, piece.size() - done, off_t(offset + done));
                if (put < 0 && errno == EINTR)
                    continue;
                if (put <= 0)
                    return written = false;
                done += size_t(put);
            }
            return true;
        },
        [](uint64_t, uint64_t) { return true; });
    // Nothing was written past the last data, so ftruncate gives the copy its full length. A
    // failure leaves the partial target in place.
    return written && !walked.failed && ::ftruncate(target.fd, off_t(length)) == 0;
}

} // namespace StoreRecovery
