/*
 * Runs VNURLConnectionOperation against stubbed URLs and loopback servers and checks the state,
 * error, body and notifications that each run leaves behind. A test builds an operation from a
 * request, sets its blocks, policy or stream before it runs, and calls drainAll so that queued
 * work is done before the results are read. The fixture's observers count start and finish
 * notifications in shared counters, which are compared with what the operation reports about
 * itself. Slow responses hang on a virtual clock that the test moves by hand, so a pause or cancel
 * lands at a known point of the load.
 */
#include "networking/VNURLConnectionOperation.h"

#include "foundation/NSError.h"
#include "foundation/NSNotification.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSString.h"
#include "foundation/NSThread.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSStream.h"
#include "net/NSURL.h"
#include "net/NSURLCredential.h"
#include "net/NSURLError.h"
#include "net/NSURLRequest.h"
#include "net/NSURLResponse.h"
#include "networking/VNSecurityPolicy.h"
#include "networking/tests/StubbedNetworkTestSupport.h"
#include "testing/Drain.h"
#include "testing/LoopbackServer.h"
#include "testing/TestCertificates.h"
#include "testing/URLStubs.h"
#include "testing/VirtualClock.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Fills in only the URL, body and headers. Callers set chunk size, error code, delay or prefix
// matching on the returned value before handing it to stubs.add.
URLStubSpec stubSpec(std::string url, std::string body, NSHTTPURLResponse::HeaderList headers = {})
{
    URLStubSpec spec;
    spec.url = std::move(url);
    spec.body = std::move(body);
    spec.headers = std::move(headers);
    return spec;
}

// Key-value observer that tallies changes per key path, which lets a test tell a single change
// from a repeated one.
class KeyCounter : public NSObject {
    VX_OBJECT(KeyCounter, NSObject)
public:
    explicit KeyCounter(Passkey key)
        : NSObject(key)
    {
    }
    // The constructor needs a Passkey, which make supplies, so instances are obtained here as
    // shared references that addObserver can take.
    static Ref<KeyCounter> create() { return make<KeyCounter>(); }
    void observeValueForKeyPath(const std::string& keyPath, const Ref<NSObject>&, const Value&, void*) override
    {
        // A key path seen for the first time starts at zero, so one change reads as 1 and a path
        // that never changed reads as 0.
        ++counts[keyPath];
    }
    std::map<std::string, int> counts;
};

// Counts the start and finish notifications, and resets shared state between tests.
class VNURLConnectionOperationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto center = NSNotificationCenter::defaultCenter();
        // No sender is named, so notifications from each operation in a test add to the same
        // counters. The blocks capture the fixture, which is why their tokens are kept and removed
        // in TearDown.
        m_tokens.push_back(center->addObserverForName(std::string(VNNetworkingOperationDidStartNotification), nullptr,
            nullptr, [this](const Ref<NSNotification>&) { ++starts; }));
        m_tokens.push_back(center->addObserverForName(std::string(VNNetworkingOperationDidFinishNotification), nullptr,
            nullptr, [this](const Ref<NSNotification>&) { ++finishes; }));
    }
    void TearDown() override
    {
        // Draining comes first so that notifications still queued from the test arrive while the
        // observers and counters exist.
        drainAll();
        for (const auto& token : m_tokens)
            NSNotificationCenter::defaultCenter()->removeObserver(token);
        resetForTesting();
    }
    // Some tests talk to a loopback server of their own beside the stubs.
    URLStubs stubs { URLStubs::Unmatched::LoopbackToLoader };
    // Both counters run on through a whole test. A test that loops over cases sets them back to
    // zero itself.
    int starts { 0 };
    int finishes { 0 };

private:
    std::vector<Ref<NSObject>> m_tokens;
};

