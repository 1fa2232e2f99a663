/*
 * Runs location, heading and motion sensing behind one mode mask and passes the readings on to the
 * shared device attitude. A mode change leads to start, which starts the wanted sensors and stops
 * the others, or to stop when the mode becomes 0. Location and heading arrive as location manager
 * callbacks, while a repeating timer polls for motion. As long as the user has not decided on
 * location access, a delayed retry keeps checking and then calls start again. Changes of status,
 * mode and authorization, and errors, go to a weakly held delegate, which may be gone at any time.
 */
#include "ar/SNRSensorManager.h"

#include "ar/SNRDeviceAttitude.h"
#include "ar/SNRDeviceProperties.h"
#include "foundation/LivesUntilExit.h"
#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSString.h"
#include "foundation/NSTimer.h"
#include "location/CLLocationManager.h"
#include "location/CMMotionManager.h"
#include "uikit/UIAlertView.h"

#include <cmath>
#include <mutex>

namespace {

// Guards only the shared pointer below, not the state inside the manager.
std::mutex s_sharedSensorManagerLock;
LivesUntilExit<Ref<SNRSensorManager>> s_sharedSensorManager;
// All zero until initialize fills them, and shared by the whole class, so fixedRotationX and
// fixedRotationY mean nothing before a manager exists.
SNRMatrix4x4 s_rotationX;
SNRMatrix4x4 s_rotationY;

// Names the delayed retry. Scheduling and cancelling must use the same name, or stop would leave
// the retry pending.
constexpr const char* retrySelector = "dispatchWhileWaitingForLocationAuthorization";

} // namespace

SNRSensorManager::SNRSensorManager(Passkey key)
    : NSObject(key)
{
}

SNRSensorManager::~SNRSensorManager()
{
    // Passes the bare pointer because no owning reference to this object can be made once its
    // destructor runs.
    NSNotificationCenter::defaultCenter()->removeObserver(static_cast<const NSObject*>(this));
    if (m_motionTimer)
        m_motionTimer->invalidate();
}

Ref<SNRSensorManager> SNRSensorManager::sharedSensorManager()
{
    // Held through initialize, and the mutex is not recursive, so nothing reached from initialize
    // may call sharedSensorManager on the same thread.
    std::lock_guard lock(s_sharedSensorManagerLock);
    if (!*s_sharedSensorManager) {
        auto manager = make<SNRSensorManager>();
        // Stored only after success. A failed manager is dropped, the caller gets null, and the
        // next call tries again from the beginning.
        if (manager->initialize())
            *s_sharedSensorManager = manager;
        else
            return nullptr;
    }
    return *s_sharedSensorManager;
}

void SNRSensorManager::resetForTesting()
{
    Ref<SNRSensorManager> old;
    {
        std::lock_guard lock(s_sharedSensorManagerLock);
        // Moved out under the lock but stopped after it is released, so neither stopping nor
        // destruction happens with the lock held.
        old = std::move(*s_sharedSensorManager);
    }
    if (old) {
        // First, so that a pending retry cannot turn the sensors on again after they are stopped.
        cancelPreviousPerformRequestsWithTarget(old);
        old->stopLocation();
        old->stopHeading();
        old->stopMotion();
    }
}

const SNRMatrix4x4& SNRSensorManager::fixedRotationX()
{
    return s_rotationX;
}

const SNRMatrix4x4& SNRSensorManager::fixedRotationY()
{
    return s_rotationY;
}

