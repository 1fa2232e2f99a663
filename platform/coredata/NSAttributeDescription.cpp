/*
 * Decides which values fit an attribute and in what form they are held. acceptsValue looks only at
 * the kind of a value, normalizedValue converts a number to the attribute's own representation,
 * and isWithinRange compares a number with the optional limits. None of the three calls another,
 * so a caller that needs more than one of these checks has to combine them.
 */
#include "coredata/NSAttributeDescription.h"

#include "foundation/NSString.h"

#include <cmath>
#include <utility>

VX_REGISTER_CLASS(NSAttributeDescription);

namespace {

struct TypeName {
    NSAttributeDescription::AttributeType type;
    const char* name;
};

// Read in both directions, by name and by type. The undefined type has no row, so both lookups
// reach it through their fallback.
constexpr TypeName s_typeNames[] = {
    { NSAttributeDescription::NSInteger16AttributeType, "Integer16" },
    { NSAttributeDescription::NSInteger32AttributeType, "Integer32" },
    { NSAttributeDescription::NSInteger64AttributeType, "Integer64" },
    { NSAttributeDescription::NSDecimalAttributeType, "Decimal" },
    { NSAttributeDescription::NSDoubleAttributeType, "Double" },
    { NSAttributeDescription::NSFloatAttributeType, "Float" },
    { NSAttributeDescription::NSStringAttributeType, "String" },
    { NSAttributeDescription::NSBooleanAttributeType, "Boolean" },
    { NSAttributeDescription::NSDateAttributeType, "Date" },
    { NSAttributeDescription::NSBinaryDataAttributeType, "Binary" },
};

} // namespace

NSAttributeDescription::NSAttributeDescription(
    Passkey key, std::string name, AttributeType type, bool optional, Value defaultValue)
    : NSObject(key)
    , m_name(std::move(name))
    , m_type(type)
    , m_optional(optional)
    , m_defaultValue(std::move(defaultValue))
{
}

Ref<NSAttributeDescription> NSAttributeDescription::attribute(
    std::string name, AttributeType type, bool optional, Value defaultValue, Range range)
{
    // Created with a nil default first, because normalizedValue() needs the type that the new
    // object holds. A default of 5 for a Double attribute is thus kept as 5.0.
    auto attribute = make<NSAttributeDescription>(std::move(name), type, optional, Value());
    attribute->m_defaultValue = attribute->normalizedValue(defaultValue);
    attribute->m_range = range;
    return attribute;
}

bool NSAttributeDescription::isWithinRange(double number) const
{
    // Without limits every number passes, even NaN.
    if (!m_range.min && !m_range.max)
        return true;
    // Both ends are inclusive and an open end is skipped: with -90 to 90, 90 passes and 90.5 does
    // not; with only a minimum of 0, any number from 0 upwards passes.
    return !std::isnan(number) && (!m_range.min || number >= *m_range.min) && (!m_range.max || number <= *m_range.max);
}

NSAttributeDescription::AttributeType NSAttributeDescription::typeNamed(const std::string& name)
{
    for (const auto& entry : s_typeNames) {
        if (name == entry.name)
            return entry.type;
    }
    return NSUndefinedAttributeType;
}

const char* NSAttributeDescription::nameOfType(AttributeType type)
{
    for (const auto& entry : s_typeNames) {
        if (type == entry.type)
            return entry.name;
    }
    return "Undefined";
}

bool NSAttributeDescription::acceptsValue(const Value& value) const
{
    if (value.isNil())
        return true;
    switch (m_type) {
    case NSInteger16AttributeType:
    case NSInteger32AttributeType:
    case NSInteger64AttributeType:
    case NSDecimalAttributeType:
    case NSDoubleAttributeType:
    case NSFloatAttributeType:
    case NSBooleanAttributeType:
        // Any number will do for any numeric type, so 3.7 is accepted for Integer32; fitting it to
        // the type is left to normalizedValue().
        return value.isNumber();
    case NSStringAttributeType:
        return value.isString();
    case NSDateAttributeType:
        return value.isDate();
    case NSBinaryDataAttributeType:
        return value.isData();
    case NSUndefinedAttributeType:
        return false;
    }
    return false;
}

Value NSAttributeDescription::normalizedValue(const Value& value) const
{
    // Nil, strings, dates and data pass through unchanged, so a nil default stays nil.
    if (!value.isNumber())
        return value;
    switch (m_type) {
    case NSInteger16AttributeType:
    case NSInteger32AttributeType:
        return Value(value.intValue());
    case NSInteger64AttributeType:
        return Value(value.longLongValue());
    // Decimals are held as doubles and so carry a double's precision.
    case NSDecimalAttributeType:
    case NSDoubleAttributeType:
        return Value(value.doubleValue());
    case NSFloatAttributeType:
        return Value(value.floatValue());
    case NSBooleanAttributeType:
        return Value(value.boolValue());
    // A number meant for a string, date, binary or undefined attribute comes back as it is;
    // acceptsValue() is what refuses it.
    default:
        return value;
    }
}

std::string NSAttributeDescription::description() const
{
    return "(" + m_name + ", " + nameOfType(m_type) + (m_optional ? ", optional" : "") + ")";
}
