/*
 * Drives the filter list screen over three published aircraft and checks that the cells, the
 * stored filters and the set of aircraft left for the map agree. Control runs from a switch, a
 * delete or a tap into the list, from there to the managed object context and the shared filter
 * manager, and back out through the filtered hexes and a notification. Results arrive through
 * queued work, so each action is followed by a drain before anything is read. The first two tests
 * call the list's handlers directly; the last goes through synthesized touches, which also shows
 * that the controls can be reached.
 */
#include "app/view-controllers/filters/KESTFilterViewController.h"

#include "app/tests/filters/FilterTestSupport.h"
#include "app/view-controllers/filters/KESTFilterCreateViewController.h"
#include "app/widgets/KESTCheckCellSubtitle.h"
#include "app/widgets/KESTToggleButton.h"
#include "foundation/NSNotificationCenter.h"
#include "graphics/UIImage.h"
#include "uikit/UILabel.h"

#include "testing/ScreenProbe.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UINavigationBar.h"

#include <gtest/gtest.h>

namespace {

class FilterList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The filters below pick from these rows by text: "BAW" fits A2 through BAW117, "A388"
        // fits A1 and "B744" fits A2. A3 fits no filter here, so it appears in a result only when
        // nothing is filtered.
        scope.publish({ { "A1", "A388", "DXB-LHR", "UAE1", "7700", "EK1", 38000, 480 },
            { "A2", "B744", "LHR-JFK", "BAW117", "1774", "BA117", 35000, 500 },
            { "A3", "B738", "CDG-LHR", "RYR12", "2000", "FR12", 12000, 300 } });
        // The block captures the fixture itself, so the observer must be gone before the fixture
        // is destroyed.
        observer = NSNotificationCenter::defaultCenter()->addObserverForName("com.kestravon.volantrix.livedata.updated",
            nullptr, nullptr, [this](const Ref<NSNotification>&) { ++notifications; });
    }
    // The default centre outlives each test; an observer left in it would count into a fixture
    // that no longer exists.
    void TearDown() override { NSNotificationCenter::defaultCenter()->removeObserver(observer); }

    // Gives the list its context before the push, so that it is in place whenever the push loads
    // the view.
    Ref<KESTFilterViewController> open()
    {
        auto list = KESTFilterViewController::init();
        list->setManagedObjectContext(scope.context());
        host.push(list);
        return list;
    }
    // "name|count|on" for every row.
    std::vector<std::string> rows(const Ref<KESTFilterViewController>& list)
    {
        // Drained once for work still queued from the caller's last action, and again below after
        // each cell is fetched, so that a count filled in later is there when the labels are read.
        drainAll();
        std::vector<std::string> out;
        for (size_t row = 0; row < list->filters().size(); ++row) {
            auto cell = std::dynamic_pointer_cast<KESTCheckCellSubtitle>(
                ScreenHost::cellAt(list->tableView(), static_cast<int32_t>(row)));
            drainAll();
            // An inactive filter has no third part: "Nothing|Matches 0 aircraft" against
            // "Heavies|Matches 2 aircraft|on".
            out.push_back(cell->titleLabel()->text() + "|" + cell->subtitleLabel()->text()
                + (cell->toggleButton()->isSelected() ? "|on" : ""));
        }
        // Sorted by text, so the expected lists don't depend on the order in which the screen
        // shows its rows.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Finds a filter's present row by name. Callers put the result straight into an index path, so
    // the name must be in the list; -1 means it isn't. Look the row up again after a change
    // instead of keeping it, since a delete moves the rows below it.
    int32_t rowOf(const Ref<KESTFilterViewController>& list, const std::string& name)
    {
        for (size_t row = 0; row < list->filters().size(); ++row) {
            if (list->filters()[row]->filterName() == Value(name))
                return static_cast<int32_t>(row);
        }
        return -1;
    }

    FilterTestScope scope;
    ScreenHost host;
    Ref<NSObject> observer;
    int notifications = 0;
};

