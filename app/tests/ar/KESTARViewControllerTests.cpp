#include "app/tests/ar/ARScreenTestSupport.h"

#include "app/core/KESTSettingsManager.h"
#include "app/view-controllers/ar/KESTARLabel.h"
#include "app/view-controllers/ar/KESTARViewController.h"
#include "foundation/NSTimer.h"
#include "graphics/CGImage.h"
#include "graphics/UIImage.h"
#include "testing/TouchSynthesis.h"
#include "uikit/UIActivityViewController.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIButton.h"
#include "uikit/UIWindow.h"

namespace {

class ARScreen : public ::testing::Test {
protected:
    void SetUp() override { UIApplicationHost::resetForTesting(); }
    void TearDown() override
    {
        // The screen goes as a user's close does, so that its refresh does not run on into the
        // tests after this one (each long move of their clocks would fire it every second).
        if (m_screen) {
            m_screen->stopAR();
            m_screen->closePress();
        }
        m_window = nullptr;
        m_screen = nullptr;
        drainAll();
        UIApplicationHost::resetForTesting();
    }

    void open()
    {
        m_window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        ARScreenTestScope::resetKits();
        m_screen = KESTARViewController::init();
        m_window->setRootViewController(m_screen);
        m_window->makeKeyAndVisible();
        drainAll();
    }

    // The screen presented over a window's root, as the map presents it; answers the root.
    Ref<UIViewController> openPresented()
    {
        m_window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        ARScreenTestScope::resetKits();
        auto root = UIViewController::init();
        m_window->setRootViewController(root);
        m_window->makeKeyAndVisible();
        m_screen = KESTARViewController::init();
        root->presentViewControllerAnimatedCompletion(m_screen, false, nullptr);
        drainAll();
        return root;
    }

