#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/demo/KESTDetailScreensDemo.h"
#include "app/demo/tests/DemoLaunch.h"
#include "app/view-controllers/airport/KESTAirportViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UITableView.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The row of the airport board on screen that is open (taller than the others), or -1.
int32_t openBoardRow(const Ref<KESTAppleMapViewController>& screen)
{
    auto popover = screen->mapViewPOC();
    auto navigation
        = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
    auto board
        = navigation ? std::dynamic_pointer_cast<KESTAirportViewController>(navigation->topViewController()) : nullptr;
    if (!board || !board->tableView())
        return -1;
    auto table = board->tableView();
    for (int32_t row = 0; row < board->tableViewNumberOfRowsInSection(table, 0); ++row) {
        auto height = board->tableViewHeightForRowAtIndexPath(table, NSIndexPath::indexPathForRowInSection(row, 0));
        if (height && *height > 54)
            return row;
    }
    return -1;
}

} // namespace

// The demo's detail screens come out whatever the hour of the service clock: an airport board
// that lists a single arriving flight has that flight's row opened, as a longer board has one of
// its rows opened. The times are those at which the busiest airport of the simulated area lists
// one arrival, one at which it lists several, and one in the night at which it lists departures
// only.
TEST(DetailScreensDemo, TheAirportBoardHasARowOpenAtAnyHour)
{
    struct Case {
        const char* name;
        double time; // seconds since 1970, UTC
    } cases[] = {
        { "16:25 UTC, one arrival", 1797179100 },
        { "18:07 UTC, one arrival", 1797185220 },
        { "17:40 UTC, several arrivals", 1797183600 },
        { "23:33 UTC, departures only", 1797377580 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoLaunch launch(c.time);
        ASSERT_TRUE(launch.ready());

        // The steps start from the scheduled flight nearest the plane they are given.
        auto feed = KESTLiveDataManager::sharedInstance();
        ASSERT_FALSE(feed->unfilteredPlaneArray().empty());
        auto plane = feed->unfilteredPlaneArray().front();

        int32_t boardRow = -1;
        auto write = [&](const std::string& name) {
            if (name == "airport-board.png")
                boardRow = openBoardRow(launch.app.screen);
            return launch.write(name);
        };
        EXPECT_TRUE(KESTDetailScreensDemo::writeAll(launch.app.screen, plane, write, launch.run));
        EXPECT_TRUE(launch.wrote("airport-board.png"));
        EXPECT_GE(boardRow, 0) << "a row of the board is open when it is written";
    }
}
