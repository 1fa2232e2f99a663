#pragma once

#include "foundation/Value.h"

#include <functional>
#include <optional>
#include <span>
#include <string>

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

private:
    Loaded read(const UncheckedReader& readUnchecked);
    void setAside(const std::string& path, const Value::Bytes& bytes);

    std::string m_path;
    std::string m_name;
    // The file on disk is one this object read or wrote whole, so it becomes the previous copy
    // at the next save.
    bool m_currentGood { false };
};
