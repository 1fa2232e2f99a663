/*
 * Runs the bookmarks list and its editor inside a small application: a window, a navigation
 * controller, a managed object context and a map that the list can move. Each test stores
 * bookmarks, puts the list on screen by push, popover or modal presentation, and then works it
 * through its delegate methods or through synthetic touches. Results are read back from the row
 * cells, the shared settings, the context and the map's centre. Screen changes settle only after
 * queued work has run, so actions are followed by drainAll(), with the scope's clock moved on
 * first where a transition needs time.
 */
#include "app/application/KESTAppDelegate.h"
#include "app/core/KESTBookmark.h"
#include "app/tests/WholeTextSupport.h"
#include "app/tests/map/MapTestSupport.h"
#include "app/view-controllers/bookmarks/KESTBookmarksCheckCell.h"
#include "app/view-controllers/bookmarks/KESTBookmarksCreateViewController.h"
#include "app/view-controllers/bookmarks/KESTBookmarksViewController.h"
#include "app/widgets/KESTToggleButton.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "coredata/NSPersistentStoreCoordinator.h"
#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "mapkit/MKMapView.h"
#include "testing/LogCapture.h"
#include "testing/ScreenProbe.h"
#include "testing/ScreenUsability.h"
#include "testing/TouchSynthesis.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UITableView.h"
#include "uikit/UITextField.h"
#include "uikit/UIWindow.h"
#include "vxbuild/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Holds the application, window and controllers that the tests share. m_screen stays null until
// open() or a test sets it, so cell(), shown() and tapToggle() must not be used before that.
class KESTBookmarksViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resources are read from the source tree, and the path has to be set before the
        // application below is created. One drawing test switches to the assembled bundle instead.
        NSBundle::setMainBundlePath(VX_SOURCE_DIR "/resources");
        UIApplicationHost::resetForTesting();
        // The scope owns the clock that the tests advance, so it is made before the application
        // and released after it.
        m_scope = std::make_unique<MapTestScope>();
        m_app = KESTAppDelegate::init();
        m_context = m_app->managedObjectContext();
        m_window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        // An empty root controller gives the list something to return to: the tests tell that the
        // list has closed by finding m_home on top again.
        m_home = UIViewController::init();
        m_navigation = UINavigationController::initWithRootViewController(m_home);
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        // The main map, to see where the list sends it.
        m_map = MKMapView::initWithFrame(CGRectMake(0, 0, 1024, 768));
        // The list gets no reference to this map from the tests. It reaches the map through the
        // shared controller, so the tests can read the outcome from m_map.
        KESTMapController::sharedInstance()->setMapView(m_map);
        drainAll();
    }
    void TearDown() override
    {
        // Queued work runs first, while the objects it may refer to are still alive.
        drainAll();
        // The provider is set through a static function and would otherwise carry over into the
        // next test, where the first row is expected to read "N/A".
        KESTBookmarksViewController::setCurrentLocationProviderForTesting(nullptr);
        // References are dropped from the screen down to the scope, so that the context outlives
        // the list using it and the scope goes last.
        m_screen = nullptr;
        m_navigation = nullptr;
        m_window = nullptr;
        m_home = nullptr;
        m_map = nullptr;
        m_context = nullptr;
        m_app = nullptr;
        m_scope = nullptr;
        UIApplicationHost::resetForTesting();
        NSBundle::setMainBundlePath({});
    }

    // Saves at once, so a later hasChanges() check reports only what the screen itself left
    // unsaved. The spans default to 1.0 and 2.0 degrees; tests that look at the region pass their
    // own. The save is checked with EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    Ref<KESTBookmark> add(const std::string& name, double lat, double lon, double latSpan = 1.0, double lonSpan = 2.0)
    {
        auto bookmark = KESTBookmark::insertInManagedObjectContext(m_context);
        bookmark->setValueForKey(Value(name), "bookmarkName");
        bookmark->setValueForKey(Value(lat), "bookmarkLat");
        bookmark->setValueForKey(Value(lon), "bookmarkLon");
        bookmark->setValueForKey(Value(latSpan), "bookmarkLatSpan");
        bookmark->setValueForKey(Value(lonSpan), "bookmarkLonSpan");
        EXPECT_TRUE(m_context->save(nullptr));
        return bookmark;
    }
    // Makes a new list on every call and replaces m_screen, so a test can open the list again
    // after a selection has closed it. The context is set before the push so that the list has it
    // by the time its view appears.
    void open()
    {
        m_screen = KESTBookmarksViewController::init();
        m_screen->setManagedObjectContext(m_context);
        m_navigation->pushViewControllerAnimated(m_screen, false);
        drainAll();
        // Forces the layout now, so that the row cells exist when the test asks for them.
        m_screen->tableView()->layoutIfNeeded();
    }
    // Lays the table out before asking, since an earlier action may have changed its rows. The
    // result is null when the table has no cell for the row or the cell is of another class.
    Ref<KESTBookmarksCheckCell> cell(int32_t row)
    {
        m_screen->tableView()->layoutIfNeeded();
        return std::dynamic_pointer_cast<KESTBookmarksCheckCell>(
            m_screen->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(row, 0)));
    }
    // "name|location|chosen" for every row.
    std::vector<std::string> shown()
    {
        std::vector<std::string> out;
        // The count comes from the data source, not from the cells on screen, so a row that exists
        // without a cell turns up as "<no cell>" instead of being left out.
        int32_t rows = m_screen->tableViewNumberOfRowsInSection(m_screen->tableView(), 0);
        for (int32_t row = 0; row < rows; ++row) {
            auto c = cell(row);
            if (!c) {
                out.push_back("<no cell>");
                continue;
            }
            // The third part appears only for a selected toggle: "London|51.48, -0.46|home" is the
            // chosen home, while "Paris|48.85, 2.35" is an ordinary row.
            out.push_back(c->bookmarkNameLabel()->text() + "|" + c->bookmarkLocationLabel()->text()
                + (c->toggleButton()->isSelected() ? "|home" : ""));
        }
        return out;
    }
    // Opens the list in a 320-point popover over the home screen, as the map's toolbar opens it.
    Ref<UIPopoverController> openInPopover(const Ref<KESTBookmarksViewController>& list)
    {
        list->setManagedObjectContext(m_context);
        // The list gets a navigation controller of its own, so an editor opened from it is pushed
        // inside the popover and not onto m_navigation.
        auto popover = UIPopoverController::initWithContentViewController(
            UINavigationController::initWithRootViewController(list));
        popover->setPopoverContentSize(CGSizeMake(320, 500));
        popover->presentPopoverFromRectInViewPermittedArrowDirectionsAnimated(
            CGRectMake(700, 30, 30, 30), m_home->view(), UIPopoverArrowDirectionAny, false);
        drainAll();
        return popover;
    }
    // Sends the event straight to the toggle without any hit test, so it works even where a finger
    // could not reach. The row must have a cell, as the result is used unchecked.
    void tapToggle(int32_t row) { cell(row)->toggleButton()->sendActionsForControlEvents(UIControlEventTouchUpInside); }
    // Row 0 is the current location, so the bookmarks start at row 1: the first name in sorted
    // order is row(1).
    static Ref<NSIndexPath> row(int32_t r) { return NSIndexPath::indexPathForRowInSection(r, 0); }
    // A synthetic touch on the item's button in the navigation bar.
    void tapBarItem(const Ref<UIBarButtonItem>& item)
    {
        // A failed ASSERT leaves only this helper. The test is marked as failed but carries on
        // with its next line.
        ASSERT_TRUE(item);
        auto bar = m_navigation->navigationBar();
        // The item's frame is known only once the bar has been laid out; an empty frame afterwards
        // means that the button is not shown.
        bar->layoutIfNeeded();
        CGRect frame = bar->frameForItem(item);
        ASSERT_FALSE(CGRectIsEmpty(frame));
        // Converting to a null view gives window coordinates, which is what the synthetic tap
        // takes.
        UIApplicationHost::tap(
            bar->convertPointToView(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)), nullptr));
    }

    // Declared first and therefore destroyed last, which matches the order in which TearDown()
    // releases the members.
    std::unique_ptr<MapTestScope> m_scope;
    Ref<KESTAppDelegate> m_app;
    Ref<NSManagedObjectContext> m_context;
    Ref<UIWindow> m_window;
    Ref<UIViewController> m_home;
    Ref<UINavigationController> m_navigation;
    Ref<MKMapView> m_map;
    Ref<KESTBookmarksViewController> m_screen;
};

