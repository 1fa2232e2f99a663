/*
 * Runs one URL request to its end, through redirects, credentials and the cache, and reports to a
 * delegate. start() answers from a file or the cache or calls startAttempt(), which hands a
 * numbered Attempt to a protocol handler or CurlTransport. The Attempt's calls are dropped once
 * its number is outdated; otherwise they change state under m_lock and queue events with post().
 * runNext() runs those events one at a time through the executor, and they call the delegate. A
 * response that may lead elsewhere is held until its body ends, when attemptDidFinish() decides
 * what follows.
 */
#include "net/URLLoad.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/NSError.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "net/CurlTransport.h"
#include "net/DownloadLimits.h"
#include "net/NSCachedURLResponse.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSURL.h"
#include "net/NSURLCache.h"
#include "net/NSURLCredential.h"
#include "net/NSURLError.h"
#include "net/NSURLProtectionSpace.h"
#include "net/NSURLRequest.h"
#include "net/URLProtocolRegistry.h"
#include "net/UTType.h"
#include "security/SecTrust.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr int s_maxRedirects = 16;
// Bodies above this size are not kept for the cache.
constexpr size_t s_maxCachedBody = 4 * 1024 * 1024;
// How far the body may run ahead of the delegate reading it before the transport holds the rest
// back: a reader that stalls (a busy queue) costs at most this much memory, not the whole answer.
constexpr int64_t s_mostUnreadBody = 2 * 1024 * 1024;

// Other 3xx codes are not followed: a 304 has its own path for revalidation, and a 300 reaches the
// delegate as an ordinary answer.
bool isRedirect(int32_t status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Encodes the user and password for a Basic Authorization header. Three bytes become four
// characters of six bits each: "a:b" is 0x613A62, which splits into 24, 19, 41 and 34 and gives
// "YTpi".
std::string base64(const std::string& text)
{
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        // The casts keep a byte above 127 from being sign-extended where char is signed, which
        // would set high bits in n and push the table index out of range.
        uint32_t n = (uint8_t(text[i]) << 16) | (uint8_t(text[i + 1]) << 8) | uint8_t(text[i + 2]);
        out += table[n >> 18];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += table[n & 63];
    }
    // One or two bytes left over are padded with "=" to four characters: "a" gives "YQ==" and "a:"
    // gives "YTo=". With none left neither branch runs, so empty text gives an empty string.
    if (i + 1 == text.size()) {
        uint32_t n = uint8_t(text[i]) << 16;
        out += table[n >> 18];
        out += table[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == text.size()) {
        uint32_t n = (uint8_t(text[i]) << 16) | (uint8_t(text[i + 1]) << 8);
        out += table[n >> 18];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += "=";
    }
    return out;
}

} // namespace

// A delegate that does not override this follows the redirect as proposed. An override may reply
// with another request, or with null to receive the redirect response itself as the answer.
void URLLoadDelegate::loadWillPerformRedirect(
    const Ref<NSHTTPURLResponse>&, const Ref<NSURLRequest>& proposed, std::function<void(Ref<NSURLRequest>)> reply)
{
    reply(proposed);
}

// Default handling means two things here: for a Basic challenge the 401 response is delivered as
// the answer, and for a server trust challenge the certificate is evaluated by SecTrustEvaluate.
void URLLoadDelegate::loadDidReceiveChallenge(const Ref<NSURLAuthenticationChallenge>& challenge)
{
    challenge->answer(NSURLSessionAuthChallengePerformDefaultHandling, nullptr);
}

// An override may reply with null to keep the answer out of the cache. It must reply in either
// case, since the load finishes from within the reply.
void URLLoadDelegate::loadWillCacheResponse(
    const Ref<NSCachedURLResponse>& proposed, std::function<void(Ref<NSCachedURLResponse>)> reply)
{
    reply(proposed);
}

// The client handed to the network or to a protocol handler for one attempt (the first
// request, or one after a redirect or a challenge).
class URLLoad::Attempt final : public TransportClient {
public:
    Attempt(Weak<URLLoad> load, uint64_t id)
        : m_load(std::move(load))
        , m_id(id)
    {
    }

