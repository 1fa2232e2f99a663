/*
 * Couples the sensor manager to the registered AR objects through one shared controller. A
 * location fix enters at didUpdateLocation, which re-places the objects and marks the list
 * unsorted; the next timer tick sorts it and refreshes their content. The timer runs separately
 * from the sensors, so it can be paused for the background while the started state is kept. The
 * clip limits live at file level and are mirrored into SLKPoi, which does the actual clipping.
 */
#include "ar/SLKController.h"

#include "ar/SLKPoi.h"
#include "ar/SNRDeviceAttitude.h"
#include "ar/SNRDeviceProperties.h"
#include "ar/SNRSensorManager.h"
#include "foundation/LivesUntilExit.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSTimer.h"
#include "location/CLLocationManager.h"
#include "uikit/UIAlertView.h"

#include <algorithm>
#include <mutex>

namespace {

// Guards only the shared slot below, not the state of the controller in it.
std::mutex s_sharedControllerLock;
LivesUntilExit<Ref<SLKController>> s_sharedController;
float s_nearLimit = 10;
float s_farLimit = 10000000;

} // namespace

Ref<SLKController> SLKController::sharedARController()
{
    std::lock_guard lock(s_sharedControllerLock);
    // Set-up runs with the lock held and the mutex is not recursive, so nothing called in this
    // block may call sharedARController() again.
    if (!*s_sharedController) {
        *s_sharedController = make<SLKController>();
        (*s_sharedController)->setDefaultConfig();
        // The strings bundle is chosen once, here: an app that ships its own SkyLensKit.strings
        // overrides the kit's texts.
        auto main = NSBundle::mainBundle();
        (*s_sharedController)->m_stringBundle
            = main->pathForResource("SkyLensKit", "strings") ? main : frameworkBundle();
    }
    return *s_sharedController;
}

void SLKController::resetForTesting()
{
    // Moved out under the lock but stopped and released after it, so that teardown may itself take
    // the lock.
    Ref<SLKController> old;
    {
        std::lock_guard lock(s_sharedControllerLock);
        old = std::move(*s_sharedController);
    }
    if (old) {
        old->stopObjectUpdate();
        // Drops a delayed startObjectUpdate left by resumeFromBackground, which could otherwise
        // restart the timer just stopped.
        cancelPreviousPerformRequestsWithTarget(old);
    }
    s_nearLimit = 10;
    s_farLimit = 10000000;
    SLKPoi::setClipDistancesAndFar(s_nearLimit, s_farLimit);
}

Ref<NSBundle> SLKController::frameworkBundle()
{
    // Looked up on every call (not kept) so that tests can swap the main bundle.
    auto main = NSBundle::mainBundle();
    // Falls back to the main bundle both when the resource bundle is absent and when it cannot be
    // opened.
    if (auto path = main->pathForResource("SkyLensKitResources", "bundle")) {
        if (auto bundle = NSBundle::bundleWithPath(*path))
            return bundle;
    }
    return main;
}

bool SLKController::deviceSupportsAR(bool showAlerts)
{
    // Asking creates the shared controller if there is none yet.
    auto controller = sharedARController();
    int32_t availability = controller->availability();
    if (showAlerts) {
        switch (availability) {
        case SLKAvailabilityUnavailable:
            showAlertWithMessageAndDismissButton(controller->localized("SNR_STATUS_UNAVAILABLE"),
                controller->localized("SNR_STATUS_UNAVAILABLE_MSG"), controller->localized("SNR_OK"));
            break;
        case SLKAvailabilityRestricted:
            showAlertWithMessageAndDismissButton(controller->localized("SNR_STATUS_RESTRICTED"),
                controller->localized(""), controller->localized("SNR_OK"));
            break;
        case SLKAvailabilityDenied:
            showAlertWithMessageAndDismissButton(controller->localized("SNR_STATUS_DENIED"),
                controller->localized("SNR_STATUS_DENIED_MSG"), controller->localized("SNR_OK"));
            break;
        // Available and not determined raise no alert. Not determined still returns false below,
        // although start() accepts it.
        default:
            break;
        }
    }
    return availability == SLKAvailabilityAvailable;
}

void SLKController::showAlertWithMessageAndDismissButton(
    const std::string& title, const std::string& message, const std::string& button)
{
    UIAlertView::initWithTitle(title, message, nullptr, {}, button, {})->show();
}

std::string SLKController::localized(const std::string& key) const
{
    // Only sharedARController() sets m_stringBundle; a controller made another way looks its
    // bundle up here.
    auto bundle = m_stringBundle ? m_stringBundle : frameworkBundle();
    return bundle->localizedStringForKey(key, "", "SkyLensKit");
}

void SLKController::setDefaultConfig()
{
    clipObjectsNearerThanFartherThan(10, 10000000);
}

