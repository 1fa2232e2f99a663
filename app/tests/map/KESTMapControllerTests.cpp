#include "app/view-controllers/map/KESTMapController.h"

#include "app/core/KESTPlane.h"
#include "app/tests/map/MapTestSupport.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "foundation/Clock.h"
#include "graphics/UIImage.h"
#include "mapkit/MKAnnotationView.h"
#include "mapkit/MKMapView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

class KESTMapControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        facade = KESTMapController::sharedInstance();
        map = MKMapView::initWithFrame(CGRectMake(0, 0, 1024, 768));
        map->setRegion(MKCoordinateRegionMake({ 50, 5 }, MKCoordinateSpanMake(4, 8)));
    }

    MapTestScope scope;
    Ref<KESTMapController> facade;
    Ref<MKMapView> map;
};

bool contains(const std::vector<Ref<KESTAnnotation>>& list, const Ref<KESTAnnotation>& annotation)
{
    return std::find(list.begin(), list.end(), annotation) != list.end();
}

} // namespace

TEST_F(KESTMapControllerTest, BoundsAreRegionEdgesWidenedOnlyByPositivePadding)
{
    // Nothing registered: zeros everywhere.
    EXPECT_EQ(facade->mapProvider(), -1);
    auto none = facade->currentMapBounds(100);
    EXPECT_EQ(none.north, 0);
    EXPECT_EQ(none.south, 0);
    EXPECT_EQ(none.east, 0);
    EXPECT_EQ(none.west, 0);
    MKMapRect zero = facade->visibleMapRectWithPadding(100);
    EXPECT_EQ(zero.size.width, 0);
    EXPECT_EQ(facade->centerCoordinate().latitude, 0);
    EXPECT_EQ(facade->zoomLevel(), 0u);

    facade->setControllerWithMapView(nullptr, map);
    EXPECT_EQ(facade->mapProvider(), 0);
    EXPECT_TRUE(facade->isAppleMap());
    MKCoordinateRegion region = map->region();
    struct Case {
        double padding;
        bool wider;
    };
    const Case cases[] = { { 0, false }, { -5, false }, { 100, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.padding);
        auto bounds = facade->currentMapBounds(c.padding);
        double north = bounds.north, south = bounds.south;
        double east = bounds.east, west = bounds.west;
        EXPECT_NEAR((east + west) / 2, region.center.longitude, 1e-6);
        if (c.wider) {
            EXPECT_GT(north, region.center.latitude + region.span.latitudeDelta / 2);
            EXPECT_LT(south, region.center.latitude - region.span.latitudeDelta / 2);
            EXPECT_GT(east - west, region.span.longitudeDelta);
            MKMapRect visible = facade->visibleMapRectWithPadding(0);
            MKMapRect widened = facade->visibleMapRectWithPadding(static_cast<float>(c.padding));
            EXPECT_TRUE(MKMapRectContainsRect(widened, visible));
            EXPECT_GT(widened.size.width, visible.size.width);
        } else {
            EXPECT_DOUBLE_EQ(north, region.center.latitude + region.span.latitudeDelta * 0.5);
            EXPECT_DOUBLE_EQ(south, region.center.latitude - region.span.latitudeDelta * 0.5);
            EXPECT_DOUBLE_EQ(east, region.center.longitude + region.span.longitudeDelta * 0.5);
            EXPECT_DOUBLE_EQ(west, region.center.longitude - region.span.longitudeDelta * 0.5);
        }
    }

    // Near the antimeridian the numbers are not wrapped.
    map->setRegion(MKCoordinateRegionMake({ 0, 179 }, MKCoordinateSpanMake(4, 8)));
    EXPECT_GT(facade->currentMapBounds(0).east, 180);

    // A destroyed map view leaves the facade with nothing to answer from.
    map = nullptr;
    EXPECT_EQ(facade->currentMapBounds(0).north, 0);
    EXPECT_EQ(facade->mapProvider(), 0);
}

