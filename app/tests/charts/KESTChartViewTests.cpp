/*
 * Drives the chart list screen through table callbacks and synthetic touches, then checks the
 * result in two places: the shared KESTChartManager's list and the array kept in the user defaults
 * under "vxActiveCharts". The fixture starts each test from three inactive charts, A, B and C,
 * with the screen as the root of a presented navigation controller. The manager, disk cache and
 * application host are shared, so they are reset before and after each test. Work may be queued,
 * so tests call drainAll before checking results that depend on it.
 */
#include "app/core/DiskDataCache.h"
#include "app/core/KESTChartManager.h"
#include "app/core/KESTChartObject.h"
#include "app/tests/map/MapTestSupport.h"
#include "app/view-controllers/account/KESTAuthMenuView.h"
#include "app/view-controllers/charts/KESTChartView.h"
#include "app/view-controllers/charts/KESTCheckCell.h"
#include "app/widgets/KESTToggleButton.h"
#include "foundation/NSFileManager.h"
#include "foundation/NSUserDefaults.h"
#include "testing/ScreenProbe.h"
#include "testing/TouchSynthesis.h"
#include "testing/VirtualClock.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIActionSheet.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

namespace {

// The name serves twice: as the description, which the screen shows as the chart's name, and as
// the last part of the chart's address, so a tile of B has a key containing "B/1/0/0.png".
Value product(const std::string& name)
{
    return Value::dictionary({ { Value("product_url"), Value("http://charts.test/" + name + "/") },
        { Value("product_description"), Value(name) },
        { Value("product_metadata"),
            Value::dictionary({ { Value("minzoom"), Value(1) }, { Value("maxzoom"), Value(9) },
                { Value("bounds"), Value("-10,50,2,60") } }) } });
}

// The fixture is also a delegate for the screen, so that the closing test can count dismissals in
// m_dismissals.
class KESTChartViewTest : public ::testing::Test, public ChartModalViewControllerDelegate {
protected:
    void SetUp() override
    {
        UIApplicationHost::resetForTesting();
        KESTChartManager::resetSharedInstanceForTesting();
        DiskDataCache::resetSharedCacheForTesting();
        m_window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        m_root = UIViewController::init();
        m_window->setRootViewController(m_root);
        m_window->makeKeyAndVisible();
        // The charts are in the manager before the screen is created, so its first layout has
        // three rows to show.
        KESTChartManager::sharedInstance()->rebuildChartsWithProducts(
            Value::array({ product("A"), product("B"), product("C") }));
        m_screen = KESTChartView::init();
        // The screen has to be the root here, because only the root offers "Close".
        m_navigation = UINavigationController::initWithRootViewController(m_screen);
        m_root->presentViewControllerAnimatedCompletion(m_navigation, false, nullptr);
        drainAll();
        m_screen->chartTable()->layoutIfNeeded();
    }
    void TearDown() override
    {
        // Queued work runs while the screen and the shared objects it may use still exist; only
        // then are the views let go and the shared instances reset.
        drainAll();
        m_screen = nullptr;
        m_navigation = nullptr;
        m_window = nullptr;
        m_root = nullptr;
        KESTChartManager::resetSharedInstanceForTesting();
        DiskDataCache::resetSharedCacheForTesting();
        UIApplicationHost::resetForTesting();
    }
    void didDismissModalView() override { ++m_dismissals; }

