/*
 * Runs a URLLoad on behalf of a delegate. start creates the load, giving it the connection as its
 * delegate and a function that sends blocks through post, which picks the delegate queue or a run
 * loop. The load's callbacks are then forwarded to m_delegate unless the connection was cancelled,
 * and loadDidFinish makes the last call and lets go of the delegate. The queue or run loops should
 * be set before start, which otherwise picks the current run loop. sendAsynchronousRequest is
 * built on the same path, with AsyncCollector as the delegate.
 */
#include "net/NSURLConnection.h"

#include "foundation/NSOperationQueue.h"
#include "foundation/NSRunLoop.h"
#include "net/NSCachedURLResponse.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSURLRequest.h"

#include <algorithm>

VX_REGISTER_CLASS(NSURLConnection);

namespace {

// The delegate behind sendAsynchronousRequest: collects the body and calls the handler once.
//
// The body's buffer takes at most what the answer can bring in: the length the answer declares,
// or, without one, the request's limit (maximumResponseLength), which the load enforces. Grown by
// doubling as pieces came, a body just under the limit held its last buffer and the one before it
// at once, and kept up to twice the body as room; once a body without a declared length passes
// kRoomAskedAtOnce, its buffer is made for the whole limit instead. Only what is written of that
// room becomes resident.
class AsyncCollector final : public NSURLConnectionDelegate {
public:
    // A body past this, without a declared length, takes the room of the whole limit at once.
    static constexpr size_t kRoomAskedAtOnce = 1024 * 1024;

    // A limit of zero or less is stored as 0, meaning no limit; casting a negative value directly
    // would give a huge size.
    AsyncCollector(NSURLConnection::AsyncCompletion handler, int64_t limit)
        : m_handler(std::move(handler))
        , m_limit(limit > 0 ? size_t(limit) : 0)
    {
    }
    void connectionDidReceiveResponse(const Ref<NSURLConnection>&, const Ref<NSURLResponse>& response) override
    {
        m_response = response;
        // Swapping with an empty buffer frees the old memory, which clear() would keep. A further
        // response thus starts the body afresh.
        Value::Bytes().swap(m_data);
        int64_t declared = response ? response->expectedContentLength() : -1;
        // The declared length is the server's word, so the room reserved for it is capped by the
        // limit when there is one.
        if (declared > 0)
            m_data.reserve(m_limit > 0 ? std::min(size_t(declared), m_limit) : size_t(declared));
    }
    void connectionDidReceiveData(const Ref<NSURLConnection>&, const Value& data) override
    {
        const auto& piece = data.bytes();
        size_t needed = m_data.size() + piece.size();
        // Reserving here keeps the choice of capacity in roomFor; otherwise the insert would grow
        // the buffer by the vector's own policy.
        if (needed > m_data.capacity())
            m_data.reserve(roomFor(needed));
        m_data.insert(m_data.end(), piece.begin(), piece.end());
    }
    void connectionDidFinishLoading(const Ref<NSURLConnection>&) override
    {
        // Moving the handler into a local releases whatever it captured as soon as the call
        // returns. An empty handler is skipped.
        if (auto handler = std::move(m_handler))
            handler(m_response, Value::data(std::move(m_data)), nullptr);
    }
    void connectionDidFailWithError(const Ref<NSURLConnection>&, const Ref<NSError>& error) override
    {
        // The partial body is freed before the handler runs, as a failure reports no data.
        Value::Bytes().swap(m_data);
        if (auto handler = std::move(m_handler))
            handler(m_response, Value(), error);
    }

private:
    // The capacity to grow to for a body of `needed` bytes.
    size_t roomFor(size_t needed) const
    {
        // With a limit of 10 MiB, the piece that takes the body to 1.2 MiB raises the capacity
        // straight to 10 MiB, so later pieces within the limit cause no further reallocation.
        if (m_limit > 0 && needed > kRoomAskedAtOnce)
            return std::max(needed, m_limit);
        size_t doubled = std::max(needed, 2 * m_data.capacity());
        // Doubling stops at the limit: a capacity of 400 KiB, a need of 500 KiB and a limit of 600
        // KiB give 600, not 800. The outer max keeps the result from falling below what is needed,
        // even past the limit.
        return m_limit > 0 ? std::max(needed, std::min(doubled, m_limit)) : doubled;
    }

    NSURLConnection::AsyncCompletion m_handler;
    size_t m_limit;
    Ref<NSURLResponse> m_response;
    Value::Bytes m_data;
};

} // namespace

