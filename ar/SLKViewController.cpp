/*
 * Drives an AR screen: it stacks the camera picture, the label overlay, the radar and a text
 * banner, and decides when each shows and runs. Loading the view builds the overlay, radar and
 * banner; appearing may start the shared controller and the camera, and disappearing stops them.
 * Availability (updateState) and device orientation (didChangeDeviceOrientation) both end in
 * setARViewVisible, which starts or stops the overlay's frames. The active screen and the rotation
 * animation are file-level state shared by all instances, so startAR must claim the active slot
 * before visibility is worked out.
 */
#include "ar/SLKViewController.h"

#include "ar/SLKController.h"
#include "ar/SLKPoi.h"
#include "ar/SLKRadarView.h"
#include "ar/SLKView.h"
#include "ar/SNRDeviceAttitude.h"
#include "ar/SNRDeviceProperties.h"
#include "ar/SNRSensorManager.h"
#include "foundation/LivesUntilExit.h"
#include "foundation/NSBundle.h"
#include "foundation/NSError.h"
#include "foundation/NSLog.h"
#include "foundation/NSTimer.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "media/AVCaptureDeviceInput.h"
#include "media/AVCaptureSession.h"
#include "media/AVCaptureVideoPreviewLayer.h"
#include "uikit/UIApplication.h"
#include "uikit/UIDevice.h"
#include "uikit/UILabel.h"
#include "uikit/UITouch.h"

namespace {

// Held weakly: the active screen is one its host shows, and one its host let go is none.
LivesUntilExit<Weak<SLKViewController>> s_activeViewController;

// State of the easing between two interface orientations, angles in degrees. The angle at a firing
// is start plus counter * step of the way to target: from 0 to 90, counter 10 gives 0.5 and so 45
// degrees. A step of 0.05 needs counter 20 to reach the target.
struct OrientationAnimation {
    int32_t counter { 0 };
    float step { 0.05f };
    float start { 0 };
    float target { 0 };
};
OrientationAnimation s_animation;

} // namespace

// Null when no screen has claimed the slot or the one that did is gone, so callers must check the
// result.
Ref<SLKViewController> SLKViewController::activeViewController()
{
    return s_activeViewController->lock();
}

void SLKViewController::setActiveViewController(const Ref<SLKViewController>& controller)
{
    *s_activeViewController = controller;
}

void SLKViewController::resetForTesting()
{
    s_activeViewController->reset();
    s_animation = {};
}

// Degrees the interface itself is turned. SLKView::updateView subtracts this from the device's
// roll, so with a roll of 90 in orientation 3 the overlay is turned by 0. Portrait and unknown
// values give 0.
float SLKViewController::offsetForInterfaceOrientation(int32_t orientation)
{
    // The kit numbers the interface orientations as the status bar reports them: 2 upside down,
    // 3 the one it calls landscape left (turned 90 degrees), 4 landscape right (-90).
    switch (orientation) {
    case 2:
        return 180;
    case 3:
        return 90;
    case 4:
        return -90;
    default:
        return 0;
    }
}

// These are device orientations, not interface ones: 0 is unknown, 5 face up and 6 face down. In
// none of them does the camera look at the horizon, so the labels are not shown.
bool SLKViewController::showARViewInOrientation(int32_t deviceOrientation) const
{
    return deviceOrientation != 0 && deviceOrientation != 5 && deviceOrientation != 6;
}

float SLKViewController::sizeOfNotification() const
{
    return UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad ? 256 : 128;
}

// Runs on each orientation change, so every orientation but face up puts the radar back to its
// default thumbnail. createARView gets here before the radar exists, which is why a null radar
// must be accepted.
void SLKViewController::switchFaceUp(bool faceUp)
{
    if (m_paused || !m_arRadarView)
        return;
    if (faceUp)
        m_arRadarView->setRadarToFullscreen();
    else
        m_arRadarView->setRadarToThumbnail();
}