    // Gives one "name:order" string for each stored entry, in stored order. Only active charts are
    // stored, so with A and C on the result is "A:0", "C:1".
    std::vector<std::string> stored() const
    {
        std::vector<std::string> out;
        // The stored value is kept for the loop: elements() refers into it.
        const Value charts = NSUserDefaults::standardUserDefaults()->objectForKey("vxActiveCharts");
        for (const auto& entry : charts.elements())
            out.push_back(entry["name"].stringValue() + ":" + entry["order"].stringValue());
        return out;
    }
    // Gives each chart in the manager's order, active or not. The sign marks activity and is not
    // part of the number: "B-99999" is an inactive chart of order 99999.
    std::vector<std::string> list() const
    {
        std::vector<std::string> out;
        for (const auto& chart : KESTChartManager::sharedInstance()->charts())
            out.push_back(*chart->name() + (chart->active() ? "+" : "-") + std::to_string(chart->order()));
        return out;
    }
    // A table gives no cell for a row it has not laid out, so layout comes first. The result is
    // null when there is no cell or it is of another class.
    Ref<KESTCheckCell> cell(int32_t row)
    {
        m_screen->chartTable()->layoutIfNeeded();
        return std::dynamic_pointer_cast<KESTCheckCell>(
            m_screen->chartTable()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0)));
    }
    static Ref<NSIndexPath> row(int32_t r) { return NSIndexPath::indexPathForRowInSection(r, 0); }
    // A synthetic touch on the item's button in the navigation bar.
    void tapBarItem(const Ref<UIBarButtonItem>& item)
    {
        auto bar = m_navigation->navigationBar();
        bar->layoutIfNeeded();
        CGRect frame = bar->frameForItem(item);
        // A failed ASSERT leaves only this helper, not the calling test, which goes on without the
        // tap having been made.
        ASSERT_FALSE(CGRectIsEmpty(frame));
        UIApplicationHost::tap(
            bar->convertPointToView(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)), nullptr));
    }

    // Declared before the other members, so it is built first and destroyed last. As a member it
    // also spans SetUp and TearDown.
    AppTestScope m_app;
    Ref<UIWindow> m_window;
    Ref<UIViewController> m_root;
    Ref<KESTChartView> m_screen;
    Ref<UINavigationController> m_navigation;
    int m_dismissals { 0 };
};

// Switches charts in three ways, by check box, by row selection and by the accessory callback, and
// expects the same bookkeeping from each.
TEST_F(KESTChartViewTest, SwitchingChartsStoresThemInListOrder)
{
    EXPECT_EQ(m_screen->title(), "Charts");
    EXPECT_TRUE(m_screen->chartTable()->isEditing());
    // As the navigation controller's root: "Settings" on the right, "Close" on the left.
    auto item = m_screen->navigationItem();
    ASSERT_TRUE(item->rightBarButtonItem());
    ASSERT_TRUE(item->leftBarButtonItem());
    EXPECT_EQ(item->rightBarButtonItem()->title(), "Settings");
    EXPECT_EQ(item->rightBarButtonItem()->style(), UIBarButtonItemStyleBordered);
    EXPECT_EQ(item->leftBarButtonItem()->title(), "Close");
    EXPECT_EQ(item->leftBarButtonItem()->style(), UIBarButtonItemStylePlain);
    EXPECT_EQ(m_navigation->navigationBar()->titleLabel()->text(), "Charts");
    auto first = cell(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->titleLabel()->text(), "A");
    EXPECT_TRUE(CGRectEqualToRect(first->toggleButton()->frame(), CGRectMake(6, 0, 44, 44)));
    EXPECT_FALSE(first->toggleButton()->isSelected());

    // C by its check box, then A by selecting the row.
    cell(2)->toggleButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    m_screen->tableViewDidSelectRowAtIndexPath(m_screen->chartTable(), row(0));
    // C was switched on first, yet A is stored first: the numbers follow the position in the list,
    // not the time of switching.
    EXPECT_EQ(stored(), (std::vector<std::string> { "A:0", "C:1" }));
    // The numbering 0, 1 exists only in the stored copy; the order held by the chart objects stays
    // at 99999.
    EXPECT_EQ(list(), (std::vector<std::string> { "A+99999", "B-99999", "C+99999" }));
    // The cells are fetched again because the table may have replaced the earlier ones when the
    // charts changed.
    EXPECT_TRUE(cell(0)->toggleButton()->isSelected());
    EXPECT_TRUE(cell(2)->toggleButton()->isSelected());

    // Switching off again stores the rest without gaps.
    m_screen->tableViewAccessoryButtonTappedForRowWithIndexPath(m_screen->chartTable(), row(0));
    // With A off, C moves from order 1 to 0.
    EXPECT_EQ(stored(), (std::vector<std::string> { "C:0" }));
}

