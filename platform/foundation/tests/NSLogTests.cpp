#include "foundation/NSLog.h"
#include "foundation/NSProcessInfo.h"
#include "testing/LogCapture.h"
#include "testing/VirtualClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

// Pins the process's local zone (the zone a log line's time is written in) for the scope.
class ScopedLocalZone {
public:
    explicit ScopedLocalZone(const char* zone)
    {
        if (const char* previous = std::getenv("TZ"))
            m_previous = previous;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedLocalZone()
    {
        if (m_previous)
            ::setenv("TZ", m_previous->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedLocalZone(const ScopedLocalZone&) = delete;
    ScopedLocalZone& operator=(const ScopedLocalZone&) = delete;

private:
    std::optional<std::string> m_previous;
};

std::string processPrefix()
{
    auto info = NSProcessInfo::processInfo();
    return info->processName() + "[" + std::to_string(info->processIdentifier()) + "] ";
}

} // namespace

// A written line says when it was logged (the process clock's local date and time, to the
// millisecond), by which process, then the message: an outage in the log can be placed in time.
TEST(NSLogTest, AWrittenLineStartsWithTheLocalTimeAndTheProcess)
{
    struct Case {
        const char* name;
        const char* zone;
        double wallTime;
        const char* stamp;
    };
    const Case cases[] = {
        { "UTC", "UTC0", 1772368496.789, "2026-03-01 12:34:56.789" },
        { "an hour east of UTC", "XXX-1", 1772368496.789, "2026-03-01 13:34:56.789" },
        { "a new year's eve west of UTC", "YYY5", 1767225600.004, "2025-12-31 19:00:00.004" },
        { "the first second of 1970", "UTC0", 0, "1970-01-01 00:00:00.000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLocalZone zone(c.zone);
        ScopedVirtualClock clock(c.wallTime);
        EXPECT_EQ(NSLogLine("the feed is down"), std::string(c.stamp) + " " + processPrefix() + "the feed is down\n");
    }
}

TEST(NSLogTest, WritesTheStampedLineToStandardErrorAndHandsASinkOnlyTheMessage)
{
    ScopedLocalZone zone("UTC0");
    ScopedVirtualClock clock(1772368496.5);
    testing::internal::CaptureStderr();
    NSLog("lost %d of %s", 3, "the flights");
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, "2026-03-01 12:34:56.500 " + processPrefix() + "lost 3 of the flights\n");

    LogCapture capture;
    NSLog("lost %d of %s", 4, "the flights");
    EXPECT_EQ(capture.messages(), std::vector<std::string> { "lost 4 of the flights" });
}
