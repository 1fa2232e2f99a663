/*
 * Drives the paged introduction tour through a real window and reads back page state, frames and
 * drawn pixels. The fixture puts the tour inside a root controller, a test hands it pages and
 * begins it, and then virtual time is advanced and queued work drained before anything is checked,
 * because fades, turns and the completion handler finish later. Pages are turned either by
 * synthesized swipes or by setting the scroll offset and then calling the end-of-deceleration
 * callback by hand. The geometry tests compare frames, while the drawing tests compare screen
 * snapshots.
 */
#include "app/view-controllers/intro/KESTIntroViewController.h"

#include "app/tests/AppTestSupport.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"
#include "testing/Drain.h"
#include "testing/ScreenProbe.h"
#include "testing/TouchSynthesis.h"
#include "testing/VirtualClock.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIButton.h"
#include "uikit/UIImageView.h"
#include "uikit/UILabel.h"
#include "uikit/UIPageControl.h"
#include "uikit/UISearchBar.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Members are destroyed in reverse order, so the tour goes before its root and window, and the
// virtual clock and the app scope outlast all three.
class IntroTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application host is reached through static calls and shared by all tests in the
        // process, so it is reset before the window is made and again in TearDown.
        UIApplicationHost::resetForTesting();
        m_window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        m_root = UIViewController::init();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        m_intro = KESTIntroViewController::initWithNibNameBundle({}, nullptr);
        // Containment follows UIKit's order: the child is added to the parent, its view goes into
        // the parent's view, and then the child is told that the move is complete.
        m_root->addChildViewController(m_intro);
        m_root->view()->addSubview(m_intro->view());
        m_intro->didMoveToParentViewController(m_root);
    }
    void TearDown() override
    {
        // Queued work runs first, while the window, the tour and the host state it may use still
        // exist.
        drainAll();
        UIApplicationHost::resetForTesting();
    }
    AppTestScope m_scope;
    ScopedVirtualClock m_clock;
    Ref<UIWindow> m_window;
    Ref<UIViewController> m_root;
    Ref<KESTIntroViewController> m_intro;
};

TEST_F(IntroTest, PagesSnapshotsAndTheEnd)
{
    // This frame comes back below as the expected frame of the picture the tour lays over the
    // control, so the two must be changed together.
    auto control = UIView::initWithFrame(CGRectMake(10, 30, 40, 40));
    m_root->view()->addSubview(control);
    auto search = UISearchBar::initWithFrame(CGRectMake(100, 20, 300, 44));
    search->setText("typed");
    m_root->view()->addSubview(search);
    // The last argument is the view a page points at, and the three pages cover its cases: none, a
    // plain view and a search bar.
    std::vector<Ref<UIView>> pages = {
        m_intro->pageTemplateWithTitleContentIconAndView("One", "First", UIImage::imageNamed("tour1"), nullptr),
        m_intro->pageTemplateWithTitleContentIconAndView("Two", "Second", UIImage::imageNamed("tour2"), control),
        m_intro->pageTemplateWithTitleContentIconAndView("Three", "Third", UIImage::imageNamed("tour3"), search),
    };
    m_intro->setPages(pages);
    int ended = 0;
    // The handler counts through a reference to a local, so the tour has to finish, or be torn
    // down unfinished, without calling it after the test body returns.
    m_intro->beginIntroWithCompletionHandler([&] { ++ended; });
    m_clock.advance(0.5);
    drainAll();
    EXPECT_EQ(m_intro->pageControl()->numberOfPages(), 3);
    EXPECT_EQ(m_intro->jumpInButton()->frame().size.width, 289);
    EXPECT_EQ(m_intro->jumpInButton()->alpha(), 1);
    CGFloat width = m_intro->view()->bounds().size.width;
    EXPECT_EQ(pages[2]->frame().origin.x, 2 * width);
    // The first page points at no view, so there is no picture to show yet.
    EXPECT_FALSE(m_intro->relevantViewImageView()->image());

    // Past the middle of the second page its dot lights before the pager rests.
    m_intro->scrollView()->setContentOffset(CGPointMake(width * 0.6f, 0));
    // With a 768-wide view the offset is 460.8, or 0.6 of a page, which rounds to page 1.
    EXPECT_EQ(m_intro->pageControl()->currentPage(), 1);
    // Moving the offset updates the dot and the picture, but the tour's own current page waits for
    // the end of deceleration.
    EXPECT_EQ(m_intro->currentPage(), 0);
    EXPECT_TRUE(m_intro->relevantViewImageView()->image());
    EXPECT_TRUE(CGRectEqualToRect(m_intro->relevantViewImageView()->frame(), CGRectMake(10, 30, 40, 40)));
    // Setting the offset involves no finger and no deceleration, so the test makes this callback
    // itself to settle the page.
    m_intro->scrollViewDidEndDecelerating(m_intro->scrollView());
    EXPECT_EQ(m_intro->currentPage(), 1);
    // Far beyond the last page: the last page, no crash.
    m_intro->scrollView()->setContentOffset(CGPointMake(width * 7, 0));
    // Seven widths would be page index 7; it is held to the last index, 2.
    EXPECT_EQ(m_intro->pageControl()->currentPage(), 2);
    EXPECT_TRUE(m_intro->relevantViewImageView()->image()) << "the substitute search bar";

    m_intro->jumpInButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // The tap only starts the ending. The handler runs once the clock has moved on and the queue
    // is drained, by which time the view and the controller are detached.
    EXPECT_EQ(ended, 0);
    m_clock.advance(0.5);
    drainAll();
    EXPECT_FALSE(m_intro->view()->superview());
    EXPECT_FALSE(m_intro->parentViewController());
    EXPECT_EQ(ended, 1);
}

