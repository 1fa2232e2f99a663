#include "servicesim/SimCommandLine.h"

#include "servicesim/TrafficSimulation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

bool parseInteger(const char* text, long long low, long long high, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return *text && *end == '\0' && value >= low && value <= high;
}

} // namespace

std::optional<SimCommandLine> SimCommandLine::parse(const std::vector<std::string>& arguments, std::string* error)
{
    auto fail = [&](const std::string& message) -> std::optional<SimCommandLine> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    SimCommandLine line;
    auto& options = line.options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        auto next = [&]() -> const char* { return i + 1 < arguments.size() ? arguments[++i].c_str() : nullptr; };
        long long number = 0;
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            return line;
        } else if (arg == "--print-port") {
            line.printPort = true;
        } else if (arg == "--seasonal") {
            options.seasonal = true;
        } else if (arg == "--port") {
            const char* value = next();
            if (!value || !parseInteger(value, 0, 65535, number))
                return fail("--port takes a number from 0 to 65535");
            line.port = static_cast<int>(number);
        } else if (arg == "--seed") {
            const char* value = next();
            if (!value || !parseInteger(value, 0, INT64_MAX, number))
                return fail("");
            options.seed = static_cast<uint64_t>(number);
        } else if (arg == "--aircraft") {
            const char* value = next();
            if (!value || !parseInteger(value, 0, TrafficSimulation::kMaximumAircraft, number))
                return fail(
                    "--aircraft takes a whole number from 0 to " + std::to_string(TrafficSimulation::kMaximumAircraft));
            options.aircraft = static_cast<int>(number);
        } else if (arg == "--time") {
            const char* value = next();
            char* end = nullptr;
            double time = value ? std::strtod(value, &end) : 0;
            if (!value || *end != '\0')
                return fail("");
            options.fixedTime = time;
        } else if (arg == "--hotspot") {
            const char* value = next();
            double latitude = 0, longitude = 0;
            char extra = 0;
            if (!value || std::sscanf(value, "%lf,%lf%c", &latitude, &longitude, &extra) != 2 || std::abs(latitude) > 90
                || std::abs(longitude) > 180)
                return fail("");
            options.hotspot = std::array<double, 2> { latitude, longitude };
        } else if (arg == "--data") {
            const char* value = next();
            if (!value)
                return fail("");
            options.dataDirectory = value;
        } else if (arg == "--feedback-reply") {
            const char* value = next();
            if (!value)
                return fail("");
            options.feedbackAutoReply = value;
        } else if (arg == "--fault") {
            const char* value = next();
            std::string faultError;
            auto fault = value ? SimFault::parse(value, &faultError) : std::nullopt;
            if (!fault)
                return fail(value ? faultError : "--fault needs a value");
            line.faults.push_back(*fault);
        } else {
            return fail("unknown option " + arg);
        }
    }
    return line;
}
