#include "app/application/KESTAppDelegate.h"
#include "app/core/KESTAlert.h"
#include "app/core/KESTAlertManager.h"
#include "app/core/KESTFilter.h"
#include "app/view-controllers/alerts/KESTAlertViewController.h"
#include "app/view-controllers/bookmarks/KESTBookmarksViewController.h"
#include "app/view-controllers/filters/KESTFilterViewController.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "coredata/NSEntityDescription.h"
#include "coredata/NSFetchRequest.h"
#include "coredata/NSManagedObjectContext.h"
#include "graphics/UIFont.h"
#include "testing/HostedWindow.h"
#include "testing/ScreenUsability.h"
#include "testing/TableRowDeletion.h"
#include "testing/TemporarySandbox.h"
#include "testing/TouchSynthesis.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/ServiceSimScope.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIButton.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UITableView.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The application on the map over simulated traffic, with the lists reached from its menu, as a
// user reaches them: every step a tap or a swipe through the window.
class ListDeletionByTouch : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAppSingletonsForTesting();
        ASSERT_TRUE(m_services.started());
        m_app = launchOntoTheMap();
        ASSERT_TRUE(m_app.screen);
        settle(2);
        turnDownTheKitsOffer();
        settle(1);
        jumpPastTheFirstRunTour(m_app);
        settle(2);
    }
    void TearDown() override
    {
        if (m_app.screen) {
            if (auto popover = m_app.screen->poc())
                popover->dismissPopoverAnimated(false);
            settle(1);
            closeTheApp(m_app);
        }
    }
    void settle(double seconds = 1) { m_host.clock().advanceInSteps(seconds); }
    Ref<NSManagedObjectContext> context() { return m_app.delegate->managedObjectContext(); }

    Ref<UINavigationController> menuNavigation()
    {
        auto popover = m_app.screen->poc();
        return popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
    }
    // The menu's button on the map's bar, then the menu's row of that title.
    template <typename List> Ref<List> openFromTheMenu(const std::string& rowTitle)
    {
        TableRowDeletion::tapOn(m_app.screen->menuBarButtonItem()->customView());
        settle(2);
        auto navigation = menuNavigation();
        auto menu
            = navigation ? std::dynamic_pointer_cast<KESTMenuViewController>(navigation->topViewController()) : nullptr;
        EXPECT_TRUE(menu) << "the menu did not open";
        if (!menu)
            return nullptr;
        for (const auto& cell : menu->tableView()->visibleCells()) {
            if (cell->textLabel()->text() == rowTitle)
                TableRowDeletion::tapOn(cell);
        }
        settle(3);
        auto list = std::dynamic_pointer_cast<List>(navigation->topViewController());
        EXPECT_TRUE(list) << "the menu's \"" << rowTitle << "\" row did not open its list";
        return list;
    }
    // The standard edit button on the right of the list's navigation bar.
    void tapEdit(const Ref<UIViewController>& list)
    {
        auto bar = list->navigationController()->navigationBar();
        bar->layoutIfNeeded();
        CGRect frame = bar->frameForItem(list->navigationItem()->rightBarButtonItem());
        ASSERT_FALSE(CGRectIsEmpty(frame)) << "the list has no edit button";
        TouchSynthesis::tap(bar->convertPointToView(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)), nullptr));
        settle(1);
    }

    // The words a row shows first: its title.
    static std::string titleOf(const Ref<UIView>& view)
    {
        if (auto label = std::dynamic_pointer_cast<UILabel>(view);
            label && !label->isHidden() && !label->text().empty())
            return label->text();
        for (const auto& subview : view->subviews()) {
            if (auto text = titleOf(subview); !text.empty())
                return text;
        }
        return {};
    }
    static std::vector<std::string> titlesShown(const Ref<UITableView>& table)
    {
        std::vector<std::string> titles;
        for (const auto& cell : table->visibleCells())
            titles.push_back(titleOf(cell->contentView()));
        return titles;
    }
    // The label that shows a row's title.
    static Ref<UILabel> titleLabelOf(const Ref<UIView>& view, const std::string& title)
    {
        if (auto label = std::dynamic_pointer_cast<UILabel>(view); label && label->text() == title)
            return label;
        for (const auto& subview : view->subviews()) {
            if (auto label = titleLabelOf(subview, title))
                return label;
        }
        return nullptr;
    }
    static Ref<UITableViewCell> rowTitled(const Ref<UITableView>& table, const std::string& title)
    {
        for (const auto& cell : table->visibleCells()) {
            if (titleOf(cell->contentView()) == title)
                return cell;
        }
        return nullptr;
    }
    // Taps the row's minus sign, then the delete button it shows.
    void deleteByTheMinusSign(const Ref<UITableView>& table, const std::string& title)
    {
        auto cell = rowTitled(table, title);
        ASSERT_TRUE(cell) << title << " is not shown";
        TouchSynthesis::tap(TableRowDeletion::minusSignOf(cell));
        settle(1);
        auto button = TableRowDeletion::deleteButtonIn(cell);
        ASSERT_TRUE(button) << "a tap on the minus sign of " << title << " showed no delete button";
        TableRowDeletion::tapOn(button);
        settle(1);
    }
    // Swipes the row left, outside editing mode, then taps the delete button it shows.
    void deleteByASwipe(const Ref<UITableView>& table, const std::string& title)
    {
        auto cell = rowTitled(table, title);
        ASSERT_TRUE(cell) << title << " is not shown";
        ASSERT_FALSE(table->isEditing());
        TableRowDeletion::swipeLeftAcross(cell);
        settle(1);
        auto button = TableRowDeletion::deleteButtonIn(cell);
        ASSERT_TRUE(button) << "a swipe across " << title << " showed no delete button";
        TableRowDeletion::tapOn(button);
        settle(1);
    }
    void addFilters(const std::vector<std::string>& names)
    {
        for (const auto& name : names) {
            auto filter = std::dynamic_pointer_cast<KESTFilter>(
                NSEntityDescription::insertNewObjectForEntityForNameInManagedObjectContext("KESTFilter", context()));
            ASSERT_TRUE(filter);
            filter->setFilterName(Value(name));
            filter->setFilterActive(Value(true));
        }
        ASSERT_TRUE(context()->save(nullptr));
    }
    void addSquawkAlerts(const std::vector<std::pair<std::string, std::string>>& alerts)
    {
        for (const auto& [name, squawk] : alerts) {
            auto alert = KESTAlert::insertInManagedObjectContext(context());
            alert->setValueForKey(Value(name), "alertName");
            alert->setValueForKey(Value(squawk), "alertValue");
            alert->setValueForKey(Value(3), "alertType");
            for (const char* key : { "alertMaxLat", "alertMaxLon" })
                alert->setValueForKey(Value(180.0), key);
            for (const char* key : { "alertMinLat", "alertMinLon" })
                alert->setValueForKey(Value(-180.0), key);
        }
        ASSERT_TRUE(context()->save(nullptr));
    }
    std::vector<std::string> stored(const std::string& entity, const std::string& key)
    {
        std::vector<std::string> names;
        Ref<NSError> error;
        Value rows = context()->executeFetchRequest(NSFetchRequest::fetchRequestWithEntityName(entity), &error);
        for (const auto& row : rows.elements()) {
            if (auto object = row.objectAs<NSManagedObject>())
                names.push_back(object->valueForKey(key).stringValue());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool contains(const std::vector<std::string>& list, const std::string& item)
    {
        return std::find(list.begin(), list.end(), item) != list.end();
    }

    HostedWindow m_host { HostedWindow::Window::None };
    TemporarySandbox m_sandbox;
    ServiceSimScope m_services { heathrowTraffic(31, 60) };
    LaunchedApp m_app;
};

} // namespace