// The first chart's row lies below the navigation bar, its name drawn where it can be read.
TEST_F(KESTChartViewTest, TheFirstChartShowsBelowTheBar)
{
    auto first = ScreenProbe::firstRowFrame(m_screen->chartTable());
    ASSERT_TRUE(first);
    EXPECT_TRUE(ScreenProbe::isBelow(*first, m_navigation->navigationBar())) << NSStringFromCGRect(*first);
    ScreenProbe probe;
    auto title = cell(0)->titleLabel();
    ASSERT_TRUE(title);
    // The position is checked as well as the ink, since drawsInside looks at an area of the
    // window, where the bar's own drawing could count.
    EXPECT_TRUE(ScreenProbe::isBelow(ScreenProbe::frameInWindow(title), m_navigation->navigationBar()));
    EXPECT_TRUE(probe.drawsInside(ScreenProbe::frameInWindow(title)));
}

// The list is always editing, yet its rows are not indented: each check box is drawn at the
// row's left edge, where the delete control would otherwise leave blank room.
TEST_F(KESTChartViewTest, RowsAreNotIndentedWhileEditing)
{
    // Without editing there would be no indentation to suppress, and the checks below would prove
    // nothing.
    ASSERT_TRUE(m_screen->chartTable()->isEditing());
    ScreenProbe probe;
    for (int32_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        CGRect rowFrame = ScreenProbe::frameInWindow(cell(r));
        CGRect box = ScreenProbe::frameInWindow(cell(r)->toggleButton());
        // The box starts 6 points into its row, as its own frame says; an indented row would add
        // to that. The strip probed next is 38 points wide and so covers the first 32 points of
        // the box.
        EXPECT_EQ(box.origin.x - rowFrame.origin.x, 6) << NSStringFromCGRect(box);
        // Within the row, clear of the separators between rows.
        EXPECT_TRUE(
            probe.drawsInside(CGRectMake(rowFrame.origin.x, rowFrame.origin.y + 4, 38, rowFrame.size.height - 8)));
    }
}

// Every row shows its reorder grip, and dragging an active chart's grip down puts it lower in
// the list and in the stored order.
TEST_F(KESTChartViewTest, DraggingAnActiveChartsGripReordersTheCharts)
{
    // With A and C on, the inactive B lies between them, so the drag has to carry A past both.
    m_screen->tableViewDidSelectRowAtIndexPath(m_screen->chartTable(), row(0));
    m_screen->tableViewDidSelectRowAtIndexPath(m_screen->chartTable(), row(2));
    drainAll();
    ASSERT_EQ(stored(), (std::vector<std::string> { "A:0", "C:1" }));
    // The grip is looked for in the last 38 points at the row's right edge, 2 points clear of the
    // rows above and below.
    auto gripOf = [&](int32_t r) {
        CGRect frame = ScreenProbe::frameInWindow(cell(r));
        return CGRectMake(CGRectGetMaxX(frame) - 38, frame.origin.y + 2, 38, frame.size.height - 4);
    };
    ScreenProbe probe;
    // The inactive B is expected to show a grip too, although it cannot be moved.
    for (int32_t r = 0; r < 3; ++r)
        EXPECT_TRUE(probe.drawsInside(gripOf(r))) << r;
    CGRect grip = gripOf(0);
    CGPoint start = CGPointMake(CGRectGetMidX(grip), CGRectGetMidY(grip));
    auto touch = UIApplicationHost::touchDown(start);
    // Four moves of 25 points carry the finger 100 points down in steps, as a real drag would,
    // which brings A below C.
    for (int step = 1; step <= 4; ++step)
        UIApplicationHost::touchMove(touch, CGPointMake(start.x, start.y + step * 25));
    UIApplicationHost::touchUp(touch);
    drainAll();
    // B keeps its place at the top of the list but takes no number in the store, where C now has 0
    // and A has 1.
    EXPECT_EQ(list(), (std::vector<std::string> { "B-99999", "C+99999", "A+99999" }));
    EXPECT_EQ(stored(), (std::vector<std::string> { "C:0", "A:1" }));
}

