#include "app/view-controllers/map/KESTAppleMapViewController.h"

#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTFilterDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTSettingsManager.h"
#include "app/overlays/KESTFlightPathOverlay.h"
#include "app/tests/map/MapTestSupport.h"
#include "app/view-controllers/airport/KESTAirportViewController.h"
#include "app/view-controllers/ar/KESTARViewController.h"
#include "app/view-controllers/detail/KESTDetailViewController.h"
#include "app/view-controllers/map-markers/KESTMapLabelView.h"
#include "app/view-controllers/map-markers/KESTPlaneAnnotationView.h"
#include "app/view-controllers/map-markers/KESTPlaneLabelView.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/map/KESTMapContainerViewController.h"
#include "foundation/NSJSONSerialization.h"
#include "foundation/NSNotification.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSPredicate.h"
#include "foundation/NSString.h"
#include "graphics/CADisplayLink.h"
#include "graphics/UIGraphics.h"
#include "mapkit/MKMapView.h"
#include "testing/ScreenProbe.h"
#include "testing/URLStubs.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIBarButtonItem.h"
#include "uikit/UIKeyboard.h"
#include "uikit/UILabel.h"
#include "uikit/UINavigationController.h"
#include "uikit/UISearchBar.h"
#include "uikit/UISearchDisplayController.h"
#include "uikit/UIToolbar.h"
#include "uikit/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

class KESTMapViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        stubs.add(quietFeedStub());
        feed = KESTLiveDataManager::sharedInstance();
        thresholdObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
            std::string(KESTMapThresholdTriggerNotification), nullptr, nullptr,
            [this](const Ref<NSNotification>& note) {
                thresholdPosts.push_back(note->userInfo()["withinThreshold"].boolValue());
            });
        screen = KESTAppleMapViewController::initWithNibNameBundle({}, nullptr);
        window = UIWindow::initWithFrame(CGRectMake(0, 0, 1024, 768));
        window->addSubview(screen->view());
        window->makeKeyAndVisible();
        screen->view()->setFrame(CGRectMake(0, 0, 1024, 768));
        screen->mapView()->setFrame(CGRectMake(0, 0, 1024, 768));
        MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 51.5, -0.5 }, 7, false);
        drainAll();
    }
    void TearDown() override
    {
        NSNotificationCenter::defaultCenter()->removeObserver(thresholdObserver);
        if (screen->mapViewPOC())
            screen->mapViewPOC()->dismissPopoverAnimated(false);
        screen->cleanup();
        screen->view()->removeFromSuperview();
        screen = nullptr;
        window = nullptr;
        drainAll();
    }

    void publish(const std::vector<std::tuple<std::string, double, double>>& planes, bool full = true)
    {
        feed->parsePlaneDataResponse(feedAnswer(planes), full, nullptr, nullptr);
        drainAll();
    }

    // Publishes an answer given as text, for planes whose speed, track, height or report time
    // matter.
    void publishText(const std::string& answer, bool full = true)
    {
        feed->parsePlaneDataResponse(NSJSONSerialization::JSONObjectWithData(std::string_view(answer),
                                         NSJSONSerialization::NSJSONReadingMutableContainers, nullptr),
            full, nullptr, nullptr);
        drainAll();
    }

    // Lays the window out and draws it as a screen update does, so marker views and their
    // labels are made and drawn.
    void showFrame()
    {
        CGRect bounds = window->bounds();
        UIGraphicsBeginImageContextWithOptions(bounds.size, false, 1);
        window->drawViewHierarchyInRectAfterScreenUpdates(bounds, true);
        UIGraphicsEndImageContext();
    }

    Ref<MKAnnotationView> markerViewOf(const Ref<KESTAnnotation>& annotation)
    {
        return screen->mapView()->viewForAnnotation(KESTMapAnnotation::forAnnotation(annotation));
    }

    Ref<CALayer> labelLayerOf(const Ref<KESTAnnotation>& annotation)
    {
        auto view = std::dynamic_pointer_cast<KESTPlaneAnnotationView>(markerViewOf(annotation));
        return view && view->labelView() ? view->labelView()->layer() : nullptr;
    }

    // The coordinate under a point of the screen's view.
    CLLocationCoordinate2D coordinateAt(CGPoint point)
    {
        return screen->mapView()->convertPointToCoordinateFromView(point, screen->view());
    }

    std::vector<std::string> shownHexes()
    {
        std::vector<std::string> hexes;
        for (const auto& annotation : KESTMapController::sharedInstance()->customAnnotations()) {
            if (auto plane = std::dynamic_pointer_cast<KESTPlane>(annotation))
                hexes.push_back(plane->adshex());
        }
        std::sort(hexes.begin(), hexes.end());
        return hexes;
    }

    struct DeltaStep {
        const char* name;
        std::vector<std::tuple<std::string, double, double>> delta;
        const char* count;
    };
    // Publishes each step's delta answer and checks the banner's count after it; the markers
    // shown stay as they were.
    void expectBannerCountsAfterDeltas(const std::vector<DeltaStep>& steps)
    {
        auto shownBefore = shownHexes();
        for (const DeltaStep& step : steps) {
            SCOPED_TRACE(step.name);
            publish(step.delta, false);
            EXPECT_EQ(screen->mapLabelView()->count(), std::optional<std::string>(step.count));
            EXPECT_EQ(shownHexes(), shownBefore);
        }
    }

    MapTestScope scope;
    URLStubs stubs;
    Ref<KESTLiveDataManager> feed;
    Ref<UIWindow> window;
    Ref<KESTAppleMapViewController> screen;
    Ref<NSObject> thresholdObserver;
    std::vector<bool> thresholdPosts;
};

} // namespace

TEST_F(KESTMapViewControllerTest, LiveUpdatesReachTheIndexAndTheBudgetedMap)
{
    publish({ { "A1", 51.5, -0.5 }, { "B2", 51.6, -0.4 }, { "C3", 10.0, 100.0 } });
    // Every plane is indexed; only the two in view are on the map.
    auto backing = KESTMapController::sharedInstance()->backingMapView();
    EXPECT_EQ(KESTMapAnnotation::annotationsOf(backing->annotations()).size() - feed->airportArray().size(), 3u);
    EXPECT_EQ(shownHexes(), (std::vector<std::string> { "A1", "B2" }));
    EXPECT_EQ(screen->mapLabelView()->count(), std::optional<std::string>("2 of 3 visible"));
    // Few planes in view: within the detail threshold, announced once, and movement runs.
    EXPECT_TRUE(screen->mapWithinZoomThreshold());
    EXPECT_EQ(thresholdPosts, std::vector<bool> { true });
    EXPECT_TRUE(screen->displayLink());

    // A delta update never removes; a full one drops the plane that vanished from both maps.
    publish({ { "A1", 51.5, -0.5 } }, false);
    EXPECT_EQ(shownHexes(), (std::vector<std::string> { "A1", "B2" }));
    publish({ { "A1", 51.5, -0.5 } }, true);
    EXPECT_EQ(shownHexes(), (std::vector<std::string> { "A1" }));
    EXPECT_EQ(KESTMapAnnotation::annotationsOf(backing->annotations()).size() - feed->airportArray().size(), 1u);
    EXPECT_EQ(screen->mapLabelView()->count(), std::optional<std::string>("1 of 1 visible"));
}

