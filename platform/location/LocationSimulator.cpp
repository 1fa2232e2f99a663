/*
 * Keeps one mutex-guarded record of what the simulated device senses and passes changes on to the
 * registered location managers. A new fix, heading or authorisation is stored first, and then
 * broadcast() queues a call to the managers on the main queue, so a manager that reads back from
 * here finds that value or a newer one. Failures and calibration requests are passed on without
 * being stored. Service, availability and motion settings are stored without a broadcast and wait
 * to be read.
 */
#include "location/LocationSimulator.h"

#include "foundation/Dispatch.h"
#include "foundation/LivesUntilExit.h"
#include "foundation/NSDate.h"
#include "location/CLLocationManager.h"

#include <algorithm>

LocationSimulator& LocationSimulator::shared()
{
    static LivesUntilExit<LocationSimulator> s_shared;
    return *s_shared;
}

template <typename Function> void LocationSimulator::broadcast(Function function)
{
    // The list is copied under the lock, and the lock is let go before anything runs. The managers
    // called are those registered at this moment: one added before the main queue gets to the
    // block does not hear of this change.
    std::vector<Weak<CLLocationManager>> managers;
    {
        std::lock_guard guard(m_lock);
        managers = m_managers;
    }
    dispatch_async(dispatch_get_main_queue(), [managers = std::move(managers), function = std::move(function)] {
        for (auto& weak : managers) {
            // The queued block holds weak handles, so it does not keep managers alive. One
            // destroyed in the meantime is skipped, and a live one is held until its call returns.
            if (auto manager = weak.lock())
                function(manager);
        }
    });
}

void LocationSimulator::setLocationServicesEnabled(bool enabled)
{
    std::lock_guard guard(m_lock);
    m_servicesEnabled = enabled;
}

bool LocationSimulator::locationServicesEnabled() const
{
    std::lock_guard guard(m_lock);
    return m_servicesEnabled;
}

void LocationSimulator::setAuthorizationStatus(CLAuthorizationStatus status)
{
    {
        std::lock_guard guard(m_lock);
        // Setting the status already in force tells nobody. The inner scope has to end before
        // broadcast(), which locks m_lock again: std::mutex is not recursive.
        if (m_authorization == status)
            return;
        m_authorization = status;
    }
    broadcast([status](const Ref<CLLocationManager>& manager) { manager->receiveAuthorizationChange(status); });
}

CLAuthorizationStatus LocationSimulator::authorizationStatus() const
{
    std::lock_guard guard(m_lock);
    return m_authorization;
}

void LocationSimulator::setHeadingAvailable(bool available)
{
    std::lock_guard guard(m_lock);
    m_headingAvailable = available;
}

bool LocationSimulator::headingAvailable() const
{
    std::lock_guard guard(m_lock);
    return m_headingAvailable;
}

void LocationSimulator::setLocation(const Ref<CLLocation>& location)
{
    {
        std::lock_guard guard(m_lock);
        m_location = location;
    }
    // Clearing the fix with null takes effect for location() but is not announced.
    if (location)
        broadcast([location](const Ref<CLLocationManager>& manager) { manager->receiveLocation(location); });
}

void LocationSimulator::setCoordinate(
    CLLocationCoordinate2D coordinate, CLLocationDistance altitude, CLLocationAccuracy accuracy)
{
    setLocation(CLLocation::initWithCoordinate(coordinate, altitude, accuracy, accuracy, NSDate::date()));
}

Ref<CLLocation> LocationSimulator::location() const
{
    std::lock_guard guard(m_lock);
    return m_location;
}

void LocationSimulator::setHeading(const Ref<CLHeading>& heading)
{
    {
        std::lock_guard guard(m_lock);
        m_heading = heading;
    }
    if (heading)
        broadcast([heading](const Ref<CLLocationManager>& manager) { manager->receiveHeading(heading); });
}

void LocationSimulator::setHeadingDegrees(
    CLLocationDirection magnetic, CLLocationDirection trueHeading, CLLocationDirection accuracy)
{
    setHeading(CLHeading::initWithHeading(magnetic, trueHeading, accuracy, NSDate::date()));
}

