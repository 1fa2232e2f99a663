/*
 * Runs one URL connection as an operation with four states: ready, executing, paused and finished.
 * Starting, cancelling and pausing change flags or state on the caller's thread under a recursive
 * lock, then post the connection work to one network thread shared by all operations. There the
 * delegate callbacks record the response, write the body to the output stream and end in finish().
 * Progress and notifications go to the main queue, while completion blocks go to the operation's
 * own queue and group when it has them. A batch links several operations through a common dispatch
 * group and a final operation that depends on them.
 */
#include "networking/VNURLConnectionOperation.h"

#include "foundation/LivesUntilExit.h"
#include "foundation/NSBlockOperation.h"
#include "foundation/NSCoder.h"
#include "foundation/NSError.h"
#include "foundation/NSLock.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSPort.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "foundation/NSThread.h"
#include "net/NSCachedURLResponse.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSStream.h"
#include "net/NSURL.h"
#include "net/NSURLAuthenticationChallenge.h"
#include "net/NSURLCredential.h"
#include "net/NSURLError.h"
#include "net/NSURLProtectionSpace.h"
#include "net/NSURLRequest.h"
#include "net/NSURLResponse.h"
#include "networking/VNSecurityPolicy.h"
#include "uikit/UIApplication.h"

#include <thread>

VX_REGISTER_CODING_CLASS(VNURLConnectionOperation);

namespace {

// The fallback for operations without a completion group. Because they share it, a notify on this
// group waits until the pending completion blocks of all such operations have run.
dispatch_group_t sharedCompletionGroup()
{
    static dispatch_group_t s_group = dispatch_group_create();
    return s_group;
}

void postOnMainQueue(const char* name, Weak<NSObject> weakObject)
{
    // Only the pointer in name is captured, so the string must outlive the block; the callers here
    // pass notification name constants.
    dispatch_async(dispatch_get_main_queue(), [name, weakObject] {
        // The operation is posted as the object; one that is gone by now is posted as nil.
        NSNotificationCenter::defaultCenter()->postNotificationName(name, weakObject.lock());
    });
}

// The stream's own error, or a write error when the stream has none.
Ref<NSError> writeError(const Ref<NSOutputStream>& stream)
{
    if (auto error = stream->streamError())
        return error;
    return NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCannotWriteToFile,
        Value::dictionary({ { Value(NSLocalizedDescriptionKey), Value("The response body could not be written.") } }));
}

} // namespace

VNURLConnectionOperation::VNURLConnectionOperation(Passkey key)
    : NSOperation(key)
{
}

VNURLConnectionOperation::~VNURLConnectionOperation()
{
    if (auto stream = m_outputStream.exchange(nullptr))
        stream->close();
    // The exchange claims the identifier, so the destructor and the expiration handler cannot both
    // end the same task.
    if (uint32_t task = m_backgroundTaskIdentifier.exchange(UIBackgroundTaskInvalid); task != 0)
        UIApplication::sharedApplication()->endBackgroundTask(task);
}

void VNURLConnectionOperation::setShouldExecuteAsBackgroundTaskWithExpirationHandler(std::function<void()> handler)
{
    std::lock_guard guard(*m_lock);
    // One background task at a time: a further call while a task is held is ignored, together with
    // its handler.
    if (m_backgroundTaskIdentifier != 0)
        return;
    // Held weakly, so that the registered handler does not keep the operation alive.
    Weak<VNURLConnectionOperation> weak = self<VNURLConnectionOperation>();
    auto application = UIApplication::sharedApplication();
    m_backgroundTaskIdentifier = application->beginBackgroundTaskWithExpirationHandler([weak, handler] {
        // The caller's handler runs before the cancellation, and also when the operation no longer
        // exists.
        if (handler)
            handler();
        auto operation = weak.lock();
        if (!operation)
            return;
        operation->cancel();
        if (uint32_t task = operation->m_backgroundTaskIdentifier.exchange(UIBackgroundTaskInvalid); task != 0)
            UIApplication::sharedApplication()->endBackgroundTask(task);
    });
}

Ref<VNURLConnectionOperation> VNURLConnectionOperation::initWithRequest(const Ref<NSURLRequest>& request)
{
    auto operation = make<VNURLConnectionOperation>();
    operation->initializeWithRequest(request);
    return operation;
}