    std::vector<std::string> labelTitles() const
    {
        std::vector<std::string> titles;
        for (auto& object : SLKController::sharedARController()->arObjects())
            titles.push_back(object->title().value_or("?"));
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    ARScreenTestScope m_scope;
    Ref<UIWindow> m_window;
    Ref<KESTARViewController> m_screen;
};

} // namespace

TEST_F(ARScreen, TheFirstFixCreatesLabelsForPlanesInsideTheWindowOnce)
{
    m_scope.feed({
        { "a", 50.3, 8.6, "BA117", "BAW117" },
        { "b", 49.0, 9.0, "", "DLH4" }, // flight number empty: titled by callsign
        { "c", 51.5, 8.5 }, // exactly 1.5 degrees north: outside
        { "d", 50.0, 10.0 }, // exactly 1.5 degrees east: outside
        { "e", 53.0, 8.5 },
        { "f", 48.5, 8.5 }, // exactly 1.5 degrees south: outside
        { "g", 50.0, 7.0 }, // exactly 1.5 degrees west: outside
        { "h", 48.501, 7.001, "SW1" }, // just inside the south-west corner
        { "i", 51.499, 9.999, "NE1" }, // just inside the north-east corner
        { "j", 46.0, 8.5 },
        { "k", 50.0, 5.0 },
    });
    open();
    EXPECT_TRUE(labelTitles().empty());
    placeDevice(50.0, 8.5);
    drainAll();
    EXPECT_EQ(labelTitles(), (std::vector<std::string> { "BA117", "DLH4", "NE1", "SW1" }));
    EXPECT_TRUE(m_screen->createdInitialObjects());
    auto first = SLKController::sharedARController()->arObjects();
    // A later fix does not create them again: the same labels stay.
    placeDevice(50.001, 8.5);
    drainAll();
    auto later = SLKController::sharedARController()->arObjects();
    EXPECT_EQ(later.size(), first.size());
    for (auto& object : later)
        EXPECT_EQ(std::count(first.begin(), first.end(), object), 1);
    auto label = std::dynamic_pointer_cast<KESTARLabel>(later[0]);
    ASSERT_TRUE(label);
    EXPECT_NEAR(label->planeAltitude(), 35000 * 0.3048, 0.01);
}

TEST_F(ARScreen, LiveUpdatesAddAndRemoveLabels)
{
    m_scope.feed({ { "a", 50.3, 8.6, "A1" }, { "b", 50.2, 8.4, "B1" } });
    open();
    placeDevice(50.0, 8.5);
    drainAll();
    EXPECT_EQ(labelTitles(), (std::vector<std::string> { "A1", "B1" }));
    auto kept = SLKController::sharedARController()->arObjects();
    auto labelOf = [](const std::string& title) -> Ref<SLKObjectDelegate> {
        for (auto& object : SLKController::sharedARController()->arObjects()) {
            if (object->title() == title)
                return object;
        }
        return nullptr;
    };
    auto a = labelOf("A1");
    auto b = labelOf("B1");
    ASSERT_TRUE(a && b);
    // b leaves the window, c arrives; a keeps its label.
    m_scope.feed({ { "a", 50.31, 8.6, "A1" }, { "b", 52.0, 8.4, "B1" }, { "c", 49.9, 8.5, "C1" } });
    EXPECT_EQ(labelTitles(), (std::vector<std::string> { "A1", "C1" }));
    EXPECT_EQ(labelOf("A1"), a);
    EXPECT_EQ(std::count(kept.begin(), kept.end(), labelOf("C1")), 0);
    // b returns: a new label; a and c keep theirs.
    auto c = labelOf("C1");
    m_scope.feed({ { "a", 50.31, 8.6, "A1" }, { "b", 50.2, 8.4, "B1" }, { "c", 49.9, 8.5, "C1" } });
    EXPECT_EQ(labelTitles(), (std::vector<std::string> { "A1", "B1", "C1" }));
    EXPECT_EQ(labelOf("A1"), a);
    EXPECT_EQ(labelOf("C1"), c);
    ASSERT_TRUE(labelOf("B1"));
    EXPECT_NE(labelOf("B1"), b);
}

TEST_F(ARScreen, LiveDataBeforeTheFirstFixDoesNothing)
{
    open();
    m_scope.feed({ { "a", 0.3, 0.2, "NULL1" } });
    EXPECT_TRUE(labelTitles().empty());
}

TEST_F(ARScreen, TheFarClipFollowsTheRangeSettingAtLoad)
{
    struct Case {
        int32_t index;
        float far;
    };
    const Case cases[] = { { 0, 10000 }, { 1, 25000 }, { 4, 100000 }, { 7, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        KESTSettingsManager::sharedInstance()->setArRange(c.index);
        ARScreenTestScope::resetKits();
        auto screen = KESTARViewController::init();
        screen->view();
        EXPECT_FLOAT_EQ(SLKController::clipObjectsFarLimit(), c.far);
        EXPECT_FLOAT_EQ(SLKController::clipObjectsNearLimit(), 0);
        EXPECT_FLOAT_EQ(screen->arRadarView()->radarRange(), 1500);
        // Its overlay runs from the load on: it would go on drawing the shared controller's labels
        // in the tests after.
        screen->arView()->stop();
    }
}

TEST_F(ARScreen, AppearingPlacesTheRadarAndStartsTheOneSecondRefresh)
{
    open();
    EXPECT_EQ(m_screen->radarThumbnailPosition(), 2);
    EXPECT_EQ(m_screen->arRadarView()->radarMode(), 1);
    EXPECT_TRUE(CGRectEqualToRect(m_screen->arRadarView()->radarRect(), CGRectMake(5, 1024 - 5 - 128 - 32, 128, 128)));
    ASSERT_TRUE(m_screen->arUpdateTimer());
    EXPECT_DOUBLE_EQ(m_screen->arUpdateTimer()->timeInterval(), 1.0);
    EXPECT_TRUE(CGRectEqualToRect(m_screen->shareButton()->frame(), CGRectMake(718, 5, 45, 45)));
    EXPECT_TRUE(m_screen->prefersStatusBarHidden());
    EXPECT_EQ(m_screen->supportedInterfaceOrientations(), 30u);
    // Face up puts the radar in fullscreen, back upright returns it to corner 2.
    m_screen->didChangeDeviceOrientation(5);
    EXPECT_EQ(m_screen->arRadarView()->radarMode(), 2);
    m_screen->didChangeDeviceOrientation(1);
    EXPECT_EQ(m_screen->arRadarView()->radarMode(), 1);
}

// Two planes in one line of sight, and one near the side of the picture: their labels are shown
// whole on the screen and none over another, as a user reads them.
TEST_F(ARScreen, PlaneLabelsAreShownWholeAndApart)
{
    m_scope.feed({
        { "a", 50.30, 8.533, "BA117", "BAW117", "G-STBA", 3000 },
        { "b", 50.40, 8.549, "LH400", "DLH400", "D-AIMA", 5000 },
        { "c", 50.25, 8.42, "KL1001", "KLM1001", "PH-BXA", 4000 },
    });
    open();
    placeDevice(50.0, 8.5);
    drainAll();
    // Upright (pitched up 90 degrees) and turned to face north.
    LocationSimulator::shared().setAttitude(0, SNRPi / 2, -SNRPi / 2);
    m_scope.clock().advance(1);
    std::vector<std::pair<std::string, CGRect>> shown;
    for (auto& object : SLKController::sharedARController()->arObjects()) {
        auto label = std::dynamic_pointer_cast<SLKPoi>(object);
        auto view = label ? label->labelView() : nullptr;
        if (view && label->addedToView() && !view->isHidden() && view->window())
            shown.emplace_back(object->title().value_or("?"), view->convertRectToView(view->bounds(), nullptr));
    }
    EXPECT_EQ(shown.size(), 3u) << "not every plane in view has its label shown";
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(CGRectContainsRect(CGRectInset(m_window->bounds(), -0.5f, -0.5f), shown[i].second))
            << shown[i].first << " at " << NSStringFromCGRect(shown[i].second) << " is cut by the screen's edge";
        for (size_t j = i + 1; j < shown.size(); ++j) {
            CGRect met = CGRectIntersection(shown[i].second, shown[j].second);
            EXPECT_TRUE(CGRectIsNull(met) || met.size.width < 1 || met.size.height < 1)
                << shown[i].first << " at " << NSStringFromCGRect(shown[i].second) << " and " << shown[j].first
                << " at " << NSStringFromCGRect(shown[j].second) << " overlap";
        }
    }
}

// One plane whose label the overlay would place under one of the screen's own controls (high to
// the left under the close button, high to the right under the share button, low to the left,
// seen from a device far up, over the radar), and one whose label lies clear of them all: no
// label is shown where a control covers it, the clear one is, and the close button's circle
// shows the camera picture inside it, as without labels, rather than a label's fill.
TEST_F(ARScreen, PlaneLabelsKeepClearOfTheScreensButtonsAndRadar)
{
    const struct {
        const char* name;
        double lat, lon, feet; // the plane
        double deviceAltitude; // metres
        size_t shown;
    } cases[] = {
        { "a label clear of the controls", 50.35, 8.40, 16000, 0, 1 },
        { "a label under the close button", 50.35, 8.40, 21000, 0, 0 },
        { "a label under the share button", 50.35, 8.61, 21000, 0, 0 },
        { "a label over the radar", 50.2, 8.45, 0, 10000, 0 },
    };
    // Pixels inside the close button's circle, between the arms of its cross, in points.
    const CGPoint insideTheCircle[] = { { 27.5, 14 }, { 27.5, 41 }, { 14, 27.5 }, { 41, 27.5 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_scope.feed({ { "f", c.lat, c.lon, "UA901", "UAL901", "N77012", c.feet } });
        open();
        placeDevice(50.0, 8.5, c.deviceAltitude);
        drainAll();
        // Upright (pitched up 90 degrees) and turned to face north.
        LocationSimulator::shared().setAttitude(0, SNRPi / 2, -SNRPi / 2);
        m_scope.clock().advance(1);
        const std::pair<const char*, Ref<UIView>> controls[] = {
            { "the close button", m_screen->closeButton() },
            { "the share button", m_screen->shareButton() },
            { "the radar", m_screen->arRadarView() },
        };
        std::vector<Ref<UIView>> labels;
        size_t shown = 0;
        for (auto& object : SLKController::sharedARController()->arObjects()) {
            auto poi = std::dynamic_pointer_cast<SLKPoi>(object);
            auto view = poi ? poi->labelView() : nullptr;
            if (!view || !view->window())
                continue;
            labels.push_back(view);
            if (view->isHidden())
                continue;
            ++shown;
            CGRect frame = view->convertRectToView(view->bounds(), nullptr);
            for (const auto& [name, control] : controls) {
                CGRect met = CGRectIntersection(frame, control->convertRectToView(control->bounds(), nullptr));
                EXPECT_TRUE(CGRectIsNull(met) || met.size.width < 1 || met.size.height < 1)
                    << "the label at " << NSStringFromCGRect(frame) << " is shown where " << name << " covers it";
            }
        }
        EXPECT_EQ(shown, c.shown) << "labels shown";
        // The picture as the screen shows it against the picture with every label hidden.
        auto image = UIApplicationHost::renderKeyWindow();
        for (auto& label : labels)
            label->setHidden(true);
        auto bare = UIApplicationHost::renderKeyWindow();
        ASSERT_TRUE(image && bare);
        const CGImage& drawn = *image->CGImage();
        const CGImage& plain = *bare->CGImage();
        CGFloat scale = drawn.width() / m_window->bounds().size.width;
        for (CGPoint point : insideTheCircle) {
            size_t x = static_cast<size_t>(point.x * scale), y = static_cast<size_t>(point.y * scale);
            uint8_t seen[4], own[4];
            drawn.format().readPremultiplied(drawn.bytes() + y * drawn.bytesPerRow(), x, seen);
            plain.format().readPremultiplied(plain.bytes() + y * plain.bytesPerRow(), x, own);
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(seen[channel], own[channel], 8)
                    << "at " << NSStringFromCGPoint(point) << " the close button's circle shows a label's fill";
        }
        m_screen->stopAR();
        m_screen->closePress();
        m_screen = nullptr;
        m_window = nullptr;
        drainAll();
    }
}

// The screen covers the whole display with the camera picture and puts its buttons in the top
// corners: the status bar goes while it shows and comes back as it was when it closes.
TEST_F(ARScreen, HidesTheStatusBarWhileItShows)
{
    auto app = UIApplication::sharedApplication();
    for (bool hiddenBefore : { false, true }) {
        SCOPED_TRACE(hiddenBefore ? "hidden before" : "shown before");
        app->setStatusBarHidden(hiddenBefore);
        m_window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        auto presenter = UIViewController::init();
        m_window->setRootViewController(presenter);
        m_window->makeKeyAndVisible();
        drainAll();
        ARScreenTestScope::resetKits();
        m_screen = KESTARViewController::init();
        presenter->presentViewControllerAnimatedCompletion(m_screen, false, nullptr);
        drainAll();
        ASSERT_EQ(presenter->presentedViewController(), m_screen);
        EXPECT_TRUE(app->isStatusBarHidden());
        m_screen->closePress();
        m_scope.clock().advance(1);
        drainAll();
        EXPECT_FALSE(presenter->presentedViewController());
        EXPECT_EQ(app->isStatusBarHidden(), hiddenBefore);
        m_screen->stopAR();
        m_screen = nullptr;
        m_window = nullptr;
        drainAll();
    }
    app->setStatusBarHidden(false);
}

TEST_F(ARScreen, ClosingLeavesTheControllerEmpty)
{
    m_scope.feed({ { "a", 50.3, 8.6, "A1" } });
    open();
    placeDevice(50.0, 8.5);
    drainAll();
    ASSERT_EQ(labelTitles().size(), 1u);
    auto timer = m_screen->arUpdateTimer();
    m_screen->closePress();
    drainAll();
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(labelTitles().empty());
    EXPECT_FALSE(SLKController::sharedARController()->delegate().lock());
}

// A screen that goes without its close button (dismissed by the screen that presented it) stops
// its one-second refresh, and starts it again when it shows again: a refresh left running would
// keep the screen alive and updating labels no one sees for as long as the application runs.
TEST_F(ARScreen, GoingStopsTheOneSecondRefresh)
{
    auto root = openPresented();
    auto timer = m_screen->arUpdateTimer();
    ASSERT_TRUE(timer && timer->isValid());
    root->dismissViewControllerAnimatedCompletion(false, nullptr);
    drainAll();
    EXPECT_FALSE(timer->isValid()) << "the refresh goes on after the screen went";
    root->presentViewControllerAnimatedCompletion(m_screen, false, nullptr);
    drainAll();
    ASSERT_TRUE(m_screen->arUpdateTimer());
    EXPECT_TRUE(m_screen->arUpdateTimer()->isValid()) << "the refresh did not start again";
    root->dismissViewControllerAnimatedCompletion(false, nullptr);
    drainAll();
}

// An AR screen whose view was loaded but that was never shown (made and let go before it was
// presented), after another AR screen showed and went, leaves nothing running: neither its
// one-second refresh nor its overlay's frames; let go, it and its overlay go.
TEST_F(ARScreen, AScreenLoadedButNeverShownLeavesNothingRunning)
{
    m_scope.feed({ { "a", 50.3, 8.6, "BA117", "BAW117" } });
    open();
    m_scope.clock().advance(0.2);
    drainAll();
    ASSERT_TRUE(m_screen->arView() && m_screen->arView()->isRunning());
    m_screen->stopAR();
    m_screen->closePress();
    m_window->setRootViewController(nullptr);
    drainAll();
    Weak<KESTARViewController> weakScreen;
    Weak<SLKView> weakOverlay;
    {
        auto screen = KESTARViewController::init();
        screen->view();
        ASSERT_TRUE(screen->arView());
        weakScreen = screen;
        weakOverlay = screen->arView();
        drainAll();
        EXPECT_FALSE(screen->arUpdateTimer()) << "the refresh of a screen never shown runs";
        EXPECT_FALSE(screen->arView()->isRunning()) << "the overlay of a screen never shown draws frames";
    }
    m_scope.clock().advance(2);
    drainAll();
    EXPECT_TRUE(weakOverlay.expired()) << "the overlay of a screen let go is kept alive";
    EXPECT_TRUE(weakScreen.expired()) << "a screen let go is kept alive";
}

TEST_F(ARScreen, SharingPresentsTheSnapshotWithTheLogoStrip)
{
    open();
    m_screen->sharePress();
    drainAll();
    auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(m_screen->presentedViewController());
    ASSERT_TRUE(sheet);
    auto& items = sheet->activityItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].stringValue(), "Check this out in Volantrix!");
    auto image = items[1].objectAs<UIImage>();
    ASSERT_TRUE(image);
    auto logo = UIImage::imageNamed("shareLogo");
    ASSERT_TRUE(logo);
    EXPECT_EQ(image->size().width, 768);
    EXPECT_EQ(image->size().height, 1024 + logo->size().height);
    EXPECT_EQ(items[2].stringValue(), KESTARViewController::shareLink);
    EXPECT_EQ(sheet->excludedActivityTypes().size(), 4u);
}

// The AR screen's buttons by touch: share opens the sheet with the picture, whose "Cancel" takes
// it away, and close takes the screen away.
TEST_F(ARScreen, ShareAndCloseAreReachedByTouch)
{
    auto root = openPresented();
    ASSERT_TRUE(TouchSynthesis::tapInReach(m_screen->shareButton())) << "share is out of reach";
    drainAll();
    auto sheet = std::dynamic_pointer_cast<UIActivityViewController>(m_screen->presentedViewController());
    ASSERT_TRUE(sheet) << "share opened no sheet";
    EXPECT_EQ(sheet->activityItems().size(), 3u);
    ASSERT_TRUE(TouchSynthesis::tapInReach(TouchSynthesis::buttonTitled(sheet->view(), "Cancel")));
    m_scope.clock().advance(1);
    drainAll();
    EXPECT_FALSE(m_screen->presentedViewController()) << "the sheet stayed up";
    ASSERT_TRUE(TouchSynthesis::tapInReach(m_screen->closeButton())) << "close is out of reach";
    m_scope.clock().advance(1);
    drainAll();
    EXPECT_FALSE(root->presentedViewController()) << "close left the screen up";
}