// Sends a table of responses through the same steps: a declared charset, no charset, a charset
// name that is unknown, and a transport error. Without a usable charset the text is read as UTF-8.
TEST_F(VNURLConnectionOperationTest, LoadsBodiesAndReportsFailures)
{
    auto chunked
        = stubSpec("http://stub.invalid/body", "caf\xe9!", { { "Content-Type", "text/plain; charset=iso-8859-1" } });
    // The body is five bytes, c a f \xe9 !, so pieces of two arrive as 2 + 2 + 1 and give the
    // three progress calls expected in the table.
    chunked.chunkSize = 2;
    stubs.add(chunked);
    stubs.add(stubSpec("http://stub.invalid/plain", "ok"));
    stubs.add(
        stubSpec("http://stub.invalid/odd", "\xc3\xa9", { { "Content-Type", "text/plain; charset=no-such-set" } }));
    auto down = stubSpec("http://stub.invalid/down", "");
    down.errorCode = NSURLErrorNotConnectedToInternet;
    stubs.add(down);
    struct Case {
        const char* url;
        const char* body; // nullptr: failure
        uint32_t encoding;
        // Text is expected in UTF-8 whatever the body's encoding, so the single Latin-1 byte e9
        // turns into the pair c3 a9.
        const char* text;
        int chunks;
        int32_t errorCode;
    } cases[] = {
        { "http://stub.invalid/body", "caf\xe9!", NSISOLatin1StringEncoding, "caf\xc3\xa9!", 3, 0 },
        { "http://stub.invalid/plain", "ok", NSUTF8StringEncoding, "ok", 1, 0 },
        { "http://stub.invalid/odd", "\xc3\xa9", NSUTF8StringEncoding, "\xc3\xa9", 1, 0 },
        { "http://stub.invalid/down", nullptr, 0, nullptr, 0, NSURLErrorNotConnectedToInternet },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // The counters belong to the fixture, so without this the second case would see the first
        // one's notifications too.
        starts = finishes = 0;
        auto operation = VNURLConnectionOperation::initWithRequest(requestFor(c.url));
        EXPECT_EQ(operation->state(), VNURLConnectionOperation::VNOperationReadyState);
        std::vector<int64_t> progress;
        // The second argument is the running total and the first the size of the latest piece. For
        // the chunked body the totals are 2, 4 and 5.
        operation->setDownloadProgressBlock([&](uint32_t bytes, int64_t total, int64_t) {
            EXPECT_TRUE(NSThread::isMainThread());
            progress.push_back(total);
        });
        int completions = 0;
        operation->setCompletionBlock([&] {
            EXPECT_TRUE(NSThread::isMainThread());
            ++completions;
        });
        operation->start();
        operation->start(); // not ready any more: ignored
        // The load and its callbacks are carried out here. The locals captured by reference above
        // must still be alive while it runs.
        drainAll();
        EXPECT_TRUE(operation->isFinished());
        EXPECT_EQ(completions, 1);
        // The operation lets go of its completion block after running it, so the block cannot run
        // again and its captures are no longer held.
        EXPECT_FALSE(operation->completionBlock());
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(finishes, 1);
        EXPECT_EQ(int(progress.size()), c.chunks);
        // A null body marks the failure row, where an error with the stubbed code is expected and
        // there is no response string at all, as opposed to an empty one.
        if (c.body) {
            EXPECT_FALSE(operation->error());
            std::string body(c.body);
            EXPECT_EQ(operation->responseData().bytes(), Value::Bytes(body.begin(), body.end()));
            EXPECT_EQ(operation->totalBytesRead(), int64_t(body.size()));
            EXPECT_EQ(progress.back(), int64_t(body.size()));
            EXPECT_EQ(operation->responseStringEncoding(), c.encoding);
            EXPECT_EQ(operation->responseString(), std::optional<std::string>(c.text));
        } else {
            // This has to be an ASSERT because the next line dereferences the error.
            ASSERT_TRUE(operation->error());
            EXPECT_EQ(operation->error()->code(), c.errorCode);
            EXPECT_FALSE(operation->responseString());
        }
    }
}