void VNURLConnectionOperation::initializeWithRequest(const Ref<NSURLRequest>& request)
{
    // The lock has to exist before setState() below, which takes it.
    m_lock = NSRecursiveLock::init();
    m_lock->setName("com.vnnet.networking.operation.lock");
    m_runLoopModes = { NSRunLoopCommonModes };
    m_request.set(request);
    m_shouldUseCredentialStorage = true;
    setState(VNOperationReadyState);
    m_securityPolicy = VNSecurityPolicy::defaultPolicy();
}

// One thread, started on first use, serves every operation and is never stopped. A delegate
// callback that blocks on it holds up all other loads as well.
Ref<NSThread> VNURLConnectionOperation::networkRequestThread()
{
    static LivesUntilExit<Ref<NSThread>> s_thread([] {
        auto thread = NSThread::initWithBlock([] {
            NSThread::currentThread()->setName("VNNetworking");
            auto runLoop = NSRunLoop::currentRunLoop();
            // The port keeps the run loop alive with nothing else scheduled.
            runLoop->addPortForMode(NSMachPort::port(), NSDefaultRunLoopMode);
            runLoop->run();
        });
        thread->start();
        return thread;
    }());
    return *s_thread;
}

// Queues work without waiting for it, so callers may hold m_lock. Work posted by start(), pause()
// and cancel() is delivered in the run loop modes of this operation.
void VNURLConnectionOperation::performOnNetworkThread(std::function<void()> work)
{
    std::vector<std::string> modes(m_runLoopModes.begin(), m_runLoopModes.end());
    performSelectorOnThread(networkRequestThread(), std::move(work), false, modes);
}

// Maps a state to the key observers watch for it; description() prints the same text.
const char* VNURLConnectionOperation::keyPathForState(int32_t state)
{
    switch (state) {
    case VNOperationReadyState:
        return "isReady";
    case VNOperationExecutingState:
        return "isExecuting";
    case VNOperationFinishedState:
        return "isFinished";
    case VNOperationPausedState:
        return "isPaused";
    default:
        return "state";
    }
}

int32_t VNURLConnectionOperation::state() const
{
    return m_state.load();
}

// Moves to a new state if the transition is allowed and otherwise silently leaves everything as it
// was. Ready to executing passes, for example, while paused to finished is refused and has to go
// by way of ready.
void VNURLConnectionOperation::setState(int32_t state)
{
    std::lock_guard guard(*m_lock);
    int32_t from = m_state.load();
    bool valid = false;
    switch (from) {
    case VNOperationReadyState:
        // Only a cancelled operation may skip executing and finish straight from ready.
        valid = state == VNOperationExecutingState || state == VNOperationPausedState
            || (state == VNOperationFinishedState && isCancelled());
        break;
    case VNOperationExecutingState:
        valid = state == VNOperationFinishedState || state == VNOperationPausedState;
        break;
    // Finished is terminal: late callbacks or a late pause cannot revive the operation.
    case VNOperationFinishedState:
        valid = false;
        break;
    case VNOperationPausedState:
        valid = state == VNOperationReadyState;
        break;
    default:
        valid = true;
        break;
    }
    if (!valid)
        return;
    const char* newKey = keyPathForState(state);
    const char* oldKey = keyPathForState(from);
    // Both keys are announced around a single store. Going from ready to executing, observers of
    // isReady and isExecuting are told about the same change. They are called with the lock held,
    // and since it is recursive they may call back into this object on the same thread.
    willChangeValueForKey(newKey);
    willChangeValueForKey(oldKey);
    m_state = state;
    didChangeValueForKey(oldKey);
    didChangeValueForKey(newKey);
}

bool VNURLConnectionOperation::isReady() const
{
    // The base class adds its own condition, that the dependencies have finished.
    return m_state.load() == VNOperationReadyState && NSOperation::isReady();
}

bool VNURLConnectionOperation::isExecuting() const
{
    return m_state.load() == VNOperationExecutingState;
}

bool VNURLConnectionOperation::isFinished() const
{
    return m_state.load() == VNOperationFinishedState;
}

bool VNURLConnectionOperation::isPaused() const
{
    return m_state.load() == VNOperationPausedState;
}

void VNURLConnectionOperation::start()
{
    std::lock_guard guard(*m_lock);
    // A second start, or a start while paused, ends here. An operation that is cancelled but still
    // ready goes on, because it has to reach finished.
    if (!isReady())
        return;
    // Set before the work is posted, so that another start() finds the operation no longer ready.
    // The posted block holds a strong reference, which keeps the operation alive until it has run.
    setState(VNOperationExecutingState);
    performOnNetworkThread([self = self<VNURLConnectionOperation>()] { self->operationDidStart(); });
}