Ref<CLHeading> LocationSimulator::heading() const
{
    std::lock_guard guard(m_lock);
    return m_heading;
}

void LocationSimulator::failWithError(CLError code)
{
    broadcast([code](const Ref<CLLocationManager>& manager) { manager->receiveFailure(code); });
}

void LocationSimulator::requestHeadingCalibration()
{
    broadcast([](const Ref<CLLocationManager>& manager) { manager->receiveCalibrationRequest(); });
}

void LocationSimulator::setMotionAvailable(MotionSensors available)
{
    std::lock_guard guard(m_lock);
    // Each mask leaves zero or its own bit, which converts to false or true. Accelerometer with
    // gyro is 3: 3 & 1 and 3 & 2 are nonzero, 3 & 4 and 3 & 8 are zero.
    m_accelerometer = available & MotionSensorAccelerometer;
    m_gyro = available & MotionSensorGyro;
    m_magnetometer = available & MotionSensorMagnetometer;
    m_deviceMotion = available & MotionSensorDeviceMotion;
}

bool LocationSimulator::accelerometerAvailable() const
{
    std::lock_guard guard(m_lock);
    return m_accelerometer;
}
bool LocationSimulator::gyroAvailable() const
{
    std::lock_guard guard(m_lock);
    return m_gyro;
}
bool LocationSimulator::magnetometerAvailable() const
{
    std::lock_guard guard(m_lock);
    return m_magnetometer;
}
bool LocationSimulator::deviceMotionAvailable() const
{
    std::lock_guard guard(m_lock);
    return m_deviceMotion;
}

void LocationSimulator::setAttitude(double roll, double pitch, double yaw)
{
    std::lock_guard guard(m_lock);
    m_roll = roll;
    m_pitch = pitch;
    m_yaw = yaw;
    // Counts calls, not differences, so setting the default all-zero attitude still marks a sample
    // as produced.
    ++m_motionSamples;
}

void LocationSimulator::attitude(double& roll, double& pitch, double& yaw) const
{
    std::lock_guard guard(m_lock);
    roll = m_roll;
    pitch = m_pitch;
    yaw = m_yaw;
}

void LocationSimulator::setUserAcceleration(double x, double y, double z)
{
    std::lock_guard guard(m_lock);
    m_accelerationX = x;
    m_accelerationY = y;
    m_accelerationZ = z;
}

void LocationSimulator::userAcceleration(double& x, double& y, double& z) const
{
    std::lock_guard guard(m_lock);
    x = m_accelerationX;
    y = m_accelerationY;
    z = m_accelerationZ;
}

uint64_t LocationSimulator::motionSampleCount() const
{
    std::lock_guard guard(m_lock);
    return m_motionSamples;
}

void LocationSimulator::reset()
{
    // Writes the fields directly instead of through the setters, which would lock m_lock again.
    // Nothing is broadcast, so managers are not told that the status or the fix went back.
    std::lock_guard guard(m_lock);
    m_servicesEnabled = true;
    m_authorization = kCLAuthorizationStatusAuthorized;
    m_headingAvailable = true;
    m_location = nullptr;
    m_heading = nullptr;
    m_accelerometer = m_gyro = m_magnetometer = m_deviceMotion = true;
    m_roll = m_pitch = m_yaw = 0;
    m_accelerationX = m_accelerationY = m_accelerationZ = 0;
    m_motionSamples = 0;
}

void LocationSimulator::addManager(const Ref<CLLocationManager>& manager)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_managers, [](const Weak<CLLocationManager>& weak) { return weak.expired(); });
    m_managers.push_back(manager);
}

void LocationSimulator::removeManager(const CLLocationManager* manager)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_managers, [manager](const Weak<CLLocationManager>& weak) {
        // An expired handle has no address left to compare, so it is dropped along with the match.
        auto strong = weak.lock();
        return !strong || strong.get() == manager;
    });
}
