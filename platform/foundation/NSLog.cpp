#include "foundation/NSLog.h"

#include "foundation/Clock.h"
#include "foundation/Locked.h"
#include "foundation/NSProcessInfo.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {
Locked<NSLogSink> s_sink;
} // namespace

void NSLogv(std::string_view message)
{
    NSLogSink sink = s_sink.get();
    if (sink) {
        sink(std::string(message));
        return;
    }
    std::string line = NSLogLine(message);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

std::string NSLogLine(std::string_view message)
{
    // Whole milliseconds, rounded, so a time given to the millisecond is written as given.
    auto milliseconds = static_cast<long long>(std::llround(Clock::wallTime() * 1000));
    long long seconds = milliseconds / 1000;
    long long fraction = milliseconds % 1000;
    if (fraction < 0) {
        fraction += 1000;
        seconds -= 1;
    }
    std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local {};
    char stamp[32] = "";
    if (::localtime_r(&when, &local))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    // The name cannot change while the process runs; the id can (a child of fork).
    static const std::string processName = NSProcessInfo::processInfo()->processName();
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03lld ", fraction);
    return stamp + std::string(millis) + processName + "[" + std::to_string(::getpid()) + "] " + std::string(message)
        + "\n";
}

NSLogSink setNSLogSink(NSLogSink sink)
{
    return s_sink.exchange(std::move(sink));
}
