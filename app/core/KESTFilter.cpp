/*
 * Ties the filter entity to its C++ class, reads and extends a filter's conditions, and packs a
 * filter into text for sharing. The packing goes through childFilter(), so it sees the same typed
 * conditions as other callers.
 */
#include "app/core/KESTFilter.h"

#include "app/core/KESTFilterDetail.h"
#include "foundation/NSData+Base64.h"
#include "foundation/NSJSONSerialization.h"

VX_REGISTER_CLASS(KESTFilter);

namespace {

// Registers both classes during static initialization, ahead of code in main that might fetch
// filters.
const bool s_filterRegistered = [] {
    KESTFilter::registerClass();
    return true;
}();

} // namespace

void KESTFilter::registerClass()
{
    (void)s_filterRegistered;
    NSManagedObject::registerSubclass<KESTFilter>();
    KESTFilterDetail::registerClass();
}

// Copies the relationship into a vector, dropping members that are not KESTFilterDetail objects.
// Changing the vector does not change the relationship.
std::vector<Ref<KESTFilterDetail>> KESTFilter::childFilter()
{
    std::vector<Ref<KESTFilterDetail>> details;
    Value members = valueForKey("childFilter");
    for (const auto& element : members.elements()) {
        if (auto detail = element.objectAs<KESTFilterDetail>())
            details.push_back(detail);
    }
    return details;
}

void KESTFilter::addChildFilterObject(const Ref<KESTFilterDetail>& detail)
{
    if (detail)
        addRelatedObject("childFilter", detail);
}

std::string KESTFilter::serializedObject()
{
    Value conditions = Value::mutableArray();
    for (const auto& detail : childFilter()) {
        Value condition = Value::mutableDictionary();
        for (const auto& key : KESTFilterDetail::conditionKeys()) {
            // An attribute the model gives no default and nobody set travels as null, so the
            // object keeps its six members.
            Value value = detail->valueForKey(key);
            condition.setObjectForKey(value.isNil() ? Value::null() : value, Value(key));
        }
        conditions.addObject(condition);
    }
    // A filter whose name is not a string is written under an empty key. A filter named "Heavy"
    // with two conditions gives {"Heavy": [{...}, {...}]}.
    Value name = filterName();
    Value payload = Value::dictionary({ { Value(name.isString() ? name.stringValue() : std::string()), conditions } });
    Ref<NSError> error;
    Value data
        = NSJSONSerialization::dataWithJSONObject(payload, NSJSONSerialization::NSJSONWritingPrettyPrinted, &error);
    // When the JSON cannot be made, the answer is an empty string, which callers can test for.
    if (!data.isData())
        return std::string();
    return NSData_Base64::base64EncodedString(data.bytes());
}
