/*
 * Runs one load from its suspended start to its final report, turning the load's callbacks into
 * observable changes and into calls to the delegate or a completion handler. Blocks from the load
 * pass through deliver(), which puts them on the session's delegate queue or holds them while the
 * task is suspended. The body buffer and download file are therefore used without m_lock, which
 * guards the control state that resume(), suspend() and cancel() change from other threads. A
 * response opens the download file, data fills it, and loadDidFinish() closes it, reports, and
 * lets the session go.
 */
#include "net/NSURLSessionTask.h"

#include "foundation/JSONReader.h"
#include "foundation/NSError.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/Random.h"
#include "foundation/Sandbox.h"
#include "net/NSCachedURLResponse.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSURL.h"
#include "net/NSURLError.h"
#include "net/NSURLProtectionSpace.h"
#include "net/NSURLSession.h"
#include "net/NSURLSessionConfiguration.h"
#include "net/NSURLSessionDataTask.h"
#include "net/NSURLSessionDownloadTask.h"
#include "net/NSURLSessionUploadTask.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <utility>

VX_REGISTER_CLASS(NSURLSessionTask);
VX_REGISTER_CLASS(NSURLSessionDataTask);
VX_REGISTER_CLASS(NSURLSessionUploadTask);
VX_REGISTER_CLASS(NSURLSessionDownloadTask);

namespace {

// Past this room a data task's body with a limit takes the limit's room at once.
constexpr size_t kRoomTakenAtOnce = size_t(1) << 20;

// Only makes up a name; the file is created by the caller's fopen. The process id keeps processes
// sharing a directory apart and the atomic counter keeps tasks within one process apart: the first
// download of process 4321 gets "vx-download-4321-1.tmp".
std::string newDownloadPath()
{
    static std::atomic<uint64_t> s_counter { 0 };
    std::string directory = NSTemporaryDirectory();
    if (!directory.empty() && directory.back() != '/')
        directory += "/";
    return directory + "vx-download-" + std::to_string(getpid()) + "-" + std::to_string(++s_counter) + ".tmp";
}

} // namespace

// Closes the file of a task that goes away before loadDidFinish() ran. That method sets the
// pointer to null after closing, so the file is not closed twice.
NSURLSessionTask::~NSURLSessionTask()
{
    if (m_downloadFile)
        std::fclose(m_downloadFile);
}

void NSURLSessionTask::setUp(const Ref<NSURLSession>& session, uint32_t identifier, const Ref<NSURLRequest>& request)
{
    // The strong reference keeps the session alive until loadDidFinish() clears it. The callbacks
    // lock the weak one instead, so they need not take m_lock for a member that changes.
    m_session = session;
    m_weakSession = session;
    m_identifier = identifier;
    // m_requestToLoad is separate and not set here. resume() and cancel() build the load from that
    // one, so it has to be filled in before either is called.
    m_originalRequest = request;
}

Ref<NSURLRequest> NSURLSessionTask::originalRequest() const
{
    std::lock_guard lock(m_lock);
    return m_originalRequest;
}

Ref<NSURLRequest> NSURLSessionTask::currentRequest() const
{
    std::lock_guard lock(m_lock);
    // The load's request can differ from the original, for example when the delegate supplied a
    // body stream and startLoad() got a copy carrying it.
    if (m_load)
        return m_load->currentRequest();
    return m_originalRequest;
}

Ref<NSURLResponse> NSURLSessionTask::response() const
{
    std::lock_guard lock(m_lock);
    return m_response;
}

Ref<NSError> NSURLSessionTask::error() const
{
    std::lock_guard lock(m_lock);
    return m_error;
}

NSURLSessionTaskState NSURLSessionTask::state() const
{
    std::lock_guard lock(m_lock);
    return m_state;
}

void NSURLSessionTask::setBodyBuffer(Value::Bytes buffer, std::function<void(Value::Bytes)> giveBack)
{
    buffer.clear();
    m_data = std::move(buffer);
    // Remembered so that loadDidFinish() can tell whether the body outgrew the given buffer.
    m_givenBodyRoom = m_data.capacity();
    m_giveBackBody = std::move(giveBack);
}

int64_t NSURLSessionTask::countOfBytesReceived() const
{
    return m_received;
}
int64_t NSURLSessionTask::countOfBytesSent() const
{
    return m_sent;
}
int64_t NSURLSessionTask::countOfBytesExpectedToReceive() const
{
    return m_expectedToReceive;
}
int64_t NSURLSessionTask::countOfBytesExpectedToSend() const
{
    return m_expectedToSend;
}

