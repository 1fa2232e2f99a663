/*
 * Checks navigation bars and toolbars inside a running navigation controller: which items they
 * show, where they put them, what a tap on them does and what they paint. A typical test builds
 * controllers and their items, puts them in a key window, drains pending work so that the bars
 * catch up, then reads frames or taps at points converted to window coordinates. The drawing tests
 * shrink the screen, render the key window to an image and look at its pixels or compare it with a
 * stored picture. They change the global screen scale and put it back at their end.
 */
#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"

#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "testing/GoldenImage.h"
#include "testing/ScreenProbe.h"
#include "testing/ScreenUsability.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIScreen.h"
#include "uikit/UIToolbar.h"

#include "graphics/CGImage.h"
#include "vxbuild/TestPaths.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace {

class UINavigationBarTest : public HostedWindowTest {
protected:
    // A navigation controller filling a key window, showing `root`.
    Ref<UINavigationController> shownNavigation(const Ref<UIViewController>& root)
    {
        // Held in the fixture so that the window outlives this call. Calling it again in the same
        // test replaces the previous window.
        m_window = makeKeyWindow();
        auto nav = UINavigationController::initWithRootViewController(root);
        m_window->setRootViewController(nav);
        // Runs the work queued by showing the controller, so the caller gets a navigation whose
        // bars are up to date.
        drainAll();
        return nav;
    }
    // The point to tap for a view. It starts from bounds and not frame, because the conversion
    // expects the view's own coordinates; a null target view means the window's coordinates.
    static CGPoint centreInWindow(const Ref<UIView>& view)
    {
        CGRect b = view->bounds();
        return view->convertPointToView(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)), nullptr);
    }
    Ref<UIWindow> m_window;
};

// The link between the two titles runs one way and lasts until the item is given a title of its
// own.
TEST_F(UINavigationBarTest, NavigationItemIsMadeOnceAndFollowsTheTitleUntilSet)
{
    auto controller = UIViewController::init();
    controller->setTitle("Charts");
    auto item = controller->navigationItem();
    EXPECT_EQ(controller->navigationItem(), item);
    EXPECT_EQ(item->title(), "Charts");
    controller->setTitle("Bookmarks");
    EXPECT_EQ(item->title(), "Bookmarks");
    // From now on the item keeps its own title. The controller's title still changes, to "Other",
    // but the item no longer takes it over, and setting the item did not alter the controller.
    item->setTitle("Saved places");
    controller->setTitle("Other");
    EXPECT_EQ(item->title(), "Saved places");
    EXPECT_EQ(controller->title(), "Other");
}

