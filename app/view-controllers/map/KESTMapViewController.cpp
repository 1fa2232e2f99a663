// The map screen's construction, life cycle, settings changes, the map's own moves and the user's location.

#include "app/view-controllers/map/KESTMapViewController.h"

#include "app/core/KESTPlane.h"
#include "app/core/KESTSettingsManager.h"
#include "app/core/KESTVolcanoManager.h"
#include "app/view-controllers/map-markers/KESTPlaneAnnotationView.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "app/view-controllers/map/KESTMapViewControllerInternal.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "foundation/NSNotification.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSOperationQueue.h"
#include "location/CLLocationManager.h"
#include "uikit/UIAlertView.h"
#include "uikit/UIApplication.h"

// Builds the map screen, connects it to notifications and shared managers, and takes it down
// again. The factory runs initMapScreen after construction; viewDidLoad then registers the
// observers and picks the starting region, from the home bookmark if set and otherwise from the
// device's location. Changes of settings, zoom and map position arrive as calls that redraw
// markers, start or stop their movement, or ask the live feed for a poll. The observers registered
// on loading stay until cleanup removes them.
VX_REGISTER_CLASS(KESTMapViewController);

KESTMapViewController::KESTMapViewController(Passkey key)
    : KESTBaseCustomViewController(key)
{
}

KESTMapViewController::~KESTMapViewController() = default;

Ref<KESTMapViewController> KESTMapViewController::initWithNibNameBundle(
    const std::string& nibName, const Ref<NSBundle>& bundle)
{
    return makeMapScreen<KESTMapViewController>(nibName, bundle);
}

// Kept apart from the constructor because protectedSelf(), and the weak references made from it,
// need an object that a Ref already owns.
void KESTMapViewController::initMapScreen()
{
    m_selection.setSelectedMarker(nullptr);
    m_bottomToolbar = nullptr;
    auto self = protectedSelf();
    m_banner.make(Weak<KESTMapLabelDelegate>(std::static_pointer_cast<KESTMapLabelDelegate>(self)));
    // The marker views ask the map screen that exists now whether labels are drawn.
    Weak<KESTMapViewController> weak = self;
    // The query holds the screen weakly: once the screen has gone the lock fails and the answer is
    // false, so the stored function never reaches a dead object.
    KESTPlaneAnnotationView::setZoomThresholdQuery([weak] {
        auto screen = weak.lock();
        return screen && screen->mapWithinZoomThreshold();
    });
    KESTLiveDataManager::sharedInstance()->setDelegate(std::static_pointer_cast<KESTLiveDataManagerDelegate>(self));
}

Ref<KESTMapController> KESTMapViewController::mapController()
{
    return KESTMapController::sharedInstance();
}

// MARK: Life cycle

void KESTMapViewController::viewDidLoad()
{
    KESTBaseCustomViewController::viewDidLoad();

    auto center = NSNotificationCenter::defaultCenter();
    auto mainQueue = NSOperationQueue::mainQueue();
    // The notification centre keeps each block until its token is removed. A strong reference in a
    // block would keep the screen alive just as long, so each one locks the weak reference when it
    // runs. The main queue makes the blocks run on the main thread, whichever thread posts.
    Weak<KESTMapViewController> weak = protectedSelf();
    m_liveDataUpdateNotifier = center->addObserverForName(
        std::string(KESTLiveDataUpdatedNotification), nullptr, mainQueue, [weak](const Ref<NSNotification>& note) {
            if (auto screen = weak.lock())
                screen->handleLiveDataUpdate(note);
        });
    // Through an outage no update comes: each failed poll tells the banner how old the planes are.
    m_pollFailedNotifier = center->addObserverForName(
        std::string(KESTLiveDataPollFailedNotification), nullptr, mainQueue, [weak](const Ref<NSNotification>&) {
            if (auto screen = weak.lock())
                screen->showLivePlaneCount();
        });
    m_settingUpdateNotifier = center->addObserverForName(std::string("com.kestravon.volantrix.setting.updated"),
        nullptr, mainQueue, [weak](const Ref<NSNotification>& note) {
            if (auto screen = weak.lock())
                screen->handleSettingsUpdate(note);
        });
    m_zoomThresholdUpdateNotifier = center->addObserverForName(
        std::string(KESTMapThresholdTriggerNotification), nullptr, mainQueue, [weak](const Ref<NSNotification>& note) {
            if (auto screen = weak.lock())
                screen->handleZoomThresholdUpdate(note);
        });

    auto settings = KESTSettingsManager::sharedInstance();
    mapController()->setMapType(settings->mapType());
    // The two flags are opposites: with screenSleep false the idle timer is disabled and the
    // display stays on.
    if (auto application = UIApplication::sharedApplication())
        application->setIdleTimerDisabled(!settings->screenSleep());

    // A home bookmark wins over the device's location: this branch returns before any location
    // manager is made, and before either alert about location services.
    if (settings->isHomeSet()) {
        KESTCoordinateRegion home = settings->getRegionForHomeBookmarkLocation();
        mapController()->setMapRegion(MKCoordinateRegionMake({ home.centerLatitude, home.centerLongitude },
            MKCoordinateSpanMake(home.latitudeSpan, home.longitudeSpan)));
        return;
    }
    if (CLLocationManager::locationServicesEnabled()) {
        // Made once and kept in the member, so a second load of the view reuses it.
        if (!m_locationManager)
            m_locationManager = CLLocationManager::init();
        m_locationManager->setDelegate(std::static_pointer_cast<CLLocationManagerDelegate>(protectedSelf()));
        // Coarse accuracy is enough here: the fix only centres a region 1.5 degrees across,
        // roughly 165 kilometres from north to south.
        m_locationManager->setDesiredAccuracy(kCLLocationAccuracyThreeKilometers);
        m_locationManager->startUpdatingLocation();
    } else if (settings->hasShownIntroView()) {
        showLocationAlert();
    }
    CLAuthorizationStatus status = CLLocationManager::authorizationStatus();
    // An undetermined status is no refusal, since the user has not answered yet, so it raises no
    // alert. Nor is one raised before the tour has been shown.
    if (status != kCLAuthorizationStatusAuthorized && status != kCLAuthorizationStatusNotDetermined
        && settings->hasShownIntroView())
        showLocationAlert();
}