TEST_F(KESTMapControllerTest, KeepsOnMapFlagsAcrossAddsRemovesAndRegistrations)
{
    auto backing = facade->backingMapView();
    size_t airportsAtStart = backing->annotations().size();
    EXPECT_GT(airportsAtStart, 0u) << "every bundled airport is indexed from the start";

    facade->setControllerWithMapView(nullptr, map);
    auto a = makeAirport("EHAM", 52.3, 4.76);
    auto b = makeAirport("EBBR", 50.9, 4.48);
    backing->addAnnotations(KESTMapAnnotation::mapAnnotationsFor({ a, b }));

    facade->addAnnotations({ a, b });
    EXPECT_TRUE(a->addedAsAnnotation());
    EXPECT_TRUE(b->addedAsAnnotation());
    EXPECT_EQ(facade->customAnnotations().size(), 2u);
    // Both maps hold the one map annotation of each airport.
    EXPECT_EQ(map->annotations().size(), 2u);
    EXPECT_EQ(KESTMapAnnotation::annotationOf(map->annotations()[0]), a);

    facade->removeAnnotation(a);
    EXPECT_FALSE(a->addedAsAnnotation());
    EXPECT_FALSE(contains(facade->customAnnotations(), a));
    EXPECT_TRUE(contains(facade->customAnnotations(), b));

    // A second map screen registers: every flag is cleared, the index is kept.
    auto second = MKMapView::initWithFrame(CGRectMake(0, 0, 800, 600));
    facade->setControllerWithMapView(nullptr, second);
    EXPECT_FALSE(b->addedAsAnnotation());
    EXPECT_EQ(backing->annotations().size(), airportsAtStart + 2);
    for (const auto& annotation : KESTMapAnnotation::annotationsOf(backing->annotations()))
        ASSERT_FALSE(annotation->addedAsAnnotation());
    EXPECT_TRUE(facade->customAnnotations().empty());

    // Without a MapKit map view the single add still sets the flag but answers nil.
    facade->setMapView(nullptr);
    auto c = makeAirport("LFPG", 49.0, 2.55);
    EXPECT_EQ(facade->addAnnotation(c), nullptr);
    EXPECT_TRUE(c->addedAsAnnotation());
    facade->setMapView(second);
    EXPECT_EQ(facade->addAnnotation(c), c);
    EXPECT_EQ(second->annotations().size(), 1u);
}

TEST_F(KESTMapControllerTest, AddingStampsTheFeedClockEvenWhenEmpty)
{
    facade->setControllerWithMapView(nullptr, map);
    auto feed = KESTLiveDataManager::sharedInstance();
    size_t before = map->annotations().size();
    scope.clock().advance(30);
    facade->addAnnotations({});
    EXPECT_DOUBLE_EQ(feed->deviceUTCTime(), Clock::wallTime());
    EXPECT_EQ(map->annotations().size(), before);
}

TEST_F(KESTMapControllerTest, CommandsReachTheShownMap)
{
    facade->setControllerWithMapView(nullptr, map);
    struct Case {
        int32_t value;
        MKMapType expected;
    };
    const Case cases[] = { { 1, MKMapTypeSatellite }, { 3, MKMapTypeSatellite }, { 2, MKMapTypeHybrid },
        { -1, MKMapTypeHybrid }, { 0, MKMapTypeStandard } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        facade->setMapType(c.value);
        EXPECT_EQ(map->mapType(), c.expected);
    }

    facade->toggleUserLocation();
    EXPECT_TRUE(map->showsUserLocation());
    EXPECT_TRUE(facade->shouldZoomToUserLocationWhenLocated());
    // The user-location dot is an annotation of the map but not one of ours.
    auto own = makeAirport("EGLL", 51.47, -0.46);
    facade->addAnnotation(own);
    EXPECT_EQ(facade->annotations().size(), 2u);
    ASSERT_EQ(facade->customAnnotations().size(), 1u);
    EXPECT_EQ(facade->customAnnotations()[0], own);
    facade->toggleUserLocation();
    EXPECT_FALSE(map->showsUserLocation());
    EXPECT_FALSE(facade->shouldZoomToUserLocationWhenLocated());

    facade->setMapRegion(MKCoordinateRegionMake({ 40, -74 }, MKCoordinateSpanMake(1, 1)));
    EXPECT_NEAR(facade->centerCoordinate().latitude, 40, 1e-6);
    facade->setCenterCoordinate({ 41, -73 });
    EXPECT_NEAR(facade->centerCoordinate().longitude, -73, 1e-6);
    EXPECT_EQ(facade->mapBearing(), 0);

    auto snapshot = facade->mapSnapshot();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->size().width, 1024);
    EXPECT_EQ(snapshot->size().height, 768);
}

