/*
 * Rebuilds Values and coding objects from a keyed archive. The data is parsed into a Value tree,
 * converted to libplist nodes and checked for "$top" and "$objects" before an unarchiver exists.
 * Keyed lookups then go to the dictionary on top of a scope stack. Decoder follows object
 * references, caches finished entries by index and, for classes with a coding factory, pushes the
 * entry as a new scope and runs the factory, which calls back into the decode methods. A second
 * stack holds the allowed classes. A recorded error makes further decodes answer nil, false or
 * zero until it is cleared.
 */
#include "foundation/NSKeyedUnarchiver.h"

#include "foundation/NSCoding.h"
#include "foundation/NSDate.h"
#include "foundation/NSError.h"
#include "foundation/NSIndexSet.h"
#include "foundation/NSKeyedArchiver.h"
#include "foundation/NSObject.h"
#include "foundation/NSOrderedSet.h"
#include "foundation/NSPropertyListSerialization.h"

#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

// Object graphs deeper than this are refused rather than risk the stack.
static constexpr size_t kMaximumArchiveDepth = 512;

// `root` owns the whole tree; `objects` and the scopes point into it and are not freed on their
// own.
struct NSKeyedUnarchiver::State {
    plist_t root { nullptr };
    plist_t objects { nullptr };
    std::vector<plist_t> scopes;
    // Holds only entries that decoded without an error, by their index in "$objects", so two
    // references to one entry give the same object.
    std::unordered_map<uint64_t, Value> decoded;
    // Entries whose decoding has begun but not ended. Membership reveals a cycle, and the size is
    // the current nesting depth.
    std::unordered_set<uint64_t> inProgress;
    // Allowed classes of the innermost decodeObjectOf... call. Without secure coding an
    // object's own decoding starts unrestricted (`any`) again.
    struct Allowed {
        // When true, `classes` is ignored.
        bool any;
        std::vector<Class> classes;
    };
    std::vector<Allowed> allowed;
    bool secure { false };

    ~State()
    {
        if (root)
            plist_free(root);
    }
};

namespace {

// The localized text is the same for each error made here; the specific reason is only in the
// debug description.
Ref<NSError> corruptError(const std::string& description)
{
    return NSError::errorWithDomain(NSCocoaErrorDomain, NSCoderReadCorruptError,
        Value::dictionary({ { Value(NSLocalizedDescriptionKey),
                                Value("The data couldn\u2019t be read because it isn\u2019t in the correct format.") },
            { Value(NSDebugDescriptionErrorKey), Value(description) } }));
}

// A missing node and a node of another type both give nullopt, so the result of a dictionary
// lookup can be passed in directly.
std::optional<std::string> stringOf(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char* p = plist_get_string_ptr(node, &length);
    if (!p)
        return std::nullopt;
    return std::string(p, length);
}

// A reference: a UID in binary archives, a dictionary holding only "CF$UID" in XML ones.
std::optional<uint64_t> uidOf(plist_t node)
{
    if (!node)
        return std::nullopt;
    uint64_t uid = 0;
    if (plist_get_node_type(node) == PLIST_UID) {
        plist_get_uid_val(node, &uid);
        return uid;
    }
    // The size must be exactly 1: a dictionary with further keys is ordinary content, even if
    // "CF$UID" is among them.
    if (plist_get_node_type(node) != PLIST_DICT || plist_dict_get_size(node) != 1)
        return std::nullopt;
    plist_t value = plist_dict_get_item(node, "CF$UID");
    if (!value || plist_get_node_type(value) != PLIST_UINT)
        return std::nullopt;
    plist_get_uint_val(value, &uid);
    return uid;
}

// Integers in the archive are 64-bit two's complement.
Value integerValue(plist_t node)
{
    // 18446744073709551615 is read as -1 and becomes a 32-bit value; 3000000000 is above INT32_MAX
    // and stays 64-bit.
    uint64_t raw = 0;
    plist_get_uint_val(node, &raw);
    auto v = static_cast<int64_t>(raw);
    if (v >= INT32_MIN && v <= INT32_MAX)
        return Value(static_cast<int32_t>(v));
    return Value(v);
}

// Used for error texts: two classes give "NSArray, NSString", and a null entry is shown as "nil".
std::string classList(const std::vector<Class>& classes)
{
    std::string out;
    for (Class c : classes) {
        if (!out.empty())
            out += ", ";
        out += c ? c->name : "nil";
    }
    return out;
}

} // namespace