bool SNRSensorManager::initialize()
{
    // These three calls create their members on first use; the null checks further down test what
    // they left behind. The properties come first because the other two read them.
    deviceProperties();
    motionManager();
    locationManager();
    m_status = SNRSensorStatusStopped;
    // With the sign these setters use, the first matrix takes y to +z and z to -y, and the second
    // takes x to +z and z to -x.
    SNRMatrixSetRotationX(s_rotationX, 270);
    SNRMatrixSetRotationY(s_rotationY, 90);
    if (!m_deviceProperties) {
        NSLog("could not initialize SNRDeviceProperties instance!");
        return false;
    }
    if (!m_motionManager) {
        NSLog("could not initialize CMMotionManager instance!");
        return false;
    }
    if (!m_locationManager) {
        NSLog("could not initialize CLLocationManager instance!");
        return false;
    }
    m_motionRefrenceFrame = 8;
    auto center = NSNotificationCenter::defaultCenter();
    // Needs an existing owner of this object, which is why the observers are added here and not in
    // the constructor.
    auto self = this->self<SNRSensorManager>();
    center->addObserver(self, &SNRSensorManager::didResumeNotification,
        std::string("UIApplicationDidBecomeActiveNotification"), nullptr);
    center->addObserver(self, &SNRSensorManager::willSuspendNotification,
        std::string("UIApplicationWillResignActiveNotification"), nullptr);
    m_willSuspendEvent = nullptr;
    m_didResumeEvent = nullptr;
    m_respectOrientationForHeading = true;
    m_isCompassCalibrationEnabled = true;
    m_invalidHeadings = 0;
    return true;
}

Ref<SNRDeviceProperties> SNRSensorManager::deviceProperties()
{
    if (!m_deviceProperties)
        m_deviceProperties = SNRDeviceProperties::sharedDeviceProperties();
    return m_deviceProperties;
}

// The next call fetches the shared instance again. The location and motion managers keep the
// settings they took from the old properties when they were created.
void SNRSensorManager::clearDeviceProperties()
{
    m_deviceProperties = nullptr;
}

Ref<SNRDeviceAttitude> SNRSensorManager::deviceAttitude()
{
    if (!m_deviceAttitude)
        m_deviceAttitude = SNRDeviceAttitude::sharedDeviceAttitude();
    return m_deviceAttitude;
}

Ref<CLLocationManager> SNRSensorManager::locationManager()
{
    if (!m_locationManager) {
        m_locationManager = CLLocationManager::init();
        m_locationManager->setDistanceFilter(kCLDistanceFilterNone);
        // The heading orientation matters only where there is a compass to report a heading.
        if (deviceProperties() && deviceProperties()->hasCompass())
            m_locationManager->setHeadingOrientation(CLDeviceOrientationPortrait);
        m_locationManager->setDesiredAccuracy(kCLLocationAccuracyBestForNavigation);
        // In degrees: smaller turns produce no heading callback.
        m_locationManager->setHeadingFilter(0.5);
        m_locationManager->setDelegate(self<SNRSensorManager>());
    }
    return m_locationManager;
}

Ref<CMMotionManager> SNRSensorManager::motionManager()
{
    if (!m_motionManager) {
        m_motionManager = CMMotionManager::init();
        m_motionManager->setShowsDeviceMovementDisplay(true);
        m_motionManager->setDeviceMotionUpdateInterval(static_cast<double>(motionManagerRate()));
    }
    return m_motionManager;
}

// The value is an interval in seconds, not a frequency: about 0.067 on a single-core device and
// 0.033 otherwise, also when there are no properties.
float SNRSensorManager::motionManagerRate()
{
    auto properties = deviceProperties();
    return properties && properties->isSingleCoreDevice() ? 1.0f / 15.0f : 1.0f / 30.0f;
}

// The polling timer uses the sampling interval itself, so it neither lags behind the motion
// manager nor reads far more often than samples appear.
float SNRSensorManager::motionProcessRate()
{
    return motionManagerRate();
}