// Starts before the caller gets the connection back, so there is no chance to choose a queue or
// run loop: callbacks go to the calling thread's run loop in the default mode.
Ref<NSURLConnection> NSURLConnection::connectionWithRequestDelegate(
    const Ref<NSURLRequest>& request, const Ref<NSURLConnectionDelegate>& delegate)
{
    return initWithRequestDelegateStartImmediately(request, delegate, true);
}

Ref<NSURLConnection> NSURLConnection::initWithRequestDelegateStartImmediately(
    const Ref<NSURLRequest>& request, const Ref<NSURLConnectionDelegate>& delegate, bool startImmediately)
{
    if (!request)
        return nullptr;
    auto connection = make<NSURLConnection>();
    connection->m_request = request->copy();
    connection->m_delegate = delegate;
    if (startImmediately)
        connection->start();
    return connection;
}

void NSURLConnection::sendAsynchronousRequestQueueCompletionHandler(
    const Ref<NSURLRequest>& request, const Ref<NSOperationQueue>& queue, AsyncCompletion handler)
{
    if (!request)
        return;
    auto collector = std::make_shared<AsyncCollector>(std::move(handler), request->maximumResponseLength());
    // Created unstarted so that the queue is in place before start, which would otherwise schedule
    // it on the current run loop. Nobody holds the connection after this function returns;
    // m_keepAlive, set in start, carries it to the end of the load.
    auto connection = initWithRequestDelegateStartImmediately(request, collector, false);
    if (!connection)
        return;
    connection->setDelegateQueue(queue ? queue : NSOperationQueue::mainQueue());
    connection->start();
}

void NSURLConnection::scheduleInRunLoopForMode(const Ref<NSRunLoop>& runLoop, const std::string& mode)
{
    if (!runLoop)
        return;
    std::lock_guard lock(m_lock);
    // The run loop is held weakly, so scheduling does not prolong its life.
    m_schedules.emplace_back(runLoop, mode);
}

void NSURLConnection::unscheduleFromRunLoopForMode(const Ref<NSRunLoop>& runLoop, const std::string& mode)
{
    std::lock_guard lock(m_lock);
    // Removes each matching pair, so one call undoes repeated scheduling of the same loop and
    // mode.
    std::erase_if(
        m_schedules, [&](const auto& entry) { return entry.first.lock() == runLoop && entry.second == mode; });
}

void NSURLConnection::setDelegateQueue(const Ref<NSOperationQueue>& queue)
{
    std::lock_guard lock(m_lock);
    m_queue = queue;
}

Ref<NSURLRequest> NSURLConnection::currentRequest() const
{
    std::lock_guard lock(m_lock);
    // Until start has created the load, the connection's own copy of the request is the current
    // one.
    return m_load ? m_load->currentRequest() : m_request;
}

// A delegate queue takes precedence over run loops. The target is chosen under m_lock, but the
// block is handed over after the lock is released, so code run by that hand-over can call back
// into the connection without deadlock.
void NSURLConnection::post(std::function<void()> block)
{
    Ref<NSOperationQueue> queue;
    Ref<NSRunLoop> loop;
    std::vector<std::string> modes;
    {
        std::lock_guard lock(m_lock);
        queue = m_queue;
        for (const auto& [weakLoop, mode] : m_schedules) {
            auto candidate = weakLoop.lock();
            if (!candidate)
                continue;
            // The first run loop still alive is chosen, and just its modes are gathered. Schedules
            // (A, default), (B, default), (A, tracking) post to A in both of its modes, and B gets
            // nothing.
            if (!loop)
                loop = candidate;
            if (candidate == loop)
                modes.push_back(mode);
        }
    }
    if (queue)
        queue->addOperationWithBlock(std::move(block));
    else if (loop)
        loop->performInModesBlock(modes, std::move(block));
}

