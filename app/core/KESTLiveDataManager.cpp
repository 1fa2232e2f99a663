// Creation, the shared instance, configuration, clocks, airports, delegate and context.
#include "app/core/KESTLiveDataManager.h"

#include "app/core/KESTLiveDataManagerInternal.h"
#include "app/core/KESTPlaneServices.h"
#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSTimer.h"

#include <unordered_set>

// Builds the process-wide live-feed manager on first request and serves the settings and small
// pieces of state that other code asks it for. Creating the shared manager also installs the plane
// services, whose calls come back through sharedInstance(); dropping it uninstalls them. One
// static lock guards the instance and another the settings, so the settings can be written before
// a manager exists. Airports and the delegate sit behind m_stateLock, while clock, outage and
// filter questions are forwarded to helper members.
VX_REGISTER_CLASS(KESTLiveDataManager);

namespace {

std::mutex s_sharedLock;
Ref<KESTLiveDataManager> s_shared;

std::mutex s_configLock;
std::string s_baseURL = "http://127.0.0.1:8080/";
KESTLiveDataManager::AlertPresenter s_alertPresenter;

// The live feed's clocks and flight-path fetch, for the planes' position estimate.
class LiveFeedPlaneServices : public KESTPlaneServices {
public:
    // Each call looks the manager up afresh instead of keeping a reference, so the installed
    // services never hold on to a manager that has been dropped.
    double deviceUTCTime() const override { return KESTLiveDataManager::sharedInstance()->deviceUTCTime(); }
    double serverTime() const override { return KESTLiveDataManager::sharedInstance()->serverTime(); }
    double serviceUTCTime() const override { return KESTLiveDataManager::sharedInstance()->serviceUTCTime(); }
    void performFlightPathFetch(const std::string& adshex, const Value& timestamp) override
    {
        KESTLiveDataManager::sharedInstance()->performFlightPathFetch(adshex, timestamp);
    }
};

} // namespace

KESTLiveDataManager::AlertPresenter KESTLiveDataManagerInternal::alertPresenter()
{
    // The presenter is copied out under the lock, so the caller runs it with the lock released.
    std::lock_guard guard(s_configLock);
    return s_alertPresenter;
}

std::vector<std::string> diffKeys(const Value& a, const Value& b)
{
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    auto walk = [&](const Value& from, const Value& other) {
        for (const auto& [key, value] : from.entries()) {
            std::string text = key.stringValue();
            // A key whose value in the other map is nil counts as lacking. Duplicates are judged
            // by text, so two keys that print alike are listed once. With a = {x, y} and b = {y,
            // z} the result is x, then z.
            if (other.objectForKey(key).isNil() && seen.insert(text).second)
                keys.push_back(text);
        }
    };
    walk(a, b);
    walk(b, a);
    return keys;
}

KESTLiveDataManager::KESTLiveDataManager(Passkey key)
    : NSObject(key)
    , m_schedule(Clock::mediaTime())
{
}

KESTLiveDataManager::~KESTLiveDataManager()
{
    // Either timer may be null here, since neither is made by the constructor or init().
    if (m_updateTimer)
        m_updateTimer->invalidate();
    if (m_fastStartTimer)
        m_fastStartTimer->invalidate();
}

Ref<KESTLiveDataManager> KESTLiveDataManager::init()
{
    auto manager = make<KESTLiveDataManager>();
    manager->cacheDeviceUTCTimestamp();
    manager->parseAirportList();
    return manager;
}

Ref<KESTLiveDataManager> KESTLiveDataManager::sharedInstance()
{
    // Held through creation, so two threads asking first get the same manager. The mutex is not
    // recursive: nothing that init() or install() runs on this thread may call sharedInstance(),
    // or it would deadlock.
    std::lock_guard guard(s_sharedLock);
    if (!s_shared) {
        s_shared = init();
        KESTPlaneServices::install(std::make_shared<LiveFeedPlaneServices>());
    }
    return s_shared;
}

void KESTLiveDataManager::resetSharedInstanceForTesting()
{
    Ref<KESTLiveDataManager> old;
    {
        std::lock_guard guard(s_sharedLock);
        // Only the move happens under the lock; the timers are stopped, and this reference
        // released, after it is free again.
        old = std::move(s_shared);
    }
    if (old) {
        old->invalidateTimers();
        KESTPlaneServices::install(nullptr);
    }
}

std::string KESTLiveDataManager::serviceBaseURL()
{
    std::lock_guard guard(s_configLock);
    return s_baseURL;
}

void KESTLiveDataManager::setServiceBaseURL(std::string base)
{
    std::lock_guard guard(s_configLock);
    s_baseURL = std::move(base);
}

void KESTLiveDataManager::setAlertPresenter(AlertPresenter presenter)
{
    std::lock_guard guard(s_configLock);
    s_alertPresenter = std::move(presenter);
}

// MARK: Clocks

void KESTLiveDataManager::cacheDeviceUTCTimestamp()
{
    m_clock.takeReading();
}

int KESTLiveDataManager::failedPollsInOutage() const
{
    return m_outage.failedPolls();
}

std::optional<double> KESTLiveDataManager::secondsWithoutAnswer() const
{
    return m_outage.secondsWithoutAnswer();
}

void KESTLiveDataManager::pollFailed(const std::string& reason)
{
    // Counted before the notification is queued, so an observer that asks for the outage finds
    // this failure included unless a good poll has ended it meanwhile.
    m_outage.reportFailure(reason);
    dispatch_async(dispatch_get_main_queue(), [] {
        NSNotificationCenter::defaultCenter()->postNotificationName(KESTLiveDataPollFailedNotification, nullptr);
    });
}

Value KESTLiveDataManager::lastFetchTS() const
{
    // A separate flag marks the first answer, so a fetched time of 0 would still come back as a
    // double.
    if (!m_hasFetched)
        return Value(int32_t(0));
    return Value(m_lastFetchTS.load());
}

// MARK: Airports, delegate and context

void KESTLiveDataManager::parseAirportList()
{
    // The list is loaded before the lock is taken, so readers of the other guarded state don't
    // wait for it.
    auto airports = KESTAirport::airportsFromBundle();
    std::lock_guard guard(m_stateLock);
    m_airports = std::move(airports);
}

std::vector<Ref<KESTAirport>> KESTLiveDataManager::airportArray()
{
    std::lock_guard guard(m_stateLock);
    return m_airports;
}

void KESTLiveDataManager::setDelegate(std::weak_ptr<KESTLiveDataManagerDelegate> delegate)
{
    std::lock_guard guard(m_stateLock);
    m_delegate = std::move(delegate);
}

std::shared_ptr<KESTLiveDataManagerDelegate> KESTLiveDataManager::delegate() const
{
    std::lock_guard guard(m_stateLock);
    // Gives null once the delegate is gone; otherwise the returned pointer keeps it alive while
    // the caller uses it.
    return m_delegate.lock();
}

void KESTLiveDataManager::setManagedObjectContext(Ref<NSManagedObjectContext> context)
{
    // The filter also drops the child context it made from the previous one, and makes a new one
    // when next needed.
    m_filter.setManagedObjectContext(std::move(context));
}

Ref<NSManagedObjectContext> KESTLiveDataManager::managedObjectContext() const
{
    return m_filter.managedObjectContext();
}