    void protocolDidReceiveResponse(const Ref<NSHTTPURLResponse>& response) override
    {
        if (auto load = m_load.lock())
            load->attemptDidReceiveResponse(m_id, response);
    }
    void protocolDidLoadData(Value::Bytes bytes) override
    {
        if (auto load = m_load.lock())
            load->attemptDidLoadData(m_id, std::move(bytes));
    }
    void protocolDidFinishLoading() override
    {
        if (auto load = m_load.lock())
            load->attemptDidFinish(m_id, nullptr);
    }
    void protocolDidFailWithError(const Ref<NSError>& error) override
    {
        // A null error is replaced because attemptDidFinish() takes null to mean success.
        if (auto load = m_load.lock())
            load->attemptDidFinish(m_id, error ? error : makeURLError(NSURLErrorUnknown, nullptr));
    }
    bool isCancelled() const override
    {
        // A load that has been destroyed counts as cancelled, so a transfer does not go on with
        // nobody to receive it.
        auto load = m_load.lock();
        return !load || !load->isCurrent(m_id);
    }
    bool transportShouldHoldData() const override
    {
        auto load = m_load.lock();
        return load && load->m_unreadBodyBytes.load() > s_mostUnreadBody;
    }
    void transportShouldTrustServer(const SecTrustRef& trust, const std::string& host, int32_t port,
        std::function<void(bool, int32_t)> reply) override
    {
        if (auto load = m_load.lock())
            load->attemptShouldTrustServer(m_id, trust, host, port, std::move(reply));
        else
            reply(false, NSURLErrorCancelled);
    }
    void transportDidSendBodyData(int64_t totalSent, int64_t totalExpected) override
    {
        if (auto load = m_load.lock())
            load->attemptDidSendBodyData(m_id, totalSent, totalExpected);
    }

private:
    // Weak, so a transport or handler that keeps the client does not keep the load alive.
    Weak<URLLoad> m_load;
    // Fixed at creation and compared with the load's m_attempt; once that counter moves on, the
    // load ignores what this client still reports.
    uint64_t m_id;
};

Ref<URLLoad> URLLoad::create(const Ref<NSURLRequest>& request, const Ref<URLLoadDelegate>& delegate, Executor executor)
{
    Ref<URLLoad> load(new URLLoad);
    load->m_original = request;
    load->m_current = request;
    load->m_delegate = delegate;
    load->m_executor = std::move(executor);
    return load;
}

URLLoad::~URLLoad() = default;

Ref<NSURLRequest> URLLoad::currentRequest() const
{
    std::lock_guard lock(m_lock);
    return m_current;
}

// Each call queues one event and asks the executor for one runNext(). The captured reference keeps
// the load alive until that run. The executor is called after m_lock is released, because it may
// run the event inline and the event may take the lock.
void URLLoad::post(std::function<void()> event)
{
    {
        std::lock_guard lock(m_lock);
        m_events.push_back(std::move(event));
    }
    m_executor([self = shared_from_this()] { self->runNext(); });
}

void URLLoad::runNext()
{
    // Held while the event runs, so two threads of a concurrent executor cannot call the delegate
    // at the same time. The event is chosen after this lock is taken, so events run in the order
    // they were queued, whichever runNext() gets here first.
    std::lock_guard running(m_runLock); // recursive: an executor may run inline
    std::function<void()> event;
    {
        std::lock_guard lock(m_lock);
        if (m_events.empty())
            return;
        event = std::move(m_events.front());
        m_events.pop_front();
    }
    event();
}

void URLLoad::finish(const Ref<NSError>& error)
{
    // The first ending wins, be it success, failure or cancel(); later ones return here. Events
    // queued earlier still run before this one, so the delegate sees the whole body before the
    // end.
    if (m_finishPosted.exchange(true))
        return;
    post([self = shared_from_this(), error] {
        if (self->m_finished.exchange(true))
            return;
        // Moving the delegate out drops the load's reference to it. Events that run later find
        // m_delegate empty and skip their call.
        auto delegate = std::move(self->m_delegate);
        if (delegate)
            delegate->loadDidFinish(error);
    });
}

void URLLoad::finishWithError(int32_t code)
{
    finish(makeURLError(code, currentRequest() ? currentRequest()->URL() : nullptr));
}

