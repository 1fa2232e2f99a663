#include "foundation/StoredPropertyList.h"

#include "foundation/CommonDigest.h"
#include "foundation/NSDataFile.h"
#include "foundation/NSLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes the copy with the file's own permissions from the start (the keychain's is 0600), to a
// new file moved into place, so a copy is either whole or absent.
bool writeCopy(const Value& bytes, const std::string& copy, const std::string& original)
{
    struct stat status { };
    mode_t mode = ::stat(original.c_str(), &status) == 0 ? (status.st_mode & 0777) : 0600;
    std::string temporary = copy + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const auto& data = bytes.bytes();
    bool ok = ::write(fd, data.data(), data.size()) == ssize_t(data.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok || ::rename(temporary.c_str(), copy.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

StoredPropertyList::Contents StoredPropertyList::read(const std::string& path, const std::string& storeName,
    NSPropertyListSerialization::TopContainer top, int levels, uint32_t options,
    NSPropertyListSerialization::ArrayGaps gaps)
{
    Contents contents;
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return contents;
    contents.bytes = NSData::dataWithContentsOfFile(path);
    if (contents.bytes.isNil()) {
        // There but unreadable (a directory, no permission): nothing may replace it unseen.
        contents.damaged = true;
        NSLog("%@: %@ cannot be opened; it is left as it is", storeName, path);
        return contents;
    }
    contents.value
        = NSPropertyListSerialization::entriesWithData(contents.bytes, options, top, levels, gaps, &contents.leftOut);
    bool whole = !contents.value.isNil() && contents.leftOut.empty()
        && !NSPropertyListSerialization::propertyListWithData(contents.bytes, options, nullptr, nullptr).isNil();
    if (!whole)
        setAside(contents, path, storeName);
    return contents;
}

void StoredPropertyList::setAside(Contents& contents, const std::string& path, const std::string& storeName)
{
    contents.damaged = true;
    if (contents.bytes.isNil())
        return;
    std::string copy = copyPath(path, contents.bytes);
    struct stat status { };
    if (::stat(copy.c_str(), &status) == 0 && uint64_t(status.st_size) == contents.bytes.bytes().size()) {
        contents.keptAs = copy; // kept by an earlier read
        return;
    }
    if (!writeCopy(contents.bytes, copy, path)) {
        NSLog("%@: %@ could not be read whole and no copy of it could be kept", storeName, path);
        return;
    }
    contents.keptAs = copy;
    NSLog("%@: %@ could not be read whole; a copy is kept as %@", storeName, path, copy);
}

std::string StoredPropertyList::copyPath(const std::string& path, const Value& bytes)
{
    const auto& data = bytes.bytes();
    std::string digest
        = CommonDigest::sha1Hex(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    return path + ".unreadable-" + digest.substr(0, 12);
}
