/*
 * Drives the request manager through URL building, the HTTP verbs, multipart bodies, certificate
 * pinning, failures, reachability and copying. Tests that send something start it through a
 * manager, call drainAll() and then compare what the server side recorded or what the blocks
 * received. The blocks write to locals by reference, so the drain has to come before the checks
 * and before those locals die. Stubs answer the invented host, while loopback addresses pass
 * through to the real loader for the tests with a server. Other tests only inspect a manager or an
 * operation.
 */
#include "networking/VNHTTPRequestOperationManager.h"

#include "foundation/NSError.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSString.h"
#include "foundation/NSThread.h"
#include "net/NSURL.h"
#include "net/NSURLCredential.h"
#include "net/NSURLError.h"
#include "net/NSURLRequest.h"
#include "networking/VNHTTPResponseSerializer.h"
#include "networking/VNJSONResponseSerializer.h"
#include "networking/VNMultipartFormData.h"
#include "networking/VNNetworkReachabilityManager.h"
#include "networking/VNSecurityPolicy.h"
#include "networking/tests/StubbedNetworkTestSupport.h"
#include "sysconfig/SCNetworkReachability.h"
#include "testing/Drain.h"
#include "testing/LoopbackServer.h"
#include "testing/TestCertificates.h"
#include "testing/URLStubs.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a new fixture and with it new stubs, so request counts start at zero.
class VNHTTPRequestOperationManagerTest : public ReachableNetworkTest {
protected:
    // Some tests talk to a loopback server of their own beside the stubs.
    URLStubs stubs { URLStubs::Unmatched::LoopbackToLoader };
};

