/*
 * Turns raw location, compass and motion readings into one shared record and tells the sensor
 * delegate what changed. Each reading enters through a From method, which copies the values into
 * members and then calls its plain partner (setLocation, setHeading or setMotion) to derive the
 * rest, so the members must be filled before the partner runs. Motion goes on to the orientation,
 * while location and heading end in a new signal grade. Euler angles, earth-fixed coordinates and
 * the CLLocation object are rebuilt only when asked for, guided by stale flags or a cleared
 * pointer.
 */
#include "ar/SNRDeviceAttitude.h"

#include "ar/SNRSensorDelegate.h"
#include "ar/SNRSensorManager.h"
#include "foundation/LivesUntilExit.h"
#include "foundation/NSDate.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "location/CLHeading.h"
#include "location/CLLocationManager.h"
#include "location/CMDeviceMotion.h"

#include <cmath>
#include <mutex>

namespace {

// Guards the pointer to the shared record while it is made, read or dropped. It does not guard the
// fields of the record.
std::mutex s_sharedDeviceAttitudeLock;
LivesUntilExit<Ref<SNRDeviceAttitude>> s_sharedDeviceAttitude;

// The manager holds its delegate weakly, so this answers nil once the delegate is gone, and the
// callers test the result before each call. The strong reference keeps the delegate alive during
// the call.
Ref<SNRSensorDelegate> sensorDelegate()
{
    return SNRSensorManager::sharedSensorManager()->delegate().lock();
}

// timeIntervalSinceNow is negative for a past date, so the sign is dropped, and a date in the
// future counts as an age too. Fractions are cut off: 15.9 seconds gives 15, which does not yet
// pass the "> 15" test for an old location. No date gives 0.
float wholeSecondsAgo(const Ref<NSDate>& date)
{
    if (!date)
        return 0;
    return static_cast<float>(std::trunc(std::fabs(date->timeIntervalSinceNow())));
}

const char* yesNo(bool v)
{
    return v ? "YES" : "NO";
}

std::string dateText(const Ref<NSDate>& date)
{
    return date ? date->description() : std::string("(null)");
}

} // namespace

SNRDeviceAttitude::SNRDeviceAttitude(Passkey key)
    : NSObject(key)
{
    SNRMatrixReset(m_attitudeMatrix);
}

// The lock stays held while init() runs, so the constructor must not ask for the shared record:
// the mutex is not recursive and the call would block on itself.
Ref<SNRDeviceAttitude> SNRDeviceAttitude::sharedDeviceAttitude()
{
    std::lock_guard lock(s_sharedDeviceAttitudeLock);
    if (!*s_sharedDeviceAttitude)
        *s_sharedDeviceAttitude = init();
    return *s_sharedDeviceAttitude;
}

void SNRDeviceAttitude::resetForTesting()
{
    std::lock_guard lock(s_sharedDeviceAttitudeLock);
    *s_sharedDeviceAttitude = nullptr;
}

// Reads through the virtual getters, so a subclass that overrides them also changes this result
// and location(). Both values must be 0 to be refused: latitude 0 with longitude 10 is still a
// valid point on the equator.
CLLocationCoordinate2D SNRDeviceAttitude::locationCoordinate()
{
    float latitude = locationLatitude();
    float longitude = locationLongitude();
    if (latitude == 0 && longitude == 0)
        return kCLLocationCoordinate2DInvalid;
    return CLLocationCoordinate2DMake(latitude, longitude);
}

// Answers an object built from the coordinate pair alone, not the CLLocation that was received, so
// accuracy and altitude must be read from this record. The object is kept until setLocation or
// storeLocationValues clears m_location, which makes repeated calls cheap.
Ref<CLLocation> SNRDeviceAttitude::location()
{
    auto coordinate = locationCoordinate();
    if (!CLLocationCoordinate2DIsValid(coordinate)) {
        m_location = nullptr;
        return nullptr;
    }
    if (!m_location)
        m_location = CLLocation::initWithLatitudeLongitude(coordinate.latitude, coordinate.longitude);
    return m_location;
}

// Converts with altitude 0, whatever altitude was stored. The flag starts out false, so before the
// first location the answer is the zero vector. The pointer leads to a member: a later call can
// change what it points to, so copy the vector to keep it.
const SNRVector3* SNRDeviceAttitude::ecefCoordinates()
{
    if (m_needsToUpdateEcef) {
        SNRGeodeticToECEF(locationLatitude(), locationLongitude(), 0, m_ecefX, m_ecefY, m_ecefZ);
        m_ecefCoordinates = { static_cast<float>(m_ecefX), static_cast<float>(m_ecefY), static_cast<float>(m_ecefZ) };
        m_needsToUpdateEcef = false;
    }
    return &m_ecefCoordinates;
}

