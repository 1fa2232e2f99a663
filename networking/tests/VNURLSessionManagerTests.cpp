/*
 * Takes VNURLSessionManager through creating, running, cancelling and invalidating tasks, and
 * checks its completion handlers, notifications and event blocks. A typical test stubs a URL, asks
 * the manager for a task, which starts out suspended, resumes it, and calls drainAll before
 * reading the results. Results come back along two paths: a Completion record filled by the
 * handler, and the fixture's list of posted notifications, which is guarded by a lock. Stubs with
 * a long delay under a virtual clock keep tasks outstanding until they are cancelled. The fixture
 * invalidates the managers it knows of at the end, so blocks that use a test's locals must not be
 * left to fire then.
 */
#include "networking/VNURLSessionManager.h"

#include "foundation/NSError.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSNotification.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSProgress.h"
#include "foundation/NSThread.h"
#include "foundation/Sandbox.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSURL.h"
#include "net/NSURLCredential.h"
#include "net/NSURLError.h"
#include "net/NSURLProtectionSpace.h"
#include "net/NSURLRequest.h"
#include "net/NSURLSessionConfiguration.h"
#include "networking/VNHTTPResponseSerializer.h"
#include "networking/VNNetworkReachabilityManager.h"
#include "networking/VNSecurityPolicy.h"
#include "networking/tests/StubbedNetworkTestSupport.h"
#include "sysconfig/SCNetworkReachability.h"
#include "testing/Drain.h"
#include "testing/LoopbackServer.h"
#include "testing/TestCertificates.h"
#include "testing/URLStubs.h"
#include "testing/VirtualClock.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The default response serializer accepts this content type. The same manager refuses text/html
// with a decoding error.
const NSHTTPURLResponse::HeaderList kJSON { { "Content-Type", "application/json" } };

// What the session stack posted, in order: "name" for each of its notifications.
struct PostedNotification {
    std::string name;
    // The sender, a task or a session, by which postedNames tells one task's notifications from
    // another's.
    Ref<NSObject> object;
    Value userInfo;
};

// Adds a recording of the manager's notifications and the clean-up of its sessions to the base
// fixture's network setup.
class VNURLSessionManagerTest : public ReachableNetworkTest {
protected:
    void SetUp() override
    {
        ReachableNetworkTest::SetUp();
        for (const char* name : { VNNetworkingTaskDidResumeNotification, VNNetworkingTaskDidSuspendNotification,
                 VNNetworkingTaskDidCompleteNotification, VNURLSessionDidInvalidateNotification,
                 VNURLSessionDownloadTaskDidFailToMoveFileNotification }) {
            // No sender is given, so notifications about any task or session are recorded, and
            // tests filter by object afterwards.
            tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
                std::string(name), nullptr, nullptr, [this](const Ref<NSNotification>& note) {
                    // A failed file move is announced on the delegate queue and the others on the
                    // main queue, so two threads may append at once.
                    std::lock_guard guard(lock);
                    posted.push_back({ note->name(), note->object(), note->userInfo() });
                }));
        }
    }
    void TearDown() override
    {
        // Cancels whatever a test left outstanding, such as tasks waiting on a delayed stub. This
        // precedes the drain so that their final events are delivered while the observers and the
        // list still exist.
        for (const auto& manager : managers)
            manager->invalidateSessionCancelingTasks(true);
        drainAll();
        for (const auto& token : tokens)
            NSNotificationCenter::defaultCenter()->removeObserver(token);
        restoreReachability();
        resetForTesting();
    }
    // Remembers the manager so that TearDown can invalidate its session. A manager obtained in
    // another way has to be added to the list by hand.
    Ref<VNURLSessionManager> makeManager(const Ref<NSURLSessionConfiguration>& configuration = nullptr)
    {
        auto manager = VNURLSessionManager::initWithSessionConfiguration(configuration);
        managers.push_back(manager);
        return manager;
    }
    // Returns names in the order posted. With an object, only notifications from that very object
    // count; with null, all of them do.
    std::vector<std::string> postedNames(const Ref<NSObject>& object = nullptr)
    {
        std::lock_guard guard(lock);
        std::vector<std::string> names;
        for (const auto& note : posted) {
            if (!object || note.object == object)
                names.push_back(note.name);
        }
        return names;
    }
    // Searches from the newest backwards, so a test that runs several tasks gets the latest one's
    // entry, or nullopt if there is none. It returns a copy because the list may grow once the
    // lock is released.
    std::optional<PostedNotification> lastPosted(const std::string& name)
    {
        std::lock_guard guard(lock);
        for (auto it = posted.rbegin(); it != posted.rend(); ++it) {
            if (it->name == name)
                return *it;
        }
        return std::nullopt;
    }

    // Some tests talk to a loopback server of their own beside the stubs.
    URLStubs stubs { URLStubs::Unmatched::LoopbackToLoader };
    std::vector<Ref<VNURLSessionManager>> managers;
    std::vector<Ref<NSObject>> tokens;
    std::mutex lock;
    std::vector<PostedNotification> posted;
};

