/*
 * Exercises the alert list, which shows what the store holds at once and again after a
 * synchronisation has merged the service's alerts. Rows are grouped into sections by alert type,
 * and the tests address alerts by section and row. Deleting, opening and adding are tried through
 * the table's delegate methods or by touch, with the alert editor as the screen that opens. Queued
 * work is drained after such steps, because requests and their merges finish later.
 */
#include "app/view-controllers/alerts/KESTAlertViewController.h"

#include "app/tests/alerts/AlertTestSupport.h"
#include "app/view-controllers/alerts/KESTAlertCreateViewController.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationBar.h"

#include <gtest/gtest.h>

namespace {

// "section:name" for every listed row.
std::vector<std::string> listed(const Ref<KESTAlertViewController>& screen)
{
    std::vector<std::string> rows;
    auto table = screen->tableView();
    // Asks the screen directly for its sections and cells, so the result reflects its current data
    // and does not depend on which rows are visible.
    for (int32_t section = 0; section < screen->numberOfSectionsInTableView(table); ++section) {
        for (int32_t row = 0; row < screen->tableViewNumberOfRowsInSection(table, section); ++row) {
            auto cell
                = screen->tableViewCellForRowAtIndexPath(table, NSIndexPath::indexPathForRowInSection(row, section));
            rows.push_back(std::to_string(section) + ":" + cell->textLabel()->text());
        }
    }
    return rows;
}

TEST(KESTAlertViewController, ListsAlertsByTypeAndRefreshesAfterTheSync)
{
    AlertScreenScope scope;
    ScreenHost host;
    // The service's two alerts are new to the store. Type 5 belongs to section 2, while type 1 has
    // no section.
    auto sync = scope.stub("APNS/sync_user_alerts.php",
        R"({"alerts":[{"alertid":9,"alertUUID":"S","alertvalue":"EZY","alerttype":5,"maxlat":180,"minlat":-180,"maxlon":180,"minlon":-180},
                      {"alertid":10,"alertUUID":"T","alertvalue":"ODD","alerttype":1,"maxlat":180,"minlat":-180,"maxlon":180,"minlon":-180}]})");
    scope.addAlert("7700", 3, 1);
    scope.addAlert("G-ABCD", 0, 2);
    // Without an id this alert counts as never synchronised, which matters for the deletion below.
    scope.addAlert("7500", 3);

    auto screen = KESTAlertViewController::init();
    screen->setManagedObjectContext(scope.context());
    host.navigation->pushViewControllerAnimated(screen, false);
    EXPECT_EQ(screen->title(), "Alerts");
    // Read before draining, so nothing from the service can be in it. Type 3 is listed in section
    // 0 and type 0 in section 3.
    EXPECT_EQ(listed(screen), (std::vector<std::string> { "0:7700", "0:7500", "3:G-ABCD" }))
        << "at once, from the store";
    EXPECT_EQ(screen->tableViewTitleForHeaderInSection(screen->tableView(), 4), "Hex Code");
    drainAll();
    EXPECT_EQ(sync->requestCount(), 1u);
    // The merge adds to the store: alerts 1 and 2 stay although the service's answer does not name
    // them.
    EXPECT_EQ(listed(screen), (std::vector<std::string> { "0:7700", "0:7500", "2:EZY", "3:G-ABCD" }))
        << "after the merge; type 1 is kept but not listed";

    // Deleting asks the service with the alert's id; a never-synchronised one sends 0.
    screen->tableViewCommitEditingStyleForRowAtIndexPath(
        screen->tableView(), UITableViewCellEditingStyleDelete, NSIndexPath::indexPathForRowInSection(1, 0));
    // Row 1 of section 0 is the 7500 alert, the one without an id.
    drainAll();
    ASSERT_EQ(sync->requestCount(), 2u);
    // Index 0 is the synchronisation made on opening, so the deletion is the second request.
    auto request = sync->requests()[1];
    std::string body(request.body.begin(), request.body.end());
    // In a multipart body a blank line separates a part's headers from its value, so this matches
    // the alertID field holding exactly 0.
    EXPECT_NE(body.find("name=\"alertID\"\r\n\r\n0\r\n"), std::string::npos);
    // Three local alerts and two from the service make 5, and the deletion leaves 4. The answer
    // repeats S and T, which must not be stored twice.
    EXPECT_EQ(KESTAlertManager::sharedInstance()->alerts().count(), 4u);

    // Opening a row edits that alert.
    screen->tableViewDidSelectRowAtIndexPath(screen->tableView(), NSIndexPath::indexPathForRowInSection(0, 3));
    drainAll();
    auto editor = std::dynamic_pointer_cast<KESTAlertCreateViewController>(host.navigation->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->existingAlert()->alertName(), Value("G-ABCD"));
}

