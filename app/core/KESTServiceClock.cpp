// The live feed's clocks, and how an answer's service time is judged before it is believed.
#include "app/core/KESTServiceClock.h"

#include "app/core/KESTPlaneAnswer.h"
#include "foundation/Clock.h"
#include "net/NSHTTPURLResponse.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// How far the service's clock may be from a report of the answer, or (for an answer without
// reports) from the device's clock, and still be taken as the service's clock.
constexpr double kServiceClockReach = 600.0;

// Whether the service time is near a report of the answer: nullopt when the answer has no
// readable report to judge it by. The first report read usually answers.
std::optional<bool> nearAReport(double serviceTime, const KESTPlaneAnswer* answer)
{
    if (!answer)
        return std::nullopt;
    KESTPlane::FieldsView fields;
    bool anyReport = false;
    for (size_t i = 0; i < answer->size(); ++i) {
        if (!answer->readFields(i, fields) || fields.mtime <= 0)
            continue;
        if (std::fabs(serviceTime - fields.mtime) <= kServiceClockReach)
            return true;
        anyReport = true;
    }
    return anyReport ? std::optional<bool>(false) : std::nullopt;
}

} // namespace

void KESTServiceClock::takeReading()
{
    std::lock_guard guard(m_lock);
    takeReadingLocked();
}

void KESTServiceClock::takeReadingLocked()
{
    double wall = Clock::wallTime();
    double media = Clock::mediaTime();
    if (m_hasReading) {
        // Between two readings the device's date moves as elapsed time does, unless the clock
        // was set. The service's clock was not: the device is now that much further ahead of it.
        double set = (wall - m_deviceUTCTime) - (media - m_deviceMediaTime);
        if (std::fabs(set) >= kClockSetTolerance)
            m_serverTime = m_serverTime + set;
    }
    m_hasReading = true;
    m_deviceUTCTime = wall;
    m_deviceMediaTime = media;
    m_serviceUTCTime = wall - m_serverTime;
}

void KESTServiceClock::setServiceTime(double serviceTime)
{
    std::lock_guard guard(m_lock);
    takeReadingLocked();
    m_serverTime = std::trunc(m_deviceUTCTime - serviceTime);
    m_serviceUTCTime = m_deviceUTCTime - m_serverTime;
}

std::optional<double> KESTServiceClock::headerServiceTime(const Ref<NSURLResponse>& response)
{
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    if (!http)
        return std::nullopt;
    Value header = http->allHeaderFields().objectForKey(Value("X-VX-S-TIME"));
    if (header.isNil())
        return std::nullopt;
    std::string text = header.stringValue();
    char* end = nullptr;
    double serviceTime = std::strtod(text.c_str(), &end);
    if (text.empty() || !end || *end != '\0' || !std::isfinite(serviceTime))
        return std::nullopt;
    return serviceTime;
}

bool KESTServiceClock::isNearTheDevice(double serviceTime)
{
    return std::fabs(serviceTime - Clock::wallTime()) <= kServiceClockReach;
}

bool KESTServiceClock::isServiceClock(double serviceTime, const KESTPlaneAnswer* answer)
{
    if (auto nearReport = nearAReport(serviceTime, answer))
        return *nearReport;
    return isNearTheDevice(serviceTime);
}
