#include "foundation/NSDataFile.h"

#include "foundation/NSFileManager.h"
#include "foundation/NSFileManagerErrors.h"
#include "foundation/NSString.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

using FileErrors::Operation;

struct FileDescriptor {
    int fd { -1 };
    explicit FileDescriptor(int f)
        : fd(f)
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

bool writeAll(int fd, const uint8_t* bytes, size_t length)
{
    while (length > 0) {
        ssize_t n = ::write(fd, bytes, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

std::string directoryOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// An atomic write goes through a temporary file beside the target, named after it with this and
// six characters of mkstemp's, which its writer holds locked (flock) from the moment it exists
// until it is renamed or removed. A writer killed in between leaves the file behind, unlocked.
constexpr const char* kTemporaryInfix = ".vxtmp.";
constexpr size_t kTemporarySuffixLength = 6;

bool isTemporaryName(const char* name)
{
    size_t length = std::strlen(name);
    size_t infix = std::strlen(kTemporaryInfix);
    return length > infix + kTemporarySuffixLength
        && std::strncmp(name + length - kTemporarySuffixLength - infix, kTemporaryInfix, infix) == 0;
}

// What the last listing of a folder found: the folder's modification time before it, and the
// temporary files it left there (other files' and ones still being written). Until the folder
// changes, a file with none of its own among them has nothing to remove, and is used without
// listing the folder again: the disk cache keeps thousands of files in one folder, and listing
// it on every read cost milliseconds.
struct FolderListing {
    dev_t device;
    ino_t inode;
    struct timespec modified;
    std::vector<std::string> temporaries;
};
std::mutex gListingsLock;
std::unordered_map<std::string, FolderListing> gListings;
constexpr size_t kMostListingsKept = 256;

bool unchanged(const FolderListing& listing, const struct stat& folder)
{
    return listing.device == folder.st_dev && listing.inode == folder.st_ino
        && listing.modified.tv_sec == folder.st_mtim.tv_sec && listing.modified.tv_nsec == folder.st_mtim.tv_nsec;
}

// Removes the temporary files that writers of `path` which are no longer writing left beside it.
// One that another writer (in this process or another) holds locked is being written and stays.
// A lock is per open file: this process's own writers' locks hold against it too.
void removeStaleTemporaryFiles(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string prefix = name + kTemporaryInfix;
    std::string directory = directoryOf(path);
    auto isOwn = [&](const std::string& candidate) {
        return candidate.size() == prefix.size() + kTemporarySuffixLength
            && candidate.compare(0, prefix.size(), prefix) == 0;
    };

    struct stat folder;
    if (::stat(directory.c_str(), &folder) != 0)
        return;
    {
        std::lock_guard<std::mutex> hold(gListingsLock);
        auto found = gListings.find(directory);
        if (found != gListings.end() && unchanged(found->second, folder)
            && std::none_of(found->second.temporaries.begin(), found->second.temporaries.end(), isOwn))
            return;
    }
    // A change made later in the same tick of the clock file times are taken from would leave
    // the folder's time as it is: a listing is remembered only once that tick has passed.
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    bool settled = now.tv_sec > folder.st_mtim.tv_sec
        || (now.tv_sec == folder.st_mtim.tv_sec && now.tv_nsec > folder.st_mtim.tv_nsec);

    DIR* listing = ::opendir(directory.c_str());
    if (!listing)
        return;
    bool removed = false;
    std::vector<std::string> left;
    while (dirent* entry = ::readdir(listing)) {
        const char* candidate = entry->d_name;
        if (!isTemporaryName(candidate))
            continue;
        if (!isOwn(candidate)) {
            left.emplace_back(candidate);
            continue;
        }
        std::string stale = directory + "/" + candidate;
        FileDescriptor file(::open(stale.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.fd < 0)
            continue;
        struct stat st;
        if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
            left.emplace_back(candidate);
            continue;
        }
        if (::unlink(stale.c_str()) == 0)
            removed = true;
        else
            left.emplace_back(candidate);
    }
    ::closedir(listing);

    // A removal changed the folder: the next use lists it again and remembers that listing.
    std::lock_guard<std::mutex> hold(gListingsLock);
    if (removed || !settled) {
        gListings.erase(directory);
        return;
    }
    if (gListings.size() >= kMostListingsKept)
        gListings.clear();
    gListings[directory] = FolderListing { folder.st_dev, folder.st_ino, folder.st_mtim, std::move(left) };
}

// Makes and locks a new temporary file for `path`; its name is left in `temporary`. A clean-up
// can remove the file between its making and its locking: then another is made.
int makeTemporaryFile(const std::string& path, std::string& temporary)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = path + kTemporaryInfix + std::string(kTemporarySuffixLength, 'X');
        int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat st;
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0)
            return fd;
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// `permissions`, when given, are the new file's mode from the start (an atomic write only).
bool writeBytes(const uint8_t* bytes, size_t length, const std::string& path, uint32_t options, Ref<NSError>* error,
    std::optional<mode_t> permissions = std::nullopt)
{
    bool atomic = options & NSData::NSDataWritingAtomic;
    bool exclusive = options & NSData::NSDataWritingWithoutOverwriting;
    if (path.empty())
        return FileErrors::fail(error, FileErrors::make(NSFileWriteInvalidFileNameError, 0, path));
    removeStaleTemporaryFiles(path);

    if (!atomic) {
        int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (exclusive ? O_EXCL : 0);
        FileDescriptor file(::open(path.c_str(), flags, 0666));
        if (file.fd < 0)
            return FileErrors::fail(error, FileErrors::make(errno, Operation::Write, path));
        if (!writeAll(file.fd, bytes, length))
            return FileErrors::fail(error, FileErrors::make(errno, Operation::Write, path));
        if (::close(file.fd) != 0) {
            file.fd = -1;
            return FileErrors::fail(error, FileErrors::make(errno, Operation::Write, path));
        }
        file.fd = -1;
        return true;
    }

    if (exclusive) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0)
            return FileErrors::fail(error, FileErrors::make(EEXIST, Operation::Write, path));
    }
    std::string temporary;
    FileDescriptor file(makeTemporaryFile(path, temporary));
    if (file.fd < 0)
        return FileErrors::fail(error, FileErrors::make(errno, Operation::Write, path));
    // The lock stays until the file has its final name: a second descriptor of the same open
    // file keeps it after the first is closed.
    FileDescriptor lock(::dup(file.fd));
    auto discard = [&](int err) {
        ::unlink(temporary.c_str());
        return FileErrors::fail(error, FileErrors::make(err, Operation::Write, path));
    };
    // mkstemp makes the file 0600; give it the mode asked for, or the one an ordinary new file
    // would have.
    if (permissions) {
        ::fchmod(file.fd, *permissions);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(file.fd, 0666 & ~mask);
    }
    if (!writeAll(file.fd, bytes, length) || ::fsync(file.fd) != 0)
        return discard(errno);
    int closed = ::close(file.fd);
    file.fd = -1;
    if (closed != 0)
        return discard(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return discard(errno);
    // Make the rename itself durable.
    FileDescriptor directory(::open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.fd >= 0)
        ::fsync(directory.fd);
    return true;
}

std::optional<Value::Bytes> readBytes(const std::string& path, Ref<NSError>* error)
{
    removeStaleTemporaryFiles(path);
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        FileErrors::fail(error, FileErrors::make(errno, Operation::Read, path));
        return std::nullopt;
    }
    struct stat st;
    if (::fstat(file.fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        FileErrors::fail(error, FileErrors::make(err, Operation::Read, path));
        return std::nullopt;
    }
    Value::Bytes bytes;
    bytes.reserve(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0);
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(file.fd, buffer, sizeof(buffer));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            FileErrors::fail(error, FileErrors::make(errno, Operation::Read, path));
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

// Decodes one UTF-8 scalar at `i`; nullopt for malformed, overlong or surrogate sequences.
std::optional<uint32_t> nextUTF8(const uint8_t* s, size_t length, size_t& i)
{
    uint8_t b = s[i];
    if (b < 0x80) {
        ++i;
        return b;
    }
    size_t extra;
    uint32_t c, minimum;
    if ((b & 0xE0) == 0xC0) {
        extra = 1, c = b & 0x1F, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, c = b & 0x0F, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, c = b & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (i + extra >= length)
        return std::nullopt;
    for (size_t k = 1; k <= extra; ++k) {
        if ((s[i + k] & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    i += extra + 1;
    return c;
}

std::optional<std::string> decodeUTF16(const uint8_t* bytes, size_t length, bool bigEndian)
{
    if (length % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(length);
    auto unit = [&](size_t i) -> uint32_t {
        return bigEndian ? (bytes[i] << 8 | bytes[i + 1]) : (bytes[i + 1] << 8 | bytes[i]);
    };
    for (size_t i = 0; i < length; i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= length)
                return std::nullopt;
            uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        }
        NSString::appendUTF8(out, c);
    }
    return out;
}

std::optional<Value::Bytes> encodeText(const std::string& text, uint32_t encoding)
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    switch (encoding) {
    case NSString::FileEncodingUTF8:
        if (!NSString::decodeText(s, text.size(), encoding))
            return std::nullopt;
        return Value::Bytes(s, s + text.size());
    case NSString::FileEncodingASCII:
    case NSString::FileEncodingISOLatin1:
    case NSString::FileEncodingUTF16: {
        Value::Bytes out;
        if (encoding == NSString::FileEncodingUTF16)
            out = { 0xFE, 0xFF };
        for (size_t i = 0; i < text.size();) {
            auto c = nextUTF8(s, text.size(), i);
            if (!c)
                return std::nullopt;
            if (encoding == NSString::FileEncodingUTF16) {
                auto push = [&](uint32_t u) {
                    out.push_back(static_cast<uint8_t>(u >> 8));
                    out.push_back(static_cast<uint8_t>(u & 0xFF));
                };
                if (*c >= 0x10000) {
                    push(0xD800 + ((*c - 0x10000) >> 10));
                    push(0xDC00 + ((*c - 0x10000) & 0x3FF));
                } else {
                    push(*c);
                }
            } else {
                uint32_t limit = encoding == NSString::FileEncodingASCII ? 0x80 : 0x100;
                if (*c >= limit)
                    return std::nullopt;
                out.push_back(static_cast<uint8_t>(*c));
            }
        }
        return out;
    }
    default:
        return std::nullopt;
    }
}

bool knownEncoding(uint32_t encoding)
{
    return encoding == NSString::FileEncodingASCII || encoding == NSString::FileEncodingUTF8
        || encoding == NSString::FileEncodingISOLatin1 || encoding == NSString::FileEncodingUTF16;
}

} // namespace

namespace NSData {

Value dataWithContentsOfFile(const std::string& path, uint32_t, Ref<NSError>* error)
{
    auto bytes = readBytes(path, error);
    if (!bytes)
        return {};
    return Value::data(std::move(*bytes));
}

bool writeToFile(const Value& data, const std::string& path, bool atomically)
{
    return writeToFile(data, path, atomically ? NSDataWritingAtomic : NSDataWritingOptions(0), nullptr);
}

bool writeToFile(const Value& data, const std::string& path, NSDataWritingOptions options, Ref<NSError>* error)
{
    if (data.isString()) {
        const std::string& s = data.string();
        return writeBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size(), path, options, error);
    }
    const Value::Bytes& bytes = data.bytes();
    return writeBytes(bytes.data(), bytes.size(), path, options, error);
}

bool writeToFileWithPermissions(const Value& data, const std::string& path, uint32_t permissions)
{
    if (!data.isData())
        return false;
    const auto& bytes = data.bytes();
    return writeBytes(bytes.data(), bytes.size(), path, NSDataWritingAtomic, nullptr, mode_t(permissions & 07777));
}

} // namespace NSData

namespace NSString {

std::optional<std::string> decodeText(const uint8_t* bytes, size_t length, uint32_t encoding)
{
    switch (encoding) {
    case FileEncodingUTF8: {
        size_t start = length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        for (size_t i = start; i < length;) {
            if (!nextUTF8(bytes, length, i))
                return std::nullopt;
        }
        return std::string(reinterpret_cast<const char*>(bytes) + start, length - start);
    }
    case FileEncodingASCII: {
        for (size_t i = 0; i < length; ++i) {
            if (bytes[i] >= 0x80)
                return std::nullopt;
        }
        return std::string(reinterpret_cast<const char*>(bytes), length);
    }
    case FileEncodingISOLatin1: {
        std::string out;
        for (size_t i = 0; i < length; ++i)
            NSString::appendUTF8(out, bytes[i]);
        return out;
    }
    case FileEncodingUTF16:
        if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
            return decodeUTF16(bytes + 2, length - 2, false);
        if (length >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
            return decodeUTF16(bytes + 2, length - 2, true);
        return decodeUTF16(bytes, length, true);
    default:
        return std::nullopt;
    }
}

std::optional<std::string> stringWithContentsOfFile(const std::string& path, uint32_t encoding, Ref<NSError>* error)
{
    if (!knownEncoding(encoding)) {
        FileErrors::fail(error, FileErrors::make(NSFileReadUnknownError, 0, path));
        return std::nullopt;
    }
    auto bytes = readBytes(path, error);
    if (!bytes)
        return std::nullopt;
    auto text = decodeText(bytes->data(), bytes->size(), encoding);
    if (!text)
        FileErrors::fail(error, FileErrors::make(NSFileReadInapplicableStringEncodingError, 0, path));
    return text;
}

bool writeToFile(
    const std::string& text, const std::string& path, bool atomically, uint32_t encoding, Ref<NSError>* error)
{
    auto bytes = encodeText(text, encoding);
    if (!bytes)
        return FileErrors::fail(error, FileErrors::make(NSFileWriteInapplicableStringEncodingError, 0, path));
    return writeBytes(
        bytes->data(), bytes->size(), path, atomically ? uint32_t(NSData::NSDataWritingAtomic) : 0u, error);
}

} // namespace NSString