// What a completion handler was given. The call count tells a handler that never ran from one that
// ran twice.
struct Completion {
    int calls { 0 };
    bool onMainThread { false };
    Ref<NSURLResponse> response;
    Value object;
    Ref<NSError> error;
};

// The handler keeps a reference to the record, so the record must outlive the task. Tasks left
// open at the end of a test are given a null handler instead.
VNURLSessionManager::CompletionHandler recordInto(Completion& completion)
{
    return [&completion](const Ref<NSURLResponse>& response, const Value& object, const Ref<NSError>& error) {
        ++completion.calls;
        completion.onMainThread = NSThread::isMainThread();
        completion.response = response;
        completion.object = object;
        completion.error = error;
    };
}

// Sends four responses through one manager and checks that the handler and the finish notification
// agree on object, data and error. A last task without a handler shows what is skipped in that
// case.
TEST_F(VNURLSessionManagerTest, DataTasksSerializeTheirBodyAndPostTheFinishNotification)
{
    stubs.add(stubSpec("http://stub.invalid/json", 200, "{\"a\":1}", kJSON));
    stubs.add(stubSpec("http://stub.invalid/json-error", 404, "{\"e\":2}", kJSON));
    stubs.add(stubSpec("http://stub.invalid/html", 200, "<p>", { { "Content-Type", "text/html" } }));
    auto broken = stubSpec("http://stub.invalid/broken", 200, "partial body", kJSON);
    // The connection breaks after seven bytes of "partial body", so exactly "partial" has arrived
    // when the error is reported.
    broken.failAfterBytes = 7;
    broken.errorCode = NSURLErrorNetworkConnectionLost;
    stubs.add(broken);
    struct Case {
        const char* url;
        const char* object; // description; nullptr for nil
        int32_t errorCode;
        const char* data; // the finish notification's response data
    } cases[] = {
        { "http://stub.invalid/json", "{\n    a = 1;\n}", 0, "{\"a\":1}" },
        // The serializer's object comes with its error.
        { "http://stub.invalid/json-error", "{\n    e = 2;\n}", NSURLErrorBadServerResponse, "{\"e\":2}" },
        { "http://stub.invalid/html", nullptr, NSURLErrorCannotDecodeContentData, "<p>" },
        // A failed task gets no object, but the data that arrived is in the notification.
        { "http://stub.invalid/broken", nullptr, NSURLErrorNetworkConnectionLost, "partial" },
    };
    auto manager = makeManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        Completion completion;
        auto task = manager->dataTaskWithRequestCompletionHandler(requestFor(c.url), recordInto(completion));
        ASSERT_TRUE(task);
        // Tasks are created suspended, and the manager already holds a delegate for this one
        // before it is resumed.
        EXPECT_EQ(task->state(), NSURLSessionTaskStateSuspended);
        EXPECT_TRUE(manager->delegateForTask(task));
        task->resume();
        drainAll();
        EXPECT_EQ(completion.calls, 1);
        EXPECT_TRUE(completion.onMainThread);
        EXPECT_EQ(completion.response, task->response());
        if (c.object)
            EXPECT_EQ(completion.object.description(), c.object);
        else
            EXPECT_TRUE(completion.object.isNil());
        // Zero stands for no error, which lets one column describe both outcomes.
        EXPECT_EQ(completion.error ? completion.error->code() : 0, c.errorCode);
        EXPECT_FALSE(manager->delegateForTask(task)); // dropped at completion

        // Filtering by task matters because the earlier cases' notifications are still in the
        // list.
        EXPECT_EQ(postedNames(task),
            std::vector<std::string>(
                { VNNetworkingTaskDidResumeNotification, VNNetworkingTaskDidCompleteNotification }));
        auto finish = lastPosted(VNNetworkingTaskDidCompleteNotification);
        ASSERT_TRUE(finish);
        const Value& info = finish->userInfo;
        // The notification carries the serializer that was used, so an observer can tell how the
        // object was made from the raw data.
        EXPECT_EQ(info[VNNetworkingTaskDidCompleteResponseSerializerKey].objectValue(), manager->responseSerializer());
        const auto& bytes = info[VNNetworkingTaskDidCompleteResponseDataKey].bytes();
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.data);
        // Only downloads have a file path. A data task reports its bytes under the response data
        // key instead.
        EXPECT_TRUE(info[VNNetworkingTaskDidCompleteAssetPathKey].isNil());
        // A nil value describes itself as "(null)", which is what the rows without an object must
        // yield.
        EXPECT_EQ(info[VNNetworkingTaskDidCompleteSerializedResponseKey].description(), c.object ? c.object : "(null)");
        auto error = info[VNNetworkingTaskDidCompleteErrorKey].objectAs<NSError>();
        EXPECT_EQ(error ? error->code() : 0, c.errorCode);
    }

    // Without a completion handler: nothing is serialized and no finish notification posted.
    int completed = 0;
    // With no handler on the task, this block is the sign that it really completed, so the missing
    // finish notification is not just a task still running.
    manager->setTaskDidCompleteBlock(
        [&](const Ref<NSURLSession>&, const Ref<NSURLSessionTask>&, const Ref<NSError>&) { ++completed; });
    auto quiet = manager->dataTaskWithRequestCompletionHandler(requestFor("http://stub.invalid/json"), nullptr);
    quiet->resume();
    drainAll();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(postedNames(quiet), std::vector<std::string> { VNNetworkingTaskDidResumeNotification });
}

