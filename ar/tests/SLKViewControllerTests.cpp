#include "ar/tests/ARTestSupport.h"

#include "foundation/NSRunLoop.h"
#include "foundation/NSRunLoopTimers.h"
#include "foundation/NSTimer.h"
#include "location/CMDeviceMotion.h"
#include "media/AVCaptureSession.h"
#include "uikit/UILabel.h"
#include "uikit/UITouch.h"
#include "uikit/UIWindow.h"

#include <functional>
#include <utility>

namespace {

// A fresh host and a device held upright in portrait, with a simulated position: an
// orientation the overlay shows in.
void holdTheDeviceUpright()
{
    UIApplicationHost::resetForTesting();
    SNRDeviceProperties::setSimulateGPSForAllDevices(true);
    LocationSimulator::shared().setAttitude(0, SNRPi / 2, 0);
}

struct ViewControllerFixture {
    ARTestScope scope;
    Ref<UIWindow> window;
    Ref<SLKViewController> controller;
    ViewControllerFixture()
    {
        holdTheDeviceUpright();
        window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        controller = SLKViewController::init();
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        drainAll();
    }
    ~ViewControllerFixture()
    {
        controller->stopAR();
        window = nullptr;
        drainAll();
        UIApplicationHost::resetForTesting();
    }
    void tilt(int32_t orientation) { controller->didChangeDeviceOrientation(orientation); }
};

} // namespace

TEST(SLKViewController, AppearingStartsARWithTheCameraUnderTheOverlay)
{
    ViewControllerFixture f;
    auto ar = SLKController::sharedARController();
    EXPECT_TRUE(ar->isStarted());
    EXPECT_EQ(SLKViewController::activeViewController(), f.controller);
    ASSERT_TRUE(f.controller->cameraView());
    EXPECT_EQ(f.controller->view()->subviews().front(), f.controller->cameraView());
    EXPECT_TRUE(f.controller->cameraAvCaptureSession()->isRunning());
    EXPECT_EQ(f.controller->cameraAvCaptureSession()->sessionPreset(), AVCaptureSessionPresetHigh);
    EXPECT_EQ(f.controller->availability(), 4);
    EXPECT_FALSE(f.controller->notificationVisible());
    // Starting again changes nothing.
    f.controller->startAR();
    f.scope.clock().advance(0.2);
    EXPECT_EQ(SNRSensorManager::sharedSensorManager()->deviceAttitude()->deviceOrientation(), 1);
    EXPECT_TRUE(f.controller->arView()->isRunning());
    EXPECT_TRUE(f.controller->arRadarView()->isRunning());

    f.controller->stopAR();
    EXPECT_FALSE(ar->isStarted());
    EXPECT_FALSE(f.controller->arView()->isRunning());
    EXPECT_FALSE(f.controller->cameraAvCaptureSession()->isRunning());
    EXPECT_TRUE(f.controller->cameraPreviewVisible());
    EXPECT_FALSE(SLKViewController::activeViewController());
    f.controller->stopAR();
}

TEST(SLKViewController, BannerShowsWhyARIsNotAvailable)
{
    ViewControllerFixture f;
    LocationSimulator::shared().setAuthorizationStatus(kCLAuthorizationStatusDenied);
    f.controller->updateState();
    EXPECT_TRUE(f.controller->notificationVisible());
    EXPECT_EQ(f.controller->notificationLabel()->text(), "Location access denied");
    EXPECT_FALSE(f.controller->arRadarView()->canBeVisible());
    // Face down while unavailable keeps the unavailability banner.
    f.tilt(6);
    EXPECT_EQ(f.controller->notificationLabel()->text(), "Location access denied");
    // Available again: the banner goes and keeps its old text.
    LocationSimulator::shared().setAuthorizationStatus(kCLAuthorizationStatusAuthorized);
    f.controller->updateState();
    EXPECT_FALSE(f.controller->notificationVisible());
    EXPECT_TRUE(f.controller->notificationLabel()->isHidden());
    EXPECT_EQ(f.controller->notificationLabel()->text(), "Location access denied");
    // A tablet's banner: 256 points square.
    EXPECT_EQ(f.controller->notificationLabel()->frame().size.width, 256);
}

TEST(SLKViewController, FaceUpAndFaceDown)
{
    ViewControllerFixture f;
    f.tilt(5);
    EXPECT_EQ(f.controller->arRadarView()->radarMode(), 2);
    EXPECT_TRUE(f.controller->arView()->isHidden());
    f.tilt(1);
    EXPECT_EQ(f.controller->arRadarView()->radarMode(), 1);
    EXPECT_FLOAT_EQ(f.controller->arRadarView()->radarRect().size.width, 128);
    EXPECT_FALSE(f.controller->arView()->isHidden());
    f.tilt(6);
    EXPECT_FALSE(f.controller->arRadarView()->canBeVisible());
    EXPECT_EQ(f.controller->notificationLabel()->text(), "Turn the device over");
    f.tilt(1);
    EXPECT_TRUE(f.controller->arRadarView()->canBeVisible());
    EXPECT_FALSE(f.controller->notificationVisible());
}

