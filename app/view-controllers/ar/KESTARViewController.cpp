/*
 * Shows nearby live planes as labels over the camera picture and shares a snapshot of that view.
 * The first location fix creates the labels; after that each live-data notification adds and
 * removes labels, and a one-second timer refreshes the texts and positions of those present. The
 * labels live in the shared AR controller, not in this screen, so closePress has to clear them.
 * Live updates and the timer run only between appearing and disappearing, apart from the first
 * registration, which is made when the view loads. Sharing goes from sharePress through an
 * asynchronous capture to presentShareSheet on the main queue.
 */
#include "app/view-controllers/ar/KESTARViewController.h"

#include "app/core/KESTAnalyticsManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTSettingsManager.h"
#include "app/view-controllers/ar/KESTARLabel.h"
#include "ar/SLKController.h"
#include "ar/SLKRadarView.h"
#include "ar/SLKView.h"
#include "ar/SNRDeviceProperties.h"
#include "ar/SNRSensorManager.h"
#include "foundation/Dispatch.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSPredicate.h"
#include "foundation/NSTimer.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "location/CLLocation.h"
#include "location/CLLocationManager.h"
#include "media/AVCaptureSession.h"
#include "media/AVCaptureStillImageOutput.h"
#include "uikit/UIActivity.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIApplication.h"
#include "uikit/UIButton.h"
#include "uikit/UIScreen.h"

#include <algorithm>

VX_REGISTER_CLASS(KESTARViewController);

namespace {

// Half the width of the window, in degrees to each side of the user. In latitude 1.5 degrees is
// about 167 km; in longitude the same angle covers less ground away from the equator, about 83 km
// at 60 degrees north.
constexpr double nearbyWindowDegrees = 1.5;

} // namespace

Ref<KESTARViewController> KESTARViewController::initWithNibNameBundle(
    const std::string& nibName, const Ref<NSBundle>& bundle)
{
    auto controller = makeController<KESTARViewController>(nibName, bundle);
    controller->m_createdInitialObjects = false;
    return controller;
}

// Returns the radar to the stored thumbnail position, which is 0 until viewDidAppear sets it to 2.
// Does nothing while there is no radar view.
void KESTARViewController::switchFaceUp(bool faceUp)
{
    if (!arRadarView())
        return;
    if (faceUp)
        arRadarView()->setRadarToFullscreen();
    else
        arRadarView()->setRadarToThumbnail(m_radarThumbnailPosition);
}

void KESTARViewController::loadView()
{
    int32_t range = KESTSettingsManager::sharedInstance()->realARRange();
    auto controller = SLKController::sharedARController();
    // The controller gets only a weak reference, so being shared it does not keep this screen
    // alive.
    controller->setDelegate(Weak<SLKControllerDelegate>(self<KESTARViewController>()));
    // The setting is multiplied by 1000 for the far limit: a range of 100 becomes 100000. The near
    // limit of 0 cuts off nothing close to the user.
    controller->clipObjectsNearerThanFartherThan(0, static_cast<float>(range * 1000));
    SNRDeviceProperties::setSimulateGPSForAllDevices(true);
    SLKController::deviceSupportsAR(true);
    SLKViewController::loadView();
    if (arRadarView())
        arRadarView()->setRadarRange(1500);
}

