#include "foundation/StoredPropertyList.h"

#include "foundation/CommonDigest.h"
#include "foundation/NSDataFile.h"
#include "foundation/NSLog.h"
#include "foundation/NSPropertyListSerializationBinary.h"

#include <cstring>

#include <sys/stat.h>

StoredPropertyList::Contents StoredPropertyList::read(const std::string& path, const std::string& storeName,
    NSPropertyListSerialization::TopContainer top, int levels, uint32_t options,
    NSPropertyListSerialization::ArrayGaps gaps, Writer writer)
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
    // A binary file not laid out as the platform writes one has a damaged offset, trailer or
    // reference, and any of its values may have been read from another's place, whether it
    // parses whole or not: none is given, and the copy of the file is kept and reported.
    const auto& data = contents.bytes.bytes();
    bool binary = data.size() >= 6 && std::memcmp(data.data(), "bplist", 6) == 0;
    bool inPlace
        = writer == Writer::Other || !binary || PropertyListBinary::isLaidOutAsWritten(data.data(), data.size());
    if (!whole.isNil()) {
        bool dictionary = top == NSPropertyListSerialization::TopContainer::Dictionary;
        if (dictionary ? whole.isDictionary() : whole.isArray()) {
            if (inPlace) {
                contents.value = whole;
                return contents;
            }
            contents.valuesWithheld = true;
        }
    } else if (inPlace) {
        contents.value = NSPropertyListSerialization::entriesWithData(
            contents.bytes, options, top, levels, gaps, &contents.leftOut);
    } else {
        contents.valuesWithheld = true;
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
    std::string withheld = contents.valuesWithheld
        ? "; none of its values is used, as its damage may have put one in another's place"
        : "";
    if (!NSData::writeToFileWithPermissions(contents.bytes, copy, permissions)) {
        NSLog("%@: %@ could not be read whole and no copy of it could be kept%@", storeName, path, withheld);
        return;
    }
    contents.keptAs = copy;
    NSLog("%@: %@ could not be read whole; a copy is kept as %@%@", storeName, path, copy, withheld);
}

std::string StoredPropertyList::copyPath(const std::string& path, const Value& bytes)
{
    const auto& data = bytes.bytes();
    std::string digest
        = CommonDigest::sha1Hex(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    return path + ".unreadable-" + digest.substr(0, 12);
}