TEST_F(KESTBookmarksViewControllerTest, ListsTheCurrentLocationThenBookmarksByName)
{
    // The list is opened on an empty store, where its single row stands for the current location.
    // With no provider the place reads "N/A", and with no home set that row counts as the home.
    open();
    EXPECT_EQ(m_screen->title(), "Bookmarks");
    EXPECT_EQ(shown(), (std::vector<std::string> { "Current Location|N/A|home" }));
    EXPECT_FALSE(m_screen->tableViewCanEditRowAtIndexPath(m_screen->tableView(), row(0)));

    // Added in the reverse of the expected order, so the sorting cannot pass by accident.
    add("zurich", 47.3769, 8.5417);
    add("London", 51.4775, -0.4614);
    add("Amsterdam", 52.25, 4.75);
    KESTBookmarksViewController::setCurrentLocationProviderForTesting([] {
        return std::optional<CLLocationCoordinate2D>({ 48.8566, 2.3522 });
    });
    // Called by hand because the list is already on screen: appearing again is what makes it fetch
    // the new bookmarks and ask the provider for the location.
    m_screen->viewWillAppear(false);
    // Coordinates are rounded to two decimals, so 48.8566 reads 48.86, 51.4775 reads 51.48 and
    // -0.4614 reads -0.46.
    EXPECT_EQ(shown(),
        (std::vector<std::string> { "Current Location|48.86, 2.35|home", "Amsterdam|52.25, 4.75", "London|51.48, -0.46",
            "zurich|47.38, 8.54" }));
    EXPECT_TRUE(m_screen->tableViewCanEditRowAtIndexPath(m_screen->tableView(), row(1)));
    // The first row has no bookmark behind it to edit, so it carries no indicator. A bookmark's
    // row shows one accessory normally and another while the table is being edited.
    EXPECT_EQ(cell(0)->accessoryType(), UITableViewCellAccessoryNone);
    EXPECT_EQ(cell(1)->accessoryType(), UITableViewCellAccessoryDisclosureIndicator);
    EXPECT_EQ(cell(1)->editingAccessoryType(), UITableViewCellAccessoryDetailDisclosureButton);
}