// The foundation's own coding classes are registered here as well as beside their classes: a
// program that reads archives then decodes them even if it never names them (the linker drops
// object files of a static library that nothing references).
VX_REGISTER_CODING_CLASS(NSError);
VX_REGISTER_CODING_CLASS(NSIndexSet);
VX_REGISTER_CODING_CLASS(NSMutableIndexSet);

// The state must already have its tree and one scope, since the decode methods use scopes.back()
// without a test. initForReadingWithPropertyList sees to both.
NSKeyedUnarchiver::NSKeyedUnarchiver(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

NSKeyedUnarchiver::~NSKeyedUnarchiver() = default;

namespace {

// A property list read by the foundation's own reader as the libplist tree the decoder walks. A
// reference ({"CF$UID": n}) becomes a UID node; NSNull, which holds the place of an object that
// could not be read, becomes an empty array, which nothing decodes.
plist_t toNode(const Value& value)
{
    // Builds a new tree recursively; the caller owns the returned node, and children belong to
    // their parent.
    switch (value.kind()) {
    case Value::Kind::Bool:
        return plist_new_bool(value.boolValue() ? 1 : 0);
    case Value::Kind::Int:
    case Value::Kind::LongLong:
        // The cast keeps the bits of a negative number, and integerValue reverses it: -5 goes in
        // as 18446744073709551611 and comes out as -5.
        return plist_new_uint(static_cast<uint64_t>(value.longLongValue()));
    case Value::Kind::Float:
    case Value::Kind::Double:
        return plist_new_real(value.doubleValue());
    case Value::Kind::String:
        return plist_new_string(value.string().c_str());
    case Value::Kind::Data: {
        const Value::Bytes& bytes = value.bytes();
        return plist_new_data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    case Value::Kind::Date:
        // Becomes a real counted from the reference date, the form decodeObject requires for
        // NS.time.
        return plist_new_real(value.dateValue() - NSTimeIntervalSince1970);
    case Value::Kind::Array: {
        plist_t array = plist_new_array();
        for (const Value& element : value.elements())
            plist_array_append_item(array, toNode(element));
        return array;
    }
    case Value::Kind::Dictionary: {
        if (value.count() == 1 && value["CF$UID"].isNumber())
            return plist_new_uid(static_cast<uint64_t>(value["CF$UID"].longLongValue()));
        plist_t dictionary = plist_new_dict();
        // Entries whose key is not a string are left out, as libplist dictionaries have only
        // string keys.
        for (const auto& [key, element] : value.entries())
            if (key.isString())
                plist_dict_set_item(dictionary, key.string().c_str(), toNode(element));
        return dictionary;
    }
    // A placeholder rather than nothing: references are positions in "$objects", so leaving out an
    // element would shift those after it.
    default:
        return plist_new_array();
    }
}

} // namespace

Ref<NSKeyedUnarchiver> NSKeyedUnarchiver::initForReadingWithData(const Value::Bytes& data, Ref<NSError>* error)
{
    if (data.empty() || data.size() > UINT32_MAX) {
        if (error)
            *error = corruptError("the data is not a keyed archive (empty or too large)");
        return nullptr;
    }
    // Read by the foundation's own reader, which refuses damaged documents that libplist's
    // reader would abort the process on.
    Value root = NSPropertyListSerialization::propertyListWithData(Value::data(data), 0, nullptr, nullptr);
    return initForReadingWithPropertyList(root, error);
}

Ref<NSKeyedUnarchiver> NSKeyedUnarchiver::initForReadingWithPropertyList(const Value& root, Ref<NSError>* error)
{
    auto fail = [&](const std::string& why) -> Ref<NSKeyedUnarchiver> {
        if (error)
            *error = corruptError(why);
        return nullptr;
    };
    if (!root.isDictionary())
        return fail("the data is not a property list holding a dictionary");
    auto state = std::make_unique<State>();
    // The state owns the tree from here on, so the early returns below free it.
    state->root = toNode(root);
    auto archiver = stringOf(plist_dict_get_item(state->root, "$archiver"));
    // Only a different name is refused; a "$archiver" that is missing or not a string is accepted.
    if (archiver && *archiver != "NSKeyedArchiver")
        return fail("unknown archiver " + *archiver);
    plist_t top = plist_dict_get_item(state->root, "$top");
    state->objects = plist_dict_get_item(state->root, "$objects");
    // An empty "$objects" is refused as well, because index 0 has to exist for nil references.
    if (!top || plist_get_node_type(top) != PLIST_DICT || !state->objects
        || plist_get_node_type(state->objects) != PLIST_ARRAY || plist_array_get_size(state->objects) == 0)
        return fail("the property list is not a keyed archive (no $top or $objects)");
    // The bottom scope: decode calls made from outside any object read the keys of "$top".
    state->scopes.push_back(top);
    return std::make_shared<NSKeyedUnarchiver>(std::move(state));
}

// Clears just the error. The cache and both stacks stay, so decoding can go on with other entries,
// as decodeArrayElementsForKey does.
void NSKeyedUnarchiver::resetError()
{
    clearError();
}

// Changes two things: decoding an object with no class list in force becomes an error, and an
// object's own decoding stays under its caller's list instead of starting unrestricted.
void NSKeyedUnarchiver::setRequiresSecureCoding(bool required)
{
    m_state->secure = required;
}
bool NSKeyedUnarchiver::requiresSecureCoding() const
{
    return m_state->secure;
}

namespace {

// Made afresh for each call on the unarchiver. All progress lives in State, so a decoder created
// inside a factory sees the same cache, cycle marks and stacks.
class Decoder {
public:
    Decoder(NSKeyedUnarchiver& coder, NSKeyedUnarchiver::State& state)
        : m_coder(coder)
        , m_state(state)
    {
    }

    // Answers nil so that callers can record an error and return in one statement.
    Value fail(const std::string& why)
    {
        m_coder.failWithError(corruptError(why));
        return {};
    }

    // Checks `cls` against the classes allowed where secure coding applies.
    bool admit(Class cls, const std::string& className, std::string_view key)
    {
        // With no list at all, the value passes unless secure coding is on. With an unrestricted
        // entry on top, it passes in either mode.
        if (m_state.allowed.empty() || m_state.allowed.back().any) {
            if (!m_state.secure || !m_state.allowed.empty())
                return true;
            fail("value for key '" + std::string(key) + "' was decoded without a list of allowed classes");
            return false;
        }
        const auto& classes = m_state.allowed.back().classes;
        if (cls) {
            // A subclass of a listed class passes too. A null `cls`, from a name that did not
            // resolve, matches nothing and is refused here, though it passes where no list
            // applies.
            for (Class allowed : classes) {
                if (allowed && NSObject::classIsSubclassOf(cls, allowed))
                    return true;
            }
        }
        fail("value for key '" + std::string(key) + "' was of unexpected class '" + className
            + "'. Allowed classes are '{(" + classList(classes) + ")}'.");
        return false;
    }

    // Each reference goes through here. The order matters: the bounds test must come before the
    // entry is fetched, and the cache before the cycle test, so that finished entries can be
    // shared freely.
    Value decodeUID(uint64_t uid, std::string_view key)
    {
        if (m_coder.error())
            return {};
        // Index 0 is "$null": nil, with neither an error nor a class check.
        if (uid == 0)
            return {};
        // This also keeps the index within 32 bits for the cast further down.
        if (uid >= plist_array_get_size(m_state.objects))
            return fail("reference " + std::to_string(uid) + " is beyond the archive's objects");
        auto cached = m_state.decoded.find(uid);
        if (cached != m_state.decoded.end()) {
            // Checked again on each use, because this call may have a different class list from
            // the one that first decoded the entry.
            if (!admit(cached->second.valueClass(), cached->second.kindName(), key))
                return {};
            return cached->second;
        }
        // The archiver can write cycles, but they cannot be read back here: an object exists only
        // once its factory returns, so there is nothing yet to answer for entry 5 while entry 5 is
        // being decoded.
        if (m_state.inProgress.count(uid))
            return fail("object " + std::to_string(uid) + " refers to itself while being decoded");
        // With 512 entries already open, the next one is refused.
        if (m_state.inProgress.size() >= kMaximumArchiveDepth)
            return fail("the archive's objects are nested too deeply");
        m_state.inProgress.insert(uid);
        Value v = decodeNode(plist_array_get_item(m_state.objects, static_cast<uint32_t>(uid)), key);
        // Removed after a failure too, so the entry can be tried again once the error is cleared
        // instead of looking like a cycle.
        m_state.inProgress.erase(uid);
        // Failed results stay out of the cache.
        if (m_coder.error())
            return {};
        m_state.decoded.emplace(uid, v);
        return v;
    }

private:
    Value decodeNode(plist_t node, std::string_view key)
    {
        // Plain nodes are checked against the class their Value would have; dictionaries name
        // their own class and are checked in decodeObject.
        switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            std::string text = *stringOf(node);
            // Nothing archives a NUL character, and the user defaults could not keep one.
            if (text.find('\0') != std::string::npos)
                return fail("string with a NUL character");
            return admit(Value::stringClass(), "NSString", key) ? Value(std::move(text)) : Value();
        }
        case PLIST_UINT:
            return admit(Value::numberClass(), "NSNumber", key) ? integerValue(node) : Value();
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return admit(Value::numberClass(), "NSNumber", key) ? Value(d) : Value();
        }
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return admit(Value::numberClass(), "NSNumber", key) ? Value(b != 0) : Value();
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            const char* p = plist_get_data_ptr(node, &length);
            // A null pointer is paired with length 0, whatever length was reported.
            return admit(Value::dataClass(), "NSData", key) ? Value::data(p, p ? length : 0) : Value();
        }
        case PLIST_DICT:
            return decodeObject(node, key);
        // Also catches the empty arrays that toNode leaves in place of unreadable entries.
        default:
            return fail("object of an unexpected property-list type");
        }
    }

    // All or nothing: a missing list or a single element that is no reference gives nullopt. An
    // empty list is valid and gives an empty vector.
    std::optional<std::vector<uint64_t>> uidList(plist_t dict, const char* name)
    {
        plist_t list = plist_dict_get_item(dict, name);
        if (!list || plist_get_node_type(list) != PLIST_ARRAY)
            return std::nullopt;
        std::vector<uint64_t> uids;
        uint32_t count = plist_array_get_size(list);
        uids.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto uid = uidOf(plist_array_get_item(list, i));
            if (!uid)
                return std::nullopt;
            uids.push_back(*uid);
        }
        return uids;
    }

    // Decodes the element UIDs of a container; nil elements are corrupt.
    std::optional<std::vector<Value>> elements(const std::vector<uint64_t>& uids, std::string_view key)
    {
        std::vector<Value> out;
        out.reserve(uids.size());
        for (uint64_t uid : uids) {
            Value v = decodeUID(uid, key);
            if (v.isNil()) {
                // Nil without an error comes from a reference to index 0. When decoding the
                // element failed, its more exact error is kept. NSNull is a value of its own and
                // is accepted.
                if (!m_coder.error())
                    fail("a collection in the archive holds nil");
                return std::nullopt;
            }
            out.push_back(std::move(v));
        }
        return out;
    }

    // Resolves the class first, then builds the built-in containers and values directly, and hands
    // other names to a registered factory.
    Value decodeObject(plist_t dict, std::string_view key)
    {
        auto classUID = uidOf(plist_dict_get_item(dict, "$class"));
        if (!classUID || *classUID >= plist_array_get_size(m_state.objects))
            return fail("object without a valid $class");
        plist_t classDict = plist_array_get_item(m_state.objects, static_cast<uint32_t>(*classUID));
        auto className = classDict && plist_get_node_type(classDict) == PLIST_DICT
            ? stringOf(plist_dict_get_item(classDict, "$classname"))
            : std::nullopt;
        if (!className)
            return fail("class entry without a $classname");
        const std::string& name = *className;
        Class cls = NSClassFromString(name);
        // Comes before any content is read, so a refused class has neither its elements decoded
        // nor its factory run.
        if (!admit(cls, name, key))
            return {};

        // Sets come back as array Values. Elements are decoded under the same class list as the
        // container: a list with only NSArray admits the array but refuses a string inside it.
        if (name == "NSArray" || name == "NSMutableArray" || name == "NSSet" || name == "NSMutableSet") {
            auto uids = uidList(dict, "NS.objects");
            if (!uids)
                return fail(name + " without a valid NS.objects list");
            auto items = elements(*uids, key);
            if (!items)
                return {};
            return name == "NSMutableArray" || name == "NSMutableSet" ? Value::mutableArray(std::move(*items))
                                                                      : Value::array(std::move(*items));
        }
        if (name == "NSOrderedSet" || name == "NSMutableOrderedSet") {
            auto uids = uidList(dict, "NS.objects");
            if (!uids)
                return fail(name + " without a valid NS.objects list");
            auto items = elements(*uids, key);
            if (!items)
                return {};
            if (name == "NSMutableOrderedSet")
                return Value(NSMutableOrderedSet::orderedSetWithArray(*items));
            return Value(NSOrderedSet::orderedSetWithArray(*items));
        }
        if (name == "NSDictionary" || name == "NSMutableDictionary") {
            auto keyUIDs = uidList(dict, "NS.keys");
            auto objectUIDs = uidList(dict, "NS.objects");
            // Keys and objects are paired by position, so the lists must have equal lengths.
            if (!keyUIDs || !objectUIDs || keyUIDs->size() != objectUIDs->size())
                return fail(name + " without matching NS.keys and NS.objects lists");
            auto keys = elements(*keyUIDs, key);
            if (!keys)
                return {};
            auto objects = elements(*objectUIDs, key);
            if (!objects)
                return {};
            std::vector<std::pair<Value, Value>> entries;
            entries.reserve(keys->size());
            for (size_t i = 0; i < keys->size(); ++i)
                entries.emplace_back((*keys)[i], (*objects)[i]);
            return name == "NSMutableDictionary" ? Value::mutableDictionary(std::move(entries))
                                                 : Value::dictionary(std::move(entries));
        }
        if (name == "NSDate") {
            plist_t time = plist_dict_get_item(dict, "NS.time");
            if (!time || plist_get_node_type(time) != PLIST_REAL)
                return fail("NSDate without NS.time");
            double t = 0;
            plist_get_real_val(time, &t);
            // Reverses the subtraction made when archiving: NS.time 0 gives a date equal to the
            // constant.
            return Value::date(t + NSTimeIntervalSince1970);
        }
        if (name == "NSNull")
            return Value::null();
        // Covers strings stored as an object with a class; the archiver writes plain string nodes,
        // which decodeNode handles. Both names give the same kind of Value.
        if (name == "NSString" || name == "NSMutableString") {
            auto s = stringOf(plist_dict_get_item(dict, "NS.string"));
            return s ? Value(std::move(*s)) : fail(name + " without NS.string");
        }
        if (name == "NSData" || name == "NSMutableData") {
            plist_t bytes = plist_dict_get_item(dict, "NS.data");
            if (!bytes || plist_get_node_type(bytes) != PLIST_DATA)
                return fail(name + " without NS.data");
            uint64_t length = 0;
            const char* p = plist_get_data_ptr(bytes, &length);
            return Value::data(p, p ? length : 0);
        }

        // Names not handled above need a registered factory; resolving the class alone is not
        // enough.
        NSCodingFactory factory = codingFactoryForClassName(name);
        if (!factory)
            return fail("cannot decode object of class (" + name + ")");
        // An exception can leave nested scopes behind; the stacks go back to these sizes.
        size_t scopes = m_state.scopes.size();
        size_t allowed = m_state.allowed.size();
        // The factory's decode calls now read this object's own keys instead of those of the
        // object that refers to it.
        m_state.scopes.push_back(dict);
        // In secure mode nothing is pushed: if the factory decodes an object without a list of its
        // own, the caller's list decides.
        if (!m_state.secure)
            m_state.allowed.push_back({ true, {} });
        Ref<NSObject> object;
        try {
            object = factory(m_coder);
        } catch (const std::exception& e) {
            fail("exception while decoding an object of class (" + name + "): " + e.what());
        } catch (...) {
            fail("exception while decoding an object of class (" + name + ")");
        }
        // Done on the normal path as well, where it removes just the entries pushed above.
        m_state.scopes.resize(scopes);
        m_state.allowed.resize(allowed);
        // An error inside the factory discards the object even when one was returned, so a damaged
        // member makes the whole object fail.
        if (m_coder.error())
            return {};
        return Value::object(std::move(object));
    }

    NSKeyedUnarchiver& m_coder;
    NSKeyedUnarchiver::State& m_state;
};

} // namespace