// Does nothing once an ending has been posted. Otherwise it claims the ending itself, and
// m_cancelled makes the events already queued skip the delegate, so the next thing it hears is
// NSURLErrorCancelled.
void URLLoad::cancel()
{
    if (m_finishPosted.exchange(true))
        return;
    m_cancelled = true;
    // The worker may be idle waiting for the network; waking it lets it ask isCancelled() now and
    // not at its next data.
    CurlTransport::wake();
    post([self = shared_from_this()] {
        if (self->m_finished.exchange(true))
            return;
        auto delegate = std::move(self->m_delegate);
        auto request = self->currentRequest();
        if (delegate)
            delegate->loadDidFinish(makeURLError(NSURLErrorCancelled, request ? request->URL() : nullptr));
    });
}

void URLLoad::start()
{
    // A request with a byte limit for its kind takes at most the time that fits that kind.
    double resourceTimeout = m_resourceTimeout > 0 && std::isfinite(m_resourceTimeout) ? m_resourceTimeout : 0;
    if (int64_t limit = m_current ? m_current->maximumResponseLength() : 0; limit > 0) {
        double fits = DownloadLimit::resourceTimeoutFor(limit);
        // With 600 seconds configured and 90 that fit the limit, 90 is used. With nothing
        // configured resourceTimeout is 0, so the 90 is taken directly: std::min would pick the 0
        // and leave no timeout.
        resourceTimeout = resourceTimeout > 0 ? std::min(resourceTimeout, fits) : fits;
    }
    // Scheduled once per load and before any attempt, so the deadline covers all redirects and
    // retries together.
    if (resourceTimeout > 0)
        scheduleResourceTimeout(Clock::mediaTime() + resourceTimeout);
    auto request = m_current;
    auto url = request ? request->URL() : nullptr;
    if (!url)
        return finishWithError(NSURLErrorBadURL);
    std::string scheme = NSString::asciiLowercaseString(url->scheme());
    // Files are read here, before the cache and the registered protocol handlers are consulted.
    if (scheme == "file")
        return loadFile(request);

    // The cache may answer a GET without the network.
    auto cache = NSURLCache::sharedURLCache();
    auto policy = request->cachePolicy();
    // Policies that ask for a reload skip the lookup and go straight to the network.
    if (cache && request->HTTPMethod() == "GET" && policy != NSURLRequestReloadIgnoringLocalCacheData
        && policy != NSURLRequestReloadIgnoringLocalAndRemoteCacheData
        && policy != NSURLRequestReloadRevalidatingCacheData) {
        auto cached = cache->cachedResponseForRequest(request);
        // Freshness matters for the protocol policy alone. The other policies that get this far
        // accept a stored answer of any age.
        bool usable = cached && (policy != NSURLRequestUseProtocolCachePolicy || NSURLCache::isFresh(cached));
        if (usable) {
            deliverFinal(cached->response(), cached->data().bytes(), true);
            return;
        }
        if (policy == NSURLRequestReturnCacheDataDontLoad)
            return finishWithError(NSURLErrorResourceUnavailable);
        // A stale entry with a validator is revalidated: a 304 answer serves the cached body.
        auto http = cached ? std::dynamic_pointer_cast<NSHTTPURLResponse>(cached->response()) : nullptr;
        // A request that already carries its own validator is sent unchanged. m_revalidating is
        // then not set here, so a 304 goes to the caller, who asked the question, and is not
        // replaced by the cached body.
        if (http && !request->valueForHTTPHeaderField("If-None-Match")
            && !request->valueForHTTPHeaderField("If-Modified-Since")) {
            auto etag = http->headerValue("ETag");
            auto modified = http->headerValue("Last-Modified");
            if (etag || modified) {
                auto conditional = request->mutableCopy();
                if (etag)
                    conditional->setValueForHTTPHeaderField(*etag, "If-None-Match");
                if (modified)
                    conditional->setValueForHTTPHeaderField(*modified, "If-Modified-Since");
                // Remembered until the answer comes: a 304 then serves this entry, while another
                // status is handled as a new answer.
                m_revalidating = cached;
                request = conditional;
            }
        }
    }
    startAttempt(request);
}

