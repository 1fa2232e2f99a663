#include "testing/DisabledTests.h"
#include "testing/Drain.h"
#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"
#include "testing/LoopbackServer.h"
#include "testing/PeakMemory.h"
#include "testing/Sanitizers.h"
#include "testing/ScreenProbe.h"
#include "testing/URLStubs.h"

#include "foundation/NSNotification.h"
#include "foundation/NSNotificationCenter.h"
#include "graphics/UIColor.h"
#include "net/DownloadLimits.h"
#include "net/NSMutableURLRequest.h"
#include "net/NSURL.h"
#include "net/NSURLError.h"
#include "testing/TemporarySandbox.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPasteboard.h"
#include "uikit/UIRefreshControl.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIWebView.h"
#include "uikit/UIWebViewPage.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

using ::testing::ElementsAre;

namespace {

class WebDelegate : public NSObject, public UIWebViewDelegate {
    VX_OBJECT(WebDelegate, NSObject)
public:
    explicit WebDelegate(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<WebDelegate> init() { return make<WebDelegate>(); }
    bool webViewShouldStartLoadWithRequestNavigationType(
        const Ref<UIWebView>&, const Ref<NSURLRequest>& request, UIWebViewNavigationType type) override
    {
        std::string url = request->URL()->absoluteString();
        log.add("should " + url + " " + std::to_string(type));
        return url.find("blocked") == std::string::npos;
    }
    void webViewDidStartLoad(const Ref<UIWebView>&) override { log.add("start"); }
    void webViewDidFinishLoad(const Ref<UIWebView>& view) override { log.add("finish " + urlOf(view)); }
    void webViewDidFailLoadWithError(const Ref<UIWebView>&, const Ref<NSError>& error) override
    {
        log.add("fail " + std::to_string(error->code()));
    }
    static std::string urlOf(const Ref<UIWebView>& view)
    {
        auto request = view->request();
        return request && request->URL() ? request->URL()->absoluteString() : std::string();
    }
    EventRecorder log;
};

Ref<NSURLRequest> requestFor(const std::string& url)
{
    return NSURLRequest::requestWithURL(NSURL::URLWithString(url));
}

class UIWebViewTest : public HostedWindowTest {
protected:
    void SetUp() override
    {
        HostedWindowTest::SetUp();
        // Any page a test loads without serving it itself is a short one.
        m_stubs.add(URLStubSpec::htmlPage("", "<p>A page</p>"));
    }
    void TearDown() override
    {
        UIPasteboard::resetForTesting();
        HostedWindowTest::TearDown();
    }
    void settle()
    {
        drainAll();
        m_clock.advance(1);
        drainAll();
    }
    URLStubs m_stubs;
};

TEST_F(UIWebViewTest, WebViewRecordsLoadsKeepsHistoryAndMeasuresPages)
{
    auto view = UIWebView::initWithFrame(CGRectMake(0, 0, 300, 200));
    auto delegate = WebDelegate::init();
    view->setDelegate(delegate.get(), delegate);

    view->loadRequest(requestFor("https://example.test/a"));
    EXPECT_TRUE(view->isLoading());
    EXPECT_THAT(delegate->log.take(), ElementsAre("should https://example.test/a 5", "start"));
    drainAll();
    EXPECT_FALSE(view->isLoading());
    EXPECT_THAT(delegate->log.take(), ElementsAre("finish https://example.test/a"));

    // A newer load supersedes one still in progress: only the newer finishes.
    view->loadRequest(requestFor("https://example.test/b"));
    view->loadHTMLStringBaseURL("<p>One</p><p>Two &amp; three</p>", nullptr);
    drainAll();
    EXPECT_THAT(delegate->log.take(), ElementsAre("should https://example.test/b 5", "start", "start", "finish "));
    view->loadRequest(requestFor("https://blocked.test/"));
    EXPECT_THAT(delegate->log.take(), ElementsAre("should https://blocked.test/ 5"));

    CGFloat twoParagraphs = view->contentHeight();
    EXPECT_GT(twoParagraphs, 0);
    EXPECT_EQ(view->scrollView()->contentSize().height, twoParagraphs);
    EXPECT_EQ(
        view->stringByEvaluatingJavaScriptFromString("document.body.scrollHeight"), std::to_string(int(twoParagraphs)));
    EXPECT_EQ(view->stringByEvaluatingJavaScriptFromString("alert(1)"), "");
    EXPECT_EQ(view->evaluatedScripts().size(), 2u);

    EXPECT_TRUE(view->canGoBack());
    EXPECT_FALSE(view->canGoForward());
    view->goBack();
    drainAll();
    EXPECT_EQ(WebDelegate::urlOf(view), "https://example.test/b");
    view->goBack();
    drainAll();
    EXPECT_EQ(WebDelegate::urlOf(view), "https://example.test/a");
    EXPECT_FALSE(view->canGoBack());
    EXPECT_TRUE(view->canGoForward());
    EXPECT_EQ(view->loads().size(), 5u);
    EXPECT_EQ(view->loads()[2].kind, UIWebView::Load::Kind::HTMLString);
}

TEST_F(UIWebViewTest, WebViewKeepsTheRequestOfEachPage)
{
    auto view = UIWebView::initWithFrame(CGRectMake(0, 0, 300, 200));
    auto delegate = WebDelegate::init();
    view->setDelegate(delegate.get(), delegate);
    EXPECT_EQ(view->request(), nullptr);

    // Nothing to load: no delegate call, no history.
    view->loadRequest(nullptr);
    view->loadRequest(NSURLRequest::requestWithURL(nullptr));
    EXPECT_TRUE(delegate->log.take().empty());
    EXPECT_FALSE(view->isLoading());

    // The page keeps the request as it was when loaded, header fields included.
    auto mutableRequest = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("https://example.test/help"));
    mutableRequest->setValueForHTTPHeaderField("en", "Accept-Language");
    view->loadRequest(mutableRequest);
    mutableRequest->setURL(NSURL::URLWithString("https://example.test/changed"));
    drainAll();
    EXPECT_THAT(delegate->log.take(),
        ElementsAre("should https://example.test/help 5", "start", "finish https://example.test/help"));
    ASSERT_NE(view->request(), nullptr);
    EXPECT_EQ(view->request()->URL()->absoluteString(), "https://example.test/help");
    EXPECT_EQ(view->request()->valueForHTTPHeaderField("accept-language"), "en");