void KESTARViewController::viewDidLoad()
{
    SLKViewController::viewDidLoad();
    registerForLiveData();
    // Logged when the view loads, so coming back from under another screen does not count again.
    KESTAnalyticsManager::sharedInstance()->logEventWithNameWithCount("AR", 1);
    view()->setBackgroundColor(UIColor::blackColor());
    sensorManager()->locationManager()->setDesiredAccuracy(kCLLocationAccuracyBestForNavigation);

    // The screen owns the buttons and the buttons hold their handlers; a strong capture would
    // close that circle and keep the screen from being released.
    Weak<KESTARViewController> weak = self<KESTARViewController>();
    m_closeButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_closeButton->setImageForState(UIImage::imageNamed("arCloseButton"), UIControlStateNormal);
    m_closeButton->setFrame(CGRectMake(5, 5, 45, 45));
    // Flexible right and bottom margins keep the button in the top left corner when the view
    // changes size.
    m_closeButton->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleBottomMargin);
    m_closeButton->addTargetActionForControlEvents(
        self<KESTARViewController>(), "closePress",
        [weak](const Ref<UIControl>&, const Ref<UIEvent>&) {
            if (auto screen = weak.lock())
                screen->closePress();
        },
        UIControlEventTouchUpInside);
    view()->addSubview(m_closeButton);

    m_shareButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_shareButton->setImageForState(UIImage::imageNamed("arShareButton"), UIControlStateNormal);
    // The button is 45 wide, so starting 50 before the right edge leaves a margin of 5, as on the
    // left: in a view 375 wide it spans 325 to 370. The flexible left margin keeps it there on
    // rotation.
    m_shareButton->setFrame(CGRectMake(view()->bounds().size.width - 50, 5, 45, 45));
    m_shareButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleBottomMargin);
    m_shareButton->addTargetActionForControlEvents(
        self<KESTARViewController>(), "sharePress",
        [weak](const Ref<UIControl>&, const Ref<UIEvent>&) {
            if (auto screen = weak.lock())
                screen->sharePress();
        },
        UIControlEventTouchUpInside);
    view()->addSubview(m_shareButton);
    // The buttons lie over the overlay: no plane's label is shown under them (the kit keeps its
    // labels clear of its radar itself).
    if (arView()) {
        arView()->addViewKeptClear(m_closeButton);
        arView()->addViewKeptClear(m_shareButton);
    }
}

void KESTARViewController::registerForLiveData()
{
    // One registration at a time: the screen follows the feed while it is on screen, also after
    // coming back from under a full-screen presentation.
    if (m_liveDataUpdateNotifier)
        return;
    Weak<KESTARViewController> weak = self<KESTARViewController>();
    // The returned token is what unregisterFromLiveData needs to remove the observer. Delivery
    // goes to the main queue because updateARObjects changes labels, and the block holds the
    // screen weakly because the notification centre keeps the block.
    m_liveDataUpdateNotifier
        = NSNotificationCenter::defaultCenter()->addObserverForName(std::string(KESTLiveDataUpdatedNotification),
            nullptr, NSOperationQueue::mainQueue(), [weak](const Ref<NSNotification>&) {
                if (auto screen = weak.lock())
                    screen->updateARObjects();
            });
}

void KESTARViewController::unregisterFromLiveData()
{
    if (!m_liveDataUpdateNotifier)
        return;
    NSNotificationCenter::defaultCenter()->removeObserver(m_liveDataUpdateNotifier);
    // Clearing the token lets registerForLiveData register again at the next appearance; otherwise
    // its guard would return early.
    m_liveDataUpdateNotifier = nullptr;
}

void KESTARViewController::viewWillAppear(bool animated)
{
    SLKViewController::viewWillAppear(animated);
    // The camera picture fills the display and the buttons sit in its top corners: the status bar
    // goes while the screen shows and comes back as it was when the screen goes.
    auto app = UIApplication::sharedApplication();
    // Saved only when nothing is saved yet. A second appearance without a disappearance in between
    // would otherwise record the hidden state this screen itself set, and the bar would stay
    // hidden afterwards.
    if (!m_statusBarHiddenBefore)
        m_statusBarHiddenBefore = app->isStatusBarHidden();
    app->setStatusBarHidden(prefersStatusBarHidden());
}

void KESTARViewController::viewDidAppear(bool animated)
{
    SLKViewController::viewDidAppear(animated);
    // Has no effect on the first appearance, since viewDidLoad has already registered; it matters
    // after viewWillDisappear has removed the observer.
    registerForLiveData();
    // Remembered so that switchFaceUp brings the radar back to the same position after it has been
    // full screen.
    m_radarThumbnailPosition = 2;
    if (arRadarView()) {
        arRadarView()->setRadarToThumbnailWithAdditionalOffset(2, CGRectMake(0, 44, 0, 32));
        arRadarView()->showRadar();
    }
    // The check keeps a repeated appearance from starting a second timer beside the first.
    if (!m_arUpdateTimer) {
        // Held weakly: a host that lets go of the screen without it disappearing stops the refresh.
        m_arUpdateTimer = NSTimer::scheduledRepeatingTimerWithWeakTarget(
            1.0, self<KESTARViewController>(), &KESTARViewController::updateMarkers);
    }
}

