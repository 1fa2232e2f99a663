// Transport: queues, URL sessions, fetches, answer screening and decoding, background downloads.
#include "app/core/KESTLiveDataManager.h"

#include "app/core/KESTPlaneAnswer.h"
#include "foundation/NSDataFile.h"
#include "foundation/NSError.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSLog.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/ThreadChecks.h"
#include "net/DownloadLimits.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "net/NSURLSession.h"
#include "net/NSURLSessionConfiguration.h"
#include "net/NSURLSessionDelegate.h"
#include "net/NSURLSessionDownloadTask.h"
#include "net/NSURLSessionTask.h"

#include <cctype>

namespace {

constexpr const char* kSerialQueueLabel = "com.kestravon.volantrix.queue.serial";
constexpr const char* kAnswerQueueLabel = "com.kestravon.volantrix.queue.answers";
constexpr const char* kBackgroundSessionIdentifier = "com.kestravon.volantrix.background.url.session";

// Forwards the background session's download callback to the manager without keeping it alive.
class BackgroundSessionDelegate : public NSURLSessionDelegate {
public:
    explicit BackgroundSessionDelegate(std::weak_ptr<KESTLiveDataManager> manager)
        : m_manager(std::move(manager))
    {
    }
    void URLSessionDownloadTaskDidFinishDownloadingToURL(const Ref<NSURLSession>& session,
        const Ref<NSURLSessionDownloadTask>& task, const Ref<NSURL>& location) override
    {
        if (auto manager = m_manager.lock())
            manager->downloadTaskDidFinishDownloadingToURL(session, task, location ? location->path() : std::string());
    }
    void URLSessionTaskDidCompleteWithError(
        const Ref<NSURLSession>& session, const Ref<NSURLSessionTask>& task, const Ref<NSError>&) override
    {
        if (auto manager = m_manager.lock())
            manager->downloadTaskDidComplete(session, task);
    }

private:
    std::weak_ptr<KESTLiveDataManager> m_manager;
};

constexpr double kForegroundRequestTimeout = 30.0;
constexpr double kForegroundResourceTimeout = 60.0;

// The error handleResponse reports for an empty body; its own log line has already named it.
bool isEmptyResponseError(const Ref<NSError>& error)
{
    return error && error->domain() == "com.kestravon.error" && error->code() == 0;
}

// An error as a failed poll's log line names it: domain, code and what went wrong (for a decode
// error, where in the body).
std::string describeError(const Ref<NSError>& error)
{
    if (!error)
        return "unknown error";
    Value debug = error->userInfo()[NSDebugDescriptionErrorKey];
    std::string what = debug.isString() ? debug.string() : error->localizedDescription();
    return error->domain() + " " + std::to_string(error->code()) + ": " + what;
}

// Whether a body is an HTML page: a captive portal, a proxy's or a server's error page answered
// where the feed was expected. Its decode error alone ("invalid value around character 0") would
// not tell the reader of the log that the service was never reached.
bool looksLikeHTML(std::string_view body)
{
    size_t start = body.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return false;
    auto opensWith = [&](std::string_view tag) {
        if (body.size() - start < tag.size())
            return false;
        for (size_t i = 0; i < tag.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(body[start + i])) != tag[i])
                return false;
        return true;
    };
    return opensWith("<!doctype html") || opensWith("<html");
}

Ref<NSError> oversizedBodyError(size_t size)
{
    return NSError::errorWithDomain("com.kestravon.error", 1,
        Value::dictionary({ { Value(NSLocalizedDescriptionKey),
            Value("Answer of " + std::to_string(size) + " bytes is larger than its kind allows") } }));
}

} // namespace

bool KESTLiveDataManager::isOversizedBody(const Value& data, size_t limit, const char* kind)
{
    if (!data.isData() || data.bytes().size() <= limit)
        return false;
    NSLog("Refusing a %@ answer of %@ bytes: the limit is %@ bytes", std::string(kind),
        std::to_string(data.bytes().size()), std::to_string(limit));
    return true;
}