void SLKViewController::switchFaceDown(bool faceDown)
{
    // When AR is not available the banner belongs to the status text from updateState, which the
    // face-down text must not replace.
    if (m_paused || m_availability != SLKAvailabilityAvailable)
        return;
    if (faceDown) {
        if (m_arRadarView)
            m_arRadarView->setCanBeVisible(false);
        setNotification(bannerText("SNR_STATUS_FACEDOWN"));
        m_faceDownDidSetNotification = true;
    } else if (m_faceDownDidSetNotification) {
        // The flag limits this branch to a banner that switchFaceDown put up itself; other
        // orientation changes leave a status banner alone. It is cleared before updateState, which
        // then settles the overlay, radar and banner from the availability as it is now.
        m_faceDownDidSetNotification = false;
        if (m_arRadarView)
            m_arRadarView->setCanBeVisible(true);
        setNotification(std::nullopt);
        updateState();
    }
}

std::string SLKViewController::bannerText(const std::string& key) const
{
    return SLKController::frameworkBundle()->localizedStringForKey(key, "", "SkyLensKit");
}

void SLKViewController::loadView()
{
    // Has to come first: the overlay, radar and banner are sized from or added to the view it
    // creates.
    UIViewController::loadView();
    createARView();
    createARRadarView();
    // The radar lies over the overlay: no label is shown under it.
    if (m_arView)
        m_arView->addViewKeptClear(m_arRadarView);
    if (!m_notificationLabel) {
        bool pad = UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad;
        float side = sizeOfNotification();
        auto label = UILabel::initWithFrame(CGRectMake(0, 0, side, side));
        label->setBackgroundColor(UIColor::colorWithWhiteAlpha(0, 0.75f));
        label->setTextColor(UIColor::colorWithWhiteAlpha(1, 0.9f));
        label->setFont(UIFont::fontWithNameSize("Helvetica-Bold", pad ? 48 : 24));
        label->setNumberOfLines(4);
        label->setLineBreakMode(NSLineBreakByWordWrapping);
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setContentMode(UIViewContentModeCenter);
        // With all four margins flexible and the size fixed, the banner stays centred when the
        // view changes size.
        label->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin
            | UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        // Touches on the banner pass through to what lies beneath, so a shown banner does not
        // block dragging on the overlay.
        label->setUserInteractionEnabled(false);
        label->setMultipleTouchEnabled(false);
        // A placeholder that is not seen: the label starts hidden, and setNotification replaces
        // the text before showing it.
        label->setText("Notification");
        CGRect bounds = view()->bounds();
        label->setCenter(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)));
        label->layer()->setCornerRadius(pad ? 20 : 10);
        label->setClipsToBounds(true);
        view()->addSubview(label);
        view()->bringSubviewToFront(label);
        label->setHidden(true);
        m_notificationLabel = label;
    }
}

void SLKViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // The interface may have turned while this screen was not showing, so the angle is taken
    // directly here, without easing.
    m_orientationOffsetAngle
        = offsetForInterfaceOrientation(UIApplication::sharedApplication()->statusBarOrientation());
}

void SLKViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    if (startsARAutomatically())
        startAR();
    // Comes after startAR, which may create the camera view whose frame centres the overlay.
    centerArView();
}

void SLKViewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    stopAR();
}

// createARView, createARRadarView and the banner code in loadView build only what is null, so
// clearing these members is what lets a later loadView make new ones.
void SLKViewController::viewWillUnload()
{
    m_arView = nullptr;
    m_arRadarView = nullptr;
    m_notificationLabel = nullptr;
}

void SLKViewController::viewDidUnload()
{
    m_arView = nullptr;
    m_arRadarView = nullptr;
}

// Bit n stands for interface orientation n: portrait is 2 and the two landscapes 8 + 16 = 24, so
// the answer is 2 or 26. When the overlay turns itself with the device, the interface must stay in
// portrait or the turn would be applied twice. Upside down is not offered.
UIInterfaceOrientationMask SLKViewController::supportedInterfaceOrientations() const
{
    constexpr UIInterfaceOrientationMask portrait = 1u << 1;
    constexpr UIInterfaceOrientationMask landscapes = (1u << 3) | (1u << 4);
    return rotatesARView() ? portrait : portrait | landscapes;
}

