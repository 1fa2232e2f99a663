/*
 * Fetches ash areas as JSON, turns each into a map polygon and announces the new set by
 * notification. checkforOverlay decides whether the areas held are fresh enough, and
 * pollForOverlay sends the request. A good answer goes to parseJSON, while a failed one goes to
 * scheduleRetry, which polls again after a growing wait. The request callbacks must arrive on the
 * main thread, because the state they change has no lock and the methods they call assert it.
 */
#include "app/core/KESTVolcanoManager.h"

#include "app/core/KESTLiveDataManager.h"
#include "foundation/Clock.h"
#include "foundation/NSError.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSString.h"
#include "foundation/NSTimer.h"
#include "foundation/ThreadChecks.h"
#include "mapkit/MKGeometry.h"
#include "mapkit/MKPolygon.h"
#include "net/DownloadLimits.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "networking/VNHTTPRequestOperation.h"
#include "networking/VNJSONResponseSerializer.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex s_sharedLock;
Ref<KESTVolcanoManager> s_shared;

// Answers younger than this are not asked for again.
constexpr double kRefreshInterval = 600;
// The wait before asking again after a failure, doubled after each failure in a row.
constexpr double kFirstRetryDelay = 5;
// Caps the doubling, so a long outage is still probed every five minutes.
constexpr double kLongestRetryDelay = 300;

} // namespace

Ref<KESTVolcanoManager> KESTVolcanoManager::init()
{
    return make<KESTVolcanoManager>();
}

Ref<KESTVolcanoManager> KESTVolcanoManager::sharedInstance()
{
    std::lock_guard guard(s_sharedLock);
    if (!s_shared)
        s_shared = init();
    return s_shared;
}

void KESTVolcanoManager::resetSharedInstanceForTesting()
{
    std::lock_guard guard(s_sharedLock);
    s_shared = nullptr;
}

// Areas already held are announced at once, so observers need not wait for the network, and a new
// poll follows only when they are over 600 seconds old. With no areas held it polls on every call.
void KESTVolcanoManager::checkforOverlay()
{
    assertIsMainThread();
    if (!m_polyArray.empty()) {
        NSNotificationCenter::defaultCenter()->postNotificationName(KESTVolcanoOverlayChangeNotification, nullptr);
        if (Clock::mediaTime() - m_lastUpdateMediaTS <= kRefreshInterval)
            return;
    }
    pollForOverlay();
}

void KESTVolcanoManager::setLastUpdate(double seconds)
{
    m_lastUpdate = seconds;
    // Places the given date on the elapsed-time scale, where later changes of the device's date
    // cannot alter its age. With a wall time of 1000, a media time of 50 and an update at 900, the
    // result is -50, an age of 100 seconds.
    m_lastUpdateMediaTS = Clock::mediaTime() - (Clock::wallTime() - seconds);
}