// Begins the first request, or the next one after a redirect or a credential. m_current becomes
// the given request, so a later relative Location, the byte limit and the timeout are taken from
// it.
void URLLoad::startAttempt(const Ref<NSURLRequest>& request)
{
    uint64_t id;
    {
        std::lock_guard lock(m_lock);
        m_current = request;
        // Raising the counter retires the previous attempt, and the state below is cleared under
        // the same lock, so late data from the old transfer cannot mix with the new body.
        id = ++m_attempt;
        m_hold = Hold::None;
        m_heldResponse = nullptr;
        m_body.clear();
        m_cachePieces.clear();
        m_cachedBytes = 0;
        m_bodyReceived = 0;
        m_cacheable = false;
        m_lastActivity = Clock::mediaTime();
    }
    auto attempt = std::make_shared<Attempt>(weak_from_this(), id);
    if (auto handler = URLProtocolRegistry::handlerForRequest(request)) {
        // Idle time is watched from here for handler attempts; those given to CurlTransport do not
        // get this timer. It is set before startLoading(), which may report back at once.
        scheduleTimeout(id);
        handler->startLoading(request, attempt);
        return;
    }
    auto url = request->URL();
    std::string scheme = NSString::asciiLowercaseString(url->scheme());
    // Redirects come here without passing through start(), so a Location with the file scheme is
    // refused unless a registered handler takes it, and no local file is read for it.
    if (scheme != "http" && scheme != "https") {
        ++m_attempt;
        return finishWithError(NSURLErrorUnsupportedURL);
    }
    if (!url->hasHost()) {
        ++m_attempt;
        return finishWithError(NSURLErrorBadURL);
    }
    CurlTransport::start(request, attempt);
}

// A limit of zero or less means none. A body of exactly the limit is accepted: with a limit of
// 1000, 1000 bytes pass and 1001 do not. A negative length, as for one not declared, is never
// over.
bool URLLoad::passesLimit(int64_t bytes) const
{
    int64_t limit = m_current ? m_current->maximumResponseLength() : 0;
    return limit > 0 && bytes > limit;
}

// Ends the current attempt (its transfer stops at its next callback, the worker woken to notice)
// and fails the load. The line names where the answer came from without the query, which may
// carry credentials.
void URLLoad::refuseOversized(const std::string& reason)
{
    Ref<NSURLRequest> request;
    {
        std::lock_guard lock(m_lock);
        ++m_attempt;
        request = m_current;
    }
    CurlTransport::wake();
    auto url = request->URL();
    std::string where = NSString::asciiLowercaseString(url->scheme()) + "://" + url->host();
    if (auto port = url->port())
        where += ":" + std::to_string(*port);
    where += url->path();
    // The reason is worded to run on into the rest, for example "it declares 5000 bytes, past"
    // followed by "the limit of 4096 bytes".
    NSLog("Refused the answer from %@: %@ the limit of %@ bytes", where, reason,
        std::to_string(request->maximumResponseLength()));
    finishWithError(NSURLErrorDataLengthExceedsMaximum);
}

// Called with m_lock held, since scheduleTimeout() reads the same time under that lock.
void URLLoad::noteActivity()
{
    m_lastActivity = Clock::mediaTime();
}

// Watches for silence, not total time. The timer is not moved on each activity; when it fires it
// looks at the last activity and, if that is recent, is set again for what remains. With a timeout
// of 60, activity at 100 and then at 130 gives a check at 160 and the next at 190.
void URLLoad::scheduleTimeout(uint64_t attempt)
{
    double timeout;
    double due;
    {
        std::lock_guard lock(m_lock);
        timeout = m_current && m_current->timeoutInterval() > 0 ? m_current->timeoutInterval() : 60;
        due = m_lastActivity + timeout;
    }
    double delay = std::max(0.0, due - Clock::mediaTime());
    // The block holds a weak reference, so a pending timer does not prolong the load's life.
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(delay * NSEC_PER_SEC)),
        dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak = weak_from_this(), attempt, timeout] {
            auto self = weak.lock();
            if (!self)
                return;
            bool timedOut = false;
            {
                std::lock_guard lock(self->m_lock);
                // An attempt that has finished is no longer current, so the time a delegate takes
                // to answer a redirect or challenge is not counted.
                if (!self->isCurrent(attempt))
                    return;
                // The small tolerance absorbs rounding between the delay and the clock, so a timer
                // firing a hair early does not set itself again for nothing.
                if (Clock::mediaTime() - self->m_lastActivity >= timeout - 1e-6) {
                    ++self->m_attempt; // the handler's later calls are ignored
                    timedOut = true;
                }
            }
            if (timedOut)
                self->finishWithError(NSURLErrorTimedOut);
            else
                self->scheduleTimeout(attempt);
        });
}