void VNURLConnectionOperation::operationDidStart()
{
    {
        std::lock_guard guard(*m_lock);
        // cancel() sets its flag under the same lock, so no connection is created once an
        // operation counts as cancelled.
        if (!isCancelled()) {
            // Created without starting, because the run loop modes must be scheduled before the
            // load begins.
            auto connection = NSURLConnection::initWithRequestDelegateStartImmediately(
                request(), self<VNURLConnectionOperation>(), false);
            auto runLoop = NSRunLoop::currentRunLoop();
            auto stream = outputStream();
            for (const auto& mode : m_runLoopModes) {
                connection->scheduleInRunLoopForMode(runLoop, mode);
                stream->scheduleInRunLoopForMode(runLoop, mode);
            }
            // Stored before the start so that a cancellation or pause arriving on this thread can
            // find the connection.
            m_connection.set(connection);
            connection->start();
        }
    }
    postOnMainQueue(VNNetworkingOperationDidStartNotification, weak_from_this());
    // A cancelled operation normally finishes through the cancellation it sent to this thread.
    // One that never sent it (decoded from an archive with its cancelled flag) would otherwise
    // stay executing for ever: end it the same way, after its start notification.
    if (isCancelled() && !isFinished())
        cancelConnection();
}

// Ends the operation and announces it. As setState() ignores forbidden moves, the caller must be
// executing, or ready with the cancelled flag set.
void VNURLConnectionOperation::finish()
{
    setState(VNOperationFinishedState);
    postOnMainQueue(VNNetworkingOperationDidFinishNotification, weak_from_this());
}

void VNURLConnectionOperation::cancel()
{
    std::lock_guard guard(*m_lock);
    if (isFinished() || isCancelled())
        return;
    // The flag is set at once, but the connection is stopped later on the network thread, so
    // isFinished() can still be false when this method returns.
    NSOperation::cancel();
    performOnNetworkThread([self = self<VNURLConnectionOperation>()] { self->cancelConnection(); });
}

// Runs on the network thread and ends the operation with NSURLErrorCancelled, adding the failing
// URL when the request has one.
void VNURLConnectionOperation::cancelConnection()
{
    Value userInfo;
    if (auto req = request(); req && req->URL())
        userInfo = Value::dictionary({ { Value(NSURLErrorFailingURLErrorKey), Value(req->URL()) } });
    auto cancelled = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorCancelled, userInfo);
    // The load may have finished between cancel() and this call; its result is then kept.
    if (isFinished())
        return;
    Ref<NSURLConnection> connection = m_connection.get();
    if (connection) {
        // A cancelled connection sends its delegate nothing more, so the failure callback is
        // called by hand to store the error, close the stream and finish.
        connection->cancel();
        connectionDidFailWithError(connection, cancelled);
    } else {
        // Without a connection the operation either never began loading or was paused.
        setError(cancelled);
        // A paused operation cannot finish directly; left paused it would never finish, and a
        // resumed one would skip its cancelled start and hang executing. Via ready (which a
        // cancelled operation may leave for finished) it ends like any cancelled operation.
        if (isPaused())
            setState(VNOperationReadyState);
        finish();
    }
}

// A ready operation only changes state, while an executing one also has its connection dropped on
// the network thread. Finished and cancelled operations are left alone.
void VNURLConnectionOperation::pause()
{
    if (isPaused() || isFinished() || isCancelled())
        return;
    std::lock_guard guard(*m_lock);
    if (isExecuting()) {
        performOnNetworkThread([self = self<VNURLConnectionOperation>()] { self->operationDidPause(); });
        // Balances the start notification, since resuming posts another one. Start, pause, resume
        // and completion together give two start and two finish notifications.
        postOnMainQueue(VNNetworkingOperationDidFinishNotification, weak_from_this());
    }
    // Comes last because it ends the executing state that the test above relies on.
    setState(VNOperationPausedState);
}

void VNURLConnectionOperation::operationDidPause()
{
    std::lock_guard guard(*m_lock);
    // Clearing the connection sends a later cancelConnection() down its branch for operations
    // without one.
    if (auto connection = m_connection.exchange(nullptr))
        connection->cancel();
}

