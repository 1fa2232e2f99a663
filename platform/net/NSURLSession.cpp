/*
 * Creates tasks, tracks them until they complete and tells the delegate when an invalidated
 * session has run dry. The task factories set up a task of their kind and pass it to addTask,
 * which merges in the configuration, numbers the task and records it in m_tasks. Completion comes
 * back through taskDidComplete, which removes the task. The delegate, description, task list,
 * identifier counter and invalidation flags are guarded by m_lock, which is released before
 * calling the delegate, cancelling tasks or queueing blocks.
 */
#include "net/NSURLSession.h"

#include "foundation/LivesUntilExit.h"
#include "foundation/NSDataFile.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSOperationQueue.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSStream.h"
#include "net/NSURL.h"
#include "net/NSURLError.h"
#include "net/NSURLSessionConfiguration.h"

#include <sys/stat.h>

VX_REGISTER_CLASS(NSURLSession);

Ref<NSURLSession> NSURLSession::sharedSession()
{
    // A function-local static is initialised once even when several threads make the first call
    // together, so all callers get the same session.
    static LivesUntilExit<Ref<NSURLSession>> s_shared(
        sessionWithConfiguration(NSURLSessionConfiguration::defaultSessionConfiguration()));
    return *s_shared;
}

Ref<NSURLSession> NSURLSession::sessionWithConfiguration(const Ref<NSURLSessionConfiguration>& configuration)
{
    return sessionWithConfigurationDelegateDelegateQueue(configuration, nullptr, nullptr);
}

Ref<NSURLSession> NSURLSession::sessionWithConfigurationDelegateDelegateQueue(
    const Ref<NSURLSessionConfiguration>& configuration, const Ref<NSURLSessionDelegate>& delegate,
    const Ref<NSOperationQueue>& queue)
{
    auto session = make<NSURLSession>();
    // A given configuration is copied so the session does not share the caller's object; a null
    // one is replaced by the default configuration.
    session->m_configuration
        = configuration ? configuration->copy() : NSURLSessionConfiguration::defaultSessionConfiguration();
    session->m_delegate = delegate;
    session->m_queue = queue;
    // The queue made here is limited to one operation at a time, which keeps callbacks in order
    // and apart from each other. A queue passed in is used as it stands, so its own concurrency
    // setting decides that.
    if (!session->m_queue) {
        session->m_queue = NSOperationQueue::init();
        session->m_queue->setMaxConcurrentOperationCount(1);
    }
    return session;
}

Ref<NSURLSessionDelegate> NSURLSession::delegate() const
{
    std::lock_guard lock(m_lock);
    return m_delegate;
}

std::string NSURLSession::sessionDescription() const
{
    std::lock_guard lock(m_lock);
    return m_description;
}

void NSURLSession::setSessionDescription(const std::string& description)
{
    std::lock_guard lock(m_lock);
    m_description = description;
}

// Every factory ends here. The result is nullptr for a null request or an invalidated session; the
// task is then neither numbered nor recorded, and its completion handler goes with it, so callers
// must check the result.
template <typename T> Ref<T> NSURLSession::addTask(Ref<T> task, const Ref<NSURLRequest>& request)
{
    if (!request)
        return nullptr;
    // The configuration fills in what the request leaves at its defaults.
    auto prepared = request->mutableCopy();
    // The request wins over the configuration. The lookup ignores case, so a request that has
    // "accept" keeps its value when the configuration supplies "Accept".
    for (const auto& [name, value] : m_configuration->HTTPAdditionalHeaders().entries()) {
        if (name.isString() && value.isString() && !prepared->valueForHTTPHeaderField(name.string()))
            prepared->setValueForHTTPHeaderField(value.string(), name.string());
    }
    // 60 is the initial timeout of NSURLRequest and serves as the mark for "not set". With a
    // configured 30, a request at 60 loads with 30 and one at 15 keeps 15; a 60 set on purpose
    // looks the same as the default.
    if (request->timeoutInterval() == 60)
        prepared->setTimeoutInterval(m_configuration->timeoutIntervalForRequest());
    if (request->cachePolicy() == NSURLRequestUseProtocolCachePolicy)
        prepared->setCachePolicy(m_configuration->requestCachePolicy());
    {
        std::lock_guard lock(m_lock);
        // Tested under the same lock that records the task. A task is thus either in m_tasks
        // before invalidation takes effect, and so waited for or cancelled, or it is refused.
        if (m_invalidated)
            return nullptr;
        // The task is set up with the request as the factory passed it, while the merged copy goes
        // to m_requestToLoad. Numbering and appending in one locked step keeps m_tasks in
        // identifier order, starting from 1.
        task->setUp(self<NSURLSession>(), m_nextIdentifier++, request);
        task->m_requestToLoad = prepared;
        m_tasks.push_back(task);
    }
    return task;
}

Ref<NSURLSessionDataTask> NSURLSession::dataTaskWithRequest(const Ref<NSURLRequest>& request)
{
    return addTask(make<NSURLSessionDataTask>(), request);
}

Ref<NSURLSessionDataTask> NSURLSession::dataTaskWithURL(const Ref<NSURL>& url)
{
    return dataTaskWithRequest(NSURLRequest::requestWithURL(url));
}