// Takes an absolute time on Clock::mediaTime(), so repeated checks do not drift. With 150 seconds
// to go it checks after about 60, 120 and 150 seconds. It must not take m_lock itself, because its
// own block calls it with the lock held.
void URLLoad::scheduleResourceTimeout(double deadline)
{
    // Checked at most a minute apart, so a finished load's check goes away soon even when the
    // limit is days away.
    double delay = std::clamp(deadline - Clock::mediaTime(), 0.0, 60.0);
    dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(delay * NSEC_PER_SEC)),
        dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak = weak_from_this(), deadline] {
            auto self = weak.lock();
            if (!self)
                return;
            {
                std::lock_guard lock(self->m_lock);
                if (self->m_cancelled || self->m_finished || self->m_finishPosted)
                    return;
                if (Clock::mediaTime() < deadline - 1e-6) {
                    self->scheduleResourceTimeout(deadline);
                    return;
                }
                ++self->m_attempt; // the transfer in flight stops and its later calls are ignored
            }
            CurlTransport::wake();
            self->finishWithError(NSURLErrorTimedOut);
        });
}

// Sorts a response into one the load may act on itself, which is held with its body, and one the
// delegate gets at once. Just the first response of an attempt counts, and none is accepted after
// one was delivered.
void URLLoad::attemptDidReceiveResponse(uint64_t attempt, const Ref<NSHTTPURLResponse>& response)
{
    std::unique_lock lock(m_lock);
    if (!isCurrent(attempt) || m_hold != Hold::None || m_responseDelivered)
        return;
    noteActivity();
    m_body.clear();
    m_cachePieces.clear();
    m_cachedBytes = 0;
    m_bodyReceived = 0;
    int32_t status = response->statusCode();
    // Without a Location there is nowhere to go, so the redirect status is delivered like any
    // other answer.
    if (isRedirect(status) && response->headerValue("Location")) {
        m_hold = Hold::Redirect;
        m_heldResponse = response;
        return;
    }
    if (status == 304 && m_revalidating) {
        m_hold = Hold::Cache;
        m_heldResponse = response;
        return;
    }
    auto challenge = NSString::asciiLowercaseString(response->headerValue("WWW-Authenticate").value_or(""));
    // Tests that the lowercased header starts with "basic". A 401 that asks for something else is
    // delivered as the answer.
    if (status == 401 && challenge.rfind("basic", 0) == 0) {
        m_hold = Hold::Authenticate;
        m_heldResponse = response;
        return;
    }
    // The answer itself (not a redirect, challenge or revalidation, nor an answer to HEAD, whose
    // length is that of a body not sent) is refused at once when it declares too long a body.
    // An encoded body's declared length is not the length it decodes to: only its bytes count.
    auto encoding = NSString::asciiLowercaseString(response->headerValue("Content-Encoding").value_or("identity"));
    if (int64_t declared = response->expectedContentLength();
        m_current->HTTPMethod() != "HEAD" && encoding == "identity" && passesLimit(declared)) {
        // Released first because refuseOversized() takes m_lock itself.
        lock.unlock();
        return refuseOversized("it declares " + std::to_string(declared) + " bytes, past");
    }
    m_cacheable = m_current->HTTPMethod() == "GET" && NSURLCache::isStorable(response)
        && m_current->cachePolicy() != NSURLRequestReloadIgnoringLocalAndRemoteCacheData;
    // Set under the lock, before the event is queued, so data that follows is accepted by
    // attemptDidLoadData(). The queue's order still puts the response before the data.
    m_responseDelivered = true;
    m_heldResponse = response;
    lock.unlock();
    post([self = shared_from_this(), response] {
        if (self->m_cancelled || !self->m_delegate)
            return;
        self->m_delegate->loadDidReceiveResponse(response);
    });
}

