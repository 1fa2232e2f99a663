/*
 * Persists a dictionary as a binary property list wrapped in a check, with the last good version
 * beside it under ".previous". Loading tries the current file, then the previous copy, then values
 * left in the user defaults, which move into the file. Reading sets m_currentGood when the current
 * file decodes, and saving rotates that file to ".previous" only while it is set, so a load
 * belongs before the first save. Damaged files are moved aside under a name made from their
 * digest. The static operations apply the same check to other files, without a previous copy.
 */
#include "sdk/HBRStateFile.h"

#include "crashreporter/PMCheckedData.h"
#include "foundation/CommonDigest.h"
#include "foundation/NSDataFile.h"
#include "foundation/NSError.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSLog.h"
#include "foundation/NSPropertyListSerialization.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Sandbox.h"

#include <cstdio>
#include <string_view>
#include <unistd.h>

namespace {

std::string previousPath(const std::string& path)
{
    return path + ".previous";
}

// The dictionary a checked payload holds; nullopt when it is not one.
std::optional<Value> decodeState(const std::vector<uint8_t>& payload)
{
    Value plist = NSPropertyListSerialization::propertyListWithData(
        Value::data(payload), NSPropertyListSerialization::NSPropertyListMutableContainers, nullptr, nullptr);
    if (!plist.isDictionary())
        return std::nullopt;
    return plist.mutableCopy();
}

} // namespace

HBRStateFile::HBRStateFile(std::string path, std::string name)
    : m_path(std::move(path))
    , m_name(std::move(name))
{
}

std::string HBRStateFile::kitDirectory()
{
    auto support = NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory, NSUserDomainMask, true);
    std::string directory = (support.empty() ? std::string() : support[0]) + "/net.harborapp.sdk.ios";
    auto files = NSFileManager::defaultManager();
    if (!files->fileExistsAtPath(directory))
        files->createDirectoryAtPath(directory, true, Value::dictionary({ { NSFilePosixPermissions, 0755 } }), nullptr);
    return directory;
}

std::string HBRStateFile::damagedPath(const std::string& path, const Value::Bytes& bytes)
{
    std::string digest
        = CommonDigest::sha1Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Twelve of the 40 hex digits keep the name short, and equal bytes give an equal name, which
    // setAside relies on to keep one copy.
    return path + ".damaged-" + digest.substr(0, 12);
}

HBRStateFile::Loaded HBRStateFile::load(const UncheckedReader& readUnchecked, std::span<const char* const> defaultsKeys)
{
    Loaded loaded = read(readUnchecked);
    // A checked copy wins outright: the defaults are not consulted, and keys still there are left
    // alone.
    if (loaded.source == Source::Current || loaded.source == Source::Previous)
        return loaded;
    auto defaults = NSUserDefaults::standardUserDefaults();
    bool found = false;
    for (const char* key : defaultsKeys) {
        Value value = defaults->objectForKey(key);
        if (value.isNil())
            continue;
        found = true;
        // A value from the file wins over the one in the defaults, which fill only the gaps of an
        // unchecked file or an empty dictionary.
        if (loaded.values[key].isNil())
            loaded.values.setObjectForKey(value, Value(key));
    }
    // A file from before the check is written again with it, whatever the defaults held.
    if ((!found && loaded.source == Source::None) || !save(loaded.values))
        return loaded;
    // The keys go only after the save succeeded; after a failed save they remain for the next load
    // to move.
    for (const char* key : defaultsKeys)
        defaults->removeObjectForKey(key);
    defaults->synchronize();
    // The source still tells where reading ended, so values taken from the defaults alone come
    // back with Source::None.
    return loaded;
}

HBRStateFile::Loaded HBRStateFile::read(const UncheckedReader& readUnchecked)
{
    // Dropped first, so that a file which fails to decode below is not rotated over the previous
    // copy by the next save.
    m_currentGood = false;
    auto files = NSFileManager::defaultManager();
    Value current = files->contentsAtPath(m_path);
    if (current.isData()) {
        const auto& bytes = current.bytes();
        auto unwrapped = PMCheckedData::unwrap(bytes);
        if (unwrapped.status == PMCheckedData::Status::Good) {
            if (auto values = decodeState(unwrapped.payload)) {
                m_currentGood = true;
                return { *values, Source::Current };
            }
        } else if (unwrapped.status == PMCheckedData::Status::Unchecked && readUnchecked) {
            if (auto values = readUnchecked(bytes); values && values->isDictionary())
                return { values->mutableCopy(), Source::Unchecked };
        }
        // Also reached by a file whose check is good but whose payload is no dictionary, and by an
        // unchecked file with no reader or a reader that gives no dictionary.
        setAside(m_path, bytes, m_name);
    }
    // The file is absent (a save stopped before its new file was in place) or damaged: the copy kept at
    // the last save stands in for it. It is always written with its check.
    std::string previous = previousPath(m_path);
    Value kept = files->contentsAtPath(previous);
    if (kept.isData()) {
        auto unwrapped = PMCheckedData::unwrap(kept.bytes());
        if (unwrapped.status == PMCheckedData::Status::Good) {
            if (auto values = decodeState(unwrapped.payload)) {
                NSLog("%@: the state is read from its previous copy %@", m_name, previous);
                // m_currentGood stays false here, so the next save writes the current file and
                // leaves this copy where it is.
                return { *values, Source::Previous };
            }
        }
        setAside(previous, kept.bytes(), m_name);
    }
    return { Value::mutableDictionary(), Source::None };
}