// The tour as a finger goes through it: a swipe to the left turns to the next page, one to the
// right back, and "Jump in" ends it.
TEST_F(IntroTest, PagesAreTurnedBySwipesAndTheTourLeftByJumpIn)
{
    std::vector<Ref<UIView>> pages;
    for (const char* title : { "One", "Two", "Three" })
        pages.push_back(
            m_intro->pageTemplateWithTitleContentIconAndView(title, title, UIImage::imageNamed("tour1"), nullptr));
    m_intro->setPages(pages);
    int ended = 0;
    m_intro->beginIntroWithCompletionHandler([&] { ++ended; });
    m_clock.advance(0.5);
    drainAll();
    // Two virtual seconds let the pager come to rest after a drag, and let the tour finish leaving
    // after the tap.
    auto settle = [&] {
        m_clock.advance(2);
        drainAll();
    };
    CGRect bounds = m_intro->view()->bounds();
    CGPoint middle = CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds) - 150);
    // The rows depend on each other: every swipe starts from the page the previous one left, so
    // the tour goes 0, 1, 2 and back to 1. A negative distance moves the finger left.
    const struct {
        CGFloat by;
        int32_t page;
    } swipes[] = { { -300, 1 }, { -300, 2 }, { 300, 1 } };
    for (const auto& swipe : swipes) {
        SCOPED_TRACE(swipe.page);
        // On a 768-wide pager 300 points is about 0.39 of a page, short of half, so rounding the
        // offset alone would fall back to the starting page; the turn depends on the swipe's
        // motion.
        TouchSynthesis::drag(middle, CGPointMake(middle.x + swipe.by, middle.y), 6, 0.016);
        settle();
        EXPECT_EQ(m_intro->currentPage(), swipe.page);
        EXPECT_EQ(m_intro->pageControl()->currentPage(), swipe.page);
        CGFloat width = m_intro->scrollView()->bounds().size.width;
        EXPECT_EQ(m_intro->scrollView()->contentOffset().x, width * CGFloat(swipe.page)) << "the pager rests on a page";
    }

    // Asserted because the checks after it mean nothing if the button was never tapped.
    ASSERT_TRUE(TouchSynthesis::tapInReach(m_intro->jumpInButton())) << "\"Jump in\" is out of reach";
    settle();
    EXPECT_FALSE(m_intro->view()->superview());
    EXPECT_EQ(ended, 1);
}