void SLKViewController::willRotateToInterfaceOrientationDuration(UIInterfaceOrientation orientation, double duration)
{
    // Both views may be turned by the device's roll, and UIKit defines a view's frame only while
    // its transform is the identity, so the turn is taken off before the layout changes.
    if (m_arView)
        m_arView->setTransform(CGAffineTransformIdentity);
    if (m_arRadarView)
        m_arRadarView->setTransform(CGAffineTransformIdentity);
    s_animation.counter = 0;
    s_animation.step = 0.05f;
    // Starting from the current angle rather than the old orientation's lets a rotation that
    // interrupts another go on without a jump.
    s_animation.start = m_orientationOffsetAngle;
    s_animation.target = offsetForInterfaceOrientation(orientation);
    // Two timers would advance the same shared counter and finish the easing too early, so the
    // earlier one goes first.
    if (m_orientationTimer)
        m_orientationTimer->invalidate();
    m_orientationTimer = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
        duration / 20, self<SLKViewController>(), &SLKViewController::animateOrientationOffsetAngle, Value(), true);
}

// Fires 21 times, with counter 0 to 20, so the first firing sets the start angle and the last
// exactly the target. With a duration of 0.4 s the interval is 0.02 s and the target is reached
// after about 0.42 s. The repeating timer ends only by being invalidated.
void SLKViewController::animateOrientationOffsetAngle(const Ref<NSTimer>& timer)
{
    float angle = SNRLerp(s_animation.start, s_animation.target, s_animation.counter * s_animation.step);
    m_orientationOffsetAngle = angle;
    SLKPoi::setViewRotation(angle);
    ++s_animation.counter;
    if (s_animation.counter > 20) {
        timer->invalidate();
        // Clears the member only if it still refers to this timer, so that a newer rotation's
        // timer is not lost.
        if (m_orientationTimer == timer)
            m_orientationTimer = nullptr;
    }
}

void SLKViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation orientation)
{
    // Sets the exact final angle from the status bar, whatever step the easing has reached.
    m_orientationOffsetAngle
        = offsetForInterfaceOrientation(UIApplication::sharedApplication()->statusBarOrientation());
    updateCameraPreview();
    if (m_arRadarView)
        m_arRadarView->didRotate();
    centerArView();
}

void SLKViewController::startAR()
{
    auto controller = SLKController::sharedARController();
    if (controller->isStarted())
        return;
    // The order matters: setARViewVisible, reached through updateState, starts the overlay only if
    // this screen is the active one and the controller already reports itself started.
    setActiveViewController(self<SLKViewController>());
    controller->start();
    // Records whether the start took effect; the destructor stops the shared controller only for a
    // screen that really started it.
    m_runsAR = controller->isStarted();
    if (usesCameraPreview())
        startCameraPreview();
    updateState();
    controller->setSensorDelegate(Weak<SNRSensorDelegate>(self<SLKViewController>()));
}

// A screen its host let go without it disappearing (a window replaced, a presenting screen
// dropped) never stopped what it started: the shared controller's sensors and 30-a-second
// updates would run on for no screen. Unless another screen has taken over since, stop them.
SLKViewController::~SLKViewController()
{
    // The slot counts as expired when nobody is active and also when it referred to this dying
    // screen. A live screen in it now needs the sensors, so they are left running.
    if (m_runsAR && s_activeViewController->expired())
        SLKController::sharedARController()->stop();
}

void SLKViewController::stopAR()
{
    // This screen's own overlay, radar and camera stop whatever state the shared controller is
    // in: something else (another screen, the host) may have stopped it first, and a radar left
    // drawing keeps itself and the screen alive.
    if (m_arView)
        m_arView->stop();
    if (m_arRadarView) {
        m_arRadarView->stop();
        m_arRadarView->setTransform(CGAffineTransformIdentity);
    }
    if (m_cameraPreviewVisible)
        stopCameraPreview();
    // Another screen may have become active already; its claim must survive this one's stopping.
    // The sensor delegate below is checked for the same reason.
    if (s_activeViewController->lock().get() == this)
        setActiveViewController(nullptr);
    m_runsAR = false;
    auto controller = SLKController::sharedARController();
    if (!controller->isStarted())
        return;
    auto current = controller->sensorDelegate().lock();
    if (current.get() == static_cast<SNRSensorDelegate*>(this))
        controller->setSensorDelegate({});
    controller->stop();
}

