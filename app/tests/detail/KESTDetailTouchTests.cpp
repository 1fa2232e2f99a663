/*
 * Drives a plane's detail screen with synthesized touches in a hosted key window and checks where
 * each touch leads. `DetailByTouch` builds the screen as the root of a navigation controller; its
 * helpers tap and then settle, so a check after them sees the finished transition. Stubbed answers
 * have to be registered on the `DetailTestScope` first, because the `DetailByTouch` constructor
 * already creates the screen and runs its queued work. The steps of a test share one navigation
 * stack, so a pushed screen has to be left with `back()` before the controls beneath it can be
 * tapped again.
 */
#include "app/view-controllers/detail/KESTDetailViewController.h"

#include "app/core/KESTAlertManager.h"
#include "app/core/KESTFlightDataManager.h"
#include "app/tests/detail/DetailTestSupport.h"
#include "app/view-controllers/alerts/KESTAlertCreateViewController.h"
#include "app/view-controllers/cockpit/KESTCockpitViewController.h"
#include "app/view-controllers/detail/KESTAircraftDetailViewController.h"
#include "app/view-controllers/detail/KESTAircraftOverviewViewCell.h"
#include "app/view-controllers/detail/KESTFlightDetailViewController.h"
#include "app/view-controllers/detail/KESTFlightGraphViewController.h"
#include "app/view-controllers/detail/KESTOverviewDetailViewController.h"
#include "app/view-controllers/detail/KESTPlaneHeaderViewCell.h"
#include "app/view-controllers/detail/KESTSparkLineViewCell.h"
#include "app/view-controllers/gallery/KESTGalleryViewController.h"
#include "app/view-controllers/history/KESTHistoryViewController.h"
#include "foundation/NSUserDefaults.h"
#include "testing/HostedWindow.h"
#include "testing/ImagePixels.h"
#include "testing/ScreenProbe.h"
#include "testing/TouchSynthesis.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UITableView.h"
#include "uikit/UITextField.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// The plane's detail in its navigation controller as the root of a key window of the popover's
// size, and the finger's ways through it.
class DetailByTouch {
public:
    // The scope is kept by reference and its clock is still moved in the destructor, so the scope
    // has to be declared before this object and outlive it.
    explicit DetailByTouch(DetailTestScope& scope)
        : m_scope(scope)
        , m_host(HostedWindow::Window::Key, CGSizeMake(320, 600))
    {
        // The address "400001" is what the tests later read back from the history screen and from
        // the alert editor.
        detail = KESTDetailViewController::initWithPlane(
            detailPlane("400001", "B738", "LHR-JFK", "G-STBA", "BAW117", "BA117"));
        navigation = UINavigationController::initWithRootViewController(detail);
        m_host.window()->setRootViewController(navigation);
        settle();
    }
    // Detaches the screen and settles once more while the scope and the window still exist, so
    // work set off by the removal does not run after they are gone.
    ~DetailByTouch()
    {
        m_host.window()->setRootViewController(nullptr);
        settle();
    }

    // Runs what is already queued, moves the clock on, then runs what that made due. Without the
    // first drain, a delay started by queued work would begin only after the clock had moved and
    // would still be pending on return.
    void settle(double seconds = 1)
    {
        drainAll();
        m_scope.clock().advance(seconds);
        drainAll();
    }
    // A tap on the `index`th of the tab bar's equal items.
    bool tapTab(uint32_t index)
    {
        auto bar = detail->tabBar();
        CGRect bounds = bar->bounds();
        // The bar is taken to hold one equal item for each view controller, of which there must be
        // at least one. The half added below aims at an item's middle: with three items in a 300
        // point bar, index 2 is tapped at 100 * 2.5 = 250.
        CGFloat width = bounds.size.width / CGFloat(detail->viewControllers().size());
        bool tapped
            = TouchSynthesis::tapInReach(bar, CGPointMake(width * (CGFloat(index) + 0.5f), CGRectGetMidY(bounds)));
        settle();
        return tapped;
    }
    // Returns whether the tap landed, not whether a screen was popped; callers that care compare
    // the top view controller afterwards.
    bool back()
    {
        bool tapped = TouchSynthesis::tapInReach(navigation->navigationBar()->backButton());
        settle();
        return tapped;
    }
    // Lays the table out first so that its visible cells are current, then returns the first one
    // of the wanted type. A cell that is scrolled out of view is not found, and the result is
    // null.
    template <typename Cell> Ref<Cell> shownCell(const Ref<UITableView>& table)
    {
        table->layoutIfNeeded();
        for (const auto& cell : table->visibleCells()) {
            if (auto found = std::dynamic_pointer_cast<Cell>(cell))
                return found;
        }
        return nullptr;
    }

