/*
 * Keeps preferences in two in-memory layers, stored values in front of registered fallbacks, and
 * shares one instance per domain name. The property list file is read on the first access that
 * needs stored values, not at construction. Setters validate, copy and store under the instance's
 * lock, mark the data as pending, then announce the change with that lock released; synchronize()
 * later writes the whole stored layer out. Two locks are in play: s_defaultsLock for the shared
 * instances and the hook, m_lock for one instance's data.
 */
#include "foundation/NSUserDefaults.h"

#include "foundation/NSBundle.h"
#include "foundation/NSDataFile.h"
#include "foundation/NSException.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSProcessInfo.h"
#include "foundation/NSPropertyListSerialization.h"
#include "foundation/NSPropertyListSerializationBinary.h"
#include "foundation/NSString.h"
#include "foundation/Sandbox.h"
#include "foundation/StoredPropertyList.h"

#include <map>
#include <vector>

namespace {

// Guards s_standard, s_suites and s_changeHook. It is not recursive, so code holding it must not
// call standardUserDefaults() or setChangeHook().
std::mutex s_defaultsLock;
Ref<NSUserDefaults> s_standard;
// One instance per suite, so two parts of the program never hold diverging copies of a file.
std::map<std::string, Ref<NSUserDefaults>> s_suites;
NSUserDefaults::ChangeHook s_changeHook;

std::string standardDomainName()
{
    // A missing or empty bundle identifier falls back to the process name, so a program without a
    // bundle still gets a file name.
    if (auto identifier = NSBundle::mainBundle()->bundleIdentifier(); identifier && !identifier->empty())
        return *identifier;
    return NSProcessInfo::processInfo()->processName();
}

// An immutable copy all the way down, so later changes to the caller's containers do not reach
// the stored value.
Value frozenCopy(const Value& value)
{
    if (value.isArray()) {
        std::vector<Value> elements;
        elements.reserve(value.count());
        for (const Value& element : value.elements())
            elements.push_back(frozenCopy(element));
        return Value::array(std::move(elements));
    }
    if (value.isDictionary()) {
        std::vector<std::pair<Value, Value>> entries;
        entries.reserve(value.count());
        // Keys are passed on as they are; only the elements are copied recursively.
        for (const auto& [key, element] : value.entries())
            entries.emplace_back(key, frozenCopy(element));
        return Value::dictionary(std::move(entries));
    }
    return value;
}

} // namespace

NSUserDefaults::NSUserDefaults(Passkey key, std::string domainName)
    : NSObject(key)
    , m_domainName(std::move(domainName))
    , m_persistent(Value::mutableDictionary())
    , m_registration(Value::mutableDictionary())
{
}

Ref<NSUserDefaults> NSUserDefaults::standardUserDefaults()
{
    // Held across both the test and the creation, so two threads asking first at the same time get
    // the same instance.
    std::lock_guard lock(s_defaultsLock);
    if (!s_standard)
        s_standard = make<NSUserDefaults>(standardDomainName());
    return s_standard;
}

void NSUserDefaults::resetStandardUserDefaults()
{
    // Nothing is synchronized here. Code that still holds an old reference keeps working on that
    // instance, with its own pending changes, while new callers get a fresh one.
    std::lock_guard lock(s_defaultsLock);
    s_standard = nullptr;
    s_suites.clear();
}

Ref<NSUserDefaults> NSUserDefaults::initWithSuiteName(const std::string& suiteName)
{
    // A name that is not a plain file name would write outside the preferences folder.
    if (suiteName.empty() || suiteName.find('/') != std::string::npos || suiteName == "." || suiteName == "..")
        return standardUserDefaults();
    // Asking for the standard name as a suite answers the standard instance, which keeps one
    // instance per file. This is settled before s_defaultsLock is taken because
    // standardUserDefaults() takes it too.
    std::string standardName = standardDomainName();
    if (suiteName == standardName)
        return standardUserDefaults();
    std::lock_guard lock(s_defaultsLock);
    // The lookup inserts an empty reference for a new name, which is then filled through the same
    // map slot.
    auto& suite = s_suites[suiteName];
    if (!suite)
        suite = make<NSUserDefaults>(suiteName);
    return suite;
}