std::string NSURLSessionTask::taskDescription() const
{
    std::lock_guard lock(m_lock);
    return m_description;
}

void NSURLSessionTask::setTaskDescription(const std::string& description)
{
    std::lock_guard lock(m_lock);
    m_description = description;
}

// Answers the keys under which setState(), setCounter() and setValueNotifying() announce changes,
// so an observer can read a value by the name it was told. Other keys go to NSObject.
Value NSURLSessionTask::valueForKey(const std::string& key)
{
    if (key == "state")
        return Value(int32_t(state()));
    if (key == "taskIdentifier")
        return Value(m_identifier);
    if (key == "countOfBytesReceived")
        return Value(m_received);
    if (key == "countOfBytesSent")
        return Value(m_sent);
    if (key == "countOfBytesExpectedToReceive")
        return Value(m_expectedToReceive);
    if (key == "countOfBytesExpectedToSend")
        return Value(m_expectedToSend);
    if (key == "response")
        return Value::object(response());
    if (key == "error")
        return Value::object(error());
    if (key == "originalRequest")
        return Value::object(originalRequest());
    if (key == "currentRequest")
        return Value::object(currentRequest());
    return NSObject::valueForKey(key);
}

void NSURLSessionTask::setState(NSURLSessionTaskState state)
{
    // Both notifications are sent with m_lock free. The mutex is not recursive, so an observer
    // calling state() from its callback would otherwise deadlock.
    willChangeValueForKey("state");
    {
        std::lock_guard lock(m_lock);
        m_state = state;
    }
    didChangeValueForKey("state");
}

void NSURLSessionTask::deliver(std::function<void()> block)
{
    // The test and the push share one lock, so a block cannot land in the held list just after
    // resume() or cancel() has emptied it and be left there.
    std::unique_lock lock(m_lock);
    if (m_holdDeliveries) {
        m_heldDeliveries.push_back(std::move(block));
        return;
    }
    auto session = m_weakSession.lock();
    // Released before the queue is called, so that other code never runs under m_lock.
    lock.unlock();
    // With the session gone there is no queue to run on, and the block is dropped.
    if (session)
        session->delegateQueue()->addOperationWithBlock(std::move(block));
}

void NSURLSessionTask::startLoad(const Ref<NSURLRequest>& request)
{
    // The callback holds the task weakly. The task owns the load through m_load, so a strong
    // capture kept by the load would form a cycle that frees neither.
    auto load
        = URLLoad::create(request, self<NSURLSessionTask>(), [weak = weak_from_this()](std::function<void()> block) {
              if (auto self = std::static_pointer_cast<NSURLSessionTask>(weak.lock()))
                  self->deliver(std::move(block));
          });
    if (auto session = m_weakSession.lock())
        load->setResourceTimeout(session->configuration()->timeoutIntervalForResource());
    {
        // Stored before the load starts, because the callbacks reach through m_load to cancel it.
        std::lock_guard lock(m_lock);
        m_load = load;
    }
    // A task given an error beforehand still makes a load, which is told to fail with that code
    // instead of starting.
    if (m_startError)
        load->failWithCode(*m_startError);
    else
        load->start();
}

void NSURLSessionTask::resume()
{
    std::vector<std::function<void()>> held;
    bool start = false;
    {
        std::lock_guard lock(m_lock);
        // Resuming a running, cancelling or completed task does nothing.
        if (m_state != NSURLSessionTaskStateSuspended)
            return;
        // Tells the first start from a return after suspend(). The latter only replays what was
        // held, since its load already exists.
        start = !m_started;
        m_started = true;
        m_holdDeliveries = false;
        // Taken out under the lock but replayed after it, because deliver() locks m_lock itself.
        held.swap(m_heldDeliveries);
    }
    setState(NSURLSessionTaskStateRunning);
    // Going through deliver() again means that a suspend() arriving meanwhile puts the remaining
    // blocks back on hold.
    for (auto& block : held)
        deliver(std::move(block));
    if (!start)
        return;
    if (m_needsBodyStream) {
        // The delegate supplies the body stream first.
        auto session = m_weakSession.lock();
        // Asked on the delegate queue like other delegate calls. The stream is set on a mutable
        // copy, so m_requestToLoad stays unchanged, and the load begins only when the delegate
        // calls the handler.
        deliver([self = self<NSURLSessionTask>(), session] {
            auto delegate = session ? session->delegate() : nullptr;
            auto request = self->m_requestToLoad;
            bool asked = delegate
                && delegate->URLSessionTaskNeedNewBodyStream(session, self, [self, request](Ref<NSInputStream> stream) {
                       auto withStream = request->mutableCopy();
                       withStream->setHTTPBodyStream(stream);
                       self->startLoad(withStream);
                   });
            // No delegate, or one that does not implement the operation: the request is loaded as
            // it stands.
            if (!asked)
                self->startLoad(request);
        });
        return;
    }
    startLoad(m_requestToLoad);
}