TEST_F(IntroTest, ALaterPageDrawsItsIconTitleAndText)
{
    auto control = UIView::initWithFrame(CGRectMake(10, 30, 40, 40));
    m_root->view()->addSubview(control);
    std::vector<Ref<UIView>> pages = {
        m_intro->pageTemplateWithTitleContentIconAndView("One", "First", UIImage::imageNamed("tour1"), nullptr),
        m_intro->pageTemplateWithTitleContentIconAndView(
            "Flyout Menu", "Gives you faster access to features", UIImage::imageNamed("tour2"), control),
    };
    m_intro->setPages(pages);
    m_intro->beginIntroWithCompletionHandler([] {});
    m_clock.advance(0.5);
    drainAll();
    CGFloat width = m_intro->view()->bounds().size.width;
    m_intro->scrollView()->setContentOffset(CGPointMake(width, 0));
    m_intro->scrollViewDidEndDecelerating(m_intro->scrollView());
    m_clock.advance(0.5);
    drainAll();

    // The second page fills the screen: its icon, title and text stand out from the backdrop
    // in the middle band of the screen where the page puts them.
    ScreenProbe ink;
    CGRect bounds = m_intro->view()->bounds();
    // For a 768 by 1024 view the band is 384 wide and about 307 high, starting at x 192 and y
    // 358.4.
    CGRect band = CGRectMake(
        bounds.size.width / 4, bounds.size.height * 0.35f, bounds.size.width / 2, bounds.size.height * 0.3f);
    EXPECT_GT(ink.inkShare(band), 0.03);
}

TEST_F(IntroTest, WithoutPagesNothingBreaks)
{
    // Covers the empty tour: page 3 is requested when none exist, the handler is null, and the end
    // is asked for directly instead of through the button. The tour must still remove its view.
    m_intro->setPages({});
    m_intro->showPageForceUpdate(3, true);
    m_intro->beginIntroWithCompletionHandler(nullptr);
    m_clock.advance(1);
    m_intro->endIntro();
    m_clock.advance(1);
    drainAll();
    EXPECT_FALSE(m_intro->view()->superview());
}

TEST_F(IntroTest, PagesLayOutByDeviceOrientation)
{
    // The template returns a plain view pointer, and the cast gives access to the page's icon and
    // labels. This page is never handed to the tour, so the test sets its frame and forces its
    // layout itself.
    auto page = std::dynamic_pointer_cast<KESTIntroPageView>(
        m_intro->pageTemplateWithTitleContentIconAndView("Title", "Text", UIImage::imageNamed("tour1"), nullptr));
    page->setFrame(CGRectMake(0, 0, 768, 1024));
    page->layoutIfNeeded();
    EXPECT_LT(page->iconImageView->frame().origin.y, page->titleLabel->frame().origin.y) << "stacked";
    // The orientation is changed before the new layout is requested, so that layout sees both the
    // landscape device and the wide frame.
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationLandscapeLeft);
    page->setFrame(CGRectMake(0, 0, 1024, 768));
    page->setNeedsLayout();
    page->layoutIfNeeded();
    EXPECT_EQ(page->titleLabel->frame().origin.x, page->iconImageView->frame().origin.x + 85) << "side by side";
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
}

