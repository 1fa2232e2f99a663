#pragma once

#include "app/core/KESTAddressTable.h"
#include "app/core/KESTAirport.h"
#include "app/core/KESTLiveDataChanges.h"
#include "app/core/KESTLiveFeedOutage.h"
#include "app/core/KESTLivePlaneFilter.h"
#include "app/core/KESTLivePlaneTable.h"
#include "app/core/KESTLiveWorkingSet.h"
#include "app/core/KESTLocation.h"
#include "app/core/KESTMapBounds.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTPollSchedule.h"
#include "app/core/KESTServiceClock.h"
#include "foundation/Dispatch.h"
#include "foundation/Locked.h"
#include "foundation/NSObject.h"
#include "foundation/Value.h"
#include "net/DownloadLimits.h"

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class NSError;
class NSManagedObjectContext;
class NSOperationQueue;
class NSTimer;
class NSURLRequest;
class NSURLResponse;
class NSURLSession;
class NSURLSessionDownloadTask;
class NSURLSessionTask;
class KESTPlaneAnswer;

// The map screen, as the live feed sees it.
class KESTLiveDataManagerDelegate {
public:
    virtual ~KESTLiveDataManagerDelegate() = default;
    // The visible map's bounds, or nullopt when there is no map to take them from.
    virtual std::optional<KESTMapBounds> currentMapBounds() = 0;
    // Selects the plane on the map; called on the main queue.
    virtual void selectAnnotationMakeVisible(const Ref<KESTPlane>& plane, bool makeVisible) = 0;
};

inline constexpr const char* KESTLiveDataUpdatedNotification = "com.kestravon.volantrix.livedata.updated";
inline constexpr const char* KESTFlightPathUpdatedNotification = "com.kestravon.pathupdated";
// Posted on the main queue after each poll of the live feed that failed.
inline constexpr const char* KESTLiveDataPollFailedNotification = "com.kestravon.volantrix.livedata.pollfailed";

// The process-wide source of live planes. It polls the flight-data service (a full poll of every
// plane for the user's settings, a delta poll of the visible map), merges each answer into its
// working set on a serial queue, drops the planes a full answer no longer lists, publishes an
// immutable copy and posts KESTLiveDataUpdatedNotification with "delta" and "changes". It also fetches one
// plane's flight path at a time.
//
// Threads: the poll workers and timers run on the main thread; answers arrive on the width-one
// network queue (foreground) or the high-priority global queue (background) and are handed to
// one serial merge queue, which reads and merges them one at a time, in the order they arrive:
// each answer takes the serial queue once for its whole merge and publication. The clocks shared
// between those threads are atomic; the published set is swapped under a lock.
class KESTLiveDataManager : public NSObject {
    VX_OBJECT(KESTLiveDataManager, NSObject)
public:
    using CompletionHandler = std::function<void(int32_t result)>;
    using JSONSuccess = std::function<void(const Value& json)>;
    using JSONFailure = std::function<void(const Ref<NSURLResponse>&, const Ref<NSError>&)>;
    using Block = std::function<void()>;
    // The published planes by address.
    using PlaneMap = KESTLivePlaneTable::PlaneMap;

    explicit KESTLiveDataManager(Passkey);
    ~KESTLiveDataManager() override;

    static Ref<KESTLiveDataManager> sharedInstance();
    // The polls that failed since the last one that succeeded: 0 while polling goes well. Any thread.
    int failedPollsInOutage() const;
    // While polls fail, how long the feed has had no answer: seconds since the last poll that
    // succeeded (with none yet, since the first that failed); nullopt while polling goes well.
    // Any thread.
    std::optional<double> secondsWithoutAnswer() const;
    // A manager of its own, for tests and tools; the shared one is made the same way.
    static Ref<KESTLiveDataManager> init();

    // The flight-data service's base address, ending in "/".
    static std::string serviceBaseURL();
    static void setServiceBaseURL(std::string base);

    // Clocks. The device's date (deviceUTCTime) is read with elapsed time beside it: when the
    // device's clock is set between two readings, serverTime takes the change, so the service's
    // present reckoned from them (serviceUTCTime) runs on with elapsed time until the next
    // answer measures the service's clock again. Intervals (the poll cadence, the full poll's
    // throttle) are measured on elapsed time only.
    void cacheDeviceUTCTimestamp();
    double deviceUTCTime() const { return m_clock.deviceUTCTime(); }
    double serverTime() const { return m_clock.serverTime(); }
    double serviceUTCTime() const { return m_clock.serviceUTCTime(); }
    // The number `ts` carries: the integer 0 until the first answer was parsed.
    Value lastFetchTS() const;
    double lastFullFetchTS() const { return m_lastFullFetchTS; }
    double fullPollTS() const { return m_schedule.fullPollTS(); }
    double deltaPollTS() const { return m_schedule.deltaPollTS(); }
    bool hasPerformedFullPoll() const { return m_hasPerformedFullPoll; }
    bool hasPerformedFastStart() const { return m_hasPerformedFastStart; }
    bool hasRequestedFullPollAfterFastStart() const { return m_hasRequestedFullPollAfterFastStart; }

