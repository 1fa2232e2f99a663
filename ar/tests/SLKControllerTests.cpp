/*
 * Checks how the shared controller registers, orders, clips and updates its objects, and when it
 * reports AR as available. The fixture puts the device at (50, 8), and RecordingPoi objects at
 * chosen latitudes write their notifications to the fixture's log and count their content updates.
 * Time moves only when a test advances the virtual clock, and some tests call updateObjects()
 * directly to run a single tick without starting the controller.
 */
#include "ar/tests/ARTestSupport.h"

#include "foundation/NSTimer.h"

#include <cmath>
#include <iomanip>

namespace {

// An object that records the controller's calls to it.
class RecordingPoi : public SLKPoi {
    VX_OBJECT(RecordingPoi, SLKPoi)
public:
    explicit RecordingPoi(Passkey key)
        : SLKPoi(key)
    {
    }
    // The object keeps the bare log pointer and does not own it, so the log must outlive every
    // added or removed notification. An object made without this function has a null log and must
    // not be registered.
    static Ref<RecordingPoi> at(double latitude, double longitude, std::vector<std::string>* log, std::string name)
    {
        auto poi = make<RecordingPoi>();
        poi->setLocation(CLLocation::initWithLatitudeLongitude(latitude, longitude));
        poi->m_log = log;
        poi->m_name = std::move(name);
        return poi;
    }
    void addedToARController() override
    {
        m_log->push_back("added " + m_name);
        // The base method still runs after the entry is logged, so recording does not replace the
        // normal registration behaviour.
        SLKPoi::addedToARController();
    }
    void removedFromARController() override
    {
        m_log->push_back("removed " + m_name);
        SLKPoi::removedFromARController();
    }
    // Counts without calling the base method, so the count shows the ticks that reached this
    // object.
    void updateContent() override { ++contentUpdates; }
    std::optional<std::string> title() const override { return m_name; }
    int contentUpdates { 0 };

private:
    std::vector<std::string>* m_log { nullptr };
    std::string m_name;
};

std::vector<std::string> titles(const Ref<SLKController>& controller)
{
    std::vector<std::string> names;
    // An object without a title gives an empty string, which keeps the list the same length as the
    // controller's.
    for (auto& object : controller->arObjects())
        names.push_back(object->title().value_or(""));
    return names;
}

struct ControllerFixture {
    // Declared first so that the shared state has been reset before the constructor's body fetches
    // the controller.
    ARTestScope scope;
    Ref<SLKController> controller;
    std::vector<std::string> log;
    ControllerFixture()
    {
        SNRDeviceProperties::setSimulateGPSForAllDevices(true);
        controller = SLKController::sharedARController();
        SNRSensorManager::sharedSensorManager()->deviceAttitude()->setLocationFromCLLocation(
            CLLocation::initWithLatitudeLongitude(50, 8));
    }
};

} // namespace

TEST(SLKController, RegistersPlacesAndSortsObjects)
{
    ControllerFixture f;
    auto far = RecordingPoi::at(50.1, 8, &f.log, "far");
    auto nearer = RecordingPoi::at(50.01, 8, &f.log, "near");
    // The farther object goes in first, so insertion order and distance order differ and the sort
    // can be seen.
    f.controller->addObject(far);
    f.controller->addObject(nearer);
    // Placed at once: the distance is known before any tick.
    EXPECT_NEAR(nearer->distanceToUser(),
        CLLocation::initWithLatitudeLongitude(50.01, 8)->distanceFromLocation(
            CLLocation::initWithLatitudeLongitude(50, 8)),
        0.01);
    EXPECT_EQ(titles(f.controller), (std::vector<std::string> { "far", "near" }));
    EXPECT_TRUE(f.controller->objectsNeedSorting());
    // One tick run by hand, with no timer to pass. It sorts by distance and updates the content of
    // each object once.
    f.controller->updateObjects(nullptr);
    EXPECT_EQ(titles(f.controller), (std::vector<std::string> { "near", "far" }));
    EXPECT_FALSE(f.controller->objectsNeedSorting());
    EXPECT_EQ(far->contentUpdates, 1);

    // Removing an object that is not registered still tells it.
    auto stranger = RecordingPoi::at(51, 8, &f.log, "stranger");
    f.controller->removeObject(stranger);
    f.controller->clearObjects();
    // The removals by clearObjects() appear nearest first because the tick above has already
    // sorted the list.
    EXPECT_EQ(f.log,
        (std::vector<std::string> { "added far", "added near", "removed stranger", "removed near", "removed far" }));
    EXPECT_EQ(f.controller->numberOfObjects(), 0);
}