// Rereads the availability and brings overlay, radar and banner in line with it. It can be called
// repeatedly: overlay start and stop do nothing when already in that state.
void SLKViewController::updateState()
{
    m_availability = SLKController::sharedARController()->availability();
    if (m_availability == SLKAvailabilityAvailable) {
        setARViewVisible(m_arViewShouldBeVisible);
        if (m_arRadarView) {
            m_arRadarView->setCanBeVisible(true);
            m_arRadarView->start();
        }
        setNotification(std::nullopt);
        return;
    }
    setARViewVisible(false);
    if (m_arRadarView)
        m_arRadarView->setCanBeVisible(false);
    // The status text now takes the banner over, so turning the device up from face down must not
    // hide it.
    m_faceDownDidSetNotification = false;
    static const char* const keys[]
        = { "SNR_STATUS_NOTDETERMINED", "SNR_STATUS_UNAVAILABLE", "SNR_STATUS_RESTRICTED", "SNR_STATUS_DENIED" };
    // The availability value indexes the table directly, hence the range check. A value outside 0
    // to 3 leaves the banner as it was.
    if (m_availability >= 0 && m_availability < 4)
        setNotification(bannerText(keys[m_availability]));
}

void SLKViewController::setARViewVisible(bool visible)
{
    // While paused, neither the overlay's visibility nor its timer changes.
    if (m_paused || !m_arView)
        return;
    m_arView->setHidden(!visible);
    // The overlay draws its frames only while this screen's AR runs, from its appearance to its
    // disappearance: the view's loading also sets the overlay's visibility, and a screen loaded
    // but never shown would leave frames running that nothing stops, keeping the overlay alive.
    bool running = SLKController::sharedARController()->isStarted() && s_activeViewController->lock().get() == this;
    if (visible && running)
        m_arView->start();
    else
        m_arView->stop();
}

// The overlay does not resize with the screen, so after a rotation just its centre moves: from
// (160, 240) in a 320 x 480 view to (240, 160) in 480 x 320. The centre, unlike the frame, is
// valid under any transform.
void SLKViewController::centerArView()
{
    if (!m_arView)
        return;
    // Without a camera view the overlay is centred on the screen's view.
    CGRect reference = m_cameraView ? m_cameraView->frame() : view()->bounds();
    m_arView->setCenter(CGPointMake(CGRectGetMidX(reference), CGRectGetMidY(reference)));
}

void SLKViewController::createARView()
{
    if (m_arView)
        return;
    auto arView = SLKView::initWithFrame(view()->bounds());
    arView->setOpaque(false);
    arView->setAutoresizesSubviews(true);
    arView->setBackgroundColor(UIColor::clearColor());
    arView->setAutoresizingMask(UIViewAutoresizingNone);
    arView->setArViewController(self<SLKViewController>());
    arView->setMultipleTouchEnabled(true);
    // Must be set before didChangeDeviceOrientation below, since setARViewVisible works on this
    // member and returns at once when it is null.
    m_arView = arView;
    int32_t orientation = deviceAttitude()->deviceOrientation();
    m_arViewShouldBeVisible = orientation != 0 && orientation != 5 && orientation != 6;
    view()->insertSubviewAtIndex(arView, 0);
    arView->setHidden(true);
    didChangeDeviceOrientation(orientation);
}

void SLKViewController::createARRadarView()
{
    if (m_arRadarView)
        return;
    auto radar = SLKRadarView::init();
    radar->setOpaque(false);
    radar->setAutoresizesSubviews(false);
    radar->setBackgroundColor(UIColor::clearColor());
    radar->setAutoresizingMask(UIViewAutoresizingNone);
    view()->addSubview(radar);
    // Stays hidden at creation; its frames start in updateState once AR is available.
    radar->setHidden(true);
    radar->setMultipleTouchEnabled(false);
    radar->setArViewController(self<SLKViewController>());
    m_arRadarView = radar;
    if (UI_USER_INTERFACE_IDIOM() == UIUserInterfaceIdiomPad)
        radar->setRadarToThumbnailWithSize(CGPointMake(10, 10), 256);
    else
        radar->setRadarToThumbnail();
}