// Joins the names of the set bits with a bar and ends with the number, as in
// "SNRSensorManagerUpdateLocation|SNRSensorManagerUpdateMotion=" and the mode. A mode with none of
// the three known bits gives just the equals sign and the number.
std::string SNRSensorManager::textForMode(uint32_t mode)
{
    if (mode == 0)
        return "SNRSensorManagerUpdateNone";
    std::string names;
    auto append = [&](const char* name) {
        names = names.empty() ? std::string(name) : NSString::stringWithFormat("%@|%@", names, std::string(name));
    };
    if (mode & SNRSensorManagerUpdateLocation)
        append("SNRSensorManagerUpdateLocation");
    if (mode & SNRSensorManagerUpdateHeading)
        append("SNRSensorManagerUpdateHeading");
    if (mode & SNRSensorManagerUpdateMotion)
        append("SNRSensorManagerUpdateMotion");
    return NSString::stringWithFormat("%@=%d", names, static_cast<int32_t>(mode));
}

void SNRSensorManager::setSensorUpdateMode(uint32_t mode)
{
    uint32_t old = m_sensorUpdateMode;
    // Stored before start runs, so that start sees the new mode. Setting the same mode again
    // neither restarts a sensor nor tells the delegate.
    m_sensorUpdateMode = mode;
    if (mode == old)
        return;
    if (mode != 0)
        start();
    else if (old != 0)
        stop();
    // Sent after start or stop, so a status change reaches the delegate before the mode change
    // that caused it. It is sent even if start failed.
    if (auto delegate = m_delegate.lock())
        delegate->didChangeSensorUpdateModeFromModeMotionIncludesHeading(mode, old, motionUpdateIncludesHeading());
}

void SNRSensorManager::setShouldUpdate(uint32_t bit, bool on)
{
    // Changes the one bit and leaves the others alone: switching bit 2 on in mode 1 gives 3, and
    // switching it off again gives 1.
    uint32_t mode = on ? (m_sensorUpdateMode | bit) : (m_sensorUpdateMode & ~bit);
    if (mode != m_sensorUpdateMode)
        setSensorUpdateMode(mode);
}

void SNRSensorManager::setUseCompassAsBaseline(bool use)
{
    int32_t frame = use ? 8 : 2;
    if (frame == m_motionRefrenceFrame)
        return;
    // Only the stored frame changes here. Motion updates already running keep their old frame
    // until startMotion runs again.
    m_motionRefrenceFrame = frame;
    // Old and new mode are equal on purpose of the call: the news is in the last argument, whether
    // motion now includes the heading.
    if (auto delegate = m_delegate.lock())
        delegate->didChangeSensorUpdateModeFromModeMotionIncludesHeading(m_sensorUpdateMode, m_sensorUpdateMode, use);
}

bool SNRSensorManager::startForLocationBasedPoiAR()
{
    setSensorUpdateMode(SNRSensorManagerUpdateLocation | SNRSensorManagerUpdateHeading | SNRSensorManagerUpdateMotion);
    setMotionRefrenceFrame(8);
    // Needed although the mode change may have started everything already: an unchanged mode
    // starts nothing, and motion has to be started again to pick up the frame set just above. It
    // also supplies the result.
    return start();
}

void SNRSensorManager::scheduleAuthorizationRetry()
{
    // One pending retry at a time: a second start while undetermined does not begin a second chain.
    if (m_retryPending)
        return;
    m_retryPending = true;
    Weak<SNRSensorManager> weak = self<SNRSensorManager>();
    performSelectorAfterDelay(
        self<SNRSensorManager>(), retrySelector,
        [weak]() {
            if (auto self = weak.lock()) {
                // Cleared before the dispatch, which may schedule the next round. With the flag
                // still set that request would be ignored and the chain would end.
                self->m_retryPending = false;
                self->dispatchWhileWaitingForLocationAuthorization();
            }
        },
        0.2);
}