// Turned on its side, every page of the tour shows its icon beside its title and text: the
// words start right of the icon's picture, so none of them is drawn over it.
TEST_F(IntroTest, TurnedPagesKeepTheirWordsBesideTheIcon)
{
    // The turn is completed before the pages are made, so the tour begins in landscape instead of
    // rotating into it.
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationLandscapeLeft);
    m_clock.advance(1);
    drainAll();
    const char* const titles[] = { "Volantrix 7.0\nDesigned for iOS 7", "Quick Access Toolbars", "Flyout Menu",
        "Augmented Reality", "New Filters", "Search", "Bookmarks" };
    std::vector<Ref<UIView>> pages;
    for (int i = 0; i < 7; ++i) {
        pages.push_back(m_intro->pageTemplateWithTitleContentIconAndView(titles[i],
            "Quickly find flight numbers, locations, airports, airlines and aircraft",
            UIImage::imageNamed("tour" + std::to_string(i + 1)), nullptr));
    }
    m_intro->setPages(pages);
    m_intro->beginIntroWithCompletionHandler([] {});
    m_clock.advance(0.5);
    drainAll();
    CGSize size = m_intro->view()->bounds().size;
    // Without a real turn the loop below would examine the upright layout, so the test stops here.
    ASSERT_GT(size.width, size.height) << "the interface turned";
    // The icons' disc, drawn nowhere else on the tour.
    const ScreenProbe::Colour disc { 237, 242, 250 };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(titles[i]);
        m_intro->scrollView()->setContentOffset(CGPointMake(size.width * CGFloat(i), 0));
        m_intro->scrollViewDidEndDecelerating(m_intro->scrollView());
        m_clock.advance(0.5);
        drainAll();
        auto page = std::dynamic_pointer_cast<KESTIntroPageView>(pages[size_t(i)]);
        // A probe holds the screen as it was when constructed, so a new one is made for each page
        // after the scroll has settled.
        ScreenProbe probe;
        // A tight match: the disc is bluish, while white words on the grey dimming blend into
        // greys that are never more than a few steps from it.
        CGRect icon = probe.boundsOfColour(ScreenProbe::frameInWindow(page->iconImageView), disc, 4);
        // A null rectangle means no disc pixel was found. It intersects nothing, so without this
        // stop the overlap checks below would pass on a missing icon.
        ASSERT_FALSE(CGRectIsNull(icon)) << "the icon is drawn";
        for (const auto& label : { page->titleLabel, page->contentLabel }) {
            CGRect words = ScreenProbe::frameInWindow(label);
            EXPECT_FALSE(CGRectIntersectsRect(words, icon))
                << NSStringFromCGRect(words) << " over the icon at " << NSStringFromCGRect(icon);
            EXPECT_EQ(probe.pixelsOfColour(words, disc, 4), 0u);
            // Guards against an empty pass: a label that drew nothing would also show no overlap
            // with the icon.
            EXPECT_TRUE(probe.drawsInside(words)) << "the words are drawn";
        }
    }
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
}

// The "Jump in" button stands at one place on every page of the tour, in each of the four
// orientations: on the pages that point at a control (whose picture the tour lays over it) as on
// those that do not. The tour is turned to each page as a swipe leaves it there.
TEST_F(IntroTest, TheJumpInButtonStandsAtOnePlaceOnEveryPage)
{
    auto control = UIView::initWithFrame(CGRectMake(10, 30, 40, 40));
    m_root->view()->addSubview(control);
    auto search = UISearchBar::initWithFrame(CGRectMake(100, 20, 300, 44));
    m_root->view()->addSubview(search);
    std::vector<Ref<UIView>> pages = {
        m_intro->pageTemplateWithTitleContentIconAndView("One", "First", UIImage::imageNamed("tour1"), nullptr),
        m_intro->pageTemplateWithTitleContentIconAndView("Two", "Second", UIImage::imageNamed("tour2"), nullptr),
        m_intro->pageTemplateWithTitleContentIconAndView("Three", "Third", UIImage::imageNamed("tour3"), control),
        m_intro->pageTemplateWithTitleContentIconAndView("Four", "Fourth", UIImage::imageNamed("tour4"), search),
    };
    m_intro->setPages(pages);
    m_intro->beginIntroWithCompletionHandler([] {});
    m_clock.advance(0.5);
    drainAll();
    // Neighbouring entries are a quarter turn apart, so the tour passes through both upright and
    // sideways shapes.
    const UIDeviceOrientation turns[] = { UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft,
        UIDeviceOrientationPortraitUpsideDown, UIDeviceOrientationLandscapeRight };
    for (auto turn : turns) {
        SCOPED_TRACE(int(turn));
        UIApplicationHost::setDeviceOrientation(turn);
        m_clock.advance(1);
        drainAll();
        auto button = m_intro->jumpInButton();
        // Starts empty for each orientation, so the button is compared between pages of one
        // orientation and may stand elsewhere in the next.
        std::optional<CGRect> first;
        for (size_t page = 0; page < pages.size(); ++page) {
            SCOPED_TRACE(page + 1);
            // Read again after each turn, because a turn changes the pager's width and with it the
            // offset of every page but the first.
            CGFloat width = m_intro->scrollView()->bounds().size.width;
            m_intro->scrollView()->setContentOffset(CGPointMake(width * CGFloat(page), 0));
            m_intro->scrollViewDidEndDecelerating(m_intro->scrollView());
            m_clock.advance(0.5);
            drainAll();
            // Had the tour stayed on one page, the frames would match without proving anything.
            ASSERT_EQ(m_intro->currentPage(), int32_t(page));
            // Measured in the tour's view rather than the button's parent, so a shift of any
            // container between them shows as well.
            CGRect frame = button->convertRectToView(button->bounds(), m_intro->view());
            if (!first)
                first = frame;
            EXPECT_TRUE(CGRectEqualToRect(frame, *first))
                << "at " << NSStringFromCGRect(frame) << " where the first page has it at "
                << NSStringFromCGRect(*first);
        }
        // Returns to the first page so that the next turn starts from the same place as the first
        // one did.
        m_intro->scrollView()->setContentOffset(CGPointZero);
        m_intro->scrollViewDidEndDecelerating(m_intro->scrollView());
    }
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
}

