/*
 * Checks how the kit's HTTP client turns parameters into requests and how its queue runs them. The
 * first tests build requests without sending them and take the result apart again: multipart
 * bodies through readMultipart(), query strings through a small decoder kept here, so that the
 * client's own encoding is not used to check itself. The last two send requests to stubbed URLs
 * and step time by hand, which makes the order of completions, failures and cancellations
 * repeatable. Stubs are added before the first request that needs them.
 */
#include "sdk/HBRHarborAppClient.h"
#include "sdk/tests/HarborTestSupport.h"

#include "foundation/Dispatch.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSThread.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSURL.h"
#include "net/NSURLError.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

class HBRHarborAppClientTest : public HarborTest {
protected:
    Ref<HBRHarborAppClient> m_client = HBRHarborAppClient::initWithBaseURL(NSURL::URLWithString("https://kit.test/"));
};

std::string bodyOf(const Ref<NSURLRequest>& request)
{
    const auto& bytes = request->HTTPBody().bytes();
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(HBRHarborAppClientTest, BuildsGetAndMultipartRequests)
{
    Value parameters = Value::dictionary({ { "a", "1" }, { "b", "x y" } });
    Value plain = Value::dictionary({ { "a", "1" }, { "b", "2" } });
    EXPECT_EQ(m_client->requestWithMethodPathParameters("GET", std::string("api/list"), plain)->URL()->absoluteString(),
        "https://kit.test/api/list?a=1&b=2");
    // A path that already holds a "?" gets its parameters joined on with "&" instead of a second
    // "?".
    EXPECT_EQ(
        m_client->requestWithMethodPathParameters("GET", std::string("api/list?x=0"), plain)->URL()->absoluteString(),
        "https://kit.test/api/list%3Fx=0&a=1&b=2");
    auto post = m_client->requestWithMethodPathParameters("POST", std::string("api/post"), parameters);
    std::string contentType = post->valueForHTTPHeaderField("Content-type").value_or("");
    ASSERT_EQ(contentType.rfind("multipart/form-data; boundary=", 0), 0u);
    // The prefix checked just before is 30 characters long, so the rest of the header is the
    // boundary. It is read from the request because it is not known beforehand.
    std::string boundary = contentType.substr(30);
    // Each field is a boundary line, two header lines, a blank line and the value; the last
    // boundary carries a closing "--". The value "x y" goes in as it is, whereas the query string
    // at the end of this test writes its blank as %20.
    EXPECT_EQ(bodyOf(post),
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"a\";\r\nContent-Type: text\r\n\r\n1\r\n--"
            + boundary + "\r\nContent-Disposition: form-data; name=\"b\";\r\nContent-Type: text\r\n\r\nx y\r\n--"
            + boundary + "--\r\n");
    // A value holding a boundary line of the old fixed boundary stays one field.
    const std::string hostile = "1\r\n------FOO--\r\n";
    auto forged = m_client->requestWithMethodPathParameters(
        "POST", std::string("api/post"), Value::dictionary({ { "a", hostile }, { "b", "2" } }));
    // Parsed with the boundary the request itself announces. Two fields and unchanged content show
    // that the dashes inside the value did not end its part.
    auto fields = readMultipart(forged->valueForHTTPHeaderField("Content-type").value_or(""), bodyOf(forged));
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->size(), 2u);
    EXPECT_EQ((*fields)[0].content, hostile);
    // With nil parameters a POST has neither a content type nor a body, so no empty multipart
    // envelope is sent.
    auto bare = m_client->requestWithMethodPathParameters("POST", std::string("api/post"), Value());
    EXPECT_FALSE(bare->valueForHTTPHeaderField("Content-type"));
    EXPECT_TRUE(bodyOf(bare).empty());
    EXPECT_EQ(HBRHarborAppClient::queryStringFromParametersWithEncoding(parameters), "a=1&b=x%20y");
}