// Each real change of state posts once and in order: resume, suspend, resume, and then the finish
// caused by the cancel.
TEST_F(VNURLSessionManagerTest, ResumeAndSuspendPostStartAndSuspendOnly)
{
    ScopedVirtualClock clock; // the slow stub never answers
    auto spec = stubSpec("http://stub.invalid/slow", 200, "x");
    spec.delay = 60; // answers only when a virtual clock moves; the tasks are cancelled first
    stubs.add(spec);
    auto manager = makeManager();
    Completion completion;
    auto task
        = manager->dataTaskWithRequestCompletionHandler(requestFor("http://stub.invalid/slow"), recordInto(completion));
    // The three calls are made without a drain between them, so quick changes must be neither
    // merged nor reordered.
    task->resume();
    task->suspend();
    task->resume();
    drainAll();
    task->cancel();
    drainAll();
    EXPECT_EQ(postedNames(task),
        std::vector<std::string>({ VNNetworkingTaskDidResumeNotification, VNNetworkingTaskDidSuspendNotification,
            VNNetworkingTaskDidResumeNotification, VNNetworkingTaskDidCompleteNotification }));
    ASSERT_TRUE(completion.error);
    EXPECT_EQ(completion.error->code(), NSURLErrorCancelled);
}

// The progress object works both ways. It follows the bytes sent by one upload, and pausing or
// cancelling it acts on the task of another.
TEST_F(VNURLSessionManagerTest, UploadProgressFollowsTheBodyAndControlsTheTask)
{
    ScopedVirtualClock clock; // the slow stub never answers
    auto slow = stubSpec("http://stub.invalid/slow", 200, "x");
    slow.delay = 60;
    stubs.add(slow);
    LoopbackServer server; // reports the body as it is sent
    auto manager = makeManager();
    const std::string body(5000, 'u');
    // The shared helper's request is copied into a mutable one so that its method can be changed
    // to POST.
    auto request = requestFor(server.url("/echo"))->mutableCopy();
    request->setHTTPMethod("POST");
    Ref<NSProgress> progress;
    Completion completion;
    // The progress comes back through the pointer as soon as the task is made. Its total is
    // already the body's length, 5000, before anything has been sent.
    auto task = manager->uploadTaskWithRequestFromDataProgressCompletionHandler(
        request, Value::data(Value::Bytes(body.begin(), body.end())), &progress, recordInto(completion));
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->totalUnitCount(), 5000);
    EXPECT_EQ(progress, manager->delegateForTask(task)->uploadProgress());
    int64_t sentByBlock = 0;
    // The fourth argument is the running total of bytes sent, so the value left after the last
    // call is the whole body.
    manager->setTaskDidSendBodyDataBlock([&](const Ref<NSURLSession>&, const Ref<NSURLSessionTask>&, int64_t,
                                             int64_t total, int64_t) { sentByBlock = total; });
    task->resume();
    drainAll();
    EXPECT_EQ(completion.calls, 1);
    EXPECT_FALSE(completion.error);
    EXPECT_EQ(progress->completedUnitCount(), 5000);
    EXPECT_EQ(sentByBlock, 5000);
    ASSERT_TRUE(completion.object.isDictionary());
    // The server's echo answer is a dictionary that holds the body it received, which shows that
    // all 5000 bytes arrived unchanged.
    EXPECT_EQ(completion.object["body"].description(), body);

    // Pausing the progress suspends the task; cancelling it cancels the task.
    Ref<NSProgress> second;
    Completion secondCompletion;
    auto held = manager->uploadTaskWithRequestFromDataProgressCompletionHandler(
        requestFor("http://stub.invalid/slow"), Value::data({ 'a' }), &second, recordInto(secondCompletion));
    held->resume();
    // The suspension takes effect at once, so the state is read without a drain. The cancel below
    // does need one, as the task completes only when its events are delivered.
    second->pause();
    EXPECT_EQ(held->state(), NSURLSessionTaskStateSuspended);
    second->cancel();
    drainAll();
    EXPECT_EQ(held->state(), NSURLSessionTaskStateCompleted);
    ASSERT_TRUE(secondCompletion.error);
    EXPECT_EQ(secondCompletion.error->code(), NSURLErrorCancelled);
    // The progress outlives the task.
    EXPECT_TRUE(second->isCancelled());
}