// The vector holds roll in x, pitch in y and yaw in z. Pitch and roll come from gravity but yaw
// from the compass, so both setMotion and setHeading mark it stale.
const SNRVector3* SNRDeviceAttitude::attitudeEulerAngles()
{
    if (m_needsToUpdateAttitudeEulerAngles) {
        m_attitudeEulerAngles = { static_cast<float>(m_attitudeRoll), static_cast<float>(m_attitudePitch),
            static_cast<float>(m_attitudeYaw) };
        m_needsToUpdateAttitudeEulerAngles = false;
    }
    return &m_attitudeEulerAngles;
}

// The same x, y, z order as attitudeEulerAngles, but with the three angles as the motion sensor
// reported them. Its yaw therefore has nothing to do with the compass heading.
const SNRVector3* SNRDeviceAttitude::motionEulerAngles()
{
    if (m_needsToUpdateMotionEulerAngles) {
        m_motionEulerAngles
            = { static_cast<float>(m_motionRoll), static_cast<float>(m_motionPitch), static_cast<float>(m_motionYaw) };
        m_needsToUpdateMotionEulerAngles = false;
    }
    return &m_motionEulerAngles;
}

// A nil location counts as losing the position and lowers the signal grade. An old location is
// only logged and still stored, so a caller that cares must look at locationAge().
void SNRDeviceAttitude::setLocationFromCLLocation(const Ref<CLLocation>& location)
{
    if (!location) {
        NSLog("setLocationFromCLLocation: skipped update (nil)");
        removeLocation();
        return;
    }
    m_locationLatitude = static_cast<float>(location->coordinate().latitude);
    m_locationLongitude = static_cast<float>(location->coordinate().longitude);
    m_locationAccuracy = static_cast<float>(location->horizontalAccuracy());
    m_locationAltitude = static_cast<float>(location->altitude());
    m_locationAltitudeAccuracy = static_cast<float>(location->verticalAccuracy());
    m_locationTimestamp = location->timestamp();
    m_locationAge = wholeSecondsAgo(m_locationTimestamp);
    if (m_locationAge > 15)
        NSLog("SNRDeviceAttitude:setLocationFromCLLocation (VERY OLD LOCATION) %@", location->description());
    setLocation(location);
}

// Stores a computed position without regrading the signal or telling the delegate. Altitude and
// timestamp keep their earlier values.
void SNRDeviceAttitude::storeLocationValues(float latitude, float longitude, float accuracy, float age)
{
    m_hasLocation = true;
    m_locationAge = age;
    m_locationAccuracy = accuracy;
    m_locationLatitude = latitude;
    m_locationLongitude = longitude;
    m_location = nullptr;
    m_needsToUpdateEcef = true;
}

// The argument is only passed on to the delegate; the position itself must already be in the
// members. The cached object is dropped and the earth-fixed position marked stale before
// didUpdateLocation, so a delegate that asks for either there gets the new place.
void SNRDeviceAttitude::setLocation(const Ref<CLLocation>& location)
{
    m_hasLocation = true;
    m_location = nullptr;
    updateSignalQuality();
    m_needsToUpdateEcef = true;
    if (auto delegate = sensorDelegate())
        delegate->didUpdateLocation(location);
}

// Lowers only the flag. The last coordinates, accuracy and age stay readable, so check
// hasLocation() before relying on them.
void SNRDeviceAttitude::removeLocation()
{
    m_hasLocation = false;
    updateSignalQuality();
}

void SNRDeviceAttitude::removeLocationBecauseOfError()
{
    removeLocation();
}

void SNRDeviceAttitude::setAuthorizationStatusFromCLLocationManager()
{
    m_locationAuthorizationStatus = CLLocationManager::authorizationStatus();
}

// Core Location reports a negative true heading or accuracy when the value is invalid. Such a
// reading is turned away before anything is copied, so the last good heading stays in the members
// while hasHeading() becomes false.
void SNRDeviceAttitude::setHeadingFromCLHeading(const Ref<CLHeading>& heading)
{
    if (!heading || heading->trueHeading() < 0 || heading->headingAccuracy() < 0) {
        removeHeading();
        return;
    }
    m_headingAge = wholeSecondsAgo(heading->timestamp());
    m_heading = static_cast<float>(heading->trueHeading());
    m_magneticHeading = static_cast<float>(heading->magneticHeading());
    m_headingAccuracy = static_cast<float>(heading->headingAccuracy());
    m_headingTimestamp = heading->timestamp();
    setHeading(heading);
}