namespace {

// The planes of an answer of `count` planes numbered from `first`, spread over a small area.
std::vector<std::tuple<std::string, double, double>> numberedPlanes(int first, int count)
{
    std::vector<std::tuple<std::string, double, double>> planes;
    for (int n = first; n < first + count; ++n)
        planes.emplace_back("P" + std::to_string(n), 50 + (n % 100) * 0.03, -2 + (n / 100) * 0.3);
    return planes;
}

} // namespace

// An answer that adds three planes and drops two of a thousand adds and removes just those on
// the map, from the answer's changes rather than by comparing every plane.
TEST_F(KESTMapViewControllerTest, AnAnswerAddsAndRemovesOnlyThePlanesItChanged)
{
    auto planes = numberedPlanes(0, 1000);
    publish(planes);
    auto backing = KESTMapController::sharedInstance()->backingMapView();
    size_t airports = feed->airportArray().size();
    ASSERT_EQ(KESTMapAnnotation::annotationsOf(backing->annotations()).size() - airports, 1000u);

    planes.erase(planes.begin() + 10);
    planes.erase(planes.begin() + 500);
    auto more = numberedPlanes(1000, 3);
    planes.insert(planes.end(), more.begin(), more.end());
    publish(planes);
    auto applied = screen->lastLiveDataApplied();
    EXPECT_TRUE(applied.fromChanges);
    EXPECT_EQ(applied.added, 3u);
    EXPECT_EQ(applied.removed, 2u);
    EXPECT_EQ(KESTMapAnnotation::annotationsOf(backing->annotations()).size() - airports, 1001u);
}

// The planes on the (backing) map are the feed's planes, the very objects, whatever order the
// answers took: planes dropped and listed again, an answer the map let pass while zoomed out,
// a filter switched on and off.
TEST_F(KESTMapViewControllerTest, TheMapHoldsTheFeedsPlanesAfterAnyRunOfAnswers)
{
    auto backing = KESTMapController::sharedInstance()->backingMapView();
    auto mapPlanes = [&] {
        std::set<const KESTAnnotation*> result;
        for (const auto& annotation : KESTMapAnnotation::annotationsOf(backing->annotations())) {
            if (std::dynamic_pointer_cast<KESTPlane>(annotation))
                result.insert(annotation.get());
        }
        return result;
    };
    auto feedPlanes = [&] {
        std::set<const KESTAnnotation*> result;
        for (const auto& plane : feed->unfilteredPlaneArray())
            result.insert(plane.get());
        return result;
    };
    struct FilterReset {
        ~FilterReset() { KESTFilterDataManager::sharedInstance()->setPredicate(nullptr); }
    } filterReset;
    struct Step {
        const char* name;
        std::vector<std::tuple<std::string, double, double>> planes;
        bool full;
        int zoom;
        bool filtered;
    };
    const Step steps[] = {
        { "first answer", numberedPlanes(0, 50), true, 7, false },
        { "drops ten, adds five", numberedPlanes(10, 45), true, 7, false },
        { "the dropped ones come back as new planes", numberedPlanes(0, 60), true, 7, false },
        { "a delta the map lets pass while zoomed out", numberedPlanes(100, 5), false, 3, false },
        { "a full answer after the one let pass", numberedPlanes(5, 60), true, 7, false },
        { "a delta after it", numberedPlanes(200, 4), false, 7, false },
        { "drops all but a few", numberedPlanes(30, 3), true, 7, false },
        { "read through a filter", numberedPlanes(0, 40), true, 7, true },
        { "the filter switched off", numberedPlanes(0, 45), true, 7, false },
        { "and again", numberedPlanes(20, 45), true, 7, false },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 51.5, -0.5 }, step.zoom, false);
        KESTFilterDataManager::sharedInstance()->setPredicate(step.filtered
                ? NSPredicate::predicateWithBlock(
                    [](const Value& plane, const Value&) { return plane.objectAs<KESTPlane>()->adshex() < "P2"; })
                : nullptr);
        drainAll();
        publish(step.planes, step.full);
        if (step.zoom <= 4 || step.filtered)
            continue;
        EXPECT_EQ(mapPlanes(), feedPlanes());
    }
}

// Zoomed out, a delta update changes no marker, but the map still follows the feed's changes: the
// full answer after it adds the planes the delta brought and the answer's own, and takes off the
// ones that left, without comparing every plane; a plane the delta brought that the full answer
// drops never reaches the map.
TEST_F(KESTMapViewControllerTest, AFullAnswerAfterADeltaLetPassWhileZoomedOutTakesTheChanges)
{
    auto backing = KESTMapController::sharedInstance()->backingMapView();
    auto mapPlanes = [&] {
        std::set<std::string> result;
        for (const auto& annotation : KESTMapAnnotation::annotationsOf(backing->annotations())) {
            if (auto plane = std::dynamic_pointer_cast<KESTPlane>(annotation))
                result.insert(plane->adshex());
        }
        return result;
    };
    auto feedPlanes = [&] {
        std::set<std::string> result;
        for (const auto& plane : feed->unfilteredPlaneArray())
            result.insert(plane->adshex());
        return result;
    };
    auto plus = [](auto planes, const auto& more) {
        planes.insert(planes.end(), more.begin(), more.end());
        return planes;
    };
    struct Case {
        const char* name;
        std::vector<std::tuple<std::string, double, double>> full;
        size_t added, removed;
    };
    const Case cases[] = {
        // P0-P4 leave; P50-P64 join, and P100-P104 that the delta brought.
        { "the full answer lists the delta's planes", plus(numberedPlanes(5, 60), numberedPlanes(100, 5)), 20, 5 },
        // P0-P4 leave and so do P100-P104, which the map never indexed.
        { "the full answer drops the delta's planes", numberedPlanes(5, 60), 15, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 51.5, -0.5 }, 7, false);
        drainAll();
        publish({}, true);
        publish(numberedPlanes(0, 50));
        MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 51.5, -0.5 }, 3, false);
        drainAll();
        auto shownBefore = shownHexes();
        publish(numberedPlanes(100, 5), false);
        EXPECT_EQ(shownHexes(), shownBefore);
        EXPECT_EQ(mapPlanes().count("P100"), 0u);

        publish(c.full);
        auto applied = screen->lastLiveDataApplied();
        EXPECT_TRUE(applied.fromChanges);
        EXPECT_EQ(applied.added, c.added);
        EXPECT_EQ(applied.removed, c.removed);
        EXPECT_EQ(mapPlanes(), feedPlanes());
    }
}

// A plane an answer reports far from where the map last put it is filed where it now is, also
// when both places are far from the view: the map reads the planes the answer wrote, so the
// index does not keep it where it was and miss it when the view comes to it.
TEST_F(KESTMapViewControllerTest, APlaneAnAnswerMovesFarFromTheViewIsFiledWhereItNowIs)
{
    auto backing = KESTMapController::sharedInstance()->backingMapView();
    auto filedNear = [&](const std::string& hex, double latitude, double longitude) {
        MKMapRect around
            = MKMapRectForCoordinateRegion(MKCoordinateRegionMake({ latitude, longitude }, MKCoordinateSpanMake(4, 4)));
        for (const auto& annotation : KESTMapAnnotation::annotationsOf(backing->annotationsInMapRect(around))) {
            if (auto plane = std::dynamic_pointer_cast<KESTPlane>(annotation); plane && plane->adshex() == hex)
                return true;
        }
        return false;
    };
    publish({ { "A1", 51.5, -0.5 }, { "F1", 10.0, 100.0 } });
    ASSERT_TRUE(filedNear("F1", 10.0, 100.0));
    publish({ { "A1", 51.5, -0.5 }, { "F1", 20.0, 110.0 } });
    ASSERT_TRUE(screen->lastLiveDataApplied().fromChanges);
    EXPECT_TRUE(filedNear("F1", 20.0, 110.0));
    EXPECT_FALSE(filedNear("F1", 10.0, 100.0));
}

