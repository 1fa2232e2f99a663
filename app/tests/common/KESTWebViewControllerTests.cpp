/*
 * Tests the web screen against a stubbed site: toolbar layout, a close button that can stay
 * disabled for a delay, page loading, back and forward, and closing. Each test sets up the stubbed
 * pages and then a hosted window, whose virtual clock drives the delay and the closing transition.
 * After a screen is presented, drainAll lets pending work finish before results are read. The
 * describe helper turns toolbar items into names, used both to compare layouts and to find the
 * item to tap.
 */
#include "app/view-controllers/common/KESTWebViewController.h"
#include "graphics/UIImage.h"
#include "net/NSURL.h"
#include "net/NSURLRequest.h"
#include "testing/Drain.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenProbe.h"
#include "testing/TouchSynthesis.h"
#include "testing/URLStubs.h"
#include "testing/VirtualClock.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIToolbar.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// Answers every page of the test's site with a short text.
class SitePages {
public:
    SitePages()
    {
        auto spec
            = URLStubSpec::htmlPage("http://example.invalid/", "<p><b>Messages</b></p><p>A page of the site.</p>");
        // Prefix matching lets one stub answer /page, /first and /second alike.
        spec.matchPrefix = true;
        m_stubs.add(spec);
    }

private:
    URLStubs m_stubs;
};

Ref<KESTWebViewController> makeScreen(const char* url, int32_t delay, bool withClose)
{
    return KESTWebViewController::initWithNibNameBundleWithURLCloseEnableDelayWithCloseButton(
        "KESTWebViewController", nullptr, url ? NSURL::URLWithString(url) : nullptr, delay, withClose);
}

// What each toolbar item is: "Close", "flex", "fixed170", "arrow-left", "arrow-right".
std::vector<std::string> describe(const Ref<UIToolbar>& toolbar)
{
    // If the images were missing, both lookups would give null, and an item without an image, such
    // as "Close", could compare equal and be named "arrow-left".
    EXPECT_TRUE(UIImage::imageNamed("arrow-left") && UIImage::imageNamed("arrow-right")) << "the bundle's arrows";
    std::vector<std::string> names;
    for (const auto& item : toolbar->items()) {
        if (item->isFlexibleSpace())
            names.push_back("flex");
        else if (item->isFixedSpace())
            names.push_back("fixed" + std::to_string(int(item->width())));
        else if (item->image() == UIImage::imageNamed("arrow-left"))
            names.push_back("arrow-left");
        else if (item->image() == UIImage::imageNamed("arrow-right"))
            names.push_back("arrow-right");
        else
            names.push_back(item->title());
    }
    return names;
}

TEST(KESTWebViewController, ToolbarAndCloseButton)
{
    struct Case {
        int32_t delay;
        bool withClose;
        std::vector<std::string> items;
        bool enabledAtFirst;
    };
    // The delay changes only the button's first state: 0 and -3 leave it enabled, 10 disables it.
    // Without a close button the first item is a flexible space, and the other four keep their
    // places.
    const Case cases[] = {
        { 0, true, { "Close", "fixed170", "arrow-left", "flex", "arrow-right" }, true },
        { -3, true, { "Close", "fixed170", "arrow-left", "flex", "arrow-right" }, true },
        { 10, true, { "Close", "fixed170", "arrow-left", "flex", "arrow-right" }, false },
        { 0, false, { "flex", "fixed170", "arrow-left", "flex", "arrow-right" }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.delay << (c.withClose ? " with close" : " without"));
        SitePages site;
        HostedWindow scope;
        auto screen = makeScreen("http://example.invalid/page", c.delay, c.withClose);
        scope.root()->presentViewControllerAnimatedCompletion(screen, false, nullptr);
        drainAll();
        ASSERT_TRUE(screen->bottomToolbar());
        EXPECT_EQ(describe(screen->bottomToolbar()), c.items);
        EXPECT_EQ(screen->closeButton()->isEnabled(), c.enabledAtFirst);
        // 10 is 2 + 8, flexible width plus flexible top margin, so the bar spans the view and
        // stays at its bottom edge.
        EXPECT_EQ(screen->bottomToolbar()->autoresizingMask(), 10u);
        CGRect bounds = screen->view()->bounds();
        // The bar takes the bottom 44 points and the web view the rest. In a view 480 high, for
        // example, the bar starts at 436 and the web view is 436 high, with no gap or overlap.
        EXPECT_TRUE(CGRectEqualToRect(
            screen->bottomToolbar()->frame(), CGRectMake(0, bounds.size.height - 44, bounds.size.width, 44)));
        EXPECT_TRUE(CGRectEqualToRect(
            screen->webView()->frame(), CGRectMake(0, 0, bounds.size.width, bounds.size.height - 44)));
        EXPECT_TRUE(screen->prefersStatusBarHidden());
        if (c.delay > 0) {
            // For a delay of 10 the clock stops at 9.5, still disabled, and then at 10, enabled,
            // which pins the moment to within half a second.
            scope.clock().advance(c.delay - 0.5);
            EXPECT_FALSE(screen->closeButton()->isEnabled());
            scope.clock().advance(0.5);
            EXPECT_TRUE(screen->closeButton()->isEnabled());
        }
    }
}