    // HTML and data pages answer a request for their base URL, or none; the delegate is not asked.
    struct Case {
        const char* name;
        std::function<void()> load;
        const char* url; // nullptr: no request
        const char* mimeType;
        const char* content;
    };
    const std::vector<Case> cases = {
        { "html with base",
            [&] { view->loadHTMLStringBaseURL("<b>x</b>", NSURL::URLWithString("https://base.test/")); },
            "https://base.test/", "text/html", "<b>x</b>" },
        { "data with base",
            [&] {
                view->loadDataMIMETypeTextEncodingNameBaseURL(
                    Value::data("abc", 3), "text/plain", "utf-8", NSURL::URLWithString("https://data.test/p"));
            },
            "https://data.test/p", "text/plain", "abc" },
        { "html without base", [&] { view->loadHTMLStringBaseURL("", nullptr); }, nullptr, "text/html", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.load();
        drainAll();
        EXPECT_THAT(delegate->log.take(), ElementsAre("start", std::string("finish ") + (c.url ? c.url : "")));
        if (c.url) {
            ASSERT_NE(view->request(), nullptr);
            EXPECT_EQ(view->request()->URL()->absoluteString(), c.url);
        } else {
            EXPECT_EQ(view->request(), nullptr);
        }
        EXPECT_EQ(view->loads().back().mimeType, c.mimeType);
        EXPECT_EQ(view->loads().back().content(), c.content);
    }

    // Going back reloads the earlier request and asks the delegate with the back/forward type.
    view->goBack();
    view->goBack();
    view->goBack();
    drainAll();
    EXPECT_THAT(delegate->log.take(),
        ElementsAre(
            "start", "start", "should https://example.test/help 2", "start", "finish https://example.test/help"));
}

// A page loaded by its URL is fetched and drawn as a page given as text is; a first load that
// fails tells the delegate why and draws a page saying so (APageThatFailsToLoadSaysItCouldNotBeLoaded).
TEST_F(UIWebViewTest, LoadedPagesAreFetchedAndDrawn)
{
    m_stubs.add(URLStubSpec::htmlPage(
        "https://pages.test/help", "<p><b>Help</b></p><p>Only planes with a recent position report are shown.</p>"));
    URLStubSpec down;
    down.url = "https://pages.test/down";
    down.errorCode = NSURLErrorCannotConnectToHost;
    m_stubs.add(down);
    auto window = makeKeyWindow();
    auto view = UIWebView::initWithFrame(CGRectMake(40, 60, 400, 300));
    window->addSubview(view);
    auto delegate = WebDelegate::init();
    view->setDelegate(delegate.get(), delegate);

    struct Case {
        const char* url;
        std::vector<std::string> log;
        bool draws;
    };
    const std::vector<Case> cases = {
        { "https://pages.test/down", { "should https://pages.test/down 5", "start", "fail -1004" }, true },
        { "https://pages.test/help", { "should https://pages.test/help 5", "start", "finish https://pages.test/help" },
            true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        view->loadRequest(requestFor(c.url));
        drainAll();
        EXPECT_EQ(delegate->log.take(), c.log);
        EXPECT_FALSE(view->isLoading());
        UIApplicationHost::runUntilIdle();
        ScreenProbe probe;
        EXPECT_EQ(probe.drawsInside(ScreenProbe::frameInWindow(view)), c.draws);
        EXPECT_EQ(view->contentHeight() > 0, c.draws);
    }
}

// Going back or forward to a page fetched by its URL fetches it again; when that fetch fails, the
// view shows the copy the user saw there (the delegate hears of the failure) rather than an empty
// view. The copies of such pages count against the history's bound as the others do.
TEST_F(UIWebViewTest, APageGoneBackToWhoseFetchFailsShowsTheCopySeen)
{
    const std::string help = "<p><b>Help</b></p><p>Only planes with a recent position report are shown.</p>";
    const std::string status = "<p>Service status</p><p>All feeds are running.</p><p>Updated every minute.</p>";
    m_stubs.add(URLStubSpec::htmlPage("https://pages.test/help", help));
    m_stubs.add(URLStubSpec::htmlPage("https://pages.test/status", status));
    auto window = makeKeyWindow();
    auto view = UIWebView::initWithFrame(CGRectMake(40, 60, 400, 300));
    window->addSubview(view);
    auto delegate = WebDelegate::init();
    view->setDelegate(delegate.get(), delegate);
    std::map<std::string, CGFloat> heights;
    for (const char* url : { "https://pages.test/help", "https://pages.test/status" }) {
        view->loadRequest(requestFor(url));
        drainAll();
        heights[url] = view->contentHeight();
        ASSERT_GT(heights[url], 0) << url;
    }
    delegate->log.take();

    const struct {
        const char* url;
        bool back;
        const std::string& page;
    } moves[] = { { "https://pages.test/help", true, help }, { "https://pages.test/status", false, status } };
    for (const auto& move : moves) {
        SCOPED_TRACE(move.url);
        URLStubSpec down;
        down.url = move.url;
        down.errorCode = NSURLErrorNotConnectedToInternet;
        m_stubs.add(down);
        move.back ? view->goBack() : view->goForward();
        drainAll();
        EXPECT_EQ(delegate->log.take(),
            (std::vector<std::string> { std::string("should ") + move.url + " 2", "start", "fail -1009" }));
        EXPECT_FALSE(view->isLoading());
        EXPECT_EQ(view->loads().back().content(), move.page);
        EXPECT_EQ(view->contentHeight(), heights[move.url]);
        UIApplicationHost::runUntilIdle();
        ScreenProbe probe;
        EXPECT_TRUE(probe.drawsInside(ScreenProbe::frameInWindow(view)));
    }

    // Pages of 1 MB, each fetched by its URL: the history keeps copies of the latest only, and
    // going back to the others with the service down shows nothing.
    URLStubSpec large = URLStubSpec::htmlPage("https://pages.test/large/", "");
    large.matchPrefix = true;
    large.body = "<p>Large</p><!--" + std::string(1 << 20, 'x') + "-->";
    m_stubs.add(large);
    const int count = 40;
    for (int n = 0; n < count; ++n) {
        view->loadRequest(requestFor("https://pages.test/large/" + std::to_string(n)));
        drainAll();
    }
    URLStubSpec down;
    down.url = "https://pages.test/large/";
    down.matchPrefix = true;
    down.errorCode = NSURLErrorNotConnectedToInternet;
    m_stubs.add(down);
    std::vector<bool> shown;
    for (int n = count - 2; n >= 0; --n) {
        view->goBack();
        drainAll();
        shown.push_back(view->loads().back().content() == large.body);
    }
    size_t kept = size_t(std::count(shown.begin(), shown.end(), true));
    EXPECT_LE(kept, 16u) << "pages of 1 MB kept";
    EXPECT_GE(kept, 4u) << "too few pages kept to go back to";
    EXPECT_TRUE(std::is_partitioned(shown.begin(), shown.end(), [](bool copy) { return copy; }))
        << "the copies kept are not the latest";
}

// A web view that loads many pages (the update screen's notes made again for each width, a help
// page reloaded) keeps a bounded amount of them: its history keeps the pages it can show again
// up to a bound, and the record of each load lets go of the page's bytes once the history no
// longer holds them. Going back and forward shows each page kept.
TEST_F(UIWebViewTest, ManyLoadsKeepABoundedAmountOfPages)
{
    auto page = [](int n) { return "<p>Page " + std::to_string(n) + "</p><!--" + std::string(1 << 20, 'x') + "-->"; };
    m_stubs.add(URLStubSpec::htmlPage("https://pages.test/notes", page(-1)));
    auto view = UIWebView::initWithFrame(CGRectMake(0, 0, 300, 300));
    std::vector<std::weak_ptr<const std::string>> pages;
    auto alive
        = [&] { return std::count_if(pages.begin(), pages.end(), [](const auto& bytes) { return !bytes.expired(); }); };

    const int count = 40;
    for (int n = 0; n < count; ++n) {
        view->loadHTMLStringBaseURL(page(n), nullptr);
        drainAll();
        pages.push_back(view->loads().back().bytes);
    }
    EXPECT_EQ(view->loads().size(), size_t(count));
    EXPECT_LE(alive(), 17) << "pages of 1 MB kept";
    // The pages kept are the latest, and going back and forward shows them.
    int shown = count - 1;
    while (view->canGoBack()) {
        view->goBack();
        drainAll();
        --shown;
        ASSERT_EQ(view->loads().back().content(), page(shown));
    }
    EXPECT_LE(shown, count - 8) << "too few pages kept to go back to";
    while (view->canGoForward()) {
        view->goForward();
        drainAll();
        ++shown;
        ASSERT_EQ(view->loads().back().content(), page(shown));
    }
    EXPECT_EQ(shown, count - 1);

    // A request's page, reloaded: each reload's record starts with the page before it.
    pages.clear();
    view->loadRequest(requestFor("https://pages.test/notes"));
    drainAll();
    for (int n = 0; n < count; ++n) {
        view->reload();
        drainAll();
        pages.push_back(view->loads().back().bytes);
    }
    EXPECT_LE(alive(), 1) << "pages of 1 MB kept";
    EXPECT_EQ(view->loads().back().kind, UIWebView::Load::Kind::Request);
    view->goBack();
    drainAll();
    EXPECT_EQ(view->loads().back().content(), page(count - 1));

    // However small its pages, the history keeps at most 100.
    for (int n = 0; n < 150; ++n)
        view->loadHTMLStringBaseURL("<p>" + std::to_string(n) + "</p>", nullptr);
    drainAll();
    int back = 0;
    while (view->canGoBack() && back < 1000) {
        view->goBack();
        ++back;
    }
    EXPECT_EQ(back, 99);
}

// A page past the view's limit is refused while it arrives: the delegate hears that the load
// failed with NSURLErrorDataLengthExceedsMaximum, the view shows a page saying that the page is
// too large to be shown (drawn as that text is), and the process never holds much more than the
// limit.
TEST_F(UIWebViewTest, APagePastTheLimitIsRefusedAndTheViewSaysSo)
{
    URLStubSpec huge;
    huge.url = "https://pages.test/huge";
    huge.body = std::string(size_t(2 * DownloadLimit::kWebPage), 'x');
    huge.chunkSize = 64 * 1024;
    m_stubs.add(huge);
    auto window = makeKeyWindow();
    window->setBackgroundColor(UIColor::whiteColor());
    const CGRect frame = CGRectMake(40, 60, 400, 120);
    auto drawn = [&] {
        drainAll();
        UIApplicationHost::runUntilIdle();
        ScreenProbe probe;
        std::vector<ScreenProbe::Colour> pixels;
        for (CGFloat y = frame.origin.y; y < CGRectGetMaxY(frame); y += 1)
            for (CGFloat x = frame.origin.x; x < CGRectGetMaxX(frame); x += 1)
                pixels.push_back(probe.colourAt(CGPointMake(x + 0.5f, y + 0.5f)));
        return pixels;
    };
    auto said = UIWebView::initWithFrame(frame);
    window->addSubview(said);
    said->loadHTMLStringBaseURL("<p>This page is too large to be shown (over 4 MB).</p>", nullptr);
    const auto expected = drawn();
    said->removeFromSuperview();

    const std::string url = "https://pages.test/huge";
    auto view = UIWebView::initWithFrame(frame);
    window->addSubview(view);
    auto delegate = WebDelegate::init();
    view->setDelegate(delegate.get(), delegate);
    PeakMemory memory;
    view->loadRequest(requestFor(url));
    drainAll();
    int64_t growth = memory.growth();
    ASSERT_EQ(delegate->log.take(), (std::vector<std::string> { "should " + url + " 5", "start", "fail -1103" }));
    EXPECT_FALSE(view->isLoading());
    EXPECT_TRUE(drawn() == expected) << "the view does not say that the page was too large";
    EXPECT_GT(view->contentHeight(), 0);
#ifndef VX_UNDER_A_SANITIZER
    // A sanitizer's shadow memory grows with the memory the process touches. Besides the
    // page's bytes, a few MB of pieces on their way and the cache's copy count.
    EXPECT_LE(growth, DownloadLimit::kWebPage + 16 * DownloadLimit::kMiB) << "the process grew by " << growth;
#else
    (void)growth;
#endif
}

// A page whose load fails, however it fails (cut short, undecodable, a 304 that nothing cached
// answers, a host not found), and however the view comes to it (the first page, after another
// page, reloaded after failing), is shown as a page saying that it could not be loaded, drawn as
// that text is, rather than an empty page or the page before; the delegate hears of the failure.
TEST_F(UIWebViewTest, APageThatFailsToLoadSaysItCouldNotBeLoaded)
{
    struct Failure {
        std::string name;
        URLStubSpec spec;
        int32_t code;
    };
    auto failing = [](std::function<void(URLStubSpec&)> set) {
        URLStubSpec spec = URLStubSpec::htmlPage("https://pages.test/failing", "<p>" + std::string(4096, 'x') + "</p>");
        set(spec);
        return spec;
    };
    const Failure failures[] = {
        { "cut short", failing([](URLStubSpec& spec) {
             spec.failAfterBytes = 1000;
             spec.errorCode = NSURLErrorNetworkConnectionLost;
         }),
            NSURLErrorNetworkConnectionLost },
        { "undecodable", failing([](URLStubSpec& spec) { spec.errorCode = NSURLErrorCannotDecodeContentData; }),
            NSURLErrorCannotDecodeContentData },
        { "a 304 nothing cached answers", failing([](URLStubSpec& spec) {
             spec.statusCode = 304;
             spec.body.clear();
         }),
            NSURLErrorBadServerResponse },
        { "a host not found", failing([](URLStubSpec& spec) { spec.errorCode = NSURLErrorCannotFindHost; }),
            NSURLErrorCannotFindHost },
    };
    enum class WayIn { FirstPage, AfterAnotherPage, ReloadedAfterFailing };
    const std::pair<WayIn, std::string> waysIn[] = {
        { WayIn::FirstPage, "as the first page" },
        { WayIn::AfterAnotherPage, "after another page" },
        { WayIn::ReloadedAfterFailing, "reloaded after failing" },
    };
    auto window = makeKeyWindow();
    window->setBackgroundColor(UIColor::whiteColor());
    const CGRect frame = CGRectMake(40, 60, 400, 120);
    auto drawn = [&] {
        drainAll();
        UIApplicationHost::runUntilIdle();
        ScreenProbe probe;
        std::vector<ScreenProbe::Colour> pixels;
        for (CGFloat y = frame.origin.y; y < CGRectGetMaxY(frame); y += 1)
            for (CGFloat x = frame.origin.x; x < CGRectGetMaxX(frame); x += 1)
                pixels.push_back(probe.colourAt(CGPointMake(x + 0.5f, y + 0.5f)));
        return pixels;
    };
    auto said = UIWebView::initWithFrame(frame);
    window->addSubview(said);
    said->loadHTMLStringBaseURL("<p>This page could not be loaded.</p>", nullptr);
    const auto expected = drawn();
    said->removeFromSuperview();
    ASSERT_TRUE(drawn() != expected);

    const std::string url = "https://pages.test/failing";
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        URLStubs stubs;
        stubs.add(failure.spec);
        for (const auto& [wayIn, wayName] : waysIn) {
            SCOPED_TRACE(wayName);
            auto view = UIWebView::initWithFrame(frame);
            window->addSubview(view);
            auto delegate = WebDelegate::init();
            view->setDelegate(delegate.get(), delegate);
            if (wayIn == WayIn::AfterAnotherPage) {
                view->loadHTMLStringBaseURL("<h1>Another page</h1><p>With its text</p>", nullptr);
                drainAll();
            }
            view->loadRequest(requestFor(url));
            drainAll();
            if (wayIn == WayIn::ReloadedAfterFailing) {
                delegate->log.take();
                view->reload();
                drainAll();
            }
            auto log = delegate->log.take();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), "fail " + std::to_string(failure.code));
            EXPECT_FALSE(view->isLoading());
            EXPECT_TRUE(drawn() == expected) << "the view does not say that the page could not be loaded";
            EXPECT_GT(view->contentHeight(), 0);
            view->removeFromSuperview();
        }
    }
}