TEST_F(FilterList, ShowsCountsAndSwitchesFiltersOnAndOffForTheMap)
{
    scope.addFilter("Speedbird", Value(true), withRanges({ { 0, "BAW" } }));
    // Two ranges of the same kind are alternatives: A1 fits the first and A2 the second, which
    // makes the count 2.
    scope.addFilter("Heavies", Value(true), withRanges({ { 1, "A388" }, { 1, "B744" } }));
    scope.addFilter("Nothing", Value(false), withRanges({ { 3, "0000" } }));
    // Saving here leaves the context without pending changes, so the later hasChanges() check is
    // about the switch alone.
    ASSERT_TRUE(scope.context()->save(nullptr));
    // The shared manager works from its own cache, which is refreshed here once the new filters
    // are saved.
    KESTFilterDataManager::sharedInstance()->recacheFilters();

    auto list = open();
    EXPECT_EQ(list->title(), "Filters");
    EXPECT_EQ(rows(list),
        (std::vector<std::string> {
            "Heavies|Matches 2 aircraft|on", "Nothing|Matches 0 aircraft", "Speedbird|Matches 1 aircraft|on" }));
    // Opening may post more than one update, so only a lower bound is checked. The switch further
    // down is held to exactly one.
    EXPECT_GE(notifications, 1);
    // The active filters are joined: Heavies gives A1 and A2, Speedbird gives A2 again, and A2 is
    // still listed once.
    EXPECT_EQ(FilterTestScope::filteredHexes(), (std::vector<std::string> { "A1", "A2" }));
    // The first row shows below the bar, and every row ends in its disclosure chevron.
    auto first = ScreenProbe::firstRowFrame(list->tableView());
    ASSERT_TRUE(first);
    EXPECT_TRUE(ScreenProbe::isBelow(*first, host.navigation->navigationBar())) << NSStringFromCGRect(*first);
    ScreenProbe probe;
    for (int32_t row = 0; row < 3; ++row) {
        CGRect frame = ScreenProbe::frameInWindow(ScreenHost::cellAt(list->tableView(), row));
        // The box is the last 33 points of the row, 2 points short of its top and bottom so that
        // drawing along the row's edges doesn't count. For a row from x 0 to 320 it covers 287 to
        // 320.
        EXPECT_TRUE(
            probe.drawsInside(CGRectMake(CGRectGetMaxX(frame) - 33, frame.origin.y + 2, 33, frame.size.height - 4)))
            << row;
    }

    // Heavies off: only Speedbird's plane is left.
    notifications = 0;
    auto cell = std::dynamic_pointer_cast<KESTCheckCellSubtitle>(
        ScreenHost::cellAt(list->tableView(), rowOf(list, "Heavies")));
    // Sends the button's action without a touch; whether a finger can reach it is left to
    // IsWorkedByTouch.
    cell->toggleButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    drainAll();
    EXPECT_EQ(FilterTestScope::filteredHexes(), (std::vector<std::string> { "A2" }));
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(scope.context()->hasChanges()) << "saved at once";
    // Counts active filters alone: Heavies was just switched off and Nothing was stored inactive,
    // which leaves Speedbird.
    EXPECT_EQ(KESTFilterDataManager::sharedInstance()->filtersIncludingInactive(false).count(), 1u);

    // Deleting the last active filter shows every plane and the plain icon.
    list->tableViewCommitEditingStyleForRowAtIndexPath(list->tableView(), UITableViewCellEditingStyleDelete,
        NSIndexPath::indexPathForRowInSection(rowOf(list, "Speedbird"), 0));
    drainAll();
    EXPECT_EQ(list->filters().size(), 2u);
    // The two filters left are both inactive. With no active filter the map is unfiltered, so even
    // A3 is back, instead of every plane being hidden.
    EXPECT_EQ(FilterTestScope::filteredHexes(), (std::vector<std::string> { "A1", "A2", "A3" }));
    EXPECT_EQ(KESTFilterDataManager::sharedInstance()->filterIconWithBadge(), UIImage::imageNamed("filterListMenu"));
}