void VNURLConnectionOperation::resume()
{
    if (!isPaused())
        return;
    std::lock_guard guard(*m_lock);
    // start() accepts only a ready operation, so the state goes back to ready first. If
    // dependencies still hold it back, start() does nothing and the operation stays ready.
    setState(VNOperationReadyState);
    start();
}

// Wraps the block so that it runs on the completion queue and inside the completion group, then is
// dropped. Passing null removes the block without a wrapper.
void VNURLConnectionOperation::setCompletionBlock(std::function<void()> block)
{
    std::lock_guard guard(*m_lock);
    if (!block) {
        NSOperation::setCompletionBlock(nullptr);
        return;
    }
    Weak<VNURLConnectionOperation> weak = self<VNURLConnectionOperation>();
    NSOperation::setCompletionBlock([weak, block = std::move(block)] {
        auto strong = weak.lock();
        // Group and queue are looked up when the operation completes, so values assigned after
        // this call still count. The fallbacks are the shared group and the main queue.
        dispatch_group_t group
            = strong && strong->completionGroup() ? strong->completionGroup() : sharedCompletionGroup();
        dispatch_queue_t queue
            = strong && strong->completionQueue() ? strong->completionQueue() : dispatch_get_main_queue();
        dispatch_group_async(group, queue, block);
        // Dropping the block afterwards breaks cycles through blocks that capture the operation.
        dispatch_group_notify(group, queue, [weak] {
            if (auto operation = weak.lock())
                operation->setCompletionBlock(nullptr);
        });
    });
}

Ref<NSURLRequest> VNURLConnectionOperation::request() const
{
    return m_request.get();
}

void VNURLConnectionOperation::setRequest(Ref<NSURLRequest> request)
{
    m_request.set(std::move(request));
}

Ref<NSURLResponse> VNURLConnectionOperation::response() const
{
    return m_response.get();
}

void VNURLConnectionOperation::setResponse(Ref<NSURLResponse> response)
{
    m_response.set(std::move(response));
}

Ref<NSError> VNURLConnectionOperation::error() const
{
    return m_error.get();
}

void VNURLConnectionOperation::setError(Ref<NSError> error)
{
    m_error.set(std::move(error));
}

Value VNURLConnectionOperation::responseData() const
{
    return m_responseData.get();
}

uint32_t VNURLConnectionOperation::responseStringEncoding()
{
    std::lock_guard guard(*m_lock);
    auto currentResponse = response();
    // Zero means not decided yet. Before a response arrives the answer is 0 and nothing is cached,
    // so a later call can still settle it.
    if (m_responseStringEncoding == 0 && currentResponse) {
        // UTF-8 stands when the response names no charset or one that is not recognised.
        NSStringEncoding encoding = NSUTF8StringEncoding;
        if (currentResponse->textEncodingName()) {
            if (auto named = NSString::encodingFromIANACharsetName(*currentResponse->textEncodingName()))
                encoding = *named;
        }
        m_responseStringEncoding = encoding;
    }
    return m_responseStringEncoding;
}

// Decodes the body on first use and caches the text. During a load there is no text yet, because
// the response data is stored only when loading finishes.
std::optional<std::string> VNURLConnectionOperation::responseString()
{
    std::lock_guard guard(*m_lock);
    Value data = responseData();
    if (!m_responseString && response() && data.isData())
        m_responseString = NSString::stringWithData(data.bytes(), NSStringEncoding(responseStringEncoding()));
    return m_responseString;
}

Ref<NSInputStream> VNURLConnectionOperation::inputStream() const
{
    auto req = request();
    return req ? req->HTTPBodyStream() : nullptr;
}

void VNURLConnectionOperation::setInputStream(const Ref<NSInputStream>& stream)
{
    auto req = request();
    if (!req)
        return;
    // The stream goes into a copy that replaces the stored request, leaving the caller's own
    // request object as it was. Without a request the call has no effect.
    auto mutableRequest = req->mutableCopy();
    mutableRequest->setHTTPBodyStream(stream);
    setRequest(mutableRequest);
}

// Falls back to a stream in memory, which is what later makes the body available as
// responseData().
Ref<NSOutputStream> VNURLConnectionOperation::outputStream()
{
    if (auto stream = m_outputStream.get())
        return stream;
    setOutputStream(NSOutputStream::outputStreamToMemory());
    return m_outputStream.get();
}

