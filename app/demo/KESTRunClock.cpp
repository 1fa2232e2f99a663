#include "app/demo/KESTRunClock.h"

#include "foundation/Clock.h"

#include <charconv>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace KESTRunClock {

std::optional<double> processAge(std::string_view stat, double ticksPerSecond, double secondsSinceBoot)
{
    // The fields after the name: the state is the 3rd field, so the start (the 22nd) is the 20th.
    size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string_view::npos || stat.find('(') > nameEnd || ticksPerSecond <= 0)
        return std::nullopt;
    std::string_view rest = stat.substr(nameEnd + 1);
    std::string_view field;
    for (int index = 3; index <= 22; ++index) {
        size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(start);
        size_t end = std::min(rest.find(' '), rest.size());
        field = rest.substr(0, end);
        rest.remove_prefix(end);
    }
    uint64_t ticks = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), ticks);
    if (error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    double age = secondsSinceBoot - double(ticks) / ticksPerSecond;
    if (age < 0)
        return std::nullopt;
    return age;
}

double processStartWallTime()
{
    double now = Clock::wallTime();
    if (Clock::isVirtual())
        return now;
    // The kernel gives the start in ticks of the boot clock, so the age is measured on that
    // clock and taken from the wall clock's now.
    std::ifstream file("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    timespec boot {};
    long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (stat.empty() || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return now;
    auto age = processAge(stat, double(ticksPerSecond), double(boot.tv_sec) + double(boot.tv_nsec) * 1e-9);
    return age ? now - *age : now;
}

} // namespace KESTRunClock