// The tour lies over the live map, whose markers may lie anywhere under a page's words: the
// title and the text stand on a backing that keeps what lies under them from showing through, so
// they look the same whether a bright marker lies under them or not, upright and turned.
TEST_F(IntroTest, TitlesAndTextsLookTheSameOverAMarker)
{
    struct Case {
        const char* name;
        UIDeviceOrientation orientation;
    };
    const Case cases[] = { { "upright", UIDeviceOrientationPortrait }, { "turned", UIDeviceOrientationLandscapeLeft } };
    // Black under the tour and a white marker give the strongest contrast, so anything showing
    // through the backing is at its most visible.
    m_root->view()->setBackgroundColor(UIColor::blackColor());
    std::vector<Ref<UIView>> pages = { m_intro->pageTemplateWithTitleContentIconAndView(
        "Volantrix 7.0\nDesigned for iOS 7", "Swipe to view highlight tour", UIImage::imageNamed("tour1"), nullptr) };
    m_intro->setPages(pages);
    m_intro->beginIntroWithCompletionHandler([] {});
    auto page = std::dynamic_pointer_cast<KESTIntroPageView>(pages[0]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIApplicationHost::setDeviceOrientation(c.orientation);
        m_clock.advance(1);
        drainAll();
        // The reference snapshot, taken before the marker exists.
        ScreenProbe bare;
        // A white marker under the whole of the words.
        CGRect words
            = CGRectUnion(ScreenProbe::frameInWindow(page->titleLabel), ScreenProbe::frameInWindow(page->contentLabel));
        // The words are measured in window coordinates, and the null view stands for the window in
        // the conversion to the root's coordinates, which differ once the interface is turned. The
        // negative inset grows the marker by 4 points a side, so words of 200 by 50 get a marker
        // of 208 by 58.
        auto marker = UIView::initWithFrame(m_root->view()->convertRectFromView(CGRectInset(words, -4, -4), nullptr));
        marker->setBackgroundColor(UIColor::whiteColor());
        // Index 0 places the marker behind the root's other subviews, the tour's view among them.
        m_root->view()->insertSubviewAtIndex(marker, 0);
        ScreenProbe over;
        // Both snapshots are already taken, so the marker can go now; left in place, it would
        // appear in the next case's reference.
        marker->removeFromSuperview();
        for (const auto& label : { page->titleLabel, page->contentLabel }) {
            CGRect frame = ScreenProbe::frameInWindow(label);
            // Keeps the largest difference rather than an average, so one small spot showing
            // through is enough to fail.
            int most = 0;
            // Samples lie at half points, the middle of each one-point cell: a label from y 100 to
            // 103 is read at 100.5, 101.5 and 102.5.
            for (CGFloat y = CGRectGetMinY(frame) + 0.5f; y < CGRectGetMaxY(frame); y += 1) {
                for (CGFloat x = CGRectGetMinX(frame) + 0.5f; x < CGRectGetMaxX(frame); x += 1)
                    most = std::max(most, bare.colourAt(CGPointMake(x, y)).distance(over.colourAt(CGPointMake(x, y))));
            }
            EXPECT_LE(most, 24) << "\"" << label->text() << "\" shows the marker under it";
        }
    }
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
}

} // namespace