TEST(SLKViewController, RotationAnimatesTheOffsetInTwentyOneTicks)
{
    ViewControllerFixture f;
    EXPECT_FLOAT_EQ(f.controller->orientationOffsetAngle(), 0);
    // Interface orientation 3 turns the offset to 90 degrees.
    f.controller->willRotateToInterfaceOrientationDuration(static_cast<UIInterfaceOrientation>(3), 0.4);
    // Ticks every 0.02 s; tick k sets 90 * k * 0.05, so the tenth tick (k = 9) sets 40.5.
    for (int i = 0; i < 10; ++i)
        f.scope.clock().advance(0.02);
    EXPECT_NEAR(f.controller->orientationOffsetAngle(), 40.5f, 1e-4);
    for (int i = 0; i < 11; ++i)
        f.scope.clock().advance(0.02);
    EXPECT_FLOAT_EQ(f.controller->orientationOffsetAngle(), 90);
    EXPECT_EQ(SLKViewController::offsetForInterfaceOrientation(4), -90);
    EXPECT_EQ(SLKViewController::offsetForInterfaceOrientation(2), 180);
    EXPECT_FALSE(f.controller->shouldAutorotate());
    EXPECT_EQ(f.controller->supportedInterfaceOrientations(), 2u);
}

TEST(SLKViewController, TouchDragsFollowTheOrientationAxes)
{
    ViewControllerFixture f;
    f.scope.clock().advance(0.1);
    auto view = f.controller->arView();
    auto touch = UITouch::init();
    touch->setView(view);
    touch->setWindow(f.window);
    touch->setWindowLocation(CGPointMake(100, 100));
    f.controller->touchesBegan({ touch }, nullptr);
    touch->setWindowLocation(CGPointMake(130, 90));
    f.controller->touchesMoved({ touch }, nullptr);
    EXPECT_TRUE(f.controller->touched());
    EXPECT_TRUE(f.controller->touchMoved());
    EXPECT_FLOAT_EQ(f.controller->touchMovedX(), 30);
    EXPECT_FLOAT_EQ(f.controller->touchMovedY(), -10);
    EXPECT_FLOAT_EQ(f.controller->touchDragX(), -30);
    f.controller->touchesEnded({ touch }, nullptr);
    EXPECT_FALSE(f.controller->touched());
    EXPECT_FLOAT_EQ(f.controller->touchDragX(), 0);
}

// A screen whose shared AR controller something else stopped first (another screen, the host)
// still stops its own overlay and radar when it goes, and both go with it: a radar left drawing
// fifteen frames a second keeps itself alive and runs on for as long as the clock moves.
TEST(SLKViewController, AScreenGoingAfterItsControllerWasStoppedStopsItsOverlayAndRadar)
{
    ARTestScope scope;
    holdTheDeviceUpright();
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
    Weak<SLKViewController> weakScreen;
    Weak<SLKView> weakOverlay;
    Weak<SLKRadarView> weakRadar;
    {
        auto screen = SLKViewController::init();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        drainAll();
        scope.clock().advance(0.2);
        ASSERT_TRUE(screen->arView() && screen->arRadarView());
        ASSERT_TRUE(screen->arRadarView()->isRunning());
        weakScreen = screen;
        weakOverlay = screen->arView();
        weakRadar = screen->arRadarView();
        SLKController::sharedARController()->stop();
        window->setRootViewController(nullptr);
        drainAll();
        EXPECT_FALSE(screen->arRadarView()->isRunning()) << "the radar of a screen gone draws frames";
        EXPECT_FALSE(screen->arView()->isRunning()) << "the overlay of a screen gone draws frames";
    }
    scope.clock().advance(1);
    drainAll();
    EXPECT_TRUE(weakRadar.expired()) << "the radar of a screen let go is kept alive";
    EXPECT_TRUE(weakOverlay.expired()) << "the overlay of a screen let go is kept alive";
    EXPECT_TRUE(weakScreen.expired()) << "a screen let go is kept alive";
    window = nullptr;
    drainAll();
    UIApplicationHost::resetForTesting();
}