void URLLoad::attemptDidLoadData(uint64_t attempt, Value::Bytes bytes)
{
    std::unique_lock lock(m_lock);
    if (!isCurrent(attempt) || bytes.empty())
        return;
    noteActivity();
    // Held bodies are counted too, so the limit also bounds what a redirect or a 401 can make the
    // load store.
    m_bodyReceived += int64_t(bytes.size());
    if (passesLimit(m_bodyReceived)) {
        lock.unlock();
        return refuseOversized("its body went past");
    }
    // The delegate has not seen this response, so its body is collected in case the response turns
    // out to be the final answer.
    if (m_hold != Hold::None) {
        m_body.insert(m_body.end(), bytes.begin(), bytes.end());
        return;
    }
    if (!m_responseDelivered)
        return;
    auto size = int64_t(bytes.size());
    auto data = Value::data(std::move(bytes));
    if (m_cacheable) {
        // The cache keeps the very pieces handed to the delegate, not a copy of them grown by
        // doubling, whose old blocks would be left to the heap.
        if (m_cachedBytes + size_t(size) > s_maxCachedBody) {
            // Too large to cache: the pieces give their room back once read, not when the load ends.
            m_cacheable = false;
            std::vector<Value>().swap(m_cachePieces);
            m_cachedBytes = 0;
        } else {
            m_cachePieces.push_back(data);
            m_cachedBytes += size_t(size);
        }
    }
    lock.unlock();
    // Added before the event is queued: an inline executor would run it within post(), and its
    // subtraction has to come after this addition.
    m_unreadBodyBytes += size;
    post([self = shared_from_this(), data = std::move(data), size] {
        if (!self->m_cancelled && self->m_delegate)
            self->m_delegate->loadDidReceiveData(data);
        // A transport holding the body back for this reader goes on once it has caught up.
        int64_t before = self->m_unreadBodyBytes.fetch_sub(size);
        // Wakes the transport just on the event that crosses the mark. With 2,097,152 as the mark,
        // going from 2,100,000 to 2,083,616 wakes it, and the next event does not. The count also
        // falls when the load is cancelled and nothing is delivered.
        if (before > s_mostUnreadBody && before - size <= s_mostUnreadBody)
            CurlTransport::wake();
    });
}

void URLLoad::attemptDidSendBodyData(uint64_t attempt, int64_t totalSent, int64_t expected)
{
    std::unique_lock lock(m_lock);
    if (!isCurrent(attempt))
        return;
    noteActivity();
    lock.unlock();
    post([self = shared_from_this(), totalSent, expected] {
        if (self->m_cancelled || !self->m_delegate)
            return;
        self->m_delegate->loadDidSendBodyData(totalSent - self->m_sentReported, totalSent, expected);
        self->m_sentReported = totalSent;
    });
}

// Turns the transport's question about a certificate into a challenge for the delegate. The
// transport waits for reply, so a stale attempt and a cancelled load answer it with a refusal too.
void URLLoad::attemptShouldTrustServer(uint64_t attempt, const SecTrustRef& trust, const std::string& host,
    int32_t port, std::function<void(bool, int32_t)> reply)
{
    if (!isCurrent(attempt))
        return reply(false, NSURLErrorCancelled);
    auto space = NSURLProtectionSpace::initWithHostPortProtocolRealmAuthenticationMethod(
        host, port, "https", std::nullopt, NSURLAuthenticationMethodServerTrust, trust);
    auto shared = std::make_shared<std::function<void(bool, int32_t)>>(std::move(reply));
    auto challenge = NSURLAuthenticationChallenge::make(space, 0, nullptr,
        [trust, shared](NSURLSessionAuthChallengeDisposition disposition, Ref<NSURLCredential> credential) {
            auto& reply = *shared;
            if (disposition == NSURLSessionAuthChallengeCancelAuthenticationChallenge)
                return reply(false, NSURLErrorCancelled);
            // A credential that carries a server trust accepts the certificate on the delegate's
            // word, without evaluating it. Any answer other than this or a cancel falls through to
            // the evaluation below.
            if (disposition == NSURLSessionAuthChallengeUseCredential && credential && credential->serverTrust())
                return reply(true, 0);
            SecTrustResultType result = kSecTrustResultInvalid;
            SecTrustEvaluate(trust, &result);
            if (result == kSecTrustResultProceed || result == kSecTrustResultUnspecified)
                return reply(true, 0);
            reply(false, NSURLErrorServerCertificateUntrusted);
        });
    post([self = shared_from_this(), challenge] {
        if (self->m_cancelled || !self->m_delegate) {
            challenge->answer(NSURLSessionAuthChallengeCancelAuthenticationChallenge, nullptr);
            return;
        }
        self->m_delegate->loadDidReceiveChallenge(challenge);
    });
}