TEST_F(KESTMapViewControllerTest, TheBannerCountsTheLiveSetTheMapReadEvenAfterAnotherFilteredRead)
{
    publish({ { "A1", 51.5, -0.5 }, { "B2", 51.6, -0.4 }, { "C3", 10.0, 100.0 } });
    ASSERT_EQ(screen->mapLabelView()->count(), std::optional<std::string>("2 of 3 visible"));

    // Another reader of the live set (as the search screen does) reads it through a filter that
    // lets one plane through.
    struct FilterReset {
        ~FilterReset() { KESTFilterDataManager::sharedInstance()->setPredicate(nullptr); }
    } filterReset;
    KESTFilterDataManager::sharedInstance()->setPredicate(NSPredicate::predicateWithBlock(
        [](const Value& plane, const Value&) { return plane.objectAs<KESTPlane>()->adshex() == "A1"; }));
    ASSERT_EQ(feed->planeArray().size(), 1u);

    // The map redraws its markers without a new live update: the banner is written again and
    // still counts the three planes of the set the map read.
    screen->mapLabelView()->setCount(std::nullopt);
    screen->updateAnnotationVisibility();
    drainAll();
    EXPECT_EQ(screen->mapLabelView()->count(), std::optional<std::string>("2 of 3 visible"));
    EXPECT_EQ(shownHexes(), (std::vector<std::string> { "A1", "B2" }));
}

// Zoomed out, a delta update changes no marker, but the banner counts the planes it brought at
// once, in view and in the live set, rather than when the next full answer reaches the map.
TEST_F(KESTMapViewControllerTest, TheBannerCountFollowsADeltaLetPassWhileZoomedOut)
{
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 51.5, -0.5 }, 3, false);
    drainAll();
    publish({ { "A1", 51.5, -0.5 }, { "B2", 51.6, -0.4 }, { "C3", 10.0, 100.0 } });
    ASSERT_EQ(screen->mapLabelView()->count(), std::optional<std::string>("2 of 3 visible"));
    expectBannerCountsAfterDeltas({
        { "a delta brings one plane in view and one out of it", { { "D4", 51.4, -0.6 }, { "E5", -30.0, 150.0 } },
            "3 of 5 visible" },
        { "a delta that brings no new plane", { { "A1", 51.5, -0.4 } }, "3 of 5 visible" },
        { "another delta brings a plane in view", { { "F6", 48.8, 2.3 } }, "4 of 6 visible" },
    });
}

// The same with a filter on: the banner counts the planes that pass it, and a delta let pass
// while zoomed out adds those of its planes that pass, in view and in the live set.
TEST_F(KESTMapViewControllerTest, TheBannerCountFollowsAFilteredDeltaLetPassWhileZoomedOut)
{
    struct FilterReset {
        ~FilterReset() { KESTFilterDataManager::sharedInstance()->setPredicate(nullptr); }
    } filterReset;
    KESTFilterDataManager::sharedInstance()->setPredicate(NSPredicate::predicateWithBlock(
        [](const Value& plane, const Value&) { return plane.objectAs<KESTPlane>()->adshex()[0] != 'X'; }));
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 51.5, -0.5 }, 3, false);
    drainAll();
    publish({ { "A1", 51.5, -0.5 }, { "B2", 51.6, -0.4 }, { "C3", 10.0, 100.0 }, { "X1", 51.5, -0.45 } });
    ASSERT_EQ(screen->mapLabelView()->count(), std::optional<std::string>("2 of 3 visible"));
    expectBannerCountsAfterDeltas({
        { "a delta brings a passing plane in view and one that does not pass",
            { { "D4", 51.4, -0.6 }, { "X2", 51.45, -0.5 } }, "3 of 4 visible" },
        { "a delta that brings no new plane", { { "A1", 51.5, -0.4 } }, "3 of 4 visible" },
        { "a delta brings a passing plane out of view", { { "E5", -30.0, 150.0 } }, "3 of 5 visible" },
    });
}

// With a filter on, the map follows the feed's changes as it does without one: each update adds
// the planes it brought or moved that pass the filter and takes off those it removed or moved
// out of it, asking the map which planes it holds rather than comparing every plane. The map
// then holds exactly the planes that pass, the banner counts them, also after zoomed-out deltas
// whose changes wait for the next update taken; a filter changed between polls is read anew by
// comparing every plane once.
TEST_F(KESTMapViewControllerTest, FilteredUpdatesTakeTheChangesAndKeepTheMapToThePassingPlanes)
{
    auto backing = KESTMapController::sharedInstance()->backingMapView();
    auto hexesOf = [](const auto& annotations) {
        std::set<std::string> result;
        for (const auto& annotation : annotations) {
            if (auto plane = std::dynamic_pointer_cast<KESTPlane>(annotation))
                result.insert(plane->adshex());
        }
        return result;
    };
    // `planes` with the given planes moved (or added when not listed).
    using Planes = std::vector<std::tuple<std::string, double, double>>;
    auto with = [](Planes planes, const Planes& moved) {
        for (const auto& move : moved) {
            auto at = std::find_if(planes.begin(), planes.end(),
                [&](const auto& plane) { return std::get<0>(plane) == std::get<0>(move); });
            if (at != planes.end())
                *at = move;
            else
                planes.push_back(move);
        }
        return planes;
    };
    struct FilterReset {
        ~FilterReset() { KESTFilterDataManager::sharedInstance()->setPredicate(nullptr); }
    } filterReset;
    // The planes south of 51.5 degrees pass the first filter (P0-P49 of each hundred as
    // numbered); those numbered below "P3" pass the second.
    auto south = NSPredicate::predicateWithBlock(
        [](const Value& plane, const Value&) { return plane.objectAs<KESTPlane>()->lat() < 51.5; });
    auto early = NSPredicate::predicateWithBlock(
        [](const Value& plane, const Value&) { return plane.objectAs<KESTPlane>()->adshex() < "P3"; });
    struct Step {
        const char* name;
        Planes planes;
        bool full;
        int zoom;
        Ref<NSPredicate> filter;
        bool fromChanges;
    };
    const Step steps[] = {
        { "the first answer under the filter is compared", numberedPlanes(0, 100), true, 7, south, false },
        // P0-P4 leave, P100-P104 join (P100-P104 lie south), P60 moves south, P20 north.
        { "a full answer adds, drops and moves planes",
            with(numberedPlanes(5, 100), { { "P60", 51.0, -0.2 }, { "P20", 52.0, -1.4 } }), true, 7, south, true },
        { "a delta adds a passing plane and one that does not, and moves one out of the filter",
            { { "P200", 50.1, -1.0 }, { "P201", 52.5, -1.0 }, { "P30", 52.2, -1.1 } }, false, 7, south, true },
        { "a delta moves a plane into the filter", { { "P70", 50.5, -1.0 } }, false, 7, south, true },
        { "a delta let pass while zoomed out adds a passing plane and moves one out",
            { { "P202", 50.2, -1.0 }, { "P31", 52.3, -1.1 } }, false, 3, south, true },
        { "another moves both back across the filter", { { "P31", 50.9, -1.1 }, { "P202", 52.4, -1.0 } }, false, 3,
            south, true },
        { "a full answer after the deltas let pass",
            with(numberedPlanes(10, 100), { { "P31", 50.9, -1.1 }, { "P202", 52.4, -1.0 }, { "P80", 50.0, 0.5 } }),
            true, 7, south, true },
        { "the filter changed between polls", numberedPlanes(10, 100), true, 7, early, false },
        { "a full answer after the changed filter", numberedPlanes(12, 100), true, 7, early, true },
        { "a delta after it", { { "P13", 52.9, 1.0 }, { "P300", 50.0, 0.0 } }, false, 7, early, true },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 51.5, -0.5 }, step.zoom, false);
        KESTFilterDataManager::sharedInstance()->setPredicate(step.filter);
        drainAll();
        auto shownBefore = shownHexes();
        publish(step.planes, step.full);
        auto passing = hexesOf(feed->planeArray());
        // The banner counts the planes that pass, whether or not the map took the update.
        std::string of = " of " + std::to_string(passing.size()) + " visible";
        auto count = screen->mapLabelView()->count().value_or("");
        EXPECT_TRUE(count.ends_with(of)) << count << " does not end with" << of;
        if (step.zoom <= 4) {
            EXPECT_EQ(shownHexes(), shownBefore);
            continue;
        }
        EXPECT_EQ(screen->lastLiveDataApplied().fromChanges, step.fromChanges);
        EXPECT_EQ(hexesOf(KESTMapAnnotation::annotationsOf(backing->annotations())), passing);
    }
}

