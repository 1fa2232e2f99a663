/*
 * Supplies an attitude whose position is computed from a centre, a distance and a direction, and
 * whose heading is either forced or taken from the real device attitude. The position setters only
 * mark the values dirty, and the location getters call updateIfDirty before reading the base
 * class. The heading is read afresh on each call, so it needs no dirty mark.
 */
#include "ar/SNRSimulatedAttitude.h"

#include "ar/SNRSensorManager.h"
#include "foundation/LivesUntilExit.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex s_sharedSimulatedAttitudeLock;
LivesUntilExit<Ref<SNRSimulatedAttitude>> s_sharedSimulatedAttitude;
// Scratch matrices built on every read while the heading is forced.
SNRMatrix4x4 s_headingScratch;
// Shared by every caller: a returned pointer stays valid, but the next forced read overwrites its
// contents, so copy the matrix to keep it.
SNRMatrix4x4 s_attitudeScratch;

} // namespace

Ref<SNRSimulatedAttitude> SNRSimulatedAttitude::sharedAttitude()
{
    std::lock_guard lock(s_sharedSimulatedAttitudeLock);
    if (!*s_sharedSimulatedAttitude)
        *s_sharedSimulatedAttitude = init();
    return *s_sharedSimulatedAttitude;
}

void SNRSimulatedAttitude::resetForTesting()
{
    std::lock_guard lock(s_sharedSimulatedAttitudeLock);
    *s_sharedSimulatedAttitude = nullptr;
}

Ref<SNRDeviceAttitude> SNRSimulatedAttitude::realAttitude()
{
    // Fetched once and then kept, so later calls return the same record even if the sensor manager
    // is reset.
    if (!m_realAttitude)
        m_realAttitude = SNRSensorManager::sharedSensorManager()->deviceAttitude();
    return m_realAttitude;
}

void SNRSimulatedAttitude::setSimulatedDistance(float metres)
{
    // A negative distance becomes 0, which puts the position at the centre instead of on the
    // opposite side.
    m_simulatedDistance = std::max(metres, 0.0f);
    m_dirty = true;
}

void SNRSimulatedAttitude::setSimulatedDirection(float degrees)
{
    m_simulatedDirection = SNRWrapAngle(degrees, 360);
    m_dirty = true;
}

void SNRSimulatedAttitude::setSimulatedHeading(float degrees)
{
    m_simulatedHeading = SNRWrapAngle(degrees, 360);
}

void SNRSimulatedAttitude::setSimulatedCenter(SNRCoordinate centre)
{
    m_simulatedCenter = centre;
    m_dirty = true;
}

void SNRSimulatedAttitude::updateSimulatedValues()
{
    auto c = SNRDestinationCoordinate(
        m_simulatedCenter.latitude, m_simulatedCenter.longitude, m_simulatedDistance, m_simulatedDirection);
    // Narrowing to float limits the resolution: near longitude 100 neighbouring values lie about
    // 0.0000076 degrees apart, under a metre on the ground, so smaller moves can vanish.
    storeLocationValues(static_cast<float>(c.latitude), static_cast<float>(c.longitude), 3, 0);
    m_dirty = false;
}

Ref<CLLocation> SNRSimulatedAttitude::location()
{
    updateIfDirty();
    return SNRDeviceAttitude::location();
}

CLLocationCoordinate2D SNRSimulatedAttitude::locationCoordinate()
{
    updateIfDirty();
    return SNRDeviceAttitude::locationCoordinate();
}

float SNRSimulatedAttitude::locationLatitude()
{
    updateIfDirty();
    return SNRDeviceAttitude::locationLatitude();
}

float SNRSimulatedAttitude::locationLongitude()
{
    updateIfDirty();
    return SNRDeviceAttitude::locationLongitude();
}

bool SNRSimulatedAttitude::hasAttitude()
{
    // A forced heading counts as an attitude at once, even when the device has delivered no
    // reading.
    return m_simulateHeading ? true : realAttitude()->hasAttitude();
}

const SNRMatrix4x4* SNRSimulatedAttitude::headingMatrix()
{
    if (!m_simulateHeading)
        return realAttitude()->headingMatrix();
    SNRMatrixSetRotationY(s_headingScratch, m_simulatedHeading);
    return &s_headingScratch;
}

const SNRMatrix4x4* SNRSimulatedAttitude::attitudeMatrix()
{
    if (!m_simulateHeading)
        return realAttitude()->attitudeMatrix();
    SNRMatrix4x4 y, x;
    SNRMatrixSetRotationY(y, m_simulatedHeading);
    // The fixed 90 degree X rotation is combined with the heading; at heading 0 the Y rotation is
    // the identity and only this one remains.
    SNRMatrixSetRotationX(x, 90);
    SNRMatrixMultiply(s_attitudeScratch, y, x);
    return &s_attitudeScratch;
}

float SNRSimulatedAttitude::attitudeHeading()
{
    // Switches on the same flag as the matrices, so the number and the matrices come from one
    // source.
    return m_simulateHeading ? m_simulatedHeading : realAttitude()->attitudeHeading();
}