Ref<NSOperationQueue> KESTLiveDataManager::networkQueue()
{
    std::lock_guard guard(m_setupLock);
    if (!m_networkQueue) {
        m_networkQueue = NSOperationQueue::init();
        m_networkQueue->setMaxConcurrentOperationCount(1);
    }
    return m_networkQueue;
}

dispatch_queue_t KESTLiveDataManager::serialQueue()
{
    std::lock_guard guard(m_setupLock);
    if (!m_serialQueue)
        m_serialQueue = dispatch_queue_create(kSerialQueueLabel, DISPATCH_QUEUE_SERIAL);
    return *m_serialQueue;
}

dispatch_queue_t KESTLiveDataManager::mergeQueue()
{
    std::lock_guard guard(m_setupLock);
    if (!m_mergeQueue)
        m_mergeQueue = dispatch_queue_create(kAnswerQueueLabel, DISPATCH_QUEUE_SERIAL);
    return *m_mergeQueue;
}

Ref<NSURLSession> KESTLiveDataManager::URLSessionForBackground(bool background)
{
    auto queue = networkQueue();
    std::lock_guard guard(m_setupLock);
    if (background) {
        if (!m_backgroundURLSession) {
            auto configuration
                = NSURLSessionConfiguration::backgroundSessionConfigurationWithIdentifier(kBackgroundSessionIdentifier);
            m_backgroundURLSession = NSURLSession::sessionWithConfigurationDelegateDelegateQueue(
                configuration, std::make_shared<BackgroundSessionDelegate>(self<KESTLiveDataManager>()), queue);
        }
        return m_backgroundURLSession;
    }
    if (!m_foregroundURLSession) {
        // A stalled answer (one that never comes, or trickles in) fails within a minute, so the
        // next tick polls again rather than waiting on it.
        auto configuration = NSURLSessionConfiguration::defaultSessionConfiguration();
        configuration->setTimeoutIntervalForRequest(kForegroundRequestTimeout);
        configuration->setTimeoutIntervalForResource(kForegroundResourceTimeout);
        m_foregroundURLSession
            = NSURLSession::sessionWithConfigurationDelegateDelegateQueue(configuration, nullptr, queue);
    }
    return m_foregroundURLSession;
}

void KESTLiveDataManager::performFetchWithRequest(const Ref<NSURLRequest>& unlimited, bool backgroundRequest,
    JSONSuccess success, JSONFailure failure, size_t maxBodyBytes)
{
    auto request = DownloadLimit::limited(unlimited, int64_t(maxBodyBytes));
    if (backgroundRequest) {
        URLSessionForBackground(true)->downloadTaskWithRequest(request)->resume();
        return;
    }
    std::weak_ptr<KESTLiveDataManager> weak = self<KESTLiveDataManager>();
    auto task = URLSessionForBackground(false)->dataTaskWithRequestCompletionHandler(request,
        [weak, success = std::move(success), failure = std::move(failure), maxBodyBytes](
            const Value& data, const Ref<NSURLResponse>& response, const Ref<NSError>& error) {
            auto manager = weak.lock();
            if (!manager)
                return;
            if (!error && isOversizedBody(data, maxBodyBytes, "webservice")) {
                if (failure)
                    failure(response, oversizedBodyError(data.bytes().size()));
                return;
            }
            manager->handleResponse(response, data, error, success, failure);
        });
    task->resume();
}

std::pair<const void*, size_t> KESTLiveDataManager::answerBodyBufferForTesting(bool full)
{
    std::lock_guard guard(m_answerBodiesLock);
    const Value::Bytes& body = m_answerBodies[size_t(full ? Poll::Full : Poll::Delta)];
    return { body.data(), body.capacity() };
}

