#include "coredata/StoreScratch.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

// SQLite reads and writes the copy in pages of at least this many bytes, at their own places.
constexpr uint64_t kUnit = 512;

// The copy: the bytes it reads where nothing was written (none for its journal, which starts
// empty), its length, and what was written, a unit at a time.
struct Copy {
    std::shared_ptr<const StorePages::Source> bytes;
    uint64_t size { 0 };
    uint64_t readable { 0 }; // how much of `bytes` still reads: a truncation cuts it
    std::map<uint64_t, std::string> written; // by unit

    // Reads `amount` bytes at `offset`: false where they run past the copy's end (read as zeros).
    bool read(uint64_t offset, size_t amount, uint8_t* into) const
    {
        std::memset(into, 0, amount);
        if (bytes && offset < readable) {
            const size_t part = size_t(std::min<uint64_t>(amount, readable - offset));
            if (!bytes->read(offset, part, into))
                std::memset(into, 0, part);
        }
        for (auto unit = written.lower_bound(offset / kUnit);
             unit != written.end() && unit->first * kUnit < offset + amount; ++unit) {
            const uint64_t start = unit->first * kUnit;
            const uint64_t from = std::max(start, offset), to = std::min(start + kUnit, offset + amount);
            std::memcpy(into + (from - offset), unit->second.data() + (from - start), size_t(to - from));
        }
        return offset <= size && amount <= size - offset;
    }

    void write(uint64_t offset, size_t amount, const uint8_t* from)
    {
        for (uint64_t unit = offset / kUnit; unit * kUnit < offset + amount; ++unit) {
            auto found = written.find(unit);
            if (found == written.end()) {
                std::string bytes(kUnit, '\0');
                read(unit * kUnit, kUnit, reinterpret_cast<uint8_t*>(bytes.data()));
                found = written.emplace(unit, std::move(bytes)).first;
            }
            const uint64_t start = unit * kUnit;
            const uint64_t begin = std::max(start, offset), end = std::min(start + kUnit, offset + amount);
            std::memcpy(found->second.data() + (begin - start), from + (begin - offset), size_t(end - begin));
        }
        size = std::max<uint64_t>(size, offset + amount);
    }

    void truncate(uint64_t length)
    {
        size = length;
        readable = std::min(readable, length);
        written.erase(written.lower_bound((length + kUnit - 1) / kUnit), written.end());
        // The part of a unit past the end reads as zeros once the file grows again.
        auto last = written.find(length / kUnit);
        if (last != written.end())
            std::fill(last->second.begin() + long(length % kUnit), last->second.end(), '\0');
    }
};

// The copies about to be opened, by name: the connection's file takes its own.
std::mutex gMutex;
std::map<std::string, std::unique_ptr<Copy>> gWaiting;
uint64_t gNext = 0;

constexpr const char* kPrefix = "/vx-scratch/";

bool isCopyName(const char* name)
{
    return name && std::strncmp(name, kPrefix, std::strlen(kPrefix)) == 0;
}

struct CopyFile {
    sqlite3_file base;
    Copy* copy;
};

Copy& copyOf(sqlite3_file* file)
{
    return *reinterpret_cast<CopyFile*>(file)->copy;
}

int copyClose(sqlite3_file* file)
{
    delete reinterpret_cast<CopyFile*>(file)->copy;
    reinterpret_cast<CopyFile*>(file)->copy = nullptr;
    return SQLITE_OK;
}

int copyRead(sqlite3_file* file, void* into, int amount, sqlite3_int64 offset)
{
    return copyOf(file).read(uint64_t(offset), size_t(amount), static_cast<uint8_t*>(into)) ? SQLITE_OK
                                                                                            : SQLITE_IOERR_SHORT_READ;
}

int copyWrite(sqlite3_file* file, const void* from, int amount, sqlite3_int64 offset)
{
    copyOf(file).write(uint64_t(offset), size_t(amount), static_cast<const uint8_t*>(from));
    return SQLITE_OK;
}

int copyTruncate(sqlite3_file* file, sqlite3_int64 size)
{
    copyOf(file).truncate(uint64_t(size));
    return SQLITE_OK;
}

int copySync(sqlite3_file*, int)
{
    return SQLITE_OK;
}