// Each case starts with a new root and detail, changes one thing about them once the detail is
// shown, and checks the back button. Where there is one, it is also tapped to go back.
TEST_F(UINavigationBarTest, BackButtonNamesThePreviousItemAndPops)
{
    struct Case {
        const char* name;
        // Run after the push, with the controller below and the one on top. A back title comes
        // from the one below, hiding or replacing the button from the one on top.
        std::function<void(const Ref<UIViewController>& previous, const Ref<UIViewController>& top)> setUp;
        const char* backTitle; // nullptr: no back button
    };
    auto plain = [](const Ref<UIViewController>&, const Ref<UIViewController>&) {};
    // Makes a new item on each call, so no two cases share one.
    auto left = [] {
        return UIBarButtonItem::initWithTitleStyleTargetAction("Close", UIBarButtonItemStylePlain, nullptr, nullptr);
    };
    // The title is looked for in the previous item's back item first ("List"), then in the
    // previous title ("Flights"), and is "Back" when that is empty. Left items take the back
    // button's place unless the item says they supplement it.
    const Case cases[] = {
        { "previous title", plain, "Flights" },
        { "previous back item",
            [](const Ref<UIViewController>& previous, const Ref<UIViewController>&) {
                previous->navigationItem()->setBackBarButtonItem(UIBarButtonItem::initWithTitleStyleTargetAction(
                    "List", UIBarButtonItemStylePlain, nullptr, nullptr));
            },
            "List" },
        { "untitled previous",
            [](const Ref<UIViewController>& previous, const Ref<UIViewController>&) { previous->setTitle(""); },
            "Back" },
        { "hidden",
            [](const Ref<UIViewController>&, const Ref<UIViewController>& top) {
                top->navigationItem()->setHidesBackButton(true);
            },
            nullptr },
        { "replaced by left items",
            [&](const Ref<UIViewController>&, const Ref<UIViewController>& top) {
                top->navigationItem()->setLeftBarButtonItem(left());
            },
            nullptr },
        { "supplemented by left items",
            [&](const Ref<UIViewController>&, const Ref<UIViewController>& top) {
                top->navigationItem()->setLeftBarButtonItem(left());
                top->navigationItem()->setLeftItemsSupplementBackButton(true);
            },
            "Flights" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = UIViewController::init();
        root->setTitle("Flights");
        auto nav = shownNavigation(root);
        EXPECT_FALSE(nav->navigationBar()->backButton()) << "the root has no back button";
        auto detail = UIViewController::init();
        detail->setTitle("Detail");
        nav->pushViewControllerAnimated(detail, false);
        drainAll();
        // Changes made while the item is shown reach the bar.
        c.setUp(root, detail);
        // The change is made while the bar already shows the item, so the bar needs this drain
        // before it is read.
        drainAll();
        auto bar = nav->navigationBar();
        EXPECT_EQ(bar->titleLabel()->text(), "Detail");
        auto back = bar->backButton();
        if (!c.backTitle) {
            EXPECT_FALSE(back);
            // Without a back button there is nothing to tap, so the pop below is skipped.
            continue;
        }
        ASSERT_TRUE(back);
        EXPECT_EQ(back->currentTitle(), c.backTitle);
        EXPECT_FALSE(back->isHidden());
        UIApplicationHost::tap(centreInWindow(back));
        // Gives the pop time to run its animation before the remaining work is drained and the top
        // controller is read.
        m_clock.advance(1);
        drainAll();
        EXPECT_EQ(nav->topViewController(), root);
        // Compared with the root's own title and not a fixed text, because one case has emptied
        // it.
        EXPECT_EQ(bar->titleLabel()->text(), root->title());
        EXPECT_FALSE(bar->backButton());
    }
}

// A back button leads with the back chevron, a left-pointing mark in the button's tint before its
// title: the ink of the button starts well left of where its title's text starts, and the title
// is drawn whole after it.
TEST_F(UINavigationBarTest, TheBackButtonLeadsWithTheBackChevron)
{
    // The empty title covers the button that falls back to "Back", which needs the chevron just as
    // much as one with a real title.
    for (const char* previous : { "Settings", "" }) {
        SCOPED_TRACE(std::string("previous titled \"") + previous + "\"");
        auto root = UIViewController::init();
        root->setTitle(previous);
        auto nav = shownNavigation(root);
        auto detail = UIViewController::init();
        detail->setTitle("Help");
        nav->pushViewControllerAnimated(detail, false);
        drainAll();
        auto back = nav->navigationBar()->backButton();
        ASSERT_TRUE(back);
        // The frames below are measured at once, so the button has to place its title first.
        back->layoutIfNeeded();

        const CGRect button = ScreenProbe::frameInWindow(back);
        const auto& title = back->titleLabel();
        // The label may be wider than its text, so the text is measured separately to find where
        // its ink starts.
        const CGFloat textWidth = NSString_Drawing::sizeWithFont(title->text(), title->font()).width;
        CGRect label = ScreenProbe::frameInWindow(title);
        // Centred text starts half its width left of the label's middle. In a label from x 20 to
        // 100 with text 60 wide that is 60 - 30 = 30. Text aligned otherwise is taken to start at
        // the label's left edge.
        const CGFloat textStart
            = title->textAlignment() == NSTextAlignmentCenter ? CGRectGetMidX(label) - textWidth / 2 : label.origin.x;
        ScreenProbe probe;
        // The chevron's ink: the button's tint left of the text.
        const CGRect lead
            = CGRectMake(button.origin.x, button.origin.y, textStart - 1 - button.origin.x, button.size.height);
        // The strip searched ends one point before the text, so the title's own ink, in the same
        // tint, is not taken for the chevron. If the text starts at the button's edge the strip
        // has no width; the result is then null and the assertion below reports it.
        const CGRect chevron = lead.size.width > 0 ? probe.boundsOfColour(lead, { 0, 122, 255 }, 60) : CGRectNull;
        ASSERT_FALSE(CGRectIsNull(chevron)) << "no chevron left of the title, which starts at " << textStart
                                            << " in the button " << NSStringFromCGRect(button);
        // At least 12 points high and no wider than high: this rules out a stray speck as well as
        // a dash or an arrow with a long shaft.
        EXPECT_GE(chevron.size.height, 12) << "the chevron is " << NSStringFromCGRect(chevron);
        EXPECT_LE(chevron.size.width, chevron.size.height) << "a chevron, not a bar";
        EXPECT_GE(chevron.origin.x, 0) << "the chevron is cut by the screen's edge";
        EXPECT_FALSE(ScreenUsability::textIsCutOff(title)) << "the title is cut after the chevron";
    }
}

// Fills the bar with two right items, a custom left view and a title view, checks where they land,
// then taps them and watches the order of the actions.
TEST_F(UINavigationBarTest, BarItemsAndTitleViewTakeTouches)
{
    auto root = UIViewController::init();
    auto nav = shownNavigation(root);
    auto target = NSObject::init();
    std::vector<std::string> taps;
    // Each bar item's action logs the title of the item that sent it, so one handler serves both
    // items and still shows which was tapped.
    auto action = [&](const Ref<UIBarButtonItem>& sender) { taps.push_back(sender->title()); };
    auto settings
        = UIBarButtonItem::initWithTitleStyleTargetAction("Settings", UIBarButtonItemStyleBordered, target, action);
    auto save = UIBarButtonItem::initWithTitleStyleTargetAction("Save", UIBarButtonItemStyleDone, target, action);
    auto custom = UIButton::buttonWithType(UIButtonTypeCustom);
    custom->setFrame(CGRectMake(0, 0, 60, 30));
    custom->addTargetActionForControlEvents(
        nullptr, "menu", [&](const Ref<UIControl>&, const Ref<UIEvent>&) { taps.push_back("menu"); },
        UIControlEventTouchUpInside);
    auto titleView = UIView::initWithFrame(CGRectMake(0, 0, 200, 30));
    // Right items run from the outer edge inwards, so "Settings" ends up to the right of "Save".
    root->navigationItem()->setRightBarButtonItems({ settings, save });
    root->navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(custom));
    root->navigationItem()->setTitleView(titleView);

    auto bar = nav->navigationBar();
    // Item frames come from layout, so the bar is laid out before they are read.
    bar->layoutIfNeeded();
    CGRect settingsFrame = bar->frameForItem(settings);
    CGRect saveFrame = bar->frameForItem(save);
    // The bar is 768 wide with a margin of 8, so the outermost item ends at 760. The custom view
    // on the left starts at 8 for the same reason.
    EXPECT_EQ(CGRectGetMaxX(settingsFrame), 768 - 8) << "the first right item is outermost";
    EXPECT_LT(CGRectGetMaxX(saveFrame), settingsFrame.origin.x);
    EXPECT_EQ(custom->frame().origin.x, 8);
    EXPECT_EQ(custom->frame().size.height, 30);
    EXPECT_EQ(titleView->superview(), bar);
    // Half of 768. The title view is centred in the bar itself, not in the space left between the
    // items on either side, and the bar's own title label is hidden in its favour.
    EXPECT_FLOAT_EQ(CGRectGetMidX(titleView->frame()), 384);
    EXPECT_TRUE(bar->titleLabel()->isHidden());

    UIApplicationHost::tap(
        bar->convertPointToView(CGPointMake(CGRectGetMidX(settingsFrame), CGRectGetMidY(settingsFrame)), nullptr));
    UIApplicationHost::tap(
        bar->convertPointToView(CGPointMake(CGRectGetMidX(saveFrame), CGRectGetMidY(saveFrame)), nullptr));
    UIApplicationHost::tap(centreInWindow(custom));
    // A disabled item's button takes the tap but runs nothing.
    save->setEnabled(false);
    // Taps where "Save" was measured before it was disabled. The list below has three entries for
    // four taps, which shows that this one ran nothing.
    UIApplicationHost::tap(
        bar->convertPointToView(CGPointMake(CGRectGetMidX(saveFrame), CGRectGetMidY(saveFrame)), nullptr));
    EXPECT_THAT(taps, ElementsAre("Settings", "Save", "menu"));

    // Replacing the items takes the old ones' views out of the bar.
    root->navigationItem()->setRightBarButtonItem(nullptr);
    // An item that is not in the bar has an empty frame. Setting a single null item clears both
    // right items, not just the first.
    EXPECT_TRUE(CGRectIsEmpty(bar->frameForItem(settings)));
}