// The "Current Location" row lies below the navigation bar, its name drawn where it can be read.
TEST_F(KESTBookmarksViewControllerTest, TheCurrentLocationRowShowsBelowTheBar)
{
    add("Heathrow", 51.4775, -0.4614);
    open();
    auto first = ScreenProbe::firstRowFrame(m_screen->tableView());
    ASSERT_TRUE(first);
    EXPECT_TRUE(ScreenProbe::isBelow(*first, m_navigation->navigationBar())) << NSStringFromCGRect(*first);
    // The row's frame alone does not prove that the name is readable, so the label is checked
    // separately for its position and for being drawn there.
    auto name = cell(0)->bookmarkNameLabel();
    ASSERT_EQ(name->text(), "Current Location");
    ScreenProbe probe;
    EXPECT_TRUE(ScreenProbe::isBelow(ScreenProbe::frameInWindow(name), m_navigation->navigationBar()));
    EXPECT_TRUE(probe.drawsInside(ScreenProbe::frameInWindow(name)));
}

// Opened from the map's toolbar, the list lives in a popover; a bookmark opened from it in the
// editor shows its name field below the popover's navigation bar and above the editor's map.
TEST_F(KESTBookmarksViewControllerTest, TheEditorsNameFieldSitsBelowTheBarAboveItsMap)
{
    add("London", 51.4775, -0.4614, 2.0, 3.0);
    auto list = KESTBookmarksViewController::init();
    auto popover = openInPopover(list);
    auto navigation = list->navigationController();
    // Editing mode decides what a selection does: here it opens the editor, while outside it the
    // same call would move the main map and close the list.
    list->setEditingAnimated(true, false);
    list->tableViewDidSelectRowAtIndexPath(list->tableView(), row(1));
    m_scope->clock().advance(1);
    drainAll();
    // The editor is looked for in the popover's own navigation controller, since m_navigation
    // still shows the home screen.
    auto editor = std::dynamic_pointer_cast<KESTBookmarksCreateViewController>(navigation->topViewController());
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->bookmarkNameField()->text(), "London");

    ScreenProbe probe;
    CGRect field = ScreenProbe::frameInWindow(editor->bookmarkNameField());
    CGRect map = ScreenProbe::frameInWindow(editor->mapView());
    EXPECT_TRUE(ScreenProbe::isBelow(field, navigation->navigationBar())) << NSStringFromCGRect(field);
    // Half a point of tolerance allows for rounding in the layout, while a real overlap of field
    // and map still fails.
    EXPECT_LE(CGRectGetMaxY(field), CGRectGetMinY(map) + 0.5f) << NSStringFromCGRect(map);
    EXPECT_TRUE(CGRectContainsRect(popover->popoverFrame(), field));
    EXPECT_TRUE(CGRectContainsRect(popover->popoverFrame(), map));
    // The name is drawn where the field sits.
    EXPECT_TRUE(probe.drawsInside(field));
    // The popover is closed and its work drained here, before the fixture takes down the window
    // beneath it.
    popover->dismissPopoverAnimated(false);
    drainAll();
}