void SLKController::clipObjectsNearerThanFartherThan(float nearLimit, float farLimit)
{
    // Both copies must change together: the getters read these, while SLKPoi compares against its
    // own. A registered SLKPoi keeps its clipped state until its next updateLocation. The limits
    // themselves are not clipped: with 10 as the near limit, 9.5 is clipped and 10 is shown.
    s_nearLimit = nearLimit;
    s_farLimit = farLimit;
    SLKPoi::setClipDistancesAndFar(nearLimit, farLimit);
}

float SLKController::clipObjectsNearLimit()
{
    return s_nearLimit;
}

float SLKController::clipObjectsFarLimit()
{
    return s_farLimit;
}

void SLKController::addObject(const Ref<SLKObjectDelegate>& object)
{
    if (!object)
        return;
    // There is no duplicate check, so an object added twice is updated twice per tick. For an
    // SLKPoi the hook that follows computes the distance that the next sort reads.
    m_arObjects.push_back(object);
    object->addedToARController();
    m_objectsNeedSorting = true;
}

void SLKController::addObjects(const std::vector<Ref<SLKObjectDelegate>>& objects)
{
    // Two passes, so that the whole batch is already registered when the first hook runs.
    for (auto& object : objects) {
        if (object)
            m_arObjects.push_back(object);
    }
    for (auto& object : objects) {
        if (object)
            object->addedToARController();
    }
    m_objectsNeedSorting = true;
}

void SLKController::removeObject(const Ref<SLKObjectDelegate>& object)
{
    if (!object)
        return;
    // The hook runs while the object is still listed, and runs even if it was never added.
    object->removedFromARController();
    // Erases every match, so an object added twice goes completely. The remaining order is
    // unchanged and needs no new sort.
    std::erase_if(
        m_arObjects, [&](const Ref<SLKObjectDelegate>& o) { return o == object || o->isEqual(object.get()); });
}

void SLKController::clearObjects()
{
    // A hook may change the list, which would invalidate iterators into it; the copy also keeps
    // the objects alive during the loop.
    auto copy = m_arObjects;
    for (auto& object : copy)
        object->removedFromARController();
    m_arObjects.clear();
}

void SLKController::sortMarkersByDistance()
{
    auto sorted = m_arObjects;
    // Stable, so that equal distances keep their order and do not swap from sort to sort: A at 50,
    // B at 20, C at 50 gives B, A, C. Without a device location each SLKPoi reports 0 and the
    // order stays as it was.
    std::stable_sort(
        sorted.begin(), sorted.end(), [](const Ref<SLKObjectDelegate>& a, const Ref<SLKObjectDelegate>& b) {
            return a->distanceToUser() < b->distanceToUser();
        });
    m_arObjects.clear();
    m_arObjects = std::move(sorted);
}

void SLKController::updateAfterLocationChange()
{
    auto copy = m_arObjects;
    for (auto& object : copy)
        object->updateLocation();
    // Sorting waits for the next tick, so several fixes between two ticks cost one sort.
    m_objectsNeedSorting = true;
}

int32_t SLKController::availability() const
{
    // Device support is checked before permission, so an unsupported device reports unavailable
    // whatever the user has authorized.
    auto manager = SNRSensorManager::sharedSensorManager();
    auto properties = manager ? manager->deviceProperties() : nullptr;
    if (!properties || !properties->supportsLocationAR())
        return SLKAvailabilityUnavailable;
    switch (CLLocationManager::authorizationStatus()) {
    case kCLAuthorizationStatusRestricted:
        return SLKAvailabilityRestricted;
    case kCLAuthorizationStatusDenied:
        return SLKAvailabilityDenied;
    case kCLAuthorizationStatusAuthorized:
        return SLKAvailabilityAvailable;
    default:
        return SLKAvailabilityNotDetermined;
    }
}

void SLKController::start()
{
    if (m_started)
        return;
    // Not determined is let through. On an early return m_started stays false, so a later call can
    // try again.
    int32_t available = availability();
    if (available != SLKAvailabilityNotDetermined && available != SLKAvailabilityAvailable)
        return;
    // Needs no null check, because availability() reports unavailable without a manager and
    // start() has then already returned.
    auto manager = SNRSensorManager::sharedSensorManager();
    // Set before the sensors start, so that their first callbacks find a receiver.
    manager->setDelegate(Weak<SNRSensorDelegate>(self<SLKController>()));
    manager->startForLocationBasedPoiAR();
    startObjectUpdate();
    m_started = true;
}

void SLKController::stop()
{
    if (!m_started)
        return;
    SNRSensorManager::sharedSensorManager()->stop();
    stopObjectUpdate();
    m_started = false;
}

void SLKController::startObjectUpdate()
{
    // A second live timer would update the objects at twice the rate.
    if (m_updateTimer)
        m_updateTimer->invalidate();
    m_updateTimer = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
        static_cast<double>(1.0f / 30.0f), self<SLKController>(), &SLKController::updateObjects, Value(), true);
}