// Paragraphs of running text of about `bytes` bytes, as a help page has; or all of it in one
// paragraph, as a page without a single block break.
enum class Breaks { Paragraphs, OneParagraph };
std::string longArticle(size_t bytes, Breaks breaks = Breaks::Paragraphs)
{
    bool paragraphs = breaks == Breaks::Paragraphs;
    std::string html = paragraphs ? "<html><body>" : "<html><body><p>";
    for (int n = 0; html.size() + 200 < bytes; ++n)
        html += std::string(paragraphs ? "<p>" : "") + "Flight <b>VX" + std::to_string(n)
            + "</b> left the gate on time, climbed through the clouds and turned east over the coast; "
              "its track is shown on the map."
            + (paragraphs ? "</p>\n" : " ");
    return html + (paragraphs ? "</body></html>" : "</p></body></html>");
}

// A long page (1 MB) is laid out a bounded step at a time, one step a main run-loop pass, and
// the load finishes once all of it is: no pass holds the main thread for the whole page, even
// when the page is one paragraph. What it costs the process stays within its size and 16 MB, as
// a page at the view's limit must: the page keeps its text and each part's height, not the text
// engine's layout of every line.
TEST_F(UIWebViewTest, ALongPageIsLaidOutInStepsAndCostsLinearInItsSize)
{
    auto window = makeKeyWindow();
    auto view = UIWebView::initWithFrame(CGRectMake(0, 0, 600, 800));
    window->addSubview(view);
    auto delegate = WebDelegate::init();
    view->setDelegate(delegate.get(), delegate);
    // What the process pays once, for its first page (the fonts, the text engine), is paid
    // before it counts.
    view->loadHTMLStringBaseURL(longArticle(4096), nullptr);
    drainAll();
    UIApplicationHost::runUntilIdle();
    delegate->log.take();

    for (auto [name, breaks] :
        { std::pair { "paragraphs", Breaks::Paragraphs }, std::pair { "one paragraph", Breaks::OneParagraph } }) {
        SCOPED_TRACE(name);
        const std::string html = longArticle(1 << 20, breaks);
        PeakMemory memory;
        view->loadHTMLStringBaseURL(html, nullptr);
        // The text laid out in each pass, to measure or to draw: a step's worth and one part more.
        uint64_t laidOut = UIWebViewPage::unitsLaidOut();
        uint64_t most = 0;
        auto pass = [&] {
            runOnePass();
            most = std::max(most, UIWebViewPage::unitsLaidOut() - laidOut);
            laidOut = UIWebViewPage::unitsLaidOut();
        };
        pass();
        EXPECT_TRUE(view->isLoading()) << "the whole page was laid out in one pass";
        int passes = 1;
        while (view->isLoading() && passes < 10000) {
            pass();
            ++passes;
        }
        EXPECT_FALSE(view->isLoading());
        EXPECT_GT(passes, 8);
        EXPECT_LE(most, 20000u) << "UTF-16 units laid out in one pass";
        EXPECT_THAT(delegate->log.take(), ElementsAre("start", "finish "));
        EXPECT_GT(view->contentHeight(), 10000);
        UIApplicationHost::runUntilIdle();
        int64_t growth = memory.growth();
        EXPECT_TRUE(ScreenProbe().drawsInside(ScreenProbe::frameInWindow(view)));
        std::printf("1 MB page (%s): the process grew by %.1f MB over %d passes\n", name, double(growth) / 1e6, passes);
#ifndef VX_UNDER_A_SANITIZER
        EXPECT_LE(growth, int64_t(html.size()) + 16 * DownloadLimit::kMiB) << "the process grew by " << growth;
#endif
    }
}