// Part names holding a quote or a line break are escaped as a form escapes them (%22, %0D, %0A):
// each part keeps its two header lines, and its name reads back as sent once unescaped. The
// feedback manager's parts are made by the same operation.
TEST_F(HBRHarborAppClientTest, MultipartPartNamesAreEscaped)
{
    // On the left is the name as passed in, on the right as it must stand in the part's header.
    // Quotes and line breaks are replaced; a percent sign is left alone, as "100% sure" shows.
    const std::pair<std::string, std::string> cases[] = {
        { "plain", "plain" },
        { "a\"; filename=\"x.txt", "a%22; filename=%22x.txt" },
        { "b\r\nContent-Type: text/html", "b%0D%0AContent-Type: text/html" },
        { "c\nX-Injected: 1", "c%0AX-Injected: 1" },
        { "100% sure", "100% sure" },
    };
    for (const auto& [name, written] : cases) {
        SCOPED_TRACE(name);
        // The second field "z" shows that whatever follows the escaped name is still read as a
        // part of its own.
        auto post = m_client->requestWithMethodPathParameters(
            "POST", std::string("api/post"), Value::dictionary({ { name, "value" }, { "z", "last" } }));
        std::string contentType = post->valueForHTTPHeaderField("Content-type").value_or("");
        auto fields = readMultipart(contentType, bodyOf(post));
        ASSERT_TRUE(fields) << bodyOf(post);
        ASSERT_EQ(fields->size(), 2u) << bodyOf(post);
        EXPECT_EQ((*fields)[0].name, written);
        EXPECT_EQ((*fields)[0].content, "value");
        EXPECT_EQ((*fields)[1].name, "z");
        // Skips the 9 characters of "boundary=". The static builder then gets this request's
        // boundary and must give exactly one part, without the closing boundary.
        std::string boundary = contentType.substr(contentType.find("boundary=") + 9);
        EXPECT_EQ(HBRHarborAppClient::dataWithPostValueForKeyBoundary("value", name, boundary),
            "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + written
                + "\";\r\nContent-Type: text\r\n\r\nvalue\r\n");
    }
}

// Percent escapes of a query's key or value, read back apart from the kit: nullopt for a "%"
// not followed by two hex digits.
std::optional<std::string> unescaped(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: in "a%4" the "%" is at 1 and the size is 3, so 1 +
        // 2 >= 3 ends the decoding before anything past the end is read. The casts keep bytes
        // above 127 from reaching isxdigit as negative numbers, which it does not accept.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            || !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        // For "%2F" the digits "2F" read in base 16 give 47, the slash. A character of several
        // bytes comes back one byte at a time, and the index then skips the two digits.
        out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// Keys and values holding the query's own delimiters, spaces, percent signs and other bytes
// arrive as sent: each pair stays one pair, and the URL is made at all.
TEST_F(HBRHarborAppClientTest, GetParametersArriveAsSent)
{
    // Left unescaped, "&" would add a pair, "=" in a key would move the split, and "#" would cut
    // the query off as a fragment. The decoder leaves "+" as it is, so a blank sent as "+" would
    // show up as a difference. "100%25 %zz" holds one valid and one invalid escape, and both must
    // arrive as plain text.
    const std::pair<std::string, std::string> cases[] = {
        { "a", "1&admin=1" },
        { "k=v", "x=y" },
        { "q", "what? #fragment" },
        { "plus+key", "1+1 = 2" },
        { "p", "100%25 %zz" },
        { "city", "S\xc3\xa3o Paulo/Brazil" },
        { "empty", "" },
    };
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key + " = " + value);
        auto request = m_client->requestWithMethodPathParameters(
            "GET", std::string("api/list"), Value::dictionary({ { key, value }, { "z", "last" } }));
        ASSERT_TRUE(request->URL());
        std::string url = request->URL()->absoluteString();
        ASSERT_EQ(url.rfind("https://kit.test/api/list?", 0), 0u) << url;
        EXPECT_EQ(url.find('#'), std::string::npos) << url;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string query = url.substr(url.find('?') + 1);
        // Splits at "&", with min() turning "not found" into the end of the query. For
        // "k=1&z=last", 10 characters long, the pieces are 0 to 3 and 4 to 10; start then becomes
        // 11 and the loop ends. Because of "<=", an empty piece after a trailing "&" is still seen
        // and fails the "=" check.
        for (size_t start = 0; start <= query.size();) {
            size_t end = std::min(query.find('&', start), query.size());
            std::string pair = query.substr(start, end - start);
            size_t equals = pair.find('=');
            ASSERT_NE(equals, std::string::npos) << pair;
            auto name = unescaped(pair.substr(0, equals));
            auto content = unescaped(pair.substr(equals + 1));
            ASSERT_TRUE(name && content) << pair;
            pairs.emplace_back(*name, *content);
            start = end + 1;
        }
        // Both lists are sorted because only the pairs matter here, not the order in which the
        // dictionary's entries were written.
        std::vector<std::pair<std::string, std::string>> sent { { key, value }, { "z", "last" } };
        std::sort(pairs.begin(), pairs.end());
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(pairs, sent) << url;
    }
}

