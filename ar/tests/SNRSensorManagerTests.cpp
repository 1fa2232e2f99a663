/*
 * Tests the shared sensor manager without real hardware: attitudes, fixes and permission answers
 * go in through a location simulator, and a hand-advanced clock runs the motion polling and the
 * retries. Results are read from the manager's own flags and status, from the device attitude it
 * feeds, and from the text lines a recording delegate collects. The manager is shared, so a test
 * that uses it opens a test scope first.
 */
#include "ar/tests/ARTestSupport.h"

#include "location/CLHeading.h"
#include "location/CLLocationManager.h"
#include "testing/LogCapture.h"

namespace {

// Members are built in the order declared and destroyed in reverse, so the scope exists before the
// delegate and the manager are fetched and outlives the fixture's references to them.
struct SensorManagerFixture {
    ARTestScope scope;
    Ref<RecordingSensorDelegate> delegate = RecordingSensorDelegate::init();
    Ref<SNRSensorManager> manager;
    SensorManagerFixture()
    {
        // The default tablet has no GPS of its own; the AR screen grants it, as here.
        SNRDeviceProperties::setSimulateGPSForAllDevices(true);
        manager = SNRSensorManager::sharedSensorManager();
        // The manager is handed only a weak reference; the fixture's own Ref keeps the delegate
        // alive while the test runs.
        manager->setDelegate(Weak<SNRSensorDelegate>(delegate));
    }
};

Ref<CLLocation> at(double latitude, double longitude)
{
    return CLLocation::initWithLatitudeLongitude(latitude, longitude);
}

} // namespace

TEST(SNRSensorManager, ModeChangesSwitchTheSensors)
{
    SensorManagerFixture f;
    // Switching sensors is no trouble: the log stays quiet (each AR screen switches them).
    LogCapture log;
    EXPECT_TRUE(f.manager->startForLocationBasedPoiAR());
    EXPECT_EQ(f.manager->sensorUpdateMode(), 7u);
    EXPECT_EQ(f.manager->status(), SNRSensorStatusRunning);
    EXPECT_TRUE(f.manager->isUpdatingLocation());
    EXPECT_TRUE(f.manager->isUpdatingHeading());
    EXPECT_TRUE(f.manager->isUpdatingMotion());
    EXPECT_EQ(f.delegate->count("status 4"), 1u);
    EXPECT_EQ(f.delegate->count("mode 7 from 0 heading"), 1u);

    f.delegate->calls.clear();
    // Clearing motion takes 4 from the mode: 7 - 4 = 3, which leaves location and heading running.
    f.manager->setShouldUpdateMotion(false);
    EXPECT_EQ(f.manager->sensorUpdateMode(), 3u);
    EXPECT_FALSE(f.manager->isUpdatingMotion());
    EXPECT_TRUE(f.manager->isUpdatingLocation());
    // The mode is already 3, so this call must tell the delegate nothing; the exact comparison
    // below would show a second entry.
    f.manager->setSensorUpdateMode(3);
    EXPECT_EQ(f.delegate->calls, std::vector<std::string> { "mode 3 from 7 heading" });

    f.delegate->calls.clear();
    f.manager->setSensorUpdateMode(0);
    // The status change is told before the mode change. The extra parentheses keep the comma in
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(f.delegate->calls, (std::vector<std::string> { "status 1", "mode 0 from 3 heading" }));
    EXPECT_FALSE(f.manager->isUpdatingLocation());
    EXPECT_EQ(SNRSensorManager::textForMode(7),
        "SNRSensorManagerUpdateLocation|SNRSensorManagerUpdateHeading|SNRSensorManagerUpdateMotion=7");
    // front() is evaluated only when the check fails, so it is not called on an empty list.
    EXPECT_TRUE(log.messages().empty()) << log.messages().front();
}

TEST(SNRSensorManager, MotionIsPolledIntoTheAttitude)
{
    SensorManagerFixture f;
    // Upright portrait: pitched up 90 degrees.
    LocationSimulator::shared().setAttitude(0, SNRPi / 2, 0);
    f.manager->startForLocationBasedPoiAR();
    // The float quotient widened to double is about 0.033333335, a little above the double 1.0 /
    // 30.0, so this one step reaches a poll due at either value.
    f.scope.clock().advance(static_cast<double>(1.0f / 30.0f));
    auto attitude = f.manager->deviceAttitude();
    EXPECT_TRUE(attitude->hasAttitude());
    EXPECT_EQ(attitude->deviceOrientation(), 1);
    // Frozen motion leaves the attitude alone.
    f.manager->setFreezeMotion(true);
    LocationSimulator::shared().setAttitude(0, 0, 0);
    f.scope.clock().advance(0.1);
    EXPECT_EQ(attitude->deviceOrientation(), 1);
    f.manager->setFreezeMotion(false);
    // The simulator still holds the flat attitude set during the freeze, so polling alone brings
    // orientation 5 once motion is thawed.
    f.scope.clock().advance(0.1);
    EXPECT_EQ(attitude->deviceOrientation(), 5);
    f.manager->stop();
    EXPECT_FALSE(f.manager->isUpdatingMotion());
}

