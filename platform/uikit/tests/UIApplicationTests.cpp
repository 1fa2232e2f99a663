#include "testing/EventRecorder.h"
#include "testing/HostedWindow.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/NSNotification.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSTimer.h"
#include "graphics/CADisplayLink.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "testing/TestEnvironment.h"
#include "testing/VirtualClock.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIDevice.h"
#include "uikit/UILabel.h"
#include "uikit/UIScreen.h"
#include "uikit/UIScrollView.h"
#include "uikit/UIViewController.h"
#include "uikit/UIWindow.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <future>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAre;

namespace {

EventRecorder s_appLog;

class RecordingAppDelegate : public NSObject, public UIApplicationDelegate {
    VX_OBJECT(RecordingAppDelegate, NSObject)
public:
    explicit RecordingAppDelegate(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<RecordingAppDelegate> init() { return make<RecordingAppDelegate>(); }

    bool applicationWillFinishLaunchingWithOptions(const Ref<UIApplication>& app, const Value&) override
    {
        s_appLog.add("willFinishLaunching state=" + std::to_string(app->applicationState()));
        return true;
    }
    bool applicationDidFinishLaunchingWithOptions(const Ref<UIApplication>& app, const Value& options) override
    {
        s_appLog.add("didFinishLaunching " + options["k"].description());
        return true;
    }
    void applicationDidBecomeActive(const Ref<UIApplication>& app) override
    {
        s_appLog.add("didBecomeActive state=" + std::to_string(app->applicationState()));
    }
    void applicationWillResignActive(const Ref<UIApplication>& app) override
    {
        s_appLog.add("willResignActive state=" + std::to_string(app->applicationState()));
    }
    void applicationDidEnterBackground(const Ref<UIApplication>& app) override
    {
        s_appLog.add("didEnterBackground state=" + std::to_string(app->applicationState()));
    }
    void applicationWillEnterForeground(const Ref<UIApplication>& app) override
    {
        s_appLog.add("willEnterForeground state=" + std::to_string(app->applicationState()));
    }
    void applicationWillTerminate(const Ref<UIApplication>&) override { s_appLog.add("willTerminate"); }
    void applicationDidReceiveMemoryWarning(const Ref<UIApplication>&) override { s_appLog.add("memoryWarning"); }
    bool applicationOpenURLSourceApplicationAnnotation(
        const Ref<UIApplication>&, const std::string& url, const std::string& source, const Value&) override
    {
        s_appLog.add("openURL " + url + " from " + source);
        return url.rfind("vxvolantrix:", 0) == 0;
    }
    bool applicationPerformFetchWithCompletionHandler(
        const Ref<UIApplication>&, const FetchCompletion& completion) override
    {
        s_appLog.add("performFetch");
        m_pendingFetch = completion;
        return true;
    }
    void applicationDidReceiveRemoteNotification(const Ref<UIApplication>&, const Value& info) override
    {
        s_appLog.add("remote " + info["aps"]["alert"].description());
    }
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        const Ref<UIApplication>&, const Value& token) override
    {
        s_appLog.add("token " + std::to_string(token.bytes().size()));
    }

    FetchCompletion m_pendingFetch;
};
VX_REGISTER_CREATABLE_CLASS(RecordingAppDelegate);

// Takes a twentieth of a second of the clock to draw, as a large map does on a busy machine, so
// that a frame is due again by the time it is drawn.
class SlowDrawingView : public UIView {
    VX_OBJECT(SlowDrawingView, UIView)
public:
    explicit SlowDrawingView(Passkey key)
        : UIView(key)
    {
    }
    static Ref<SlowDrawingView> initWithFrame(CGRect frame) { return makeView<SlowDrawingView>(frame); }
    void drawRect(CGRect) override
    {
        ++draws;
        UIRectFill(bounds());
        if (drawAgain)
            setNeedsDisplay();
        if (clock)
            clock->moveWithoutDraining(1.0 / 20);
    }
    int draws { 0 };
    // Asks to be drawn again from inside its drawing, as an animating view does.
    bool drawAgain { false };
    VirtualClock* clock { nullptr };
};

class UIApplicationTest : public HostedWindowTest {
protected:
    void SetUp() override
    {
        HostedWindowTest::SetUp();
        s_appLog.take();
        m_observer = NSObject::init();
        for (const char* name : { UIApplicationDidFinishLaunchingNotification, UIApplicationDidBecomeActiveNotification,
                 UIApplicationWillResignActiveNotification, UIApplicationDidEnterBackgroundNotification,
                 UIApplicationWillEnterForegroundNotification, UIApplicationWillTerminateNotification,
                 UIApplicationDidReceiveMemoryWarningNotification }) {
            std::string shortName = std::string(name).substr(13);
            NSNotificationCenter::defaultCenter()->addObserver(
                m_observer, [shortName](const Ref<NSNotification>&) { s_appLog.add("note " + shortName); },
                std::string(name), nullptr);
        }
    }
    void TearDown() override
    {
        NSNotificationCenter::defaultCenter()->removeObserver(m_observer);
        HostedWindowTest::TearDown();
    }
    Ref<NSObject> m_observer;
};

} // namespace