// Downloads first with a destination block and then without one. In both cases the handler gets a
// file URL as its object, not the data.
TEST_F(VNURLSessionManagerTest, DownloadsMoveTheFileToTheDestination)
{
    stubs.add(stubSpec("http://stub.invalid/file", 200, std::string(3000, 'd')));
    auto manager = makeManager();
    const std::string destinationPath = NSTemporaryDirectory() + "session-manager-download.bin";
    // Clears a file left by an earlier run, since a move fails when its target already exists.
    // Null for the error means that a missing file is of no interest.
    NSFileManager::defaultManager()->removeItemAtPath(destinationPath, nullptr);

    Ref<NSProgress> progress;
    Completion completion;
    Ref<NSURL> offeredLocation;
    // The destination block is given the temporary location and the response, and the URL it
    // returns is where the manager moves the file.
    auto task = manager->downloadTaskWithRequestProgressDestinationCompletionHandler(
        requestFor("http://stub.invalid/file"), &progress,
        [&](const Ref<NSURL>& location, const Ref<NSURLResponse>& response) {
            offeredLocation = location;
            EXPECT_TRUE(response);
            return NSURL::fileURLWithPathIsDirectory(destinationPath, false);
        },
        recordInto(completion));
    ASSERT_TRUE(progress);
    task->resume();
    drainAll();
    ASSERT_EQ(completion.calls, 1);
    EXPECT_FALSE(completion.error);
    auto fileURL = completion.object.objectAs<NSURL>();
    ASSERT_TRUE(fileURL);
    EXPECT_EQ(fileURL->path(), destinationPath);
    // Looks at the disk itself, because a matching URL alone would not prove that the file was
    // moved.
    struct stat info;
    ASSERT_EQ(::stat(destinationPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 3000);
    EXPECT_EQ(progress->completedUnitCount(), 3000);
    EXPECT_EQ(progress->totalUnitCount(), 3000);
    auto finish = lastPosted(VNNetworkingTaskDidCompleteNotification);
    ASSERT_TRUE(finish);
    // The reverse of a data task: the notification has the file's path and no response data.
    EXPECT_EQ(finish->userInfo[VNNetworkingTaskDidCompleteAssetPathKey].objectAs<NSURL>(), fileURL);
    EXPECT_TRUE(finish->userInfo[VNNetworkingTaskDidCompleteResponseDataKey].isNil());
    EXPECT_EQ(postedNames(task),
        std::vector<std::string>({ VNNetworkingTaskDidResumeNotification, VNNetworkingTaskDidCompleteNotification }));
    NSFileManager::defaultManager()->removeItemAtPath(destinationPath, nullptr);

    // Without a destination the temporary file is "moved" onto itself: the move fails, which is
    // only posted, and the task completes with the temporary URL.
    Completion second;
    auto undirected = manager->downloadTaskWithRequestProgressDestinationCompletionHandler(
        requestFor("http://stub.invalid/file"), nullptr, nullptr, recordInto(second));
    undirected->resume();
    drainAll();
    ASSERT_EQ(second.calls, 1);
    EXPECT_FALSE(second.error);
    ASSERT_TRUE(second.object.objectAs<NSURL>());
    EXPECT_NE(second.object.objectAs<NSURL>()->path(), destinationPath);
    // The move failure is posted on the delegate queue, the others on the main queue.
    auto names = postedNames(undirected);
    // With two queues involved the order of these names is not fixed, so they are sorted before
    // comparing. The expected list must therefore be in string order too.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
        std::vector<std::string>({ VNURLSessionDownloadTaskDidFailToMoveFileNotification,
            VNNetworkingTaskDidCompleteNotification, VNNetworkingTaskDidResumeNotification }));
}