    // Poll entry points (main thread).
    void performFullPoll();
    void performFullPollFromTimer();
    void performFullPollWithSearch(const Value& search);
    void performBackgroundFullPollWithCompletionHandler(CompletionHandler handler);
    void performBackgroundFullPollWithSearchAndCompletionHandler(const Value& search, CompletionHandler handler);
    void performFullPollWithCompletionHandler(CompletionHandler handler);
    void performDeltaPoll();
    void performBackgroundDeltaPollWithCompletionHandler(CompletionHandler handler);
    void performDeltaPollWithCompletionHandler(CompletionHandler handler);
    void performFastStart();

    // The one-second poll timer.
    void startUpdateTimer();
    void stopUpdateTimer();
    void handleTimerUpdate();
    // Stops the poll timer and a waiting fast-start timer (tear-down).
    void invalidateTimers();
    bool hasUpdateTimer() const;
    bool hasFastStartTimer() const;

    // Transport.
    // The largest answer body taken for each kind of request (from DownloadLimit): the load
    // refuses a larger one while it arrives, with a log line. A poll of 100,000 planes is about
    // 15 MB and a long flight path well under a megabyte.
    static constexpr size_t kMaximumPlaneAnswerBytes = size_t(DownloadLimit::kLiveFeed);
    static constexpr size_t kMaximumFlightPathAnswerBytes = size_t(DownloadLimit::kFlightPath);
    static constexpr size_t kMaximumAnswerBytes = size_t(DownloadLimit::kServiceAnswer);
    // `maxBodyBytes` bounds the answer's body (a larger one reaches `failure`).
    void performFetchWithRequest(const Ref<NSURLRequest>& request, bool backgroundRequest, JSONSuccess success,
        JSONFailure failure, size_t maxBodyBytes = kMaximumAnswerBytes);
    // Calls at most one of the blocks; answers whether one was called.
    bool handleResponse(const Ref<NSURLResponse>& response, const Value& data, Ref<NSError> error,
        const JSONSuccess& success, const JSONFailure& failure);
    Ref<NSURLSession> URLSessionForBackground(bool background);
    Ref<NSOperationQueue> networkQueue();
    dispatch_queue_t serialQueue();
    void downloadTaskDidFinishDownloadingToURL(
        const Ref<NSURLSession>& session, const Ref<NSURLSessionDownloadTask>& task, const std::string& path);
    // A background download has completed; one that brought no file (a transport error) ends
    // its poll as failed.
    void downloadTaskDidComplete(const Ref<NSURLSession>& session, const Ref<NSURLSessionTask>& task);

    // The pending background handler: replacing a pending one answers it with 2 first.
    void setCurrentBackgroundFetchCompletionHandler(CompletionHandler handler);
    bool hasCurrentBackgroundFetchCompletionHandler() const;
    void triggerBackgroundCompletionHandlerWithSessionAndResult(const Ref<NSURLSession>& session, int32_t result);

    // Merge and publication.
    // Polls are numbered in the order they are made; an answer carries its poll's number.
    using PollNumber = KESTLiveWorkingSet::PollNumber;
    void parsePlaneDataResponse(const Value& answer, bool performDiff, Block success, Block failure);
    // The same for an answer already read into its plane table (nullptr: no table). `poll` is
    // the number of the poll the answer belongs to; without one the answer counts as the answer
    // to a poll made now. An answer to a poll made before the last full answer merged changes
    // nothing, and a plane keeps what an answer to a later poll brought.
    void parsePlaneAnswer(std::shared_ptr<const KESTPlaneAnswer> answer, bool performDiff, Block success, Block failure,
        std::optional<PollNumber> poll = std::nullopt);
    // handleResponse for a poll answer: its plane table is read straight from the bytes and
    // merged (a full answer also drops the planes it no longer lists), both on the merge queue;
    // it returns once the body is handed over. Bytes that are JSON without a plane table reach
    // `failure` as parsePlaneDataResponse's do; bytes that are not JSON reach `failed` with the
    // decoder's error, read once. `success` and `failure` are parsePlaneAnswer's, `failed` is
    // handleResponse's failure block.
    bool handlePlaneResponse(const Ref<NSURLResponse>& response, const Value& data, Ref<NSError> error, bool full,
        Block success, Block failure, const JSONFailure& failed, std::optional<PollNumber> poll = std::nullopt);
    std::vector<Ref<KESTPlane>> unfilteredPlaneArray();
    std::vector<Ref<KESTPlane>> planeArray();
    Ref<KESTPlane> planeWithADSHEX(const std::string& adshex);
    // The published set.
    std::shared_ptr<const PlaneMap> liveData() const;
    Value searchDictionary() const;
    void setSearchDictionary(const Value& search);