// The load is not told, so it may go on while its callbacks pile up in m_heldDeliveries. Blocks
// already on the delegate queue still run.
void NSURLSessionTask::suspend()
{
    {
        std::lock_guard lock(m_lock);
        if (m_state != NSURLSessionTaskStateRunning)
            return;
        m_holdDeliveries = true;
    }
    setState(NSURLSessionTaskStateSuspended);
}

void NSURLSessionTask::cancel()
{
    std::vector<std::function<void()>> held;
    Ref<URLLoad> load;
    bool start = false;
    {
        std::lock_guard lock(m_lock);
        // Cancelling works from both the running and the suspended state, and only the first call
        // counts.
        if (m_state == NSURLSessionTaskStateCanceling || m_state == NSURLSessionTaskStateCompleted)
            return;
        start = !m_started;
        m_started = true;
        // The hold must end here, or a suspended task would never get the block that reports its
        // cancellation.
        m_holdDeliveries = false;
        held.swap(m_heldDeliveries);
        load = m_load;
    }
    setState(NSURLSessionTaskStateCanceling);
    for (auto& block : held)
        deliver(std::move(block));
    if (start) {
        // Never started: the load is made only to report the cancellation.
        load = URLLoad::create(
            m_requestToLoad, self<NSURLSessionTask>(), [weak = weak_from_this()](std::function<void()> block) {
                if (auto self = std::static_pointer_cast<NSURLSessionTask>(weak.lock()))
                    self->deliver(std::move(block));
            });
        // Keeps the new load alive after this method returns, until it has reported. The lock ends
        // with this block, before cancel() is called on the load.
        std::lock_guard lock(m_lock);
        m_load = load;
    }
    if (load)
        load->cancel();
}

void NSURLSessionTask::loadWillPerformRedirect(const Ref<NSHTTPURLResponse>& response,
    const Ref<NSURLRequest>& proposed, std::function<void(Ref<NSURLRequest>)> reply)
{
    auto session = m_weakSession.lock();
    auto delegate = session ? session->delegate() : nullptr;
    // A delegate that returns true has taken over the reply and may give it later. On false the
    // proposed request is followed.
    if (delegate
        && delegate->URLSessionTaskWillPerformHTTPRedirectionNewRequest(
            session, self<NSURLSessionTask>(), response, proposed, reply))
        return;
    reply(proposed);
}

void NSURLSessionTask::loadDidReceiveChallenge(const Ref<NSURLAuthenticationChallenge>& challenge)
{
    auto session = m_weakSession.lock();
    auto delegate = session ? session->delegate() : nullptr;
    // Holds the challenge itself, so the delegate may answer after this method has returned.
    auto handler = [challenge](NSURLSessionAuthChallengeDisposition disposition, Ref<NSURLCredential> credential) {
        challenge->answer(disposition, credential);
    };
    if (delegate) {
        // A server trust challenge is offered to the session-level operation first and then to the
        // task-level one; other kinds go straight to the task level. The first to return true owns
        // the answer.
        bool serverTrust = challenge->protectionSpace()->authenticationMethod() == NSURLAuthenticationMethodServerTrust;
        if (serverTrust && delegate->URLSessionDidReceiveChallenge(session, challenge, handler))
            return;
        if (delegate->URLSessionTaskDidReceiveChallenge(session, self<NSURLSessionTask>(), challenge, handler))
            return;
    }
    challenge->answer(NSURLSessionAuthChallengePerformDefaultHandling, nullptr);
}