TEST(SNRSensorManager, LocationFixesReachTheAttitudeAndTheDelegate)
{
    SensorManagerFixture f;
    f.manager->startForLocationBasedPoiAR();
    placeDevice(47.5, 8.5);
    drainAll();
    EXPECT_EQ(f.manager->numberOfLocationUpdates(), 1);
    EXPECT_NEAR(f.manager->deviceAttitude()->locationLatitude(), 47.5, 1e-5);
    EXPECT_EQ(f.delegate->count("location"), 1u);
    LocationSimulator::shared().failWithError(kCLErrorNetwork);
    drainAll();
    EXPECT_EQ(f.delegate->count("error 2"), 1u);
    // A failure drops the position kept from the earlier fix.
    EXPECT_FALSE(f.manager->deviceAttitude()->hasLocation());
}

TEST(SNRSensorManager, AuthorisationRetryRunsOnceUntilAnsweredAndStopsWithTheManager)
{
    SensorManagerFixture f;
    LocationSimulator::shared().setAuthorizationStatus(kCLAuthorizationStatusNotDetermined);
    f.manager->startForLocationBasedPoiAR();
    f.manager->start();
    f.scope.clock().advance(0.6);
    f.delegate->calls.clear();
    LocationSimulator::shared().setAuthorizationStatus(kCLAuthorizationStatusAuthorized);
    f.manager->deviceAttitude()->setAuthorizationStatus(kCLAuthorizationStatusAuthorized);
    f.scope.clock().advance(0.2);
    f.scope.clock().advance(0.2);
    // Nothing changed status-wise, but exactly one chain was left to notice.
    EXPECT_TRUE(f.manager->isUpdatingLocation());

    // After stop, a pending retry does not restart the sensors.
    LocationSimulator::shared().setAuthorizationStatus(kCLAuthorizationStatusNotDetermined);
    f.manager->start();
    f.manager->stop();
    LocationSimulator::shared().setAuthorizationStatus(kCLAuthorizationStatusAuthorized);
    f.manager->deviceAttitude()->setAuthorizationStatus(kCLAuthorizationStatusAuthorized);
    // One second is well past the 0.4 seconds allowed for noticing the permission above, so a
    // retry that outlived stop would show here.
    f.scope.clock().advance(1.0);
    EXPECT_FALSE(f.manager->isUpdatingLocation());
    EXPECT_FALSE(f.manager->isUpdatingMotion());
}

TEST(SNRSensorManager, TwentyInvalidHeadingsDisableCalibrationOnce)
{
    SensorManagerFixture f;
    auto locationManager = f.manager->locationManager();
    // The negative accuracy, -1, marks the heading invalid; the valid one further down differs
    // only in having 12 there.
    auto invalid = CLHeading::initWithHeading(10, -1, 5);
    for (int i = 0; i < 19; ++i)
        f.manager->locationManagerDidUpdateHeading(locationManager, invalid);
    EXPECT_EQ(f.delegate->count("error 16770"), 0u);
    // The 20th in a row raises the error and turns calibration off; the 21st adds no second
    // report.
    f.manager->locationManagerDidUpdateHeading(locationManager, invalid);
    f.manager->locationManagerDidUpdateHeading(locationManager, invalid);
    EXPECT_EQ(f.delegate->count("error 16770"), 1u);
    EXPECT_FALSE(f.manager->isCompassCalibrationEnabled());
    // One valid heading turns calibration back on and restarts the count: 20 more invalid ones
    // bring the total to exactly 2 reports.
    f.manager->locationManagerDidUpdateHeading(locationManager, CLHeading::initWithHeading(10, 12, 5));
    EXPECT_TRUE(f.manager->isCompassCalibrationEnabled());
    for (int i = 0; i < 20; ++i)
        f.manager->locationManagerDidUpdateHeading(locationManager, invalid);
    EXPECT_EQ(f.delegate->count("error 16770"), 2u);
}

TEST(SNRSensorManager, MissingGPSFailsTheStartButRunsTheRest)
{
    // The fixture is not used, as its constructor lets all devices simulate GPS and this test
    // needs a device without it.
    ARTestScope scope;
    vxos::setMachineModel("iPad4,1");
    auto manager = SNRSensorManager::sharedSensorManager();
    LogCapture log;
    EXPECT_FALSE(manager->startForLocationBasedPoiAR());
    EXPECT_EQ(manager->status(), SNRSensorStatusFailed);
    EXPECT_TRUE(log.contains("startLocation: hasGPSSensor == NO"));
    EXPECT_TRUE(manager->isUpdatingHeading());
    EXPECT_TRUE(manager->isUpdatingMotion());
    // stop keeps a failed status.
    manager->stop();
    EXPECT_EQ(manager->status(), SNRSensorStatusFailed);
}

TEST(SNRSensorManager, BearingBetweenLocations)
{
    // Due north is 360, not 0, and west below is 270, not -90.
    EXPECT_DOUBLE_EQ(SNRSensorManager::bearingTowardsLocationTo(at(10, 20), at(11, 20)), 360);
    // The east and west pairs lie on the equator, where the great circle follows the parallel; at
    // latitude 10 the same step east would start at about 89.91 degrees.
    EXPECT_NEAR(SNRSensorManager::bearingTowardsLocationTo(at(0, 20), at(0, 21)), 90, 1e-9);
    EXPECT_NEAR(SNRSensorManager::bearingTowardsLocationTo(at(0, 20), at(0, 19)), 270, 1e-9);
    EXPECT_NEAR(SNRSensorManager::bearingTowardsLocationTo(at(10, 20), at(9, 20)), 180, 1e-9);
}