    // Airports, loaded once at creation.
    void parseAirportList();
    std::vector<Ref<KESTAirport>> airportArray();

    // Flight paths.
    void performFlightPathFetch(const std::string& adshex, const Value& timestamp);
    // [positions, altitudes], each taken on the serial queue.
    std::pair<std::vector<KESTLocation>, std::vector<Value>> flightPathArray();

    void setDelegate(std::weak_ptr<KESTLiveDataManagerDelegate> delegate);
    std::shared_ptr<KESTLiveDataManagerDelegate> delegate() const;
    void setManagedObjectContext(Ref<NSManagedObjectContext> context);
    Ref<NSManagedObjectContext> managedObjectContext() const;

    // Shows the "Not currently tracked" alert (title, message, button); the user interface
    // installs the presenter, without one the alert is logged.
    using AlertPresenter = std::function<void(const std::string&, const std::string&, const std::string&)>;
    static void setAlertPresenter(AlertPresenter presenter);

    // Test-only: drops the shared instance so the next call makes a fresh one.
    static void resetSharedInstanceForTesting();
    // Benchmark-only: whether a first answer into an empty set gives the tables it fills their
    // room before it makes its planes (the default) or, the plain way, as each is filled.
    static void setReservesFirstAnswerTablesAheadForTesting(bool ahead);
    // Test-only: the body buffer kept for the next full (or delta) poll, where its memory lies and
    // how many bytes it has room for; nullptr and 0 while none is kept.
    std::pair<const void*, size_t> answerBodyBufferForTesting(bool full);

private:
    // The status and body checks of handleResponse: nullopt when the body is to be decoded,
    // else handleResponse's answer.
    // `emptyBody` says whether an empty body is logged here or by the caller.
    enum class EmptyBodyLog : uint8_t { Here, ByCaller };
    std::optional<bool> screenResponse(const Ref<NSURLResponse>& response, const Value& data, Ref<NSError> error,
        const JSONFailure& failure, EmptyBodyLog emptyBody = EmptyBodyLog::Here);
    // Moves serverTime to the answer's service clock; false when the answer carries none, or one
    // too far from the device's clock to be believed (a plane answer is also checked against its
    // report times, where it is read).
    bool readServiceClock(const Ref<NSURLResponse>& response);
    // True (after a log line naming `kind`) when the body is over `limit` bytes.
    static bool isOversizedBody(const Value& data, size_t limit, const char* kind);
    // How a poll's request travels, and which poll it is.
    enum class Transfer : uint8_t { Foreground, Background };
    using Poll = KESTPollSchedule::Poll;
    // One poll on its way: its kind, its number and how it travels. `ended` frees its slot once,
    // on the main thread, saying whether an answer was merged.
    struct PlanePoll {
        Poll kind { Poll::Full };
        PollNumber number { 0 };
        Transfer transfer { Transfer::Foreground };
        std::function<void(bool answered)> ended;
    };
    // Makes the poll's request, foreground or background, and takes its kind's slot (main thread).
    void performPlaneFetch(const Ref<NSURLRequest>& request, Transfer transfer, Poll poll);
    // The one routine both transports end in: checks and merges the answer, completes the
    // pending background handler for a background poll, then ends the poll. Any thread.
    void planePollAnswered(const PlanePoll& poll, const Ref<NSURLSession>& session, const Ref<NSURLResponse>& response,
        const Value& data, const Ref<NSError>& error);
    // The background poll a download belongs to, taken out of the list of those on their way.
    std::optional<PlanePoll> takeBackgroundPoll(const Ref<NSURLSessionTask>& task);
    using Due = KESTPollSchedule::Due;
    // The poll of that kind has ended, with a merged answer or without: the poll of that kind
    // asked for meanwhile is made now (main thread).
    void pollEnded(Poll poll, bool answered);
    // triggerBackgroundCompletionHandlerWithSessionAndResult, then `after` once the handler has
    // been answered or left pending.
    void triggerBackgroundCompletion(const Ref<NSURLSession>& session, int32_t result, Block after);
    // The extra full poll after an early delta answer: the full poll in flight, if any, brings
    // what it asks for, so it is made only when that one ends without an answer.
    void performFullPollAfterEarlyDeltaAnswer();
    // The serial queue answers are read and merged on, one at a time, in the order they arrive:
    // so two answers never hold a parser each, and what the decode writes the merge reads on
    // the same thread.
    dispatch_queue_t mergeQueue();
    // Reads an answer on the merge queue: its plane table (nullptr: none), or nullopt for one
    // refused and reported while it was read.
    using AnswerReader = std::function<std::optional<std::shared_ptr<const KESTPlaneAnswer>>()>;
    // The one way an answer enters the merge queue (parsePlaneAnswer's and handlePlaneResponse's):
    // numbered now (as the answer to a poll made now when `poll` is nullopt), then read, admitted,
    // merged and finished in one block on the merge queue.
    void enqueueAnswer(AnswerReader read, bool full, std::optional<PollNumber> poll, Block success, Block failure);
    // An answer's first step after it is read, on the merge queue: the time of the latest poll's
    // answer is noted, and an answer without a plane table is reported and reaches `failure`
    // (false).
    bool admitAnswer(const KESTPlaneAnswer* answer, PollNumber poll, const Block& failure);
    // Its second, on the merge queue: the merge, then the finish.
    void mergeAndFinish(
        std::shared_ptr<const KESTPlaneAnswer> answer, bool full, PollNumber poll, const Block& success);
    // Merges the answer into the working set, drops what a full answer no longer lists and
    // publishes the result, in one pass through the serial queue; answers what it changed.
    Ref<KESTLiveDataChanges> mergeAnswer(const KESTPlaneAnswer& answer, bool full, PollNumber poll);
    // The search, the first-answer rules, the notification (with `changes`) and `success`,
    // after the merge.
    void finishAnswer(bool full, const Ref<KESTLiveDataChanges>& changes, const Block& success);
    void serveSearch();
    void fastStartTimerFired();

