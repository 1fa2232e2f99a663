/*
 * Follows image view loads from the cache lookup through the request operation to delivery on the
 * main queue, over stubbed URLs. The tests place a later call, a cancel or the end of the view
 * between those steps and check what still reaches the view, the blocks and the cache. The cache
 * is shared between views, so the fixture empties it before each test. Image widths show where a
 * picture came from, and a virtual clock holds back delayed answers until a test advances it.
 */
#include "networking/UIImageView+VNNetworking.h"
#include "networking/UIImageView+_VNNetworking.h"

#include "foundation/NSError.h"
#include "foundation/NSNotificationCenter.h"
#include "graphics/UIImage.h"
#include "net/NSHTTPURLResponse.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSURL.h"
#include "net/NSURLError.h"
#include "networking/VNHTTPRequestOperation.h"
#include "networking/VNImageCache.h"
#include "networking/VNImageResponseSerializer.h"
#include "networking/tests/ImageLoadingTestSupport.h"
#include "networking/tests/NetworkingTestSupport.h"
#include "testing/URLStubs.h"
#include "testing/VirtualClock.h"
#include "uikit/UIApplication.h"

#include <gtest/gtest.h>

using namespace UIImageView_VNNetworking;
using namespace UIImageView__VNNetworking;

namespace {

Ref<NSURL> imageURL(const std::string& path)
{
    return NSURL::URLWithString("http://images.invalid/" + path);
}

class UIImageView_VNNetworking : public ::testing::Test {
protected:
    // An image left by an earlier test would turn an expected miss into a hit, and the stub would
    // then see no request.
    void SetUp() override { vn_sharedImageCache()->removeAllObjects(); }
    void TearDown() override
    {
        // Deliveries still queued must run before the hooks are reset, while the view and the
        // stubs exist.
        settle();
        resetForTesting();
    }

    Ref<URLStub> serve(const std::string& path, size_t width, double delay = 0)
    {
        return servePNG(stubs, imageURL(path), width, delay);
    }

    URLStubs stubs;
    Ref<UIImageView> view = UIImageView::initWithFrame(CGRectMake(0, 0, 40, 40));
};

TEST_F(UIImageView_VNNetworking, FetchesOnceThenServesFromTheCache)
{
    auto stub = serve("a.png", 7);
    // The view starts with an image so that the clearing checked below is a visible change, not
    // just the initial state.
    view->setImage(imageOfWidth(1));
    setImageWithURL(view, imageURL("a.png"));
    EXPECT_EQ(view->image(), nullptr); // a miss without placeholder clears the image
    settle();
    EXPECT_EQ(widthOf(view->image()), 7u);
    ASSERT_EQ(stub->requestCount(), 1u);

    // A plain request: the one header field is the added "Accept".
    auto sent = stub->requests().front();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.header("Accept"), "image/*");
    EXPECT_EQ(sent.headers, NSHTTPURLResponse::HeaderList({ { "Accept", "image/*" } }));

    // A hit is set at once, without a request and without showing the placeholder.
    auto other = UIImageView::initWithFrame(CGRectMake(0, 0, 40, 40));
    setImageWithURLPlaceholderImage(other, imageURL("a.png"), imageOfWidth(3));
    EXPECT_EQ(widthOf(other->image()), 7u);
    // No operation exists after a hit, so code that reads the current operation must expect null.
    EXPECT_EQ(vn_imageRequestOperation(other), nullptr);
    settle();
    EXPECT_EQ(stub->requestCount(), 1u);

    // After a memory warning every image is fetched again.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UIApplicationDidReceiveMemoryWarningNotification, nullptr);
    // Lets any work the notification has queued finish before the next lookup.
    settle();
    setImageWithURLPlaceholderImage(other, imageURL("a.png"), imageOfWidth(3));
    EXPECT_EQ(widthOf(other->image()), 3u); // the placeholder while it loads
    settle();
    EXPECT_EQ(widthOf(other->image()), 7u);
    EXPECT_EQ(stub->requestCount(), 2u);
}