// In the menu's 320-point popover the longest of the bookmarks the application starts with shows
// its whole name beside the disclosure indicator, and beside the delete and detail buttons while
// the list is edited: the label lays the text out without cutting it off, and draws it to its end.
TEST_F(KESTBookmarksViewControllerTest, ALongNameShowsWholeInThePopover)
{
    // Sorted by name these become rows 1 to 3, the range that the loop below walks through.
    add("Amsterdam, Netherlands", 52.25, 4.75);
    add("Melbourne, Australia", -38.109, 144.822);
    add("New York City, USA", 40.398, -73.671);
    auto list = KESTBookmarksViewController::init();
    auto popover = openInPopover(list);
    // Both modes are measured because the buttons beside the name differ, and with them the width
    // left for the label.
    for (bool editing : { false, true }) {
        SCOPED_TRACE(editing ? "editing" : "not editing");
        list->setEditingAnimated(editing, false);
        drainAll();
        list->tableView()->layoutIfNeeded();
        ScreenProbe probe;
        for (int32_t r = 1; r <= 3; ++r) {
            // The cell is taken from the local list because cell() reads m_screen, which is null
            // in this test. The local name hides the fixture's shown() inside the loop.
            auto shown
                = std::dynamic_pointer_cast<KESTBookmarksCheckCell>(list->tableView()->cellForRowAtIndexPath(row(r)));
            ASSERT_TRUE(shown);
            auto name = shown->bookmarkNameLabel();
            SCOPED_TRACE(name->text());
            EXPECT_FALSE(ScreenUsability::textIsCutOff(name)) << "in " << NSStringFromCGSize(name->bounds().size);
            EXPECT_TRUE(CGRectContainsRect(popover->popoverFrame(), ScreenProbe::frameInWindow(name)));
            EXPECT_TRUE(probe.drawsInside(ScreenProbe::frameInWindow(name)));
            EXPECT_TRUE(WholeText::labelDrawsWhole(name));
        }
    }
    popover->dismissPopoverAnimated(false);
    drainAll();
}

// Taps the same bar item twice, checking after each tap that the controller, its table and the
// button's title agree.
TEST_F(KESTBookmarksViewControllerTest, TheEditButtonSwitchesTheTableIntoEditing)
{
    add("Paris", 48.85, 2.35);
    open();
    auto edit = m_screen->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit, m_screen->editButtonItem());
    // The states expected after each tap: the first gives editing with "Done", the second returns
    // to "Edit". The order matters, because every step starts from the state the previous one
    // left.
    const struct {
        bool editing;
        const char* title;
    } steps[] = { { true, "Done" }, { false, "Edit" } };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.title);
        tapBarItem(edit);
        m_scope->clock().advance(1);
        drainAll();
        EXPECT_EQ(m_screen->isEditing(), step.editing);
        EXPECT_EQ(m_screen->tableView()->isEditing(), step.editing);
        EXPECT_EQ(edit->title(), step.title);
    }
}