// Checks the order and kinds of the task lists, and that asking for them never waits on the
// delegate queue, whether that queue is suspended or busy with the caller itself.
TEST_F(VNURLSessionManagerTest, ListsTasksByKindWithoutHangingOnItsOwnQueue)
{
    ScopedVirtualClock clock; // the slow stub never answers
    auto slow = stubSpec("http://stub.invalid/slow", 200, "x");
    slow.delay = 60;
    stubs.add(slow);
    auto manager = makeManager();
    auto request = requestFor("http://stub.invalid/slow");
    // None of the tasks is resumed, so they remain outstanding. Null handlers mean that nothing
    // refers to this test's locals when they are cancelled at the end.
    auto download
        = manager->downloadTaskWithRequestProgressDestinationCompletionHandler(request, nullptr, nullptr, nullptr);
    auto upload = manager->uploadTaskWithRequestFromDataProgressCompletionHandler(
        request, Value::data({ 1 }), nullptr, nullptr);
    auto data = manager->dataTaskWithRequestCompletionHandler(request, nullptr);
    auto tasks = manager->tasks();
    // The list is grouped as data, upload, download, although the tasks were created in the
    // opposite order.
    EXPECT_EQ(tasks, std::vector<Ref<NSURLSessionTask>>({ data, upload, download }));
    // In Foundation an upload task is itself a kind of data task, yet it must be listed only among
    // the uploads.
    EXPECT_EQ(manager->dataTasks(), std::vector<Ref<NSURLSessionDataTask>> { data });
    EXPECT_EQ(manager->uploadTasks(), std::vector<Ref<NSURLSessionUploadTask>> { upload });
    EXPECT_EQ(manager->downloadTasks(), std::vector<Ref<NSURLSessionDownloadTask>> { download });

    // A suspended delegate queue could never answer a request for the list: none is needed.
    manager->operationQueue()->setSuspended(true);
    EXPECT_EQ(manager->tasks().size(), 3u);
    // Turned back on, since the completion events below are delivered on this queue.
    manager->operationQueue()->setSuspended(false);

    // Asked on its own delegate queue running one operation at a time, the listing answers at
    // once instead of waiting for an answer the blocked queue would have to deliver.
    manager->operationQueue()->setMaxConcurrentOperationCount(1);
    std::optional<size_t> countSeenInBlock;
    manager->setTaskDidCompleteBlock([&](const Ref<NSURLSession>&, const Ref<NSURLSessionTask>&, const Ref<NSError>&) {
        // Only the first completion is recorded, the one for the cancelled data task.
        if (!countSeenInBlock)
            countSeenInBlock = manager->tasks().size();
    });
    // Cancelling completes a task even though it was never resumed, and the block above then runs
    // on the delegate queue.
    data->cancel();
    drainAll();
    ASSERT_TRUE(countSeenInBlock);
    EXPECT_EQ(*countSeenInBlock, 3u); // the completing task is still outstanding during its event
    EXPECT_EQ(manager->tasks(), std::vector<Ref<NSURLSessionTask>>({ upload, download }));
    // The other two complete when the fixture cancels them, after this scope's variables are gone.
    manager->setTaskDidCompleteBlock(nullptr);
}