void KESTVolcanoManager::pollForOverlay()
{
    assertIsMainThread();
    // This request takes the place of a waiting retry.
    if (m_retryTimer) {
        m_retryTimer->invalidate();
        // Cleared as well as invalidated, because scheduleRetry does nothing while a timer is set.
        m_retryTimer = nullptr;
    }
    std::string address = NSString::stringWithFormat("%@APPAPIv2/vaa.php", KESTLiveDataManager::serviceBaseURL());
    auto url = NSURL::URLWithString(address);
    if (!url) {
        NSLog("Invalid ash area address %@", address);
        return;
    }
    auto operation = VNHTTPRequestOperation::initWithRequest(
        DownloadLimit::limited(NSURLRequest::requestWithURL(url), DownloadLimit::kServiceAnswer));
    operation->setResponseSerializer(VNJSONResponseSerializer::serializer());
    auto queue = NSOperationQueue::init();
    Weak<KESTVolcanoManager> weak = self<KESTVolcanoManager>();
    // The handlers hold the queue weakly: the queue holds the operation and the operation its
    // handlers, so a strong reference would close a cycle.
    Weak<NSOperationQueue> weakQueue = queue;
    operation->setCompletionBlockWithSuccessFailure(
        [weak, weakQueue](const Ref<VNHTTPRequestOperation>&, const Value& reply) {
            auto manager = weak.lock();
            if (!manager)
                return;
            manager->requestFinished(weakQueue.lock());
            // An answer that is not an object holds no areas: the service is not answering as it
            // should, so it is a failed poll like any other (the old areas stay, and it is asked
            // again), not the end of an outage.
            if (!reply.isDictionary()) {
                manager->m_outage.failed(std::string("the answer is not an object but ") + reply.kindName());
                manager->scheduleRetry();
                return;
            }
            // Ends the run of failures, so the next one starts again at the first delay.
            manager->m_retryDelay = 0;
            manager->m_outage.succeeded();
            manager->parseJSON(reply);
        },
        [weak, weakQueue](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>& error) {
            if (auto manager = weak.lock()) {
                manager->m_outage.failed(error);
                manager->requestFinished(weakQueue.lock());
                manager->scheduleRetry();
            }
        });
    // Keeps the queue alive after this method returns, until requestFinished removes it.
    m_requestQueues.insert(queue);
    queue->addOperation(operation);
}

void KESTVolcanoManager::scheduleRetry()
{
    assertIsMainThread();
    if (m_retryTimer)
        return;
    // Failures in a row wait 5, 10, 20, 40, 80 and 160 seconds, then 300 each time, since doubling
    // 160 would pass the cap.
    m_retryDelay = m_retryDelay == 0 ? kFirstRetryDelay : std::min(m_retryDelay * 2, kLongestRetryDelay);
    Weak<KESTVolcanoManager> weak = self<KESTVolcanoManager>();
    m_retryTimer
        = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(m_retryDelay, false, [weak](const Ref<NSTimer>&) {
              if (auto manager = weak.lock()) {
                  // The timer has fired and does not repeat, so it is forgotten before polling;
                  // there is nothing left for pollForOverlay to invalidate.
                  manager->m_retryTimer = nullptr;
                  manager->pollForOverlay();
              }
          });
}

void KESTVolcanoManager::requestFinished(const Ref<NSOperationQueue>& queue)
{
    // The weak reference may already be empty, in which case there is nothing to remove.
    if (queue)
        m_requestQueues.erase(queue);
}

void KESTVolcanoManager::parseJSON(const Value& reply)
{
    assertIsMainThread();
    if (!reply.isDictionary()) {
        NSLog("Ash area answer is not an object: %@", std::string(reply.kindName()));
        return;
    }
    // The old areas are dropped only once the answer is known to be an object; from here the new
    // set replaces them whole, even if it is empty.
    m_polyArray.clear();
    m_volcanoArray.removeAllObjects();
    for (const auto& [key, area] : reply.entries()) {
        // This entry is not an area, so it is passed over without the log message below.
        if (key.isString() && key.string() == "position")
            continue;
        if (!area.isArray()) {
            NSLog("Ash area %@ is not a list of points", key.stringValue());
            continue;
        }
        std::vector<MKMapPoint> points;
        points.reserve(area.count());
        for (const auto& point : area.elements()) {
            // An entry that is not an object is left out and the polygon is made from the
            // remaining points.
            if (!point.isDictionary())
                continue;
            points.push_back(MKMapPointForCoordinate(
                CLLocationCoordinate2DMake(point["lat"].doubleValue(), point["lon"].doubleValue())));
        }
        m_polyArray.push_back(MKPolygon::polygonWithPoints(std::move(points)));
    }
    // Both clocks are stamped before the notification, so an observer that calls back in finds the
    // new areas with their new age.
    m_lastUpdate = Clock::wallTime();
    m_lastUpdateMediaTS = Clock::mediaTime();
    NSNotificationCenter::defaultCenter()->postNotificationName(KESTVolcanoOverlayChangeNotification, nullptr);
}
