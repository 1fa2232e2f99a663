// Value: construction, kind tests, scalar readings and the platform classes values report.
#include "foundation/Value.h"

#include "foundation/NSObject.h"
#include "foundation/NSString.h"
#include "foundation/ValueInternal.h"

#include <cmath>

namespace {

// Builds values, reads them back as scalars, text, bytes or objects, and reports their platform
// class. Constructors and factories set a kind tag and then either an inline scalar or a shared
// storage pointer, and that tag decides how the untyped storage may be cast. Scalar readers
// convert between kinds, whereas the accessors for text, bytes, dates, classes and objects give an
// empty result for another kind. Containers start immutable, and the mutable factories flip a flag
// in the new storage. Class descriptors are made on first use and registered during static
// initialisation.
struct DataStorage {
    Value::Bytes bytes;
    // Handed the bytes when the last copy of the value goes (Value::data's release hook).
    std::function<void(Value::Bytes)> whenReleased;

    DataStorage(Value::Bytes bytes, std::function<void(Value::Bytes)> whenReleased)
        : bytes(std::move(bytes))
        , whenReleased(std::move(whenReleased))
    {
    }
    // A copy would run the release hook a second time, so the storage is shared by pointer
    // instead.
    DataStorage(const DataStorage&) = delete;
    DataStorage& operator=(const DataStorage&) = delete;

    ~DataStorage()
    {
        // The bytes are moved out, so the hook receives the buffer itself and may reuse it. It
        // runs inside a destructor, where an escaping exception ends the program.
        if (whenReleased)
            whenReleased(std::move(bytes));
    }
};

// Lets string() return a reference even when the value holds no string.
const std::string& emptyString()
{
    static const std::string s_empty;
    return s_empty;
}

} // namespace

// Values are copied everywhere: a tag, a scalar and one shared pointer, nothing more.
static_assert(sizeof(Value) <= 32);

Value::Value(bool b)
    : m_kind(Kind::Bool)
{
    m_bool = b;
}
Value::Value(int32_t i)
    : m_kind(Kind::Int)
{
    m_int = i;
}
// Values that fit a signed 32-bit integer take the Int kind. A larger one such as 3000000000
// becomes LongLong, which holds it without the unsigned flag.
Value::Value(uint32_t i)
    : m_kind(i <= INT32_MAX ? Kind::Int : Kind::LongLong)
{
    m_int = i;
}
Value::Value(int64_t i)
    : m_kind(Kind::LongLong)
{
    m_int = i;
}
// Values above INT64_MAX keep their bits in the signed field and are marked by m_unsigned. For
// example, 2^63 is stored as INT64_MIN, so readers that care about magnitude must look at the
// flag.
Value::Value(uint64_t i)
    : m_kind(Kind::LongLong)
    , m_unsigned(i > static_cast<uint64_t>(INT64_MAX))
{
    m_int = static_cast<int64_t>(i);
}
Value::Value(float f)
    : m_kind(Kind::Float)
{
    m_float = f;
}
Value::Value(double d)
    : m_kind(Kind::Double)
{
    m_double = d;
}
// A null pointer gives an empty string, not a nil value.
Value::Value(const char* s)
    : Value(std::string(s ? s : ""))
{
}
Value::Value(std::string_view s)
    : Value(std::string(s))
{
}
Value::Value(const std::string& s)
    : Value(std::string(s))
{
}
Value::Value(std::string&& s)
    : m_kind(Kind::String)
    , m_storage(std::make_shared<std::string>(std::move(s)))
{
}
// A null class makes a nil value, so a value of kind Class has a non-null pointer.
Value::Value(Class cls)
    : m_kind(cls ? Kind::Class : Kind::Nil)
{
    m_class = cls;
}
// The kind is taken from the object before it is moved into the storage. Members initialise in
// declaration order, so m_kind must stay declared ahead of m_storage. The storage keeps the
// pointer as an NSObject, the type objectValue and objectPointer cast it back to.
Value::Value(Ref<NSObject> object, ObjectTag)
    : m_kind(object ? Kind::Object : Kind::Nil)
    , m_storage(std::move(object))
{
}

Value Value::null()
{
    Value v;
    v.m_kind = Kind::Null;
    return v;
}

Value Value::data(Bytes bytes)
{
    return data(std::move(bytes), nullptr);
}

Value Value::data(Bytes bytes, std::function<void(Bytes)> whenReleased)
{
    Value v;
    v.m_kind = Kind::Data;
    v.m_storage = std::make_shared<DataStorage>(std::move(bytes), std::move(whenReleased));
    return v;
}

// Copies the bytes, so the caller keeps ownership of its buffer.
Value Value::data(const void* bytes, size_t length)
{
    auto p = static_cast<const uint8_t*>(bytes);
    return data(Bytes(p, p + length));
}

Value Value::date(double secondsSince1970)
{
    Value v;
    v.m_kind = Kind::Date;
    v.m_double = secondsSince1970;
    return v;
}

