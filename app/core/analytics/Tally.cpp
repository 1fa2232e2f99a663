/*
 * Measures foreground time and passes it, with the recorded events, to the shared ConnectionQueue.
 * Events gather in the EventQueue and leave when it is full, at a timer tick or on suspension.
 * Session time builds up in m_unsentSessionLength from m_lastTime, the moment measuring last
 * began. Application notifications drive suspend() and resume(), while startWithHost() opens the
 * first session.
 */
#include "app/core/analytics/Tally.h"

#include "app/core/analytics/ConnectionQueue.h"
#include "foundation/Clock.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSTimer.h"
#include "foundation/ThreadChecks.h"
#include "uikit/UIApplication.h"

VX_REGISTER_CLASS(Tally);

namespace {
Ref<Tally>& tallySlot()
{
    static Ref<Tally> s_instance;
    return s_instance;
}
} // namespace

Ref<Tally> Tally::sharedInstance()
{
    auto& slot = tallySlot();
    if (!slot) {
        auto tally = make<Tally>();
        tally->m_eventQueue = EventQueue::init();
        auto center = NSNotificationCenter::defaultCenter();
        // The observers are registered only when the instance is created, so each notification is
        // handled once however often sharedInstance() is called.
        center->addObserver(tally, &Tally::didEnterBackgroundCallBack,
            std::string(UIApplicationDidEnterBackgroundNotification), nullptr);
        center->addObserver(tally, &Tally::willEnterForegroundCallBack,
            std::string(UIApplicationWillEnterForegroundNotification), nullptr);
        center->addObserver(
            tally, &Tally::willTerminateCallBack, std::string(UIApplicationWillTerminateNotification), nullptr);
        slot = tally;
    }
    return slot;
}

void Tally::resetSharedInstanceForTesting()
{
    if (auto& slot = tallySlot()) {
        if (slot->m_timer)
            slot->m_timer->invalidate();
        NSNotificationCenter::defaultCenter()->removeObserver(slot);
    }
    tallySlot() = nullptr;
}

void Tally::startWithHost(const std::string& appKey, const std::string& appHost)
{
    assertIsMainThread();
    // The repeating timer holds the client only weakly, so it does not keep it alive.
    Weak<Tally> weak = self<Tally>();
    m_timer = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(60.0, true, [weak](const Ref<NSTimer>& timer) {
        if (auto tally = weak.lock())
            tally->onTimer(timer);
    });
    m_lastTime = Clock::mediaTime();
    auto queue = ConnectionQueue::sharedInstance();
    // Key and host come before beginSession(): the key is written into the report as it is queued,
    // and nothing is sent while the host is empty.
    queue->setAppKey(appKey);
    queue->setAppHost(appHost);
    queue->beginSession();
}

void Tally::flushEventsIfFull()
{
    // Counts queued entries, not occurrences: a repeat that merges into a queued event does not
    // bring the batch nearer to ten.
    if (m_eventQueue->count() > 9)
        ConnectionQueue::sharedInstance()->recordEvents(m_eventQueue->events());
}

void Tally::sendEvents()
{
    if (m_eventQueue->count() > 0)
        ConnectionQueue::sharedInstance()->recordEvents(m_eventQueue->events());
}

void Tally::recordEventCount(const std::string& key, int32_t count)
{
    m_eventQueue->recordEventCount(key, count);
    flushEventsIfFull();
}

void Tally::recordEventCountSum(const std::string& key, int32_t count, double sum)
{
    m_eventQueue->recordEventCountSum(key, count, sum);
    flushEventsIfFull();
}

void Tally::recordEventSegmentationCount(const std::string& key, const Value& segmentation, int32_t count)
{
    m_eventQueue->recordEventSegmentationCount(key, segmentation, count);
    flushEventsIfFull();
}

void Tally::recordEventSegmentationCountSum(
    const std::string& key, const Value& segmentation, int32_t count, double sum)
{
    m_eventQueue->recordEventSegmentationCountSum(key, segmentation, count, sum);
    flushEventsIfFull();
}

void Tally::onTimer(const Ref<NSTimer>&)
{
    // The timer keeps firing while suspended; returning here keeps background time out of the
    // session.
    if (m_isSuspended)
        return;
    double now = Clock::mediaTime();
    m_unsentSessionLength += now - m_lastTime;
    m_lastTime = now;
    int32_t duration = int32_t(m_unsentSessionLength);
    ConnectionQueue::sharedInstance()->updateSessionWithDuration(duration);
    // Only the whole seconds reported are subtracted. After 60.4 seconds, 60 are sent and 0.4
    // stays; another 60.7 makes 61.1, so 61 are sent next.
    m_unsentSessionLength -= duration;
    sendEvents();
}

void Tally::suspend()
{
    m_isSuspended = true;
    // Events are queued ahead of the session's end, so they reach the collector before it.
    sendEvents();
    m_unsentSessionLength += Clock::mediaTime() - m_lastTime;
    int32_t duration = int32_t(m_unsentSessionLength);
    ConnectionQueue::sharedInstance()->endSessionWithDuration(duration);
    m_unsentSessionLength -= duration;
}

void Tally::resume()
{
    // Restarts the measurement, so the time spent in the background is not counted. A fraction of
    // a second left by suspend() carries over into the new session.
    m_lastTime = Clock::mediaTime();
    ConnectionQueue::sharedInstance()->beginSession();
    m_isSuspended = false;
}