// A plane that moves carries its marker on the shown map and its entry in both maps' indexes,
// whether it moves at once or through the main queue; once a map lets go of it, or is gone,
// its moves reach that map no more.
TEST_F(KESTMapControllerTest, MarkersAndIndexesFollowEveryMoveOfTheirPlane)
{
    auto backing = facade->backingMapView();
    auto plane = KESTPlane::initWithAdshexAndInfo("4CA1FA", feedAnswer({ { "4CA1FA", 50, 5 } })["planes"]["4CA1FA"]);
    ASSERT_TRUE(plane);
    drainAll(); // the new plane's first step on the main queue
    auto mapAnnotation = KESTMapAnnotation::forAnnotation(plane);
    map->addAnnotation(mapAnnotation);
    backing->addAnnotation(mapAnnotation);
    map->layoutIfNeeded();
    auto view = map->viewForAnnotation(mapAnnotation);
    ASSERT_TRUE(view);

    auto around = [](double lat, double lon) {
        auto p = MKMapPointForCoordinate({ lat, lon });
        return MKMapRectMake(p.x - 1000, p.y - 1000, 2000, 2000);
    };
    auto found = [&](const Ref<MKMapView>& on, double lat, double lon) {
        auto list = on->annotationsInMapRect(around(lat, lon));
        return std::find(list.begin(), list.end(), mapAnnotation) != list.end();
    };
    struct Step {
        const char* name;
        std::function<void()> move;
    };
    const Step steps[] = {
        { "set at once",
            [&] {
                plane->setCoordinate({ 51, 6 });
            } },
        { "a new report, placed through the main queue",
            [&] {
                plane->updateInfo(feedAnswer({ { "4CA1FA", 49.5, 3.5 } })["planes"]["4CA1FA"]);
                plane->updateLocationLazily();
            } },
        { "set again",
            [&] {
                plane->setCoordinate({ 50.5, 4 });
            } },
    };
    KESTLocation from = plane->coordinate();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.move();
        drainAll();
        KESTLocation to = plane->coordinate();
        ASSERT_GT(std::abs(to.latitude - from.latitude), 0.1);
        auto expected = map->convertCoordinateToPointToView({ to.latitude, to.longitude }, view->superview());
        EXPECT_NEAR(view->center().x - view->centerOffset().x, expected.x, 1e-6);
        EXPECT_NEAR(view->center().y - view->centerOffset().y, expected.y, 1e-6);
        for (const auto& on : { map, backing }) {
            EXPECT_TRUE(found(on, to.latitude, to.longitude));
            EXPECT_FALSE(found(on, from.latitude, from.longitude));
        }
        from = to;
    }

    // Taken off the shown map: only the backing map's index follows; a destroyed map is no trouble.
    map->removeAnnotation(mapAnnotation);
    plane->setCoordinate({ 48, 2 });
    EXPECT_TRUE(found(backing, 48, 2));
    EXPECT_FALSE(found(map, 48, 2));
    EXPECT_FALSE(view->superview());
    map->addAnnotation(mapAnnotation);
    map = nullptr;
    plane->setCoordinate({ 47, 1 });
    EXPECT_TRUE(found(backing, 47, 1));
}

// A plane has one map annotation while any map holds it; once the last map lets go it is gone,
// the plane keeps nothing of it, and the plane's next map annotation is a new one that the maps
// follow as before.
TEST_F(KESTMapControllerTest, APlaneGetsANewMapAnnotationOnceItsLastOneIsGone)
{
    auto backing = facade->backingMapView();
    auto plane = KESTPlane::initWithAdshexAndInfo("4CA1FB", feedAnswer({ { "4CA1FB", 50, 5 } })["planes"]["4CA1FB"]);
    ASSERT_TRUE(plane);
    drainAll();
    auto first = KESTMapAnnotation::forAnnotation(plane);
    EXPECT_EQ(KESTMapAnnotation::forAnnotation(plane), first);
    backing->addAnnotation(first);
    backing->removeAnnotation(first);
    Weak<KESTMapAnnotation> gone = first;
    first = nullptr;
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(plane->moveListener());

    auto second = KESTMapAnnotation::forAnnotation(plane);
    ASSERT_TRUE(second);
    EXPECT_EQ(plane->moveListener(), std::static_pointer_cast<KESTAnnotationMoveListener>(second));
    backing->addAnnotation(second);
    plane->setCoordinate({ 48, 2 });
    auto p = MKMapPointForCoordinate({ 48, 2 });
    auto list = backing->annotationsInMapRect(MKMapRectMake(p.x - 1000, p.y - 1000, 2000, 2000));
    EXPECT_NE(std::find(list.begin(), list.end(), std::static_pointer_cast<MKAnnotation>(second)), list.end());
}