Value Value::array(std::vector<Value> elements)
{
    Value v;
    v.m_kind = Kind::Array;
    v.m_storage = std::make_shared<ArrayStorage>(ArrayStorage { std::move(elements), false });
    return v;
}

Value Value::mutableArray(std::vector<Value> elements)
{
    Value v = array(std::move(elements));
    // The flag is set while this value is the sole holder of the new storage, so no other value
    // sees it change.
    static_cast<ArrayStorage*>(v.m_storage.get())->isMutable = true;
    return v;
}

Value Value::dictionary(std::vector<std::pair<Value, Value>> entries)
{
    Value v;
    v.m_kind = Kind::Dictionary;
    auto storage = std::make_shared<DictionaryStorage>();
    storage->entries.reserve(entries.size());
    storage->index.reserve(entries.size());
    // Later duplicates replace earlier ones in place, as a literal with repeated keys does.
    for (auto& [key, object] : entries) {
        // The key is copied into the index first, because the next step moves it into the entries.
        // For a:1, b:2, a:3 the third pair finds position 0 and overwrites its object, leaving
        // a:3, b:2.
        auto [it, added] = storage->index.try_emplace(key, storage->entries.size());
        if (added)
            storage->entries.emplace_back(std::move(key), std::move(object));
        else
            storage->entries[it->second].second = std::move(object);
    }
    v.m_storage = std::move(storage);
    return v;
}

Value Value::mutableDictionary(std::vector<std::pair<Value, Value>> entries)
{
    Value v = dictionary(std::move(entries));
    static_cast<DictionaryStorage*>(v.m_storage.get())->isMutable = true;
    return v;
}

Value Value::object(Ref<NSObject> object)
{
    return Value(std::move(object), ObjectTag {});
}

// Booleans count as numbers, which is why isEqual treats true and 1 as equal.
bool Value::isNumber() const
{
    switch (m_kind) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::LongLong:
    case Kind::Float:
    case Kind::Double:
        return true;
    default:
        return false;
    }
}

bool Value::isMutable() const
{
    if (m_kind == Kind::Array)
        return static_cast<ArrayStorage*>(m_storage.get())->isMutable;
    if (m_kind == Kind::Dictionary)
        return static_cast<DictionaryStorage*>(m_storage.get())->isMutable;
    return false;
}

bool Value::boolValue() const
{
    switch (m_kind) {
    case Kind::Bool:
        return m_bool;
    case Kind::Int:
    case Kind::LongLong:
        return m_int != 0;
    case Kind::Float:
        return m_float != 0;
    case Kind::Double:
        return m_double != 0;
    case Kind::String:
        // Text is judged by the platform's string rules, not by whether it is empty.
        return NSString::boolValue(string());
    default:
        return false;
    }
}

// Reals drop their fraction, so -2.7 gives -2. An integer flagged unsigned comes back as its raw
// bits, which read as negative.
int64_t Value::longLongValue() const
{
    switch (m_kind) {
    case Kind::Bool:
        return m_bool ? 1 : 0;
    case Kind::Int:
    case Kind::LongLong:
        return m_int;
    case Kind::Float:
    case Kind::Double: {
        double d = m_kind == Kind::Float ? m_float : m_double;
        if (std::isnan(d))
            return 0;
        // Casting a double outside the int64 range is undefined, so large values are clamped
        // first. The limit is 2^63 because INT64_MAX has no exact double, and NaN was already
        // turned into 0 above.
        if (d >= 9.2233720368547758e18)
            return INT64_MAX;
        if (d <= -9.2233720368547758e18)
            return INT64_MIN;
        return static_cast<int64_t>(d);
    }
    case Kind::String:
        return NSString::longLongValue(string());
    case Kind::Date:
        return static_cast<int64_t>(m_double);
    default:
        return 0;
    }
}

int32_t Value::intValue() const
{
    // Strings go to the 32-bit parser instead of being parsed as 64-bit and then cut down as
    // below, where 4294967297 would become 1.
    if (m_kind == Kind::String)
        return NSString::intValue(string());
    // Narrowing keeps the low bits, as a cast of the platform's number would.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(longLongValue())));
}

uint32_t Value::unsignedIntValue() const
{
    return static_cast<uint32_t>(longLongValue());
}
uint64_t Value::unsignedLongLongValue() const
{
    double d = 0;
    switch (m_kind) {
    case Kind::Float:
        d = m_float;
        break;
    case Kind::Double:
        d = m_double;
        break;
    default:
        return static_cast<uint64_t>(longLongValue());
    }
    // Non-negative reals above INT64_MAX still fit an unsigned 64-bit number.
    if (d >= 9.2233720368547758e18)
        return d >= 1.8446744073709552e19 ? UINT64_MAX : static_cast<uint64_t>(d);
    // Smaller reals go through the signed reading, so -1.0 becomes -1 and then UINT64_MAX. NaN
    // fails the comparison above and ends here as 0.
    return static_cast<uint64_t>(longLongValue());
}