TEST_F(KESTMapViewControllerTest, DeltaUpdatesAreIgnoredForMarkersWhenZoomedOut)
{
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 51.5, -0.5 }, 3, false);
    drainAll();
    publish({ { "A1", 51.5, -0.5 } }, false);
    EXPECT_TRUE(shownHexes().empty());
    MKMapRect stored = screen->lastDeltaMapRect();
    EXPECT_TRUE(MKMapRectContainsRect(stored, KESTMapController::sharedInstance()->visibleMapRectWithPadding(0)));
    EXPECT_GT(stored.size.width, KESTMapController::sharedInstance()->visibleMapRectWithPadding(0).size.width);
    publish({ { "A1", 51.5, -0.5 } }, true);
    EXPECT_EQ(shownHexes(), std::vector<std::string> { "A1" });
}

TEST_F(KESTMapViewControllerTest, DetailThresholdFollowsZoomAndPlaneCount)
{
    struct Case {
        uint32_t level;
        uint32_t planes;
        bool within;
    };
    const Case cases[] = { { 3, 50, true }, { 3, 51, false }, { 5, 5000, true }, { 3, 51, false }, { 3, 0, true } };
    thresholdPosts.clear();
    std::vector<bool> expectedPosts;
    bool current = screen->mapWithinZoomThreshold();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.planes << " planes at level " << c.level);
        MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 0, 0 }, c.level, false);
        screen->updateAnnotationZoomTriggerWithPlaneCount(c.planes);
        EXPECT_EQ(screen->mapWithinZoomThreshold(), c.within);
        if (c.within != current)
            expectedPosts.push_back(c.within);
        current = c.within;
    }
    EXPECT_EQ(thresholdPosts, expectedPosts);
}

TEST_F(KESTMapViewControllerTest, MovingTheMapAsksForADeltaPollOnlyWhenLeavingThePolledArea)
{
    auto deltaRequests = [&] {
        size_t n = 0;
        for (const auto& record : stubs.allRequests())
            n += record.url.find("bounds=") != std::string::npos || record.url.find("planeUpdate") != std::string::npos;
        return n;
    };
    scope.clock().advance(20);
    size_t before = deltaRequests();
    screen->mapWillMove();
    EXPECT_TRUE(screen->mapIsMoving());
    screen->setLastDeltaMapRect(MKMapRectMake(0, 0, 0, 0));
    screen->mapDidMove();
    drainAll();
    EXPECT_FALSE(screen->mapIsMoving());
    EXPECT_EQ(deltaRequests(), before + 1) << "the first movement always polls";

    // After a delta update, a small pan inside the widened area does not.
    screen->setLastDeltaMapRect(KESTMapController::sharedInstance()->visibleMapRectWithPadding(100));
    CLLocationCoordinate2D center = screen->mapView()->centerCoordinate();
    scope.clock().advance(20);
    size_t afterFirst = deltaRequests();
    screen->mapView()->setCenterCoordinate({ center.latitude, center.longitude + 0.01 });
    drainAll();
    EXPECT_EQ(deltaRequests(), afterFirst);
}

TEST_F(KESTMapViewControllerTest, SelectionAddsTheMarkerOpensItsCalloutAndTheDetailPopover)
{
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 0, 0 }, 7, false);
    drainAll();
    publish({ { "A1", 51.5, -0.5 } });
    auto plane = feed->planeWithADSHEX("A1");
    ASSERT_TRUE(plane);
    EXPECT_FALSE(plane->addedAsAnnotation()) << "out of view";

    screen->selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(plane), true);
    drainAll();
    EXPECT_EQ(screen->selectedMarker(), plane);
    EXPECT_TRUE(plane->addedAsAnnotation());
    auto map = screen->mapView();
    EXPECT_NEAR(map->centerCoordinate().latitude, plane->coordinate().latitude, 1e-6);
    ASSERT_EQ(map->selectedAnnotations().size(), 1u);
    EXPECT_EQ(KESTMapAnnotation::annotationOf(map->selectedAnnotations()[0]), plane);
    // The budget never takes the selected plane off, even once it is out of view.
    map->setCenterCoordinate({ 10, 10 });
    drainAll();
    EXPECT_TRUE(plane->addedAsAnnotation());
    map->setCenterCoordinate(CLLocationCoordinate2D { plane->coordinate().latitude, plane->coordinate().longitude });
    drainAll();

    screen->showDetailScreenForAnnotation(plane);
    ASSERT_TRUE(screen->mapViewPOC());
    ASSERT_TRUE(screen->activePlaneDetailVC());
    EXPECT_EQ(screen->mapViewPOC()->popoverContentSize().width, 320);
    // A marker in the middle of a 1024-point map has room on its right.
    EXPECT_EQ(screen->mapViewPOC()->popoverArrowDirection(), UIPopoverArrowDirectionLeft);
    auto detail = screen->activePlaneDetailVC();
    EXPECT_EQ(detail->viewControllers().size(), 3u);
    EXPECT_TRUE(detail->mapSnapshot());

    // The user dismissing the popover cleans the detail screen up.
    screen->mapViewPOC()->userTouchedOutside();
    scope.clock().advance(1);
    EXPECT_FALSE(screen->mapViewPOC());
    EXPECT_FALSE(screen->activePlaneDetailVC());
    EXPECT_TRUE(detail->isCleanedUp());

    screen->deselectAnnotation(plane);
    EXPECT_FALSE(screen->selectedMarker());
}

