// The live feed's outage: failed polls counted and logged without flooding the log.
#include "app/core/KESTLiveFeedOutage.h"

#include "foundation/Clock.h"
#include "foundation/NSLog.h"
#include "foundation/Value.h"

namespace {

// Tracks a run of failed polls under one lock and limits how often it is logged; a good poll ends
// the run and clears its counters. This is the least number of seconds between two log lines of
// the same kind.
constexpr double kOutageLogInterval = 60.0;

} // namespace

void KESTLiveFeedOutage::reportFailure(const std::string& reason)
{
    std::lock_guard guard(m_lock);
    double now = Clock::mediaTime();
    // The first failure after a good poll starts an outage and is logged at once.
    if (m_failedPolls++ == 0) {
        m_lastFailureLog.reset();
        m_firstFailure = now;
    }
    // With failures at 0, 20, 40 and 60 seconds, the first is logged, the next two are only
    // counted, and the last is logged with "2 more".
    if (m_lastFailureLog && now - *m_lastFailureLog < kOutageLogInterval) {
        ++m_unreportedFailures;
        return;
    }
    if (m_unreportedFailures > 0)
        NSLog("Live feed poll failed: %@ (%d more failed polls since the last report)", reason, m_unreportedFailures);
    else
        NSLog("Live feed poll failed: %@", reason);
    m_lastFailureLog = now;
    m_unreportedFailures = 0;
}

int KESTLiveFeedOutage::failedPolls() const
{
    std::lock_guard guard(m_lock);
    return m_failedPolls;
}

std::optional<double> KESTLiveFeedOutage::secondsWithoutAnswer() const
{
    std::lock_guard guard(m_lock);
    if (m_failedPolls == 0)
        return std::nullopt;
    // With a success at 100, a first failure at 105 and the clock at 130, the answer is 30, not
    // 25.
    auto since = m_lastSuccess ? m_lastSuccess : m_firstFailure;
    if (!since)
        return std::nullopt;
    return Clock::mediaTime() - *since;
}

void KESTLiveFeedOutage::reportSuccess()
{
    std::lock_guard guard(m_lock);
    // Noted before the early return, because every good poll moves the point an outage is measured
    // from.
    m_lastSuccess = Clock::mediaTime();
    if (m_failedPolls == 0)
        return;
    NSLog("Live feed polling recovered after %d failed %@", m_failedPolls,
        std::string(m_failedPolls == 1 ? "poll" : "polls"));
    m_failedPolls = 0;
    m_unreportedFailures = 0;
    m_lastFailureLog.reset();
    m_firstFailure.reset();
}

void KESTLiveFeedOutage::reportMissingServiceClock(double kept)
{
    std::lock_guard guard(m_lock);
    double now = Clock::mediaTime();
    // This limit has its own time, so these lines and the failure lines never hold each other
    // back.
    if (m_lastMissingClockLog && now - *m_lastMissingClockLog < kOutageLogInterval)
        return;
    m_lastMissingClockLog = now;
    NSLog("Live feed answer without the service clock (X-VX-S-TIME): keeping the clock offset of %@ s",
        Value(kept).stringValue());
}