void VNURLConnectionOperation::setOutputStream(Ref<NSOutputStream> stream)
{
    std::lock_guard guard(*m_lock);
    // Setting the stream already in place changes nothing; a replaced stream is closed.
    Ref<NSOutputStream> old = m_outputStream.with([&](Ref<NSOutputStream>& current) {
        // The swap happens inside with() and the close after it, so the old stream is closed when
        // it is no longer the current one.
        return stream == current ? nullptr : std::exchange(current, std::move(stream));
    });
    if (old)
        old->close();
}

void VNURLConnectionOperation::connectionDidReceiveResponse(
    const Ref<NSURLConnection>&, const Ref<NSURLResponse>& response)
{
    setResponse(response);
    // The stream opens with the response, not at start, so it must be in place by then to receive
    // the body.
    outputStream()->open();
}

// Writes the whole chunk before returning, then reports progress on the main queue. If the stream
// cannot take the bytes, the load fails with the stream's error.
void VNURLConnectionOperation::connectionDidReceiveData(const Ref<NSURLConnection>& connection, const Value& data)
{
    if (!data.isData())
        return;
    const auto& bytes = data.bytes();
    auto stream = outputStream();
    // A stream that is still opening may yet take bytes; one that is not open (never opened,
    // closed, at its end, failed) never will, so waiting for it would hang the network thread.
    while (!stream->hasSpaceAvailable()) {
        auto status = stream->streamStatus();
        if (status == NSStreamStatusOpening || status == NSStreamStatusWriting) {
            std::this_thread::yield();
            continue;
        }
        // Cancelled first, so that no further callbacks follow the failure reported by hand.
        connection->cancel();
        connectionDidFailWithError(connection, writeError(stream));
        return;
    }
    size_t written = 0;
    // A write may take fewer bytes than offered. If 600 of 1000 are accepted, the next pass offers
    // the remaining 400 from offset 600.
    while (written < bytes.size()) {
        int64_t count = stream->write(bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            // A failed write would lose body bytes while the load carried on as a success.
            connection->cancel();
            connectionDidFailWithError(connection, writeError(stream));
            return;
        }
        written += size_t(count);
    }
    uint32_t length = uint32_t(bytes.size());
    Weak<VNURLConnectionOperation> weak = self<VNURLConnectionOperation>();
    dispatch_async(dispatch_get_main_queue(), [weak, length] {
        auto self = weak.lock();
        if (!self)
            return;
        // The total grows even without a progress block. Chunks of 1000 and 500 bytes report
        // (1000, 1000) and then (500, 1500), followed by the expected length, or -1 when there is
        // no response.
        self->m_totalBytesRead += length;
        if (self->m_downloadProgress) {
            auto currentResponse = self->response();
            self->m_downloadProgress(
                length, self->m_totalBytesRead, currentResponse ? currentResponse->expectedContentLength() : -1);
        }
    });
}

void VNURLConnectionOperation::connectionDidFinishLoading(const Ref<NSURLConnection>&)
{
    auto stream = outputStream();
    // Read before the stream is closed. A stream that does not write to memory has no such data,
    // so responseData() then holds none.
    m_responseData.set(stream->propertyForKey(NSStreamDataWrittenToMemoryStreamKey));
    stream->close();
    // Finishing lets observers and the completion block look at the results, so the response data
    // must be set by now.
    finish();
    m_connection.set(nullptr);
}

void VNURLConnectionOperation::connectionDidFailWithError(const Ref<NSURLConnection>&, const Ref<NSError>& error)
{
    // Stored before finish() for the same reason as the data on success. The response data is not
    // updated, so a partial body is not offered as a result.
    setError(error);
    outputStream()->close();
    finish();
    m_connection.set(nullptr);
}

void VNURLConnectionOperation::connectionDidSendBodyDataTotalBytesWrittenTotalBytesExpectedToWrite(
    const Ref<NSURLConnection>&, int64_t bytesWritten, int64_t totalBytesWritten, int64_t totalBytesExpected)
{
    if (!m_uploadProgress)
        return;
    // The block is copied so that the queued call needs neither the operation nor its current
    // setting.
    auto block = m_uploadProgress;
    dispatch_async(dispatch_get_main_queue(), [block, bytesWritten, totalBytesWritten, totalBytesExpected] {
        block(uint32_t(bytesWritten), totalBytesWritten, totalBytesExpected);
    });
}

