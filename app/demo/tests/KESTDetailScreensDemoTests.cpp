#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/demo/KESTDetailScreensDemo.h"
#include "app/view-controllers/airport/KESTAirportViewController.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapContainerViewController.h"
#include "testing/HostedWindow.h"
#include "testing/VirtualClock.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/ServiceSimScope.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UINavigationController.h"
#include "uikit/UIPopoverController.h"
#include "uikit/UITableView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
// one arrival, and one at which it lists several.
TEST(DetailScreensDemo, TheAirportBoardHasARowOpenAtAnyHour)
{
    struct Case {
        const char* name;
        double time; // seconds since 1970, UTC
    } cases[] = {
        { "16:25 UTC, one arrival", 1797179100 },
        { "18:07 UTC, one arrival", 1797185220 },
        { "17:40 UTC, several arrivals", 1797183600 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVirtualClock clock(c.time);
        HostedWindow host(HostedWindow::Window::None);
        resetAppSingletonsForTesting();
        // As the demo runs the services: their default fleet seed, a few thousand aircraft
        // round Heathrow.
        ServiceSimulator::Options options = heathrowTraffic(1, 3000);
        ServiceSimScope services(options);
        ASSERT_TRUE(services.started());
        auto app = launchOntoTheMap();
        ASSERT_TRUE(app.screen);
        showHeathrowAndPoll(app, clock, 7);

        // The steps start from the scheduled flight nearest the plane they are given.
        auto feed = KESTLiveDataManager::sharedInstance();
        ASSERT_FALSE(feed->unfilteredPlaneArray().empty());
        auto plane = feed->unfilteredPlaneArray().front();

        std::vector<std::string> written;
        int32_t boardRow = -1;
        auto write = [&](const std::string& name) {
            written.push_back(name);
            if (name == "airport-board.png")
                boardRow = openBoardRow(app.screen);
            return true;
        };
        auto run = [&](double seconds) { clock.advanceInSteps(seconds); };
        EXPECT_TRUE(KESTDetailScreensDemo::writeAll(app.screen, plane, write, run));
        EXPECT_NE(std::find(written.begin(), written.end(), "airport-board.png"), written.end());
        EXPECT_GE(boardRow, 0) << "a row of the board is open when it is written";

        closeTheApp(app);
    }
}
