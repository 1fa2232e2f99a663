#pragma once

#include "app/core/KESTPlane.h"
#include "foundation/FoundationForward.h"
#include "foundation/JSONReader.h"
#include "foundation/Value.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct KESTPlaneAnswerMend;

// The plane table of one answer, as the merge reads it: one entry per key in the answer's order,
// a repeated key keeping its first place and its last value.
//
// An answer read straight from its bytes keeps the parsed document and only indexes its keys: the
// merge reads each plane's fields from the document into the plane, so no intermediate copy of
// the fields is written and read again.
class KESTPlaneAnswer {
public:
    struct Record {
        // The key as the skipped-record log line names it.
        std::string adshex;
        // Nullopt for a record that is not a valid plane info array.
        std::optional<KESTPlane::Fields> fields;
        bool operator==(const Record&) const = default;
    };
    // The longest text field kept, in bytes. Real values (callsign, registration, route ...)
    // are a few dozen at most; a longer one is cut at a character boundary so a hostile record
    // cannot make every label and callout lay out hundreds of thousands of characters.
    static constexpr size_t kMaximumTextFieldBytes = 64;

    // Reads the table of a decoded answer; nullptr when the answer is not a dictionary whose
    // "planes" is a dictionary.
    static std::shared_ptr<const KESTPlaneAnswer> fromJSONObject(const Value& answer);
    // Reads the table straight from the answer's bytes, giving what decoding them and
    // fromJSONObject would. Bytes that are not an object are read the general way. Answers
    // nullptr for JSON without a plane table, and nullptr with the general decoder's error in
    // `error` (when given) for bytes that are not JSON: each answer is read once by the fast
    // reader and, only when it refuses, once more by whichever of the two readers can take it.
    // `allocatedAfter` is how many bytes of memory follow them (JSONReader::parse).
    //
    // One bad record does not cost the others: when the answer is well-formed apart from some
    // plane records that no decoder takes (a number out of range, a text that is not UTF-8, an
    // unpaired escaped surrogate), those records read as malformed (readFields answers false)
    // and the rest are kept. A record whose key no decoder takes is left out and listed in
    // unreadableKeys(). Such a fault anywhere else refuses the whole answer.
    static std::shared_ptr<const KESTPlaneAnswer> decode(
        std::string_view bytes, size_t allocatedAfter = 0, Ref<NSError>* error = nullptr);

    KESTPlaneAnswer() = default;
    // Gives the entry list's room to the next answer read from bytes.
    ~KESTPlaneAnswer();
    KESTPlaneAnswer(const KESTPlaneAnswer&) = delete;
    KESTPlaneAnswer& operator=(const KESTPlaneAnswer&) = delete;

    // How many entries the table has.
    size_t size() const;
    // The key of an entry.
    std::string_view key(size_t index) const;
    // Reads an entry's fields into `fields` and answers true; false (and `fields` unspecified)
    // for an entry that is not a valid plane info array. The texts point into the answer: they
    // are valid while it is held.
    bool readFields(size_t index, KESTPlane::FieldsView& fields) const;
    // The same, copying the texts.
    bool readFields(size_t index, KESTPlane::Fields& fields) const;
    // Every entry as a record, in order.
    std::vector<Record> records() const;
    // Test-only: how many entries the list of an answer read from bytes has room for.
    size_t entryRoomForTesting() const { return m_entries.capacity(); }
    // The keys of the records left out because the key is not UTF-8, each as printableKey
    // writes it.
    const std::vector<std::string>& unreadableKeys() const { return m_unreadableKeys; }
    // A key's bytes for a log line: printable ASCII as it is, everything else (the backslash
    // included) as \xNN.
    static std::string printableKey(std::string_view key);

private:
    // The table of a parsed document (of a mended text when `mended` is given): the answer, or
    // nullptr when there is no plane table, or nullopt when a mended fault lies outside the
    // table's records.
    static std::optional<std::shared_ptr<const KESTPlaneAnswer>> fromDocument(
        JSONReader document, const KESTPlaneAnswerMend* mended);

    // Read from a decoded answer.
    std::vector<Record> m_records;
    // Read from the bytes: the document, and each key with its (last) value in it.
    struct Entry {
        std::string_view key;
        JSONReader::Element value;
    };
    std::optional<JSONReader> m_document;
    std::vector<Entry> m_entries;
    // The entry list of the last answer dropped, emptied, for the next answer read from bytes:
    // every poll reads an answer, and a hundred thousand planes' list is megabytes. Kept from
    // whichever thread drops an answer, taken by whichever reads one; any thread.
    static std::vector<Entry> s_spareEntries;
    static std::vector<Entry> takeSpareEntries();
    // Whether each entry's value held a fault that no decoder takes, so that it reads as
    // malformed; empty when none could (the text needed no mending).
    std::vector<bool> m_spoiled;
    std::vector<std::string> m_unreadableKeys;
};