// No value hides the banner and keeps its old text, while an empty string still shows it, without
// words.
void SLKViewController::setNotification(const std::optional<std::string>& text)
{
    if (!m_notificationLabel)
        return;
    if (text) {
        m_notificationLabel->setText(*text);
        m_notificationLabel->setHidden(false);
        m_notificationVisible = true;
    } else {
        m_notificationLabel->setHidden(true);
        m_notificationVisible = false;
    }
}

void SLKViewController::startCameraPreview()
{
    auto properties = sensorManager()->deviceProperties();
    // Without a back camera no camera view is made, and centerArView falls back to the screen's
    // own view.
    if (!properties || !properties->hasBackFacingCamera())
        return;
    // The view is kept from one start to the next, while the session and its layer are new each
    // time; stopCameraPreview takes the old layer out so that they do not pile up.
    if (!m_cameraView) {
        m_cameraView = UIView::initWithFrame(view()->bounds());
        m_cameraView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    }
    m_cameraAvCaptureSession = AVCaptureSession::init();
    m_cameraAvCaptureSession->setSessionPreset(
        properties->isSingleCoreDevice() ? AVCaptureSessionPresetLow : AVCaptureSessionPresetHigh);
    m_cameraAvCaptureVideoPreviewLayer = AVCaptureVideoPreviewLayer::layerWithSession(m_cameraAvCaptureSession);
    m_cameraAvCaptureVideoPreviewLayer->setFrame(m_cameraView->bounds());
    m_cameraAvCaptureVideoPreviewLayer->setVideoGravity(AVLayerVideoGravityResizeAspectFill);
    m_cameraView->layer()->addSublayer(m_cameraAvCaptureVideoPreviewLayer);
    Ref<NSError> error;
    auto input = AVCaptureDeviceInput::deviceInputWithDevice(
        AVCaptureDevice::defaultDeviceWithMediaType(AVMediaTypeVideo), &error);
    // A camera that cannot be opened is logged; the session runs without an input and shows nothing.
    if (input)
        m_cameraAvCaptureSession->addInput(input);
    else
        NSLog("ERROR: trying to open camera: %@", error ? error->description() : std::string("(null)"));
    m_cameraAvCaptureSession->startRunning();
    m_cameraView->setAlpha(0);
    // The overlay went in at index 0 earlier; inserting the camera there pushes the overlay above
    // the picture.
    view()->insertSubviewAtIndex(m_cameraView, 0);
    // Set before the call below, which does nothing while the preview is not marked visible.
    m_cameraPreviewVisible = true;
    updateCameraPreview();
    if (fadesInCameraPreview()) {
        // Held weakly so that the animation does not keep the camera view alive. User interaction
        // is allowed because UIKit otherwise ignores touches on a view while it fades.
        Weak<UIView> weak = m_cameraView;
        UIView::animateWithDurationDelayOptions(
            0.5, 0, UIViewAnimationOptionAllowUserInteraction,
            [weak]() {
                if (auto cameraView = weak.lock())
                    cameraView->setAlpha(1);
            },
            nullptr);
    } else {
        m_cameraView->setAlpha(1);
    }
}

void SLKViewController::updateCameraPreview()
{
    if (!m_cameraPreviewVisible || !m_cameraView)
        return;
    m_cameraView->setFrame(view()->bounds());
    if (m_cameraAvCaptureVideoPreviewLayer) {
        // A layer does not follow its view's size by itself, so its frame is set again after each
        // layout change.
        m_cameraAvCaptureVideoPreviewLayer->setFrame(m_cameraView->bounds());
        int32_t orientation = UIApplication::sharedApplication()->statusBarOrientation();
        // Values 1 to 4 mean the same in the interface and video orientation enums, which makes
        // the cast valid; 0, unknown, has no video counterpart. The connection can be null, for
        // instance when the session has no camera input.
        if (orientation >= 1 && orientation <= 4 && m_cameraAvCaptureVideoPreviewLayer->connection())
            m_cameraAvCaptureVideoPreviewLayer->connection()->setVideoOrientation(
                static_cast<AVCaptureVideoOrientation>(orientation));
    }
}

void SLKViewController::stopCameraPreview()
{
    if (!m_cameraPreviewVisible)
        return;
    if (m_cameraAvCaptureVideoPreviewLayer)
        m_cameraAvCaptureVideoPreviewLayer->removeFromSuperlayer();
    if (m_cameraAvCaptureSession)
        m_cameraAvCaptureSession->stopRunning();
}