void KESTARViewController::viewWillDisappear(bool animated)
{
    SLKViewController::viewWillDisappear(animated);
    unregisterFromLiveData();
    // The refresh is the shown screen's: viewDidAppear starts it again. Left running, the timer
    // would keep this screen alive, updating labels no one sees.
    if (m_arUpdateTimer) {
        m_arUpdateTimer->invalidate();
        m_arUpdateTimer = nullptr;
    }
}

void KESTARViewController::viewDidDisappear(bool animated)
{
    SLKViewController::viewDidDisappear(animated);
    if (m_statusBarHiddenBefore) {
        UIApplication::sharedApplication()->setStatusBarHidden(*m_statusBarHiddenBefore);
        // Emptied after use, so the next appearance saves the state of the bar afresh.
        m_statusBarHiddenBefore.reset();
    }
}

void KESTARViewController::didUpdateLocation(const Ref<CLLocation>& location)
{
    SLKViewController::didUpdateLocation(location);
    if (!location)
        return;
    // Stored before the labels are created, because planesNearby reads it. A null location leaves
    // the previous one in place.
    m_userLocationStored = location;
    // Only the first fix builds the set here. Later fixes just move the centre of the window,
    // which takes effect at the next live-data update.
    if (!m_hasARPoiObjects && !m_createdInitialObjects) {
        createARPoiObjects();
        m_hasARPoiObjects = true;
        m_createdInitialObjects = true;
    }
}

std::vector<Ref<KESTPlane>> KESTARViewController::planesNearby() const
{
    if (!m_userLocationStored)
        return {};
    auto c = m_userLocationStored->coordinate();
    // For a user at latitude 51.5 and longitude 10 this keeps planes between 50 and 53 and between
    // 8.5 and 11.5.
    auto predicate = NSPredicate::predicateWithFormat("lat > %f AND lat < %f AND lon > %f AND lon < %f",
        c.latitude - nearbyWindowDegrees, c.latitude + nearbyWindowDegrees, c.longitude - nearbyWindowDegrees,
        c.longitude + nearbyWindowDegrees);
    std::vector<Ref<KESTPlane>> nearby;
    for (auto& plane : KESTLiveDataManager::sharedInstance()->planeArray()) {
        // The keys must match the names in the predicate, which looks its values up in this
        // dictionary.
        auto values
            = Value::dictionary({ { Value("lat"), Value(plane->lat()) }, { Value("lon"), Value(plane->lon()) } });
        if (predicate->evaluateWithObject(values))
            nearby.push_back(plane);
    }
    return nearby;
}

void KESTARViewController::createAndRegisterLabel(const Ref<KESTPlane>& plane)
{
    // The flight number is the title when there is one, otherwise the callsign.
    std::string title = plane->fltno().empty() ? plane->callsign() : plane->fltno();
    auto position = plane->threadedCoordinate();
    auto label = KESTARLabel::initWithTitleTheDescriptionTheImageFromTemplateXibAtLocation(title, plane->route(),
        nullptr, std::string("SLKFloatingView"),
        CLLocation::initWithLatitudeLongitude(position.latitude, position.longitude));
    if (!label)
        return;
    // Converts feet to metres, as the label subtracts the device's altitude from it: 35000 feet
    // becomes 10668 metres.
    label->setPlaneAltitude(static_cast<float>(plane->altitude() * 0.3048));
    label->setAttachedPlane(plane);
    SLKController::sharedARController()->addObject(label);
    // Needs the plane attached above, because setupContent returns without filling anything when
    // there is none.
    label->setupContent();
}

void KESTARViewController::createARPoiObjects()
{
    auto controller = SLKController::sharedARController();
    // The controller is shared and may still hold objects; clearing first keeps them from standing
    // beside the new labels.
    controller->clearObjects();
    for (auto& plane : planesNearby())
        createAndRegisterLabel(plane);
    m_hasARPoiObjects = true;
}