// A popover closed in code is not reused for the next plane: that plane's own detail shows, and
// the previous detail screen is cleaned up (its display link and sounds stop).
TEST_F(KESTMapViewControllerTest, TheNextPlaneAfterAPopoverClosedInCodeShowsItsOwnDetail)
{
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(screen->mapView(), { 51.5, -0.5 }, 7, false);
    drainAll();
    publish({ { "A1", 51.5, -0.5 }, { "A2", 51.6, -0.4 } });
    auto first = feed->planeWithADSHEX("A1");
    auto second = feed->planeWithADSHEX("A2");
    ASSERT_TRUE(first && second);
    auto shownPlane = [&]() -> Ref<KESTPlane> {
        auto popover = screen->mapViewPOC();
        auto navigation
            = popover ? std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController()) : nullptr;
        auto detail = navigation
            ? std::dynamic_pointer_cast<KESTDetailViewController>(navigation->viewControllers().front())
            : nullptr;
        return detail ? detail->plane() : nullptr;
    };

    screen->selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(first), false);
    screen->showDetailScreenForAnnotation(first);
    drainAll();
    auto firstDetail = screen->activePlaneDetailVC();
    ASSERT_TRUE(firstDetail);
    EXPECT_EQ(shownPlane(), first);

    screen->dismissMapPopover();
    scope.clock().advance(1);
    drainAll();
    EXPECT_FALSE(screen->mapViewPOC()->isPopoverVisible());

    screen->selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(second), false);
    screen->showDetailScreenForAnnotation(second);
    scope.clock().advance(1);
    drainAll();
    ASSERT_TRUE(screen->mapViewPOC());
    EXPECT_TRUE(screen->mapViewPOC()->isPopoverVisible());
    EXPECT_EQ(shownPlane(), second);
    ASSERT_TRUE(screen->activePlaneDetailVC());
    EXPECT_EQ(screen->activePlaneDetailVC()->plane(), second);
    EXPECT_TRUE(firstDetail->isCleanedUp());
    EXPECT_FALSE(screen->activePlaneDetailVC()->isCleanedUp());
}

TEST_F(KESTMapViewControllerTest, AnAirportCalloutAccessoryOpensTheBoardThatStaysPut)
{
    auto map = screen->mapView();
    auto airport = makeAirport("EGLL", 51.5, -0.5);
    auto wrapped = KESTMapAnnotation::forAnnotation(airport);
    auto view = screen->mapViewViewForAnnotation(map, wrapped);
    ASSERT_TRUE(view);
    auto accessory = std::dynamic_pointer_cast<UIControl>(view->rightCalloutAccessoryView());
    ASSERT_TRUE(accessory);
    screen->selectAnnotationMakeVisible(airport, false);
    screen->mapViewAnnotationViewCalloutAccessoryControlTapped(map, view, accessory);
    drainAll();

    auto popover = screen->mapViewPOC();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isPopoverVisible());
    auto navigation = std::dynamic_pointer_cast<UINavigationController>(popover->contentViewController());
    ASSERT_TRUE(navigation);
    auto board = std::dynamic_pointer_cast<KESTAirportViewController>(navigation->topViewController());
    ASSERT_TRUE(board);
    EXPECT_EQ(board->airport(), airport);
    EXPECT_EQ(board->title(), airport->title());
    EXPECT_EQ(board->delegate().get(), static_cast<KESTSearchDelegate*>(screen.get()));
    EXPECT_FALSE(screen->activePlaneDetailVC());

    // The movement pass repositions only a plane's detail popover.
    CGRect before = popover->popoverFrame();
    map->setCenterCoordinate({ 51.0, -1.0 });
    scope.clock().advance(2);
    EXPECT_TRUE(CGRectEqualToRect(popover->popoverFrame(), before));

    // Dismissed in code, the popover stays stored: its delegate is not told.
    screen->dismissMapPopover();
    scope.clock().advance(1);
    EXPECT_EQ(screen->mapViewPOC(), popover);
}

TEST_F(KESTMapViewControllerTest, PopoverOpensOnTheSideWithRoom)
{
    publish({ { "A1", 51.5, -0.5 } });
    auto plane = feed->planeWithADSHEX("A1");
    ASSERT_TRUE(plane);
    auto map = screen->mapView();
    struct Case {
        CGFloat x;
        UIPopoverArrowDirection arrow;
    };
    // x + 320 < width - 15 opens to the right (arrow left).
    const Case cases[] = { { 1024 - 336, UIPopoverArrowDirectionLeft }, { 1024 - 335, UIPopoverArrowDirectionRight } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        if (screen->mapViewPOC())
            screen->mapViewPOC()->dismissPopoverAnimated(false);
        screen->setMapViewPOC(nullptr);
        // Put the plane at x by moving the map under it.
        KESTLocation location = plane->coordinate();
        CGPoint at = map->convertCoordinateToPointToView({ location.latitude, location.longitude }, map);
        CLLocationCoordinate2D center
            = map->convertPointToCoordinateFromView(CGPointMake(512 + (at.x - c.x), 384), map);
        map->setCenterCoordinate(center);
        CGPoint now = map->convertCoordinateToPointToView({ location.latitude, location.longitude }, map);
        ASSERT_NEAR(now.x, c.x, 0.01);
        screen->presentPopoverForViewControllerAnchoredToAnnotationAnimated(UIViewController::init(), plane, false);
        EXPECT_EQ(screen->mapViewPOC()->popoverArrowDirection(), c.arrow);
    }
}

// The detail popover opens beside the plane's open callout, never over it or the plane, on an
// upright screen: with room on the chosen side it opens there; without room the map moves
// aside, left or right, until the popover fits beside the callout.
TEST_F(KESTMapViewControllerTest, TheDetailPopoverOpensBesideTheOpenCalloutAndThePlane)
{
    window->setFrame(CGRectMake(0, 0, 768, 1024));
    screen->view()->setFrame(CGRectMake(0, 0, 768, 1024));
    auto map = screen->mapView();
    map->setFrame(CGRectMake(0, 0, 768, 1024));
    publish({ { "A1", 51.5, -0.5 } });
    auto plane = feed->planeWithADSHEX("A1");
    ASSERT_TRUE(plane);
    struct Case {
        const char* name;
        CGFloat x;
        UIPopoverArrowDirection arrow;
    };
    // x + 320 < 768 - 15 opens to the right of the plane (arrow left).
    const Case cases[] = {
        { "left of the middle, room on the right", 200, UIPopoverArrowDirectionLeft },
        { "middle, the map moves left", 384, UIPopoverArrowDirectionLeft },
        { "right of the middle, the map moves right", 440, UIPopoverArrowDirectionRight },
        { "near the right edge, room on the left", 650, UIPopoverArrowDirectionRight },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (screen->mapViewPOC()) {
            auto old = screen->mapViewPOC();
            old->dismissPopoverAnimated(false);
            screen->popoverControllerDidDismissPopover(old);
        }
        map->setSelectedAnnotations({});
        screen->deselectAnnotation(plane);
        drainAll();
        // The plane at x, then the user's tap on it opens its callout, then its accessory the
        // detail popover.
        KESTLocation location = plane->coordinate();
        CGPoint at = map->convertCoordinateToPointToView({ location.latitude, location.longitude }, map);
        map->setCenterCoordinate(map->convertPointToCoordinateFromView(CGPointMake(384 + (at.x - c.x), 512), map));
        drainAll();
        map->setSelectedAnnotations({ KESTMapAnnotation::forAnnotation(plane) });
        screen->selectAnnotationMakeVisible(std::static_pointer_cast<KESTAnnotation>(plane), false);
        screen->showDetailScreenForAnnotation(plane);
        scope.clock().advance(1);
        drainAll();

        auto popover = screen->mapViewPOC();
        ASSERT_TRUE(popover && popover->isPopoverVisible());
        EXPECT_EQ(popover->popoverArrowDirection(), c.arrow);
        ASSERT_TRUE(map->calloutView());
        ScreenProbe probe;
        CGRect panel = popover->popoverFrame();
        CGRect callout = ScreenProbe::frameInWindow(map->calloutView());
        auto marker = markerViewOf(plane);
        ASSERT_TRUE(marker);
        CGRect shownPlane = ScreenProbe::frameInWindow(marker);
        EXPECT_FALSE(CGRectIntersectsRect(panel, callout))
            << NSStringFromCGRect(panel) << " " << NSStringFromCGRect(callout);
        EXPECT_FALSE(CGRectIntersectsRect(panel, shownPlane))
            << NSStringFromCGRect(panel) << " " << NSStringFromCGRect(shownPlane);
        EXPECT_TRUE(CGRectContainsRect(window->bounds(), callout)) << NSStringFromCGRect(callout);
        EXPECT_TRUE(CGRectContainsRect(window->bounds(), panel)) << NSStringFromCGRect(panel);
        // The callout's title and accessory are drawn, and so is the marker.
        EXPECT_TRUE(probe.drawsInside(callout, 20));
        EXPECT_TRUE(probe.drawsInside(shownPlane, 20));
    }
}