// Connects to a server with a self-signed certificate, letting the manager's policy decide in two
// cases and a session block in the third.
TEST_F(VNURLSessionManagerTest, ServerTrustIsJudgedByTheSecurityPolicy)
{
    TestCertificates certificates;
    LoopbackServer secure(certificates.selfSigned());
    struct Case {
        const char* name;
        bool allowInvalid;
        bool sessionBlock; // the block answers use-credential without one
        int32_t errorCode;
    } cases[] = {
        { "default policy refuses a self-signed server", false, false, NSURLErrorCancelled },
        { "invalid certificates allowed", true, false, 0 },
        { "the block's answer replaces the policy", false, true, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto manager = makeManager();
        // This serializer hands back the raw bytes, so a body that is not JSON can be checked by
        // its size.
        manager->setResponseSerializer(VNHTTPResponseSerializer::serializer());
        auto policy = VNSecurityPolicy::defaultPolicy();
        policy->setAllowInvalidCertificates(c.allowInvalid);
        manager->setSecurityPolicy(policy);
        int blockCalls = 0;
        if (c.sessionBlock) {
            // The policy in this row would refuse the server. The block accepts it by making a
            // credential from the server's own trust object.
            manager->setSessionDidReceiveAuthenticationChallengeBlock(
                [&](const Ref<NSURLSession>&, const Ref<NSURLAuthenticationChallenge>& challenge,
                    Ref<NSURLCredential>* credential) {
                    ++blockCalls;
                    *credential = NSURLCredential::credentialForTrust(challenge->protectionSpace()->serverTrust());
                    return NSURLSessionAuthChallengeUseCredential;
                });
        }
        Completion completion;
        auto task
            = manager->dataTaskWithRequestCompletionHandler(requestFor(secure.url("/hello")), recordInto(completion));
        task->resume();
        drainAll();
        ASSERT_EQ(completion.calls, 1);
        EXPECT_EQ(completion.error ? completion.error->code() : 0, c.errorCode);
        // The block is expected once per connection attempt here, and not at all in the rows that
        // leave the decision to the policy.
        EXPECT_EQ(blockCalls, c.sessionBlock ? 1 : 0);
        if (!c.errorCode) {
            ASSERT_TRUE(completion.object.isData());
            // The five bytes of "hello".
            EXPECT_EQ(completion.object.bytes().size(), 5u);
        }
    }
}

// Installs blocks that override what the manager would do by itself, first for a redirect and then
// for a response.
TEST_F(VNURLSessionManagerTest, EventBlocksReplaceTheDefaultAnswers)
{
    stubs.add(stubSpec("http://stub.invalid/data", 200, "body"));
    URLStubSpec redirect = stubSpec("http://stub.invalid/redirect", 302, "");
    redirect.headers = { { "Location", "http://stub.invalid/data" } };
    stubs.add(redirect);
    auto manager = makeManager();
    manager->setResponseSerializer(VNHTTPResponseSerializer::serializer());

    // A redirect block answering nil refuses the redirect: the 302 itself is the answer.
    int redirects = 0;
    manager->setTaskWillPerformHTTPRedirectionBlock([&](const Ref<NSURLSession>&, const Ref<NSURLSessionTask>&,
                                                        const Ref<NSURLResponse>&, const Ref<NSURLRequest>&) {
        ++redirects;
        return Ref<NSURLRequest>();
    });
    // The lambda is called on the spot to build a serializer with no set of acceptable status
    // codes, so that the 302 is not turned down for its status.
    manager->setResponseSerializer([] {
        auto any = VNHTTPResponseSerializer::serializer();
        any->setAcceptableStatusCodes(nullptr);
        return any;
    }());
    Completion refused;
    // The task is not stored, as the session keeps a resumed task alive until it completes.
    manager->dataTaskWithRequestCompletionHandler(requestFor("http://stub.invalid/redirect"), recordInto(refused))
        ->resume();
    drainAll();
    EXPECT_EQ(redirects, 1);
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(refused.response);
    ASSERT_TRUE(http);
    EXPECT_EQ(http->statusCode(), 302);

    // A response block answering cancel ends the task as cancelled; the data block sees nothing.
    manager->setDataTaskDidReceiveResponseBlock([](const Ref<NSURLSession>&, const Ref<NSURLSessionDataTask>&,
                                                    const Ref<NSURLResponse>&) { return NSURLSessionResponseCancel; });
    // Counts pieces of data. It must stay at zero because the task is cancelled when the response
    // arrives, before its body is passed on.
    int dataCalls = 0;
    manager->setDataTaskDidReceiveDataBlock(
        [&](const Ref<NSURLSession>&, const Ref<NSURLSessionDataTask>&, const Value&) { ++dataCalls; });
    Completion cancelled;
    manager->dataTaskWithRequestCompletionHandler(requestFor("http://stub.invalid/data"), recordInto(cancelled))
        ->resume();
    drainAll();
    ASSERT_TRUE(cancelled.error);
    // A cancel answered from the block looks to the handler just like a call to cancel on the
    // task.
    EXPECT_EQ(cancelled.error->code(), NSURLErrorCancelled);
    EXPECT_EQ(dataCalls, 0);
}

// Covers a task the manager did not create, then the end of the session: pending tasks are
// cancelled, their delegates dropped, and new tasks refused.
TEST_F(VNURLSessionManagerTest, InvalidationDropsEveryDelegateAndToleratesForeignTasks)
{
    ScopedVirtualClock clock; // the slow stub never answers
    auto slow = stubSpec("http://stub.invalid/slow", 200, "x");
    slow.delay = 60;
    stubs.add(slow);
    stubs.add(stubSpec("http://stub.invalid/data", 200, "body"));
    auto manager = makeManager();

    // A task made on the session directly completes through the manager without a delegate.
    std::vector<Ref<NSURLSessionTask>> completedTasks;
    manager->setTaskDidCompleteBlock([&](const Ref<NSURLSession>&, const Ref<NSURLSessionTask>& task,
                                         const Ref<NSError>&) { completedTasks.push_back(task); });
    // Made on the session and not through the manager, so no delegate is registered for it. Its
    // completion must still reach the manager's block.
    auto foreign = manager->session()->dataTaskWithRequest(requestFor("http://stub.invalid/data"));
    foreign->resume();
    drainAll();
    EXPECT_EQ(completedTasks, std::vector<Ref<NSURLSessionTask>> { foreign });

    Completion completion;
    auto pending
        = manager->dataTaskWithRequestCompletionHandler(requestFor("http://stub.invalid/slow"), recordInto(completion));
    // The 60-second delay never runs out on the virtual clock, so this task is still open when the
    // session is invalidated.
    pending->resume();
    Ref<NSURLSession> invalidated;
    manager->setSessionDidBecomeInvalidBlock(
        [&](const Ref<NSURLSession>& session, const Ref<NSError>&) { invalidated = session; });
    // Passing true cancels the open tasks. Otherwise the session would first wait for them to
    // finish, which this one never does.
    manager->invalidateSessionCancelingTasks(true);
    drainAll();
    // The manager still returns the same session object after invalidation; it does not replace
    // it.
    EXPECT_EQ(invalidated, manager->session());
    ASSERT_TRUE(completion.error);
    EXPECT_EQ(completion.error->code(), NSURLErrorCancelled);
    EXPECT_FALSE(manager->delegateForTask(pending));
    // The session, not the manager, is the object of this notification, so it can be looked up by
    // session.
    EXPECT_EQ(postedNames(manager->session()), std::vector<std::string> { VNURLSessionDidInvalidateNotification });
    // An invalidated session makes no tasks, and the manager registers none.
    EXPECT_FALSE(manager->dataTaskWithRequestCompletionHandler(requestFor("http://stub.invalid/data"), nullptr));
    EXPECT_FALSE(manager->downloadTaskWithRequestProgressDestinationCompletionHandler(
        requestFor("http://stub.invalid/data"), nullptr, nullptr, nullptr));
}

// Copying a manager builds a new one from the same configuration, with its own session and queue
// and with default settings for the rest.
TEST_F(VNURLSessionManagerTest, ACopyKeepsTheConfigurationOnly)
{
    auto configuration = NSURLSessionConfiguration::defaultSessionConfiguration();
    // Twelve differs from Foundation's default of 60 seconds, so finding it on the copy shows that
    // the configuration was carried over.
    configuration->setTimeoutIntervalForRequest(12);
    auto manager = makeManager(configuration);
    // Set on the original so that the copy's mode None below proves that the policy is not copied.
    manager->setSecurityPolicy(VNSecurityPolicy::policyWithPinningMode(VNSecurityPolicy::VNSSLPinningModeCertificate));
    auto copy = manager->copy();
    // copy() does not go through makeManager, so it is added here for TearDown to invalidate.
    managers.push_back(copy);
    EXPECT_EQ(copy->sessionConfiguration()->timeoutIntervalForRequest(), 12);
    EXPECT_NE(copy->session(), manager->session());
    EXPECT_NE(copy->operationQueue(), manager->operationQueue());
    EXPECT_EQ(copy->securityPolicy()->SSLPinningMode(), VNSecurityPolicy::VNSSLPinningModeNone);
    EXPECT_EQ(copy->reachabilityManager(), VNNetworkReachabilityManager::sharedManager());
    // In Foundation -1 is the queue's default and sets no fixed limit.
    EXPECT_EQ(manager->operationQueue()->maxConcurrentOperationCount(), -1);
    // The session delivers its events on the manager's own queue, so suspending or narrowing that
    // queue affects each event block that runs there.
    EXPECT_EQ(manager->session()->delegateQueue(), manager->operationQueue());
}

} // namespace