// Each row caches an image of width 5 and serves one of width 9 for the same URL, so the width
// shown tells which source was used. With the protocol policy the stub sees 0 requests and the
// view shows 5; with a reload policy it sees 1 request and the view shows 9.
TEST_F(UIImageView_VNNetworking, CachePoliciesThatIgnoreLocalDataAlwaysFetch)
{
    struct Case {
        NSURLRequestCachePolicy policy;
        bool fetches;
    } cases[] = {
        { NSURLRequestUseProtocolCachePolicy, false },
        { NSURLRequestReloadIgnoringLocalCacheData, true },
        { NSURLRequestReturnCacheDataElseLoad, false },
        { NSURLRequestReloadIgnoringLocalAndRemoteCacheData, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.policy);
        // Stubs made per row start their request count at 0. The fixture's serve() would add to
        // the stubs shared by the whole test, so the stub is built by hand.
        URLStubs scope;
        URLStubSpec spec;
        spec.url = imageURL("p.png")->absoluteString();
        spec.headers = { { "Content-Type", "image/png" } };
        spec.body = pngBody(9);
        auto stub = scope.add(spec);
        auto request = NSMutableURLRequest::requestWithURL(imageURL("p.png"));
        request->setCachePolicy(c.policy);
        // Also resets the entry for the next row, since a row that fetches leaves the image of
        // width 9 behind.
        vn_sharedImageCache()->cacheImageForRequest(imageOfWidth(5), request);

        // Without a success block the load sets the view's image itself, which is what the width
        // check relies on.
        setImageWithURLRequestPlaceholderImageSuccessFailure(view, request, nullptr, nullptr, nullptr);
        settle();
        EXPECT_EQ(stub->requestCount(), c.fetches ? 1u : 0u);
        EXPECT_EQ(widthOf(view->image()), c.fetches ? 9u : 5u);
        // A fetched image replaces the cached one for the URL.
        EXPECT_EQ(
            widthOf(vn_sharedImageCache()->cachedImageForRequest(NSURLRequest::requestWithURL(imageURL("p.png")))),
            c.fetches ? 9u : 5u);
    }
}

TEST_F(UIImageView_VNNetworking, BlocksReceiveResultsAndLeaveTheViewToTheCaller)
{
    serve("ok.png", 6);
    URLStubSpec missing;
    missing.url = imageURL("missing.png")->absoluteString();
    missing.statusCode = 404;
    missing.body = "not here";
    stubs.add(missing);

    // Counters instead of flags, so a block called twice fails the test as well.
    struct Outcome {
        int successes = 0;
        int failures = 0;
        Ref<NSURLRequest> request;
        Ref<NSHTTPURLResponse> response;
        size_t width = 0;
        int32_t errorCode = 0;
    };
    auto run = [&](const std::string& path, Outcome& outcome) {
        auto placeholder = imageOfWidth(2);
        // Emptied before each run, so whatever the view shows afterwards comes from this run
        // alone.
        view->setImage(nullptr);
        setImageWithURLRequestPlaceholderImageSuccessFailure(
            view, NSURLRequest::requestWithURL(imageURL(path)), placeholder,
            [&outcome](
                const Ref<NSURLRequest>& request, const Ref<NSHTTPURLResponse>& response, const Ref<UIImage>& image) {
                ++outcome.successes;
                outcome.request = request;
                outcome.response = response;
                outcome.width = widthOf(image);
            },
            [&outcome](
                const Ref<NSURLRequest>& request, const Ref<NSHTTPURLResponse>& response, const Ref<NSError>& error) {
                ++outcome.failures;
                outcome.request = request;
                outcome.response = response;
                outcome.errorCode = error ? error->code() : 0;
            });
        // The blocks hold a reference to the caller's outcome, so the load has to be over before
        // this returns.
        settle();
    };

    Outcome fetched;
    run("ok.png", fetched);
    EXPECT_EQ(fetched.successes, 1);
    ASSERT_NE(fetched.request, nullptr);
    EXPECT_EQ(fetched.request->URL()->absoluteString(), imageURL("ok.png")->absoluteString());
    ASSERT_NE(fetched.response, nullptr);
    EXPECT_EQ(fetched.response->statusCode(), 200);
    EXPECT_EQ(fetched.width, 6u);
    EXPECT_EQ(widthOf(view->image()), 2u); // the block decides; the placeholder stays

    // The first run cached the image even though a success block took charge of it, so this one is
    // a hit. The block is still called once, but with a null request and response, which is how a
    // caller can tell a hit from a fetch.
    Outcome hit;
    run("ok.png", hit);
    EXPECT_EQ(hit.successes, 1);
    EXPECT_EQ(hit.request, nullptr);
    EXPECT_EQ(hit.response, nullptr);
    EXPECT_EQ(hit.width, 6u);
    EXPECT_EQ(view->image(), nullptr); // a hit with a block leaves the view alone

    // A 404 reaches the failure block as error -1011 together with the response, so the caller can
    // still read the status code. Nothing is cached for the URL, leaving a later call free to try
    // again.
    Outcome failed;
    run("missing.png", failed);
    EXPECT_EQ(failed.successes, 0);
    EXPECT_EQ(failed.failures, 1);
    EXPECT_EQ(failed.errorCode, -1011);
    ASSERT_NE(failed.response, nullptr);
    EXPECT_EQ(failed.response->statusCode(), 404);
    EXPECT_EQ(widthOf(view->image()), 2u); // the placeholder stays after a failure
    EXPECT_EQ(
        vn_sharedImageCache()->cachedImageForRequest(NSURLRequest::requestWithURL(imageURL("missing.png"))), nullptr);
}