// Tests presence only: a key that was encoded with nil is present, although decoding it gives nil.
bool NSKeyedUnarchiver::containsValueForKey(std::string_view key)
{
    return plist_dict_get_item(m_state->scopes.back(), NSKeyedArchiveStoredKey(key).c_str()) != nullptr;
}

Value NSKeyedUnarchiver::decodeObjectForKey(std::string_view key)
{
    if (error())
        return {};
    plist_t node = plist_dict_get_item(m_state->scopes.back(), NSKeyedArchiveStoredKey(key).c_str());
    // An absent key is nil without an error; a value that is present but no reference, such as an
    // inline number, is an error.
    if (!node)
        return {};
    Decoder decoder(*this, *m_state);
    auto uid = uidOf(node);
    if (!uid)
        return decoder.fail("value for key '" + std::string(key) + "' is not an object reference");
    return decoder.decodeUID(*uid, key);
}

Value NSKeyedUnarchiver::decodeObjectOfClassesForKey(const std::vector<Class>& classes, std::string_view key)
{
    // Only the top list counts, so a nested call replaces the outer list rather than narrowing it,
    // and the pop brings the outer one back. Exceptions from factories are caught in decodeObject,
    // so the pop is reached after those.
    m_state->allowed.push_back({ false, classes });
    Value v = decodeObjectForKey(key);
    m_state->allowed.pop_back();
    return v;
}

