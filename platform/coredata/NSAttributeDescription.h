#pragma once

#include "coredata/CoreDataForward.h"
#include "foundation/NSObject.h"
#include "foundation/Value.h"

#include <optional>
#include <string>

// One attribute of an entity: its name, storage type, optionality, default value and, for a number
// whose nature bounds it (a latitude's -90 to 90), the range it lies in.
// Immutable once its model is loaded; any thread.
class NSAttributeDescription : public NSObject {
    VX_OBJECT(NSAttributeDescription, NSObject)
public:
    enum AttributeType : uint32_t {
        NSUndefinedAttributeType = 0,
        NSInteger16AttributeType = 100,
        NSInteger32AttributeType = 200,
        NSInteger64AttributeType = 300,
        NSDecimalAttributeType = 400,
        NSDoubleAttributeType = 500,
        NSFloatAttributeType = 600,
        NSStringAttributeType = 700,
        NSBooleanAttributeType = 800,
        NSDateAttributeType = 900,
        NSBinaryDataAttributeType = 1000,
    };

    // The least and the greatest number an attribute's values can be; either end may be open.
    struct Range {
        std::optional<double> min;
        std::optional<double> max;
    };

    NSAttributeDescription(Passkey, std::string name, AttributeType type, bool optional, Value defaultValue);
    static Ref<NSAttributeDescription> attribute(
        std::string name, AttributeType type, bool optional, Value defaultValue, Range range = {});

    const std::string& name() const { return m_name; }
    AttributeType attributeType() const { return m_type; }
    bool isOptional() const { return m_optional; }
    const Value& defaultValue() const { return m_defaultValue; }
    const Range& range() const { return m_range; }
    // Whether a number stored in the attribute lies within its range (NaN lies within none): a
    // number outside it was never saved, and can only be what damage made of one.
    bool isWithinRange(double number) const;

    // The type's name in model files ("Integer32", "String" ...); nullopt-like Undefined for
    // an unknown name.
    static AttributeType typeNamed(const std::string& name);
    static const char* nameOfType(AttributeType type);
    // Whether `value` may be stored in an attribute of this type (nil always may).
    bool acceptsValue(const Value& value) const;
    // The value as this attribute stores it: integers as integers, floats as floats, and so on.
    Value normalizedValue(const Value& value) const;

    std::string description() const override;

private:
    std::string m_name;
    AttributeType m_type;
    bool m_optional;
    Value m_defaultValue;
    Range m_range;
};