bool SNRSensorManager::start()
{
    // Kept so that the delegate hears only of a net change, however often the status is set on the
    // way.
    int32_t before = m_status;
    bool result = true;
    auto attitude = deviceAttitude();
    attitude->setAuthorizationStatusFromCLLocationManager();
    // The sensors are still started below. The retry checks again after 0.2 seconds and repeats
    // start once the user has answered.
    if (attitude->locationAuthorizationStatus() == kCLAuthorizationStatusNotDetermined)
        scheduleAuthorizationRetry();

    // Each of the three blocks brings one sensor in line with the mode: wanted ones are started,
    // even if already running, and unwanted ones are stopped if they run.
    if (shouldUpdateLocation()) {
        if (!startLocation()) {
            // Authorization 1 is reported as restricted and 2 as denied; any other value counts as
            // a plain failure. A heading or motion failure further down overwrites this with
            // failed.
            int32_t authorization = attitude->locationAuthorizationStatus();
            m_status = authorization == 1 ? SNRSensorStatusRestricted
                : authorization == 2      ? SNRSensorStatusDenied
                                          : SNRSensorStatusFailed;
            result = false;
        }
    } else if (m_isUpdatingLocation) {
        stopLocation();
    }
    if (shouldUpdateHeading()) {
        if (!startHeading()) {
            m_status = SNRSensorStatusFailed;
            result = false;
        }
    } else if (m_isUpdatingHeading) {
        stopHeading();
    }
    if (shouldUpdateMotion()) {
        if (!startMotion()) {
            m_status = SNRSensorStatusFailed;
            result = false;
        }
    } else if (isUpdatingMotion()) {
        stopMotion();
    }
    // Running means that every wanted sensor started. If one fails the others stay on, but the
    // result is false and the status names the failure.
    if (result)
        m_status = SNRSensorStatusRunning;
    if (m_status != before) {
        if (auto delegate = m_delegate.lock())
            delegate->didChangeStatus(m_status);
    }
    return result;
}

void SNRSensorManager::stop()
{
    // Left pending, the retry could call start within 0.2 seconds and undo the stop.
    if (m_retryPending) {
        cancelPreviousPerformRequestsWithTargetSelector(self<SNRSensorManager>(), retrySelector);
        m_retryPending = false;
    }
    if (m_isUpdatingLocation)
        stopLocation();
    if (m_isUpdatingHeading)
        stopHeading();
    if (isUpdatingMotion())
        stopMotion();
    // Relies on the numeric order of the status constants. Denied and whatever is ordered before
    // it survive a stop unreported, so the reason for a refusal is not lost; later ones become
    // stopped.
    if (m_status > SNRSensorStatusDenied) {
        m_status = SNRSensorStatusStopped;
        if (auto delegate = m_delegate.lock())
            delegate->didChangeStatus(SNRSensorStatusStopped);
    }
}

// Fails only for want of a GPS. True means that updates were requested, not that the user allows
// them; a refusal arrives through the callbacks.
bool SNRSensorManager::startLocation()
{
    if (!deviceProperties()->hasGPSSensor()) {
        NSLog("startLocation: hasGPSSensor == NO");
        return false;
    }
    locationManager()->startUpdatingLocation();
    // Counts from the latest start, so calling start again while running also sets it back to 0.
    m_numberOfLocationUpdates = 0;
    m_isUpdatingLocation = true;
    return true;
}

void SNRSensorManager::stopLocation()
{
    // Uses the member and not locationManager(), which would create a manager merely to stop it.
    if (m_locationManager)
        m_locationManager->stopUpdatingLocation();
    m_isUpdatingLocation = false;
}

// Without a compass nothing is started and the flag stays as it was; start turns the false into a
// failed status.
bool SNRSensorManager::startHeading()
{
    if (!deviceProperties()->hasCompass()) {
        NSLog("startHeading: hasCompass == NO");
        return false;
    }
    locationManager()->startUpdatingHeading();
    m_isUpdatingHeading = true;
    return true;
}

void SNRSensorManager::stopHeading()
{
    if (m_locationManager)
        m_locationManager->stopUpdatingHeading();
    m_isUpdatingHeading = false;
}