// A plane that has flown on since its report is drawn where it is reckoned to be now, not where
// it was reported, from the first answer that lists it: the user never sees it start from a
// stale spot and jump. The reckoned place is worked out here on a sphere, independently of the
// plane's own ellipsoidal reckoning; the two differ by far less than a marker.
TEST_F(KESTMapViewControllerTest, AMovingPlaneInTheFirstAnswerIsDrawnWhereItIsReckonedNotWhereItWasReported)
{
    KESTSettingsManager::sharedInstance()->setMovePlanes(true);
    // Cruising high and fast over open sea (nothing else is drawn there), reported four minutes
    // before the service's present.
    const double reportedLat = 51.5, reportedLon = -30.0, knots = 480, track = 90;
    feed->cacheDeviceUTCTimestamp();
    const double present = feed->serviceUTCTime();
    const double reportedAt = std::floor(present) - 240;
    publishText(NSString::stringWithFormat(
        R"({"planes":{"M1":["B738","LHR-JFK","G-ABCD","CM1",%@,%@,35000,%@,%@,%@,"1234",0,"BA1"]}})",
        Value(reportedLat).stringValue(), Value(reportedLon).stringValue(), Value(track).stringValue(),
        Value(knots).stringValue(), std::to_string(int64_t(reportedAt))));
    auto plane = feed->planeWithADSHEX("M1");
    ASSERT_TRUE(plane);

    // Great-circle destination after the report's age plus the five seconds the estimate runs ahead
    // of the present.
    constexpr double kEarthRadius = 6371008.8, kRadians = M_PI / 180;
    const double distance = knots * 1852.0 / 3600.0 * (present - reportedAt + 5) / kEarthRadius;
    const double lat1 = reportedLat * kRadians, bearing = track * kRadians;
    const double lat2
        = std::asin(std::sin(lat1) * std::cos(distance) + std::cos(lat1) * std::sin(distance) * std::cos(bearing));
    const double lon2 = reportedLon * kRadians
        + std::atan2(std::sin(bearing) * std::sin(distance) * std::cos(lat1),
            std::cos(distance) - std::sin(lat1) * std::sin(lat2));
    const CLLocationCoordinate2D reckoned { lat2 / kRadians, lon2 / kRadians };
    const CLLocationCoordinate2D reported { reportedLat, reportedLon };

    // Zoomed in on the stretch between the two, with both well inside the screen.
    auto map = screen->mapView();
    MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(
        map, { reportedLat, (reportedLon + reckoned.longitude) / 2 }, 8, false);
    drainAll();
    auto inWindow = [&](CLLocationCoordinate2D coordinate) {
        return map->convertPointToView(map->convertCoordinateToPointToView(coordinate, map), nullptr);
    };
    const CGPoint reckonedPoint = inWindow(reckoned), reportedPoint = inWindow(reported);
    ASSERT_GT(reckonedPoint.x - reportedPoint.x, 100) << "the move must span several markers on screen";

    ScreenProbe probe;
    ASSERT_TRUE(markerViewOf(plane)) << "the plane is on the map";
    const CGRect screenArea = { CGPointZero, probe.image()->size() };
    ASSERT_TRUE(CGRectContainsPoint(screenArea, reckonedPoint) && CGRectContainsPoint(screenArea, reportedPoint))
        << "both places are on the screen";
    // A square well inside a marker's 35 points, centred on each place.
    auto around = [](CGPoint point) { return CGRectMake(point.x - 8, point.y - 8, 16, 16); };
    EXPECT_TRUE(probe.drawsInside(around(reckonedPoint), 20))
        << "no marker ink at the reckoned place " << NSStringFromCGPoint(reckonedPoint) << "; the marker is at "
        << NSStringFromCGRect(ScreenProbe::frameInWindow(markerViewOf(plane)));
    EXPECT_FALSE(probe.drawsInside(around(reportedPoint), 20))
        << "marker ink at the reported place " << NSStringFromCGPoint(reportedPoint);
}

TEST(KESTMapContainerViewController, ReplacesItsMapScreenAfterCleaningTheOldOneUp)
{
    MapTestScope scope;
    auto container = KESTMapContainerViewController::initWithNibNameBundle({}, nullptr);
    container->teardownVisibleMapController();
    EXPECT_FALSE(container->mapViewController());

    auto first = KESTAppleMapViewController::initWithNibNameBundle({}, nullptr);
    container->setVisibleMapController(first);
    EXPECT_EQ(container->mapViewController(), first);
    EXPECT_EQ(container->childViewControllers().size(), 1u);
    EXPECT_EQ(KESTMapController::sharedInstance()->mapView(), first->mapView());
    EXPECT_EQ(container->childViewControllerForStatusBarHidden(), first);

    auto second = KESTAppleMapViewController::initWithNibNameBundle({}, nullptr);
    container->setVisibleMapController(second);
    EXPECT_EQ(container->mapViewController(), second);
    EXPECT_EQ(container->childViewControllers().size(), 1u);
    EXPECT_EQ(container->view()->subviews().size(), 1u);
    // The first screen's observers are gone: a threshold post reaches only the second.
    EXPECT_FALSE(first->displayLink());
    EXPECT_EQ(KESTMapController::sharedInstance()->mapView(), second->mapView());
    EXPECT_EQ(container->supportedInterfaceOrientations(), UIInterfaceOrientationMask(30));
    container->teardownVisibleMapController();
    drainAll();
}