void NSURLSessionTask::loadDidReceiveResponse(const Ref<NSURLResponse>& response)
{
    setValueNotifying("response", m_response, response);
    setCounter("countOfBytesExpectedToReceive", m_expectedToReceive, response->expectedContentLength());
    auto session = m_weakSession.lock();
    auto delegate = session ? session->delegate() : nullptr;
    if (m_kind == Kind::Download) {
        auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response);
        // Status 206 means the server honoured the range and sends only the rest. Any other status
        // brings a body that does not continue the partial file.
        bool resumed = m_resumeOffset > 0 && http && http->statusCode() == 206;
        if (m_downloadPath.empty())
            m_downloadPath = newDownloadPath();
        // "ab" appends to the bytes kept from the earlier task, while "wb" empties the file so
        // that old bytes do not precede a full body.
        m_downloadFile = std::fopen(m_downloadPath.c_str(), resumed ? "ab" : "wb");
        if (m_resumeOffset > 0) {
            int64_t offset = resumed ? m_resumeOffset : 0;
            if (!resumed)
                m_resumeOffset = 0;
            // The response gives only the length still to come. With 1000 bytes kept and a 206 of
            // 500, the offset is 1000 and the total 1500; with a full answer of 1500, they are 0
            // and 1500. An unknown length gives -1.
            int64_t total = response->expectedContentLength() < 0 ? -1 : offset + response->expectedContentLength();
            if (total >= 0)
                setCounter("countOfBytesExpectedToReceive", m_expectedToReceive, total);
            if (delegate && !m_downloadCompletion)
                delegate->URLSessionDownloadTaskDidResumeAtOffsetExpectedTotalBytes(
                    session, self<NSURLSessionDownloadTask>(), offset, total);
            // Counting starts at the kept bytes, so progress and any later resume data refer to
            // the whole file.
            if (resumed)
                setCounter("countOfBytesReceived", m_received, offset);
        }
        // Without a file there is nowhere to put the body, so the load is ended now.
        if (!m_downloadFile) {
            std::lock_guard lock(m_lock);
            if (m_load)
                m_load->cancel();
        }
        return;
    }
    // With a completion handler, or without a delegate, nobody is asked and the body is simply
    // taken.
    if (m_dataCompletion || !delegate)
        return;
    Ref<URLLoad> load;
    {
        std::lock_guard lock(m_lock);
        load = m_load;
    }
    // The result is not looked at, because only an answer of Cancel has an effect. Allow,
    // BecomeDownload and an unimplemented operation all let the data go on.
    delegate->URLSessionDataTaskDidReceiveResponse(
        session, self<NSURLSessionDataTask>(), response, [load](NSURLSessionResponseDisposition disposition) {
            if (disposition == NSURLSessionResponseCancel && load)
                load->cancel();
        });
}

void NSURLSessionTask::loadDidReceiveData(const Value& data)
{
    const auto& bytes = data.bytes();
    setCounter("countOfBytesReceived", m_received, m_received + int64_t(bytes.size()));
    auto session = m_weakSession.lock();
    auto delegate = session ? session->delegate() : nullptr;
    if (m_kind == Kind::Download) {
        // A short write, as on a full disk, ends the load, since going on would leave a gap in the
        // file.
        if (!m_downloadFile || std::fwrite(bytes.data(), 1, bytes.size(), m_downloadFile) != bytes.size()) {
            std::lock_guard lock(m_lock);
            if (m_load)
                m_load->cancel();
            return;
        }
        if (delegate && !m_downloadCompletion)
            delegate->URLSessionDownloadTaskDidWriteDataTotalBytesWrittenTotalBytesExpectedToWrite(
                session, self<NSURLSessionDownloadTask>(), int64_t(bytes.size()), m_received, m_expectedToReceive);
        return;
    }
    if (m_dataCompletion) {
        // The body keeps spare room past its end, so that the JSON reader can read it where it
        // lies (it may look a little past the last byte) instead of copying it.
        // It grows by doubling, but never past what the request's limit allows, so the body
        // never holds room it may not fill. Past a MB, a body with a limit takes the limit's
        // room at once: room reserved and not yet written costs no memory, while each doubling
        // on the way holds the old copy beside the new one and leaves its block to the heap, which
        // may keep it (an endless answer cut at a 32 MiB limit raised the process's peak by 47 to
        // 79 MB while the body doubled; see the live feed's endless-answer test).
        size_t needed = m_data.size() + bytes.size() + JSONReader::kReadInPlacePadding;
        if (m_data.capacity() < needed) {
            size_t roomier = 2 * m_data.capacity();
            int64_t limit = m_originalRequest ? m_originalRequest->maximumResponseLength() : 0;
            // With a limit of 10 MiB, a full buffer of 400 KiB grows to 800 KiB, but one of 600
            // KiB would double past 1 MiB and so takes 10 MiB plus the padding at once. With no
            // limit, or a body already beyond it, plain doubling stands.
            if (size_t most = size_t(limit) + JSONReader::kReadInPlacePadding; limit > 0 && needed <= most)
                roomier = roomier > kRoomTakenAtOnce ? most : std::min(roomier, most);
            // Doubling an empty buffer gives 0, so for the first piece the needed size decides.
            m_data.reserve(std::max(needed, roomier));
        }
        m_data.insert(m_data.end(), bytes.begin(), bytes.end());
        return;
    }
    if (delegate)
        delegate->URLSessionDataTaskDidReceiveData(session, self<NSURLSessionDataTask>(), data);
}