int copyFileSize(sqlite3_file* file, sqlite3_int64* size)
{
    *size = sqlite3_int64(copyOf(file).size);
    return SQLITE_OK;
}

// One connection reads a copy: its locks need not be kept.
int copyLock(sqlite3_file*, int)
{
    return SQLITE_OK;
}

int copyCheckReservedLock(sqlite3_file*, int* reserved)
{
    *reserved = 0;
    return SQLITE_OK;
}

int copyFileControl(sqlite3_file*, int, void*)
{
    return SQLITE_NOTFOUND;
}

int copySectorSize(sqlite3_file*)
{
    return int(kUnit);
}

int copyDeviceCharacteristics(sqlite3_file*)
{
    return 0;
}

const sqlite3_io_methods kCopyMethods = {
    1,
    copyClose,
    copyRead,
    copyWrite,
    copyTruncate,
    copySync,
    copyFileSize,
    copyLock,
    copyLock,
    copyCheckReservedLock,
    copyFileControl,
    copySectorSize,
    copyDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The process's own files (a sort's temporary ones) are opened as SQLite opens them by default.
sqlite3_vfs* gDefault = nullptr;

int vfsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    if (!isCopyName(name))
        return gDefault->xOpen(gDefault, name, file, flags, outFlags);
    // The copy's journal is held in memory too, from empty; the copy is never opened in the
    // write-ahead log's mode, having no shared memory.
    std::unique_ptr<Copy> copy;
    if (!(flags & SQLITE_OPEN_MAIN_DB)) {
        if (!(flags & SQLITE_OPEN_MAIN_JOURNAL))
            return SQLITE_CANTOPEN;
        copy = std::make_unique<Copy>();
    } else {
        std::lock_guard<std::mutex> lock(gMutex);
        auto found = gWaiting.find(name);
        if (found == gWaiting.end())
            return SQLITE_CANTOPEN;
        copy = std::move(found->second);
        gWaiting.erase(found);
    }
    auto* opened = reinterpret_cast<CopyFile*>(file);
    opened->copy = copy.release();
    opened->base.pMethods = &kCopyMethods;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

int vfsAccess(sqlite3_vfs* vfs, const char* name, int flags, int* result)
{
    if (isCopyName(name)) {
        *result = 0; // a copy has no companion files
        return SQLITE_OK;
    }
    return gDefault->xAccess(vfs, name, flags, result);
}

int vfsFullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out)
{
    if (isCopyName(name)) {
        sqlite3_snprintf(size, out, "%s", name);
        return SQLITE_OK;
    }
    return gDefault->xFullPathname(vfs, name, size, out);
}

int vfsDelete(sqlite3_vfs* vfs, const char* name, int syncDirectory)
{
    return isCopyName(name) ? SQLITE_OK : gDefault->xDelete(vfs, name, syncDirectory);
}

const char* vfsName()
{
    static std::once_flag once;
    static sqlite3_vfs vfs;
    std::call_once(once, [] {
        gDefault = sqlite3_vfs_find(nullptr);
        vfs = *gDefault;
        vfs.pNext = nullptr;
        vfs.zName = "vx-scratch";
        vfs.szOsFile = std::max<int>(gDefault->szOsFile, int(sizeof(CopyFile)));
        vfs.xOpen = vfsOpen;
        vfs.xAccess = vfsAccess;
        vfs.xFullPathname = vfsFullPathname;
        vfs.xDelete = vfsDelete;
        sqlite3_vfs_register(&vfs, 0);
    });
    return vfs.zName;
}

} // namespace

namespace StoreScratch {

bool open(sqlite3** db, std::shared_ptr<const StorePages::Source> bytes)
{
    const char* vfs = vfsName();
    auto copy = std::make_unique<Copy>();
    copy->size = copy->readable = bytes->size();
    copy->bytes = std::move(bytes);
    std::string name;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        name = kPrefix + std::to_string(++gNext);
        gWaiting.emplace(name, std::move(copy));
    }
    const bool opened = sqlite3_open_v2(name.c_str(), db, SQLITE_OPEN_READWRITE, vfs) == SQLITE_OK;
    {
        // Not taken when the connection did not open its file.
        std::lock_guard<std::mutex> lock(gMutex);
        gWaiting.erase(name);
    }
    return opened;
}

} // namespace StoreScratch