// The delay of 5 runs from makeScreen, not from presentation. The clock moves 6 seconds before the
// screen is shown, so the expiry has to hold until the view appears.
TEST(KESTWebViewController, DelayCountsFromCreationEvenBeforeTheViewLoads)
{
    SitePages site;
    HostedWindow scope;
    auto screen = makeScreen("http://example.invalid/", 5, true);
    scope.clock().advance(6);
    // Shown after the delay ran out: the button is usable.
    scope.root()->presentViewControllerAnimatedCompletion(screen, false, nullptr);
    drainAll();
    EXPECT_TRUE(screen->closeButton()->isEnabled());
}

TEST(KESTWebViewController, LoadsTheURLAndNavigates)
{
    SitePages site;
    HostedWindow scope;
    auto screen = makeScreen("http://example.invalid/first", 0, true);
    scope.root()->presentViewControllerAnimatedCompletion(screen, false, nullptr);
    drainAll();
    auto web = screen->webView();
    ASSERT_TRUE(web);
    // Exactly one load before the test adds its own, so showing the screen does not request the
    // page twice.
    ASSERT_EQ(web->loads().size(), 1u);
    EXPECT_EQ(web->loads()[0].request->URL()->absoluteString(), "http://example.invalid/first");
    // The page the site sent is on screen.
    UIApplicationHost::runUntilIdle();
    EXPECT_TRUE(ScreenProbe().drawsInside(ScreenProbe::frameInWindow(web)));
    // Loaded straight on the web view to give it history: from here back leads to /first, and
    // forward then returns to /second.
    web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString("http://example.invalid/second")));
    drainAll();
    // The toolbar's arrows and "Close", tapped where a finger finds them.
    auto toolbar = screen->bottomToolbar();
    ASSERT_TRUE(toolbar);
    auto itemNamed = [&](const std::string& name) {
        auto names = describe(toolbar);
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name)
                return toolbar->items()[i];
        }
        return Ref<UIBarButtonItem>();
    };
    ASSERT_TRUE(TouchSynthesis::tapBarItem(toolbar, itemNamed("arrow-left"))) << "back is out of reach";
    drainAll();
    EXPECT_EQ(web->request()->URL()->absoluteString(), "http://example.invalid/first");
    ASSERT_TRUE(TouchSynthesis::tapBarItem(toolbar, itemNamed("arrow-right"))) << "forward is out of reach";
    drainAll();
    EXPECT_EQ(web->request()->URL()->absoluteString(), "http://example.invalid/second");

    ASSERT_TRUE(TouchSynthesis::tapBarItem(toolbar, itemNamed("Close"))) << "\"Close\" is out of reach";
    // Moves the clock past the closing transition, so the root no longer has a presented screen.
    scope.clock().advance(1);
    drainAll();
    EXPECT_FALSE(scope.root()->presentedViewController());

    // No URL: nothing is loaded.
    auto empty = makeScreen(nullptr, 0, false);
    // Asking for the view is enough to load it, so this case needs no presentation.
    empty->view();
    EXPECT_TRUE(empty->webView()->loads().empty());
}

} // namespace