TEST_F(KESTBookmarksViewControllerTest, TheHomeToggleCopiesTheRegionAndSurvivesDeletion)
{
    // The spans 0.71 and 0.88 differ from add()'s defaults, so finding 0.88 in the settings shows
    // that the bookmark's own region was copied.
    auto london = add("London", 51.4775, -0.4614, 0.71, 0.88);
    add("Paris", 48.85, 2.35);
    open();
    auto settings = KESTSettingsManager::sharedInstance();

    tapToggle(1);
    EXPECT_TRUE(settings->isHomeSet());
    // The settings name the home by its uuid as text, and that is what ties a row to the stored
    // choice.
    EXPECT_EQ(settings->bookmarkuuid(), london->bookmarkuuid().stringValue());
    KESTCoordinateRegion home = settings->getRegionForHomeBookmarkLocation();
    EXPECT_DOUBLE_EQ(home.centerLatitude, 51.4775);
    EXPECT_DOUBLE_EQ(home.longitudeSpan, 0.88);
    EXPECT_TRUE(london->bookmarkHomeSet().boolValue());
    // The toggle also marks the bookmark itself, and that change must already be saved when the
    // tap returns.
    EXPECT_FALSE(m_context->hasChanges());
    EXPECT_EQ(shown(),
        (std::vector<std::string> { "Current Location|N/A", "London|51.48, -0.46|home", "Paris|48.85, 2.35" }));
    // Index paths count the current location, so London is row 1 here although it is the first
    // entry among the bookmarks.
    EXPECT_EQ(m_screen->currentlySelectedHome()->row(), 1);

    // Tapping the chosen home again keeps it chosen.
    tapToggle(1);
    EXPECT_EQ(shown(),
        (std::vector<std::string> { "Current Location|N/A", "London|51.48, -0.46|home", "Paris|48.85, 2.35" }));

    // Deleting the home bookmark keeps the home settings; no row shows as chosen.
    m_screen->tableViewCommitEditingStyleForRowAtIndexPath(
        m_screen->tableView(), UITableViewCellEditingStyleDelete, row(1));
    EXPECT_EQ(m_screen->KESTBookmarks().size(), 1u);
    EXPECT_FALSE(m_context->hasChanges());
    // The settings hold a copy of the region, so it stays usable without the bookmark: the
    // latitude is still 51.4775 after London is gone.
    EXPECT_TRUE(settings->isHomeSet());
    EXPECT_DOUBLE_EQ(settings->getRegionForHomeBookmarkLocation().centerLatitude, 51.4775);
    // The first row is marked only when no home is set. Here one is still set but its uuid matches
    // no remaining row, so no row ends in "|home".
    EXPECT_EQ(shown(), (std::vector<std::string> { "Current Location|N/A", "Paris|48.85, 2.35" }));

    // The current location row means no home.
    tapToggle(0);
    EXPECT_FALSE(settings->isHomeSet());
    EXPECT_FALSE(settings->bookmarkuuid());
    EXPECT_EQ(shown(), (std::vector<std::string> { "Current Location|N/A|home", "Paris|48.85, 2.35" }));
}

TEST_F(KESTBookmarksViewControllerTest, SelectingARowMovesTheMap)
{
    // Equal spans of one degree; only the centre is compared, to within 0.01 degrees.
    add("Paris", 48.85, 2.35, 1.0, 1.0);
    open();
    m_screen->tableViewDidSelectRowAtIndexPath(m_screen->tableView(), row(1));
    drainAll();
    EXPECT_NEAR(m_map->centerCoordinate().latitude, 48.85, 0.01);
    EXPECT_NEAR(m_map->centerCoordinate().longitude, 2.35, 0.01);
    // The selection has also popped the list, so every later step in this test calls open() again.
    EXPECT_EQ(m_navigation->topViewController(), m_home);

    // Without a known location the first row only closes the list.
    open();
    m_screen->tableViewDidSelectRowAtIndexPath(m_screen->tableView(), row(0));
    drainAll();
    EXPECT_EQ(m_navigation->topViewController(), m_home);
    // The map is still at Paris from the first selection, which shows that the row without a
    // location left it alone.
    EXPECT_NEAR(m_map->centerCoordinate().latitude, 48.85, 0.01);

    KESTBookmarksViewController::setCurrentLocationProviderForTesting([] {
        return std::optional<CLLocationCoordinate2D>({ -33.86, 151.21 });
    });
    open();
    m_screen->tableViewDidSelectRowAtIndexPath(m_screen->tableView(), row(0));
    drainAll();
    EXPECT_NEAR(m_map->centerCoordinate().latitude, -33.86, 0.01);
    // A location has no span of its own, so the list supplies one. The map ends up showing about
    // one degree of latitude, with 0.05 allowed for fitting the region to its shape.
    EXPECT_NEAR(m_map->region().span.latitudeDelta, 1.0, 0.05);
}

