/*
 * Reads a fault from text such as "/a:status=503,times=2": the path up to the first colon, then
 * settings separated by commas. Each setting overwrites a field of a default SimFault, so a
 * repeated key keeps its last value. One table of body names serves both the lookup and the list
 * of names. The finished fault is refused if it would leave the answer unchanged.
 */
#include "servicesim/SimFault.h"

#include "servicesim/SimNumbers.h"

#include <climits>

namespace {

struct BodyName {
    const char* name;
    SimFault::Body body;
};
// A new Body needs a row here, or parse cannot name it. Keep the rows in the enum's order, since
// bodyNames returns them as they stand.
const BodyName kBodies[] = {
    { "normal", SimFault::Body::Normal },
    { "empty", SimFault::Body::Empty },
    { "truncated", SimFault::Body::Truncated },
    { "malformed", SimFault::Body::Malformed },
    { "planes-array", SimFault::Body::PlanesArray },
    { "error-object", SimFault::Body::ErrorObject },
    { "empty-object", SimFault::Body::EmptyObject },
    { "empty-array", SimFault::Body::EmptyArray },
    { "null-items", SimFault::Body::NullItems },
};

} // namespace

// The match is exact, case included, so "Empty" and an empty name find nothing.
std::optional<SimFault::Body> SimFault::bodyFromName(const std::string& name)
{
    for (const auto& entry : kBodies) {
        if (name == entry.name)
            return entry.body;
    }
    return std::nullopt;
}

std::vector<std::string> SimFault::bodyNames()
{
    std::vector<std::string> names;
    for (const auto& entry : kBodies)
        names.emplace_back(entry.name);
    return names;
}

std::optional<SimFault> SimFault::parse(const std::string& text, std::string* error)
{
    auto fail = [&](const std::string& message) -> std::optional<SimFault> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    SimFault fault;
    // Without a colon the whole text is the path and there are no settings, which the check at the
    // end refuses.
    size_t colon = text.find(':');
    fault.path = text.substr(0, colon);
    if (fault.path.empty() || fault.path[0] != '/')
        return fail("a fault's path must start with \"/\": " + text);
    std::string rest = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    size_t start = 0;
    // The end is marked by start = size + 1. For "status=503,times=2" (18 characters) start goes
    // 0, 11, 19. A start equal to the size, as after a trailing comma, gives one more empty item,
    // which is skipped.
    while (start <= rest.size()) {
        size_t comma = rest.find(',', start);
        std::string item = rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? rest.size() + 1 : comma + 1;
        if (item.empty())
            continue;
        size_t equals = item.find('=');
        std::string key = item.substr(0, equals);
        std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        // The flag takes no value: "no-time-header=1" falls through to the unknown setting error.
        if (key == "no-time-header" && equals == std::string::npos) {
            fault.omitTimeHeader = true;
        } else if (key == "status") {
            auto status = SimNumbers::whole(value, 100, 599);
            if (!status)
                return fail("status takes a whole number from 100 to 599, not \"" + value + "\"");
            fault.status = static_cast<int>(*status);
        } else if (key == "delay") {
            auto delay = SimNumbers::decimal(value, 0, 600);
            if (!delay)
                return fail("delay takes seconds from 0 to 600, not \"" + value + "\"");
            fault.delaySeconds = *delay;
        } else if (key == "times") {
            // The lowest count is 1, so the default of -1, for every request, is had only by
            // leaving the key out.
            auto times = SimNumbers::whole(value, 1, INT_MAX);
            if (!times)
                return fail(
                    "times takes a whole number from 1 to " + std::to_string(INT_MAX) + ", not \"" + value + "\"");
            fault.times = static_cast<int>(*times);
        } else if (key == "body") {
            auto body = bodyFromName(value);
            if (!body)
                return fail("unknown body: " + value);
            fault.body = *body;
        } else {
            return fail("unknown fault setting: " + item);
        }
    }
    // A fault that leaves the answer as it is would be set, and seem to work, for nothing.
    if (fault.status == 0 && fault.delaySeconds == 0 && fault.body == Body::Normal && !fault.omitTimeHeader)
        return fail("a fault needs a setting that changes the answer (status, delay, a body other than normal, or "
                    "no-time-header): "
            + text);
    return fault;
}
