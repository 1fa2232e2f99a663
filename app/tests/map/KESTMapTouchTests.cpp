#include "app/view-controllers/map/KESTAppleMapViewController.h"

#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/tests/map/MapBarsTestSupport.h"
#include "app/view-controllers/ar/KESTARViewController.h"
#include "app/view-controllers/charts/KESTChartView.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/menu/KESTMenuViewController.h"
#include "mapkit/MKAnnotationView.h"
#include "mapkit/MKMapView.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIButton.h"
#include "uikit/UINavigationBar.h"
#include "uikit/UINavigationController.h"
#include "uikit/UINavigationItem.h"

#include <gtest/gtest.h>

namespace {

// A point of the map with nothing on it but the map, well away from the bars, the banner and the
// one plane of uprightWithOnePlane.
CGPoint emptyMapPoint(const Ref<KESTAppleMapViewController>& screen)
{
    CGRect map = screen->mapView()->convertRectToView(screen->mapView()->bounds(), nullptr);
    return CGPointMake(CGRectGetMinX(map) + 120, CGRectGetMaxY(map) - 260);
}

} // namespace

// The map's own actions reached by a finger: a tap on an empty part of the map hides the bars
// and another brings them back; a drag moves the map and two fingers spread zoom it in; the
// location button shows the user's location; a tap on a plane's marker selects it and a tap on
// its callout's button opens its detail beside it, which a tap outside closes; a tap outside the
// menu's popover closes it.
TEST_F(KESTMapViewControllerBarsTest, TheMapIsWorkedByTouch)
{
    auto plane = uprightWithOnePlane();
    ASSERT_TRUE(plane);
    auto map = screen->mapView();

    CGPoint empty = emptyMapPoint(screen);
    TouchSynthesis::tap(empty);
    settle();
    EXPECT_TRUE(screen->navigationController()->isNavigationBarHidden()) << "a tap on the map left the bars";
    TouchSynthesis::tap(empty);
    settle();
    EXPECT_FALSE(screen->navigationController()->isNavigationBarHidden()) << "a second tap did not bring them";

    CLLocationCoordinate2D before = map->centerCoordinate();
    TouchSynthesis::drag(empty, CGPointMake(empty.x + 150, empty.y), 10, 0.05);
    settle(3);
    EXPECT_LT(map->centerCoordinate().longitude, before.longitude - 0.01) << "a drag did not move the map";
    double span = map->region().span.longitudeDelta;
    TouchSynthesis::twoFingerHoldAndSpread(
        CGPointMake(empty.x + 60, empty.y - 100), CGPointMake(empty.x + 160, empty.y - 100), 0.05, 200);
    settle(3);
    EXPECT_LT(map->region().span.longitudeDelta, span * 0.8) << "spread fingers did not zoom the map in";

    ASSERT_FALSE(map->showsUserLocation());
    ASSERT_TRUE(TouchSynthesis::tapInReach(screen->bottomToolbar()->items()[0]->customView()))
        << "the location button is out of reach";
    settle();
    EXPECT_TRUE(map->showsUserLocation());

    // The plane, brought back into view, selected by its marker and opened by its callout.
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(map, { 51.5, -0.5 }, 7, false);
    settle(2);
    auto marker = map->viewForAnnotation(KESTMapAnnotation::forAnnotation(plane));
    ASSERT_TRUE(TouchSynthesis::tapInReach(marker)) << "the plane's marker is out of reach";
    settle();
    EXPECT_EQ(screen->selectedMarker(), plane);
    ASSERT_TRUE(TouchSynthesis::tapInReach(marker->rightCalloutAccessoryView()))
        << "the callout's button is out of reach";
    settle();
    ASSERT_TRUE(screen->activePlaneDetailVC()) << "the callout's button opened no detail";
    ASSERT_TRUE(screen->mapViewPOC() && screen->mapViewPOC()->isPopoverVisible());
    auto detailPopover = screen->mapViewPOC();
    CGRect panel = detailPopover->popoverFrame();
    CGPoint outside = CGPointMake(CGRectGetMinX(panel) > 300 ? 100 : CGRectGetMaxX(panel) + 100, CGRectGetMidY(panel));
    TouchSynthesis::tap(outside);
    settle();
    EXPECT_FALSE(detailPopover->isPopoverVisible()) << "a tap outside left the detail up";
    EXPECT_FALSE(screen->activePlaneDetailVC()) << "the detail closed by the user was kept";

    ASSERT_TRUE(TouchSynthesis::tapInReach(screen->menuBarButtonItem()->customView()))
        << "the menu button is out of reach";
    settle();
    auto menu = screen->poc();
    ASSERT_TRUE(menu && menu->isPopoverVisible());
    CGRect menuPanel = menu->popoverFrame();
    TouchSynthesis::tap(CGPointMake(CGRectGetMaxX(menuPanel) + 150, CGRectGetMidY(menuPanel)));
    settle();
    EXPECT_FALSE(menu->isPopoverVisible()) << "a tap outside left the menu up";
    EXPECT_FALSE(screen->poc()) << "the menu closed by the user was kept";
}

// The screens the map opens full screen are reached and left by touch: the AR button opens the
// AR screen, whose close button takes it away; a chart message's "OK" opens the chart list,
// whose "Close" takes it away, and its "Cancel" opens nothing.
TEST_F(KESTMapViewControllerBarsTest, FullScreenScreensAreOpenedAndClosedByTouch)
{
    ASSERT_TRUE(TouchSynthesis::tapInReach(screen->arBarButtonItem()->customView())) << "the AR button is out of reach";
    settle();
    auto presented = std::dynamic_pointer_cast<UINavigationController>(container->presentedViewController());
    ASSERT_TRUE(presented);
    auto ar = std::dynamic_pointer_cast<KESTARViewController>(presented->topViewController());
    ASSERT_TRUE(ar) << "the AR button opened no AR screen";
    ASSERT_TRUE(TouchSynthesis::tapInReach(ar->closeButton())) << "the AR screen's close button is out of reach";
    settle();
    EXPECT_FALSE(container->presentedViewController()) << "the AR screen stayed up";

    for (const char* answer : { "Cancel", "OK" }) {
        SCOPED_TRACE(answer);
        screen->chartAlert("New charts are available");
        settle();
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1u);
        ASSERT_TRUE(TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(alerts[0], answer)))
            << "the button is out of reach";
        settle();
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    }
    presented = std::dynamic_pointer_cast<UINavigationController>(container->presentedViewController());
    ASSERT_TRUE(presented) << "\"OK\" opened no chart list";
    auto charts = std::dynamic_pointer_cast<KESTChartView>(presented->topViewController());
    ASSERT_TRUE(charts);
    ASSERT_TRUE(TouchSynthesis::tapBarItem(presented->navigationBar(), charts->navigationItem()->leftBarButtonItem()))
        << "the chart list's Close is out of reach";
    settle();
    EXPECT_FALSE(container->presentedViewController()) << "the chart list stayed up";
}