// A page just under the view's limit made of many short blocks (a paragraph, a list item or a
// line of a word or two each: hundreds of thousands of them) costs the process at most the limit
// and 16 MiB while it is read, laid out and drawn, as a page of long paragraphs does: what the
// page keeps for each block is a few bytes beside its text, not an object of its own.
TEST_F(UIWebViewTest, APageOfManyShortBlocksCostsAtMostItsLimit)
{
    auto window = makeKeyWindow();
    auto view = UIWebView::initWithFrame(CGRectMake(0, 0, 600, 800));
    window->addSubview(view);
    auto delegate = WebDelegate::init();
    view->setDelegate(delegate.get(), delegate);
    // What the process pays once for a page of this size (the heap it grows to read and lay it
    // out, kept for the next page) is paid before it counts, by a page of long paragraphs.
    const size_t bytes = size_t(DownloadLimit::kWebPage) - 100 * 1024;
    view->loadHTMLStringBaseURL(longArticle(bytes), nullptr);
    for (int passes = 0; view->isLoading() && passes < 100000; ++passes)
        runOnePass();
    drainAll();
    UIApplicationHost::runUntilIdle();
    delegate->log.take();

    struct Shape {
        const char* name;
        std::string head;
        std::string block;
        std::string tail;
    };
    const std::vector<Shape> shapes {
        { "headings", "<html><body>", "<h3>Fixed</h3>", "</body></html>" },
        { "bold words", "<html><body><p>", "<b>VX1</b> left ", "</p></body></html>" },
        { "list items", "<html><body><ul>", "<li>Fixed a crash", "</ul></body></html>" },
        { "paragraphs", "<html><body>", "<p>Fixed</p>\n", "</body></html>" },
        { "line breaks", "<html><body><p>", "Fixed<br>", "</p></body></html>" },
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        std::string html = shape.head;
        html.reserve(bytes + shape.tail.size());
        while (html.size() + shape.block.size() + shape.tail.size() < bytes)
            html += shape.block;
        html += shape.tail;
        PeakMemory memory;
        view->loadHTMLStringBaseURL(html, nullptr);
        for (int passes = 0; view->isLoading() && passes < 100000; ++passes)
            runOnePass();
        EXPECT_FALSE(view->isLoading());
        EXPECT_THAT(delegate->log.take(), ElementsAre("start", "finish "));
        EXPECT_GT(view->contentHeight(), 100000);
        UIApplicationHost::runUntilIdle();
        int64_t growth = memory.growth();
        EXPECT_TRUE(ScreenProbe().drawsInside(ScreenProbe::frameInWindow(view)));
        std::printf("%.1f MB page of %s: the process grew by %.1f MB\n", double(html.size()) / 1e6, shape.name,
            double(growth) / 1e6);
#ifndef VX_UNDER_A_SANITIZER
        EXPECT_LE(growth, DownloadLimit::kWebPage + 16 * DownloadLimit::kMiB) << "the process grew by " << growth;
#else
        (void)growth;
#endif
    }
}