TEST_F(FilterList, OpensTheEditorForARowOrANewFilter)
{
    auto stored = scope.addFilter("Speedbird", Value(true), withRanges({ { 0, "BAW" } }));
    auto list = open();
    // Row 0 is certain to be Speedbird, as it is the one filter stored in this test.
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), NSIndexPath::indexPathForRowInSection(0, 0));
    drainAll();
    auto editor = std::dynamic_pointer_cast<KESTFilterCreateViewController>(host.navigation->topViewController());
    ASSERT_TRUE(editor);
    // The editor works on the stored object itself and, below, in the same context, so its edits
    // need no copying back.
    EXPECT_EQ(editor->parentFilter(), stored);
    EXPECT_EQ(editor->managedObjectContext(), scope.context());
    // Leaves the first editor, so that the one found on top after addPress can't be the old one.
    host.back();
    list->addPress(nullptr);
    drainAll();
    editor = std::dynamic_pointer_cast<KESTFilterCreateViewController>(host.navigation->topViewController());
    ASSERT_TRUE(editor);
    // A missing parent filter is how the editor is told to make a new filter.
    EXPECT_FALSE(editor->parentFilter());
}

// The list worked by a finger: a row's check box switches its filter for the map, a tap on the
// row opens it in the editor and the bar's back button comes back, the add button opens the
// editor on a new filter, and the list pushed over another screen keeps its own way back.
TEST_F(FilterList, IsWorkedByTouch)
{
    scope.addFilter("Speedbird", Value(true), withRanges({ { 0, "BAW" } }));
    auto heavies = scope.addFilter("Heavies", Value(true), withRanges({ { 1, "A388" }, { 1, "B744" } }));
    ASSERT_TRUE(scope.context()->save(nullptr));
    KESTFilterDataManager::sharedInstance()->recacheFilters();
    auto list = open();
    auto bar = host.navigation->navigationBar();
    // Moves the clock on by a second so that running transitions end, then runs the work they
    // queued. Without it the next tap could meet a screen still on its way in.
    auto settle = [&] {
        scope.map().clock().advance(1);
        drainAll();
    };
    // Uses EXPECT because an ASSERT inside a lambda would return from the lambda and not from the
    // test. If the tap misses, the check of the top screen after each call fails as well.
    auto back = [&] {
        EXPECT_TRUE(TouchSynthesis::tapInReach(bar->backButton())) << "the back button is out of reach";
        settle();
    };

    auto cell = std::dynamic_pointer_cast<KESTCheckCellSubtitle>(
        ScreenHost::cellAt(list->tableView(), rowOf(list, "Heavies")));
    ASSERT_TRUE(TouchSynthesis::tapInReach(cell->toggleButton())) << "the check box is out of reach";
    settle();
    // A1 was let through by Heavies alone; A2 stays because Speedbird still matches it.
    EXPECT_EQ(FilterTestScope::filteredHexes(), (std::vector<std::string> { "A2" }));
    EXPECT_FALSE(scope.context()->hasChanges()) << "saved at once";

    // The same row as before, this time touched outside its check box. The two taps have to lead
    // to different results, a switch and an editor.
    ASSERT_TRUE(
        TouchSynthesis::tapRow(list->tableView(), NSIndexPath::indexPathForRowInSection(rowOf(list, "Heavies"), 0)))
        << "the row is out of reach";
    settle();
    auto editor = std::dynamic_pointer_cast<KESTFilterCreateViewController>(host.navigation->topViewController());
    ASSERT_TRUE(editor) << "a tap on the row opened no editor";
    EXPECT_EQ(editor->parentFilter(), heavies);
    back();
    EXPECT_EQ(host.navigation->topViewController(), list);

    ASSERT_TRUE(TouchSynthesis::tapBarItem(bar, list->navigationItem()->leftBarButtonItem()))
        << "the add button is out of reach";
    settle();
    editor = std::dynamic_pointer_cast<KESTFilterCreateViewController>(host.navigation->topViewController());
    ASSERT_TRUE(editor) << "the add button opened no editor";
    EXPECT_FALSE(editor->parentFilter());
    back();
    EXPECT_EQ(host.navigation->topViewController(), list);

    // Pushed over the screen that opened it (the menu), the list still shows the way back to it
    // beside its add button.
    back();
    EXPECT_EQ(host.navigation->topViewController(), host.home) << "the list cannot be left by touch";
}

} // namespace