void KESTMapViewController::showLocationAlert()
{
    auto alert = UIAlertView::initWithTitle(NSLocalizedString("Alert"),
        NSLocalizedString("Please enable location services or set a bookmark as a home location"), nullptr, {},
        NSLocalizedString("OK"), {});
    alert->show();
}

void KESTMapViewController::viewWillAppear(bool animated)
{
    KESTBaseCustomViewController::viewWillAppear(animated);
    setMapIsVisible(true);
    updateUI();
    // Shown without animation, so the bars are not seen sliding in each time the screen appears.
    setToolbarsVisibleAnimated(true, false);
    if (!KESTSettingsManager::sharedInstance()->hasShownIntroView()) {
        // Without the tour the map still works; the next appearance tries again.
        try {
            showIntroView();
        } catch (...) {
            NSLog("NEGATIVE");
        }
    }
}

void KESTMapViewController::viewDidAppear(bool animated)
{
    KESTBaseCustomViewController::viewDidAppear(animated);
    KESTVolcanoManager::sharedInstance()->checkforOverlay();
}

void KESTMapViewController::viewWillDisappear(bool animated)
{
    KESTBaseCustomViewController::viewWillDisappear(animated);
    setMapIsVisible(false);
}

void KESTMapViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation orientation)
{
    KESTBaseCustomViewController::didRotateFromInterfaceOrientation(orientation);
    // A turn changes the visible area, so which markers show is worked out again.
    updateAnnotationVisibility();
    // The turn has moved the toolbar and any bar popover above it: the banner stands again
    // between them.
    positionMapWarningLabel();
    standMarkerPopoverBesideItsMarker();
}

void KESTMapViewController::viewDidLayoutSubviews()
{
    KESTBaseCustomViewController::viewDidLayoutSubviews();
    // Runs on each layout pass, not only after a turn, so the map's idea of the covered edges
    // follows the view's current size.
    showMapWhatTheBarsCover();
}

void KESTMapViewController::cleanup()
{
    auto center = NSNotificationCenter::defaultCenter();
    // The list holds pointers to the members, so the assignment below clears the fields themselves
    // and a second cleanup finds nothing to remove. It includes the two protected tokens, which
    // viewDidLoad here leaves unset; null ones are skipped.
    for (auto* token : { &m_liveDataUpdateNotifier, &m_pollFailedNotifier, &m_flightPathUpdateNotifier,
             &m_settingUpdateNotifier, &m_volcanoUpdateNotifier, &m_zoomThresholdUpdateNotifier }) {
        if (*token)
            center->removeObserver(*token);
        *token = nullptr;
    }
    stopPlaneUpdateTimer();
    keepStaleCountCurrent(std::nullopt);
    // A bar's popover goes with the screen whose button opened it, rather than stay over the next.
    m_barPopover.dismiss();
    // A marker popover still showing goes with the screen, and its plane's detail screen is
    // cleaned up as when the user dismisses it.
    if (auto popover = m_markerPopover.popover()) {
        // UIKit does not tell the delegate about a dismissal made in code, so the delegate method
        // is called by hand next. The local reference keeps the popover alive through both calls.
        popover->dismissPopoverAnimated(false);
        popoverControllerDidDismissPopover(popover);
    }
}