// Decides what the end of an attempt means. An error ends the load; a held response leads to a
// redirect, a cached answer or a challenge; a delivered one is offered to the cache if it
// qualifies, and the load then finishes.
void URLLoad::attemptDidFinish(uint64_t attempt, const Ref<NSError>& error)
{
    std::unique_lock lock(m_lock);
    if (!isCurrent(attempt))
        return;
    ++m_attempt; // nothing more from this attempt
    if (error) {
        lock.unlock();
        return finish(error);
    }
    auto hold = m_hold;
    auto response = m_heldResponse;
    // The state is copied under the lock and used after its release, since the calls below take
    // the lock again and a new attempt clears these fields.
    auto body = m_body;
    auto request = m_current;
    bool cacheable = m_cacheable;
    if (cacheable) {
        body.reserve(m_cachedBytes);
        // A cacheable response was not held, so m_body is empty and the pieces, joined in order,
        // are the whole body. The exchange empties the member at once.
        for (const auto& piece : std::exchange(m_cachePieces, {}))
            body.insert(body.end(), piece.bytes().begin(), piece.bytes().end());
        m_cachedBytes = 0;
    }
    bool delivered = m_responseDelivered;
    lock.unlock();

    if (!response && !delivered)
        return finishWithError(NSURLErrorBadServerResponse);

    if (hold == Hold::Redirect) {
        auto location = NSURL::URLWithStringRelativeToURL(*response->headerValue("Location"), request->URL());
        if (!location)
            return finishWithError(NSURLErrorRedirectToNonExistentLocation);
        // Counted over the whole load, as startAttempt() does not reset it: the sixteenth redirect
        // is followed and the seventeenth fails.
        if (++m_redirects > s_maxRedirects)
            return finishWithError(NSURLErrorHTTPTooManyRedirects);
        auto proposed = request->mutableCopy();
        proposed->setURL(location->absoluteURL());
        int32_t status = response->statusCode();
        // A 303 turns any method into GET, a 301 or 302 just a POST. The body goes, and with it
        // the headers that describe it. A 307 or 308 repeats the method and body unchanged.
        if (status == 303 || ((status == 301 || status == 302) && request->HTTPMethod() == "POST")) {
            proposed->setHTTPMethod("GET");
            proposed->setHTTPBody(Value());
            proposed->setHTTPBodyStream(nullptr);
            proposed->setValueForHTTPHeaderField(std::nullopt, "Content-Type");
            proposed->setValueForHTTPHeaderField(std::nullopt, "Content-Length");
        }
        post([self = shared_from_this(), response, proposed, body] {
            if (self->m_cancelled || !self->m_delegate)
                return;
            // The delegate may reply later and from elsewhere, so the reply holds the load weakly
            // and checks for a cancel. Null delivers the redirect response with the body collected
            // for it.
            self->m_delegate->loadWillPerformRedirect(
                response, proposed, [weak = self->weak_from_this(), response, body](Ref<NSURLRequest> chosen) {
                    auto load = weak.lock();
                    if (!load || load->m_cancelled)
                        return;
                    if (chosen)
                        load->startAttempt(chosen);
                    else
                        load->deliverFinal(response, body, false);
                });
        });
        return;
    }

    if (hold == Hold::Cache) {
        // Still valid: the cached answer is delivered and kept as fresh from now.
        auto cached = m_revalidating;
        auto refreshed = NSCachedURLResponse::initWithResponseDataUserInfoStoragePolicy(
            cached->response(), cached->data(), cached->userInfo(), cached->storagePolicy());
        // Stored under the original request, not the copy to which the validators were added.
        if (auto cache = NSURLCache::sharedURLCache())
            cache->storeCachedResponseForRequest(refreshed, m_original);
        return deliverFinal(cached->response(), cached->data().bytes(), true);
    }

    if (hold == Hold::Authenticate) {
        auto url = request->URL();
        std::string header = response->headerValue("WWW-Authenticate").value_or("");
        std::optional<std::string> realm;
        if (auto at = header.find("realm=\""); at != std::string::npos) {
            auto end = header.find('"', at + 7);
            // The 7 is the length of realm=" with its quote. In Basic realm="files" the match is
            // at 6 and the closing quote at 18, so five characters are taken from 13. Without a
            // closing quote the rest of the header is the realm.
            realm = header.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
        }
        int32_t port = url->port().value_or(NSString::asciiLowercaseString(url->scheme()) == "https" ? 443 : 80);
        auto space = NSURLProtectionSpace::initWithHostPortProtocolRealmAuthenticationMethod(url->host(), port,
            NSString::asciiLowercaseString(url->scheme()), realm, NSURLAuthenticationMethodHTTPBasic);
        // m_authFailures counts the credentials already sent, so the first challenge carries 0 and
        // the one after a refused password carries 1.
        auto challenge = NSURLAuthenticationChallenge::make(space, m_authFailures, response,
            [weak = weak_from_this(), response, body, request](
                NSURLSessionAuthChallengeDisposition disposition, Ref<NSURLCredential> credential) {
                auto load = weak.lock();
                if (!load || load->m_cancelled)
                    return;
                if (disposition == NSURLSessionAuthChallengeCancelAuthenticationChallenge)
                    return load->finishWithError(NSURLErrorCancelled);
                // A password credential starts a new attempt, and another 401 brings a new
                // challenge. The delegate ends this by cancelling, which fails the load, or by any
                // other answer, which delivers the 401 with its body.
                if (disposition == NSURLSessionAuthChallengeUseCredential && credential && credential->hasPassword()) {
                    ++load->m_authFailures;
                    auto retry = request->mutableCopy();
                    retry->setValueForHTTPHeaderField(
                        "Basic " + base64(credential->user() + ":" + credential->password()), "Authorization");
                    return load->startAttempt(retry);
                }
                load->deliverFinal(response, body, false);
            });
        post([self = shared_from_this(), challenge] {
            if (self->m_cancelled || !self->m_delegate) {
                challenge->answer(NSURLSessionAuthChallengeCancelAuthenticationChallenge, nullptr);
                return;
            }
            self->m_delegate->loadDidReceiveChallenge(challenge);
        });
        return;
    }

    if (cacheable) {
        auto proposed = NSCachedURLResponse::initWithResponseData(response, Value::data(body));
        post([self = shared_from_this(), proposed, request] {
            if (self->m_cancelled || !self->m_delegate)
                return;
            // The delegate decides before anything is stored, and the load finishes after that, so
            // an accepted answer is already handed to the cache when the delegate hears of the
            // end. After a cancel the finish() in the reply has no effect.
            self->m_delegate->loadWillCacheResponse(
                proposed, [weak = self->weak_from_this(), request](Ref<NSCachedURLResponse> chosen) {
                    auto load = weak.lock();
                    if (!load)
                        return;
                    if (chosen) {
                        if (auto cache = NSURLCache::sharedURLCache())
                            cache->storeCachedResponseForRequest(chosen, request);
                    }
                    load->finish(nullptr);
                });
        });
        return;
    }
    finish(nullptr);
}

