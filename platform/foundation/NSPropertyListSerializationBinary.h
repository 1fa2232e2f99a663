#pragma once

// Private to NSPropertyListSerialization: reading and writing the binary format. Our own reader
// rather than libplist's, because libplist aborts the process on some corrupt documents (a key
// with a NUL inside, for one); every offset, count and reference here is checked against the
// data. Our own writer, because libplist passes dates through whole seconds and microseconds,
// while the format stores them as a double that must come back as it was.

#include "foundation/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PropertyListEntries {

// How many containers below the top dictionary are taken apart entry by entry; deeper, a
// container that cannot be read as a whole is left out whole.
inline constexpr int kMaximumDepth = 32;

// The kind of container a document read entry by entry holds at its top.
enum class Top { Dictionary, Array };
// What takes the place of an array element that cannot be read: nothing (the elements after it
// move up), or NSNull, so that the others keep their positions (a keyed archive's objects are
// found by position).
enum class Gaps { Close, Keep };

struct Reading {
    Top top;
    int levels; // how many levels below the top are taken apart
    Gaps gaps;
};

// The name a left-out value is given: its path from the top dictionary ("kMap.inner",
// "kList[2]"), with "#<position>" for an entry whose key cannot be read. Shared by the XML and
// binary readers.
inline std::string entryName(const std::string& container, const std::string& part, bool element)
{
    if (element)
        return container + "[" + part + "]";
    return container.empty() ? part : container + "." + part;
}

} // namespace PropertyListEntries

namespace PropertyListBinary {

// Answers nil and sets `problem` when the data is not a well-formed binary property list.
Value parse(const uint8_t* bytes, size_t length, bool mutableContainers, std::string& problem);

// Reads a document whose top object is a dictionary or an array (`reading.top`) entry by entry:
// an entry whose key or value cannot be read is left out (or its place kept, see Gaps) and named
// in `unreadable` (see entryName), and a dictionary or array inside, down to `reading.levels`
// below the top, is read entry by entry in the same way. Answers nil and sets `problem` when the document's structure
// or the top container cannot be read.
Value parseEntries(const uint8_t* bytes, size_t length, bool mutableContainers,
    const PropertyListEntries::Reading& reading, std::vector<std::string>& unreadable, std::string& problem);

// Whether the document is laid out as the writer below lays one out: its objects one after the
// other from its header to its offset table, in the table's order and each where the table says,
// and each but the top held by a container, only texts by more than one. A document the writer
// wrote whose offset table, trailer or a container's reference is damaged can still parse, an
// object read from another's place; it fails this check. An object the reader refuses by its marker (one none of the
// format's, or a size none its kind may have) is taken to run to the next object, and a
// reference past the last object is let be: reading either fails rather than reads another
// object, so a document damaged only there still answers whether what it reads is in its place.
bool isLaidOutAsWritten(const uint8_t* bytes, size_t length);

// Writes a value that the caller has checked is a property list (strings without NUL, keys that
// are strings, integers of the signed 64-bit range). Equal strings are written once.
std::vector<uint8_t> write(const Value& plist);

} // namespace PropertyListBinary
