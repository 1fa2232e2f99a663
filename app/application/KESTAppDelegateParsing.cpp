// The application delegate's readers of outside input: a push's alert text and plane search, and
// a link's query. They stand on the foundation alone, so the fuzz targets over them link them
// without the rest of the application.
#include "app/application/KESTAppDelegate.h"

#include "foundation/NSBundle.h"
#include "foundation/NSString.h"

// Missing arguments are empty texts; the checked formatter keeps a bad format from reading
// arguments that are not there.
std::string KESTAppDelegate::pushAlertMessage(const Value& alert)
{
    std::string format = NSLocalizedString(alert["loc-key"].stringValue());
    Value args = alert["loc-args"];
    std::string parts[3];
    for (size_t i = 0; i < 3; ++i) {
        if (args.isArray() && i < args.count())
            parts[i] = args[i].stringValue();
    }
    return NSString::stringWithFormat(format, parts[0], parts[1], parts[2]);
}

Value KESTAppDelegate::pushSearch(const Value& custom)
{
    if (custom.isDictionary() && !custom["adshex"].isNil())
        return Value::dictionary({ { Value("adshex"), Value(custom["adshex"].stringValue()) } });
    return Value();
}

Value KESTAppDelegate::parseQueryString(const std::optional<std::string>& query)
{
    Value result = Value::mutableDictionary();
    if (!query)
        return result;
    for (const auto& part : NSString::componentsSeparatedByString(*query, "&")) {
        // Only the first "=" ends the key: a value may hold more (Base64 padding).
        size_t equals = part.find('=');
        if (equals == std::string::npos)
            continue;
        auto key = NSString::stringByRemovingPercentEncoding(part.substr(0, equals));
        auto value = NSString::stringByRemovingPercentEncoding(part.substr(equals + 1));
        if (!key || !value)
            continue;
        result.setObjectForKey(Value(*value), Value(*key));
    }
    return result;
}