TEST_F(KESTBookmarksViewControllerTest, TheEditorAddsAndReframesBookmarks)
{
    open();
    // The add button sits on the left of the list's navigation bar.
    auto add = m_screen->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(add);
    EXPECT_EQ(add->systemItem(), UIBarButtonSystemItemAdd);
    tapBarItem(add);
    // The push runs over time, so the clock is moved on before the queue is drained; only then is
    // the editor looked for on top.
    m_scope->clock().advance(1);
    drainAll();
    auto create = std::dynamic_pointer_cast<KESTBookmarksCreateViewController>(m_navigation->topViewController());
    ASSERT_TRUE(create);
    EXPECT_EQ(create->bookmarkNameField()->placeholder(), "Name your bookmark");
    auto save = create->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(save);
    EXPECT_EQ(save->title(), "Save");
    EXPECT_EQ(save->style(), UIBarButtonItemStyleDone);
    // Moves the editor's map directly. The new bookmark takes its place from what the map shows,
    // so 40.64 is expected back after the save.
    create->mapView()->setRegion({ { 40.64, -73.78 }, { 2.0, 2.0 } });
    create->bookmarkNameField()->setText("New York");
    tapBarItem(save);
    m_scope->clock().advance(1);
    drainAll();
    EXPECT_EQ(m_navigation->topViewController(), m_screen);
    ASSERT_EQ(m_screen->KESTBookmarks().size(), 1u);
    // Kept so that the edit further down can be shown to work on this very object.
    auto saved = m_screen->KESTBookmarks()[0];
    EXPECT_EQ(saved->bookmarkName().stringValue(), "New York");
    EXPECT_NEAR(saved->bookmarkLat().doubleValue(), 40.64, 0.01);
    // The text form of a uuid has 36 characters: 32 hexadecimal digits and 4 hyphens. The editor
    // must have assigned one, since the test sets none.
    EXPECT_EQ(saved->bookmarkuuid().stringValue().size(), 36u);
    EXPECT_FALSE(m_context->hasChanges());

    // Selecting in editing mode opens the editor on that bookmark and leaves editing mode.
    m_screen->setEditingAnimated(true, false);
    m_screen->tableViewDidSelectRowAtIndexPath(m_screen->tableView(), row(1));
    drainAll();
    EXPECT_FALSE(m_screen->isEditing());
    auto edit = std::dynamic_pointer_cast<KESTBookmarksCreateViewController>(m_navigation->topViewController());
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->existingBookmark(), saved);
    EXPECT_EQ(edit->bookmarkNameField()->text(), "New York");
    EXPECT_NEAR(edit->mapView()->centerCoordinate().latitude, 40.64, 0.01);
    edit->bookmarkNameField()->setText("JFK");
    // Calls the button's action directly; the sender is null and the save goes through all the
    // same.
    edit->donePress(nullptr);
    drainAll();
    // Still one bookmark: saving from an editor opened on an existing object changes that object
    // and inserts no second one.
    EXPECT_EQ(m_screen->KESTBookmarks().size(), 1u);
    EXPECT_EQ(saved->bookmarkName().stringValue(), "JFK");

    // A failed save is logged and the screen still closes.
    LogCapture logs;
    auto storeless
        = NSManagedObjectContext::initWithConcurrencyType(NSManagedObjectContext::NSMainQueueConcurrencyType);
    // The coordinator knows the application's model but is given no store, so there is nowhere to
    // write and the save must fail.
    storeless->setPersistentStoreCoordinator(
        NSPersistentStoreCoordinator::initWithManagedObjectModel(m_app->managedObjectModel()));
    auto failing = KESTBookmarksCreateViewController::init();
    failing->setManagedObjectContext(storeless);
    m_navigation->pushViewControllerAnimated(failing, false);
    drainAll();
    failing->donePress(nullptr);
    drainAll();
    EXPECT_EQ(m_navigation->topViewController(), m_screen);
    auto messages = logs.messages();
    // Searching backwards from position 0 can match only at the start, so this asks whether some
    // message begins with the prefix, whatever error text follows.
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
        [](const std::string& m) { return m.rfind("Whoops, couldn't save: ", 0) == 0; }));
}

} // namespace