Ref<NSURLSessionDataTask> NSURLSession::dataTaskWithRequestCompletionHandler(
    const Ref<NSURLRequest>& request, NSURLSessionTask::DataCompletion handler)
{
    auto task = make<NSURLSessionDataTask>();
    // The handler is stored before addTask records the task, so no one who finds the task in the
    // list sees it without its handler.
    task->m_dataCompletion = std::move(handler);
    return addTask(task, request);
}

Ref<NSURLSessionDataTask> NSURLSession::dataTaskWithURLCompletionHandler(
    const Ref<NSURL>& url, NSURLSessionTask::DataCompletion handler)
{
    return dataTaskWithRequestCompletionHandler(NSURLRequest::requestWithURL(url), std::move(handler));
}

Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithRequest(const Ref<NSURLRequest>& request)
{
    return addTask(make<NSURLSessionDownloadTask>(), request);
}

Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithURL(const Ref<NSURL>& url)
{
    return downloadTaskWithRequest(NSURLRequest::requestWithURL(url));
}

Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithRequestCompletionHandler(
    const Ref<NSURLRequest>& request, NSURLSessionTask::DownloadCompletion handler)
{
    auto task = make<NSURLSessionDownloadTask>();
    task->m_downloadCompletion = std::move(handler);
    return addTask(task, request);
}

Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithResumeData(const Value& resumeData)
{
    return downloadTaskWithResumeDataCompletionHandler(resumeData, nullptr);
}

Ref<NSURLSessionDownloadTask> NSURLSession::downloadTaskWithResumeDataCompletionHandler(
    const Value& resumeData, NSURLSessionTask::DownloadCompletion handler)
{
    if (!resumeData.isData())
        return nullptr;
    // Resume data is a JSON object with the strings "URL" and "path" and an optional "validator".
    // Anything that does not parse to this gives nullptr.
    Value info = NSJSONSerialization::JSONObjectWithData(resumeData.bytes(), 0, nullptr);
    if (!info.isDictionary() || !info["URL"].isString() || !info["path"].isString())
        return nullptr;
    auto url = NSURL::URLWithString(info["URL"].string());
    if (!url)
        return nullptr;
    auto task = make<NSURLSessionDownloadTask>();
    task->m_downloadCompletion = std::move(handler);
    task->m_downloadPath = info["path"].string();
    // The offset is the partial file's present size, not a number from the resume data. If the
    // file cannot be examined the offset keeps its initial value and no path-based size is used.
    struct stat fileInfo;
    if (::stat(task->m_downloadPath.c_str(), &fileInfo) == 0)
        task->m_resumeOffset = fileInfo.st_size;
    if (info["validator"].isString())
        task->m_resumeValidator = info["validator"].string();
    auto request = NSMutableURLRequest::requestWithURL(url);
    // With 1000 bytes on disk the header is "bytes=1000-", which asks for byte 1000 onwards, as
    // offsets count from 0. If-Range makes the server send the whole body instead when the
    // resource no longer matches the validator, so old and new content are not joined.
    if (task->m_resumeOffset > 0) {
        request->setValueForHTTPHeaderField("bytes=" + std::to_string(task->m_resumeOffset) + "-", "Range");
        if (task->m_resumeValidator)
            request->setValueForHTTPHeaderField(*task->m_resumeValidator, "If-Range");
    }
    return addTask(task, request);
}

Ref<NSURLSessionUploadTask> NSURLSession::uploadTaskWithRequestFromData(
    const Ref<NSURLRequest>& request, const Value& data)
{
    return uploadTaskWithRequestFromDataCompletionHandler(request, data, nullptr);
}

Ref<NSURLSessionUploadTask> NSURLSession::uploadTaskWithRequestFromDataCompletionHandler(
    const Ref<NSURLRequest>& request, const Value& data, NSURLSessionTask::DataCompletion handler)
{
    if (!request)
        return nullptr;
    auto withBody = request->mutableCopy();
    // A value that is not data is sent as an empty body, and the expected count below is 0 to
    // match.
    withBody->setHTTPBody(data.isData() ? data : Value::data({}));
    auto task = make<NSURLSessionUploadTask>();
    task->m_dataCompletion = std::move(handler);
    task->m_expectedToSend = data.isData() ? int64_t(data.bytes().size()) : 0;
    return addTask(task, withBody);
}

Ref<NSURLSessionUploadTask> NSURLSession::uploadTaskWithRequestFromFile(
    const Ref<NSURLRequest>& request, const Ref<NSURL>& fileURL)
{
    return uploadTaskWithRequestFromFileCompletionHandler(request, fileURL, nullptr);
}