// A page of little markup at the limit (the update screen's release notes, a list of short
// notes) loaded first thing in a process of its own, where the heap holds nothing it could reuse:
// its text is made in room for a unit a byte of the HTML, and cutting it to its size made a second
// copy while the first was held (the process grew by 21.5 MB against the limit and 16 MiB).
TEST_F(UIWebViewTest, DISABLED_APageOfLittleMarkupCostsAtMostItsLimitInAFreshProcess)
{
    auto window = makeKeyWindow();
    auto view = UIWebView::initWithFrame(CGRectMake(0, 0, 600, 800));
    window->addSubview(view);
    auto notes = [](size_t bytes) {
        std::string html = "<html><body><ul>";
        html.reserve(bytes);
        while (html.size() + 32 < bytes)
            html += "<li>Fixed a crash on start";
        return html + "</ul></body></html>";
    };
    // What the process pays once whatever the page's size (its fonts, the window's first
    // drawing) is paid before it counts, by a short page that leaves the heap little to reuse.
    view->loadHTMLStringBaseURL(notes(16 * 1024), nullptr);
    for (int passes = 0; view->isLoading() && passes < 100000; ++passes)
        runOnePass();
    UIApplicationHost::runUntilIdle();
    std::string html = notes(size_t(DownloadLimit::kWebPage) - 100 * 1024);
    PeakMemory memory;
    view->loadHTMLStringBaseURL(html, nullptr);
    for (int passes = 0; view->isLoading() && passes < 100000; ++passes)
        runOnePass();
    EXPECT_FALSE(view->isLoading());
    EXPECT_GT(view->contentHeight(), 100000);
    int64_t growth = memory.growth();
    std::printf(
        "%.1f MB page of list items: the process grew by %.1f MB\n", double(html.size()) / 1e6, double(growth) / 1e6);
#ifndef VX_UNDER_A_SANITIZER
    EXPECT_LE(growth, DownloadLimit::kWebPage + 16 * DownloadLimit::kMiB) << "the process grew by " << growth;
#endif
}