std::optional<Ref<NSURLRequest>> VNURLConnectionOperation::connectionWillSendRequestRedirectResponse(
    const Ref<NSURLConnection>& connection, const Ref<NSURLRequest>& request,
    const Ref<NSURLResponse>& redirectResponse)
{
    // A redirect block decides alone, and what it returns is passed on unchanged. Without one the
    // proposed request is followed.
    if (m_redirectResponse)
        return m_redirectResponse(connection, request, redirectResponse);
    return request;
}

std::optional<Ref<NSCachedURLResponse>> VNURLConnectionOperation::connectionWillCacheResponse(
    const Ref<NSURLConnection>& connection, const Ref<NSCachedURLResponse>& cachedResponse)
{
    // The block takes precedence even when the operation is cancelled.
    if (m_cacheResponse)
        return m_cacheResponse(connection, cachedResponse);
    // The answer is present but holds a null response, which tells the connection to store
    // nothing.
    if (isCancelled())
        return Ref<NSCachedURLResponse>();
    return cachedResponse;
}

std::optional<bool> VNURLConnectionOperation::connectionShouldUseCredentialStorage(const Ref<NSURLConnection>&)
{
    return m_shouldUseCredentialStorage;
}

bool VNURLConnectionOperation::connectionWillSendRequestForAuthenticationChallenge(
    const Ref<NSURLConnection>& connection, const Ref<NSURLAuthenticationChallenge>& challenge)
{
    // The block takes over completely and must answer the challenge itself, because neither the
    // security policy nor the stored credential is consulted afterwards.
    if (m_authenticationChallenge) {
        m_authenticationChallenge(connection, challenge);
        return true;
    }
    const auto& space = challenge->protectionSpace();
    if (space && space->authenticationMethod() == NSURLAuthenticationMethodServerTrust) {
        // The policy decides on the server's certificate chain. If it refuses, or there is no
        // policy, the challenge is cancelled and not continued without a credential.
        if (m_securityPolicy && m_securityPolicy->evaluateServerTrust(space->serverTrust())) {
            challenge->sender()->useCredentialForAuthenticationChallenge(
                NSURLCredential::credentialForTrust(space->serverTrust()), challenge);
        } else {
            challenge->sender()->cancelAuthenticationChallenge(challenge);
        }
        return true;
    }
    // The stored credential is offered once. With a failure count of 0 it is sent; with 1 or more
    // it has already been turned down, and the load continues without it.
    if (challenge->previousFailureCount() == 0 && m_credential)
        challenge->sender()->useCredentialForAuthenticationChallenge(m_credential, challenge);
    else
        challenge->sender()->continueWithoutCredentialForAuthenticationChallenge(challenge);
    return true;
}

// Gives a new ready operation with the same request, callbacks, completion queue and group.
// Whatever is not assigned here starts at its initial value, including the security policy, the
// credential and any results.
Ref<VNURLConnectionOperation> VNURLConnectionOperation::copy() const
{
    auto operation = initWithRequest(request());
    operation->m_uploadProgress = m_uploadProgress;
    operation->m_downloadProgress = m_downloadProgress;
    operation->m_authenticationChallenge = m_authenticationChallenge;
    operation->m_cacheResponse = m_cacheResponse;
    operation->m_redirectResponse = m_redirectResponse;
    operation->m_completionQueue = m_completionQueue;
    operation->m_completionGroup = m_completionGroup;
    return operation;
}

void VNURLConnectionOperation::encodeWithCoder(NSCoder& coder)
{
    // Archiving has a side effect: an operation that is ready or executing is paused, and stays so
    // until resume() is called.
    pause();
    coder.encodeObjectForKey(Value::object(request()), "request");
    int32_t current = state();
    // A connection cannot be archived, so an executing or paused operation is recorded as ready
    // and the decoded one loads from the beginning.
    bool running = current == VNOperationExecutingState || current == VNOperationPausedState;
    coder.encodeIntegerForKey(running ? VNOperationReadyState : current, "state");
    coder.encodeBoolForKey(isCancelled(), "isCancelled");
    coder.encodeObjectForKey(Value::object(response()), "response");
    coder.encodeObjectForKey(Value::object(error()), "error");
    coder.encodeObjectForKey(responseData(), "responseData");
    coder.encodeInt64ForKey(m_totalBytesRead, "totalBytesRead");
}

Ref<VNURLConnectionOperation> VNURLConnectionOperation::initWithCoder(NSCoder& coder)
{
    auto operation = make<VNURLConnectionOperation>();
    operation->initializeWithCoder(coder);
    return operation;
}