double Value::doubleValue() const
{
    switch (m_kind) {
    case Kind::Bool:
        return m_bool ? 1 : 0;
    case Kind::Int:
    case Kind::LongLong:
        // Without the unsigned branch, 2^63 would read as -2^63, which would break equality and
        // ordering against reals.
        return m_unsigned ? static_cast<double>(static_cast<uint64_t>(m_int)) : static_cast<double>(m_int);
    case Kind::Float:
        return m_float;
    case Kind::Double:
    case Kind::Date:
        return m_double;
    case Kind::String:
        return NSString::doubleValue(string());
    default:
        return 0;
    }
}

float Value::floatValue() const
{
    if (m_kind == Kind::Float)
        return m_float;
    return static_cast<float>(doubleValue());
}

const std::string& Value::string() const
{
    if (m_kind != Kind::String)
        return emptyString();
    return *static_cast<std::string*>(m_storage.get());
}

// Nil and null give empty text here, while description() prints "(null)" and "<null>" for them.
std::string Value::stringValue() const
{
    if (m_kind == Kind::String)
        return string();
    if (isNilOrNull())
        return {};
    return description();
}

const Value::Bytes& Value::bytes() const
{
    static const Bytes s_empty;
    if (m_kind != Kind::Data)
        return s_empty;
    return static_cast<DataStorage*>(m_storage.get())->bytes;
}

// The 0 for other kinds is also a valid date, the start of 1970, so callers that must tell them
// apart need to test the kind.
double Value::dateValue() const
{
    return m_kind == Kind::Date ? m_double : 0;
}
Class Value::classValue() const
{
    return m_kind == Kind::Class ? m_class : nullptr;
}

// Returns a reference that shares ownership, so the object outlives this value for as long as the
// caller holds it.
Ref<NSObject> Value::objectValue() const
{
    if (m_kind != Kind::Object)
        return nullptr;
    return std::static_pointer_cast<NSObject>(m_storage);
}

// Takes no ownership: the pointer is good only while some value or reference still holds the
// object.
NSObject* Value::objectPointer() const
{
    return m_kind == Kind::Object ? static_cast<NSObject*>(m_storage.get()) : nullptr;
}

// A function-local static gives each class one descriptor at a fixed address, so classes can be
// compared by pointer. It is built on the first call, and evaluating the super argument builds the
// parent first, as mutableArrayClass does with arrayClass.
#define VX_VALUE_CLASS(function, name, super)                                                                          \
    Class Value::function()                                                                                            \
    {                                                                                                                  \
        static const ClassInfo s_info { name, super };                                                                 \
        return &s_info;                                                                                                \
    }

VX_VALUE_CLASS(stringClass, "NSString", NSObject::classObject())
VX_VALUE_CLASS(numberClass, "NSNumber", NSObject::classObject())
VX_VALUE_CLASS(nullClass, "NSNull", NSObject::classObject())
VX_VALUE_CLASS(dataClass, "NSData", NSObject::classObject())
VX_VALUE_CLASS(dateClass, "NSDate", NSObject::classObject())
VX_VALUE_CLASS(arrayClass, "NSArray", NSObject::classObject())
VX_VALUE_CLASS(mutableArrayClass, "NSMutableArray", arrayClass())
VX_VALUE_CLASS(dictionaryClass, "NSDictionary", NSObject::classObject())
VX_VALUE_CLASS(mutableDictionaryClass, "NSMutableDictionary", dictionaryClass())

#undef VX_VALUE_CLASS

namespace {
// The constant exists to run the lambda during static initialisation, so registerClass has to work
// that early. Calling the accessors builds each descriptor on demand, whatever the order of
// initialisation.
const bool s_valueClassesRegistered = [] {
    for (Class cls : { Value::stringClass(), Value::numberClass(), Value::nullClass(), Value::dataClass(),
             Value::dateClass(), Value::arrayClass(), Value::mutableArrayClass(), Value::dictionaryClass(),
             Value::mutableDictionaryClass() })
        registerClass(cls);
    return true;
}();
} // namespace

// The mutable flag picks between a container class and its mutable subclass, so a mutable array
// also passes a test for NSArray. A value holding a class reports NSObject, and an object reports
// its own class.
Class Value::valueClass() const
{
    switch (m_kind) {
    case Kind::Nil:
        return nullptr;
    case Kind::Null:
        return nullClass();
    case Kind::Bool:
    case Kind::Int:
    case Kind::LongLong:
    case Kind::Float:
    case Kind::Double:
        return numberClass();
    case Kind::String:
        return stringClass();
    case Kind::Data:
        return dataClass();
    case Kind::Date:
        return dateClass();
    case Kind::Array:
        return isMutable() ? mutableArrayClass() : arrayClass();
    case Kind::Dictionary:
        return isMutable() ? mutableDictionaryClass() : dictionaryClass();
    case Kind::Class:
        return NSObject::classObject();
    case Kind::Object:
        return objectValue()->objectClass();
    }
    return nullptr;
}

bool Value::isKindOfClass(Class cls) const
{
    Class own = valueClass();
    // Nil has no class, so it is not a kind of anything; a null cls also gives false.
    return own && cls && NSObject::classIsSubclassOf(own, cls);
}