TEST(SLKController, ContentTickRunsThirtyTimesASecondWhileStarted)
{
    ControllerFixture f;
    auto poi = RecordingPoi::at(50.01, 8, &f.log, "a");
    f.controller->addObject(poi);
    f.controller->start();
    EXPECT_TRUE(f.controller->isStarted());
    // The interval is computed in single precision and then widened. 1.0f / 30.0f is slightly more
    // than a thirtieth, so ten exact thirtieths would end just short of the tenth tick of a timer
    // using that value.
    f.scope.clock().advance(10 * static_cast<double>(1.0f / 30.0f));
    EXPECT_EQ(poi->contentUpdates, 10);
    f.controller->stop();
    // A whole second would hold about thirty more ticks if the timer were still running.
    f.scope.clock().advance(1);
    EXPECT_EQ(poi->contentUpdates, 10);
    // A suspend that found the timer running restarts it half a second after resuming.
    f.controller->start();
    f.controller->suspendToBackground();
    f.controller->resumeFromBackground();
    f.scope.clock().advance(0.49);
    EXPECT_FALSE(f.controller->isUpdatingObjects());
    // 0.49 and 0.02 add up to 0.51 seconds, just past the half second.
    f.scope.clock().advance(0.02);
    EXPECT_TRUE(f.controller->isUpdatingObjects());
}

TEST(SLKController, ClipsByDistanceWithTheBoundsIncluded)
{
    ControllerFixture f;
    auto device = CLLocation::initWithLatitudeLongitude(50, 8);
    auto poi = RecordingPoi::at(50.05, 8, &f.log, "a");
    double distance = CLLocation::initWithLatitudeLongitude(50.05, 8)->distanceFromLocation(device);
    struct Case {
        float nearLimit, farLimit;
        bool clipped;
    };
    // The distance is about 5.5 km. Limits of 10 m and one metre beyond it keep the object, a far
    // limit one metre short or a near limit one metre past clips it, and the wide range in the
    // last row keeps it.
    const Case cases[]
        = { { 10, static_cast<float>(distance) + 1, false }, { 10, static_cast<float>(distance) - 1, true },
              { static_cast<float>(distance) + 1, 1e7f, true }, { 0, 1e7f, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nearLimit << " .. " << c.farLimit);
        f.controller->clipObjectsNearerThanFartherThan(c.nearLimit, c.farLimit);
        // The object is not registered, so no tick reaches it; this call applies the new limits to
        // it.
        poi->updateLocation();
        EXPECT_EQ(poi->clippedByDistance(), c.clipped);
    }

    // Limits as close to the distance as a limit can be: the floats just at and just past it.
    float atOrAbove = static_cast<float>(distance);
    if (atOrAbove < distance)
        atOrAbove = std::nextafter(atOrAbove, INFINITY);
    float atOrBelow = static_cast<float>(distance);
    if (atOrBelow > distance)
        atOrBelow = std::nextafter(atOrBelow, 0.0f);
    // The first row encloses the distance as tightly as floats allow. The others move one bound a
    // single float across it, so comparing a distance already rounded to float would fail one of
    // them, unless the distance is exactly a float.
    const Case tight[] = { { atOrBelow, atOrAbove, false }, { 0, std::nextafter(atOrAbove, 0.0f), true },
        { std::nextafter(atOrBelow, INFINITY), 1e7f, true } };
    for (const auto& c : tight) {
        SCOPED_TRACE(testing::Message() << std::setprecision(12) << c.nearLimit << " .. " << c.farLimit);
        f.controller->clipObjectsNearerThanFartherThan(c.nearLimit, c.farLimit);
        poi->updateLocation();
        EXPECT_EQ(poi->clippedByDistance(), c.clipped);
    }

    // Exactly on both bounds: an object where the device stands is 0 m away, and limits of 0 keep it.
    auto here = RecordingPoi::at(50, 8, &f.log, "here");
    f.controller->clipObjectsNearerThanFartherThan(0, 0);
    here->updateLocation();
    // The case needs exactly zero; any rounding residue would put the object past the far limit of
    // 0.
    ASSERT_EQ(here->distanceToUser(), 0);
    EXPECT_FALSE(here->clippedByDistance());
    // The other object, some 5.5 km out, lies past that far limit.
    poi->updateLocation();
    EXPECT_TRUE(poi->clippedByDistance());
}