void KESTLiveDataManager::performPlaneFetch(const Ref<NSURLRequest>& unlimited, Transfer transfer, Poll poll)
{
    assertIsMainThread();
    auto request = DownloadLimit::limited(unlimited, DownloadLimit::kLiveFeed);
    m_schedule.pollStarted(poll);
    std::weak_ptr<KESTLiveDataManager> weak = self<KESTLiveDataManager>();
    // The poll ends once, when its answer has been merged or it has failed in any way (transport,
    // status, body): the slot is freed on the main thread.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    PlanePoll planePoll { poll, ++m_pollsMade, transfer, [weak, poll, ended](bool answered) {
                             if (ended->exchange(true))
                                 return;
                             dispatch_async(dispatch_get_main_queue(), [weak, poll, answered] {
                                 if (auto manager = weak.lock())
                                     manager->pollEnded(poll, answered);
                             });
                         } };
    if (transfer == Transfer::Background) {
        // The answer arrives as a download (downloadTaskDidFinishDownloadingToURL), which finds
        // its poll by the task.
        auto task = URLSessionForBackground(true)->downloadTaskWithRequest(request);
        {
            std::lock_guard guard(m_backgroundPollsLock);
            m_backgroundPolls[task->taskIdentifier()] = std::move(planePoll);
        }
        task->resume();
        return;
    }
    auto task = URLSessionForBackground(false)->dataTaskWithRequestCompletionHandler(
        request, [weak, planePoll](const Value& data, const Ref<NSURLResponse>& response, const Ref<NSError>& error) {
            if (auto manager = weak.lock())
                manager->planePollAnswered(planePoll, nullptr, response, data, error);
        });
    Value::Bytes body;
    {
        std::lock_guard guard(m_answerBodiesLock);
        body = std::move(m_answerBodies[size_t(poll)]);
    }
    // Given back once the answer has been read. When the next poll of the kind was made first
    // (it took no buffer), the roomier of the two is kept.
    task->setBodyBuffer(std::move(body), [weak, poll](Value::Bytes body) {
        auto manager = weak.lock();
        if (!manager)
            return;
        std::lock_guard guard(manager->m_answerBodiesLock);
        Value::Bytes& kept = manager->m_answerBodies[size_t(poll)];
        if (body.capacity() >= kept.capacity())
            kept = std::move(body);
    });
    task->resume();
}

void KESTLiveDataManager::planePollAnswered(const PlanePoll& poll, const Ref<NSURLSession>& session,
    const Ref<NSURLResponse>& response, const Value& data, const Ref<NSError>& error)
{
    std::weak_ptr<KESTLiveDataManager> weak = self<KESTLiveDataManager>();
    auto ended = poll.ended;
    bool background = poll.transfer == Transfer::Background;
    // A background poll answers the platform's handler before it ends, so that a background poll
    // made once this one has ended cannot take the handler's place first.
    auto done = [weak, session, ended, background](int32_t result, bool answered) {
        auto manager = weak.lock();
        if (!manager || !background) {
            ended(answered);
            return;
        }
        manager->triggerBackgroundCompletion(session, result, [ended, answered] { ended(answered); });
    };
    bool handled = handlePlaneResponse(
        response, data, error, poll.kind == Poll::Full, [done] { done(KESTFetchResultNewData, true); },
        [done] { done(KESTFetchResultFailed, false); },
        [done](const Ref<NSURLResponse>&, const Ref<NSError>&) { done(KESTFetchResultFailed, false); }, poll.number);
    // An answer that is neither accepted nor an error (a status other than 200 or 201) must still
    // end the poll and complete the platform's handler, or background fetch waits for ever.
    if (!handled)
        done(KESTFetchResultFailed, false);
}

std::optional<KESTLiveDataManager::PlanePoll> KESTLiveDataManager::takeBackgroundPoll(const Ref<NSURLSessionTask>& task)
{
    if (!task)
        return std::nullopt;
    std::lock_guard guard(m_backgroundPollsLock);
    auto found = m_backgroundPolls.find(task->taskIdentifier());
    if (found == m_backgroundPolls.end())
        return std::nullopt;
    PlanePoll poll = std::move(found->second);
    m_backgroundPolls.erase(found);
    return poll;
}

std::optional<bool> KESTLiveDataManager::screenResponse(const Ref<NSURLResponse>& response, const Value& data,
    Ref<NSError> error, const JSONFailure& failure, EmptyBodyLog emptyBody)
{
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
    int32_t status = http ? http->statusCode() : 0;
    // A transport error explains an empty body itself: only an answer that arrived empty is
    // logged as one.
    if ((!data.isData() || data.bytes().empty()) && !error) {
        if (emptyBody == EmptyBodyLog::Here)
            NSLog("Empty webservice response detected");
        error = NSError::errorWithDomain("com.kestravon.error", 0,
            Value::dictionary(
                { { Value(NSLocalizedDescriptionKey), Value("Empty response returned from webservice") } }));
    }
    if (error) {
        if (failure)
            failure(response, error);
        return bool(failure);
    }
    if (status != 200 && status != 201)
        return false;
    return std::nullopt;
}