TEST_F(UIImageView_VNNetworking, ALaterCallSupersedesTheRunningFetch)
{
    ScopedVirtualClock clock;
    // The delay of 5 seconds keeps this fetch unfinished until the clock is advanced.
    auto slow = serve("slow.png", 4, 5);
    serve("fast.png", 8);
    std::vector<std::string> events;
    // Only failures are logged, so an event naming "fast" would mean that the newer load had
    // failed.
    auto record = [&events](std::string name) {
        return [&events, name](const Ref<NSURLRequest>&, const Ref<NSHTTPURLResponse>&, const Ref<NSError>& error) {
            events.push_back(name + " failed " + std::to_string(error ? error->code() : 0));
        };
    };

    setImageWithURLRequestPlaceholderImageSuccessFailure(
        view, NSURLRequest::requestWithURL(imageURL("slow.png")), nullptr, nullptr, record("slow"));
    auto first = vn_imageRequestOperation(view);
    ASSERT_NE(first, nullptr);
    // Gets the first fetch under way without finishing it, so the next call interrupts a running
    // operation and not one still waiting to start.
    drainAll();
    setImageWithURLRequestPlaceholderImageSuccessFailure(
        view, NSURLRequest::requestWithURL(imageURL("fast.png")), nullptr, nullptr, record("fast"));
    // Checked before any draining: the second call itself cancels the first operation.
    EXPECT_TRUE(first->isCancelled());
    settle();
    // Ten seconds is well past the slow stub's 5, so an answer that outlived the cancel would have
    // arrived by the checks below.
    clock.advance(10);
    settle();

    // The replaced fetch ends with the cancellation error; only the newer image is shown.
    EXPECT_EQ(events, std::vector<std::string>({ "slow failed " + std::to_string(NSURLErrorCancelled) }));
    EXPECT_EQ(widthOf(view->image()), 8u);
    EXPECT_EQ(
        vn_sharedImageCache()->cachedImageForRequest(NSURLRequest::requestWithURL(imageURL("slow.png"))), nullptr);

    // cancelImageRequestOperation cancels and forgets the fetch.
    setImageWithURL(view, imageURL("slow.png"));
    auto again = vn_imageRequestOperation(view);
    cancelImageRequestOperation(view);
    EXPECT_TRUE(again->isCancelled());
    EXPECT_EQ(vn_imageRequestOperation(view), nullptr);
    settle();
    // Starting the load had already cleared the image of width 8, and the cancelled fetch puts
    // nothing in its place.
    EXPECT_EQ(view->image(), nullptr);
}

TEST_F(UIImageView_VNNetworking, AFinishedFetchDoesNotOverwriteTheImageOfALaterCall)
{
    serve("old.png", 4);
    setImageWithURL(view, imageURL("old.png"));
    auto old = vn_imageRequestOperation(view);
    ASSERT_NE(old, nullptr);
    // Let the old fetch finish; its delivery waits on the main queue.
    old->waitUntilFinished();

    // A cell reused for another URL whose image is cached already.
    auto fresh = NSURLRequest::requestWithURL(imageURL("fresh.png"));
    vn_sharedImageCache()->cacheImageForRequest(imageOfWidth(12), fresh);
    // A cache hit sets the image at once and starts no operation. The stale result therefore
    // cannot be recognised by a newer operation having replaced it.
    setImageWithURLRequestPlaceholderImageSuccessFailure(view, fresh, nullptr, nullptr, nullptr);
    EXPECT_EQ(widthOf(view->image()), 12u);
    // Runs the old fetch's waiting delivery. Its width of 4 must not replace 12, though the image
    // is still worth caching for its own URL.
    settle();

    EXPECT_EQ(widthOf(view->image()), 12u);
    // The old image is still cached for its own URL.
    EXPECT_EQ(
        widthOf(vn_sharedImageCache()->cachedImageForRequest(NSURLRequest::requestWithURL(imageURL("old.png")))), 4u);
}