TEST(SLKController, AvailabilityAndItsAlerts)
{
    ControllerFixture f;
    struct Case {
        CLAuthorizationStatus status;
        int32_t availability;
        const char* alert;
    };
    const Case cases[] = {
        { kCLAuthorizationStatusNotDetermined, 0, nullptr },
        { kCLAuthorizationStatusRestricted, 2, "Location access restricted" },
        { kCLAuthorizationStatusDenied, 3, "Location access denied" },
        { kCLAuthorizationStatusAuthorized, 4, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.availability);
        // Clears the alert left by the previous row, so that the count below belongs to this
        // status alone.
        UIAlertView::resetForTesting();
        LocationSimulator::shared().setAuthorizationStatus(c.status);
        EXPECT_EQ(f.controller->availability(), c.availability);
        EXPECT_FALSE(SLKController::deviceSupportsAR(false) && c.availability != 4);
        // Asking with false must stay silent; only the call with true may raise the alert.
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
        EXPECT_EQ(SLKController::deviceSupportsAR(true), c.availability == 4);
        auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
        if (c.alert) {
            EXPECT_EQ(alerts[0]->title(), c.alert);
        }
    }
    // Without the hardware nothing else matters; start does nothing.
    MediaSimulator::shared().setCameras(false, false);
    // The properties are read again now that the cameras are off, and the manager's are cleared so
    // that it takes up the forced ones. Authorization is still granted from the last row, yet
    // availability is 1.
    SNRDeviceProperties::forceDeviceProperties(SNRDeviceProperties::propertiesFromDevice());
    SNRSensorManager::sharedSensorManager()->clearDeviceProperties();
    EXPECT_EQ(f.controller->availability(), 1);
    f.controller->start();
    EXPECT_FALSE(f.controller->isStarted());
}

TEST(SLKController, ForwardsSensorCallbacksAfterReplacingObjects)
{
    ControllerFixture f;
    auto delegate = RecordingSensorDelegate::init();
    // The controller gets a weak reference, so the local variable is what keeps the delegate
    // alive.
    f.controller->setSensorDelegate(Weak<SNRSensorDelegate>(delegate));
    auto poi = RecordingPoi::at(50.2, 8, &f.log, "a");
    f.controller->addObject(poi);
    // This tick leaves the list sorted, so the later need for sorting comes from the move.
    f.controller->updateObjects(nullptr);
    float before = poi->distanceToUser();
    f.controller->start();
    placeDevice(50.1, 8);
    drainAll();
    // Moving from latitude 50 to 50.1 halves the way to 50.2, from about 22 km to 11 km; 100 m is
    // allowed for deviation.
    EXPECT_LT(poi->distanceToUser(), before / 2 + 100);
    EXPECT_TRUE(f.controller->objectsNeedSorting());
    EXPECT_GE(delegate->count("location"), 1u);
}