    Ref<NSURLSession> m_backgroundURLSession;
    Ref<NSURLSession> m_foregroundURLSession;
    Ref<NSOperationQueue> m_networkQueue;
    std::optional<dispatch_queue_t> m_serialQueue;
    std::optional<dispatch_queue_t> m_mergeQueue;
    std::mutex m_setupLock;
    // The body buffer of the last answer to each kind of poll (indexed by Poll): given to the next
    // poll of its kind as it is made (main thread) and handed back on the network queue once
    // that poll's answer has been read, so a poll after the first needs no new memory for its
    // body (a hundred thousand planes' answer is several megabytes). The lock guards the
    // hand-over.
    std::mutex m_answerBodiesLock;
    std::array<Value::Bytes, 2> m_answerBodies;

    std::atomic<double> m_lastFetchTS { 0 };
    std::atomic<bool> m_hasFetched { false };
    // The poll whose answer's time m_lastFetchTS holds; an answer to an earlier one leaves it.
    std::mutex m_lastFetchLock;
    PollNumber m_lastFetchPoll { 0 };
    std::atomic<double> m_lastFullFetchTS { 0 };
    // Elapsed time of the last full-poll request, for the throttle (main thread).
    double m_lastFullFetchMediaTS { -std::numeric_limits<double>::infinity() };
    Ref<NSTimer> m_updateTimer;
    Ref<NSTimer> m_fastStartTimer;
    std::atomic<bool> m_hasPerformedFullPoll { false };
    std::atomic<bool> m_hasPerformedFastStart { false };
    std::atomic<bool> m_hasRequestedFullPollAfterFastStart { false };
    // The timer's cadence and the poll of each kind in flight (main thread only).
    KESTPollSchedule m_schedule;
    // The number of the last poll made (or answer parsed without a poll).
    std::atomic<PollNumber> m_pollsMade { 0 };
    // The background polls on their way, by download task identifier.
    std::mutex m_backgroundPollsLock;
    std::unordered_map<uint32_t, PlanePoll> m_backgroundPolls;

    // The published set, and the working set each answer is merged into (serial queue only),
    // which publishes to it.
    KESTLivePlaneTable m_planeTable;
    KESTLiveWorkingSet m_workingSet { m_planeTable };
    KESTLivePlaneFilter m_filter;

    // Flight path: serial queue only.
    std::vector<KESTLocation> m_flightPathLocationPoints;
    std::vector<Value> m_flightPathAltitudePoints;

    Locked<CompletionHandler> m_currentBackgroundFetchCompletionHandler;

    mutable std::mutex m_stateLock;
    Value m_searchDictionary;
    std::weak_ptr<KESTLiveDataManagerDelegate> m_delegate;
    std::vector<Ref<KESTAirport>> m_airports;

    KESTLiveFeedOutage m_outage;
    // Counts and logs a failed poll and tells the main queue (KESTLiveDataPollFailedNotification).
    void pollFailed(const std::string& reason);
    KESTServiceClock m_clock;
};

// Every key of `a` that `b` lacks and every key of `b` that `a` lacks, each once.
std::vector<std::string> diffKeys(const Value& a, const Value& b);