TEST(KESTAlertViewController, ShowsNoSectionsWithoutAlerts)
{
    AlertScreenScope scope;
    ScreenHost host;
    scope.stub("APNS/sync_user_alerts.php", R"({"alerts":[]})");
    auto screen = KESTAlertViewController::init();
    screen->setManagedObjectContext(scope.context());
    host.push(screen);
    EXPECT_EQ(screen->numberOfSectionsInTableView(screen->tableView()), 0);
    // A section number beyond the known ones falls back to 0.
    EXPECT_EQ(KESTAlertViewController::sectionToNumberTranslation(7), 0);
}

// The list worked by a finger: a tap on a row opens that alert in the editor, the add button a
// new one, the bar's back button comes back from each, and the list pushed over another screen
// (the menu) keeps its own way back to it.
TEST(KESTAlertViewController, IsWorkedByTouch)
{
    AlertScreenScope scope;
    ScreenHost host;
    // The empty answer does not clear the two local alerts, so the rows are still there to tap.
    scope.stub("APNS/sync_user_alerts.php", R"({"alerts":[]})");
    scope.addAlert("7700", 3, 1);
    scope.addAlert("G-ABCD", 0, 2);
    auto screen = KESTAlertViewController::init();
    screen->setManagedObjectContext(scope.context());
    host.push(screen);
    auto bar = host.navigation->navigationBar();
    auto settle = [&] {
        scope.filters.map().clock().advance(1);
        drainAll();
    };
    // The button is looked up afresh on each call, since the bar's top item changes with every
    // push and pop.
    auto back = [&] {
        EXPECT_TRUE(TouchSynthesis::tapInReach(bar->backButton())) << "the back button is out of reach";
        settle();
    };

    // G-ABCD is of type 0, so it is the first row of section 3.
    ASSERT_TRUE(TouchSynthesis::tapRow(screen->tableView(), NSIndexPath::indexPathForRowInSection(0, 3)))
        << "G-ABCD's row is out of reach";
    settle();
    auto editor = std::dynamic_pointer_cast<KESTAlertCreateViewController>(host.navigation->topViewController());
    ASSERT_TRUE(editor) << "a tap on the row opened no editor";
    EXPECT_EQ(editor->existingAlert()->alertName(), Value("G-ABCD"));
    back();
    EXPECT_EQ(host.navigation->topViewController(), screen);

    ASSERT_TRUE(TouchSynthesis::tapBarItem(bar, screen->navigationItem()->leftBarButtonItem()))
        << "the add button is out of reach";
    settle();
    editor = std::dynamic_pointer_cast<KESTAlertCreateViewController>(host.navigation->topViewController());
    ASSERT_TRUE(editor) << "the add button opened no editor";
    // No existing alert means the editor will create one instead of changing the alert opened
    // before.
    EXPECT_FALSE(editor->existingAlert());
    back();
    EXPECT_EQ(host.navigation->topViewController(), screen);

    // In UIKit a left bar item replaces the back button unless it is set to stand beside it. The
    // add button is such an item, so this last step shows that both are present.
    back();
    EXPECT_EQ(host.navigation->topViewController(), host.home) << "the list cannot be left by touch";
}

} // namespace