// Records the editing changes it is told of.
class EditingController : public UIViewController {
    VX_OBJECT(EditingController, UIViewController)
public:
    explicit EditingController(Passkey key)
        : UIViewController(key)
    {
    }
    static Ref<EditingController> init() { return makeController<EditingController>({}, nullptr); }
    // The base class runs first, so the editing state has changed by the time the entry is added.
    // Calls that come through here are logged as "editing" or "done", with " animated" added when
    // asked for.
    void setEditingAnimated(bool editing, bool animated) override
    {
        UIViewController::setEditingAnimated(editing, animated);
        changes.push_back(std::string(editing ? "editing" : "done") + (animated ? " animated" : ""));
    }
    std::vector<std::string> changes;
};

// The edit button and the controller's editing state have to follow each other in both directions:
// a tap changes the state, and a change of state alters the button.
TEST_F(UINavigationBarTest, EditButtonFlipsEditingAndFollowsIt)
{
    auto root = EditingController::init();
    auto edit = root->editButtonItem();
    // Asking again returns the same item, so the one placed in the bar is the one the controller
    // keeps up to date.
    EXPECT_EQ(root->editButtonItem(), edit);
    EXPECT_EQ(edit->title(), "Edit");
    root->navigationItem()->setRightBarButtonItem(edit);
    auto nav = shownNavigation(root);
    auto bar = nav->navigationBar();
    // Measures the button anew for each tap, because its title switches between "Edit" and "Done"
    // and its frame may change with it.
    auto tapEdit = [&] {
        bar->layoutIfNeeded();
        CGRect frame = bar->frameForItem(edit);
        UIApplicationHost::tap(
            bar->convertPointToView(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)), nullptr));
    };
    struct Step {
        const char* title;
        bool editing;
        UIBarButtonItemStyle style;
    };
    // Two taps, there and back. The button names what the next tap will do: while editing it reads
    // "Done" in the done style, otherwise "Edit" in the bordered one.
    const Step steps[]
        = { { "Done", true, UIBarButtonItemStyleDone }, { "Edit", false, UIBarButtonItemStyleBordered } };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.title);
        tapEdit();
        EXPECT_EQ(root->isEditing(), step.editing);
        EXPECT_EQ(edit->title(), step.title);
        EXPECT_EQ(edit->style(), step.style);
    }
    // Editing changed in code shows on the button too.
    root->setEditingAnimated(true, false);
    EXPECT_EQ(edit->title(), "Done");
    // A tap goes through setEditingAnimated with animation, so the first two entries say so. The
    // third comes from the direct call above, which passed false.
    EXPECT_THAT(root->changes, ElementsAre("editing animated", "done animated", "editing"));
}