// MARK: Settings and map movement

void KESTMapViewController::handleSettingsUpdate(const Ref<NSNotification>& note)
{
    // The note carries the setting's name under "settingKey" and its value under "newValue". A
    // name with no branch below changes nothing on this screen.
    Value info = note ? note->userInfo() : Value();
    std::string key = info["settingKey"].stringValue();
    Value newValue = info["newValue"];
    auto facade = mapController();
    if (key == "kShowFlightPaths") {
        // Takes effect at once in both directions: switching on refreshes the selected plane's
        // path, if there is one, and switching off removes the path on show.
        if (newValue.boolValue()) {
            if (auto plane = m_selection.selectedPlane())
                plane->updateFlightPath();
        } else {
            destroyActiveFlightPath();
        }
    } else if (key == "kScreenSleep") {
        if (auto application = UIApplication::sharedApplication())
            application->setIdleTimerDisabled(!newValue.boolValue());
    } else if (key == "kFAAData") {
        KESTLiveDataManager::sharedInstance()->performFullPoll();
    } else if (key == "kMapType") {
        facade->setMapType(newValue.intValue());
    } else if (key == "kShowAirports") {
        updateAnnotationVisibility();
    } else if (key == "kPlaneLabelContent" || key == "kShowPlaneLabels") {
        // Labels are drawn only within the zoom threshold, so outside it a redraw would change
        // nothing. The colour branch below has no such test because it applies at any zoom.
        if (mapWithinZoomThreshold())
            redrawVisibleMarkers();
    } else if (key == "kPlaneColour") {
        redrawVisibleMarkers();
    }
}

void KESTMapViewController::handleZoomThresholdUpdate(const Ref<NSNotification>& note)
{
    // A missing note counts as outside the threshold, which stops the movement.
    bool within = note ? note->userInfo()["withinThreshold"].boolValue() : false;
    // The display link doubles as the running flag. If "within" arrives twice, the second finds
    // the link and starts no other; only the redraw below is repeated.
    if (within && !m_motion.displayLink())
        startPlaneUpdateTimer();
    else if (!within && m_motion.displayLink())
        stopPlaneUpdateTimer();
    redrawVisibleMarkers();
}

void KESTMapViewController::mapWillMove()
{
    m_motion.setMapIsMoving(true);
}

void KESTMapViewController::mapDidMove()
{
    m_motion.setMapIsMoving(false);
    KESTLiveDataManager::sharedInstance()->cacheDeviceUTCTimestamp();
    updateMarkerRotation();
    updateAnnotationVisibility();
    MKMapRect visible = mapController()->visibleMapRectWithPadding(0);
    // Polls only when the map shows something outside the area of the last delta. If that area ran
    // from x 0 to 1000, a view from 100 to 900 needs no poll, while one from 300 to 1100 does.
    if (!MKMapRectContainsRect(m_liveData.lastDeltaMapRect(), visible))
        KESTLiveDataManager::sharedInstance()->performDeltaPoll();
}

void KESTMapViewController::setMapIsVisible(bool visible)
{
    m_motion.setMapIsVisible(visible);
}

std::optional<KESTMapBounds> KESTMapViewController::currentMapBounds()
{
    // Padded, unlike the bare visible area that mapDidMove compares, so the feed is given a margin
    // around what the user sees.
    return mapController()->currentMapBounds(KESTMapViewControllerInternal::kDeltaPadding);
}

void KESTMapViewController::locationManagerDidUpdateToLocationFromLocation(
    const Ref<CLLocationManager>& manager, const Ref<CLLocation>& newLocation, const Ref<CLLocation>&)
{
    // Returns without stopping the manager, so a later call can still bring a usable location.
    if (!newLocation)
        return;
    // A fix at 40, -75 asks for latitudes 39.25 to 40.75 and longitudes -75.75 to -74.25.
    mapController()->setMapRegion(MKCoordinateRegionMake(newLocation->coordinate(), MKCoordinateSpanMake(1.5, 1.5)));
    // One fix is enough. If updates went on, each would pull the map back after the user had moved
    // it.
    if (manager)
        manager->stopUpdatingLocation();
}