void NSUserDefaults::setChangeHook(ChangeHook hook)
{
    std::lock_guard lock(s_defaultsLock);
    s_changeHook = std::move(hook);
}

std::string NSUserDefaults::persistentDomainPath() const
{
    return Sandbox::root() + "/Library/Preferences/" + m_domainName + ".plist";
}

void NSUserDefaults::loadIfNeeded() const
{
    // Must be called with m_lock held, since it changes mutable members from a const method.
    if (m_loaded)
        return;
    // Set before the read, so the file is read at most once per instance, whatever the outcome.
    m_loaded = true;
    // One value that cannot be read costs only that value: the others are kept, and a copy of
    // the file is kept before the next synchronize writes over it.
    std::string storeName = "User defaults " + m_domainName;
    auto contents = StoredPropertyList::read(persistentDomainPath(), storeName,
        NSPropertyListSerialization::TopContainer::Dictionary, PropertyListEntries::kMaximumDepth);
    m_replaceable = contents.replaceable();
    std::vector<std::string> leftOut = contents.leftOut;
    for (const auto& [key, value] : contents.value.entries()) {
        if (!key.isString())
            continue;
        // A value that reads but cannot be written back (an earlier version could store some)
        // would make every later synchronize fail, and so lose every later change: it is left
        // out as an unreadable one is.
        if (!NSPropertyListSerialization::propertyListIsValidForFormat(
                value, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0)) {
            leftOut.push_back(key.string());
            continue;
        }
        m_persistent.setObjectForKey(value, key);
    }
    // True only when the loop above dropped values that the read itself had accepted, and the read
    // did not already report damage. For example, one name from the read and two afterwards means
    // one was rejected here. The file is then set aside, and m_replaceable is taken again from the
    // result.
    if (leftOut.size() > contents.leftOut.size() && !contents.damaged) {
        StoredPropertyList::setAside(contents, persistentDomainPath(), storeName);
        m_replaceable = contents.replaceable();
    }
    if (!leftOut.empty()) {
        std::string names;
        // Builds a quoted list: the names a and b become "a", "b".
        for (const auto& name : leftOut)
            names += (names.empty() ? "\"" : ", \"") + name + "\"";
        NSLog("User defaults %@: left out %lu value(s) that cannot be read or stored again: %@", m_domainName,
            static_cast<unsigned long>(leftOut.size()), names);
    }
}

Value NSUserDefaults::objectForKey(const std::string& key) const
{
    std::lock_guard lock(m_lock);
    loadIfNeeded();
    // A stored value hides a registered one; the registration layer is consulted only when the
    // stored one answers nil.
    Value value = m_persistent[key];
    if (value.isNil())
        value = m_registration[key];
    return value;
}

void NSUserDefaults::setObjectForKey(const Value& value, const std::string& key)
{
    if (value.isNil()) {
        removeObjectForKey(key);
        return;
    }
    // Checked before the lock is taken and before anything is stored, because one unwritable value
    // would make the later write of the entire dictionary fail.
    if (!NSPropertyListSerialization::propertyListIsValidForFormat(
            value, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0)) {
        NSException::raise(NSInvalidArgumentException,
            NSString::stringWithFormat("Attempt to insert non-property list object %@ for key %@", value, key));
    }
    {
        // The inner scope releases m_lock before changed() runs. The hook and the observers may
        // read or set defaults on this instance, which would deadlock if the lock were still held.
        std::lock_guard lock(m_lock);
        loadIfNeeded();
        m_persistent.setObjectForKey(frozenCopy(value), Value(key));
        m_dirty = true;
    }
    changed();
}

