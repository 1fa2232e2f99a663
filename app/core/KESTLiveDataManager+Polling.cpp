// Polling: the full and delta poll entry points, the fast start and the one-second poll timer.
#include "app/core/KESTLiveDataManager.h"

#include "app/core/KESTSettingsManager.h"
#include "app/core/KESTURLEscaping.h"
#include "foundation/Clock.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/NSTimer.h"
#include "foundation/ThreadChecks.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"

#include <utility>

namespace {

// Asks the live feed for planes in two ways: a full poll sends no map bounds, a delta poll sends
// the delegate's. The entry points lead to one method for each kind, where a non-empty handler
// makes the poll a background one. That method lets m_schedule hold the request back while a poll
// is in flight, then builds the address and passes it to performPlaneFetch. When the poll ends,
// pollEnded frees its place and makes the poll that waited, if there is one. A repeating timer
// asks the schedule what is due, and a one-shot timer covers a slow first full poll.
constexpr double kFullPollThrottle = 5.0;
constexpr double kFastStartDelay = 3.0;

// The number's text as the platform writes a double: whole values without a fraction.
std::string numberText(double d)
{
    return Value(d).stringValue();
}

} // namespace

void KESTLiveDataManager::performFullPoll()
{
    assertIsMainThread();
    performFullPollWithCompletionHandler(nullptr);
}
void KESTLiveDataManager::performFullPollFromTimer()
{
    assertIsMainThread();
    performFullPollWithCompletionHandler(nullptr);
}

// The search is stored before the throttle is checked, so a poll refused there still leaves it for
// serveSearch to find later. A nil search leaves a stored one untouched.
void KESTLiveDataManager::performFullPollWithSearch(const Value& search)
{
    assertIsMainThread();
    if (!search.isNil())
        setSearchDictionary(search);
    performFullPollWithCompletionHandler(nullptr);
}

void KESTLiveDataManager::performBackgroundFullPollWithCompletionHandler(CompletionHandler handler)
{
    assertIsMainThread();
    performFullPollWithCompletionHandler(std::move(handler));
}

void KESTLiveDataManager::performBackgroundFullPollWithSearchAndCompletionHandler(
    const Value& search, CompletionHandler handler)
{
    assertIsMainThread();
    if (!search.isNil())
        setSearchDictionary(search);
    performFullPollWithCompletionHandler(std::move(handler));
}

void KESTLiveDataManager::performDeltaPoll()
{
    assertIsMainThread();
    performDeltaPollWithCompletionHandler(nullptr);
}

void KESTLiveDataManager::performBackgroundDeltaPollWithCompletionHandler(CompletionHandler handler)
{
    assertIsMainThread();
    performDeltaPollWithCompletionHandler(std::move(handler));
}

void KESTLiveDataManager::performFullPollWithCompletionHandler(CompletionHandler handler)
{
    assertIsMainThread();
    auto settings = KESTSettingsManager::sharedInstance();
    int32_t faa = settings->faaData();
    int32_t icao = settings->icaoType();
    // Measured on elapsed time from the last reading of the clocks, so that setting the device's
    // clock neither holds full polls off nor lets them through early.
    if (m_clock.deviceMediaTime() - m_lastFullFetchMediaTS < kFullPollThrottle) {
        // The handler is answered directly and never stored. With the last full poll at 100.0, a
        // reading of 104.0 ends here, while 105.0 goes on.
        if (handler)
            handler(KESTFetchResultNoData);
        return;
    }
    // On true this request makes no poll now. The handler goes by address so that the schedule can
    // keep it and pollEnded can hand it back.
    if (m_schedule.waitForPollInFlight(Poll::Full, Due::Yes, &handler))
        return;
    // Read before the handler is moved away below, since the address and the transfer both depend
    // on it.
    bool background = bool(handler);
    m_lastFullFetchTS = m_clock.deviceUTCTime();
    m_lastFullFetchMediaTS = m_clock.deviceMediaTime();
    // An empty handler is passed on too: a handler still stored from an earlier background poll is
    // then called with KESTFetchResultFailed and dropped.
    setCurrentBackgroundFetchCompletionHandler(std::move(handler));

    // Until a full poll or a fast start has been performed, each full poll made restarts the
    // three-second wait. The old timer is invalidated first, so only one can fire.
    if (!m_hasPerformedFullPoll && !m_hasPerformedFastStart) {
        if (m_fastStartTimer)
            m_fastStartTimer->invalidate();
        std::weak_ptr<KESTLiveDataManager> weak = self<KESTLiveDataManager>();
        m_fastStartTimer
            = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(kFastStartDelay, false, [weak](const Ref<NSTimer>&) {
                  if (auto manager = weak.lock())
                      manager->fastStartTimerFired();
              });
    }

    // The address carries no bounds. A background download left by a previous run is recognised as
    // a full poll by that absence, so the parameter's name matters beyond this request.
    std::string url = NSString::stringWithFormat("%@APPAPIv2/planeUpdate.php?routetype=%@&FAA=%@&ts=%@&background=%d",
        serviceBaseURL(), std::string(icao != 0 ? "IATA" : "ICAO"), std::to_string(faa),
        KESTURLEscaping::escapedValue(lastFetchTS().stringValue()), int32_t(background ? 1 : 0));
    auto nsurl = NSURL::URLWithString(url);
    if (!nsurl) {
        NSLog("Invalid live feed address %@", url);
        return;
    }
    // The poll counts as in flight only from here, as performPlaneFetch reports its start to the
    // schedule.
    performPlaneFetch(
        NSURLRequest::requestWithURL(nsurl), background ? Transfer::Background : Transfer::Foreground, Poll::Full);
}

