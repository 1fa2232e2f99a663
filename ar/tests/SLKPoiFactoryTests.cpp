/*
 * Checks the objects that the factory places around the device: rings, seeded random spots and the
 * nearest cities. Each test builds the fixture at a device position, calls the factory, and reads
 * the results back from the shared controller. Refused input shows up as an unchanged object
 * count.
 */
#include "ar/tests/ARTestSupport.h"

#include "ar/SLKPoiFactory.h"

namespace {

struct PoiFactoryFixture {
    ARTestScope scope;
    // Initialized after scope, so the controller is fetched once the reset is done.
    Ref<SLKController> controller = SLKController::sharedARController();
    PoiFactoryFixture(double latitude = 50, double longitude = 8)
    {
        SNRSensorManager::sharedSensorManager()->deviceAttitude()->setLocationFromCLLocation(
            CLLocation::initWithLatitudeLongitude(latitude, longitude));
    }
    // Undoes what a test gave setPoiClass(), which the scope's own reset does not cover.
    ~PoiFactoryFixture() { SLKPoiFactory::resetForTesting(); }

    std::vector<std::string> titles() const
    {
        std::vector<std::string> list;
        for (auto& object : controller->arObjects())
            list.push_back(object->title().value_or(""));
        return list;
    }
};

double bearingTo(const Ref<SLKObjectDelegate>& object)
{
    // Measures from (50, 8) whatever position the fixture was given, so it suits only tests that
    // use the default.
    return SNRSensorManager::bearingTowardsLocationTo(CLLocation::initWithLatitudeLongitude(50, 8), object->location());
}

} // namespace

TEST(SLKPoiFactory, RingsOfTenAroundTheDevice)
{
    PoiFactoryFixture f;
    // Nine objects do not fill a ring of ten, so none is made.
    SLKPoiFactory::createAroundUser(9);
    EXPECT_EQ(f.controller->numberOfObjects(), 0);
    SLKPoiFactory::createAroundUser(30);
    ASSERT_EQ(f.controller->numberOfObjects(), 30);
    auto& objects = f.controller->arObjects();
    struct Ring {
        int first;
        double distance, bearing;
    };
    // Objects in a ring stand 36 degrees apart, so the tenth is 9 * 36 = 324 degrees past the
    // first: 12 becomes 336 in the inner ring. The distance tolerance of 0.4 percent is 2 m at 500
    // m.
    for (const Ring& ring : { Ring { 0, 500, 12 }, Ring { 10, 1000, 24 }, Ring { 20, 1500, 36 } }) {
        SCOPED_TRACE(ring.distance);
        EXPECT_NEAR(objects[ring.first]->distanceToUser(), ring.distance, ring.distance * 0.004);
        EXPECT_NEAR(bearingTo(objects[ring.first]), ring.bearing, 0.05);
        EXPECT_NEAR(bearingTo(objects[ring.first + 9]), ring.bearing + 324, 0.05);
    }
    // Titles count every registered object.
    EXPECT_EQ(f.titles()[0], "Test Label 0");
    EXPECT_EQ(f.titles()[29], "Test Label 29");
    SLKPoiFactory::createAtHeadingWithDistance(90, 100);
    // Thirty objects were registered before this one, hence the title.
    EXPECT_EQ(f.titles().back(), "30");
}

TEST(SLKPoiFactory, RefusedStepsAndObjectsRegisterNothing)
{
    PoiFactoryFixture f;
    // A step of zero or less would never get round the circle.
    SLKPoiFactory::createAroundUserAndOffsetAngleAtDistance(0, 0, 100);
    SLKPoiFactory::createAroundUserAndOffsetAngleAtDistance(-10, 0, 100);
    SLKPoiFactory::createRandom(0);
    EXPECT_EQ(f.controller->numberOfObjects(), 0);
    // A creator that returns null makes the factory skip the object instead of registering a null.
    SLKPoiFactory::setPoiClass([](const std::string&, const Ref<CLLocation>&) { return Ref<SLKObjectDelegate>(); });
    SLKPoiFactory::createAroundUser(10);
    EXPECT_EQ(f.controller->numberOfObjects(), 0);
}

TEST(SLKPoiFactory, RandomObjectsFollowTheSeed)
{
    PoiFactoryFixture f;
    Random::setSeedForTesting(42);
    SLKPoiFactory::createRandom(5);
    ASSERT_EQ(f.controller->numberOfObjects(), 5);
    std::vector<float> first;
    for (auto& object : f.controller->arObjects()) {
        first.push_back(object->distanceToUser());
        EXPECT_GE(object->distanceToUser(), 190);
        EXPECT_LE(object->distanceToUser(), 201000);
    }
    // The fifth random object is numbered 5, whereas the rings start at 0.
    EXPECT_EQ(f.titles()[4], "Test Label 5");
    f.controller->clearObjects();
    // The list is emptied and the same seed set again, so index i refers to the same draw in both
    // runs.
    Random::setSeedForTesting(42);
    SLKPoiFactory::createRandom(5);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(f.controller->arObjects()[i]->distanceToUser(), first[i]);
}

TEST(SLKPoiFactory, NearestCitiesWithTheirOwnNames)
{
    PoiFactoryFixture f(48.86, 2.35);
    const auto& table = SLKPoiFactory::cities();
    // Stops the test here if the table is too short, since the lines below index into it.
    ASSERT_GT(table.size(), 800u);
    EXPECT_EQ(table.front().name, "Shanghai");
    EXPECT_EQ(table.front().population, 21982184);
    EXPECT_EQ(table[2].name, "İstanbul");
    EXPECT_EQ(table.back().name, "Ciudad López Mateos");
    SLKPoiFactory::createCitiesAroundUser(3);
    ASSERT_EQ(f.controller->numberOfObjects(), 3);
    // The fixture stands in Paris, so the nearest city comes first and keeps its own name as
    // title.
    EXPECT_EQ(f.titles()[0], "Paris");
    // More than the table holds stops at what exists.
    f.controller->clearObjects();
    SLKPoiFactory::createCitiesAroundUser(100000);
    EXPECT_LE(static_cast<size_t>(f.controller->numberOfObjects()), table.size());
    EXPECT_GT(f.controller->numberOfObjects(), 800);
}