bool HBRStateFile::save(const Value& dictionary)
{
    Ref<NSError> error;
    Value plist = NSPropertyListSerialization::dataWithPropertyList(
        dictionary, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0, 0, &error);
    // Serialization comes before any file is touched, so a value that a property list cannot hold
    // leaves both copies on disk as they were.
    if (!plist.isData()) {
        NSLog("%@: the state could not be written: %@", m_name, error ? error->localizedDescription() : std::string());
        return false;
    }
    // The file on disk read whole (or was written by this object), so it becomes the good copy
    // to fall back to. A file that did not (one from before the check, already read) is written
    // over. Until the new file is renamed into place there is no file, and a launch reads the
    // previous copy.
    if (m_currentGood && ::rename(m_path.c_str(), previousPath(m_path).c_str()) == 0)
        m_currentGood = false;
    // The atomic write goes to a file beside this one, flushed, then renamed over it.
    if (!NSData::writeToFile(Value::data(PMCheckedData::wrap(plist.bytes())), m_path, true)) {
        // With B current and A previous, saving C renames B over A. If writing C then fails, B
        // remains as the previous copy, and since the flag is already cleared a retry does not
        // rename again.
        NSLog("%@: the state could not be written to %@", m_name, m_path);
        return false;
    }
    m_currentGood = true;
    return true;
}

HBRStateFile::Checked HBRStateFile::readChecked(const std::string& path, const std::string& name)
{
    Checked checked;
    Value contents = NSFileManager::defaultManager()->contentsAtPath(path);
    if (!contents.isData())
        return checked;
    checked.bytes = contents.bytes();
    auto unwrapped = PMCheckedData::unwrap(checked.bytes);
    switch (unwrapped.status) {
    case PMCheckedData::Status::Good:
        checked.status = Checked::Status::Good;
        checked.payload = std::move(unwrapped.payload);
        break;
    case PMCheckedData::Status::Damaged:
        checked.status = Checked::Status::Damaged;
        // An empty keptAs means the damaged file could not be moved and is still at its path.
        checked.keptAs = setAside(path, checked.bytes, name).value_or("");
        break;
    case PMCheckedData::Status::Unchecked:
        checked.status = Checked::Status::Unchecked;
        break;
    }
    return checked;
}

bool HBRStateFile::writeChecked(const std::string& path, std::span<const uint8_t> payload)
{
    return NSData::writeToFile(Value::data(PMCheckedData::wrap(payload)), path, true);
}

StoredPropertyList::Contents HBRStateFile::readCheckedPropertyList(const std::string& path, const std::string& name,
    uint32_t options, const std::function<StoredPropertyList::Contents()>& readUnchecked)
{
    auto checked = readChecked(path, name);
    if (checked.status == Checked::Status::Unchecked)
        return readUnchecked();
    StoredPropertyList::Contents contents;
    if (checked.status == Checked::Status::Absent)
        return contents;
    // These are the raw file bytes, the check included; only the value comes from the unwrapped
    // payload.
    contents.bytes = Value::data(checked.bytes);
    if (checked.status == Checked::Status::Damaged) {
        contents.damaged = true;
        contents.keptAs = checked.keptAs;
        return contents;
    }
    contents.value
        = NSPropertyListSerialization::propertyListWithData(Value::data(checked.payload), options, nullptr, nullptr);
    // An array is accepted here as well, unlike in decodeState. Any other root, or a payload that
    // does not parse, is cleared and set aside even though its check was good.
    if (!contents.value.isDictionary() && !contents.value.isArray()) {
        contents.value = Value();
        StoredPropertyList::setAside(contents, path, name);
    }
    return contents;
}

std::optional<std::string> HBRStateFile::setAside(
    const std::string& path, const Value::Bytes& bytes, const std::string& name)
{
    std::string aside = damagedPath(path, bytes);
    // The same damaged bytes are kept once, however often they are found.
    if (NSFileManager::defaultManager()->fileExistsAtPath(aside) ? ::unlink(path.c_str()) == 0
                                                                 : ::rename(path.c_str(), aside.c_str()) == 0) {
        NSLog("%@: %@ is damaged; it is kept as %@ and not read", name, path, aside);
        return aside;
    }
    // The file is still at its path, so a later read meets it again unless a write has replaced
    // it.
    NSLog("%@: %@ is damaged and could not be moved aside; it is not read", name, path);
    return std::nullopt;
}