// Expects m_heading and m_headingAccuracy to be filled in already. The compass supplies the yaw of
// the attitude here; setMotion leaves it alone. The delegate hears of the heading before any
// change of grade, the reverse of the order in setLocation.
void SNRDeviceAttitude::setHeading(const Ref<CLHeading>& heading)
{
    m_hasHeading = true;
    m_attitudeYaw = m_heading;
    m_needsToUpdateAttitudeEulerAngles = true;
    if (auto delegate = sensorDelegate())
        delegate->didUpdateHeading(heading);
    updateSignalQuality();
}

void SNRDeviceAttitude::removeHeading()
{
    m_hasHeading = false;
    updateSignalQuality();
}

// A nil motion is ignored and the last attitude stays valid, unlike a nil location or heading,
// which removes the reading. Gravity is stored first because the projections below and setMotion
// both read it.
void SNRDeviceAttitude::setMotionFromCMMotion(const Ref<CMDeviceMotion>& motion)
{
    if (!motion)
        return;
    auto gravity = motion->gravity();
    m_attitudeGravity = { static_cast<float>(gravity.x), static_cast<float>(gravity.y), static_cast<float>(gravity.z) };
    auto& attitude = motion->attitude();
    m_motionPitch = SNRRadiansToDegrees(attitude->pitch());
    m_motionYaw = SNRRadiansToDegrees(attitude->yaw());
    m_motionRoll = SNRRadiansToDegrees(attitude->roll());
    m_needsToUpdateMotionEulerAngles = true;
    auto r = attitude->rotationMatrix();
    SNRMatrixFromRotationMatrix(m_attitudeMatrix, r.m11, r.m12, r.m13, r.m21, r.m22, r.m23, r.m31, r.m32, r.m33);

    // m_headingMatrix is the attitude with the manager's two fixed rotations applied, X before Y.
    // Matrix products depend on their order, so swapping the two would change the heading and the
    // tilt.
    SNRMatrix4x4 withX;
    SNRMatrixMultiply(withX, m_attitudeMatrix, SNRSensorManager::fixedRotationX());
    SNRMatrixMultiply(m_headingMatrix, withX, SNRSensorManager::fixedRotationY());

    // The heading follows the z axis taken through m_headingMatrix and projected with gravity. A
    // quarter turn is subtracted so that a projected point straight up the y axis reads 0: (0, 1)
    // gives 90 - 90 = 0 and (-1, 0) gives 180 - 90 = 90. The point (1, 0) gives -90, which is why
    // the angle is wrapped.
    const SNRVector3& g = m_attitudeGravity;
    SNRVector3 v = SNRMatrixMultiplyVector3(m_headingMatrix, 0, 0, 1);
    CGPoint p = SNRProjectOnRadarWithGravity(v.x, v.y, v.z, g.x, g.y, g.z);
    float angle = static_cast<float>(
        SNRRadiansToDegrees(std::atan2(static_cast<double>(p.y), static_cast<double>(p.x)) - SNRPi / 2));
    m_attitudeHeading = SNRWrapAngle(angle, 360);

    // Tilt uses the x axis in the same way but without the quarter turn, and keeps only the size
    // of the angle, not its direction.
    SNRVector3 w = SNRMatrixMultiplyVector3(m_headingMatrix, 1, 0, 0);
    CGPoint q = SNRProjectOnRadarWithGravityXY(w.x, w.y, w.z, g.x, g.y);
    float tilt
        = static_cast<float>(SNRRadiansToDegrees(std::atan2(static_cast<double>(q.y), static_cast<double>(q.x))));
    m_attitudeTilting = std::fabs(SNRWrapAngle(tilt, 180));
    setMotion();
}

void SNRDeviceAttitude::setMotion()
{
    // Rounding makes an axis count once gravity on it reaches 0.5 in size: (0.3, -0.9, 0.1)
    // becomes (0, -1, 0).
    const SNRVector3& g = m_attitudeGravity;
    m_attitudeSignedGravity = { std::round(g.x), std::round(g.y), std::round(g.z) };
    m_hasGravityOnX = m_attitudeSignedGravity.x != 0;
    m_hasGravityOnY = m_attitudeSignedGravity.y != 0;
    m_hasGravityOnZ = m_attitudeSignedGravity.z != 0;
    // Held upright, with gravity (0, -1, 0), pitch is -90 and roll is 0. Leaning back halfway,
    // with gravity (0, -0.7, -0.7), gives a pitch of -45.
    m_attitudePitch = SNRRadiansToDegrees(std::atan2(static_cast<double>(g.y), -static_cast<double>(g.z)));
    m_attitudeRoll = -SNRRadiansToDegrees(std::atan2(static_cast<double>(g.x), -static_cast<double>(g.y)));
    m_needsToUpdateAttitudeEulerAngles = true;
    m_hasAttitude = true;
    setOrientationFromGravity();
}