// The bookmarks open from the menu; the edit button shows a minus sign on every bookmark row
// but the current location's; a bookmark is deleted by its minus sign and its delete button,
// and by a swipe outside editing mode, with the device turned to each orientation while the
// button shows: each row goes from the list and from the store.
TEST_F(ListDeletionByTouch, BookmarksAreDeletedByTheirDeleteButtonsInEveryOrientation)
{
    auto bookmarks = openFromTheMenu<KESTBookmarksViewController>("Bookmarks");
    ASSERT_TRUE(bookmarks);
    auto table = bookmarks->tableView();
    auto names = stored("KESTBookmark", "bookmarkName");
    ASSERT_GE(names.size(), 5u) << "the default bookmarks are missing";
    tapEdit(bookmarks);
    ASSERT_TRUE(table->isEditing()) << "the edit button did not edit the list";
    size_t deletable = 0, withControl = 0;
    for (const auto& cell : table->visibleCells()) {
        bool first = table->indexPathForCell(cell)->row() == 0;
        SCOPED_TRACE(titleOf(cell->contentView()));
        EXPECT_EQ(TableRowDeletion::drawsAMinusSign(cell), !first);
        deletable += !first;
        withControl += TableRowDeletion::drawsAMinusSign(cell);
    }
    EXPECT_GT(deletable, 3u);
    EXPECT_EQ(withControl, deletable) << deletable << " deletable rows shown, " << withControl
                                      << " with a delete control";

    struct Case {
        const char* name;
        UIDeviceOrientation orientation;
        bool swiped;
    };
    const Case cases[] = {
        { "landscape, by the minus sign", UIDeviceOrientationLandscapeLeft, false },
        { "upside down, by a swipe", UIDeviceOrientationPortraitUpsideDown, true },
        { "landscape the other way, by a swipe", UIDeviceOrientationLandscapeRight, true },
        { "upright, by the minus sign", UIDeviceOrientationPortrait, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shown = titlesShown(table);
        ASSERT_GE(shown.size(), 2u);
        std::string victim = shown[1];
        auto cell = rowTitled(table, victim);
        ASSERT_TRUE(cell);
        if (c.swiped) {
            if (table->isEditing())
                tapEdit(bookmarks);
            ASSERT_FALSE(table->isEditing());
            TableRowDeletion::swipeLeftAcross(cell);
        } else {
            if (!table->isEditing())
                tapEdit(bookmarks);
            TouchSynthesis::tap(TableRowDeletion::minusSignOf(cell));
        }
        settle(1);
        ASSERT_TRUE(TableRowDeletion::deleteButtonIn(cell)) << "no delete button for " << victim;
        UIApplicationHost::setDeviceOrientation(c.orientation);
        settle(2);
        auto button = TableRowDeletion::deleteButtonIn(cell);
        ASSERT_TRUE(button) << "the turn took the delete button away";
        TableRowDeletion::tapOn(button);
        settle(1);
        EXPECT_FALSE(contains(titlesShown(table), victim)) << victim << " is still listed";
        EXPECT_FALSE(contains(stored("KESTBookmark", "bookmarkName"), victim)) << victim << " is still stored";
        names.erase(std::find(names.begin(), names.end(), victim));
        EXPECT_EQ(stored("KESTBookmark", "bookmarkName"), names) << "another bookmark went too";
    }
    EXPECT_EQ(titlesShown(table).front(), "Current Location") << "the current location went";
}

// The saved filters open from the menu; a filter deleted by its minus sign and delete button,
// and one deleted by a swipe across its row and its delete button, go from the list and the
// store, the other stays.
TEST_F(ListDeletionByTouch, AFilterIsDeletedByItsDeleteButton)
{
    addFilters({ "Heavies", "Low and slow", "Night mail" });
    auto filters = openFromTheMenu<KESTFilterViewController>("Filters");
    ASSERT_TRUE(filters);
    auto table = filters->tableView();
    ASSERT_EQ(titlesShown(table), (std::vector<std::string> { "Heavies", "Low and slow", "Night mail" }));
    deleteByASwipe(table, "Night mail");
    EXPECT_EQ(titlesShown(table), (std::vector<std::string> { "Heavies", "Low and slow" }));
    EXPECT_EQ(stored("KESTFilter", "filterName"), (std::vector<std::string> { "Heavies", "Low and slow" }));
    tapEdit(filters);
    for (const auto& cell : table->visibleCells())
        EXPECT_TRUE(TableRowDeletion::drawsAMinusSign(cell)) << titleOf(cell->contentView());
    deleteByTheMinusSign(table, "Heavies");
    EXPECT_EQ(titlesShown(table), (std::vector<std::string> { "Low and slow" }));
    EXPECT_EQ(stored("KESTFilter", "filterName"), (std::vector<std::string> { "Low and slow" }));
}

// The alerts open from the menu and sync with the service; an alert deleted by its minus sign
// and delete button, and one deleted by a swipe across its row and its delete button, go from the
// list, the store and the service.
TEST_F(ListDeletionByTouch, AnAlertIsDeletedByItsDeleteButtonHereAndAtTheService)
{
    auto manager = KESTAlertManager::sharedInstance();
    manager->registerDeviceWithServer(Value::data({ 0xab, 0xcd, 0x02 }));
    settle(1);
    addSquawkAlerts({ { "Emergencies", "7700" }, { "Hijack", "7500" }, { "Radio failure", "7600" } });
    auto alerts = openFromTheMenu<KESTAlertViewController>("Alerts");
    ASSERT_TRUE(alerts);
    settle(2);
    auto table = alerts->tableView();
    ASSERT_EQ(titlesShown(table), (std::vector<std::string> { "Emergencies", "Hijack", "Radio failure" }));
    deleteByASwipe(table, "Radio failure");
    settle(2);
    EXPECT_EQ(titlesShown(table), (std::vector<std::string> { "Emergencies", "Hijack" }));
    tapEdit(alerts);
    deleteByTheMinusSign(table, "Hijack");
    settle(2);
    EXPECT_EQ(titlesShown(table), (std::vector<std::string> { "Emergencies" }));
    EXPECT_EQ(stored("KESTAlert", "alertName"), (std::vector<std::string> { "Emergencies" }));
    // The service lists only the one kept: a store emptied and synced gets only it back.
    for (const auto& row : manager->alerts().elements())
        context()->deleteObject(row.objectAs<NSManagedObject>());
    ASSERT_TRUE(context()->save(nullptr));
    manager->syncAlerts();
    settle(2);
    EXPECT_EQ(stored("KESTAlert", "alertValue"), (std::vector<std::string> { "7700" }));
}

// A long name beside a row's "Delete" reads whole in every list alike: the bookmarks', the
// filters' and the alerts'. The name shrinks to fit the room the button leaves before it is cut
// with an ellipsis, whichever way the button came (the minus sign in editing mode, or a swipe),
// upright and turned.
TEST_F(ListDeletionByTouch, ALongNameBesideDeleteShrinksInEveryList)
{
    const std::string longName = "Amsterdam, Netherlands";
    addFilters({ longName });
    addSquawkAlerts({ { longName, "7700" } });
    // The bookmarks the application starts with hold this name.
    enum class List { Bookmarks, Filters, Alerts };
    const std::pair<List, const char*> lists[] = {
        { List::Bookmarks, "Bookmarks" },
        { List::Filters, "Filters" },
        { List::Alerts, "Alerts" },
    };
    for (const auto& [which, title] : lists) {
        Ref<UIViewController> list;
        if (which == List::Bookmarks)
            list = openFromTheMenu<KESTBookmarksViewController>(title);
        else if (which == List::Filters)
            list = openFromTheMenu<KESTFilterViewController>(title);
        else
            list = openFromTheMenu<KESTAlertViewController>(title);
        ASSERT_TRUE(list) << title;
        settle(2);
        Ref<UITableView> table;
        if (auto bookmarks = std::dynamic_pointer_cast<KESTBookmarksViewController>(list))
            table = bookmarks->tableView();
        else if (auto filters = std::dynamic_pointer_cast<KESTFilterViewController>(list))
            table = filters->tableView();
        else if (auto alerts = std::dynamic_pointer_cast<KESTAlertViewController>(list))
            table = alerts->tableView();
        ASSERT_TRUE(table);
        for (bool swiped : { false, true }) {
            for (auto turn : { UIDeviceOrientationPortrait, UIDeviceOrientationLandscapeLeft }) {
                SCOPED_TRACE(std::string(title) + (swiped ? ", by a swipe" : ", by the minus sign")
                    + (turn == UIDeviceOrientationPortrait ? ", upright" : ", turned"));
                UIApplicationHost::setDeviceOrientation(turn);
                settle(2);
                auto cell = rowTitled(table, longName);
                ASSERT_TRUE(cell) << longName << " is not shown";
                if (swiped) {
                    TableRowDeletion::swipeLeftAcross(cell);
                } else {
                    tapEdit(list);
                    ASSERT_TRUE(table->isEditing());
                    TouchSynthesis::tap(TableRowDeletion::minusSignOf(cell));
                }
                settle(1);
                ASSERT_TRUE(TableRowDeletion::deleteButtonIn(cell)) << "no delete button";
                auto label = titleLabelOf(cell->contentView(), longName);
                ASSERT_TRUE(label);
                EXPECT_FALSE(ScreenUsability::textIsCutOff(label))
                    << "the name is cut off in " << NSStringFromCGSize(label->bounds().size) << " at "
                    << label->fittedFont()->pointSize() << " points";
                // Put back: a tap on the row's content takes the button away; editing ends.
                if (table->isEditing())
                    tapEdit(list);
                else
                    TableRowDeletion::tapOn(label);
                settle(1);
                ASSERT_TRUE(m_app.screen->poc() && m_app.screen->poc()->isPopoverVisible())
                    << "putting the button away closed the list";
            }
        }
        UIApplicationHost::setDeviceOrientation(UIDeviceOrientationPortrait);
        settle(2);
        if (auto popover = m_app.screen->poc())
            popover->dismissPopoverAnimated(false);
        settle(1);
    }
}