// The list worked by a finger: a chart's check box switches it, a tap on its row too; the
// options sheet opened by "Settings" chooses "Deselect all charts" by a tap on its row, and a tap
// beside it chooses nothing.
TEST_F(KESTChartViewTest, ChartsAreSwitchedAndDeselectedByTouch)
{
    // The tests move time by hand, so that a sheet's closing can finish without a real wait.
    ScopedVirtualClock clock;
    ASSERT_TRUE(TouchSynthesis::tapInReach(cell(2)->toggleButton())) << "C's check box is out of reach";
    drainAll();
    ASSERT_TRUE(TouchSynthesis::tapRow(m_screen->chartTable(), row(0))) << "A's row is out of reach";
    drainAll();
    EXPECT_EQ(stored(), (std::vector<std::string> { "A:0", "C:1" }));
    EXPECT_TRUE(cell(0)->toggleButton()->isSelected());

    // Opens the sheet and returns it, or null if none came up. ASSERT cannot be used in a lambda
    // that returns a value, so the caller checks for null.
    auto options = [&] {
        EXPECT_TRUE(
            TouchSynthesis::tapBarItem(m_navigation->navigationBar(), m_screen->navigationItem()->rightBarButtonItem()))
            << "\"Settings\" is out of reach";
        drainAll();
        auto sheets = UIActionSheet::visibleActionSheets();
        return sheets.empty() ? nullptr : sheets.back();
    };
    auto sheet = options();
    ASSERT_TRUE(sheet) << "\"Settings\" opened no options";
    // The panel's frame is converted to window coordinates, which the tap uses. A point 60 points
    // below its bottom edge lies outside the sheet and should only put it away.
    CGRect panel = sheet->convertRectToView(sheet->bounds(), nullptr);
    TouchSynthesis::tap(CGPointMake(CGRectGetMidX(panel), CGRectGetMaxY(panel) + 60));
    clock.advance(1);
    drainAll();
    EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty()) << "a tap beside the options left them up";
    EXPECT_EQ(stored(), (std::vector<std::string> { "A:0", "C:1" }));

    // The first sheet is gone, so "Settings" has to be tapped again for a new one.
    sheet = options();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(sheet, "Deselect all charts")))
        << "\"Deselect all charts\" is out of reach";
    clock.advance(1);
    drainAll();
    EXPECT_EQ(stored(), (std::vector<std::string> {}));
    // Deselecting leaves the charts in the list and in the same order; only their marks change.
    EXPECT_EQ(list(), (std::vector<std::string> { "A-99999", "B-99999", "C-99999" }));
}

