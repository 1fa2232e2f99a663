/*
 * Turns text into bounded numbers with std::from_chars, which ignores the locale, and answers
 * nullopt instead of throwing or clamping.
 */
#include "servicesim/SimNumbers.h"

#include <charconv>
#include <cmath>

namespace SimNumbers {

std::optional<double> decimal(std::string_view text, double low, double high)
{
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that does not fit, so "12x" is refused by the end
    // check. NaN would pass both range comparisons and needs isfinite.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < low
        || value > high)
        return std::nullopt;
    return value;
}

std::optional<uint64_t> whole(std::string_view text, uint64_t low, uint64_t high)
{
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<double> serviceTime(std::string_view text)
{
    return decimal(text, kEarliestTime, kLatestTime);
}

} // namespace SimNumbers