void SNRDeviceAttitude::setOrientationFromGravity()
{
    // The codes follow CLDeviceOrientation: 1 portrait, 2 upside down, 3 and 4 landscape, 5 face
    // up, 6 face down. X is tested first, so (-0.6, -0.7, 0) gives 3 although y is larger. Flat
    // needs more than 0.9 on z; between that and the 0.5 of the other axes no branch applies and
    // the old orientation stays, which stops flicker near flat.
    m_previousDeviceOrientation = m_deviceOrientation;
    const SNRVector3& s = m_attitudeSignedGravity;
    if (m_hasGravityOnX)
        m_deviceOrientation = s.x <= 0 ? 3 : 4;
    else if (m_hasGravityOnY)
        m_deviceOrientation = s.y <= 0 ? 1 : 2;
    else if (std::fabs(m_attitudeGravity.z) > 0.9f)
        m_deviceOrientation = s.z <= 0 ? 5 : 6;
    // Motion readings arrive often, so the compass setting and the delegate are touched only when
    // the code really changes.
    if (m_deviceOrientation != m_previousDeviceOrientation)
        setOrientation();
}

void SNRDeviceAttitude::setOrientation()
{
    auto manager = SNRSensorManager::sharedSensorManager();
    bool respect = manager->respectOrientationForHeading();
    int32_t headingOrientation = 1;
    switch (m_deviceOrientation) {
    case 1:
        m_orientationIsLandscape = false;
        m_orientationUpAxis = 1;
        m_orientationSideAxis = 1;
        headingOrientation = respect ? 1 : 1;
        break;
    case 2:
        m_orientationIsLandscape = false;
        m_orientationUpAxis = -1;
        m_orientationSideAxis = -1;
        headingOrientation = respect ? 2 : 1;
        break;
    case 3:
        m_orientationIsLandscape = true;
        m_orientationUpAxis = -1;
        m_orientationSideAxis = 1;
        headingOrientation = respect ? 3 : 1;
        break;
    case 4:
        m_orientationIsLandscape = true;
        m_orientationUpAxis = 1;
        m_orientationSideAxis = -1;
        headingOrientation = respect ? 4 : 1;
        break;
    // Lying flat, the device has no upright edge, so the axes and the landscape flag keep the
    // values of the last upright position.
    default:
        headingOrientation = 1;
        break;
    }
    // Without respecting the orientation the compass keeps whatever it had, except that the
    // flat and unknown positions always measure from portrait.
    bool flatOrUnknown = m_deviceOrientation < 1 || m_deviceOrientation > 4;
    if (respect || flatOrUnknown)
        manager->locationManager()->setHeadingOrientation(static_cast<CLDeviceOrientation>(headingOrientation));
    if (auto delegate = sensorDelegate())
        delegate->didChangeDeviceOrientation(m_deviceOrientation);
}

// A change of grade is sent to the delegate only; it is not logged, since the log keeps to trouble
// and the grade changes every few readings while an AR screen is up.
void SNRDeviceAttitude::updateSignalQuality()
{
    // Without both a location and a heading the grade is 4, and the two partial grades keep their
    // last values. The comparison ensures the delegate hears of a change once, not at each
    // reading.
    if (!m_hasLocation || !m_hasHeading) {
        if (m_signalQuality != 4) {
            m_signalQuality = 4;
            if (auto delegate = sensorDelegate())
                delegate->didChangeSignalQuality(4);
        }
        return;
    }
    // Larger accuracy figures are worse, and later tests overwrite earlier ones. The worse part
    // decides: a location accuracy of 12 grades 1 and a heading accuracy of 20 grades 2, so the
    // overall grade is 2. The last heading limit includes its own value, so exactly 25 already
    // grades 3.
    m_locationSignalQuality = 0;
    if (m_locationAccuracy > 10)
        m_locationSignalQuality = 1;
    if (m_locationAccuracy > 30)
        m_locationSignalQuality = 2;
    if (m_locationAccuracy > 50)
        m_locationSignalQuality = 3;
    m_headingSignalQuality = 0;
    if (m_headingAccuracy > 5)
        m_headingSignalQuality = 1;
    if (m_headingAccuracy > 19)
        m_headingSignalQuality = 2;
    if (m_headingAccuracy >= 25)
        m_headingSignalQuality = 3;
    int32_t overall = std::max(m_locationSignalQuality, m_headingSignalQuality);
    if (overall != m_signalQuality) {
        m_signalQuality = overall;
        if (auto delegate = sensorDelegate())
            delegate->didChangeSignalQuality(overall);
    }
}