// Covers the two kinds of challenge separately: server trust, which the operation's security
// policy decides, and a password login, which its credential answers.
TEST_F(VNURLConnectionOperationTest, AnswersChallengesWithItsPolicyAndCredential)
{
    TestCertificates certificates;
    LoopbackServer secure(certificates.selfSigned());
    struct Case {
        const char* name;
        // By the case names, mode 2 goes with a pinned certificate and mode 1 with a pinned key.
        // The rows with 0 supply no pin.
        uint32_t mode;
        bool allowInvalid;
        // Points into the certificates object declared above, which therefore has to outlive the
        // table. Null leaves the policy's pinned certificates untouched.
        const TestIdentity* pin;
        int32_t errorCode;
    } cases[] = {
        { "default policy refuses a self-signed server", 0, false, nullptr, NSURLErrorCancelled },
        { "invalid certificates allowed", 0, true, nullptr, 0 },
        { "pinned certificate", 2, false, &certificates.selfSigned(), 0 },
        { "pinned key of another server", 1, true, &certificates.localhost(), NSURLErrorCancelled },
    };
    // The last two rows show that a pin outweighs the flag. Pinning the server's own certificate
    // lets it through although invalid ones are not allowed, while a pin taken from the localhost
    // identity refuses it although they are.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto policy = VNSecurityPolicy::defaultPolicy();
        policy->setSSLPinningMode(c.mode);
        policy->setAllowInvalidCertificates(c.allowInvalid);
        if (c.pin)
            policy->setPinnedCertificates(std::vector<Value::Bytes> { c.pin->certificateDER });
        auto operation = VNURLConnectionOperation::initWithRequest(requestFor(secure.url("/hello")));
        operation->setSecurityPolicy(policy);
        operation->start();
        drainAll();
        ASSERT_TRUE(operation->isFinished());
        // Zero stands for no error, so refused and accepted cases share one comparison. A refusal
        // surfaces as a cancelled load.
        EXPECT_EQ(operation->error() ? operation->error()->code() : 0, c.errorCode);
        EXPECT_EQ(operation->responseString().value_or(""), c.errorCode ? "" : "hello");
    }

    // Other challenges: the credential is offered once; after a failure the load goes on without.
    LoopbackServer plain;
    struct Login {
        const char* password;
        int32_t status;
    } logins[] = { { "secret", 200 }, { "wrong", 401 } };
    for (const auto& login : logins) {
        SCOPED_TRACE(login.password);
        auto operation = VNURLConnectionOperation::initWithRequest(requestFor(plain.url("/basic")));
        // Persistence None keeps the credential out of shared storage, so the login that succeeds
        // cannot answer the challenge for the one with the wrong password.
        operation->setCredential(NSURLCredential::credentialWithUserPasswordPersistence(
            "user", login.password, NSURLCredentialPersistenceNone));
        operation->start();
        drainAll();
        ASSERT_TRUE(operation->isFinished());
        // A rejected login is not a failed load. The 401 arrives as an ordinary response, and
        // error stays empty in both rows.
        EXPECT_FALSE(operation->error());
        auto response = std::dynamic_pointer_cast<NSHTTPURLResponse>(operation->response());
        ASSERT_TRUE(response);
        EXPECT_EQ(response->statusCode(), login.status);
    }
}

