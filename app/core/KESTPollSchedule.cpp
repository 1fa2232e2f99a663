// When the live feed polls: the timer's cadence and the one poll of each kind in flight.
#include "app/core/KESTPollSchedule.h"

#include <algorithm>
#include <utility>

namespace {

constexpr double kTimerFullPollInterval = 120.0;
constexpr double kTimerDeltaPollInterval = 15.0;

} // namespace

KESTPollSchedule::KESTPollSchedule(double now)
    : m_lastTickTS(now)
{
}

std::optional<KESTPollSchedule::Poll> KESTPollSchedule::tick(double now)
{
    double elapsed = now - m_lastTickTS;
    m_lastTickTS = now;
    m_deltaPollTS += elapsed;
    m_fullPollTS += elapsed;
    if (m_fullPollTS > kTimerFullPollInterval) {
        m_deltaPollTS = 0;
        m_fullPollTS = 0;
        return Poll::Full;
    }
    if (m_deltaPollTS > kTimerDeltaPollInterval) {
        m_deltaPollTS = 0;
        return Poll::Delta;
    }
    return std::nullopt;
}

void KESTPollSchedule::pollStarted(Poll poll)
{
    m_slots[size_t(poll)].inFlight = true;
}

bool KESTPollSchedule::waitForPollInFlight(Poll poll, Due due, CompletionHandler* handler)
{
    Slot& slot = m_slots[size_t(poll)];
    if (!slot.inFlight)
        return false;
    slot.due = std::max(slot.due, due);
    if (handler && *handler) {
        // The later background ask is the one made: the one it replaces fails, as a pending
        // handler replaced by a new poll does.
        if (CompletionHandler replaced = std::exchange(slot.dueHandler, std::move(*handler)))
            replaced(KESTFetchResultFailed);
    }
    return true;
}

std::optional<KESTPollSchedule::CompletionHandler> KESTPollSchedule::pollEnded(Poll poll, bool answered)
{
    Slot& slot = m_slots[size_t(poll)];
    slot.inFlight = false;
    Due due = std::exchange(slot.due, Due::No);
    CompletionHandler handler = std::exchange(slot.dueHandler, nullptr);
    if (due == Due::No || (due == Due::UnlessAnswered && answered))
        return std::nullopt;
    return handler;
}