// A host that lets go of a presented AR screen without dismissing it (its window replaced, the
// presenting screen dropped) never sends it a disappear: the screen, its overlay and its radar
// must still go, and stop drawing when they do, rather than each keeping itself alive through
// its own frame timer and drawing for as long as the clock moves.
TEST(SLKViewController, AScreenLetGoWithoutBeingDismissedStopsDrawingAndGoes)
{
    ARTestScope scope;
    holdTheDeviceUpright();
    Weak<SLKViewController> weakScreen;
    Weak<SLKView> weakOverlay;
    Weak<SLKRadarView> weakRadar;
    {
        auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        auto host = UIViewController::init();
        window->setRootViewController(host);
        window->makeKeyAndVisible();
        drainAll();
        auto screen = SLKViewController::init();
        host->presentViewControllerAnimatedCompletion(screen, false, nullptr);
        drainAll();
        scope.clock().advance(0.2);
        ASSERT_TRUE(screen->arView() && screen->arRadarView());
        ASSERT_TRUE(screen->arRadarView()->isRunning());
        ASSERT_TRUE(screen->arView()->isRunning());
        weakScreen = screen;
        weakOverlay = screen->arView();
        weakRadar = screen->arRadarView();
        UIApplicationHost::resetForTesting();
    }
    drainAll();
    scope.clock().advance(1);
    EXPECT_TRUE(weakRadar.expired()) << "the radar of a screen let go is kept alive";
    EXPECT_TRUE(weakOverlay.expired()) << "the overlay of a screen let go is kept alive";
    EXPECT_TRUE(weakScreen.expired()) << "a screen let go is kept alive";
    EXPECT_FALSE(SLKView::activeView()) << "an overlay let go is still the active one";
    EXPECT_FALSE(SLKRadarView::activeView()) << "a radar let go is still the active one";
    EXPECT_FALSE(SLKViewController::activeViewController()) << "a screen let go is still the active one";
    // Whatever the kit left scheduled, a long move of the clock stays quick: nothing of the
    // screen is left firing.
    EXPECT_FALSE(Clock::nextDueTime(Clock::mediaTime())) << "a timer of the screen let go is still due";
    UIApplicationHost::resetForTesting();
}

// An overlay or radar let go while it runs (its screen went without stopping it) stops its frames
// as it goes, rather than leaving its timer scheduled until the timer next fires and finds it gone.
TEST(SLKViewController, AnOverlayOrRadarLetGoWhileRunningStopsItsFramesAsItGoes)
{
    ARTestScope scope;
    const std::pair<const char*, std::function<Ref<UIView>()>> views[] = {
        { "overlay",
            [] {
                auto overlay = SLKView::initWithFrame(CGRectMake(0, 0, 768, 1024));
                overlay->start();
                return overlay;
            } },
        { "radar",
            [] {
                auto radar = SLKRadarView::init();
                radar->start();
                return radar;
            } },
    };
    auto main = NSRunLoop::mainRunLoop();
    for (auto& [name, startOne] : views) {
        SCOPED_TRACE(name);
        auto before = scheduledRepeatingTimers(*main).size();
        auto view = startOne();
        auto timers = scheduledRepeatingTimers(*main);
        ASSERT_EQ(timers.size(), before + 1);
        auto frames = timers.back().timer;
        Weak<UIView> letGo = view;
        view = nullptr;
        EXPECT_TRUE(letGo.expired());
        EXPECT_FALSE(frames->isValid()) << "the frames of a view let go are still scheduled";
        frames->invalidate();
    }
}

// A screen whose view is loaded but that is never shown starts nothing, also once the device's
// orientation is known (an earlier screen ran the sensors): its overlay does not draw frames (nor
// becomes the active overlay), and once let go the screen and its overlay go, with nothing of
// theirs left running. Shown, a screen's overlay runs.
TEST(SLKViewController, AScreenLoadedButNeverShownStartsNothingAndGoesWhenLetGo)
{
    ARTestScope scope;
    holdTheDeviceUpright();
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
    auto shown = SLKViewController::init();
    window->setRootViewController(shown);
    window->makeKeyAndVisible();
    drainAll();
    scope.clock().advance(0.2);
    ASSERT_EQ(SNRSensorManager::sharedSensorManager()->deviceAttitude()->deviceOrientation(), 1);
    ASSERT_TRUE(shown->arView());
    EXPECT_TRUE(shown->arView()->isRunning());
    shown->stopAR();
    window->setRootViewController(nullptr);
    drainAll();

    Weak<SLKViewController> weakScreen;
    Weak<SLKView> weakOverlay;
    Weak<SLKRadarView> weakRadar;
    {
        auto screen = SLKViewController::init();
        screen->view();
        ASSERT_TRUE(screen->arView());
        weakScreen = screen;
        weakOverlay = screen->arView();
        weakRadar = screen->arRadarView();
        scope.clock().advance(1);
        drainAll();
        EXPECT_FALSE(screen->arView()->isRunning()) << "the overlay of a screen never shown draws frames";
        ASSERT_TRUE(screen->arRadarView());
        EXPECT_FALSE(screen->arRadarView()->isRunning()) << "the radar of a screen never shown draws frames";
        EXPECT_TRUE(SLKView::activeView() != screen->arView())
            << "the overlay of a screen never shown is the active one";
        EXPECT_FALSE(SLKController::sharedARController()->isStarted());
    }
    scope.clock().advance(1);
    drainAll();
    EXPECT_TRUE(weakOverlay.expired()) << "the overlay of a screen let go is kept alive";
    EXPECT_TRUE(weakRadar.expired()) << "the radar of a screen let go is kept alive";
    EXPECT_TRUE(weakScreen.expired()) << "a screen let go is kept alive";
    window = nullptr;
    drainAll();
    UIApplicationHost::resetForTesting();
}