// If the output stream cannot take the bytes, the load must end in an error instead of finishing
// with the body lost. Progress and the byte total stay at zero because nothing was written.
TEST_F(VNURLConnectionOperationTest, StreamsThatCannotTakeTheBodyFailTheLoad)
{
    stubs.add(stubSpec("http://stub.invalid/data", "payload"));
    struct Case {
        const char* name;
        // A factory and not a stream, so each stream is created only when its case runs.
        std::function<Ref<NSOutputStream>()> make;
    } cases[] = {
        { "closed by its owner",
            [] {
                auto stream = NSOutputStream::outputStreamToMemory();
                // A stream that was opened and then closed cannot be opened again, so the
                // operation is handed one that no longer accepts data.
                stream->open();
                stream->close();
                return stream;
            } },
        { "file that cannot be created",
            [] { return NSOutputStream::outputStreamToFileAtPathAppend("/nonexistent-dir/body", false); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto operation = VNURLConnectionOperation::initWithRequest(requestFor("http://stub.invalid/data"));
        operation->setOutputStream(c.make());
        int progress = 0;
        operation->setDownloadProgressBlock([&](uint32_t, int64_t, int64_t) { ++progress; });
        operation->start();
        drainAll();
        EXPECT_TRUE(operation->isFinished());
        ASSERT_TRUE(operation->error());
        EXPECT_EQ(progress, 0);
        EXPECT_EQ(operation->totalBytesRead(), 0);
    }
}

// Cancels twice before start and once after it, and expects a single change, a single completion
// and a single finish notification from the whole sequence.
TEST_F(VNURLConnectionOperationTest, CancellingBeforeStartFinishesOnceWithCancelledError)
{
    // The returned stub is kept so that its request count can show that no connection was made.
    auto stub = stubs.add(stubSpec("http://stub.invalid/never", "x"));
    auto operation = VNURLConnectionOperation::initWithRequest(requestFor("http://stub.invalid/never"));
    auto counter = KeyCounter::create();
    operation->addObserver(counter, "isCancelled", 0, nullptr);
    int completions = 0;
    operation->setCompletionBlock([&] { ++completions; });

    operation->cancel();
    operation->cancel();
    drainAll();
    // Starting an operation that is already cancelled must only finish it, without contacting the
    // server.
    operation->start();
    operation->cancel();
    drainAll();

    EXPECT_EQ(counter->counts["isCancelled"], 1);
    auto text = operation->description();
    // Calling rfind with position 0 can match only at the very beginning, so this is a starts-with
    // check. The address after 0x varies and is not compared.
    EXPECT_EQ(text.rfind("<VNURLConnectionOperation: 0x", 0), 0u) << text;
    EXPECT_NE(text.find(", state: isFinished, cancelled: YES request: "), std::string::npos) << text;
    EXPECT_EQ(text.find("Format error"), std::string::npos) << text;
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_TRUE(operation->isFinished());
    ASSERT_TRUE(operation->error());
    EXPECT_EQ(operation->error()->domain(), NSURLErrorDomain);
    EXPECT_EQ(operation->error()->code(), NSURLErrorCancelled);
    // The error names the request's own URL even though no connection existed that could have
    // reported it.
    EXPECT_EQ(operation->error()->userInfo()[NSURLErrorFailingURLErrorKey].objectValue(), operation->request()->URL());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(stub->requestCount(), 0u);
    EXPECT_EQ(finishes, 1);
    operation->removeObserver(counter, "isCancelled");
}

// Walks one operation from ready to paused, executing, paused, executing and finished, then checks
// that a paused one can be cancelled and that a finished one never changes state again.
TEST_F(VNURLConnectionOperationTest, PausesAndResumesThroughTheStateMachine)
{
    ScopedVirtualClock clock;
    auto slow = stubSpec("http://stub.invalid/slow", "slow body");
    // The answer is due five virtual seconds after the request, so the operation stays executing
    // until the clock is advanced.
    slow.delay = 5;
    stubs.add(slow);
    auto operation = VNURLConnectionOperation::initWithRequest(requestFor("http://stub.invalid/slow"));

    // A ready operation only changes state; paused cannot jump to executing.
    operation->pause();
    drainAll();
    EXPECT_TRUE(operation->isPaused());
    // Nothing was running yet, so this pause posts neither notification.
    EXPECT_EQ(finishes, 0);
    EXPECT_EQ(starts, 0);
    // A transition that is not allowed leaves the state as it was. Only resume gets the operation
    // running again.
    operation->setState(VNURLConnectionOperation::VNOperationExecutingState);
    EXPECT_TRUE(operation->isPaused());

    // Resuming starts; pausing the running operation drops its connection and posts "finish".
    operation->resume();
    drainAll();
    EXPECT_TRUE(operation->isExecuting());
    EXPECT_EQ(starts, 1);
    operation->pause();
    drainAll();
    EXPECT_TRUE(operation->isPaused());
    EXPECT_EQ(finishes, 1);
    // Ten seconds pass the five-second delay. Had the paused operation kept its connection, the
    // response would have arrived by now.
    clock.advance(10);
    drainAll();
    EXPECT_TRUE(operation->isPaused());
    EXPECT_FALSE(operation->response());

    // Resuming sends a new request with its own five-second delay, which the next advance of ten
    // covers.
    operation->resume();
    drainAll();
    clock.advance(10);
    drainAll();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(operation->responseString(), std::optional<std::string>("slow body"));
    // One finish came from pausing the running operation and one from the real end, so resumed
    // loads post more than one.
    EXPECT_EQ(finishes, 2);

    // Cancelling a paused operation finishes it.
    auto paused = VNURLConnectionOperation::initWithRequest(requestFor("http://stub.invalid/slow"));
    paused->start();
    drainAll();
    paused->pause();
    // Cancelled straight after the pause with no drain between, so no connection remains that
    // could deliver the cancelled error.
    paused->cancel();
    drainAll();
    EXPECT_TRUE(paused->isFinished());
    ASSERT_TRUE(paused->error());
    EXPECT_EQ(paused->error()->code(), NSURLErrorCancelled);

    // Finished is final.
    for (int32_t state : { -1, 1, 2 }) {
        operation->setState(state);
        EXPECT_TRUE(operation->isFinished());
    }
    operation->pause();
    operation->resume();
    EXPECT_TRUE(operation->isFinished());
}

// A background task lasts from the moment a handler is set until it expires or its operation is
// destroyed, and it is counted by the application. The operations here are never started, so their
// URL needs no stub.
TEST_F(VNURLConnectionOperationTest, BackgroundTasksCancelOnExpiryAndEndWithTheOperation)
{
    auto application = UIApplication::sharedApplication();
    // The count covers the whole application, so the checks are relative to this value and not to
    // zero.
    size_t before = application->activeBackgroundTaskCount();
    auto operation = VNURLConnectionOperation::initWithRequest(requestFor("http://stub.invalid/bg"));
    int expirations = 0;
    operation->setShouldExecuteAsBackgroundTaskWithExpirationHandler([&] { ++expirations; });
    uint32_t task = operation->backgroundTaskIdentifier();
    EXPECT_NE(task, 0u);
    // A second call keeps the task already begun: the identifier is the same and the count rises
    // by one, not two. The first handler stays as well, since it is the one that runs on expiry.
    operation->setShouldExecuteAsBackgroundTaskWithExpirationHandler(nullptr);
    EXPECT_EQ(operation->backgroundTaskIdentifier(), task);
    EXPECT_EQ(application->activeBackgroundTaskCount(), before + 1);

    // Expiry runs the handler, cancels the operation and ends the task, after which the identifier
    // is back to 0.
    UIApplicationHost::expireBackgroundTasks();
    drainAll();
    EXPECT_EQ(expirations, 1);
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_TRUE(operation->isFinished());
    EXPECT_EQ(operation->backgroundTaskIdentifier(), 0u);
    EXPECT_EQ(application->activeBackgroundTaskCount(), before);

    // A task still recorded when the operation goes away is ended then.
    auto other = VNURLConnectionOperation::initWithRequest(requestFor("http://stub.invalid/bg"));
    other->setShouldExecuteAsBackgroundTaskWithExpirationHandler(nullptr);
    EXPECT_EQ(application->activeBackgroundTaskCount(), before + 1);
    // This drops the last reference, so the destructor has to end the task. No drain is needed
    // before the count falls.
    other = nullptr;
    EXPECT_EQ(application->activeBackgroundTaskCount(), before);
}

// A batch is the given operations plus one more that depends on all of them, which is how its
// block gets to run last.
TEST_F(VNURLConnectionOperationTest, BatchesRunTheirBlockAfterEveryCompletion)
{
    auto any = stubSpec("http://stub.invalid/", "b");
    // With prefix matching this single stub answers /0, /1 and /2.
    any.matchPrefix = true;
    stubs.add(any);
    std::vector<Ref<VNURLConnectionOperation>> operations;
    std::vector<std::string> events;
    for (int i = 0; i < 3; ++i) {
        auto operation
            = VNURLConnectionOperation::initWithRequest(requestFor("http://stub.invalid/" + std::to_string(i)));
        // The index is captured by value because the loop changes it. The events list is shared by
        // reference and must outlive the queue's work.
        operation->setCompletionBlock([&events, i] { events.push_back("done " + std::to_string(i)); });
        operations.push_back(operation);
    }
    std::vector<std::pair<uint32_t, uint32_t>> progress;
    size_t completedWith = 0;
    auto batch = VNURLConnectionOperation::batchOfRequestOperations(
        operations, [&](uint32_t finished, uint32_t total) { progress.emplace_back(finished, total); },
        [&](const std::vector<Ref<VNURLConnectionOperation>>& done) {
            events.push_back("batch");
            completedWith = done.size();
        });
    ASSERT_EQ(batch.size(), 4u);
    EXPECT_EQ(batch.back()->dependencies().size(), 3u);
    auto queue = NSOperationQueue::init();
    // With false the call returns at once, and drainAll then lets the queue and the callbacks run
    // to the end.
    queue->addOperationsWaitUntilFinished(batch, false);
    drainAll();

    ASSERT_EQ(events.size(), 4u);
    // Only the last entry is fixed. The three "done" entries may come in any order.
    EXPECT_EQ(events.back(), "batch");
    EXPECT_EQ(completedWith, 3u);
    ASSERT_EQ(progress.size(), 3u);
    // The finished count may differ from run to run in the earlier calls, depending on how many
    // operations are done by then, so just its lower bound is checked. The last call must report 3
    // of 3.
    for (const auto& [finished, total] : progress) {
        EXPECT_EQ(total, 3u);
        EXPECT_GE(finished, 1u);
    }
    EXPECT_EQ(progress.back().first, 3u);

    // An empty batch is one operation that completes with nothing.
    std::optional<size_t> emptyCount;
    auto empty = VNURLConnectionOperation::batchOfRequestOperations(
        {}, nullptr, [&](const std::vector<Ref<VNURLConnectionOperation>>& done) { emptyCount = done.size(); });
    ASSERT_EQ(empty.size(), 1u);
    queue->addOperation(empty[0]);
    drainAll();
    EXPECT_EQ(emptyCount, std::optional<size_t>(0));
}

} // namespace