Ref<SNRSensorManager> SLKViewController::sensorManager() const
{
    return SNRSensorManager::sharedSensorManager();
}

Ref<SNRDeviceAttitude> SLKViewController::deviceAttitude() const
{
    return sensorManager()->deviceAttitude();
}

void SLKViewController::didChangeDeviceOrientation(int32_t orientation)
{
    // Set first because leaving face down calls updateState, which reads it. Going from 6 to 1,
    // the overlay is thus already wanted when the banner is taken down. For 5 the overlay hides
    // and the radar grows; for 6 the banner replaces both.
    m_arViewShouldBeVisible = showARViewInOrientation(orientation);
    switchFaceUp(orientation == 5);
    switchFaceDown(orientation == 6);
    setARViewVisible(m_arViewShouldBeVisible);
}

// Follows one finger, the first in the set, in the overlay's own coordinates, which turn with the
// overlay. An empty set gives (0, 0).
CGPoint SLKViewController::touchLocation(const UITouchSet& touches) const
{
    if (touches.empty())
        return CGPointZero;
    return touches.front()->locationInView(m_arView);
}

void SLKViewController::touchesBegan(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    m_touchMoved = false;
    m_touched = true;
    m_lastTouchDistance = CGPointZero;
    m_overallTouchDistance = CGPointZero;
    m_initialTouchPosition = m_lastTouchPosition = touchLocation(touches);
    UIViewController::touchesBegan(touches, event);
}

void SLKViewController::touchesMoved(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    CGPoint position = touchLocation(touches);
    // The two distances have opposite signs: the last one is previous minus current, the overall
    // one current minus initial. A finger going from x 100 to 110 and then 130 leaves a last
    // distance of -20 and an overall distance of 30.
    m_lastTouchDistance = CGPointMake(m_lastTouchPosition.x - position.x, m_lastTouchPosition.y - position.y);
    m_lastTouchPosition = position;
    m_overallTouchDistance = CGPointMake(position.x - m_initialTouchPosition.x, position.y - m_initialTouchPosition.y);
    m_touched = true;
    m_touchMoved = true;
    UIViewController::touchesMoved(touches, event);
}

void SLKViewController::touchesEnded(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    m_lastTouchDistance = CGPointZero;
    m_overallTouchDistance = CGPointZero;
    // Whether the touch moved is kept until the next touch begins, so a tap can still be told from
    // a drag after the finger lifts.
    m_touched = false;
    UIViewController::touchesEnded(touches, event);
}

void SLKViewController::touchesCancelled(const UITouchSet& touches, const Ref<UIEvent>& event)
{
    m_lastTouchDistance = CGPointZero;
    m_overallTouchDistance = CGPointZero;
    m_touched = false;
    UIViewController::touchesCancelled(touches, event);
}

// In landscape the screen's axes swap roles, so the other component is read, and the attitude's
// axis factor is applied. With a last distance of (-20, 5), portrait gives -20 and landscape 5,
// each times that factor. The three methods below follow the same pattern.
float SLKViewController::touchDragX() const
{
    auto attitude = deviceAttitude();
    return (attitude->orientationIsLandscape() ? m_lastTouchDistance.y : m_lastTouchDistance.x)
        * attitude->orientationSideAxis();
}

float SLKViewController::touchDragY() const
{
    auto attitude = deviceAttitude();
    return (attitude->orientationIsLandscape() ? m_lastTouchDistance.x : m_lastTouchDistance.y)
        * attitude->orientationUpAxis();
}

// Measures from where the touch began, not from the previous move, and is 0 once the touch ends or
// is cancelled.
float SLKViewController::touchMovedX() const
{
    auto attitude = deviceAttitude();
    return (attitude->orientationIsLandscape() ? m_overallTouchDistance.y : m_overallTouchDistance.x)
        * attitude->orientationSideAxis();
}

float SLKViewController::touchMovedY() const
{
    auto attitude = deviceAttitude();
    return (attitude->orientationIsLandscape() ? m_overallTouchDistance.x : m_overallTouchDistance.y)
        * attitude->orientationUpAxis();
}
