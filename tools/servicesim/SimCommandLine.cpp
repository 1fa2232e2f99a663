/*
 * Turns the program's arguments into a SimCommandLine in one pass from left to right. Flags
 * without a value are handled first; other options must be in the table of names and take the
 * argument after them. The first bad option or value ends the pass with nullopt, so a caller gets
 * a full result or none. An option given twice keeps its last value, except --fault, which adds to
 * a list.
 */
#include "servicesim/SimCommandLine.h"

#include "servicesim/SimNumbers.h"
#include "servicesim/TrafficSimulation.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

std::optional<SimCommandLine> SimCommandLine::parse(const std::vector<std::string>& arguments, std::string* error)
{
    // `error` may be null, in which case the reason is dropped. On success it is left untouched.
    auto fail = [&](const std::string& message) -> std::optional<SimCommandLine> {
        if (error)
            *error = message;
        return std::nullopt;
    };
    // What an option takes, said with the value it was given instead.
    auto refuse = [&](const std::string& option, const std::string& takes, const std::string& value) {
        return fail(option + " takes " + takes + ", not \"" + value + "\"");
    };
    auto wholeNumber = [](uint64_t low, uint64_t high) {
        return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    };
    SimCommandLine line;
    auto& options = line.options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Returns at once, so nothing after it is checked: "--help --bogus" succeeds, while
        // "--bogus --help" has already failed.
        if (option == "--help" || option == "-h") {
            line.help = true;
            return line;
        } else if (option == "--print-port") {
            line.printPort = true;
            continue;
        } else if (option == "--seasonal") {
            options.seasonal = true;
            continue;
        }
        static const char* const kWithValue[]
            = { "--port", "--seed", "--aircraft", "--time", "--hotspot", "--data", "--feedback-reply", "--fault" };
        // The name is checked before the value, so an unknown last option is reported as unknown
        // and not as lacking a value. Keep the table in step with the branches below: a name
        // listed here without a branch would swallow its value silently.
        if (std::find(std::begin(kWithValue), std::end(kWithValue), option) == std::end(kWithValue))
            return fail("unknown option " + option);
        if (i + 1 == arguments.size())
            return fail(option + " needs a value");
        // The next argument is the value whatever it looks like: in "--seed --port 1", "--port" is
        // taken as the seed's value.
        const std::string& value = arguments[++i];

        if (option == "--port") {
            auto port = SimNumbers::whole(value, 0, 65535);
            if (!port)
                return refuse(option, wholeNumber(0, 65535), value);
            line.port = static_cast<int>(*port);
        } else if (option == "--seed") {
            auto seed = SimNumbers::whole(value, 0, UINT64_MAX);
            if (!seed)
                return refuse(option, wholeNumber(0, UINT64_MAX), value);
            options.seed = *seed;
        } else if (option == "--aircraft") {
            auto aircraft = SimNumbers::whole(value, 0, TrafficSimulation::kMaximumAircraft);
            if (!aircraft)
                return refuse(option, wholeNumber(0, TrafficSimulation::kMaximumAircraft), value);
            options.aircraft = static_cast<int>(*aircraft);
        } else if (option == "--time") {
            auto time = SimNumbers::serviceTime(value);
            if (!time)
                return refuse(option,
                    "seconds since 1970 from 0 to " + std::to_string(static_cast<int64_t>(SimNumbers::kLatestTime))
                        + " (the end of year 9999)",
                    value);
            options.fixedTime = *time;
        } else if (option == "--hotspot") {
            auto comma = value.find(',');
            auto latitude = SimNumbers::decimal(std::string_view(value).substr(0, comma), -90, 90);
            // Without a comma, npos + 1 would wrap to 0 and "45" would be read as both latitude
            // and longitude, so that case is made nullopt first. Only the first comma splits; a
            // second one stays in the longitude's text.
            auto longitude
                = comma == std::string::npos ? std::nullopt : SimNumbers::decimal(value.substr(comma + 1), -180, 180);
            if (!latitude || !longitude)
                return refuse(
                    option, "LAT,LON with the latitude from -90 to 90 and the longitude from -180 to 180", value);
            options.hotspot = std::array<double, 2> { *latitude, *longitude };
        } else if (option == "--data") {
            // The overload with an error code does not throw, so a path that cannot be examined is
            // refused like one that is no folder.
            std::error_code ignored;
            if (!std::filesystem::is_directory(value, ignored))
                return fail("--data takes a folder of the reference tables, not \"" + value + "\", which is no folder");
            options.dataDirectory = value;
        } else if (option == "--feedback-reply") {
            // An empty reply is the same as no --feedback-reply, which the option's user did not mean.
            if (value.empty())
                return refuse(option, "the text the developer answers every new feedback thread with", value);
            options.feedbackAutoReply = value;
        } else if (option == "--fault") {
            std::string faultError;
            auto fault = SimFault::parse(value, &faultError);
            if (!fault)
                return fail("--fault: " + faultError);
            line.faults.push_back(*fault);
        }
    }
    return line;
}