TEST_F(HBRHarborAppClientTest, RunsOperationsOneAtATimeAndReportsFailures)
{
    URLStubs stubs;
    URLStubSpec ok;
    ok.url = "https://kit.test/ok";
    ok.body = "fine";
    // The delay keeps the first operation running while the second is queued, so an operation that
    // did not wait its turn would put "broken" ahead of "fine".
    ok.delay = 1.0;
    stubs.add(ok);
    URLStubSpec broken;
    broken.url = "https://kit.test/broken";
    broken.errorCode = NSURLErrorNotConnectedToInternet;
    stubs.add(broken);

    std::vector<std::string> order;
    // Starts out as data, so the nil check at the end can pass only if the completion has replaced
    // it.
    Value failedData = Value::data({});
    Ref<NSError> failure;
    m_client->getPathParametersCompletion(std::string("ok"), Value(),
        [&](const Ref<HBRHTTPOperation>& operation, const Value& data, const Ref<NSError>&) {
            EXPECT_TRUE(NSThread::isMainThread());
            EXPECT_EQ(operation->response()->statusCode(), 200);
            order.push_back(std::string(data.bytes().begin(), data.bytes().end()));
        });
    // Enqueued from another thread: the connection still runs on the main thread.
    dispatch_sync(dispatch_get_global_queue(0, 0), [&] {
        // dispatch_sync returns only after this call, so "broken" is sure to be queued second. The
        // completions refer to locals of the test and run during the advance() calls below, while
        // those are still in scope.
        m_client->postPathParametersCompletion(std::string("broken"), Value(),
            [&](const Ref<HBRHTTPOperation>&, const Value& data, const Ref<NSError>& error) {
                order.push_back("broken");
                failedData = data;
                failure = error;
            });
    });
    drainAll();
    EXPECT_TRUE(order.empty()); // the first waits for its delay, the second behind it
    // One second releases the delayed answer; the further pass without added time gives the second
    // operation its turn.
    advance(1.0);
    advance(0);
    ASSERT_EQ(order, (std::vector<std::string> { "fine", "broken" }));
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failedData.isNil());
    // One request for each operation: the failed one is reported to its completion and not sent
    // again.
    EXPECT_EQ(stubs.allRequests().size(), 2u);
}

TEST_F(HBRHarborAppClientTest, CancelledRunningOperationLetsTheQueueMoveOn)
{
    URLStubs stubs;
    URLStubSpec slow;
    slow.url = "https://kit.test/slow";
    // Time never moves forward in this test, so the slow answer cannot arrive, and "next" can
    // complete only if cancelling frees the queue.
    slow.delay = 100;
    stubs.add(slow);
    URLStubSpec next;
    next.url = "https://kit.test/next";
    stubs.add(next);
    bool slowCompleted = false, nextCompleted = false;
    m_client->getPathParametersCompletion(std::string("slow"), Value(),
        [&](const Ref<HBRHTTPOperation>&, const Value&, const Ref<NSError>&) { slowCompleted = true; });
    m_client->getPathParametersCompletion(std::string("next"), Value(),
        [&](const Ref<HBRHTTPOperation>&, const Value&, const Ref<NSError>&) { nextCompleted = true; });
    drainAll();
    // The result is the number of operations cancelled. Path and method both have to match, so
    // "next", also a GET, stays queued.
    EXPECT_EQ(m_client->cancelOperationsWithPathMethod(std::string("slow"), std::string("GET")), 1u);
    advance(0);
    advance(0);
    // A cancelled operation does not call its completion, so callers cannot count on one for their
    // own cleanup.
    EXPECT_FALSE(slowCompleted);
    EXPECT_TRUE(nextCompleted);
}

} // namespace