void KESTLiveDataManager::performDeltaPollWithCompletionHandler(CompletionHandler handler)
{
    assertIsMainThread();
    // The bounds are read afresh for each delta poll. Without a delegate or bounds there is
    // nothing to ask for, and a waiting handler gets KESTFetchResultNoData.
    auto delegate = m_delegate.lock();
    std::optional<KESTMapBounds> bounds = delegate ? delegate->currentMapBounds() : std::nullopt;
    if (!bounds) {
        if (handler)
            handler(KESTFetchResultNoData);
        return;
    }
    if (m_schedule.waitForPollInFlight(Poll::Delta, Due::Yes, &handler))
        return;
    bool background = bool(handler);
    auto settings = KESTSettingsManager::sharedInstance();
    int32_t faa = settings->faaData();
    int32_t icao = settings->icaoType();
    // Unlike the full poll, a foreground delta poll leaves a stored background handler in place.
    if (handler)
        setCurrentBackgroundFetchCompletionHandler(std::move(handler));

    // The order is north, south, east, west: 52, 50.5, 1 and -2 give "52,50.5,1,-2".
    std::string boundsText = numberText(bounds->north) + "," + numberText(bounds->south) + ","
        + numberText(bounds->east) + "," + numberText(bounds->west);
    std::string url
        = NSString::stringWithFormat("%@APPAPIv2/planeUpdate.php?routetype=%@&FAA=%@&ts=%@&bounds=%@&background=%d",
            serviceBaseURL(), std::string(icao != 0 ? "IATA" : "ICAO"), std::to_string(faa),
            KESTURLEscaping::escapedValue(lastFetchTS().stringValue()), boundsText, int32_t(background ? 1 : 0));
    auto nsurl = NSURL::URLWithString(url);
    if (!nsurl) {
        NSLog("Invalid live feed address %@", url);
        return;
    }
    performPlaneFetch(
        NSURLRequest::requestWithURL(nsurl), background ? Transfer::Background : Transfer::Foreground, Poll::Delta);
}

void KESTLiveDataManager::performFastStart()
{
    assertIsMainThread();
    if (m_hasPerformedFullPoll)
        return;
    // A delta poll in flight (the map's first) brings what the fast start asks for.
    if (!m_schedule.waitForPollInFlight(Poll::Delta, Due::UnlessAnswered))
        performDeltaPollWithCompletionHandler(nullptr);
    // Set whether the delta poll was asked for here or was already in flight, so later full polls
    // arm no further fast start timer.
    m_hasPerformedFastStart = true;
}

void KESTLiveDataManager::performFullPollAfterEarlyDeltaAnswer()
{
    assertIsMainThread();
    if (!m_schedule.waitForPollInFlight(Poll::Full, Due::UnlessAnswered))
        performFullPoll();
}

void KESTLiveDataManager::pollEnded(Poll poll, bool answered)
{
    assertIsMainThread();
    // The result has two levels: no value means no poll waited, while a value holding an empty
    // handler means a foreground poll did.
    auto handler = m_schedule.pollEnded(poll, answered);
    if (!handler)
        return;
    // The poll is made now, in the background when a background ask waited: the full poll's
    // throttle measures from now.
    cacheDeviceUTCTimestamp();
    if (poll == Poll::Full)
        performFullPollWithCompletionHandler(std::move(*handler));
    else
        performDeltaPollWithCompletionHandler(std::move(*handler));
}

void KESTLiveDataManager::fastStartTimerFired()
{
    // Cleared first, so that hasFastStartTimer stops reporting a timer that has already fired.
    m_fastStartTimer = nullptr;
    performFastStart();
}

// MARK: Timer

void KESTLiveDataManager::startUpdateTimer()
{
    assertIsMainThread();
    // Stopping the old timer first keeps a second start from leaving two timers ticking. The block
    // holds the manager weakly, so the timer does not keep it alive.
    stopUpdateTimer();
    std::weak_ptr<KESTLiveDataManager> weak = self<KESTLiveDataManager>();
    m_updateTimer = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(1.0, true, [weak](const Ref<NSTimer>&) {
        if (auto manager = weak.lock())
            manager->handleTimerUpdate();
    });
}

void KESTLiveDataManager::stopUpdateTimer()
{
    assertIsMainThread();
    if (m_updateTimer)
        m_updateTimer->invalidate();
    m_updateTimer = nullptr;
}

void KESTLiveDataManager::invalidateTimers()
{
    assertIsMainThread();
    stopUpdateTimer();
    if (m_fastStartTimer)
        m_fastStartTimer->invalidate();
    m_fastStartTimer = nullptr;
}

bool KESTLiveDataManager::hasUpdateTimer() const
{
    return bool(m_updateTimer);
}
bool KESTLiveDataManager::hasFastStartTimer() const
{
    return bool(m_fastStartTimer);
}

void KESTLiveDataManager::handleTimerUpdate()
{
    assertIsMainThread();
    // Elapsed time, not the device's date: a clock set back would stop the polls for as long
    // as it went back, and one set forward would make a full poll at once.
    auto due = m_schedule.tick(Clock::mediaTime());
    if (due == Poll::Full)
        performFullPollFromTimer();
    else if (due == Poll::Delta)
        performDeltaPoll();
    // Refreshed after the poll, so the throttle of a full poll made above used the reading stored
    // before this tick.
    cacheDeviceUTCTimestamp();
}