TEST_F(VNHTTPRequestOperationManagerTest, BaseURLGetsAFinalSlashSoRelativeStringsResolveBelowIt)
{
    // A base without a path stays as it is, because "items" resolves below the host anyway. "../c"
    // climbs from "/a/b/" to "/a/c", and a string with a leading slash drops the base path
    // altogether, so "/root" ignores "v1".
    struct Case {
        const char* base; // nullptr: no base URL
        const char* expectedBase;
        const char* relative;
        const char* resolved;
    } cases[] = {
        { "http://stub.invalid/v1", "http://stub.invalid/v1/", "items?x=1", "http://stub.invalid/v1/items?x=1" },
        { "http://stub.invalid/v1/", "http://stub.invalid/v1/", "items", "http://stub.invalid/v1/items" },
        { "http://stub.invalid/a/b", "http://stub.invalid/a/b/", "../c", "http://stub.invalid/a/c" },
        { "http://stub.invalid", "http://stub.invalid", "items", "http://stub.invalid/items" },
        { "http://stub.invalid/v1", "http://stub.invalid/v1/", "/root", "http://stub.invalid/root" },
        { nullptr, nullptr, "http://stub.invalid/full", "http://stub.invalid/full" },
    };
    // One stub serves all the rows although their paths differ: its URL matches as a prefix.
    auto stub = stubs.add(jsonStub("http://stub.invalid/", "{}"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        auto manager = VNHTTPRequestOperationManager::initWithBaseURL(c.base ? NSURL::URLWithString(c.base) : nullptr);
        if (c.expectedBase) {
            ASSERT_TRUE(manager->baseURL());
            EXPECT_EQ(manager->baseURL()->absoluteString(), c.expectedBase);
        } else {
            EXPECT_FALSE(manager->baseURL());
        }
        auto operation = manager->GETParametersSuccessFailure(c.relative, Value(), nullptr, nullptr);
        // Stops here if no URL was built, since the next line reads through it.
        ASSERT_TRUE(operation->request()->URL());
        EXPECT_EQ(operation->request()->URL()->absoluteString(), c.resolved);
        drainAll();
        // The call both makes and queues the operation; draining is enough to finish it.
        EXPECT_TRUE(operation->isFinished());
    }
    // One request for each row, so none was lost, repeated or sent to a URL outside the stub.
    EXPECT_EQ(stub->requestCount(), std::size(cases));
}

TEST_F(VNHTTPRequestOperationManagerTest, EachVerbSendsItsMethodAndParametersAndDeliversOnTheMainQueue)
{
    auto stub = stubs.add(jsonStub("http://stub.invalid/api/", "{\"ok\":true}"));
    auto manager = VNHTTPRequestOperationManager::initWithBaseURL(NSURL::URLWithString("http://stub.invalid/api"));
    // Written as b, a but expected as "a=x%20y&b=2": the pairs are sorted by key, and the space
    // becomes %20, not a plus sign.
    const Value parameters = Value::dictionary({ { "b", "2" }, { "a", "x y" } });
    using Manager = VNHTTPRequestOperationManager;
    using Verb = Ref<VNHTTPRequestOperation> (Manager::*)(
        const std::string&, const Value&, Manager::SuccessBlock, Manager::FailureBlock);
    // GET, HEAD and DELETE carry the parameters in the query and send no body. POST, PUT and PATCH
    // leave the URL alone and send the same string as the body.
    struct Case {
        const char* method;
        Verb verb; // nullptr: HEAD, whose success block takes the operation only
        const char* url;
        const char* body;
    } cases[] = {
        { "GET", &Manager::GETParametersSuccessFailure, "http://stub.invalid/api/r?a=x%20y&b=2", "" },
        { "HEAD", nullptr, "http://stub.invalid/api/r?a=x%20y&b=2", "" },
        { "POST", &Manager::POSTParametersSuccessFailure, "http://stub.invalid/api/r", "a=x%20y&b=2" },
        { "PUT", &Manager::PUTParametersSuccessFailure, "http://stub.invalid/api/r", "a=x%20y&b=2" },
        { "PATCH", &Manager::PATCHParametersSuccessFailure, "http://stub.invalid/api/r", "a=x%20y&b=2" },
        { "DELETE", &Manager::DELETEParametersSuccessFailure, "http://stub.invalid/api/r?a=x%20y&b=2", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        // The stub is shared by the rows, so a row is judged by the increase and not by the total.
        size_t before = stub->requestCount();
        std::vector<std::string> delivered;
        // Declared before the blocks, which capture it by reference and compare it with the
        // operation they are given. That works because they run during the drain, after the call
        // has returned and filled it in.
        Ref<VNHTTPRequestOperation> operation;
        auto failure = [&](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>& error) {
            delivered.push_back("failure " + std::to_string(error ? error->code() : 0));
        };
        if (c.verb) {
            operation = (manager.get()->*c.verb)(
                "r", parameters,
                [&](const Ref<VNHTTPRequestOperation>& op, const Value& object) {
                    EXPECT_TRUE(NSThread::isMainThread());
                    EXPECT_EQ(op, operation);
                    delivered.push_back("success " + object.description());
                },
                failure);
        } else {
            operation = manager->HEADParametersSuccessFailure(
                "r", parameters,
                [&](const Ref<VNHTTPRequestOperation>& op) {
                    EXPECT_TRUE(NSThread::isMainThread());
                    EXPECT_EQ(op, operation);
                    delivered.push_back("success");
                },
                failure);
        }
        drainAll();
        // Makes sure that the last record belongs to this row before it is examined.
        ASSERT_EQ(stub->requestCount(), before + 1);
        auto record = stub->requests().back();
        EXPECT_EQ(record.method, c.method);
        EXPECT_EQ(record.url, c.url);
        EXPECT_EQ(bodyText(record), c.body);
        // The manager's response serializer is the JSON one; HEAD never gets an object.
        std::string expected = c.verb ? "success {\n    ok = 1;\n}" : "success";
        // Comparing the whole list also rules out a second delivery, or a failure beside the
        // success.
        EXPECT_EQ(delivered, std::vector<std::string> { expected });
    }
}

// Sends through a real socket instead of a stub, so the request has to survive being written and
// parsed as HTTP.
TEST_F(VNHTTPRequestOperationManagerTest, TalksToALoopbackServer)
{
    LoopbackServer server;
    auto manager = VNHTTPRequestOperationManager::initWithBaseURL(NSURL::URLWithString(server.baseURL()));
    Value answer;
    // The server's "echo" path answers with a dictionary that describes the request it got. The
    // body "k=v" in it shows that the parameters travelled form-encoded.
    manager->POSTParametersSuccessFailure(
        "echo", Value::dictionary({ { "k", "v" } }),
        [&](const Ref<VNHTTPRequestOperation>&, const Value& object) { answer = object; }, nullptr);
    drainAll();
    // The lookups below need a dictionary; a failed request leaves the answer nil and stops the
    // test here.
    ASSERT_TRUE(answer.isDictionary());
    EXPECT_EQ(answer["method"].description(), "POST");
    EXPECT_EQ(answer["path"].description(), "/echo");
    EXPECT_EQ(answer["body"].description(), "k=v");
}

// It is not enough that the pinned certificate turns up somewhere in the chain: the server's own
// leaf has to verify through it. The two rows with an appended pin have a leaf made with other
// keys, so no path leads from that leaf to the pin.
TEST_F(VNHTTPRequestOperationManagerTest, PinnedModesAcceptOnlyAChainThatValidatesThroughThePin)
{
    TestCertificates pinned;
    TestCertificates attacker; // fresh keys, same names
    // The identity and the chain are what the server presents, while the pin is what the client is
    // told to trust. The pointers refer into the two certificate sets above, which have to outlive
    // the table.
    struct Server {
        const char* name;
        const TestIdentity* identity;
        std::string chain;
        const TestIdentity* pin;
        // The expired leaf and the one for another host are properly issued by the pinned
        // authority. They are refused for their date and their name, so a matching pin does not
        // replace the ordinary checks.
        bool valid; // accepted without allowInvalidCertificates
    } servers[] = {
        { "leaf issued by the pinned authority", &pinned.localhost(), pinned.authority().certificatePEM,
            &pinned.authority(), true },
        { "the pinned leaf itself", &pinned.localhost(), pinned.authority().certificatePEM, &pinned.localhost(), true },
        { "attacker chain with the pinned authority appended", &attacker.localhost(),
            attacker.authority().certificatePEM + pinned.authority().certificatePEM, &pinned.authority(), false },
        { "attacker leaf with the pinned leaf appended", &attacker.localhost(), pinned.localhost().certificatePEM,
            &pinned.localhost(), false },
        { "expired leaf issued by the pinned authority", &pinned.expired(), pinned.authority().certificatePEM,
            &pinned.authority(), false },
        { "leaf for another host issued by the pinned authority", &pinned.wrongHost(),
            pinned.authority().certificatePEM, &pinned.authority(), false },
    };
    for (const auto& server : servers) {
        // One server handles the four combinations of mode and allowInvalid for its row, which
        // makes 24 combinations over the six rows.
        LoopbackServer secure(*server.identity, server.chain);
        for (uint32_t mode :
            { VNSecurityPolicy::VNSSLPinningModePublicKey, VNSecurityPolicy::VNSSLPinningModeCertificate }) {
            for (bool allowInvalid : { false, true }) {
                SCOPED_TRACE(std::string(server.name) + ", mode " + std::to_string(mode)
                    + (allowInvalid ? ", invalid allowed" : ""));
                // A new manager for each combination keeps the policy of one from reaching the
                // next.
                auto manager = VNHTTPRequestOperationManager::initWithBaseURL(NSURL::URLWithString(secure.baseURL()));
                // With the plain serializer the result does not depend on the answer being JSON,
                // which leaves trust as the thing measured.
                manager->setResponseSerializer(VNHTTPResponseSerializer::serializer());
                auto policy = VNSecurityPolicy::policyWithPinningMode(mode);
                policy->setAllowInvalidCertificates(allowInvalid);
                // The pin is given as DER bytes, while the server's chain is PEM text; both come
                // from the same generated certificates.
                policy->setPinnedCertificates(std::vector<Value::Bytes> { server.pin->certificateDER });
                manager->setSecurityPolicy(policy);
                bool succeeded = false;
                int32_t failure = 0;
                // A connection the loopback server drops under a heavily loaded machine says
                // nothing about trust: such a load is made again, once.
                for (int attempt = 0; attempt < 2; ++attempt) {
                    // Both results are cleared for each attempt, so a lost first connection leaves
                    // no trace in the checks.
                    succeeded = false;
                    failure = 0;
                    manager->GETParametersSuccessFailure(
                        "hello", Value(), [&](const Ref<VNHTTPRequestOperation>&, const Value&) { succeeded = true; },
                        [&](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>& error) {
                            failure = error->code();
                        });
                    drainAll();
                    // Success leaves the code at 0 and a refused certificate gives another code,
                    // so both end the loop at once. Only a lost connection leads to the second
                    // attempt.
                    if (failure != NSURLErrorNetworkConnectionLost)
                        break;
                }
                // Allowing invalid certificates overrides every reason for refusal in the table.
                // The expired leaf, for example, is refused with false and accepted with true, in
                // both modes.
                bool expected = server.valid || allowInvalid;
                EXPECT_EQ(succeeded, expected);
                // A refused server shows up as a cancelled load, not as a certificate error, so
                // callers see NSURLErrorCancelled without having cancelled anything.
                EXPECT_EQ(failure, expected ? 0 : NSURLErrorCancelled);
            }
        }
    }
}

// The plain parameters and the part added by the block must end up in one body, each as a part of
// its own.
TEST_F(VNHTTPRequestOperationManagerTest, MultipartPostStreamsTheFormBuiltByTheBlock)
{
    auto stub = stubs.add(jsonStub("http://stub.invalid/upload", "[]"));
    // There is no base URL here, so the request below has to give its full address.
    auto manager = VNHTTPRequestOperationManager::manager();
    std::vector<std::string> delivered;
    manager->POSTParametersConstructingBodyWithBlockSuccessFailure(
        "http://stub.invalid/upload", Value::dictionary({ { "name", "value" } }),
        [](const Ref<VNMultipartFormData>& form) {
            // This form of append takes only data and a name, so the part has neither a file name
            // nor a content type: the blank line follows directly after its disposition.
            form->appendPartWithFormDataName(Value::data({ 'p', 'n', 'g' }), "file");
        },
        [&](const Ref<VNHTTPRequestOperation>&, const Value& object) { delivered.push_back(object.description()); },
        [&](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>& error) {
            delivered.push_back("failure " + std::to_string(error->code()));
        });
    drainAll();
    ASSERT_EQ(stub->requestCount(), 1u);
    auto record = stub->requests()[0];
    EXPECT_EQ(record.method, "POST");
    // The boundary is compared literally, so this line depends on a fixed boundary string and
    // breaks if that string changes.
    EXPECT_EQ(record.header("Content-Type"),
        std::optional<std::string>("multipart/form-data; boundary=Boundary+0xAbCdEfGbOuNdArY"));
    std::string body = bodyText(record);
    // The parts are searched for one by one, which leaves their order and the boundary lines
    // between them unchecked. Each has a header, an empty line, the value and a closing line
    // break.
    EXPECT_NE(body.find("Content-Disposition: form-data; name=\"name\"\r\n\r\nvalue\r\n"), std::string::npos);
    EXPECT_NE(body.find("Content-Disposition: form-data; name=\"file\"\r\n\r\npng\r\n"), std::string::npos);
    // The stub's "[]" arrives parsed, as the description of an empty array.
    EXPECT_EQ(delivered, std::vector<std::string> { "(\n)" });
}

TEST_F(VNHTTPRequestOperationManagerTest, OperationsCarryTheManagersSettingsAndAreNotQueuedByTheFactory)
{
    auto manager = VNHTTPRequestOperationManager::manager();
    auto request = NSURLRequest::requestWithURL(NSURL::URLWithString("http://stub.invalid/x"));

    // The factory only builds the operation. Both blocks may be null.
    auto plain = manager->HTTPRequestOperationWithRequestSuccessFailure(request, nullptr, nullptr);
    EXPECT_EQ(plain->responseSerializer(), manager->responseSerializer()); // the same object
    EXPECT_FALSE(plain->shouldUseCredentialStorage());
    EXPECT_FALSE(plain->credential());
    EXPECT_EQ(plain->securityPolicy(), manager->securityPolicy());
    EXPECT_TRUE(plain->isReady());
    // The operation is ready but in no queue, so it does nothing until the caller queues, starts
    // or cancels it.
    EXPECT_EQ(manager->operationQueue()->operationCount(), 0u);

    auto credential
        = NSURLCredential::credentialWithUserPasswordPersistence("user", "secret", NSURLCredentialPersistenceNone);
    auto policy = VNSecurityPolicy::policyWithPinningMode(VNSecurityPolicy::VNSSLPinningModeCertificate);
    // These settings are made after the first operation was built, and the next one built has to
    // pick them up.
    manager->setShouldUseCredentialStorage(true);
    manager->setCredential(credential);
    manager->setSecurityPolicy(policy);
    auto configured = manager->HTTPRequestOperationWithRequestSuccessFailure(request, nullptr, nullptr);
    EXPECT_TRUE(configured->shouldUseCredentialStorage());
    // The same credential object is expected, not an equal one.
    EXPECT_EQ(configured->credential(), credential);
    EXPECT_EQ(configured->securityPolicy(), policy);

    // Each completion block holds its operation until it has run: let both finish.
    plain->cancel();
    configured->cancel();
    drainAll();
}

TEST_F(VNHTTPRequestOperationManagerTest, FailuresReachTheFailureBlock)
{
    // The body is valid JSON with a JSON content type, so the 404 status alone makes this request
    // fail.
    URLStubSpec missing;
    missing.url = "http://stub.invalid/missing";
    missing.statusCode = 404;
    missing.headers = { { "Content-Type", "application/json" } };
    missing.body = "{\"error\":\"gone\"}";
    stubs.add(missing);
    auto manager = VNHTTPRequestOperationManager::manager();
    // The first row fails after an answer, the second before anything is sent. Both have to arrive
    // by the same route, the failure block.
    struct Case {
        const char* url;
        int32_t code;
    } cases[] = {
        { "http://stub.invalid/missing", NSURLErrorBadServerResponse },
        { "not a url", NSURLErrorBadURL }, // no request URL: fails instead of crashing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::vector<int32_t> failures;
        int successes = 0;
        auto operation = manager->GETParametersSuccessFailure(
            c.url, Value(), [&](const Ref<VNHTTPRequestOperation>&, const Value&) { ++successes; },
            [&](const Ref<VNHTTPRequestOperation>&, const Ref<NSError>& error) { failures.push_back(error->code()); });
        drainAll();
        EXPECT_EQ(successes, 0);
        // Exactly one code is expected, so a failure reported twice would fail here too.
        EXPECT_EQ(failures, std::vector<int32_t> { c.code });
        // Holds for the request without a URL as well: an operation that never finished would keep
        // its place in the queue.
        EXPECT_TRUE(operation->isFinished());
    }
}

TEST_F(VNHTTPRequestOperationManagerTest, ReachabilityFollowsTheBaseURLsHost)
{
    auto shared = VNNetworkReachabilityManager::sharedManager();
    auto noBase = VNHTTPRequestOperationManager::manager();
    // With no base URL there is no host to watch, so the manager falls back on the shared monitor.
    EXPECT_EQ(noBase->reachabilityManager(), shared);

    auto hosted = VNHTTPRequestOperationManager::initWithBaseURL(NSURL::URLWithString("http://stub.invalid/v1"));
    ASSERT_TRUE(hosted->reachabilityManager());
    EXPECT_NE(hosted->reachabilityManager(), shared);
    // The first status is delivered asynchronously and can't be read before the drain.
    drainAll();
    // Monitoring started at once: the first status has arrived.
    EXPECT_EQ(hosted->reachabilityManager()->networkReachabilityStatus(), VNNetworkReachabilityStatusReachableViaWiFi);
}

TEST_F(VNHTTPRequestOperationManagerTest, ACopyHasItsOwnQueueMonitorAndSerializers)
{
    auto manager = VNHTTPRequestOperationManager::initWithBaseURL(NSURL::URLWithString("http://stub.invalid/v1"));
    // Set to a value other than the default, so the check on the copy can tell a carried-over flag
    // from a fresh one: the copy is expected to have false.
    manager->setShouldUseCredentialStorage(true);
    manager->requestSerializer()->setValueForHTTPHeaderField("one", "X-Test");
    auto copy = manager->copy();
    // The base already ends in a slash, and copying must not add another.
    EXPECT_EQ(copy->baseURL()->absoluteString(), "http://stub.invalid/v1/");
    EXPECT_NE(copy->operationQueue(), manager->operationQueue());
    EXPECT_NE(copy->reachabilityManager(), manager->reachabilityManager());
    EXPECT_NE(copy->requestSerializer(), manager->requestSerializer());
    EXPECT_NE(copy->responseSerializer(), manager->responseSerializer());
    EXPECT_TRUE(copy->responseSerializer()->isKindOfClass(VNJSONResponseSerializer::classObject()));
    EXPECT_FALSE(copy->shouldUseCredentialStorage());
    // Both sides are read after this change. If the two shared a serializer, the original would
    // now answer "two" instead of "one".
    copy->requestSerializer()->setValueForHTTPHeaderField("two", "X-Test");
    EXPECT_EQ(manager->requestSerializer()->HTTPRequestHeaders()["X-Test"].description(), "one");
    EXPECT_EQ(copy->requestSerializer()->HTTPRequestHeaders()["X-Test"].description(), "two");
}

TEST_F(VNHTTPRequestOperationManagerTest, DescribesItsBaseURLAndQueue)
{
    auto manager = VNHTTPRequestOperationManager::initWithBaseURL(NSURL::URLWithString("http://stub.invalid/v1"));
    // The address and the queue's description differ from run to run, so the expected text is put
    // together from the live objects.
    auto expected = NSString::stringWithFormat("<VNHTTPRequestOperationManager: %p, baseURL: http://stub.invalid/v1/, "
                                               "operationQueue: %@>",
        static_cast<const void*>(manager.get()), manager->operationQueue());
    EXPECT_EQ(manager->description(), expected);
    // Only the base URL part is looked for, since the rest varies; a manager without one prints
    // "(null)".
    EXPECT_NE(VNHTTPRequestOperationManager::manager()->description().find("baseURL: (null),"), std::string::npos);
}

} // namespace