namespace {

// A scalar of the current scope: nullopt when absent; records an error when not a number.
std::optional<Value> scalar(NSKeyedUnarchiver& coder, plist_t scope, std::string_view key)
{
    if (coder.error())
        return std::nullopt;
    plist_t node = plist_dict_get_item(scope, NSKeyedArchiveStoredKey(key).c_str());
    if (!node)
        return std::nullopt;
    // The stored type need not match the method asked: an integer can be read as a double and a
    // boolean as an integer. A number stored with encodeObjectForKey is a reference, though, and
    // ends in the error below.
    switch (plist_get_node_type(node)) {
    case PLIST_UINT:
        return integerValue(node);
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    default:
        coder.failWithError(corruptError("value for key '" + std::string(key) + "' is not a number"));
        return std::nullopt;
    }
}

} // namespace

bool NSKeyedUnarchiver::decodeBoolForKey(std::string_view key)
{
    auto v = scalar(*this, m_state->scopes.back(), key);
    // An absent key and an error both give false; containsValueForKey tells an absent key from a
    // stored false.
    return v && v->boolValue();
}

int32_t NSKeyedUnarchiver::decodeIntForKey(std::string_view key)
{
    return decodeInt32ForKey(key);
}

int32_t NSKeyedUnarchiver::decodeInt32ForKey(std::string_view key)
{
    auto v = scalar(*this, m_state->scopes.back(), key);
    if (!v)
        return 0;
    if (v->kind() == Value::Kind::Double) {
        // Cut toward zero before the range test: 2.9 gives 2, -2.9 gives -2, and 2147483647.5
        // still fits as 2147483647. NaN fails both comparisons and ends in the error below.
        double d = std::trunc(v->doubleValue());
        if (d >= INT32_MIN && d <= INT32_MAX)
            return static_cast<int32_t>(d);
    } else {
        // Integers and booleans come this way; 3000000000 is reported as an error rather than
        // wrapped.
        int64_t i = v->longLongValue();
        if (i >= INT32_MIN && i <= INT32_MAX)
            return static_cast<int32_t>(i);
    }
    failWithError(corruptError(
        "value (" + v->description() + ") for key '" + std::string(key) + "' too large to fit in 32-bit integer"));
    return 0;
}