bool KESTLiveDataManager::readServiceClock(const Ref<NSURLResponse>& response)
{
    auto serviceTime = KESTServiceClock::headerServiceTime(response);
    if (!serviceTime || !KESTServiceClock::isNearTheDevice(*serviceTime))
        return false;
    m_clock.setServiceTime(*serviceTime);
    return true;
}

bool KESTLiveDataManager::handleResponse(const Ref<NSURLResponse>& response, const Value& data, Ref<NSError> error,
    const JSONSuccess& success, const JSONFailure& failure)
{
    if (auto answered = screenResponse(response, data, std::move(error), failure))
        return *answered;
    Ref<NSError> decodeError;
    Value json = NSJSONSerialization::JSONObjectWithData(
        data.bytes(), NSJSONSerialization::NSJSONReadingMutableContainers, &decodeError);
    if (decodeError || json.isNil()) {
        if (failure)
            failure(response, decodeError);
        return bool(failure);
    }
    readServiceClock(response);
    if (success)
        success(json);
    return bool(success);
}

bool KESTLiveDataManager::handlePlaneResponse(const Ref<NSURLResponse>& response, const Value& data, Ref<NSError> error,
    bool full, Block success, Block failure, const JSONFailure& failed, std::optional<PollNumber> poll)
{
    // Every failed poll is logged once with its reason (an empty body has its own line); the
    // planes of the last good answer stay as they are.
    std::weak_ptr<KESTLiveDataManager> weak = self<KESTLiveDataManager>();
    JSONFailure reported = [weak, failed](const Ref<NSURLResponse>& response, const Ref<NSError>& error) {
        auto manager = weak.lock();
        if (manager && !isEmptyResponseError(error))
            manager->pollFailed(describeError(error));
        if (failed)
            failed(response, error);
    };
    if (!error && isOversizedBody(data, kMaximumPlaneAnswerBytes, "live feed")) {
        reported(response, oversizedBodyError(data.bytes().size()));
        return true;
    }
    // An empty answer is a failed poll like the others: named as the feed's, once a minute.
    if (!error && (!data.isData() || data.bytes().empty()))
        pollFailed("Empty webservice response detected");
    if (auto answered = screenResponse(response, data, std::move(error), reported, EmptyBodyLog::ByCaller)) {
        if (!*answered) {
            auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
            pollFailed("HTTP status " + std::to_string(http ? http->statusCode() : 0));
        }
        return *answered;
    }
    // The answer is read on the merge queue, in the block that merges it, so that its parsed form
    // is written and read on one core: read on the network's thread and merged on another, each
    // decode rewrote the parser's memory that the other core had just read, which slowed the
    // decode by up to twice. The network's thread is free once the body has arrived.
    auto self = this->self<KESTLiveDataManager>();
    enqueueAnswer(
        [self, response, data = data, reported,
            failed]() mutable -> std::optional<std::shared_ptr<const KESTPlaneAnswer>> {
            // The network layer leaves spare capacity after a body, which the reader then reads in
            // place. The bytes are read once: an answer that is not JSON is refused with the
            // decoder's reason.
            const auto& bytes = data.bytes();
            Ref<NSError> refusal;
            auto answer
                = KESTPlaneAnswer::decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    bytes.capacity() - bytes.size(), &refusal);
            // The answer no longer needs its bytes: the network layer may take their buffer back.
            bool html
                = !answer && looksLikeHTML(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            data = Value();
            if (!answer && refusal && html) {
                self->pollFailed("an HTML page where the feed was expected: " + describeError(refusal));
                if (failed)
                    failed(response, refusal);
                return std::nullopt;
            }
            if (!answer && refusal) {
                reported(response, refusal);
                return std::nullopt;
            }
            // A service time far from the answer's reports (or, without reports, from the device's
            // clock) would move every plane by the difference: it counts as missing.
            auto serviceTime = KESTServiceClock::headerServiceTime(response);
            if (serviceTime && KESTServiceClock::isServiceClock(*serviceTime, answer.get()))
                self->m_clock.setServiceTime(*serviceTime);
            else
                self->m_outage.reportMissingServiceClock(self->m_clock.serverTime());
            return answer;
        },
        full, poll, std::move(success), std::move(failure));
    return true;
}