// Brings the labels in step with the planes now in the window by comparing two lists. With labels
// for A and B and planes B and C nearby, A's label is removed, B's stays as it is and C gets a new
// one.
void KESTARViewController::updateARObjects()
{
    // Before the first fix there is no window to filter by.
    if (!m_userLocationStored)
        return;
    auto nearby = planesNearby();
    auto controller = SLKController::sharedARController();
    std::vector<Ref<KESTPlane>> attached;
    // Collected first and removed afterwards, so the controller's list does not change while it is
    // being walked.
    std::vector<Ref<SLKObjectDelegate>> removals;
    // Two planes match when they are the same object or isEqual says so; a null entry in the list
    // matches no plane.
    auto contains = [](const std::vector<Ref<KESTPlane>>& list, const Ref<KESTPlane>& plane) {
        return std::any_of(list.begin(), list.end(),
            [&](const Ref<KESTPlane>& p) { return p == plane || (p && p->isEqual(plane.get())); });
    };
    for (auto& object : controller->arObjects()) {
        auto label = std::dynamic_pointer_cast<KESTARLabel>(object);
        // An object that is not a plane label, or has no plane, yields null here and is removed
        // with the planes that have left the window.
        auto plane = label ? label->attachedPlane() : nullptr;
        attached.push_back(plane);
        if (!plane || !contains(nearby, plane))
            removals.push_back(object);
    }
    for (auto& object : removals)
        controller->removeObject(object);
    for (auto& plane : nearby) {
        if (!contains(attached, plane))
            createAndRegisterLabel(plane);
    }
}

// Each call lets every label recompute its texts and estimated position, so labels move between
// live-data updates too.
void KESTARViewController::updateMarkers(const Ref<NSTimer>&)
{
    auto objects = SLKController::sharedARController()->arObjects();
    for (auto& object : objects)
        object->updateContent();
}

void KESTARViewController::closePress()
{
    if (m_arUpdateTimer) {
        m_arUpdateTimer->invalidate();
        m_arUpdateTimer = nullptr;
    }
    // The shared controller outlives the screen: leave it without this screen's labels and delegate.
    auto controller = SLKController::sharedARController();
    controller->clearObjects();
    auto delegate = controller->delegate().lock();
    // Another object may have become the delegate meanwhile, and then it stays. The cast is needed
    // for the comparison, since this class has two bases and the delegate pointer refers to the
    // second.
    if (delegate.get() == static_cast<SLKControllerDelegate*>(this))
        controller->setDelegate({});
    dismissViewControllerAnimatedCompletion(true, nullptr);
}

void KESTARViewController::sharePress()
{
    auto session = cameraAvCaptureSession();
    // The output is created at the first press and reused by later ones.
    if (!m_stillImageOutput) {
        m_stillImageOutput = AVCaptureStillImageOutput::init();
        m_stillImageOutput->setOutputSettings(
            Value::dictionary({ { Value(AVVideoCodecKey), Value(AVVideoCodecJPEG) } }));
        if (session && session->canAddOutput(m_stillImageOutput))
            session->addOutput(m_stillImageOutput);
    }
    // Takes the first connection that carries video. Without one there is nothing to capture from,
    // and the press ends without a share sheet.
    Ref<AVCaptureConnection> videoConnection;
    for (auto& connection : m_stillImageOutput->connections()) {
        auto& types = connection->inputPortMediaTypes();
        if (std::find(types.begin(), types.end(), AVMediaTypeVideo) != types.end()) {
            videoConnection = connection;
            break;
        }
    }
    if (!videoConnection)
        return;
    // The capture finishes later, when the screen may be gone; the weak reference then turns the
    // answer into nothing.
    Weak<KESTARViewController> weak = self<KESTARViewController>();
    m_stillImageOutput->captureStillImageAsynchronouslyFromConnection(
        videoConnection, [weak](const Ref<CMSampleBuffer>& buffer, const Ref<NSError>&) {
            // A failed capture delivers no picture: nothing to share.
            Value jpeg = AVCaptureStillImageOutput::jpegStillImageNSDataRepresentation(buffer);
            if (jpeg.isNilOrNull())
                return;
            // Drawing views and presenting belong to the main thread.
            dispatch_async(dispatch_get_main_queue(), [weak, jpeg]() {
                if (auto screen = weak.lock())
                    screen->presentShareSheet(jpeg);
            });
        });
}