// Checks that the toolbar lays out the items of the controller on top, and follows pushes, pops
// and later changes to those items.
TEST_F(UINavigationBarTest, ToolbarShowsTheTopControllersItems)
{
    auto root = UIViewController::init();
    auto target = NSObject::init();
    std::vector<std::string> taps;
    auto action = [&](const Ref<UIBarButtonItem>& sender) { taps.push_back(sender->title()); };
    auto layers = UIBarButtonItem::initWithTitleStyleTargetAction("Layers", UIBarButtonItemStylePlain, target, action);
    // Takes up the free width, pushing what comes after it to the right end of the toolbar.
    auto flexible = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(
        UIBarButtonSystemItemFlexibleSpace, nullptr, nullptr);
    auto fixed
        = UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemFixedSpace, nullptr, nullptr);
    fixed->setWidth(30);
    auto info = UIBarButtonItem::initWithTitleStyleTargetAction("Info", UIBarButtonItemStylePlain, target, action);
    root->setToolbarItems({ layers, flexible, info, fixed });
    auto nav = shownNavigation(root);
    auto toolbar = nav->toolbar();
    // Giving a controller toolbar items does not bring the toolbar up; the navigation controller
    // has to be told to show it.
    EXPECT_TRUE(toolbar->isHidden());
    nav->setToolbarHidden(false);
    EXPECT_FALSE(toolbar->isHidden());
    // The toolbar is 44 high at the bottom of a 1024-point screen, so it starts at 980.
    EXPECT_EQ(toolbar->frame().origin.y, 1024 - 44);
    EXPECT_EQ(toolbar->items().size(), 4u);
    CGRect infoFrame = toolbar->frameForItem(info);
    // Counted from the right: 768 less a margin of 12 and the fixed space of 30 leaves 726 as the
    // end of "Info". A space at the very end still takes up its width.
    EXPECT_EQ(CGRectGetMaxX(infoFrame), 768 - 12 - 30) << "the fixed space keeps its width at the end";
    UIApplicationHost::tap(
        toolbar->convertPointToView(CGPointMake(CGRectGetMidX(infoFrame), CGRectGetMidY(infoFrame)), nullptr));
    EXPECT_THAT(taps, ElementsAre("Info"));

    // Another controller on top brings its own items; setting them while on top shows them.
    auto detail = UIViewController::init();
    nav->pushViewControllerAnimated(detail, false);
    drainAll();
    // The new controller has no items, so the toolbar is emptied and does not keep those of the
    // root.
    EXPECT_TRUE(toolbar->items().empty());
    // Read again without a drain: items set on the top controller reach the toolbar at once.
    detail->setToolbarItemsAnimated({ layers }, true);
    EXPECT_THAT(toolbar->items(), ElementsAre(layers));
    // A controller not on top changes nothing shown.
    root->setToolbarItems({ info });
    EXPECT_THAT(toolbar->items(), ElementsAre(layers));
    nav->popViewControllerAnimated(false);
    drainAll();
    // The items given to the root while it was covered were kept, and they appear when it is on
    // top again. The toolbar does not go back to the four it showed first.
    EXPECT_THAT(toolbar->items(), ElementsAre(info));
}