TEST_F(UIWebViewTest, APageOfLittleMarkupCostsAtMostItsLimitInAFreshProcess)
{
    auto [output, failed]
        = runDisabledTestsAlone("UIWebViewTest.DISABLED_APageOfLittleMarkupCostsAtMostItsLimitInAFreshProcess");
    EXPECT_FALSE(failed) << output;
    EXPECT_NE(output.find("[       OK ] UIWebViewTest.DISABLED_APageOfLittleMarkupCostsAtMostItsLimitInAFreshProcess"),
        std::string::npos)
        << output;
}

// Without the stub that serves every page, so that pages come from a server in this process.
class UIWebViewOverLoopbackTest : public HostedWindowTest { };

// A page far past the view's limit that comes fast (150 MB, chunked, from a server in this
// process) costs the process the limit and a few MB at most: the body the task gathers, the
// pieces the URL cache keeps until the body passes its own bound, and the pieces on their way.
// A small page is loaded first, so that what the process pays once, on its first load (the
// transport's thread and connection, the server's thread, the library's own set-up: 2 to 3 MB
// here), is not counted as the page's; on a loaded machine those made a first page's growth
// swing past the bound (13.2 MB against 12.6) with the page's own cost unchanged.
TEST_F(UIWebViewOverLoopbackTest, AFastPageFarPastTheLimitCostsTheProcessAtMostTheLimit)
{
    LoopbackServer server;
    auto view = UIWebView::initWithFrame(CGRectMake(0, 0, 300, 200));
    auto delegate = WebDelegate::init();
    view->setDelegate(delegate.get(), delegate);
    const std::string small = server.url("/endless?bytes=1000");
    view->loadRequest(requestFor(small));
    drainAll();
    ASSERT_EQ(
        delegate->log.take(), (std::vector<std::string> { "should " + small + " 5", "start", "finish " + small }));
    const std::string url = server.url("/endless?bytes=" + std::to_string(150 * 1000 * 1000));
    PeakMemory memory;
    view->loadRequest(requestFor(url));
    drainAll();
    int64_t growth = memory.growth();
    std::printf("150 MB page: the process grew by %.1f MB\n", double(growth) / 1e6);
    EXPECT_EQ(delegate->log.take(), (std::vector<std::string> { "should " + url + " 5", "start", "fail -1103" }));
#ifndef VX_UNDER_A_SANITIZER
    // A sanitizer's shadow memory grows with the memory the process touches.
    EXPECT_LE(growth, DownloadLimit::kWebPage + 8 * DownloadLimit::kMiB) << "the process grew by " << growth;
#endif
}