TEST_F(UIApplicationTest, LifeCycleRunsInThePlatformOrder)
{
    auto app = UIApplicationHost::launch("RecordingAppDelegate", Value::dictionary({ { "k", "v" } }));
    ASSERT_TRUE(app);
    EXPECT_EQ(app, UIApplication::sharedApplication());
    EXPECT_THAT(s_appLog.take(),
        ElementsAre("willFinishLaunching state=1", "didFinishLaunching v", "note DidFinishLaunchingNotification",
            "didBecomeActive state=0", "note DidBecomeActiveNotification"));

    struct Step {
        const char* name;
        void (*action)();
        std::vector<std::string> expected;
        UIApplicationState state;
    };
    const Step steps[] = {
        { "home button", UIApplicationHost::sendToBackground,
            { "willResignActive state=1", "note WillResignActiveNotification", "didEnterBackground state=2",
                "note DidEnterBackgroundNotification" },
            UIApplicationStateBackground },
        { "home again does nothing", UIApplicationHost::sendToBackground, {}, UIApplicationStateBackground },
        { "return", UIApplicationHost::bringToForeground,
            { "willEnterForeground state=1", "note WillEnterForegroundNotification", "didBecomeActive state=0",
                "note DidBecomeActiveNotification" },
            UIApplicationStateActive },
        { "become active twice does nothing", UIApplicationHost::becomeActive, {}, UIApplicationStateActive },
        { "memory warning", UIApplicationHost::simulateMemoryWarning,
            { "memoryWarning", "note DidReceiveMemoryWarningNotification" }, UIApplicationStateActive },
        { "terminate", UIApplicationHost::terminate, { "willTerminate", "note WillTerminateNotification" },
            UIApplicationStateActive },
        { "terminate once", UIApplicationHost::terminate, {}, UIApplicationStateActive },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.action();
        EXPECT_THAT(s_appLog.take(), ElementsAreArray(step.expected));
        EXPECT_EQ(step.state, app->applicationState());
    }
    EXPECT_TRUE(UIApplicationHost::hasTerminated());
}

TEST_F(UIApplicationTest, UnknownDelegateClassLaunchesNothing)
{
    EXPECT_FALSE(UIApplicationHost::launch("NoSuchDelegate"));
    EXPECT_TRUE(s_appLog.take().empty());
}