void SLKController::stopObjectUpdate()
{
    if (isUpdatingObjects())
        m_updateTimer->invalidate();
    m_updateTimer = nullptr;
}

bool SLKController::isUpdatingObjects() const
{
    // A timer that is held but already invalidated counts as not updating.
    return m_updateTimer && m_updateTimer->isValid();
}

void SLKController::updateObjects(const Ref<NSTimer>&)
{
    if (m_objectsNeedSorting) {
        // Cleared before sorting, so that a request made during the sort survives to the next
        // tick.
        m_objectsNeedSorting = false;
        sortMarkersByDistance();
    }
    auto copy = m_arObjects;
    for (auto& object : copy)
        object->updateContent();
}

void SLKController::suspendToBackground()
{
    // Must be read before the timer stops, or it would always record false. m_started is left as
    // it is.
    m_shouldUpdateObjects = isUpdatingObjects();
    stopObjectUpdate();
    freeMemory();
}

void SLKController::resumeFromBackground()
{
    // Goes straight to the delegate, so the null location does not re-place the objects; the
    // delegate must accept null.
    if (auto delegate = m_sensorDelegate.lock())
        delegate->didUpdateLocation(nullptr);
    if (m_shouldUpdateObjects) {
        // The weak capture keeps the delayed block itself from prolonging the controller's life.
        Weak<SLKController> weak = self<SLKController>();
        performSelectorAfterDelay(
            self<SLKController>(), "startObjectUpdate",
            [weak]() {
                if (auto self = weak.lock())
                    self->startObjectUpdate();
            },
            0.5);
    }
    // Locked afresh, since the first callback may have replaced or released the delegate. The
    // permission may have changed while the app was in the background.
    if (auto delegate = m_sensorDelegate.lock())
        delegate->didChangeAuthorizationStatus(CLLocationManager::authorizationStatus());
}

bool SLKController::isFrozen() const
{
    NSLog("SLKController:isFrozen is deprecated, use SLKViewController:isPaused");
    return false;
}

void SLKController::setFrozen(bool)
{
    // The argument is ignored, and isFrozen() returns false whatever was set.
    NSLog("SLKController:setFrozen is deprecated, use SLKViewController:setPaused");
}

void SLKController::didChangeStatus(int32_t status)
{
    // Locking holds the delegate for the length of the call; with no delegate left the callback is
    // dropped. The other forwarders work the same way.
    if (auto delegate = m_sensorDelegate.lock())
        delegate->didChangeStatus(status);
}

void SLKController::didReceiveErrorCode(int32_t code)
{
    // This code also raises an alert, and is still forwarded like any other.
    if (code == 16770) {
        showAlertWithMessageAndDismissButton(localized("SNR_ERROR_COMPASS_CALIBRATION_DISABLED"),
            localized("SNR_ERROR_COMPASS_CALIBRATION_DISABLED_MSG"), localized("SNR_OK"));
    }
    if (auto delegate = m_sensorDelegate.lock())
        delegate->didReceiveErrorCode(code);
}

void SLKController::didChangeSensorUpdateModeFromModeMotionIncludesHeading(
    uint32_t newMode, uint32_t oldMode, bool motionIncludesHeading)
{
    if (auto delegate = m_sensorDelegate.lock())
        delegate->didChangeSensorUpdateModeFromModeMotionIncludesHeading(newMode, oldMode, motionIncludesHeading);
}

void SLKController::didUpdateLocation(const Ref<CLLocation>& location)
{
    // An object or the delegate may drop the last outside reference to the controller during these
    // calls, and m_sensorDelegate is still read afterwards.
    Ref<SLKController> protectedThis = self<SLKController>();
    // Runs first, so that the delegate sees distances for the new fix, though the list may not be
    // re-sorted yet. SLKPoi takes the device's place from the sensor manager's attitude, not from
    // the argument here.
    updateAfterLocationChange();
    if (auto delegate = m_sensorDelegate.lock())
        delegate->didUpdateLocation(location);
}

void SLKController::didUpdateHeading(const Ref<CLHeading>& heading)
{
    if (auto delegate = m_sensorDelegate.lock())
        delegate->didUpdateHeading(heading);
}

void SLKController::didChangeSignalQuality(int32_t quality)
{
    if (auto delegate = m_sensorDelegate.lock())
        delegate->didChangeSignalQuality(quality);
}

void SLKController::didChangeDeviceOrientation(int32_t orientation)
{
    if (auto delegate = m_sensorDelegate.lock())
        delegate->didChangeDeviceOrientation(orientation);
}

void SLKController::didChangeAuthorizationStatus(int32_t status)
{
    if (auto delegate = m_sensorDelegate.lock())
        delegate->didChangeAuthorizationStatus(status);
}
