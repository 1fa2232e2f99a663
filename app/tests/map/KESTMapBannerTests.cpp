#include "app/view-controllers/map/KESTMapBanner.h"

#include "app/core/KESTChartManager.h"
#include "app/core/KESTChartObject.h"
#include "app/overlays/KESTAppleMapsTileOverlay.h"
#include "app/tests/map/MapBarsTestSupport.h"
#include "app/view-controllers/charts/KESTChartView.h"
#include "app/view-controllers/charts/KESTCheckCell.h"
#include "app/view-controllers/map-markers/KESTMapLabelView.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "app/widgets/KESTToggleButton.h"
#include "mapkit/MKMapView.h"
#include "testing/TouchSynthesis.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIActionSheet.h"
#include "uikit/UIAlertView.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"
#include "uikit/UITableView.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The map screen with a chart service that lists one chart, the rain radar.
class KESTMapBannerTest : public KESTMapViewControllerBarsTest {
protected:
    void SetUp() override
    {
        KESTMapViewControllerBarsTest::SetUp();
        // Over the fixture's quiet feed, which answers no list of charts; the screen asks again.
        URLStubSpec products;
        products.url = KESTChartManager::productListURL();
        products.headers = { { "Content-Type", "application/json" } };
        products.body = R"([{"product_url": "http://feed.invalid/tiles/radar/",
            "product_description": "Rain radar",
            "product_metadata": {"minzoom": 1, "maxzoom": 9, "bounds": "-10,50,2,60"}}])";
        stubs.add(products);
        URLStubSpec tiles;
        tiles.url = "http://feed.invalid/tiles/";
        tiles.matchPrefix = true;
        tiles.statusCode = 404;
        stubs.add(tiles);
        screen->updateUI();
        settle();
    }

    // The chart list, opened as a user opens it: the menu's button, then its charts row.
    Ref<KESTChartView> openTheChartList()
    {
        CGRect menu = customItemInWindow(&KESTMapViewController::menuBarButtonItem);
        UIApplicationHost::tap(CGPointMake(CGRectGetMidX(menu), CGRectGetMidY(menu)));
        settle();
        auto popover = screen->poc();
        auto navigation
            = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
        auto menuList
            = navigation ? std::dynamic_pointer_cast<KESTMenuViewController>(navigation->topViewController()) : nullptr;
        if (!menuList)
            return nullptr;
        auto row = NSIndexPath::indexPathForRowInSection(3, 0);
        if (!TouchSynthesis::scrollRowIntoReach(menuList->tableView(), row)
            || !TouchSynthesis::tapRow(menuList->tableView(), row))
            return nullptr;
        settle();
        return std::dynamic_pointer_cast<KESTChartView>(navigation->topViewController());
    }

    // A tap on the map beside the bar's popover, which closes it.
    void closeThePopover()
    {
        auto popover = screen->poc();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        CGRect bounds = window->bounds();
        CGRect clear = CGRectInset(popover->popoverFrame(), -20, -20);
        std::optional<CGPoint> outside;
        for (CGFloat across : { 0.5f, 0.15f, 0.85f }) {
            CGPoint at = CGPointMake(CGRectGetWidth(bounds) * across, CGRectGetMidY(bounds));
            if (!outside && !CGRectContainsPoint(clear, at))
                outside = at;
        }
        ASSERT_TRUE(outside) << "no place on the map clear of the panel";
        UIApplicationHost::tap(*outside);
        settle(2);
        ASSERT_FALSE(popover->isPopoverVisible()) << "the tap outside did not close the popover";
    }

    // The chart list opened full screen by a chart message's "OK", tapped.
    Ref<KESTChartView> openTheChartListFromAMessage()
    {
        screen->chartAlert("New charts are available");
        settle();
        auto alerts = UIAlertView::visibleAlerts();
        if (alerts.size() != 1 || !TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(alerts[0], "OK")))
            return nullptr;
        settle();
        auto navigation = std::dynamic_pointer_cast<UINavigationController>(screen->presentedViewController());
        return navigation ? std::dynamic_pointer_cast<KESTChartView>(navigation->topViewController()) : nullptr;
    }

    // The full-screen chart list's "Close", tapped.
    void closeTheFullScreenList(const Ref<KESTChartView>& list)
    {
        auto navigation = list->navigationController();
        ASSERT_TRUE(navigation);
        ASSERT_TRUE(
            TouchSynthesis::tapBarItem(navigation->navigationBar(), list->navigationItem()->leftBarButtonItem()))
            << "\"Close\" is out of reach";
        settle(2);
        ASSERT_FALSE(screen->presentedViewController()) << "\"Close\" left the chart list up";
    }

    // Whether a chart's tiles are drawn on the map.
    bool chartOnTheMap() const
    {
        for (const auto& overlay : screen->mapView()->overlays()) {
            if (std::dynamic_pointer_cast<KESTAppleMapsTileOverlay>(overlay))
                return true;
        }
        return false;
    }

    std::optional<std::string> warning() const { return screen->mapLabelView()->message(); }
};