Ref<NSURLSessionUploadTask> NSURLSession::uploadTaskWithRequestFromFileCompletionHandler(
    const Ref<NSURLRequest>& request, const Ref<NSURL>& fileURL, NSURLSessionTask::DataCompletion handler)
{
    if (!request)
        return nullptr;
    auto withBody = request->mutableCopy();
    auto task = make<NSURLSessionUploadTask>();
    task->m_dataCompletion = std::move(handler);
    struct stat info;
    // Only an existing regular file is accepted; a directory or a URL that is not a file URL takes
    // the error branch. The size is read once and used for both Content-Length and the expected
    // count, so the two agree: a 2048-byte file gives "2048" and 2048.
    if (fileURL && fileURL->isFileURL() && ::stat(fileURL->path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        withBody->setHTTPBodyStream(NSInputStream::inputStreamWithFileAtPath(fileURL->path()));
        withBody->setValueForHTTPHeaderField(std::to_string(info.st_size), "Content-Length");
        task->m_expectedToSend = info.st_size;
    } else {
        // The task is still created and returned, so this failure is reported through the task
        // rather than by a nullptr.
        task->m_startError = NSURLErrorFileDoesNotExist; // the task fails when resumed
    }
    return addTask(task, withBody);
}

Ref<NSURLSessionUploadTask> NSURLSession::uploadTaskWithStreamedRequest(const Ref<NSURLRequest>& request)
{
    auto task = make<NSURLSessionUploadTask>();
    // The null test only protects the stream lookup; addTask then turns a null request into
    // nullptr.
    task->m_needsBodyStream = request && !request->HTTPBodyStream();
    return addTask(task, request);
}

void NSURLSession::getTasksWithCompletionHandler(std::function<void(std::vector<Ref<NSURLSessionDataTask>>,
        std::vector<Ref<NSURLSessionUploadTask>>, std::vector<Ref<NSURLSessionDownloadTask>>)>
        handler)
{
    if (!handler)
        return;
    // The list is read when the block runs, not when this method is called, so tasks that complete
    // in between are left out. Capturing self keeps the session alive until then.
    m_queue->addOperationWithBlock([self = self<NSURLSession>(), handler] {
        std::vector<Ref<NSURLSessionDataTask>> data;
        std::vector<Ref<NSURLSessionUploadTask>> uploads;
        std::vector<Ref<NSURLSessionDownloadTask>> downloads;
        for (const auto& task : self->outstandingTasks()) {
            // Uploads are tested before data tasks because in Foundation an upload task is a kind
            // of data task; the other order would put uploads among the data tasks.
            if (auto upload = std::dynamic_pointer_cast<NSURLSessionUploadTask>(task))
                uploads.push_back(upload);
            else if (auto download = std::dynamic_pointer_cast<NSURLSessionDownloadTask>(task))
                downloads.push_back(download);
            else if (auto dataTask = std::dynamic_pointer_cast<NSURLSessionDataTask>(task))
                data.push_back(dataTask);
        }
        handler(data, uploads, downloads);
    });
}

std::vector<Ref<NSURLSessionTask>> NSURLSession::outstandingTasks() const
{
    std::lock_guard lock(m_lock);
    return m_tasks;
}

void NSURLSession::finishTasksAndInvalidate()
{
    {
        std::lock_guard lock(m_lock);
        m_invalidated = true;
    }
    // Needed for a session with no tasks left: no later completion would trigger the notice.
    invalidateIfDone();
}

void NSURLSession::invalidateAndCancel()
{
    std::vector<Ref<NSURLSessionTask>> tasks;
    {
        std::lock_guard lock(m_lock);
        m_invalidated = true;
        // Cancelling works on a copy made under the lock. The mutex is not recursive, so a cancel
        // that led to taskDidComplete on this thread would deadlock if the lock were held, and
        // erasing from m_tasks would upset a loop running over it.
        tasks = m_tasks;
    }
    for (const auto& task : tasks)
        task->cancel();
    invalidateIfDone();
}

void NSURLSession::taskDidComplete(const Ref<NSURLSessionTask>& task)
{
    Ref<NSURLSessionDelegate> delegate;
    {
        std::lock_guard lock(m_lock);
        std::erase(m_tasks, task);
        // Tested after the removal, so it holds for the last task. It can hold again later if new
        // tasks are added and the list empties once more.
        if (m_tasks.empty() && m_configuration->isBackground())
            delegate = m_delegate;
    }
    // Called on the delegate queue, after the task's own completion calls.
    if (delegate)
        delegate->URLSessionDidFinishEventsForBackgroundURLSession(self<NSURLSession>());
    invalidateIfDone();
}

void NSURLSession::invalidateIfDone()
{
    Ref<NSURLSessionDelegate> delegate;
    {
        std::lock_guard lock(m_lock);
        // Both invalidating methods and each completion come through here, possibly at once.
        // Setting m_invalidationSent under the lock lets only the first caller that finds the
        // session invalidated and empty go on, so the delegate hears of it once.
        if (!m_invalidated || !m_tasks.empty() || m_invalidationSent)
            return;
        m_invalidationSent = true;
        // The session gives up its reference here, which breaks a cycle when the delegate also
        // holds the session. From now on delegate() returns nullptr, and the queued block keeps
        // the delegate alive for its last call.
        delegate = std::move(m_delegate);
        m_delegate = nullptr;
    }
    m_queue->addOperationWithBlock([self = self<NSURLSession>(), delegate] {
        if (delegate)
            delegate->URLSessionDidBecomeInvalidWithError(self, nullptr);
    });
}
