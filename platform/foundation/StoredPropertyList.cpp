#include "foundation/StoredPropertyList.h"

#include "foundation/CommonDigest.h"
#include "foundation/NSDataFile.h"
#include "foundation/NSLog.h"
#include "foundation/NSPropertyListSerializationBinary.h"

#include <cstring>

#include <sys/stat.h>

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
    // A file that reads whole, the usual case, is parsed once; only one that does not is taken
    // apart entry by entry.
    Value whole = NSPropertyListSerialization::propertyListWithData(contents.bytes, options, nullptr, nullptr);
    if (!whole.isNil()) {
        bool dictionary = top == NSPropertyListSerialization::TopContainer::Dictionary;
        if (dictionary ? whole.isDictionary() : whole.isArray()) {
            contents.value = whole;
            // A binary file that parses but is not laid out as the platform writes one has a
            // damaged offset table, trailer or reference, and some of its values may have been
            // read from another's place. What was read is kept, and so is a copy of the file,
            // reported.
            const auto& data = contents.bytes.bytes();
            bool binary = data.size() >= 6 && std::memcmp(data.data(), "bplist", 6) == 0;
            if (!binary || PropertyListBinary::isLaidOutAsWritten(data.data(), data.size()))
                return contents;
        }
    } else {
        contents.value = NSPropertyListSerialization::entriesWithData(
            contents.bytes, options, top, levels, gaps, &contents.leftOut);
    }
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
    // The copy has the file's own permissions from the start (the keychain's are 0600).
    struct stat original { };
    uint32_t permissions = ::stat(path.c_str(), &original) == 0 ? (original.st_mode & 0777) : 0600;
    if (!NSData::writeToFileWithPermissions(contents.bytes, copy, permissions)) {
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