// Works in two passes: the still is first drawn at the size of the camera view, then the share
// picture is composed from that still, the screen's views and the logo strip. Each image context
// is ended before the next begins.
Ref<UIImage> KESTARViewController::shareImageWithCameraStill(const Ref<UIImage>& decoded)
{
    CGSize cameraSize = cameraView() ? cameraView()->frame().size : view()->bounds().size;
    UIGraphicsBeginImageContext(cameraSize);
    // Status bar orientations 3 and 4 are the landscapes the kit calls left and right; the still
    // is redrawn upright for the first and upside down for the second.
    int32_t orientation = UIApplication::sharedApplication()->statusBarOrientation();
    Ref<UIImage> image = decoded;
    if (orientation == 3)
        image = UIImage::imageWithCGImage(decoded->CGImage(), 1.0f, UIImageOrientationUp);
    else if (orientation == 4)
        image = UIImage::imageWithCGImage(decoded->CGImage(), 1.0f, UIImageOrientationDown);
    // Fills the whole rectangle, so the still takes the proportions of the camera view rather than
    // its own.
    image->drawInRect(CGRectMake(0, 0, cameraSize.width, cameraSize.height));
    auto still = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();

    auto logo = UIImage::imageNamed("shareLogo");
    float logoHeight = logo ? logo->size().height : 0;
    float width = view()->bounds().size.width;
    // The logo strip is added below the view: 667 points of view and a logo 50 high give 717, with
    // the strip starting at 667. Without a logo the strip has no height.
    float height = view()->bounds().size.height + logoHeight;
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(width, height), true, UIScreen::mainScreen()->scale());
    if (still)
        still->drawAtPoint(CGPointZero);
    // A clear background lets the still drawn beneath show through the hierarchy; black is put
    // back once the drawing is done.
    view()->setBackgroundColor(UIColor::clearColor());
    // The camera view is drawn as the still above; the rest of the hierarchy goes over it.
    bool cameraHidden = cameraView() && cameraView()->isHidden();
    if (cameraView())
        cameraView()->setHidden(true);
    // Passing true makes the drawing include the changes just made to the background and the
    // camera view.
    view()->drawViewHierarchyInRectAfterScreenUpdates(CGRectMake(0, 0, width, height - logoHeight), true);
    if (cameraView())
        cameraView()->setHidden(cameraHidden);
    view()->setBackgroundColor(UIColor::blackColor());
    auto context = UIGraphicsGetCurrentContext();
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    // The white goes down before the logo, which is drawn over it.
    CGContextFillRect(context, CGRectMake(0, height - logoHeight, width, logoHeight));
    if (logo)
        logo->drawAtPoint(CGPointMake(0, height - logoHeight));
    auto shareImage = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return shareImage;
}

void KESTARViewController::presentShareSheet(const Value& jpeg)
{
    auto decoded = UIImage::imageWithData(jpeg);
    // Data that cannot be decoded ends the share without a sheet.
    if (!decoded)
        return;
    auto shareImage = shareImageWithCameraStill(decoded);
    // The text and the link are shared even when no picture could be composed.
    std::vector<Value> items { Value(std::string(shareText)) };
    if (shareImage)
        items.push_back(Value(Ref<NSObject>(shareImage)));
    items.push_back(Value(std::string(shareLink)));
    auto sheet = UIActivityViewController::initWithActivityItemsApplicationActivities(std::move(items), {});
    sheet->setExcludedActivityTypes({ UIActivityTypePostToWeibo, UIActivityTypeAssignToContact, UIActivityTypePrint,
        UIActivityTypeCopyToPasteboard });
    presentViewControllerAnimatedCompletion(sheet, true, nullptr);
}
