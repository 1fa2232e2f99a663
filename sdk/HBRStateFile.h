#pragma once

#include "foundation/StoredPropertyList.h"
#include "foundation/Value.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The file one component of the kit keeps its state in between launches: one dictionary of
// property-list values, written as a binary property list inside a check (PMCheckedData). A save
// first renames the last file known good to "<path>.previous", then writes the new state beside
// the file and renames it into place (an atomic write), so that a current file found damaged or
// missing falls back to the previous copy. A damaged or cut file is moved aside to "<path>.damaged-<digest>" (kept for
// inspection, logged with that name, never read again) and its values are never used. Main
// thread only, as the components that own one are.
class HBRStateFile {
public:
    enum class Source {
        None, // no file read: absent, or every copy damaged; the state starts empty
        Current, // the file itself
        Previous, // the file was absent or damaged; its previous good copy was read
        Unchecked, // the file was written before the check and read by its owner's reader
    };
    struct Loaded {
        Value values; // a mutable dictionary, empty with Source::None
        Source source { Source::None };
    };
    // Reads a file without a check in the format from before it; nullopt when the bytes do not
    // read as that format, and the file is then taken as damaged.
    using UncheckedReader = std::function<std::optional<Value>(const Value::Bytes&)>;

    HBRStateFile() = default;
    // `name` names the owner in the log lines.
    HBRStateFile(std::string path, std::string name);

    const std::string& path() const { return m_path; }

    // The kit's directory under Application Support, where the components keep their state
    // files; made (0755, with the folders above it) when missing.
    static std::string kitDirectory();

    // Reads the state: the file, else its previous good copy, else nothing. A file without a
    // check goes to `readUnchecked` (none: it counts as damaged). Without a file read with its
    // check, the values earlier versions kept in the user defaults under `defaultsKeys` are
    // taken (where the file gave none), written into the file and removed from the defaults,
    // so that they are read once and the file alone holds the state from then on.
    Loaded load(const UncheckedReader& readUnchecked, std::span<const char* const> defaultsKeys);
    // Writes the dictionary; false when it could not be written (a launch then reads the
    // previous copy).
    bool save(const Value& dictionary);

    // Where a damaged file with these bytes is moved: beside it, with a name that says so.
    static std::string damagedPath(const std::string& path, const Value::Bytes& bytes);

    // A file another component keeps inside the same check, read and written whole by its owner
    // without the rest of a state file (no previous copy; its own reader for the format it had
    // before the check), as read by readChecked.
    struct Checked {
        enum class Status {
            Absent, // no file
            Good, // `payload` is what was written
            Damaged, // the check does not hold (a byte changed, the file cut): the file was moved
                     // aside as a state file's is, logged, and nothing of it may be used
            Unchecked, // no check's header: a file from before the check (or one whose header is
                       // damaged), for the owner's reader of that format
        };
        Status status { Status::Absent };
        std::vector<uint8_t> payload;
        Value::Bytes bytes; // the file's bytes as read
        std::string keptAs; // where a damaged file was moved; empty when it could not be
    };
    // `name` names the owner in the log line of a damaged file.
    static Checked readChecked(const std::string& path, const std::string& name);
    // Writes `payload` inside the check to `path`, atomically; false when it could not be written.
    static bool writeChecked(const std::string& path, std::span<const uint8_t> payload);
    // A property list kept inside the check, read as readChecked reads the file: a good file's
    // property list, read with `options` (one that does not read is copied aside and damaged); a
    // damaged file's nothing (damaged, `keptAs` where it was moved); one without the check's
    // header is read by `readUnchecked`, its owner's reader of the format from before the check.
    static StoredPropertyList::Contents readCheckedPropertyList(const std::string& path, const std::string& name,
        uint32_t options, const std::function<StoredPropertyList::Contents()>& readUnchecked);

private:
    Loaded read(const UncheckedReader& readUnchecked);
    // Answers where the file is kept, or nothing when it could not be moved.
    static std::optional<std::string> setAside(
        const std::string& path, const Value::Bytes& bytes, const std::string& name);

    std::string m_path;
    std::string m_name;
    // The file on disk is one this object read or wrote whole, so it becomes the previous copy
    // at the next save.
    bool m_currentGood { false };
};