// The warning that chart data is degraded stands over the map exactly while a chart is drawn on
// it: it comes as a chart is turned on, and goes as the last one is turned off, wherever the user
// turns it off (the chart list in the menu's popover, closed by a tap beside it, or the list a
// chart message opens full screen, closed by its "Close") and whichever way (its row, its check
// box, the options' "Deselect all charts"), whether or not the chart service answers the map's
// next request for its list, and stays gone through the map's later updates.
TEST_F(KESTMapBannerTest, TheChartsWarningStandsOnlyWhileAChartIsShown)
{
    enum class Off { Row, CheckBox, DeselectAll };
    const std::pair<Off, const char*> ways[] = {
        { Off::Row, "a tap on the chart's row" },
        { Off::CheckBox, "a tap on the chart's check box" },
        { Off::DeselectAll, "the options' \"Deselect all charts\"" },
    };
    for (bool serviceDown : { false, true }) {
        for (bool fullScreen : { false, true }) {
            for (const auto& [way, name] : ways) {
                SCOPED_TRACE(std::string(serviceDown ? "the chart service down, " : "")
                    + (fullScreen ? "the full-screen list, " : "the menu's list, ") + name);
                URLStubs chartService(URLStubs::Unmatched::LoopbackToLoader);
                auto open = [&] { return fullScreen ? openTheChartListFromAMessage() : openTheChartList(); };
                auto close = [&](const Ref<KESTChartView>& list) {
                    if (fullScreen)
                        closeTheFullScreenList(list);
                    else
                        closeThePopover();
                };
                auto list = open();
                ASSERT_TRUE(list) << "no chart list opened";
                ASSERT_EQ(KESTChartManager::sharedInstance()->charts().size(), 1u);
                auto row = NSIndexPath::indexPathForRowInSection(0, 0);
                ASSERT_TRUE(TouchSynthesis::tapRow(list->chartTable(), row));
                settle();
                ASSERT_TRUE(KESTChartManager::sharedInstance()->charts()[0]->active());
                close(list);
                if (HasFatalFailure())
                    return;
                EXPECT_TRUE(chartOnTheMap()) << "the chart turned on is not drawn";
                EXPECT_TRUE(warning()) << "no warning over the chart";

                // The list the map asks for as it comes back no longer comes.
                if (serviceDown) {
                    URLStubSpec failing;
                    failing.url = KESTChartManager::productListURL();
                    failing.statusCode = 503;
                    failing.body = "<html>Service unavailable</html>";
                    chartService.add(failing);
                }
                list = open();
                ASSERT_TRUE(list);
                switch (way) {
                case Off::Row:
                    ASSERT_TRUE(TouchSynthesis::tapRow(list->chartTable(), row));
                    break;
                case Off::CheckBox: {
                    auto cell
                        = std::dynamic_pointer_cast<KESTCheckCell>(list->chartTable()->cellForRowAtIndexPath(row));
                    ASSERT_TRUE(cell && cell->toggleButton());
                    ASSERT_TRUE(TouchSynthesis::tapInReach(cell->toggleButton()));
                    break;
                }
                case Off::DeselectAll: {
                    ASSERT_TRUE(TouchSynthesis::tapBarItem(
                        list->navigationController()->navigationBar(), list->navigationItem()->rightBarButtonItem()));
                    settle();
                    auto sheets = UIActionSheet::visibleActionSheets();
                    ASSERT_EQ(sheets.size(), 1u);
                    ASSERT_TRUE(
                        TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(sheets[0], "Deselect all charts")));
                    break;
                }
                }
                settle();
                ASSERT_FALSE(KESTChartManager::sharedInstance()->charts()[0]->active());
                close(list);
                if (HasFatalFailure())
                    return;
                EXPECT_FALSE(chartOnTheMap()) << "the chart turned off is still drawn";
                EXPECT_FALSE(warning()) << "the warning \"" << warning().value_or("") << "\" stays with no chart shown";
                screen->updateUI();
                settle(2);
                EXPECT_FALSE(warning()) << "a later update brought the warning back";
                EXPECT_FALSE(chartOnTheMap()) << "a later update drew the chart again";
            }
        }
    }
}

} // namespace