    Ref<KESTDetailViewController> detail;
    Ref<UINavigationController> navigation;

private:
    DetailTestScope& m_scope;
    // Declared last, so it is destroyed before the references to the controllers above; by then
    // the destructor has already taken the root controller out of the window.
    HostedWindow m_host;
};

} // namespace

// The detail worked by a finger: each tab by its item in the tab bar, remembered for the next
// plane; the aircraft tab's "History" button, the flight tab's speed row and its cockpit button,
// each left again by the bar's back button; the overview's photo opening the gallery.
TEST(KESTDetailViewController, TabsAndTheirButtonsAreReachedByTouch)
{
    DetailTestScope scope;
    scope.json("APPAPIv2/getHistoryForPlane.php", R"({"flights":[]})");
    scope.json("searchPhotos.php", R"([{"id":"p1","filename":"photos/p1.jpg","author":"Ann"},
        {"id":"p2","filename":"photos/p2.jpg","author":"Bo"}])");
    scope.image("640thumbs/");
    scope.image("photos/");
    scope.json("APPAPIv2/planeMetaData.php", "{}");
    DetailByTouch open(scope);
    auto detail = open.detail;

    // With no stored choice the screen opens on index 0, so starting at the last of the three
    // visited tabs makes this tap change both the selection and the stored value.
    ASSERT_TRUE(open.tapTab(2)) << "the aircraft tab's item is out of reach";
    EXPECT_EQ(detail->selectedIndex(), 2u);
    EXPECT_EQ(
        NSUserDefaults::standardUserDefaults()->objectForKey(KESTDetailViewController::kSelectedTabKey).intValue(), 2);
    auto aircraft = std::dynamic_pointer_cast<KESTAircraftDetailViewController>(detail->selectedViewController());
    ASSERT_TRUE(aircraft);
    auto airframe = open.shownCell<KESTAircraftOverviewViewCell>(aircraft->tableView());
    ASSERT_TRUE(airframe);
    ASSERT_TRUE(TouchSynthesis::tapInReach(airframe->historyButton())) << "\"History\" is out of reach";
    open.settle();
    // If nothing was pushed, the top controller is still the detail, the cast gives null and the
    // assertion below reports it.
    auto history = std::dynamic_pointer_cast<KESTHistoryViewController>(open.navigation->topViewController());
    ASSERT_TRUE(history) << "\"History\" opened no history";
    EXPECT_EQ(history->adshex(), "400001");
    ASSERT_TRUE(open.back()) << "the back button is out of reach";
    EXPECT_EQ(open.navigation->topViewController(), detail);

    ASSERT_TRUE(open.tapTab(1)) << "the flight tab's item is out of reach";
    auto flight = std::dynamic_pointer_cast<KESTFlightDetailViewController>(detail->selectedViewController());
    ASSERT_TRUE(flight);
    // Row 1 of section 0 is the speed row; the altitude row follows as row 2.
    ASSERT_TRUE(TouchSynthesis::tapRow(flight->tableView(), NSIndexPath::indexPathForRowInSection(1, 0)))
        << "the speed row is out of reach";
    open.settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<KESTFlightGraphViewController>(open.navigation->topViewController()))
        << "the speed row opened no graph";
    ASSERT_TRUE(open.back());
    // Going back leaves the flight tab selected, so its button can be tapped without choosing the
    // tab again.
    ASSERT_TRUE(TouchSynthesis::tapInReach(flight->cockpitButton())) << "the cockpit button is out of reach";
    open.settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<KESTCockpitViewController>(open.navigation->topViewController()))
        << "the cockpit button opened no cockpit";
    ASSERT_TRUE(open.back());

    ASSERT_TRUE(open.tapTab(0)) << "the overview's item is out of reach";
    auto overview = std::dynamic_pointer_cast<KESTOverviewDetailViewController>(detail->selectedViewController());
    ASSERT_TRUE(overview);
    auto header = open.shownCell<KESTPlaneHeaderViewCell>(overview->tableView());
    ASSERT_TRUE(header);
    ASSERT_TRUE(TouchSynthesis::tapInReach(header->galleryButton())) << "the photo is out of reach";
    open.settle();
    // Accepts a gallery that sits on top of a presented navigation controller. A null controller
    // casts to null and gives false, so the checks below can pass in whatever is presented, if
    // anything.
    auto galleryShown = [&](const Ref<UIViewController>& controller) {
        auto presented = std::dynamic_pointer_cast<UINavigationController>(controller);
        return presented && std::dynamic_pointer_cast<KESTGalleryViewController>(presented->topViewController());
    };
    // The gallery may be presented by the navigation controller or by the detail, or be pushed;
    // the test asks only that it came up.
    EXPECT_TRUE(galleryShown(open.navigation->presentedViewController())
        || galleryShown(detail->presentedViewController())
        || std::dynamic_pointer_cast<KESTGalleryViewController>(open.navigation->topViewController()))
        << "the photo opened no gallery";
}