void NSUserDefaults::removeObjectForKey(const std::string& key)
{
    {
        std::lock_guard lock(m_lock);
        loadIfNeeded();
        // A key that exists only as a registered default counts as absent here: nothing is marked
        // pending and no change is announced.
        if (m_persistent[key].isNil())
            return;
        m_persistent.removeObjectForKey(Value(key));
        m_dirty = true;
    }
    changed();
}

void NSUserDefaults::changed()
{
    ChangeHook hook;
    {
        // The hook is copied under the lock and called outside it, so it may itself replace the
        // hook or ask for the shared instances.
        std::lock_guard lock(s_defaultsLock);
        hook = s_changeHook;
    }
    auto self = this->self<NSUserDefaults>();
    if (hook)
        hook(self);
    NSNotificationCenter::defaultCenter()->postNotificationName(NSUserDefaultsDidChangeNotification, self);
}

NSInteger NSUserDefaults::integerForKey(const std::string& key) const
{
    // Going through objectForKey means registered defaults are converted just as stored values
    // are. The other typed getters work the same way.
    return objectForKey(key).intValue();
}

bool NSUserDefaults::boolForKey(const std::string& key) const
{
    return objectForKey(key).boolValue();
}

double NSUserDefaults::doubleForKey(const std::string& key) const
{
    return objectForKey(key).doubleValue();
}

float NSUserDefaults::floatForKey(const std::string& key) const
{
    return objectForKey(key).floatValue();
}

Value NSUserDefaults::stringForKey(const std::string& key) const
{
    Value value = objectForKey(key);
    if (value.isString())
        return value;
    if (value.isNumber())
        return Value(value.stringValue());
    return {};
}

Value NSUserDefaults::arrayForKey(const std::string& key) const
{
    Value value = objectForKey(key);
    return value.isArray() ? value : Value();
}

Value NSUserDefaults::dictionaryForKey(const std::string& key) const
{
    Value value = objectForKey(key);
    return value.isDictionary() ? value : Value();
}

Value NSUserDefaults::dataForKey(const std::string& key) const
{
    Value value = objectForKey(key);
    return value.isData() ? value : Value();
}

void NSUserDefaults::registerDefaults(const Value& dictionary)
{
    if (!dictionary.isDictionary())
        return;
    std::lock_guard lock(m_lock);
    // Registering neither loads the file nor marks anything pending, and it announces no change.
    // Entries with a non-string key or a nil value are skipped.
    for (const auto& [key, value] : dictionary.entries()) {
        if (key.isString() && !value.isNil())
            m_registration.setObjectForKey(frozenCopy(value), key);
    }
}

Value NSUserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_lock);
    loadIfNeeded();
    // Starts from the fallbacks and overwrites them: registered a=1, b=2 with stored b=3 gives
    // a=1, b=3.
    Value merged = m_registration.mutableCopy();
    for (const auto& [key, value] : m_persistent.entries())
        merged.setObjectForKey(value, key);
    return merged.copy();
}

bool NSUserDefaults::synchronize()
{
    std::lock_guard lock(m_lock);
    loadIfNeeded();
    // Tested before m_replaceable, so a call with nothing to write succeeds even when the file may
    // not be replaced.
    if (!m_dirty)
        return true;
    // A damaged file whose copy could not be kept is not written over.
    if (!m_replaceable)
        return false;
    // m_lock stays held from here until m_dirty is cleared, so a change from another thread cannot
    // fall between the snapshot and the clearing and be forgotten.
    Value data = NSPropertyListSerialization::dataWithPropertyList(
        m_persistent, NSPropertyListSerialization::NSPropertyListBinaryFormat_v1_0, 0, nullptr);
    if (data.isNil() || !NSData::writeToFile(data, persistentDomainPath(), true))
        return false;
    m_dirty = false;
    return true;
}

VX_REGISTER_CLASS(NSUserDefaults);