// A map annotation answers its plane's coordinate after every move, wherever the plane stands: moved
// before the map annotation was made, while no map holds it, while a map indexes it, through the
// main queue, and after a map took it off again; the index re-files it where it now answers.
TEST_F(KESTMapControllerTest, AMapAnnotationAnswersItsPlanesCoordinateAfterEveryMove)
{
    auto backing = facade->backingMapView();
    auto plane = KESTPlane::initWithAdshexAndInfo("4CA1FC", feedAnswer({ { "4CA1FC", 50, 5 } })["planes"]["4CA1FC"]);
    ASSERT_TRUE(plane);
    drainAll();
    plane->setCoordinate({ 52, 7 });
    auto mapAnnotation = KESTMapAnnotation::forAnnotation(plane);
    ASSERT_TRUE(mapAnnotation);
    auto indexedAt = [&](KESTLocation at) {
        auto p = MKMapPointForCoordinate({ at.latitude, at.longitude });
        auto list = backing->annotationsInMapRect(MKMapRectMake(p.x - 1000, p.y - 1000, 2000, 2000));
        return std::find(list.begin(), list.end(), std::static_pointer_cast<MKAnnotation>(mapAnnotation)) != list.end();
    };
    auto index = [&] { backing->addAnnotation(mapAnnotation); };
    auto takeOff = [&] { backing->removeAnnotation(mapAnnotation); };
    auto report = [&] {
        plane->updateInfo(feedAnswer({ { "4CA1FC", 49.5, 3.5 } })["planes"]["4CA1FC"]);
        plane->updateLocationLazily();
    };
    // Each step either sets the plane's coordinate at once or does what `act` does.
    struct Step {
        const char* name;
        bool indexed;
        std::optional<KESTLocation> setTo;
        std::function<void()> act;
    };
    const Step steps[] = {
        { "moved before its map annotation was made", false, std::nullopt, [] {} },
        { "moved while no map holds it", false, KESTLocation { 53, 8 }, nullptr },
        { "indexed", true, std::nullopt, index },
        { "moved while indexed", true, KESTLocation { 51, 6 }, nullptr },
        { "a new report, placed through the main queue", true, std::nullopt, report },
        { "taken off", false, std::nullopt, takeOff },
        { "moved after the map let go", false, KESTLocation { 48, 2 }, nullptr },
        { "indexed again", true, std::nullopt, index },
        { "moved once more", true, KESTLocation { 47, 1 }, nullptr },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.setTo)
            plane->setCoordinate(*step.setTo);
        else
            step.act();
        drainAll();
        KESTLocation at = plane->coordinate();
        CLLocationCoordinate2D answered = mapAnnotation->coordinate();
        EXPECT_EQ(answered.latitude, at.latitude);
        EXPECT_EQ(answered.longitude, at.longitude);
        EXPECT_EQ(indexedAt(at), step.indexed);
    }
}

// The list conversion loads planes a few steps ahead of the one it pairs: over a list longer than
// that look-ahead, with gaps near its start and end, each plane still gets its own map annotation,
// the one forAnnotation gives, in the list's order, and nil entries are left out.
TEST_F(KESTMapControllerTest, MapAnnotationsForAListPairEachPlaneInOrderAndSkipNil)
{
    std::vector<std::tuple<std::string, double, double>> records;
    for (int i = 0; i < 20; ++i)
        records.emplace_back("4CA1" + std::to_string(10 + i), 40 + i, 5);
    Value answer = feedAnswer(records);
    std::vector<Ref<KESTAnnotation>> list;
    std::vector<Ref<KESTAnnotation>> planes;
    for (const auto& [hex, lat, lon] : records) {
        auto plane = KESTPlane::initWithAdshexAndInfo(hex, answer["planes"][hex]);
        ASSERT_TRUE(plane);
        planes.push_back(plane);
    }
    for (size_t i = 0; i < planes.size(); ++i) {
        if (i == 1 || i == planes.size() - 2)
            list.push_back(nullptr);
        list.push_back(planes[i]);
    }
    drainAll();
    auto already = KESTMapAnnotation::forAnnotation(planes[12]);

    auto mapAnnotations = KESTMapAnnotation::mapAnnotationsFor(list);
    ASSERT_EQ(mapAnnotations.size(), planes.size());
    for (size_t i = 0; i < planes.size(); ++i) {
        EXPECT_EQ(KESTMapAnnotation::annotationOf(mapAnnotations[i]), planes[i]) << i;
        EXPECT_EQ(
            mapAnnotations[i], std::static_pointer_cast<MKAnnotation>(KESTMapAnnotation::forAnnotation(planes[i])))
            << i;
    }
    EXPECT_EQ(mapAnnotations[12], std::static_pointer_cast<MKAnnotation>(already));
}