namespace {

// Covers the list when it is presented instead of pushed: a selection then has to dismiss the
// whole presentation, as there is no home screen below it in its own stack.
TEST_F(KESTBookmarksViewControllerTest, AModalListClosesBeforeTheMapMoves)
{
    add("Paris", 48.85, 2.35, 1.0, 1.0);
    m_screen = KESTBookmarksViewController::init();
    m_screen->setManagedObjectContext(m_context);
    auto modal = UINavigationController::initWithRootViewController(m_screen);
    m_home->presentViewControllerAnimatedCompletion(modal, false, nullptr);
    drainAll();
    m_screen->tableView()->layoutIfNeeded();
    // Makes sure that the list really is presented, as otherwise the check for its dismissal below
    // would prove nothing.
    ASSERT_TRUE(m_screen->presentingViewController());
    m_screen->tableViewDidSelectRowAtIndexPath(m_screen->tableView(), row(1));
    drainAll();
    EXPECT_FALSE(m_home->presentedViewController());
    EXPECT_NEAR(m_map->centerCoordinate().latitude, 48.85, 0.01);
}

} // namespace

// What a user does on the list and its editor, by touch alone: chooses a home, opens a bookmark
// in the editor from editing mode, reframes it by dragging the map and renames it with the keys,
// saves it, and jumps the map to a bookmark and to the current location by tapping their rows.
TEST_F(KESTBookmarksViewControllerTest, TheListAndItsEditorAreWorkedByTouch)
{
    add("London", 51.4775, -0.4614, 0.71, 0.88);
    auto paris = add("Paris", 48.85, 2.35, 1.0, 1.0);
    open();
    // Moves the clock first and drains second, so that work falling due within that step is run as
    // well.
    auto settle = [&] {
        m_scope->clock().advance(1);
        drainAll();
    };
    // Pushed over the screen that opened it (the menu), the list keeps the way back to it beside
    // its add button.
    EXPECT_TRUE(TouchSynthesis::pointInReach(m_navigation->navigationBar()->backButton()))
        << "the list shows no back button";
    auto settings = KESTSettingsManager::sharedInstance();

    ASSERT_TRUE(TouchSynthesis::tapInReach(cell(1)->toggleButton())) << "London's home toggle is out of reach";
    settle();
    EXPECT_TRUE(settings->isHomeSet());
    EXPECT_DOUBLE_EQ(settings->getRegionForHomeBookmarkLocation().centerLatitude, 51.4775);
    EXPECT_EQ(shown(),
        (std::vector<std::string> { "Current Location|N/A", "London|51.48, -0.46|home", "Paris|48.85, 2.35" }));

    tapBarItem(m_screen->editButtonItem());
    settle();
    ASSERT_TRUE(m_screen->tableView()->isEditing());
    ASSERT_TRUE(TouchSynthesis::tapRow(m_screen->tableView(), row(2))) << "Paris's row is out of reach";
    settle();
    auto editor = std::dynamic_pointer_cast<KESTBookmarksCreateViewController>(m_navigation->topViewController());
    ASSERT_TRUE(editor) << "a tap on a row in editing mode opened no editor";
    EXPECT_EQ(editor->existingBookmark(), paris);
    EXPECT_FALSE(m_screen->isEditing());

    // The map dragged to the right shows what lies west of Paris.
    auto mapPoint = TouchSynthesis::pointInReach(editor->mapView());
    ASSERT_TRUE(mapPoint) << "the editor's map is out of reach";
    // The content follows the finger, so dragging 60 points to the right moves the centre west and
    // lowers its longitude.
    TouchSynthesis::drag(*mapPoint, CGPointMake(mapPoint->x + 60, mapPoint->y));
    settle();
    // Read after the map has settled, because the saved bookmark is compared with this exact value
    // later on.
    double dragged = editor->mapView()->centerCoordinate().longitude;
    EXPECT_LT(dragged, 2.35 - 0.05) << "the drag did not move the editor's map";

    ASSERT_TRUE(TouchSynthesis::tapInReach(editor->bookmarkNameField())) << "the name field is out of reach";
    settle();
    ASSERT_TRUE(UIKeyboard::isVisible());
    // The field already holds "Paris" and typing adds to its end, hence "Paris Nord" after the
    // save.
    ASSERT_TRUE(UIKeyboard::typeText(" Nord"));
    tapBarItem(editor->navigationItem()->rightBarButtonItem());
    settle();
    EXPECT_EQ(m_navigation->topViewController(), m_screen);
    EXPECT_EQ(paris->bookmarkName().stringValue(), "Paris Nord");
    // The tolerance is tiny on purpose: the stored longitude must be the dragged centre itself and
    // not merely somewhere near Paris.
    EXPECT_NEAR(paris->bookmarkLon().doubleValue(), dragged, 1e-6);
    EXPECT_FALSE(m_context->hasChanges());

    // The list left editing mode when the editor opened, so the same kind of tap now moves the
    // main map and closes the list.
    ASSERT_TRUE(TouchSynthesis::tapRow(m_screen->tableView(), row(1))) << "London's row is out of reach";
    settle();
    EXPECT_NEAR(m_map->centerCoordinate().latitude, 51.4775, 0.01);
    EXPECT_EQ(m_navigation->topViewController(), m_home);

    // Set only now, because the earlier expectation of "N/A" in the first row depends on there
    // being no provider.
    KESTBookmarksViewController::setCurrentLocationProviderForTesting([] {
        return std::optional<CLLocationCoordinate2D>({ -33.86, 151.21 });
    });
    open();
    ASSERT_TRUE(TouchSynthesis::tapRow(m_screen->tableView(), row(0))) << "the current location's row is out of reach";
    settle();
    EXPECT_NEAR(m_map->centerCoordinate().latitude, -33.86, 0.01);
    EXPECT_EQ(m_navigation->topViewController(), m_home);
}