int64_t NSKeyedUnarchiver::decodeInt64ForKey(std::string_view key)
{
    auto v = scalar(*this, m_state->scopes.back(), key);
    if (!v)
        return 0;
    if (v->kind() == Value::Kind::Double) {
        double d = std::trunc(v->doubleValue());
        // The limits are -2^63, which fits, and 2^63, which does not, hence >= and <. A double
        // cannot hold 2^63 - 1, so the upper limit has to be exclusive. The negated test also
        // refuses NaN.
        if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)) {
            failWithError(corruptError("value (" + v->description() + ") for key '" + std::string(key)
                + "' too large to fit in 64-bit integer"));
            return 0;
        }
    }
    return v->longLongValue();
}

float NSKeyedUnarchiver::decodeFloatForKey(std::string_view key)
{
    // Narrowing can round a value that was archived as a double; one archived as a float comes
    // back unchanged.
    return static_cast<float>(decodeDoubleForKey(key));
}

double NSKeyedUnarchiver::decodeDoubleForKey(std::string_view key)
{
    auto v = scalar(*this, m_state->scopes.back(), key);
    return v ? v->doubleValue() : 0;
}

// Reads what archivedDataWithRootObject writes, under the same key "root". No class list or secure
// coding applies, so any class that can be decoded is accepted.
Value NSKeyedUnarchiver::unarchiveObjectWithData(const Value::Bytes& data, Ref<NSError>* error)
{
    auto unarchiver = initForReadingWithData(data, error);
    // The error has already been stored by the initializer.
    if (!unarchiver)
        return {};
    Value root = unarchiver->decodeObjectForKey("root");
    if (error && unarchiver->error())
        *error = unarchiver->error();
    // A partly decoded root is not handed out: any recorded error turns the answer into nil.
    return unarchiver->error() ? Value() : root;
}