std::string SNRDeviceAttitude::description() const
{
    // The two getters refresh their cached vectors and so are not const. The cast lets a const
    // description bring them up to date before printing.
    auto* self = const_cast<SNRDeviceAttitude*>(this);
    const SNRVector3* ecef = self->ecefCoordinates();
    const SNRVector3* euler = self->attitudeEulerAngles();
    std::string text = NSObject::description() + "\n";
    text += NSString::stringWithFormat("\nhasLocation: %s", yesNo(m_hasLocation));
    text += NSString::stringWithFormat("\nlocationAge: %f", m_locationAge);
    text += NSString::stringWithFormat("\nlocationLatitude: %f", m_locationLatitude);
    text += NSString::stringWithFormat("\nlocationLongitude: %f", m_locationLongitude);
    text += NSString::stringWithFormat("\nlocationAccuracy: %f", m_locationAccuracy);
    text += NSString::stringWithFormat("\nlocationAltitude: %f", m_locationAltitude);
    text += NSString::stringWithFormat("\nlocationAltitudeAccuracy: %f", m_locationAltitudeAccuracy);
    text += "\nlocationTimestamp: " + dateText(m_locationTimestamp);
    text += "\necefCoordinates: " + SNRVector3Description(ecef->x, ecef->y, ecef->z);
    text += "\n";
    text += NSString::stringWithFormat("\nhasHeading: %s", yesNo(m_hasHeading));
    text += NSString::stringWithFormat("\nheadingAge: %f", m_headingAge);
    text += NSString::stringWithFormat("\nheading: %f", m_heading);
    text += NSString::stringWithFormat("\nheadingAccuracy: %f", m_headingAccuracy);
    text += "\nheadingTimestamp: " + dateText(m_headingTimestamp);
    text += "\n";
    text += attitudeLines();
    text += "\nattitudeEulerAngles: " + SNRVector3Description(euler->x, euler->y, euler->z);
    text += "\n";
    return text;
}

std::string SNRDeviceAttitude::attitudeLines() const
{
    std::string text;
    text += NSString::stringWithFormat("\nhasAttitude: %s", yesNo(m_hasAttitude));
    text += "\nattitudeMatrix: " + SNRMatrixDescription("", m_attitudeMatrix);
    text
        += "\nattitudeGravity: " + SNRVector3Description(m_attitudeGravity.x, m_attitudeGravity.y, m_attitudeGravity.z);
    text += NSString::stringWithFormat("\nattitudePitch: %f", m_attitudePitch);
    text += NSString::stringWithFormat("\nattitudeRoll: %f", m_attitudeRoll);
    text += NSString::stringWithFormat("\nattitudeYaw: %f", m_attitudeYaw);
    return text;
}

std::string SNRDeviceAttitude::descriptionForHeading() const
{
    std::string text = NSObject::description();
    text += NSString::stringWithFormat("\nhasHeading: %s", yesNo(m_hasHeading));
    text += NSString::stringWithFormat("\nheadingAge: %f", m_headingAge);
    text += NSString::stringWithFormat("\nheading (true): %f", m_heading);
    text += NSString::stringWithFormat("\nheading (magnetic): %f", m_magneticHeading);
    text += NSString::stringWithFormat("\nheadingAccuracy: %f", m_headingAccuracy);
    text += "\nheadingTimestamp: " + dateText(m_headingTimestamp);
    return text;
}

std::string SNRDeviceAttitude::descriptionForMotion() const
{
    auto* self = const_cast<SNRDeviceAttitude*>(this);
    const SNRVector3* euler = self->attitudeEulerAngles();
    std::string text = NSObject::description();
    text += attitudeLines();
    text += NSString::stringWithFormat("\nmotionPitch: %f", m_motionPitch);
    text += NSString::stringWithFormat("\nmotionRoll: %f", m_motionRoll);
    text += NSString::stringWithFormat("\nmotionYaw: %f", m_motionYaw);
    text += "\nattitudeEulerAngles: " + SNRVector3Description(euler->x, euler->y, euler->z);
    // This heading is the one derived from the motion matrix and gravity, not the compass heading
    // that descriptionForHeading prints.
    text += NSString::stringWithFormat("\nheading: %f", m_attitudeHeading);
    text += NSString::stringWithFormat("\nattitudeTilting: %f", m_attitudeTilting);
    return text;
}