// A fetched page is read in the character set its Content-Type names, as a page given as data is
// in the encoding named with it: Latin-1 accented letters draw as the same letters in UTF-8 do.
// Without a charset, or with one the view does not know, the page is read as UTF-8, and bytes
// that are not UTF-8 draw as replacement marks.
TEST_F(UIWebViewTest, PagesAreReadInTheirCharacterSet)
{
    const std::string utf8 = "<p>Z\xc3\xbcrich, Gen\xc3\xa8ve, M\xc3\xa1laga</p>";
    const std::string latin1 = "<p>Z\xfcrich, Gen\xe8ve, M\xe1laga</p>";
    auto window = makeKeyWindow();
    window->setBackgroundColor(UIColor::whiteColor());
    auto view = UIWebView::initWithFrame(CGRectMake(40, 60, 400, 120));
    window->addSubview(view);
    auto drawn = [&] {
        drainAll();
        UIApplicationHost::runUntilIdle();
        ScreenProbe probe;
        std::vector<ScreenProbe::Colour> pixels;
        for (CGFloat y = 60; y < 180; y += 1)
            for (CGFloat x = 40; x < 440; x += 1)
                pixels.push_back(probe.colourAt(CGPointMake(x + 0.5f, y + 0.5f)));
        return pixels;
    };
    view->loadHTMLStringBaseURL(utf8, nullptr);
    const auto expected = drawn();

    struct Case {
        const char* name;
        std::optional<std::string> contentType; // nullopt: loaded as data with "ISO-8859-1"
        std::string body;
        bool asExpected;
    };
    const Case cases[] = {
        { "UTF-8", "text/html; charset=utf-8", utf8, true },
        { "ISO-8859-1", "text/html; charset=ISO-8859-1", latin1, true },
        { "quoted latin1", "text/html; charset=\"latin1\"", latin1, true },
        { "windows-1252", "text/html; charset=windows-1252", latin1, true },
        { "no charset", "text/html", utf8, true },
        { "an unknown charset", "text/html; charset=x-martian", utf8, true },
        { "Latin-1 bytes said to be UTF-8", "text/html; charset=utf-8", latin1, false },
        { "data in ISO-8859-1", std::nullopt, latin1, true },
    };
    int page = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.contentType) {
            std::string url = "https://pages.test/cities" + std::to_string(page++);
            URLStubSpec spec;
            spec.url = url;
            spec.headers = { { "Content-Type", *c.contentType } };
            spec.body = c.body;
            m_stubs.add(spec);
            view->loadRequest(requestFor(url));
        } else {
            view->loadDataMIMETypeTextEncodingNameBaseURL(
                Value::data(Value::Bytes(c.body.begin(), c.body.end())), "text/html", "ISO-8859-1", nullptr);
        }
        auto pixels = drawn();
        EXPECT_EQ(pixels == expected, c.asExpected);
        ScreenProbe probe;
        EXPECT_TRUE(probe.drawsInside(ScreenProbe::frameInWindow(view)));
    }
}

// The top of the first ink in `area` (window coordinates), scanning one-point strips down from
// its top; nothing when the area is blank.
std::optional<CGFloat> topOfInk(const ScreenProbe& probe, CGRect area)
{
    for (CGFloat y = CGRectGetMinY(area); y < CGRectGetMaxY(area); y += 1) {
        if (probe.drawsInside(CGRectMake(area.origin.x, y, area.size.width, 1), 1))
            return y;
    }
    return std::nullopt;
}

// A page in a screen under a navigation bar starts below the bar, and scrolling the page, by a
// drag or in code, moves what is drawn, down to its last line.
TEST_F(UIWebViewTest, PagesStartBelowTheBarAndScroll)
{
    auto window = makeKeyWindow();
    auto screen = UIViewController::init();
    auto view = UIView::initWithFrame(CGRectMake(0, 0, 768, 1024));
    view->setBackgroundColor(UIColor::whiteColor());
    auto web = UIWebView::initWithFrame(view->bounds());
    web->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view->addSubview(web);
    screen->setView(view);
    std::string html = "<p>First line</p>";
    for (int i = 0; i < 20; ++i)
        html += "<br>";
    html += "<p>Second line</p>";
    for (int i = 0; i < 150; ++i)
        html += "<br>";
    html += "<p>Last line</p>";
    web->loadHTMLStringBaseURL(html, nullptr);
    auto navigation = UINavigationController::initWithRootViewController(screen);
    window->setRootViewController(navigation);
    settle();
    ASSERT_GT(web->contentHeight(), 1500);

    CGRect bar = ScreenProbe::frameInWindow(navigation->navigationBar());
    CGRect below = CGRectMake(0, CGRectGetMaxY(bar), 400, 1024 - CGRectGetMaxY(bar));
    auto first = topOfInk(ScreenProbe(), below);
    ASSERT_TRUE(first);
    // The first line lies right below the bar, its padding above it.
    EXPECT_LT(*first, CGRectGetMaxY(bar) + 20) << *first;
    auto second = topOfInk(ScreenProbe(), CGRectMake(0, *first + 20, 400, 1024 - *first - 20));
    ASSERT_TRUE(second);

    // A finger drags the page up and holds still before it lets go: the second line moves with it.
    CGFloat before = web->scrollView()->contentOffset().y;
    auto touch = UIApplicationHost::touchDown(CGPointMake(300, 700));
    m_clock.advance(0.1);
    UIApplicationHost::touchMove(touch, CGPointMake(300, 500));
    m_clock.advance(0.5);
    UIApplicationHost::touchUp(touch);
    settle();
    CGFloat moved = web->scrollView()->contentOffset().y - before;
    EXPECT_GT(moved, 100);
    auto dragged = topOfInk(ScreenProbe(), below);
    ASSERT_TRUE(dragged);
    EXPECT_NEAR(*dragged, *second - moved, 2);

    // Scrolled to its end, the page shows its last line above the web view's bottom edge.
    CGFloat end = web->scrollView()->contentSize().height - web->bounds().size.height;
    web->scrollView()->setContentOffset(CGPointMake(0, end));
    EXPECT_TRUE(ScreenProbe().drawsInside(CGRectMake(0, 1024 - 60, 400, 60)));

    // A long page, drawn piece by piece, shows its lines from top to bottom wherever it is
    // scrolled to.
    std::string lines;
    for (int i = 0; i < 1500; ++i)
        lines += "<p>Line " + std::to_string(i) + "</p>";
    web->loadHTMLStringBaseURL(lines, nullptr);
    settle();
    CGFloat longEnd = web->scrollView()->contentSize().height - web->bounds().size.height;
    ASSERT_GT(longEnd, 10000);
    for (CGFloat offset : { CGFloat(-CGRectGetMaxY(bar)), longEnd / 3, longEnd / 2, longEnd }) {
        SCOPED_TRACE(offset);
        web->scrollView()->setContentOffset(CGPointMake(0, offset));
        ScreenProbe probe;
        for (CGFloat y = CGRectGetMaxY(bar) + 10; y < 1000; y += 100)
            EXPECT_TRUE(probe.drawsInside(CGRectMake(0, y, 200, 20))) << y;
    }
}