// Delivers a complete answer, from the cache, a file or a held response, as the same events a
// transfer produces: response, data unless the body is empty, then the end. It does nothing if a
// response was already delivered.
void URLLoad::deliverFinal(const Ref<NSURLResponse>& response, const Value::Bytes& body, bool)
{
    {
        std::lock_guard lock(m_lock);
        if (m_responseDelivered)
            return;
        m_responseDelivered = true;
    }
    post([self = shared_from_this(), response] {
        if (self->m_cancelled || !self->m_delegate)
            return;
        self->m_delegate->loadDidReceiveResponse(response);
    });
    if (!body.empty()) {
        post([self = shared_from_this(), data = Value::data(body)] {
            if (self->m_cancelled || !self->m_delegate)
                return;
            self->m_delegate->loadDidReceiveData(data);
        });
    }
    finish(nullptr);
}

// Reads the whole file into memory on the thread that called start(); the delegate still hears of
// it through the executor.
void URLLoad::loadFile(const Ref<NSURLRequest>& request)
{
    auto url = request->URL();
    std::string path = url->path();
    struct stat info;
    // Checked before opening, so that a missing path and a directory get their own errors. A
    // failure to open after that is reported as lack of permission.
    if (::stat(path.c_str(), &info) != 0)
        return finishWithError(NSURLErrorFileDoesNotExist);
    if (S_ISDIR(info.st_mode))
        return finishWithError(NSURLErrorFileIsDirectory);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return finishWithError(NSURLErrorNoPermissionsToReadFile);
    Value::Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto response = NSURLResponse::initWithURLMIMETypeExpectedContentLengthTextEncodingName(
        url, MIMETypeForPathExtension(url->pathExtension()), int64_t(bytes.size()), std::nullopt);
    deliverFinal(response, bytes, false);
}