void KESTLiveDataManager::downloadTaskDidFinishDownloadingToURL(
    const Ref<NSURLSession>& session, const Ref<NSURLSessionDownloadTask>& task, const std::string& path)
{
    // The temporary file is gone once this returns: read it now.
    Value data = path.empty() ? Value() : NSData::dataWithContentsOfFile(path);
    Ref<NSURLResponse> response = task ? task->response() : nullptr;
    Ref<NSURLRequest> request = task ? task->currentRequest() : nullptr;
    std::optional<PlanePoll> poll = takeBackgroundPoll(task);
    if (!poll) {
        // A download this manager did not start (one a previous run left to the session): its
        // kind is read from its request, and it counts as a poll made now.
        auto query = request && request->URL() ? request->URL()->query() : std::nullopt;
        bool full = !query || query->find("bounds") == std::string::npos;
        poll = PlanePoll { full ? Poll::Full : Poll::Delta, ++m_pollsMade, Transfer::Background, [](bool) {} };
    }
    if (!data.isData()) {
        auto ended = poll->ended;
        triggerBackgroundCompletion(session, KESTFetchResultFailed, [ended] { ended(false); });
        return;
    }
    std::weak_ptr<KESTLiveDataManager> weak = self<KESTLiveDataManager>();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
        [weak, session, response, data, poll = std::move(*poll)] {
            if (auto manager = weak.lock())
                manager->planePollAnswered(poll, session, response, data, nullptr);
        });
}

void KESTLiveDataManager::downloadTaskDidComplete(const Ref<NSURLSession>& session, const Ref<NSURLSessionTask>& task)
{
    // A download that brought a file has already been taken: what is left failed on the way, and
    // is logged as every failed poll is.
    if (auto poll = takeBackgroundPoll(task)) {
        pollFailed(describeError(task->error()));
        auto ended = poll->ended;
        triggerBackgroundCompletion(session, KESTFetchResultFailed, [ended] { ended(false); });
    }
}

void KESTLiveDataManager::setCurrentBackgroundFetchCompletionHandler(CompletionHandler handler)
{
    CompletionHandler previous = m_currentBackgroundFetchCompletionHandler.exchange(std::move(handler));
    if (previous)
        previous(KESTFetchResultFailed);
}

bool KESTLiveDataManager::hasCurrentBackgroundFetchCompletionHandler() const
{
    return m_currentBackgroundFetchCompletionHandler.with(
        [](const CompletionHandler& handler) { return bool(handler); });
}

void KESTLiveDataManager::triggerBackgroundCompletionHandlerWithSessionAndResult(
    const Ref<NSURLSession>& session, int32_t result)
{
    triggerBackgroundCompletion(session, result, nullptr);
}

void KESTLiveDataManager::triggerBackgroundCompletion(const Ref<NSURLSession>& session, int32_t result, Block after)
{
    std::weak_ptr<KESTLiveDataManager> weak = self<KESTLiveDataManager>();
    auto fire = [weak, result, after](size_t outstanding) {
        auto manager = weak.lock();
        if (manager && outstanding == 0) {
            CompletionHandler handler = manager->m_currentBackgroundFetchCompletionHandler.exchange(nullptr);
            if (handler)
                handler(result);
        }
        if (after)
            after();
    };
    if (!session) {
        fire(0);
        return;
    }
    session->getTasksWithCompletionHandler([fire](auto data, auto upload, auto download) {
        // A task that has already completed is no longer outstanding.
        size_t outstanding = 0;
        auto count = [&](const auto& tasks) {
            for (const auto& task : tasks)
                outstanding += task->state() != NSURLSessionTaskStateCompleted;
        };
        count(data);
        count(upload);
        count(download);
        fire(outstanding);
    });
}