TEST_F(UIWebViewTest, PasteboardsAreSharedByNameAndCountChanges)
{
    auto general = UIPasteboard::generalPasteboard();
    EXPECT_EQ(general, UIPasteboard::generalPasteboard());
    EXPECT_EQ(general->string(), std::nullopt);
    int notes = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        UIPasteboardChangedNotification, general, nullptr, [&](const Ref<NSNotification>&) { ++notes; });
    general->setString("KES123");
    general->setStrings({ "a", "b" });
    EXPECT_EQ(general->string(), "a");
    EXPECT_THAT(general->strings(), ElementsAre("a", "b"));
    EXPECT_EQ(general->changeCount(), 2);
    EXPECT_EQ(notes, 2);
    general->setURL("https://example.test/");
    EXPECT_EQ(general->string(), std::nullopt);
    EXPECT_TRUE(general->containsPasteboardTypes({ UIPasteboardTypeURL }));
    NSNotificationCenter::defaultCenter()->removeObserver(token);

    EXPECT_EQ(UIPasteboard::pasteboardWithNameCreate("flights", false), nullptr);
    auto named = UIPasteboard::pasteboardWithNameCreate("flights", true);
    named->setString("x");
    EXPECT_EQ(UIPasteboard::pasteboardWithNameCreate("flights", false)->string(), "x");
    EXPECT_NE(UIPasteboard::pasteboardWithUniqueName()->name(), UIPasteboard::pasteboardWithUniqueName()->name());
    UIPasteboard::removePasteboardWithName("flights");
    EXPECT_EQ(UIPasteboard::pasteboardWithNameCreate("flights", false), nullptr);
}

TEST_F(UIWebViewTest, PersistentNamedPasteboardsReachOtherProcessesThroughTheSharedRoot)
{
    TemporarySandbox shared;
    UIPasteboard::setSharedRoot(shared.root());
    auto slot = UIPasteboard::pasteboardWithNameCreate("org.example.slot", true);
    slot->setValueForPasteboardType(Value::data({ 1, 2, 3 }), "org.example");
    EXPECT_FALSE(slot->isPersistent());
    // Another process: nothing of this one's memory, only what persistent pasteboards left.
    UIPasteboard::resetForTesting();
    EXPECT_EQ(UIPasteboard::pasteboardWithNameCreate("org.example.slot", false), nullptr);

    slot = UIPasteboard::pasteboardWithNameCreate("org.example.slot", true);
    slot->setPersistent(true);
    slot->setValueForPasteboardType(Value::data({ 4, 5 }), "org.example");
    UIPasteboard::resetForTesting();
    auto found = UIPasteboard::pasteboardWithNameCreate("org.example.slot", false);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->isPersistent());
    EXPECT_EQ(found->valueForPasteboardType("org.example"), Value::data({ 4, 5 }));

    // Removing it removes it for everyone; the general pasteboard never leaves the process.
    UIPasteboard::removePasteboardWithName("org.example.slot");
    UIPasteboard::generalPasteboard()->setString("local");
    UIPasteboard::resetForTesting();
    EXPECT_EQ(UIPasteboard::pasteboardWithNameCreate("org.example.slot", false), nullptr);
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string(), std::nullopt);
    UIPasteboard::setSharedRoot({});
}

TEST_F(UIWebViewTest, RefreshControlBeginsWhenPulledFarEnough)
{
    auto window = makeKeyWindow();
    auto scrollView = UIScrollView::initWithFrame(CGRectMake(0, 0, 400, 400));
    scrollView->setContentSize(CGSizeMake(400, 2000));
    window->addSubview(scrollView);
    auto refresh = UIRefreshControl::init();
    scrollView->addSubview(refresh);
    int refreshes = 0;
    refresh->addTargetActionForControlEvents(
        nullptr, "refresh", [&](const Ref<UIControl>&, const Ref<UIEvent>&) { ++refreshes; },
        UIControlEventValueChanged);

    struct Case {
        const char* name;
        CGFloat pull; // finger travel; the content follows at half speed past the top
        int refreshes;
    };
    const std::vector<Case> cases = {
        { "short pull", 100, 0 },
        { "long pull", 200, 1 },
        { "again while refreshing", 200, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto touch = UIApplicationHost::touchDown(CGPointMake(200, 50));
        m_clock.advance(0.1);
        UIApplicationHost::touchMove(touch, CGPointMake(200, 50 + c.pull));
        m_clock.advance(0.5);
        UIApplicationHost::touchUp(touch);
        m_clock.advance(1);
        EXPECT_EQ(refreshes, c.refreshes);
        EXPECT_EQ(scrollView->contentOffset().y, 0);
    }
    EXPECT_TRUE(refresh->isRefreshing());
    refresh->endRefreshing();
    EXPECT_FALSE(refresh->isRefreshing());
}

} // namespace