TEST_F(UIApplicationTest, HostDeliversSystemEvents)
{
    auto app = UIApplicationHost::launch("RecordingAppDelegate");
    auto delegate = std::dynamic_pointer_cast<RecordingAppDelegate>(app->delegateObject());
    ASSERT_TRUE(delegate);
    s_appLog.take();

    EXPECT_TRUE(UIApplicationHost::openURL("vxvolantrix://flight?id=1", "com.example.mail"));
    EXPECT_FALSE(UIApplicationHost::openURL("other://x"));

    // The application opening URLs is recorded.
    EXPECT_TRUE(app->openURL("itms-services://?action=download"));
    app->setCanOpenURLAnswer(false);
    EXPECT_FALSE(app->openURL("http://example.invalid/"));
    EXPECT_THAT(app->openedURLs(), ElementsAre("itms-services://?action=download", "http://example.invalid/"));

    // A fetch completes once, however often the application calls back.
    std::vector<UIBackgroundFetchResult> results;
    UIApplicationHost::performBackgroundFetch([&](UIBackgroundFetchResult r) { results.push_back(r); });
    ASSERT_TRUE(delegate->m_pendingFetch);
    delegate->m_pendingFetch(UIBackgroundFetchResultNewData);
    delegate->m_pendingFetch(UIBackgroundFetchResultFailed);
    EXPECT_THAT(results, ElementsAre(UIBackgroundFetchResultNewData));

    // A delegate without the fetch form of remote delivery gets the plain one; the host hears
    // "no data".
    results.clear();
    app->registerForRemoteNotificationTypes(6);
    EXPECT_EQ(6u, app->enabledRemoteNotificationTypes());
    UIApplicationHost::deliverDeviceToken(Value::data(std::vector<uint8_t>(32, 0xab)));
    UIApplicationHost::deliverRemoteNotification(
        Value::dictionary({ { "aps", Value::dictionary({ { "alert", "hello" } }) } }),
        [&](UIBackgroundFetchResult r) { results.push_back(r); });
    EXPECT_THAT(results, ElementsAre(UIBackgroundFetchResultNoData));

    EXPECT_THAT(s_appLog.take(),
        ElementsAre("openURL vxvolantrix://flight?id=1 from com.example.mail", "openURL other://x from ",
            "performFetch", "token 32", "remote hello"));
}

TEST_F(UIApplicationTest, BackgroundTasksExpireInOrderAndEndOnce)
{
    auto app = UIApplicationHost::launch("RecordingAppDelegate");
    std::vector<std::string> expired;
    UIBackgroundTaskIdentifier first = 0, second = 0, third = 0;
    first = app->beginBackgroundTaskWithExpirationHandler([&] {
        expired.push_back("first");
        app->endBackgroundTask(first);
        // Ending another task from a handler keeps that one from expiring.
        app->endBackgroundTask(third);
    });
    second = app->beginBackgroundTaskWithExpirationHandler([&] {
        expired.push_back("second");
        app->endBackgroundTask(second);
    });
    third = app->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back("third"); });
    EXPECT_NE(UIBackgroundTaskInvalid, first);
    EXPECT_NE(first, second);
    EXPECT_EQ(3u, app->activeBackgroundTaskCount());

    UIApplicationHost::expireBackgroundTasks();
    EXPECT_THAT(expired, ElementsAre("first", "second"));
    EXPECT_EQ(0u, app->activeBackgroundTaskCount());
    app->endBackgroundTask(first); // already ended: logged, harmless
}

TEST_F(UIApplicationTest, DeviceAndScreenAreHostSettings)
{
    auto device = UIDevice::currentDevice();
    EXPECT_EQ("7.1", device->systemVersion());
    EXPECT_EQ(UIUserInterfaceIdiomPad, device->userInterfaceIdiom());
    EXPECT_EQ("iPad", device->model());
    EXPECT_TRUE(CGRectEqualToRect(CGRectMake(0, 0, 768, 1024), UIScreen::mainScreen()->bounds()));
    EXPECT_TRUE(CGRectEqualToRect(CGRectMake(0, 20, 768, 1004), UIScreen::mainScreen()->applicationFrame()));

    int notes = 0;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        std::string(UIDeviceOrientationDidChangeNotification), nullptr, nullptr,
        [&](const Ref<NSNotification>&) { ++notes; });
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationLandscapeLeft);
    EXPECT_EQ(0, notes) << "nobody asked for orientation notifications";
    device->beginGeneratingDeviceOrientationNotifications();
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationLandscapeRight);
    UIApplicationHost::setDeviceOrientation(UIDeviceOrientationLandscapeRight);
    EXPECT_EQ(1, notes) << "one change, one notification";
    EXPECT_EQ(UIDeviceOrientationLandscapeRight, device->orientation());
    NSNotificationCenter::defaultCenter()->removeObserver(token);
}