bool SNRSensorManager::startMotion()
{
    if (!deviceProperties()->hasGyroscope()) {
        NSLog("startMotion: hasGyroscope == NO");
        return false;
    }
    motionManager()->startDeviceMotionUpdatesUsingReferenceFrame(
        static_cast<CMAttitudeReferenceFrame>(m_motionRefrenceFrame));
    // start may run while motion is already on. Without this the old repeating timer would go on
    // firing beside the new one.
    if (m_motionTimer)
        m_motionTimer->invalidate();
    m_motionTimer
        = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(static_cast<double>(motionProcessRate()),
            self<SNRSensorManager>(), &SNRSensorManager::motionUpdate, Value(), true);
    return true;
}

// Each member is tested first, so this may be called with no motion running, as resetForTesting
// does.
void SNRSensorManager::stopMotion()
{
    if (m_motionManager)
        m_motionManager->stopDeviceMotionUpdates();
    if (m_motionTimer)
        m_motionTimer->invalidate();
    m_motionTimer = nullptr;
}

void SNRSensorManager::motionUpdate(const Ref<NSTimer>&)
{
    // Freezing leaves the timer and the sensor running and drops the samples, so the attitude
    // keeps its last motion and thawing needs no restart.
    if (m_freezeMotion)
        return;
    // Empty until the motion manager has its first sample; such a tick is skipped.
    if (auto motion = motionManager()->deviceMotion())
        deviceAttitude()->setMotionFromCMMotion(motion);
}

// One round of the wait for the user's decision. It ends without a start if location is no longer
// wanted, goes round again while the stored authorization is undetermined, and calls start once
// that has changed.
void SNRSensorManager::dispatchWhileWaitingForLocationAuthorization()
{
    if (!shouldUpdateLocation())
        return;
    if (deviceAttitude()->locationAuthorizationStatus() == kCLAuthorizationStatusNotDetermined)
        scheduleAuthorizationRetry();
    else
        start();
}

void SNRSensorManager::didResume()
{
    // The manager does not touch its sensors here; whoever sets the event decides what resuming
    // means. willSuspend works the same way.
    if (m_didResumeEvent)
        m_didResumeEvent();
}

void SNRSensorManager::willSuspend()
{
    if (m_willSuspendEvent)
        m_willSuspendEvent();
}

void SNRSensorManager::locationManagerDidUpdateToLocationFromLocation(
    const Ref<CLLocationManager>&, const Ref<CLLocation>& newLocation, const Ref<CLLocation>&)
{
    // Keeps the manager alive to the end of the callback, even if code reached through the
    // attitude releases the last outside reference. The other location manager callbacks do the
    // same.
    Ref<SNRSensorManager> protectedThis = self<SNRSensorManager>();
    deviceAttitude()->setLocationFromCLLocation(newLocation);
    ++m_numberOfLocationUpdates;
}

void SNRSensorManager::locationManagerDidUpdateHeading(const Ref<CLLocationManager>&, const Ref<CLHeading>& heading)
{
    Ref<SNRSensorManager> protectedThis = self<SNRSensorManager>();
    // A negative true heading marks an invalid reading, and a missing heading counts as one too.
    // One valid reading clears the whole run.
    if (heading && heading->trueHeading() >= 0)
        m_invalidHeadings = 0;
    else
        ++m_invalidHeadings;
    // Up to 19 invalid headings in a row are tolerated. The 20th switches calibration off and
    // reports the error once; further ones change nothing. The next valid heading switches it on
    // again without telling the delegate.
    bool enabled = m_invalidHeadings < 20;
    if (enabled != m_isCompassCalibrationEnabled) {
        m_isCompassCalibrationEnabled = enabled;
        if (!enabled) {
            if (auto delegate = m_delegate.lock())
                delegate->didReceiveErrorCode(16770);
        }
    }
    // Passed on whether valid or not; the count above affects only the calibration flag.
    deviceAttitude()->setHeadingFromCLHeading(heading);
}