Value NSKeyedUnarchiver::unarchivedObjectOfClassesFromData(
    const std::vector<Class>& classes, const Value::Bytes& data, Ref<NSError>* error)
{
    auto unarchiver = initForReadingWithData(data, error);
    if (!unarchiver)
        return {};
    // Set before decoding, so the class list covers the whole graph below the root unless an
    // object decodes with a list of its own.
    unarchiver->setRequiresSecureCoding(true);
    Value root = unarchiver->decodeObjectOfClassesForKey(classes, "root");
    if (error && unarchiver->error())
        *error = unarchiver->error();
    return unarchiver->error() ? Value() : root;
}

// Salvages an array: elements that fail are counted in `leftOut` and skipped while the others keep
// their order. Three references with a damaged second one give two elements and a count of 1.
std::vector<Value> NSKeyedUnarchiver::decodeArrayElementsForKey(std::string_view key, size_t* leftOut)
{
    std::vector<Value> elements;
    size_t lost = 0;
    // With an earlier error still recorded, or the key absent, the node is null and the answer is
    // empty with a count of 0.
    plist_t node
        = error() ? nullptr : plist_dict_get_item(m_state->scopes.back(), NSKeyedArchiveStoredKey(key).c_str());
    Decoder decoder(*this, *m_state);
    auto uid = uidOf(node);
    // Looks at the entry directly instead of decoding the container, since decodeObject would give
    // up the whole array at its first bad element.
    plist_t object = uid && *uid < plist_array_get_size(m_state->objects)
        ? plist_array_get_item(m_state->objects, static_cast<uint32_t>(*uid))
        : nullptr;
    plist_t list
        = object && plist_get_node_type(object) == PLIST_DICT ? plist_dict_get_item(object, "NS.objects") : nullptr;
    if (node && (!list || plist_get_node_type(list) != PLIST_ARRAY)) {
        // Not an array made of references: read whole, or lost whole.
        Value whole = decodeObjectForKey(key);
        // In this branch an error from decoding stays recorded, and the loss counts as 1 however
        // many elements there were.
        if (whole.isArray())
            elements.assign(whole.elements().begin(), whole.elements().end());
        else
            lost = 1;
    } else if (list) {
        uint32_t count = plist_array_get_size(list);
        for (uint32_t i = 0; i < count; ++i) {
            auto element = uidOf(plist_array_get_item(list, i));
            Value value = element ? decoder.decodeUID(*element, key) : Value();
            // An element that is no reference, or refers to index 0, is nil without an error and
            // counts as lost too.
            if (value.isNil() || error()) {
                ++lost;
                // Needed before the next element, because decodeUID answers nil for as long as an
                // error is recorded.
                resetError();
                continue;
            }
            elements.push_back(std::move(value));
        }
    }
    if (leftOut)
        *leftOut = lost;
    return elements;
}
