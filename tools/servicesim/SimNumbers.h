#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Numbers read from the simulator's command line, fault texts and control routes. The text is
// read whole, in decimal, with nothing around it (no spaces, no "+"); "nan", "inf" and numbers
// beyond a double's range are never taken. Any thread.
namespace SimNumbers {

// The service clock's range in seconds since 1970: up to 9999-12-31 23:59:59 UTC, so every date
// the services write has a four-digit year.
constexpr double kEarliestTime = 0;
constexpr double kLatestTime = 253402300799;

// A number from `low` to `high`, or nullopt.
std::optional<double> decimal(std::string_view text, double low, double high);
// A whole number from `low` to `high` (digits only), or nullopt.
std::optional<uint64_t> whole(std::string_view text, uint64_t low, uint64_t high);
// Seconds since 1970 the service clock can be set to, or nullopt.
std::optional<double> serviceTime(std::string_view text);

} // namespace SimNumbers