TEST_F(KESTChartViewTest, OnlyActiveChartsMove)
{
    // Only A is on, so row 0 stands for an active chart and row 1 for an inactive one in the two
    // questions that follow.
    m_screen->tableViewDidSelectRowAtIndexPath(m_screen->chartTable(), row(0));
    auto table = m_screen->chartTable();
    // An inactive chart stays where it is.
    EXPECT_EQ(
        m_screen->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(table, row(1), row(0))->row(),
        1);
    // An active one may go below an inactive one.
    EXPECT_EQ(
        m_screen->tableViewTargetIndexPathForMoveFromRowAtIndexPathToProposedIndexPath(table, row(0), row(2))->row(),
        2);
    m_screen->tableViewDidSelectRowAtIndexPath(table, row(2));
    // The destination counts positions after the row has been taken out: without A the list is B,
    // C, and index 2 puts A at the end.
    m_screen->tableViewMoveRowAtIndexPathToIndexPath(table, row(0), row(2));
    EXPECT_EQ(list(), (std::vector<std::string> { "B-99999", "C+99999", "A+99999" }));
    EXPECT_EQ(stored(), (std::vector<std::string> { "C:0", "A:1" }));
    // A destination past the end appends.
    m_screen->tableViewMoveRowAtIndexPathToIndexPath(table, row(1), row(7));
    // Taking C from row 1 of B, C, A leaves B, A. Index 7 lies beyond that, so C goes last and the
    // stored numbers swap.
    EXPECT_EQ(list(), (std::vector<std::string> { "B-99999", "A+99999", "C+99999" }));
    EXPECT_EQ(stored(), (std::vector<std::string> { "A:0", "C:1" }));
}

TEST_F(KESTChartViewTest, OptionsClearTheCacheFilesOrDeselectEverything)
{
    ScopedVirtualClock clock;
    // Each option is chosen by a tap on its row of the sheet, the sheet put away by a tap beside it.
    auto choose = [&](const Ref<UIActionSheet>& sheet, const std::string& title) {
        // An empty title stands for choosing nothing: the tap lands below the panel instead of on
        // a button.
        if (title.empty()) {
            CGRect panel = sheet->convertRectToView(sheet->bounds(), nullptr);
            TouchSynthesis::tap(CGPointMake(CGRectGetMidX(panel), CGRectGetMaxY(panel) + 60));
        } else {
            EXPECT_TRUE(TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(sheet, title)))
                << "\"" << title << "\" is out of reach";
        }
        clock.advance(1);
        drainAll();
        // The sheet has to be gone before the next call of options, which expects to find exactly
        // one.
        EXPECT_TRUE(UIActionSheet::visibleActionSheets().empty());
    };
    // B is on so that the test can show that clearing the cache leaves the choice of charts alone.
    m_screen->tableViewDidSelectRowAtIndexPath(m_screen->chartTable(), row(1));
    auto cache = DiskDataCache::sharedCache();
    cache->setDataForKey(Value::data("tile", 4), "http://charts.test/B/1/0/0.png");
    // The cache may write its file later, so queued work is run before the file is looked for.
    drainAll();
    std::string file = DiskDataCache::pathForKey("http://charts.test/B/1/0/0.png");
    // If the file were not there now, its absence after "Clear cache" would mean nothing.
    ASSERT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(file));

    auto options = [&] {
        tapBarItem(m_screen->navigationItem()->rightBarButtonItem());
        auto sheets = UIActionSheet::visibleActionSheets();
        EXPECT_EQ(sheets.size(), 1u);
        return sheets.empty() ? nullptr : sheets.back();
    };
    auto sheet = options();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Clear cache");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Deselect all charts");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "Manage kestravon ID");
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "Cancel");
    choose(sheet, "Clear cache");
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(file));
    // The tile is still served although its file has just been deleted, so the option removes the
    // files but not what the cache holds in memory.
    EXPECT_EQ(cache->dataForKey("http://charts.test/B/1/0/0.png"), Value::data("tile", 4));
    EXPECT_EQ(stored(), (std::vector<std::string> { "B:0" }));

    sheet = options();
    ASSERT_TRUE(sheet);
    choose(sheet, "");
    EXPECT_EQ(stored(), (std::vector<std::string> { "B:0" }));

    sheet = options();
    ASSERT_TRUE(sheet);
    choose(sheet, "Deselect all charts");
    // The type is checked separately because stored() shows only entries: after deselecting, an
    // empty array has to remain under the key.
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("vxActiveCharts").isArray());
    EXPECT_EQ(stored(), (std::vector<std::string> {}));
    EXPECT_EQ(list(), (std::vector<std::string> { "A-99999", "B-99999", "C-99999" }));
}