void NSURLSessionTask::loadDidSendBodyData(int64_t bytesSent, int64_t totalBytesSent, int64_t totalBytesExpected)
{
    setCounter("countOfBytesSent", m_sent, totalBytesSent);
    // A negative total means the size is unknown. The counter then keeps its last value, though
    // the delegate is still passed the negative number.
    if (totalBytesExpected >= 0)
        setCounter("countOfBytesExpectedToSend", m_expectedToSend, totalBytesExpected);
    auto session = m_weakSession.lock();
    auto delegate = session ? session->delegate() : nullptr;
    if (delegate)
        delegate->URLSessionTaskDidSendBodyDataTotalBytesSentTotalBytesExpectedToSend(
            session, self<NSURLSessionTask>(), bytesSent, totalBytesSent, totalBytesExpected);
}

void NSURLSessionTask::loadWillCacheResponse(
    const Ref<NSCachedURLResponse>& proposed, std::function<void(Ref<NSCachedURLResponse>)> reply)
{
    auto session = m_weakSession.lock();
    auto delegate = session ? session->delegate() : nullptr;
    // Only a task that reports its data to a delegate asks it. Downloads and tasks with a
    // completion handler accept the proposal as it is.
    if (m_kind != Kind::Download && !m_dataCompletion && delegate
        && delegate->URLSessionDataTaskWillCacheResponse(session, self<NSURLSessionDataTask>(), proposed, reply))
        return;
    reply(proposed);
}

// Gives an empty Value unless the partial file can be continued: a download with an HTTP response,
// a path, at least one byte and a validator.
Value NSURLSessionTask::makeResumeData() const
{
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(m_response);
    if (m_kind != Kind::Download || !http || m_downloadPath.empty() || m_received <= 0)
        return Value();
    // The validator lets a later request ask for the rest only if the resource is unchanged.
    // "ETag" is preferred, and "Last-Modified" serves when there is none.
    auto validator = http->headerValue("ETag");
    if (!validator)
        validator = http->headerValue("Last-Modified");
    if (!validator)
        return Value();
    Ref<NSURLRequest> request;
    {
        std::lock_guard lock(m_lock);
        request = m_load ? m_load->currentRequest() : m_originalRequest;
    }
    // Holds the path of the partial file, not its bytes, so the data is of use only while that
    // file stays on disk.
    auto info = Value::dictionary({ { "URL", request->URL()->absoluteString() }, { "path", m_downloadPath },
        { "received", Value(m_received) }, { "validator", *validator } });
    return NSJSONSerialization::dataWithJSONObject(info, 0, nullptr);
}