namespace {

// Makes a small coloured window at launch.
class WindowAppDelegate : public NSObject, public UIApplicationDelegate {
    VX_OBJECT(WindowAppDelegate, NSObject)
public:
    explicit WindowAppDelegate(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<WindowAppDelegate> init() { return make<WindowAppDelegate>(); }
    bool applicationDidFinishLaunchingWithOptions(const Ref<UIApplication>&, const Value&) override
    {
        m_window = UIWindow::initWithFrame(UIScreen::mainScreen()->bounds());
        m_window->setRootViewController(UIViewController::init());
        m_window->makeKeyAndVisible();
        return true;
    }
    Ref<UIWindow> window() const override { return m_window; }
    Ref<UIWindow> m_window;
};
VX_REGISTER_CREATABLE_CLASS(WindowAppDelegate);

} // namespace

// An application launched with the device already turned comes up with its interface turned as
// the device is held: the status bar and the root screen, at the turned interface's size.
TEST_F(UIApplicationTest, TheInterfaceStartsTurnedAsTheDeviceIsHeldAtLaunch)
{
    struct Case {
        const char* name;
        UIDeviceOrientation device;
        UIInterfaceOrientation interface;
        CGSize size;
    };
    const Case cases[] = {
        { "portrait", UIDeviceOrientationPortrait, UIInterfaceOrientationPortrait, CGSizeMake(768, 1024) },
        { "turned left", UIDeviceOrientationLandscapeLeft, UIInterfaceOrientationLandscapeRight,
            CGSizeMake(1024, 768) },
        { "upside down", UIDeviceOrientationPortraitUpsideDown, UIInterfaceOrientationPortraitUpsideDown,
            CGSizeMake(768, 1024) },
        { "turned right", UIDeviceOrientationLandscapeRight, UIInterfaceOrientationLandscapeLeft,
            CGSizeMake(1024, 768) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIApplicationHost::resetForTesting();
        UIApplicationHost::setDeviceOrientation(c.device);
        auto delegate = WindowAppDelegate::init();
        auto app = UIApplicationHost::launchWithDelegate(delegate);
        m_clock.advance(1);
        drainAll();
        EXPECT_EQ(c.interface, app->statusBarOrientation());
        auto root = delegate->window()->rootViewController();
        EXPECT_TRUE(CGSizeEqualToSize(root->view()->bounds().size, c.size))
            << NSStringFromCGSize(root->view()->bounds().size);
        CGAffineTransform turned
            = CGAffineTransformMakeRotation(UIApplicationHost::interfaceRotationAngle(c.interface));
        EXPECT_NEAR(root->view()->transform().a, turned.a, 1e-5);
        EXPECT_NEAR(root->view()->transform().b, turned.b, 1e-5);
        UIApplicationHost::terminate();
        delegate->m_window = nullptr;
    }
    UIApplicationHost::resetForTesting();
}

TEST_F(UIApplicationTest, ApplicationMainRendersTheKeyWindowOnRequest)
{
    std::string path = TestEnvironment::sandboxRoot() + "/launch.png";
    std::string renderFlag = "--render";
    std::vector<char*> argv { const_cast<char*>("app"), renderFlag.data(), path.data() };
    EXPECT_EQ(0, UIApplicationMain(3, argv.data(), nullptr, "WindowAppDelegate"));
    auto image = UIImage::imageWithContentsOfFile(path);
    ASSERT_TRUE(image);
    EXPECT_EQ(768, image->size().width);
    EXPECT_TRUE(UIApplicationHost::hasTerminated());

    EXPECT_EQ(1, UIApplicationMain(3, argv.data(), nullptr, "NoSuchDelegate"));
}

TEST_F(UIApplicationTest, ChangingThePreferredTextSizePostsOnceWithTheNewValue)
{
    auto app = UIApplication::sharedApplication();
    EXPECT_EQ(app->preferredContentSizeCategory(), "UICTContentSizeCategoryL");
    std::vector<std::string> seen;
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        std::string(UIContentSizeCategoryDidChangeNotification), nullptr, nullptr,
        [&](const Ref<NSNotification>& note) {
            EXPECT_EQ(note->object(), app);
            // Observers already read the new size.
            EXPECT_EQ(UIFont::contentSizeCategory(), note->userInfo()[UIContentSizeCategoryNewValueKey].stringValue());
            seen.push_back(note->userInfo()[UIContentSizeCategoryNewValueKey].stringValue());
        });
    struct Step {
        const char* category;
        bool posts;
    };
    const Step steps[] = {
        { "UICTContentSizeCategoryXXL", true },
        { "UICTContentSizeCategoryXXL", false }, // no change, no notification
        { "", false }, // no category at all is ignored
        { "UICTContentSizeCategoryS", true },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.category);
        size_t before = seen.size();
        app->setPreferredContentSizeCategory(step.category);
        EXPECT_EQ(seen.size(), before + (step.posts ? 1 : 0));
    }
    EXPECT_THAT(seen, ElementsAre("UICTContentSizeCategoryXXL", "UICTContentSizeCategoryS"));
    EXPECT_EQ(app->preferredContentSizeCategory(), "UICTContentSizeCategoryS");
    EXPECT_EQ(UIFont::preferredFontForTextStyle("UICTFontTextStyleBody")->pointSize(), 15);
    NSNotificationCenter::defaultCenter()->removeObserver(token);