TEST_F(KESTChartViewTest, ClosingTellsTheDelegate)
{
    // The test framework owns the fixture, so the pointer gets a deleter that does nothing. It is
    // held until the test ends, which keeps the delegate reachable even if the screen refers to it
    // only weakly.
    auto keep = std::shared_ptr<ChartModalViewControllerDelegate>(this, [](ChartModalViewControllerDelegate*) {});
    m_screen->setDelegate(keep);
    // The user taps "Close" in the navigation bar.
    tapBarItem(m_screen->navigationItem()->leftBarButtonItem());
    drainAll();
    // Exactly one call is expected for one tap.
    EXPECT_EQ(m_dismissals, 1);
    EXPECT_TRUE(m_screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationPortrait));
    EXPECT_FALSE(m_screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft));
}

} // namespace

namespace {

TEST_F(KESTChartViewTest, OnlyTheRootOffersClose)
{
    auto second = KESTChartView::init();
    m_navigation->pushViewControllerAnimated(second, false);
    drainAll();
    // A left item would take the place of the back button, so a pushed chart screen must not have
    // one.
    EXPECT_FALSE(second->navigationItem()->leftBarButtonItem());
    EXPECT_TRUE(second->navigationItem()->rightBarButtonItem());
    auto back = m_navigation->navigationBar()->backButton();
    ASSERT_TRUE(back);
    // The back button takes its title from the screen below, the root list.
    EXPECT_EQ(back->currentTitle(), "Charts");
}

TEST_F(KESTChartViewTest, ManagingTheAccountOpensTheAccountScreenOverTheList)
{
    ScopedVirtualClock clock;
    tapBarItem(m_screen->navigationItem()->rightBarButtonItem());
    auto sheets = UIActionSheet::visibleActionSheets();
    // ASSERT, not EXPECT, since sheets.back() below needs at least one sheet.
    ASSERT_EQ(sheets.size(), 1u);
    ASSERT_TRUE(TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(sheets.back(), "Manage kestravon ID")))
        << "\"Manage kestravon ID\" is out of reach";
    clock.advance(1);
    drainAll();
    // Presented over the list: from the screen, or from the navigation controller holding it.
    auto shown = m_screen->presentedViewController() ? m_screen->presentedViewController()
                                                     : m_navigation->presentedViewController();
    // The account screen comes inside a navigation controller of its own. The cast gives null both
    // when nothing was presented and when something else was, and the next check catches either
    // case.
    auto account = std::dynamic_pointer_cast<UINavigationController>(shown);
    ASSERT_TRUE(account);
    EXPECT_TRUE(std::dynamic_pointer_cast<KESTAuthMenuView>(account->topViewController()));
    // No chart was switched on in this test, and opening the account screen must not change that.
    EXPECT_EQ(stored(), (std::vector<std::string> {}));
}

} // namespace

TEST_F(KESTChartViewTest, EachRowDrawsItsNameAndItsCheckBox)
{
    // B is on and C off, so the two rows examined cover a checked and an unchecked box.
    m_screen->tableViewDidSelectRowAtIndexPath(m_screen->chartTable(), row(1));
    drainAll();
    // The first row sits under the navigation bar until the table is inset below it; the rows
    // after it show what each draws.
    ScreenProbe ink;
    for (int32_t r = 1; r < 3; ++r) {
        SCOPED_TRACE(r);
        auto c = cell(r);
        ASSERT_TRUE(c);
        // The limits differ because text leaves most of its label blank: 0.2 percent of the
        // label's area is enough, while the box has to fill 5 percent in either state.
        EXPECT_GT(ink.inkShare(c->titleLabel()), 0.002);
        EXPECT_GT(ink.inkShare(c->toggleButton()), 0.05);
    }
}