TEST_F(KESTMapViewControllerTest, MarkersMoveOnlyWhenFewAndTheMapIsStill)
{
    auto facade = KESTMapController::sharedInstance();
    // Markers in view (airports, which keep still: the movement pass itself is what is counted).
    std::vector<Ref<KESTAnnotation>> markers;
    for (int i = 0; i < 101; ++i)
        markers.push_back(makeAirport("KX" + std::to_string(i), 51.5 + i * 0.001, -0.5));
    auto settings = KESTSettingsManager::sharedInstance();
    struct Case {
        const char* name;
        size_t markers;
        bool moving;
        bool setting;
        bool fullPass;
    };
    const Case cases[] = {
        { "100 markers move", 100, false, true, true },
        { "101 markers do not", 101, false, true, false },
        { "not while the map is dragged", 10, true, true, false },
        { "not with the setting off", 10, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        facade->removeAnnotations(facade->customAnnotations());
        facade->addAnnotations(std::vector<Ref<KESTAnnotation>>(markers.begin(), markers.begin() + c.markers));
        settings->setMovePlanes(c.setting);
        screen->stopPlaneUpdateTimer();
        screen->setMapIsVisible(true);
        screen->startPlaneUpdateTimer();
        if (c.moving)
            screen->mapWillMove();
        double before = screen->lastMovePlaneUpdate();
        scope.clock().advance(0.1);
        EXPECT_EQ(screen->lastMovePlaneUpdate() != before, c.fullPass);
        if (c.moving)
            screen->mapDidMove();
    }
    settings->setMovePlanes(true);

    // Full passes come just over a second apart on the display link's clock, light ticks between.
    facade->removeAnnotations(facade->customAnnotations());
    facade->addAnnotations(std::vector<Ref<KESTAnnotation>>(markers.begin(), markers.begin() + 10));
    std::vector<double> passes;
    double last = screen->lastMovePlaneUpdate();
    for (int i = 0; i < 60; ++i) {
        scope.clock().advance(1.0 / 30);
        if (screen->lastMovePlaneUpdate() != last) {
            last = screen->lastMovePlaneUpdate();
            passes.push_back(last);
        }
    }
    ASSERT_GE(passes.size(), 1u);
    for (size_t i = 1; i < passes.size(); ++i)
        EXPECT_GT(passes[i] - passes[i - 1], 1.0);

    // A covered map pauses the link; cleanup ends it.
    screen->setMapIsVisible(false);
    ASSERT_TRUE(screen->displayLink());
    EXPECT_TRUE(screen->displayLink()->isPaused());
    screen->setMapIsVisible(true);
    EXPECT_FALSE(screen->displayLink()->isPaused());
    screen->cleanup();
    EXPECT_FALSE(screen->displayLink());
}

TEST_F(KESTMapViewControllerTest, SettingsChangesReachTheMap)
{
    auto post = [](const std::string& key, const Value& value) {
        NSNotificationCenter::defaultCenter()->postNotificationName("com.kestravon.volantrix.setting.updated", nullptr,
            Value::dictionary({ { Value("settingKey"), Value(key) }, { Value("newValue"), value } }));
        drainAll();
    };
    post("kMapType", Value(2));
    EXPECT_EQ(screen->mapView()->mapType(), MKMapTypeHybrid);
    post("kMapType", Value(7));
    EXPECT_EQ(screen->mapView()->mapType(), MKMapTypeHybrid);
    post("kNoSuchKey", Value(1));

    // Flight paths switched off remove the selected plane's path at once.
    auto overlay
        = KESTFlightPathOverlay::initWithLocationsAndAltitudes({ { 51, 0 }, { 52, 1 } }, { Value(1000), Value(2000) });
    screen->setActiveFlightPath(overlay);
    screen->mapView()->addOverlay(overlay);
    post("kShowFlightPaths", Value(false));
    EXPECT_FALSE(screen->activeFlightPath());
    EXPECT_TRUE(screen->mapView()->overlays().empty());
}

TEST_F(KESTMapViewControllerTest, BarsCarryTheButtonsAndTheBannerRidesAboveTheToolbar)
{
    screen->updateUI();
    ASSERT_TRUE(screen->bottomToolbar());
    const auto& items = screen->bottomToolbar()->items();
    ASSERT_EQ(items.size(), 7u);
    for (size_t i : { 1u, 3u, 5u })
        EXPECT_TRUE(items[i]->isFlexibleSpace());
    // Built once: a second call keeps the same toolbar.
    auto toolbar = screen->bottomToolbar();
    screen->updateUI();
    EXPECT_EQ(screen->bottomToolbar(), toolbar);
    // The screen places its own bottom toolbar at the bottom and leaves every other bar anywhere.
    EXPECT_EQ(toolbar->barPosition(), UIBarPositionBottom);
    EXPECT_EQ(screen->positionForBar(UIToolbar::initWithFrame(CGRectMake(0, 0, 100, 44))), UIBarPositionAny);
    EXPECT_EQ(screen->positionForBar(screen->searchBar()), UIBarPositionAny);

    screen->mapLabelView()->setCount(std::string("3 of 9 visible"));
    struct Case {
        bool visible;
        CGFloat toolbarY;
    };
    const Case cases[] = { { true, 768 - 44 }, { false, 768 }, { true, 768 - 44 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.visible);
        screen->setToolbarsVisibleAnimated(c.visible, false);
        EXPECT_EQ(screen->toolbarsVisible(), c.visible);
        EXPECT_EQ(screen->prefersStatusBarHidden(), !c.visible);
        EXPECT_EQ(toolbar->frame().origin.y, c.toolbarY);
        CGRect banner = screen->mapLabelView()->frame();
        EXPECT_EQ(banner.origin.y + banner.size.height, c.toolbarY - 8);
    }

    screen->showAR();
    scope.clock().advance(1);
    auto presented = std::dynamic_pointer_cast<UINavigationController>(screen->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_TRUE(presented->isNavigationBarHidden());
    EXPECT_TRUE(std::dynamic_pointer_cast<KESTARViewController>(presented->topViewController()));
    screen->dismissViewControllerAnimatedCompletion(false, nullptr);
    scope.clock().advance(1);
}

namespace {

// Expects `above` to be painted after `below`, both being painted.
void expectPaintedOver(const PaintOrder& order, const Ref<CALayer>& above, const Ref<CALayer>& below)
{
    ASSERT_TRUE(above && below);
    ASSERT_GE(order.indexOf(above), 0);
    ASSERT_GE(order.indexOf(below), 0);
    EXPECT_GT(order.indexOf(above), order.indexOf(below));
}

} // namespace

// Three planes 35 points apart from north to south, each label hanging over the marker below
// it, and an airport under the first label: labels lie over the other markers, and the selected
// plane with its label and callout over everything; views reused for other planes take their
// new places.
TEST_F(KESTMapViewControllerTest, LabelsAndTheSelectedPlaneDrawAboveTheOtherMarkers)
{
    auto settings = KESTSettingsManager::sharedInstance();
    settings->setPlaneLabelContent(2); // callsigns: nothing to fetch
    settings->setShowAirports(true);
    auto place = [&](const std::string& hex, CGFloat y) {
        auto coordinate = coordinateAt(CGPointMake(512, y));
        return std::make_tuple(hex, coordinate.latitude, coordinate.longitude);
    };
    auto airportAt = coordinateAt(CGPointMake(530, 345));
    auto airport = makeAirport("EGXX", airportAt.latitude, airportAt.longitude);
    KESTMapController::sharedInstance()->backingMapView()->addAnnotation(KESTMapAnnotation::forAnnotation(airport));
    publish({ place("A1", 300), place("B2", 335), place("C3", 370) });
    Ref<KESTAnnotation> a1 = feed->planeWithADSHEX("A1");
    Ref<KESTAnnotation> b2 = feed->planeWithADSHEX("B2");
    Ref<KESTAnnotation> c3 = feed->planeWithADSHEX("C3");
    ASSERT_TRUE(a1 && b2 && c3);
    auto map = screen->mapView();

    auto expectLabelsOverTheMarkersBelow = [&] {
        showFrame();
        ASSERT_TRUE(markerViewOf(airport));
        PaintOrder order(window->layer());
        {
            SCOPED_TRACE("A1's label over B2's marker and the airport");
            expectPaintedOver(order, labelLayerOf(a1), markerViewOf(b2)->layer());
            expectPaintedOver(order, labelLayerOf(a1), markerViewOf(airport)->layer());
        }
        {
            SCOPED_TRACE("B2's label over C3's marker");
            expectPaintedOver(order, labelLayerOf(b2), markerViewOf(c3)->layer());
        }
    };
    expectLabelsOverTheMarkersBelow();

    // The southernmost plane selected: its marker, label and callout over every other marker
    // and label.
    map->selectAnnotationAnimated(KESTMapAnnotation::forAnnotation(c3), false);
    showFrame();
    ASSERT_EQ(screen->selectedMarker(), c3);
    ASSERT_TRUE(map->calloutView());
    {
        SCOPED_TRACE("selected");
        PaintOrder order(window->layer());
        for (const auto& other : { a1, b2 })
            expectPaintedOver(order, markerViewOf(c3)->layer(), labelLayerOf(other));
        expectPaintedOver(order, markerViewOf(c3)->layer(), markerViewOf(airport)->layer());
        expectPaintedOver(order, labelLayerOf(c3), markerViewOf(c3)->layer());
        expectPaintedOver(order, map->calloutView()->layer(), labelLayerOf(c3));
    }

    // Deselected, it goes back under the label above it.
    map->deselectAnnotationAnimated(KESTMapAnnotation::forAnnotation(c3), false);
    ASSERT_FALSE(screen->selectedMarker());
    {
        SCOPED_TRACE("deselected");
        expectLabelsOverTheMarkersBelow();
    }

    // C3 selected again when a full update replaces A1 and C3 by D4 and E5 at their places:
    // the new planes get the views of the old ones back from the reuse queue, the selected one
    // among them, and the order holds for them.
    map->selectAnnotationAnimated(KESTMapAnnotation::forAnnotation(c3), false);
    showFrame();
    std::vector<Ref<MKAnnotationView>> oldViews = { markerViewOf(a1), markerViewOf(c3) };
    publish({ place("D4", 300), place("B2", 335), place("E5", 370) });
    ASSERT_FALSE(screen->selectedMarker());
    a1 = feed->planeWithADSHEX("D4");
    c3 = feed->planeWithADSHEX("E5");
    ASSERT_TRUE(a1 && c3);
    showFrame();
    for (const auto& plane : { a1, c3 })
        ASSERT_NE(std::find(oldViews.begin(), oldViews.end(), markerViewOf(plane)), oldViews.end());
    {
        SCOPED_TRACE("after reuse");
        expectLabelsOverTheMarkersBelow();
    }
}

// The banner and the bottom toolbar lie over the map: no marker, label or callout paints over
// them, not even the selected plane's.
TEST_F(KESTMapViewControllerTest, TheBannerAndTheToolbarStayAboveTheMarkers)
{
    KESTSettingsManager::sharedInstance()->setPlaneLabelContent(2);
    screen->updateUI();
    screen->setToolbarsVisibleAnimated(true, false);
    publish({ { "A1", 51.5, -0.5 } });
    CGRect banner = screen->mapLabelView()->frame();
    ASSERT_GT(banner.size.width, 0);
    auto underBanner = coordinateAt(CGPointMake(CGRectGetMidX(banner), CGRectGetMidY(banner)));
    auto underToolbar = coordinateAt(CGPointMake(300, 768 - 22));
    publish({ { "A1", underBanner.latitude, underBanner.longitude },
        { "B2", underToolbar.latitude, underToolbar.longitude } });
    Ref<KESTAnnotation> a1 = feed->planeWithADSHEX("A1");
    Ref<KESTAnnotation> b2 = feed->planeWithADSHEX("B2");
    ASSERT_TRUE(a1 && b2);
    screen->mapView()->selectAnnotationAnimated(KESTMapAnnotation::forAnnotation(a1), false);
    showFrame();
    ASSERT_TRUE(screen->mapView()->calloutView());

    PaintOrder order(window->layer());
    const std::pair<const char*, Ref<CALayer>> markers[] = {
        { "selected marker", markerViewOf(a1)->layer() },
        { "selected label", labelLayerOf(a1) },
        { "callout", screen->mapView()->calloutView()->layer() },
        { "marker", markerViewOf(b2)->layer() },
        { "label", labelLayerOf(b2) },
    };
    for (const auto& [name, layer] : markers) {
        SCOPED_TRACE(name);
        expectPaintedOver(order, screen->mapLabelView()->layer(), layer);
        expectPaintedOver(order, screen->bottomToolbar()->layer(), layer);
    }
}

TEST_F(KESTMapViewControllerTest, MarkerViewsAndRenderersFollowTheAnnotationKind)
{
    publish({ { "A1", 51.5, -0.5 } });
    auto plane = feed->planeWithADSHEX("A1");
    ASSERT_TRUE(plane);
    auto map = screen->mapView();
    auto planeView = screen->mapViewViewForAnnotation(map, KESTMapAnnotation::forAnnotation(plane));
    ASSERT_TRUE(planeView);
    EXPECT_EQ(planeView->reuseIdentifier(), std::optional<std::string>("KESTPlaneAnnotationViewID"));
    EXPECT_TRUE(planeView->canShowCallout());
    EXPECT_EQ(planeView->calloutOffset().y, 5);
    ASSERT_TRUE(planeView->rightCalloutAccessoryView());
    EXPECT_EQ(planeView->rightCalloutAccessoryView()->frame().size.width, 8);

    plane->setDataType(99);
    auto santa = screen->mapViewViewForAnnotation(map, KESTMapAnnotation::forAnnotation(plane));
    EXPECT_EQ(santa->reuseIdentifier(), std::optional<std::string>("KESTSantaAnnotationViewID"));
    auto airport = makeAirport("EGLL", 51.47, -0.46);
    auto airportView = screen->mapViewViewForAnnotation(map, KESTMapAnnotation::forAnnotation(airport));
    EXPECT_EQ(airportView->reuseIdentifier(), std::optional<std::string>("KESTAirportAnnotationViewID"));
    // MapKit's own user location gets its default view.
    EXPECT_FALSE(screen->mapViewViewForAnnotation(map, map->userLocation()));

    // Two path notifications leave one path on the map.
    NSNotificationCenter::defaultCenter()->postNotificationName(KESTFlightPathUpdatedNotification, nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(KESTFlightPathUpdatedNotification, nullptr);
    drainAll();
    size_t paths = 0;
    for (const auto& overlay : map->overlays())
        paths += std::dynamic_pointer_cast<KESTFlightPathOverlay>(overlay) != nullptr;
    EXPECT_EQ(paths, 1u);
    EXPECT_TRUE(screen->mapViewRendererForOverlay(map, screen->activeFlightPath()));

    // Following with heading is undone at once; following without stays.
    screen->mapViewDidChangeUserTrackingModeAnimated(map, MKUserTrackingModeFollowWithHeading, false);
    EXPECT_EQ(map->userTrackingMode(), MKUserTrackingModeNone);
    map->setUserTrackingMode(MKUserTrackingModeFollow);
    screen->mapViewDidChangeUserTrackingModeAnimated(map, MKUserTrackingModeFollow, false);
    EXPECT_EQ(map->userTrackingMode(), MKUserTrackingModeFollow);
    map->setUserTrackingMode(MKUserTrackingModeNone);
}