    // A fresh application starts from the default size again.
    UIApplicationHost::resetForTesting();
    EXPECT_EQ(UIApplication::sharedApplication()->preferredContentSizeCategory(), "UICTContentSizeCategoryL");
}

// Work that renews itself every frame (a display link or a repeating timer asking for a new
// picture, a view asking to be drawn again while it draws) does not keep the wait for the run
// loop to go idle busy: the wait takes the frame that is due and what it asked for (one
// display), and ends, however long the drawing takes.
TEST_F(UIApplicationTest, WaitingUntilIdleTakesOneFrameOfFrameDrivenWork)
{
    auto window = makeKeyWindow(CGSizeMake(160, 120));
    auto view = SlowDrawingView::initWithFrame(CGRectMake(0, 0, 40, 40));
    window->addSubview(view);
    drainAll();
    view->clock = &m_clock;
    struct Case {
        const char* name;
        std::function<std::function<void()>(const Ref<SlowDrawingView>&, const std::function<void()>&)>
            start; // gives the stop
        int frames;
        // Pictures drawn: the one the frame asked for; a view asking again from its drawing is
        // drawn once more by the display that closes the wait.
        int draws;
    } cases[] = {
        { "display link",
            [](const Ref<SlowDrawingView>&, const std::function<void()>& frame) -> std::function<void()> {
                auto link = CADisplayLink::displayLinkWithTargetSelector(
                    nullptr, [frame](const Ref<CADisplayLink>&) { frame(); });
                link->addToRunLoopForMode(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
                return [link] { link->invalidate(); };
            },
            1, 1 },
        { "repeating timer posting work",
            [](const Ref<SlowDrawingView>&, const std::function<void()>& frame) -> std::function<void()> {
                auto timer
                    = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(1.0 / 60, true, [frame](const Ref<NSTimer>&) {
                          NSRunLoop::mainRunLoop()->performInModesBlock({ NSDefaultRunLoopMode }, frame);
                      });
                return [timer] { timer->invalidate(); };
            },
            1, 1 },
        { "view drawn again from its drawing",
            [](const Ref<SlowDrawingView>& view, const std::function<void()>&) -> std::function<void()> {
                view->drawAgain = true;
                view->setNeedsDisplay();
                return [view] { view->drawAgain = false; };
            },
            0, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int frames = 0;
        // Working a frame out takes a twentieth of a second too, as placing a map does.
        auto stop = c.start(view, [&] {
            ++frames;
            m_clock.moveWithoutDraining(1.0 / 20);
            view->setNeedsDisplay();
        });
        // A frame is due, and something else is waiting, so the wait has work to do.
        m_clock.moveWithoutDraining(1.0 / 60);
        NSRunLoop::mainRunLoop()->performInModesBlock({ NSDefaultRunLoopMode }, [] {});
        int drawn = view->draws;
        UIApplicationHost::runUntilIdle();
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(view->draws - drawn, c.draws);
        stop();
        view->clock = nullptr;
        drainAll();
        view->clock = &m_clock;
    }
    view->clock = nullptr;
}

// Waiting for the application to settle runs on the real clock: what it waits for is real work
// on other threads and timers on the run loop.
TEST(RunUntilSettled, WaitsForWhatTheWorkLeadsToAndNoLonger)
{
    ASSERT_FALSE(Clock::isVirtual());
    auto loop = NSRunLoop::mainRunLoop();
    // Shared with the blocks, which a failing wait could leave behind.
    auto log = std::make_shared<std::vector<std::string>>();
    // A display link's frames: due all the time, never waited for.
    auto frameTimer = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(0.005, true, [](const Ref<NSTimer>&) {});
    // An answer worked out in the background reaches the main thread, which starts a short
    // animation and a delayed step; a step far beyond the wait is not waited for.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [loop, log] {
        dispatch_async(dispatch_get_main_queue(), [loop, log] {
            log->push_back("answer");
            loop->addDelayedPerform(
                nullptr, "animationEnd", [log] { log->push_back("animation ended"); }, 0.02, { NSRunLoopCommonModes });
            dispatch_after(dispatch_time(DISPATCH_TIME_NOW, int64_t(0.03 * NSEC_PER_SEC)), dispatch_get_main_queue(),
                [log] { log->push_back("delayed step"); });
        });
    });
    constexpr double limit = 60;
    loop->addDelayedPerform(nullptr, "later", [log] { log->push_back("later"); }, 2 * limit, { NSDefaultRunLoopMode });
    double start = Clock::mediaTime();
    EXPECT_TRUE(UIApplicationHost::runUntilSettled(limit));
    EXPECT_LT(Clock::mediaTime() - start, limit) << "the wait ran to its limit";
    // The animation's end and the delayed step are 10 ms apart on the real clock: on a busy
    // machine both can fall due in one pass, so only the answer's place is certain.
    ASSERT_FALSE(log->empty());
    EXPECT_EQ(log->front(), "answer");
    EXPECT_THAT(*log, UnorderedElementsAre("answer", "animation ended", "delayed step"));
    frameTimer->invalidate();
    loop->cancelDelayedPerforms(nullptr, nullptr);
}