void VNURLConnectionOperation::initializeWithCoder(NSCoder& coder)
{
    // Creates the lock, the default modes and the default policy first, because the calls below
    // depend on the lock and none of these are archived.
    initializeWithRequest(coder.decodeObjectForKey("request").objectAs<NSURLRequest>());
    setState(coder.decodeIntegerForKey("state"));
    if (coder.decodeBoolForKey("isCancelled"))
        NSOperation::cancel(); // the flag alone: nothing runs yet that a cancellation could stop
    setResponse(coder.decodeObjectForKey("response").objectAs<NSURLResponse>());
    // The base error only: a subclass's serialization error is not archived.
    VNURLConnectionOperation::setError(coder.decodeObjectForKey("error").objectAs<NSError>());
    Value data = coder.decodeObjectForKey("responseData");
    // Anything that is not data becomes an empty value, so readers need to handle only those two
    // cases.
    m_responseData.set(data.isData() ? data : Value());
    m_totalBytesRead = coder.decodeInt64ForKey("totalBytesRead");
}

std::string VNURLConnectionOperation::description() const
{
    auto req = request();
    auto res = response();
    return NSString::stringWithFormat("<%@: %p, state: %@, cancelled: %@ request: %@, response: %@>", className(),
        static_cast<const void*>(this), Value(keyPathForState(state())), Value(isCancelled() ? "YES" : "NO"), req, res);
}

Value VNURLConnectionOperation::valueForKey(const std::string& key)
{
    if (key == "state")
        return state();
    if (key == "isPaused")
        return isPaused();
    return NSOperation::valueForKey(key);
}

// Returns the given operations followed by one batch operation, all for the caller to enqueue. The
// group is entered once per operation and left after its completion and progress blocks, so the
// batch completion runs on the main queue after the last of them.
std::vector<Ref<NSOperation>> VNURLConnectionOperation::batchOfRequestOperations(
    const std::vector<Ref<VNURLConnectionOperation>>& operations, BatchProgressBlock progress,
    BatchCompletionBlock completion)
{
    // An empty batch still yields one operation, so that the completion block is called, here
    // directly on the thread that runs it.
    if (operations.empty()) {
        return { NSBlockOperation::blockOperationWithBlock([completion] {
            if (completion)
                completion({});
        }) };
    }
    auto group = dispatch_group_create();
    // Dependencies only guarantee that the operations have finished, and their completion blocks
    // may still be pending. The notify waits for those too.
    auto batch = NSBlockOperation::blockOperationWithBlock([group, operations, completion] {
        dispatch_group_notify(group, dispatch_get_main_queue(), [operations, completion] {
            if (completion)
                completion(operations);
        });
    });
    // The operations are held weakly by each other's blocks; the caller's array keeps them.
    std::vector<Weak<VNURLConnectionOperation>> weakOperations(operations.begin(), operations.end());
    for (const auto& operation : operations) {
        operation->setCompletionGroup(group);
        // Fetched before it is replaced below, so the block already set on the operation still
        // runs, ahead of the progress report.
        auto original = operation->completionBlock();
        Weak<VNURLConnectionOperation> weak = operation;
        operation->setCompletionBlock([weak, weakOperations, original, progress, group] {
            auto strong = weak.lock();
            dispatch_queue_t queue
                = strong && strong->completionQueue() ? strong->completionQueue() : dispatch_get_main_queue();
            dispatch_group_async(group, queue, [original, weakOperations, progress, group] {
                if (original)
                    original();
                // Recounted from the states each time instead of incremented. With two of three
                // operations finished it reports (2, 3), and two that finish close together may
                // both report the same count.
                uint32_t finished = 0;
                for (const auto& each : weakOperations) {
                    auto op = each.lock();
                    if (op && op->isFinished())
                        ++finished;
                }
                if (progress)
                    progress(finished, uint32_t(weakOperations.size()));
                // Pairs with the enter below and comes last, so the batch completion cannot
                // overtake this progress call.
                dispatch_group_leave(group);
            });
        });
        // Entered before the array is returned, so the group is not empty when the batch operation
        // registers its notify.
        dispatch_group_enter(group);
        batch->addDependency(operation);
    }
    std::vector<Ref<NSOperation>> result(operations.begin(), operations.end());
    // The batch operation is always the last element, so three operations give an array of four.
    result.push_back(batch);
    return result;
}