TEST_F(UIImageView_VNNetworking, AViewGoneBeforeItsFetchEndsIsNotTouchedOrCached)
{
    ScopedVirtualClock clock;
    serve("late.png", 5, 2);
    // Declared outside the inner scope because the success block refers to it and could be called
    // after the view is gone.
    int successes = 0;
    {
        // The only reference the test holds ends with this scope, while the fetch is still
        // waiting. If the load kept the view alive, the success block would run after all and the
        // count would be 1.
        auto doomed = UIImageView::initWithFrame(CGRectMake(0, 0, 10, 10));
        setImageWithURLRequestPlaceholderImageSuccessFailure(
            doomed, NSURLRequest::requestWithURL(imageURL("late.png")), nullptr, [&](auto&&...) { ++successes; },
            nullptr);
        drainAll();
    }
    // Three seconds passes the stub's delay of 2, giving the answer its chance to arrive after the
    // view has gone.
    clock.advance(3);
    settle();
    EXPECT_EQ(successes, 0);
    EXPECT_EQ(
        vn_sharedImageCache()->cachedImageForRequest(NSURLRequest::requestWithURL(imageURL("late.png"))), nullptr);
}

TEST_F(UIImageView_VNNetworking, SerializerIsTheViewsOwnOrTheSharedDefault)
{
    // Two views without a serializer of their own get the same object, so changing the default
    // through one view would affect the other.
    auto shared = imageResponseSerializer(view);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(imageResponseSerializer(UIImageView::initWithFrame(CGRectZero)), shared);

    auto own = VNImageResponseSerializer::serializer();
    // The scale is carried into the image, which gives the final check a way to see that this
    // serializer really did the work.
    own->setImageScale(2);
    setImageResponseSerializer(view, own);
    EXPECT_EQ(imageResponseSerializer(view), own);

    serve("scaled.png", 10);
    setImageWithURL(view, imageURL("scaled.png"));
    // Read before settling: the operation is given its serializer when the load starts.
    EXPECT_EQ(vn_imageRequestOperation(view)->responseSerializer(), own);
    settle();
    ASSERT_NE(view->image(), nullptr);
    EXPECT_EQ(view->image()->scale(), 2);

    // The shared queue and cache are made once.
    EXPECT_EQ(UIImageView__VNNetworking::vn_sharedImageRequestOperationQueue(),
        UIImageView__VNNetworking::vn_sharedImageRequestOperationQueue());
    EXPECT_EQ(UIImageView__VNNetworking::vn_sharedImageRequestOperationQueue()->maxConcurrentOperationCount(),
        NSOperationQueueDefaultMaxConcurrentOperationCount);
    EXPECT_EQ(vn_sharedImageCache(), vn_sharedImageCache());
}

// Uses a cache of its own, so the count starts at 0 and neither the shared cache nor the fixture
// is involved.
TEST(VNImageCache, StoresByURLStringAndIgnoresNil)
{
    auto cache = VNImageCache::init();
    auto image = imageOfWidth(3);
    auto request = NSURLRequest::requestWithURL(NSURL::URLWithString("http://h/x.png"));
    // An image without a request and a request without an image are both ignored, so callers need
    // not check before caching.
    cache->cacheImageForRequest(nullptr, request);
    cache->cacheImageForRequest(image, nullptr);
    EXPECT_EQ(cache->count(), 0u);
    cache->cacheImageForRequest(image, request);
    // Looks the image up by the plain URL string to pin down the key format that the request-based
    // methods share.
    EXPECT_EQ(cache->objectForKey(Value("http://h/x.png")).objectAs<UIImage>(), image);
    // Any request for the same URL finds it, whatever its other fields.
    auto post = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("http://h/x.png"));
    // The method is not part of the key, so a POST finds the image stored for a GET of the same
    // URL.
    post->setHTTPMethod("POST");
    EXPECT_EQ(cache->cachedImageForRequest(post), image);
    EXPECT_EQ(cache->cachedImageForRequest(nullptr), nullptr);
}

} // namespace