// A view moving on a repeating timer of its own (an animated scroll, a fling's deceleration and
// its bounce back) has an end the wait waits for, though its frames are due all the time like a
// display link's.
TEST(RunUntilSettled, WaitsForAScrollViewsMotionToEnd)
{
    ASSERT_FALSE(Clock::isVirtual());
    struct Case {
        const char* name;
        std::function<void(const Ref<UIScrollView>&)> move;
        CGPoint expected;
    } cases[] = {
        { "animated scroll",
            [](const Ref<UIScrollView>& view) { view->setContentOffsetAnimated(CGPointMake(0, 1000), true); },
            CGPointMake(0, 1000) },
        { "scroll to a rectangle",
            [](const Ref<UIScrollView>& view) {
                view->scrollRectToVisibleAnimated(CGRectMake(0, 1900, 320, 100), true);
            },
            CGPointMake(0, 1520) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = UIScrollView::initWithFrame(CGRectMake(0, 0, 320, 480));
        view->setContentSize(CGSizeMake(320, 4000));
        c.move(view);
        EXPECT_TRUE(UIApplicationHost::runUntilSettled(10));
        EXPECT_TRUE(CGPointEqualToPoint(view->contentOffset(), c.expected))
            << "the wait ended with the offset at " << NSStringFromCGPoint(view->contentOffset());
    }
}

TEST(RunUntilSettled, SaysWhenWorkIsStillUnderWayAtTheLimitOrWhenStopped)
{
    ASSERT_FALSE(Clock::isVirtual());
    // Work under way on the pool until the test lets it end: it waits on the promise, taking no
    // processor time and reading no clock.
    std::promise<void> release;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
        [released = release.get_future().share()] { released.wait(); });
    EXPECT_FALSE(UIApplicationHost::runUntilSettled(0));
    int asked = 0;
    EXPECT_FALSE(UIApplicationHost::runUntilSettled(60, [&] { return ++asked == 3; }));
    EXPECT_EQ(asked, 3);
    release.set_value();
    EXPECT_TRUE(UIApplicationHost::runUntilSettled(60));
}

// A window held by something made before the first window and let go at exit (an application's
// delegate, a screen kept by a static) goes after the lists its views were put on as they were
// made and drawn (the windows, the text drawn): its going must find them still whole (under the
// address sanitizer it read their freed memory).
TEST(UIWindowExitTest, AWindowLetGoAtExitAfterTheListsItsViewsWereOnGoesQuietly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (bool drawn : { false, true }) {
        SCOPED_TRACE(drawn ? "a label in it drawn" : "nothing drawn");
        EXPECT_EXIT(
            {
                static Ref<UIWindow> kept;
                kept = UIWindow::initWithFrame(CGRectMake(0, 0, 320, 480));
                if (drawn) {
                    auto label = UILabel::initWithFrame(CGRectMake(10, 10, 200, 40));
                    label->setText("Kept");
                    kept->addSubview(label);
                    label->layer()->setNeedsDisplay();
                    label->layer()->displayIfNeeded();
                }
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
}
