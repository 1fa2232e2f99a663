#pragma once

#include "foundation/NSPropertyListSerialization.h"
#include "foundation/Value.h"

#include <string>
#include <vector>

// The one way the files the program keeps its own data in are read: the user defaults, the
// keychain, the feedback store and the crash manager's settings. A file is read entry by entry
// where its format lets a reader go on, so a value that cannot be read costs only itself; a file
// that cannot be read whole is copied to a name of its own beside it (logged with that name)
// before its owner may write over it. No value is given from a file whose damage may have put
// one value in another's place: its owner starts from nothing, as for a file never written, and
// the copy keeps what it held. Any thread.
class StoredPropertyList {
public:
    struct Contents {
        // The top container with every entry that could be read; nil when the file is absent
        // or nothing of the container can be found.
        Value value;
        // The file's bytes as read; nil when it is absent or cannot be opened.
        Value bytes;
        // The entries left out, named by their path (see
        // NSPropertyListSerialization::entriesWithData).
        std::vector<std::string> leftOut;
        // The file exists and did not read whole.
        bool damaged { false };
        // The file is damaged where its values are found (a binary file whose objects are not
        // where its offsets and references place them), so that any value read from it may be
        // another's: `value` is nil, whatever could be read.
        bool valuesWithheld { false };
        // Where the copy of a damaged file is kept; empty when there is none.
        std::string keptAs;
        // Whether the file may be written over: it is absent, read whole, or its copy is kept.
        bool replaceable() const { return !damaged || !keptAs.empty(); }
    };

    // What wrote the files a store reads. The platform's own property list writer lays a binary
    // file out in one known way, so a file laid out otherwise is damaged; another writer (the
    // keyed archiver's) lays out and shares its objects in its own way, so only the parse says
    // whether such a file is whole.
    enum class Writer { Platform, Other };

    // Reads the property list at `path`, whose top object is a dictionary or an array (`top`),
    // taking apart the containers inside down to `levels` below the top (see
    // NSPropertyListSerialization::entriesWithData). `storeName` names the store in the log line
    // of a copy.
    static Contents read(const std::string& path, const std::string& storeName,
        NSPropertyListSerialization::TopContainer top, int levels,
        uint32_t options = NSPropertyListSerialization::NSPropertyListImmutable,
        NSPropertyListSerialization::ArrayGaps gaps = NSPropertyListSerialization::ArrayGaps::Close,
        Writer writer = Writer::Platform);

    // Marks contents damaged for a reason its owner found after reading (a value that reads but
    // cannot be stored again, an archive whose objects do not decode) and keeps the copy.
    static void setAside(Contents& contents, const std::string& path, const std::string& storeName);

    // The name the copy of a file with these bytes is kept under: beside the file, named after
    // it and its contents, so that the same damaged file is kept once however often it is read.
    static std::string copyPath(const std::string& path, const Value& bytes);
};