// Checks that pixels are really drawn, which the texts and frames used elsewhere cannot show.
TEST_F(KESTBookmarksViewControllerTest, TheListAndTheEditorDrawTheirContent)
{
    // The assembled bundle, which holds the toggle's images.
    NSBundle::setMainBundlePath({});
    add("London", 51.4775, -0.4614, 2.0, 3.0);
    add("Amsterdam", 52.25, 4.75);
    open();
    {
        // A bookmark's row: its name, its place and its home toggle are drawn where they sit.
        ScreenProbe ink;
        // This local hides the fixture's row(), so it is confined to its own block; row(2) further
        // down means the fixture's function again.
        auto row = cell(1);
        ASSERT_TRUE(row);
        // The limits are low because letters cover little of a label's area. The toggle's image
        // fills more of its frame and has to reach a higher share.
        EXPECT_GT(ink.inkShare(row->bookmarkNameLabel()), 0.01);
        EXPECT_GT(ink.inkShare(row->bookmarkLocationLabel()), 0.005);
        EXPECT_GT(ink.inkShare(row->toggleButton()), 0.05);
    }
    // The editor on a bookmark shows the bookmark's region on its map: land and sea.
    m_screen->setEditingAnimated(true, false);
    // Sorted by name, Amsterdam is row 1 and London row 2, so the editor opens on London with its
    // spans of 2.0 and 3.0 degrees.
    m_screen->tableViewDidSelectRowAtIndexPath(m_screen->tableView(), row(2));
    m_scope->clock().advance(1);
    drainAll();
    auto create = std::dynamic_pointer_cast<KESTBookmarksCreateViewController>(m_navigation->topViewController());
    ASSERT_TRUE(create);
    create->view()->layoutIfNeeded();
    ScreenProbe ink;
    EXPECT_GT(ink.inkShare(create->mapView(), 20), 0.05);
}
