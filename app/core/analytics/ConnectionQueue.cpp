/*
 * Turns session and event reports into query strings and sends them one at a time. Every report
 * passes through enqueue(), which appends it, trims the queue and calls tick(); tick() requests
 * the head of the queue and leaves it there while it is in flight. A finished request removes the
 * head and calls tick() for the next one, while a failed request leaves the head in place and
 * waits for a later tick(). The key and the host must be set before the first report is to go out.
 */
#include "app/core/analytics/ConnectionQueue.h"

#include "app/core/KESTURLEscaping.h"
#include "app/core/analytics/DeviceInfo.h"
#include "foundation/Clock.h"
#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "foundation/ThreadChecks.h"
#include "net/DownloadLimits.h"
#include "net/NSURL.h"
#include "net/NSURLAuthenticationChallenge.h"
#include "net/NSURLRequest.h"

VX_REGISTER_CLASS(ConnectionQueue);

namespace {
// One function-local slot serves both sharedInstance() and the test reset, so clearing it makes
// the next access build a new queue.
Ref<ConnectionQueue>& connectionQueueSlot()
{
    static Ref<ConnectionQueue> s_instance;
    return s_instance;
}
} // namespace

Ref<ConnectionQueue> ConnectionQueue::sharedInstance()
{
    auto& slot = connectionQueueSlot();
    if (!slot)
        slot = make<ConnectionQueue>();
    return slot;
}

void ConnectionQueue::resetSharedInstanceForTesting()
{
    if (auto& slot = connectionQueueSlot()) {
        if (slot->m_connection)
            slot->m_connection->cancel();
        slot->m_connection = nullptr;
    }
    connectionQueueSlot() = nullptr;
}

// Runs when a report is queued, not when it is sent, so a delayed report keeps its own time. The
// key is fixed at that moment too, whereas the host is read later, in tick().
std::string ConnectionQueue::prefix() const
{
    return NSString::stringWithFormat("app_key=%@&device_id=%@&timestamp=%ld", m_appKey,
        KESTURLEscaping::escapedValue(DeviceInfo::udid()), long(Clock::wallTime()));
}

void ConnectionQueue::enqueue(std::string query)
{
    assertIsMainThread();
    m_queue.push_back(std::move(query));
    // The head may be in flight; it is never the one dropped.
    size_t keep = m_connection ? 1 : 0;
    // Completion removes the front entry, so the report in flight has to stay there. With 1001
    // entries and a request under way, index 1 is erased and 1000 remain; with no request, index 0
    // goes.
    while (m_queue.size() > maximumLength()) {
        m_queue.erase(m_queue.begin() + keep);
        NSLog("Analytics queue full: dropped the oldest unsent report");
    }
    tick();
}

void ConnectionQueue::beginSession()
{
    // The metrics arrive already escaped for a URL argument, so they are appended as they are.
    enqueue(prefix() + "&sdk_version=1.0&begin_session=1&metrics=" + DeviceInfo::metrics());
}

void ConnectionQueue::updateSessionWithDuration(int32_t duration)
{
    enqueue(prefix() + NSString::stringWithFormat("&session_duration=%d", duration));
}

void ConnectionQueue::endSessionWithDuration(int32_t duration)
{
    enqueue(prefix() + NSString::stringWithFormat("&end_session=1&session_duration=%d", duration));
}

void ConnectionQueue::recordEvents(const std::string& events)
{
    enqueue(prefix() + "&events=" + events);
}

void ConnectionQueue::tick()
{
    assertIsMainThread();
    // Nothing goes out before the client has said where the collector is.
    if (m_connection || m_bgTask != UIBackgroundTaskInvalid || m_queue.empty() || m_appHost.empty())
        return;
    if (auto application = UIApplication::sharedApplication()) {
        // The weak reference keeps the expiration handler from extending the queue's life.
        Weak<ConnectionQueue> weak = self<ConnectionQueue>();
        m_bgTask = application->beginBackgroundTaskWithExpirationHandler([weak] {
            auto queue = weak.lock();
            if (!queue)
                return;
            // The request itself goes on; only the task ends.
            queue->endBackgroundTask();
        });
    }
    auto url = NSURL::URLWithString(NSString::stringWithFormat("%@/i?%@", m_appHost, m_queue.front()));
    if (!url) {
        // A report that cannot form a URL would block every later one.
        NSLog("Analytics report dropped: no URL can be made of it");
        // The task must end and the entry must go before tick() is called again: it returns at
        // once while a task is held, and each nested call has one report fewer to try.
        endBackgroundTask();
        m_queue.pop_front();
        tick();
        return;
    }
    auto connection = NSURLConnection::initWithRequestDelegateStartImmediately(
        DownloadLimit::limited(NSURLRequest::requestWithURL(url), DownloadLimit::kServiceAnswer),
        self<ConnectionQueue>(), false);
    if (!connection) {
        // The report stays queued. Ending the task lets a later tick() get past its first check.
        endBackgroundTask();
        return;
    }
    // Stored before the start because the callbacks ignore a connection that is not m_connection.
    // Created unstarted, it can first be scheduled on the main run loop.
    m_connection = connection;
    connection->scheduleInRunLoopForMode(NSRunLoop::mainRunLoop(), NSDefaultRunLoopMode);
    connection->start();
}

void ConnectionQueue::endBackgroundTask()
{
    if (m_bgTask == UIBackgroundTaskInvalid)
        return;
    if (auto application = UIApplication::sharedApplication())
        application->endBackgroundTask(m_bgTask);
    m_bgTask = UIBackgroundTaskInvalid;
}

void ConnectionQueue::connectionDidFinishLoading(const Ref<NSURLConnection>& connection)
{
    if (connection != m_connection)
        return;
    // Both the task and the connection are released before tick(), which would otherwise refuse to
    // send the next report.
    endBackgroundTask();
    m_connection = nullptr;
    if (!m_queue.empty())
        m_queue.pop_front();
    tick();
}

void ConnectionQueue::connectionDidFailWithError(const Ref<NSURLConnection>& connection, const Ref<NSError>&)
{
    if (connection != m_connection)
        return;
    // No tick() here: retrying at once would loop for as long as the collector cannot be reached.
    endBackgroundTask();
    m_connection = nullptr;
}

bool ConnectionQueue::connectionWillSendRequestForAuthenticationChallenge(
    const Ref<NSURLConnection>&, const Ref<NSURLAuthenticationChallenge>& challenge)
{
    // The collector's certificate is judged by the default trust evaluation: a rejected one fails
    // the request, which then stays queued.
    challenge->sender()->performDefaultHandlingForAuthenticationChallenge(challenge);
    return true;
}