void NSURLSessionTask::loadDidFinish(const Ref<NSError>& error)
{
    auto session = m_weakSession.lock();
    auto delegate = session ? session->delegate() : nullptr;
    Ref<NSError> finalError = error;
    Ref<NSURL> location;
    bool keepFile = false;
    if (m_kind == Kind::Download) {
        if (m_downloadFile) {
            // Closed before anything is reported, so that buffered bytes reach the file before a
            // handler opens it or a later task appends to it.
            std::fclose(m_downloadFile);
            m_downloadFile = nullptr;
        }
        if (error) {
            // Made when someone asked for it or when the load failed on its own. A plain cancel()
            // gets none, and its partial file is removed below.
            Value resumeData = m_resumeDataHandler || error->code() != NSURLErrorCancelled ? makeResumeData() : Value();
            keepFile = resumeData.isData();
            if (m_resumeDataHandler) {
                m_resumeDataHandler(resumeData);
                m_resumeDataHandler = nullptr;
            }
            // A failure carries the resume data in its user info. After a cancellation the handler
            // above has already received it, so the error is left as it was.
            if (keepFile && error->code() != NSURLErrorCancelled) {
                auto info = error->userInfo().mutableCopy();
                info.setObjectForKey(resumeData, NSURLSessionDownloadTaskResumeData);
                finalError = NSError::errorWithDomain(error->domain(), error->code(), info.copy());
            }
        } else {
            if (m_downloadPath.empty()) {
                // An empty body still gives a file.
                m_downloadPath = newDownloadPath();
                if (FILE* file = std::fopen(m_downloadPath.c_str(), "wb"))
                    std::fclose(file);
            }
            location = NSURL::fileURLWithPathIsDirectory(m_downloadPath, false);
        }
    } else if (m_resumeDataHandler) {
        m_resumeDataHandler(Value());
        m_resumeDataHandler = nullptr;
    }
    // Set before the state, so an observer that sees the task completed can already read its
    // error.
    setValueNotifying("error", m_error, finalError);
    setState(NSURLSessionTaskStateCompleted);

    auto task = this->self<NSURLSessionTask>();
    if (m_kind == Kind::Download) {
        // A completion handler takes the place of both the finished-file call and the completion
        // call to the delegate.
        if (m_downloadCompletion) {
            m_downloadCompletion(location, m_response, finalError);
        } else if (delegate) {
            if (location)
                delegate->URLSessionDownloadTaskDidFinishDownloadingToURL(
                    session, self<NSURLSessionDownloadTask>(), location);
        }
        // Runs after the handler or delegate has returned, so whoever wants the file must move or
        // copy it during that call. A file that resume data points to is kept.
        if (!keepFile && !m_downloadPath.empty())
            ::unlink(m_downloadPath.c_str());
        if (!m_downloadCompletion && delegate)
            delegate->URLSessionTaskDidCompleteWithError(session, task, finalError);
    } else if (m_dataCompletion) {
        // The buffer goes back to whoever gave it once the body is let go: when the handler
        // returns, or, when it keeps the body, once its last copy goes. One grown for an answer
        // that then failed is freed instead: its room was taken for a body nobody read (an answer
        // cut at its limit would leave a buffer of the limit's size behind).
        auto giveBack = std::exchange(m_giveBackBody, nullptr);
        // Stays empty on failure. This is itself one copy of the body, so the buffer goes back at
        // the earliest when this block ends, after the handler has returned.
        Value body;
        if (!finalError) {
            std::function<void(Value::Bytes)> whenReleased;
            if (giveBack)
                whenReleased = [giveBack](Value::Bytes buffer) {
                    buffer.clear();
                    giveBack(std::move(buffer));
                };
            body = Value::data(std::move(m_data), std::move(whenReleased));
        }
        m_dataCompletion(body, m_response, finalError);
        // Dropped at once, so that whatever the handler captured is let go.
        m_dataCompletion = nullptr;
        // On failure m_data was not moved away and can be returned directly. A buffer given with
        // room for 64 KiB goes back if it still has that room, but not if it grew to 128 KiB.
        if (finalError && giveBack && m_data.capacity() <= m_givenBodyRoom) {
            m_data.clear();
            giveBack(std::move(m_data));
        }
    } else if (delegate) {
        delegate->URLSessionTaskDidCompleteWithError(session, task, finalError);
    }
    m_downloadCompletion = nullptr;
    {
        std::lock_guard lock(m_lock);
        // Ends the task's hold on the session. The local reference keeps the session alive for the
        // call below.
        m_session = nullptr;
    }
    // Comes last, so the session counts the task as done only after its handlers have run.
    if (session)
        session->taskDidComplete(task);
}

void NSURLSessionDownloadTask::cancelByProducingResumeData(std::function<void(const Value& resumeData)> handler)
{
    // Too late to cancel, so the handler gets an empty Value, still on the delegate queue rather
    // than from inside this call.
    if (state() == NSURLSessionTaskStateCompleted || state() == NSURLSessionTaskStateCanceling) {
        if (handler) {
            if (auto session = m_weakSession.lock())
                session->delegateQueue()->addOperationWithBlock([handler] { handler(Value()); });
        }
        return;
    }
    // Must be set before cancel(), because loadDidFinish() looks at it to decide whether to make
    // resume data. A null handler becomes one that does nothing, so the call still counts as a
    // request for resume data and a resumable file is kept.
    m_resumeDataHandler = handler ? handler : [](const Value&) {};
    cancel();
}