TEST_F(UINavigationBarTest, BarsDrawTheirItems)
{
    CGFloat savedScale = UIGraphicsScreenScale();
    // At scale 1 a point is one pixel, so the rendered image is 320 by 200 whatever scale the
    // screen had before.
    UIGraphicsSetScreenScale(1);
    UIScreen::mainScreen()->setSizeForTesting(CGSizeMake(320, 200));
    auto window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    auto root = UIViewController::init();
    root->setTitle("Flights");
    auto detail = UIViewController::init();
    detail->setTitle("Charts");
    auto nav = UINavigationController::initWithRootViewController(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    nav->pushViewControllerAnimated(detail, false);
    detail->view()->setBackgroundColor(UIColor::whiteColor());
    detail->navigationItem()->setRightBarButtonItem(
        UIBarButtonItem::initWithTitleStyleTargetAction("Settings", UIBarButtonItemStyleBordered, nullptr, nullptr));
    // A plain coloured view as a toolbar item shows in the picture where custom views are placed,
    // without depending on text.
    auto swatch = UIView::initWithFrame(CGRectMake(0, 0, 30, 30));
    swatch->setBackgroundColor(UIColor::orangeColor());
    detail->setToolbarItems({ UIBarButtonItem::initWithTitleStyleTargetAction(
                                  "Layers", UIBarButtonItemStylePlain, nullptr, nullptr),
        UIBarButtonItem::initWithBarButtonSystemItemTargetAction(UIBarButtonSystemItemFlexibleSpace, nullptr, nullptr),
        UIBarButtonItem::initWithCustomView(swatch) });
    nav->setToolbarHidden(false);
    drainAll();

    auto image = UIApplicationHost::renderKeyWindow();
    ASSERT_TRUE(image);
    EXPECT_TRUE(GoldenImage::matches(image->CGImage(), std::string(VX_TEST_DIR "/golden/navigation.png"), 8));
    auto png = [](const Ref<UIImage>& i) { return *CGImageEncodePNG(i->CGImage()); };
    // A second render of the unchanged window must give the same bytes, so drawing the bars may
    // not leave anything behind that alters the next picture.
    EXPECT_EQ(png(UIApplicationHost::renderKeyWindow()), png(image));
    UIGraphicsSetScreenScale(savedScale);
}

TEST_F(UINavigationBarTest, BarsHideTheContentUnderThemUpToTheTopOfTheScreen)
{
    // Content that extends under the bars (as the map does) shows neither above the navigation
    // bar, where the status bar sits, nor through a toolbar the screen adds itself.
    CGFloat savedScale = UIGraphicsScreenScale();
    UIGraphicsSetScreenScale(1);
    UIScreen::mainScreen()->setSizeForTesting(CGSizeMake(320, 200));
    auto window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
    auto root = UIViewController::init();
    auto nav = UINavigationController::initWithRootViewController(root);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    root->view()->setBackgroundColor(UIColor::redColor());
    // Added by hand to the root's view, not taken from the navigation controller. It starts at 156
    // and is 44 high, so it ends at the bottom of the 200-point screen.
    auto toolbar = UIToolbar::initWithFrame(CGRectMake(0, 156, 320, 44));
    root->view()->addSubview(toolbar);
    drainAll();

    auto image = UIApplicationHost::renderKeyWindow();
    ASSERT_TRUE(image);
    auto pixels = image->CGImage()->nativeARGB();
    size_t width = image->CGImage()->width();
    // Holds `pixels` by reference, so after a new render is assigned to it the same check reads
    // the new picture. The width is read once, as the screen keeps its size.
    auto isRed = [&](size_t x, size_t y) {
        // Rows follow one another with four bytes a pixel. For (200, 10) at a width of 320 the
        // offset is (10 * 320 + 200) * 4 = 13600.
        const uint8_t* p = &pixels[(y * width + x) * 4]; // B G R A
        // Leaves some room around pure red, so slight differences in the colour still count as the
        // content showing through.
        return p[2] > 200 && p[1] < 60 && p[0] < 60;
    };
    EXPECT_FALSE(isRed(200, 10)) << "under the status bar";
    EXPECT_FALSE(isRed(200, 40)) << "under the navigation bar";
    EXPECT_TRUE(isRed(200, 100)) << "between the bars";
    EXPECT_FALSE(isRed(200, 190)) << "under the toolbar";

    nav->setNavigationBarHidden(true);
    drainAll();
    // With the bar gone, the same pixel that was covered before must now be red. This also shows
    // that the earlier result came from the bar and not from content that stopped short of the
    // top.
    pixels = UIApplicationHost::renderKeyWindow()->CGImage()->nativeARGB();
    EXPECT_TRUE(isRed(200, 10)) << "a hidden bar hides nothing";

    // A navigation shown lower down (in a popover or sheet) has no status bar above it: its bar
    // starts at its top.
    auto inner = UIViewController::init();
    auto sheet = UINavigationController::initWithRootViewController(inner);
    // The sheet covers y 60 to 180, so row 62 is just inside its top edge and row 100 is 40 points
    // down, still in its bar. Row 150 is below the bar and above the toolbar at 156.
    sheet->view()->setFrame(CGRectMake(100, 60, 200, 120));
    sheet->view()->setBackgroundColor(UIColor::redColor());
    root->view()->addSubview(sheet->view());
    drainAll();
    sheet->navigationBar()->layoutIfNeeded();
    pixels = UIApplicationHost::renderKeyWindow()->CGImage()->nativeARGB();
    EXPECT_FALSE(isRed(200, 62)) << "the sheet's bar at its top";
    EXPECT_FALSE(isRed(200, 100)) << "the sheet's bar";
    EXPECT_TRUE(isRed(200, 150)) << "below the sheet's bar";
    // In the sheet's own coordinates the bar starts at 0, with no room left above it for a status
    // bar.
    EXPECT_EQ(sheet->navigationBar()->frame().origin.y, 0);
    UIGraphicsSetScreenScale(savedScale);
}

} // namespace