void SNRSensorManager::locationManagerDidFailWithError(const Ref<CLLocationManager>&, const Ref<NSError>& error)
{
    Ref<SNRSensorManager> protectedThis = self<SNRSensorManager>();
    // Done before the delegate hears of the error, so it does not find the outdated location still
    // in place. A missing error object is reported as code 0.
    deviceAttitude()->removeLocationBecauseOfError();
    if (auto delegate = m_delegate.lock())
        delegate->didReceiveErrorCode(error ? error->code() : 0);
}

void SNRSensorManager::locationManagerDidChangeAuthorizationStatus(
    const Ref<CLLocationManager>&, CLAuthorizationStatus status)
{
    Ref<SNRSensorManager> protectedThis = self<SNRSensorManager>();
    // Refreshes the status that the retry reads, which is how its waiting comes to an end.
    deviceAttitude()->setAuthorizationStatusFromCLLocationManager();
    // Only a refusal changes the sensor status here, and without a didChangeStatus call. A grant
    // leaves it alone until start runs again.
    if (status == kCLAuthorizationStatusRestricted)
        m_status = SNRSensorStatusRestricted;
    else if (status == kCLAuthorizationStatusDenied)
        m_status = SNRSensorStatusDenied;
    if (auto delegate = m_delegate.lock())
        delegate->didChangeAuthorizationStatus(status);
}

// Initial great-circle bearing in degrees, clockwise from north: from (0, 0) to latitude 0,
// longitude 1 it is 90. A missing location counts as (0, 0).
double SNRSensorManager::bearingTowardsLocationTo(const Ref<CLLocation>& from, const Ref<CLLocation>& to)
{
    CLLocationCoordinate2D a = from ? from->coordinate() : CLLocationCoordinate2D {};
    CLLocationCoordinate2D b = to ? to->coordinate() : CLLocationCoordinate2D {};
    double phi1 = SNRDegreesToRadians(a.latitude), phi2 = SNRDegreesToRadians(b.latitude);
    double deltaLambda = SNRDegreesToRadians(b.longitude) - SNRDegreesToRadians(a.longitude);
    double theta = std::atan2(std::sin(deltaLambda) * std::cos(phi2),
        std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(deltaLambda));
    // Lifts the negative half of the atan2 range: -90 becomes 270, while 90 becomes 450 and is
    // brought back to 90. Due north stays at 360, because only values above a full turn are
    // reduced.
    theta += 2 * SNRPi;
    if (theta > 2 * SNRPi)
        theta -= 2 * SNRPi;
    return SNRRadiansToDegrees(theta);
}

// Codes 0 to 3 are the location framework's own, as locationManagerDidFailWithError forwards them.
// Codes without a case, such as the 16770 sent for repeated invalid headings, show the
// unknown-error text.
void SNRSensorManager::showDefaultErrorMessage(int32_t code)
{
    const char* key = "SNR_ERROR_UNKNOWN";
    switch (code) {
    case 0:
        key = "SNR_ERROR_LOCATION_UNKNOWN";
        break;
    case 1:
        key = "SNR_ERROR_DENIED";
        break;
    case 2:
        key = "SNR_ERROR_NETWORK";
        break;
    case 3:
        key = "SNR_ERROR_HEADING_FAILURE";
        break;
    case 10024:
        key = "SNR_ERROR_RESTRICTED";
        break;
    default:
        break;
    }
    auto bundle = NSBundle::mainBundle();
    // Looks the texts up in the main bundle's SkySensorKit table, so the host app has to supply
    // the translations.
    auto text = [&](const char* k) { return bundle->localizedStringForKey(k, "", "SkySensorKit"); };
    auto alert = UIAlertView::initWithTitle(text("SNR_ERROR"), text(key), nullptr, {}, text("SNR_OKAY"), {});
    alert->show();
}