// "Share" in the detail's bar opens the share sheet, and its "Add Alert" tile the alert editor
// for the plane's address, as a finger reaches them.
TEST(KESTDetailViewController, ShareAndAddAlertAreReachedByTouch)
{
    DetailTestScope scope;
    scope.json("", "{}");
    DetailByTouch open(scope);
    ASSERT_TRUE(TouchSynthesis::tapBarItem(
        open.navigation->navigationBar(), open.detail->navigationItem()->rightBarButtonItem()))
        << "\"Share\" is out of reach";
    open.settle();
    // The detail keeps its last sheet, so having one does not prove that it is on screen; the
    // presenting controller does.
    auto sheet = open.detail->lastShareSheet();
    ASSERT_TRUE(sheet && sheet->presentingViewController()) << "\"Share\" opened no sheet";
    ASSERT_TRUE(TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(sheet->view(), "Add Alert")))
        << "\"Add Alert\" is out of reach";
    open.settle();
    // The editor comes up over the sheet in a navigation controller of its own, so it is looked up
    // through the sheet and not through the detail.
    auto presented = std::dynamic_pointer_cast<UINavigationController>(sheet->presentedViewController());
    ASSERT_TRUE(presented) << "\"Add Alert\" opened no editor";
    auto editor = std::dynamic_pointer_cast<KESTAlertCreateViewController>(presented->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->alertTextField()->text(), "400001");

    // The editor's "Close" takes it away unsaved, back to the plane's detail.
    size_t alertsBefore = KESTAlertManager::sharedInstance()->alerts().count();
    ASSERT_TRUE(editor->navigationItem()->leftBarButtonItem()) << "the editor has no \"Close\"";
    ASSERT_TRUE(TouchSynthesis::tapBarItem(presented->navigationBar(), editor->navigationItem()->leftBarButtonItem()))
        << "\"Close\" is out of reach";
    open.settle();
    // `presented` still holds the editor's navigation controller, so it can be asked after the
    // dismissal whether it is really out of the presentation and out of the window.
    EXPECT_FALSE(presented->presentingViewController()) << "\"Close\" left the editor up";
    EXPECT_FALSE(presented->view()->window()) << "\"Close\" left the editor in the window";
    EXPECT_EQ(KESTAlertManager::sharedInstance()->alerts().count(), alertsBefore) << "closing saved an alert";
    EXPECT_TRUE(open.detail->view()->window()) << "the plane's detail went with the editor";
}

