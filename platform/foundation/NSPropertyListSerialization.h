#pragma once

#include "foundation/FoundationForward.h"
#include "foundation/Value.h"

#include <cstdint>
#include <string>
#include <vector>

// Property lists: Values made of dictionaries (string keys, insertion order kept), arrays,
// strings, data, dates, numbers (integers, reals) and booleans, read from and written to the
// XML and binary formats, and read from the old text format (including string tables such as
// `"key" = "value";`). NSNull, nil and objects are not property-list values.
//
// Failures answer nil with an NSError in "NSCocoaErrorDomain": 3840 when reading
// (NSPropertyListReadCorruptError), 3851 when writing (the code the platform gives for a value
// that is not a property list), with an "NSDebugDescription" saying what went wrong. Malformed input never crashes. Any
// thread.
class NSPropertyListSerialization {
public:
    enum NSPropertyListFormat : uint32_t {
        NSPropertyListOpenStepFormat = 1,
        NSPropertyListXMLFormat_v1_0 = 100,
        NSPropertyListBinaryFormat_v1_0 = 200,
    };

    enum NSPropertyListMutabilityOptions : uint32_t {
        NSPropertyListImmutable = 0,
        NSPropertyListMutableContainers = 1,
        // Strings and data are values here, so this makes the containers mutable, as above.
        NSPropertyListMutableContainersAndLeaves = 2,
    };

    // Reads a property list from data (a data Value; a string Value is read as its UTF-8
    // bytes). The format found is stored in `format` when given.
    static Value propertyListWithData(
        const Value& data, uint32_t options, NSPropertyListFormat* format, Ref<NSError>* error);
    // Reads a property list whose top object is a dictionary, for stores of independent values
    // such as the user defaults. A document that reads as a whole reads as propertyListWithData
    // reads it. Otherwise an XML or binary document is read entry by entry, and so is each
    // dictionary or array inside that cannot be read whole: an entry whose key or value cannot
    // be read is left out and named in `unreadableKeys` by its path ("kMap.inner", "kList[2]",
    // "#<position>" for a key that cannot be read), so that one bad value costs only itself.
    // Nil when the document's outline cannot be followed or its top object is not a dictionary.
    static Value dictionaryEntriesWithData(
        const Value& data, uint32_t options, std::vector<std::string>* unreadableKeys);

    enum class TopContainer { Dictionary, Array };
    // What takes the place of an array element that cannot be read: nothing, or NSNull so that
    // the other elements keep their positions.
    enum class ArrayGaps { Close, Keep };
    // The same for a document whose top object is a dictionary or an array (`top`), with the
    // containers inside taken apart down to `levels` below the top (0: an entry that cannot be
    // read whole is left out whole). An XML document is read from its entries rather than from
    // its outline: damage outside every entry costs nothing, and damage inside one costs that
    // entry alone. Nil when nothing of a container of that kind can be found.
    static Value entriesWithData(const Value& data, uint32_t options, TopContainer top, int levels, ArrayGaps gaps,
        std::vector<std::string>* unreadableKeys);
    // Writes a property list as XML or binary data; the old text format cannot be written.
    static Value dataWithPropertyList(
        const Value& plist, NSPropertyListFormat format, uint32_t options, Ref<NSError>* error);
    static bool propertyListIsValidForFormat(const Value& plist, NSPropertyListFormat format);
};

inline constexpr int32_t NSPropertyListReadCorruptError = 3840;
inline constexpr int32_t NSPropertyListReadUnknownVersionError = 3841;
inline constexpr int32_t NSPropertyListReadStreamError = 3842;
inline constexpr int32_t NSPropertyListWriteStreamError = 3851;
inline constexpr int32_t NSPropertyListWriteInvalidError = 3852;