void NSURLConnection::start()
{
    // The atomic exchange lets a single call through, so repeated starts create one load. A
    // connection cancelled beforehand creates none.
    if (m_started.exchange(true) || m_cancelled)
        return;
    Ref<URLLoad> load;
    {
        std::lock_guard lock(m_lock);
        if (!m_queue && m_schedules.empty())
            m_schedules.emplace_back(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
        // A deliberate reference cycle: the connection owns itself while loading, so callers may
        // drop it. loadDidFinish breaks the cycle.
        m_keepAlive = self<NSURLConnection>();
        m_load = URLLoad::create(
            m_request, self<NSURLConnection>(), [weak = weak_from_this()](std::function<void()> block) {
                // The function holds the connection weakly; a block arriving after the connection
                // is gone is dropped.
                if (auto self = std::static_pointer_cast<NSURLConnection>(weak.lock()))
                    self->post(std::move(block));
            });
        load = m_load;
    }
    // Started outside the lock because the load may call post, which takes m_lock.
    load->start();
}

void NSURLConnection::cancel()
{
    if (m_cancelled.exchange(true))
        return;
    Ref<URLLoad> load;
    {
        std::lock_guard lock(m_lock);
        load = m_load;
    }
    if (load)
        load->cancel(); // its finish is swallowed: a cancelled connection tells its delegate nothing
}

void NSURLConnection::loadWillPerformRedirect(const Ref<NSHTTPURLResponse>& response, const Ref<NSURLRequest>& proposed,
    std::function<void(Ref<NSURLRequest>)> reply)
{
    // Each path through this method calls reply once, with nullptr here because a cancelled
    // connection follows no redirect.
    if (m_cancelled)
        return reply(nullptr);
    if (auto delegate = m_delegate) {
        // Two levels of answer: an empty optional means the delegate has no opinion and the
        // proposed request goes ahead, while an optional holding nullptr is passed on as a
        // refusal.
        if (auto chosen
            = delegate->connectionWillSendRequestRedirectResponse(self<NSURLConnection>(), proposed, response))
            return reply(*chosen);
    }
    reply(proposed);
}

void NSURLConnection::loadDidReceiveChallenge(const Ref<NSURLAuthenticationChallenge>& challenge)
{
    auto delegate = m_delegate;
    if (m_cancelled || !delegate)
        return challenge->answer(NSURLSessionAuthChallengePerformDefaultHandling, nullptr);
    auto self = this->self<NSURLConnection>();
    delegate->connectionShouldUseCredentialStorage(self);
    // True means the delegate has taken over answering the challenge, so the connection must not
    // answer it too; false leaves the default handling to this line.
    if (!delegate->connectionWillSendRequestForAuthenticationChallenge(self, challenge))
        challenge->answer(NSURLSessionAuthChallengePerformDefaultHandling, nullptr);
}

void NSURLConnection::loadDidReceiveResponse(const Ref<NSURLResponse>& response)
{
    // The local reference keeps the delegate alive through the call, even if m_delegate is cleared
    // meanwhile. The other forwarding methods do the same.
    if (auto delegate = m_delegate; delegate && !m_cancelled)
        delegate->connectionDidReceiveResponse(self<NSURLConnection>(), response);
}

void NSURLConnection::loadDidReceiveData(const Value& data)
{
    if (auto delegate = m_delegate; delegate && !m_cancelled)
        delegate->connectionDidReceiveData(self<NSURLConnection>(), data);
}

void NSURLConnection::loadDidSendBodyData(int64_t bytesSent, int64_t totalBytesSent, int64_t totalBytesExpected)
{
    if (auto delegate = m_delegate; delegate && !m_cancelled)
        delegate->connectionDidSendBodyDataTotalBytesWrittenTotalBytesExpectedToWrite(
            self<NSURLConnection>(), bytesSent, totalBytesSent, totalBytesExpected);
}

void NSURLConnection::loadWillCacheResponse(
    const Ref<NSCachedURLResponse>& proposed, std::function<void(Ref<NSCachedURLResponse>)> reply)
{
    if (auto delegate = m_delegate; delegate && !m_cancelled) {
        // As with redirects, an empty optional accepts the proposed response and an optional
        // holding nullptr caches nothing.
        if (auto chosen = delegate->connectionWillCacheResponse(self<NSURLConnection>(), proposed))
            return reply(*chosen);
    }
    reply(proposed);
}

void NSURLConnection::loadDidFinish(const Ref<NSError>& error)
{
    // Both references are moved out before the cancelled check, so a cancelled load releases its
    // delegate and the self-reference as well. The local keepAlive holds the connection until this
    // method returns.
    auto delegate = std::move(m_delegate);
    auto keepAlive = std::move(m_keepAlive);
    m_delegate = nullptr;
    if (!delegate || m_cancelled)
        return;
    // A null error means success, so the delegate gets one of the two closing calls, not both.
    if (error)
        delegate->connectionDidFailWithError(self<NSURLConnection>(), error);
    else
        delegate->connectionDidFinishLoading(self<NSURLConnection>());
}