// The flight tab's speed and altitude rows each show their own live line, drawn in its colour
// inside its row beside the value it reads, and a tap on either row opens the flight's graph,
// which the bar's back button leaves.
TEST(KESTDetailViewController, TheFlightTabsSparkLinesAreSeenInTheirRowsAndOpenTheGraph)
{
    DetailTestScope scope;
    scope.json("", "{}");
    // Two graph points, so that there is a line to draw in each row and the opened graph has
    // exactly two entries to count.
    scope.json("APPAPIv2/planeMetaData.php",
        R"({"graph":{"00":{"prikey":0,"altitude":0,"speed":160},"01":{"prikey":1,"altitude":8000,"speed":300}}})");
    DetailByTouch open(scope);
    ASSERT_TRUE(open.tapTab(1)) << "the flight tab's item is out of reach";
    auto flight = std::dynamic_pointer_cast<KESTFlightDetailViewController>(open.detail->selectedViewController());
    ASSERT_TRUE(flight);
    auto flights = KESTFlightDataManager::sharedInstance();
    // The rows are told apart by these exact colours: each must contain its own and not a single
    // pixel of the other.
    const ImagePixels::Colour speedColour { 186, 10, 224 }, altitudeColour { 8, 196, 8 };
    struct Row {
        const char* name;
        int32_t row;
        ImagePixels::Colour colour, other;
        std::optional<std::string> value;
    };
    // The expected values 420 and 12000 differ from the last graph points, 300 and 8000, so a
    // label that took its value from the graph would fail.
    const Row rows[] = {
        { "speed", 1, speedColour, altitudeColour, flights->formattedSpeedWithKnots(420) },
        { "altitude", 2, altitudeColour, speedColour, flights->formattedAltitudeWithFeet(12000) },
    };
    auto table = flight->tableView();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto path = NSIndexPath::indexPathForRowInSection(r.row, 0);
        // A table returns no cell for a row that is off screen, so the row is brought into reach
        // before its cell is asked for.
        ASSERT_TRUE(TouchSynthesis::scrollRowIntoReach(table, path)) << "the row is out of reach";
        open.settle();
        auto cell = std::dynamic_pointer_cast<KESTSparkLineViewCell>(table->cellForRowAtIndexPath(path));
        ASSERT_TRUE(cell);
        // A new probe is made in each round, after the scrolling has settled, so the pixels belong
        // to the row's present place.
        ScreenProbe screen;
        CGRect row = ScreenProbe::frameInWindow(cell);
        EXPECT_GE(screen.pixelsOfColour(row, r.colour), 40u) << "no line of its colour in the row";
        EXPECT_EQ(screen.pixelsOfColour(row, r.other), 0u) << "the other row's line is drawn here";
        CGRect line = screen.boundsOfColour(row, r.colour);
        // Counting pixels alone would accept a short blot; the line must also span four fifths of
        // its container, for example 80 points of 100.
        EXPECT_GE(line.size.width, ScreenProbe::frameInWindow(cell->sparkLineContainerView()).size.width * 0.8f)
            << "the line does not run across its place: " << NSStringFromCGRect(line);
        ASSERT_TRUE(r.value);
        EXPECT_EQ(cell->valueLabel()->text(), *r.value);
        // The text check above passes even for a hidden or covered label, so some ink has to be
        // found on the screen as well.
        EXPECT_GT(screen.inkShare(cell->valueLabel()), 0.02) << "the value is not drawn";

        ASSERT_TRUE(TouchSynthesis::tapRow(table, path)) << "the row is out of reach";
        open.settle();
        auto graph = std::dynamic_pointer_cast<KESTFlightGraphViewController>(open.navigation->topViewController());
        ASSERT_TRUE(graph) << "the row opened no graph";
        EXPECT_EQ(graph->chartData().count(), 2u);
        // The next round scrolls and taps the same table, which the graph would otherwise cover.
        ASSERT_TRUE(open.back());
        EXPECT_EQ(open.navigation->topViewController(), open.detail);
    }
}
