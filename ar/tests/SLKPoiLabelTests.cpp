#include "ar/tests/ARTestSupport.h"

#include "uikit/UILabel.h"
#include "uikit/UINib.h"
#include "uikit/UIWindow.h"

namespace {

struct PoiLabelFixture {
    ARTestScope scope;
    PoiLabelFixture()
    {
        SNRSensorManager::sharedSensorManager()->deviceAttitude()->setLocationFromCLLocation(
            CLLocation::initWithLatitudeLongitude(50, 8));
    }
};

// A location `metres` north of the device at (50, 8).
Ref<CLLocation> north(double metres)
{
    auto c = SNRDestinationCoordinate(50, 8, metres, 0);
    return CLLocation::initWithLatitudeLongitude(c.latitude, c.longitude);
}

// Moves the label until its measured distance is `metres` (the ellipsoid differs from the sphere).
void placeAt(const Ref<SLKPoiLabel>& label, double metres)
{
    double guess = metres;
    for (int i = 0; i < 4; ++i) {
        label->setLocation(north(guess));
        label->updateLocation();
        guess += metres - label->distanceToUser();
    }
}

// An overlay filling a tablet's window, the device held upright facing north, its labels coming
// to their places in the stack at once.
struct OverlayInAWindow {
    OverlayInAWindow()
    {
        holdUprightFacingNorth();
        window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        window->makeKeyAndVisible();
        view = SLKView::initWithFrame(window->bounds());
        window->addSubview(view);
        SLKPoi::setStackingAnimationSpeed(1);
    }
    Ref<UIWindow> window;
    Ref<SLKView> view;
};

// A plain label 5 km ahead of the device, placed on the overlay by one frame.
Ref<SLKPoiLabel> placeALabelAhead(const OverlayInAWindow& overlay)
{
    auto at = SNRDestinationCoordinate(50, 8, 5000, 0);
    auto label = SLKPoiLabel::initWithTitleAtLocation(
        "ahead", CLLocation::initWithLatitudeLongitude(at.latitude, at.longitude));
    SLKController::sharedARController()->addObject(label);
    SLKController::sharedARController()->updateObjects(nullptr);
    overlay.view->updateView(nullptr);
    return label;
}

// A label at a distance and bearing from the device at (50, 8), one that stacks itself or a plain
// one that the overlay stacks.
struct Spot {
    double distance, bearing;
    bool stacksItself;
};

void addLabelsAt(const std::vector<Spot>& spots)
{
    for (const auto& spot : spots) {
        auto at = SNRDestinationCoordinate(50, 8, spot.distance, spot.bearing);
        auto location = CLLocation::initWithLatitudeLongitude(at.latitude, at.longitude);
        std::string title = "at " + std::to_string(static_cast<int>(spot.distance)) + " m";
        Ref<SLKPoiLabel> label = spot.stacksItself
            ? SLKPoiAdvancedLabel::initWithTitleTheDescriptionTheImageFromTemplateXibAtLocation(
                title, std::nullopt, nullptr, std::nullopt, location)
            : SLKPoiLabel::initWithTitleAtLocation(title, location);
        SLKController::sharedARController()->addObject(label);
    }
    SLKController::sharedARController()->updateObjects(nullptr);
}

// No two of the frames overlap by a point or more each way.
void expectApart(const std::vector<CGRect>& shown)
{
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            CGRect met = CGRectIntersection(shown[i], shown[j]);
            EXPECT_TRUE(CGRectIsNull(met) || met.size.width < 1 || met.size.height < 1)
                << NSStringFromCGRect(shown[i]) << " and " << NSStringFromCGRect(shown[j]) << " overlap";
        }
    }
}

} // namespace

TEST(SLKPoiLabel, RefusesAMissingTitle)
{
    PoiLabelFixture f;
    LogCapture log;
    EXPECT_FALSE(SLKPoiLabel::initWithTitleAtLocation(std::nullopt, north(100)));
    EXPECT_TRUE(log.contains("Could not create label, no title specified!"));
}

TEST(SLKPoiLabel, LoadsTheKitTemplateAfterLookingInTheMainBundle)
{
    PoiLabelFixture f;
    LogCapture log;
    auto label = SLKPoiLabel::initWithTitleAtLocation(std::string("Tower"), north(100));
    ASSERT_TRUE(label->labelTemplate());
    EXPECT_TRUE(log.contains(
        "could not load template named 'DefaultPoiLabel' from main bundle, trying framework default bundle now..."));
    EXPECT_EQ(label->labelTemplate()->title()->text(), "Tower");
    EXPECT_TRUE(label->labelTemplate()->isHidden());
    EXPECT_EQ(label->stackingSize().width, 200);
    EXPECT_EQ(label->labelTemplate()->poiLabel(), label);
    log.clear();
    EXPECT_FALSE(SLKPoiLabelTemplate::loadPoiLabelTemplate("NoSuchLabel"));
    EXPECT_TRUE(log.contains("could not load template named 'NoSuchLabel' from any bundle"));
}

TEST(SLKPoiLabel, DistanceTextFollowsItsBands)
{
    PoiLabelFixture f;
    auto label = SLKPoiLabel::initWithTitleAtLocation(std::string("x"), north(5));
    label->updateLocation();
    label->updateContent();
    // 5 m from 0 is below the small band's step: no text yet.
    EXPECT_FALSE(label->distance());
    struct Case {
        double metres;
        const char* text;
    };
    const Case cases[] = { { 1000, "1000 m" }, { 1004, "1000 m" }, { 1500, "1 km" }, { 10000, "10 km" },
        { 10400, "10 km" }, { 60000, "60 km" }, { 512, "510 m" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metres);
        placeAt(label, c.metres);
        label->updateContent();
        ASSERT_TRUE(label->distance());
        EXPECT_EQ(*label->distance(), c.text);
        EXPECT_EQ(label->labelTemplate()->distance()->text(), c.text);
    }
}

TEST(SLKPoiLabel, AdvancedLabelsFadeAndShrinkWithDistance)
{
    PoiLabelFixture f;
    auto label = SLKPoiAdvancedLabel::initWithTitleTheDescriptionTheImageFromTemplateXibAtLocation(
        std::string("x"), std::string("y"), nullptr, std::nullopt, north(500));
    struct Case {
        double metres;
        float scale;
    };
    const Case cases[] = { { 500, 1 }, { 20000, 0.9f }, { 60000, 0.7f }, { 200000, 0.7f } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.metres);
        placeAt(label, c.metres);
        label->updateAppearance();
        EXPECT_NEAR(label->labelView()->alpha(), c.scale, 1e-3);
        EXPECT_NEAR(label->labelView()->frame().size.width, 200 * c.scale, 0.1);
        EXPECT_NEAR(label->stackingSize().width, 200 * c.scale, 0.1);
    }
}

TEST(SLKPoiLabel, StackedLabelsRiseAboveEachOther)
{
    PoiLabelFixture f;
    auto view = SLKView::initWithFrame(CGRectMake(0, 0, 768, 1024));
    SLKPoi::setStackingAnimationSpeed(1);
    struct Case {
        float x, width, height;
        float top;
    };
    // Sector width 768 * 1.5 / 80 = 14.4 points.
    const Case cases[] = {
        { 384, 100, 40, 40 }, // alone
        { 384, 100, 40, 80 }, // same place: on top of the first
        { 384, 20, 30, 30 }, // too narrow to read the sectors: not lifted
        { -2000, 100, 10, 10 }, // wholly outside: base 0
    };
    view->resetStacking();
    EXPECT_EQ(view->addHeightInStackingSectorTheWidthTheHeight(cases[0].x, cases[0].width, cases[0].height), 40);
    EXPECT_EQ(view->addHeightInStackingSectorTheWidthTheHeight(cases[1].x, cases[1].width, cases[1].height), 80);
    EXPECT_EQ(view->addHeightInStackingSectorTheWidthTheHeight(cases[2].x, cases[2].width, cases[2].height), 30);
    EXPECT_EQ(view->addHeightInStackingSectorTheWidthTheHeight(cases[3].x, cases[3].width, cases[3].height), 10);
    view->resetStacking();
    EXPECT_EQ(view->getHeightInStackingSector(40), 0);
    EXPECT_EQ(view->getHeightInStackingSector(-1), 0);
    EXPECT_EQ(view->getHeightInStackingSector(80), 0);
    // A view of width 0 still has sectors one point wide.
    auto empty = SLKView::initWithFrame(CGRectZero);
    EXPECT_FLOAT_EQ(empty->widthOfStackingSector(), 1);
}

// Three labels stacked in turn in neighbouring sectors of a tablet's overlay (sectors 14.4 points
// wide): a tall one, then one a sector to its right that does not meet it, then one whose left
// edge lies a few points inside the tall one's right edge. The one between, resting low, must
// not lower what the tall one recorded in the sectors beside it, or the last one, which reads
// only those sectors of the tall one, would come down over it.
TEST(SLKView, ALabelStackedBesideAnotherKeepsItsNeighboursTop)
{
    PoiLabelFixture f;
    auto view = SLKView::initWithFrame(CGRectMake(0, 0, 768, 1024));
    ASSERT_FLOAT_EQ(1 / view->widthOfStackingSector(), 14.4f);
    // Left edges at sectors 20.0, 31.2 and 29.2, the tall label's right edge at sector 29.5.
    float tall = view->addHeightInStackingSectorTheWidthTheHeight(164.4f, 136.8f, 100);
    float between = view->addHeightInStackingSectorTheWidthTheHeight(307.28f, 100, 20);
    float last = view->addHeightInStackingSectorTheWidthTheHeight(278.48f, 100, 30);
    EXPECT_EQ(tall, 100);
    EXPECT_EQ(between, 20);
    EXPECT_EQ(last, 130) << "the last label rests below the top of the tall one it overlaps";
}

// Labels coming on the overlay together, easing into their places in the stack at the speed the
// overlay sets on a tablet, frame by frame as they come and then as the device turns by a degree
// a frame: in no frame does a shown label lie over another. A label that cannot be shown without
// lying over another (on its way to its place in the stack) is not shown in that frame.
TEST(SLKView, NoShownLabelLiesOverAnotherWhileLabelsEaseIntoTheStack)
{
    ARTestScope scope;
    UIApplicationHost::resetForTesting();
    {
        OverlayInAWindow overlay;
        auto& view = overlay.view;
        view->setStackingAnimationSpeed(0.25f);
        auto controller = SLKController::sharedARController();
        const std::vector<Spot> spots
            = { { 3000, 1, false }, { 4000, 359, true }, { 6000, 0, false }, { 8000, 3, true }, { 9000, 357, false } };
        addLabelsAt(spots);
        size_t mostShown = 0;
        for (int frame = 0; frame < 40; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            if (frame >= 20)
                SNRSensorManager::sharedSensorManager()->deviceAttitude()->setMotionFromCMMotion(
                    CMDeviceMotion::initWithAttitude(
                        CMAttitude::initWithRollPitchYaw(0, SNRPi / 2, -SNRPi / 2 + (frame - 20) * SNRPi / 180),
                        { 0, 0, 0 }, 0));
            view->updateView(nullptr);
            std::vector<CGRect> shown;
            for (const auto& object : controller->arObjects()) {
                auto poi = std::dynamic_pointer_cast<SLKPoi>(object);
                if (poi && poi->addedToView() && !poi->labelView()->isHidden())
                    shown.push_back(poi->labelView()->frame());
            }
            mostShown = std::max(mostShown, shown.size());
            expectApart(shown);
        }
        EXPECT_EQ(mostShown, spots.size()) << "the labels never all showed once in their places";
        controller->clearObjects();
        overlay.window = nullptr;
        drainAll();
    }
    UIApplicationHost::resetForTesting();
}

// Whatever kind of label a caller gives the kit, the overlay's frame leaves each placed label
// whole inside the overlay and clear of every other: plain labels stack as the kit's stacking
// labels do, and a label whose object lies near the overlay's side is kept inside it.
TEST(SLKView, EveryPlacedLabelLiesWholeAndApart)
{
    struct Case {
        const char* name;
        std::vector<Spot> spots;
    };
    const Case cases[] = {
        { "plain labels in one line of sight", { { 3000, 2, false }, { 6000, 0, false }, { 9000, 358, false } } },
        { "plain and stacking labels in one line of sight", { { 3000, 1, true }, { 6000, 0, false } } },
        { "a plain label near the right side", { { 5000, 12, false } } },
        { "a stacking label near the left side", { { 5000, 348, true } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ARTestScope scope;
        UIApplicationHost::resetForTesting();
        {
            OverlayInAWindow overlay;
            auto& window = overlay.window;
            auto& view = overlay.view;
            auto controller = SLKController::sharedARController();
            addLabelsAt(c.spots);
            view->updateView(nullptr);
            view->updateView(nullptr);
            std::vector<CGRect> shown;
            for (const auto& object : controller->arObjects()) {
                auto poi = std::dynamic_pointer_cast<SLKPoi>(object);
                ASSERT_TRUE(poi && poi->addedToView()) << "a label in view was not placed";
                if (!poi->labelView()->isHidden())
                    shown.push_back(poi->labelView()->convertRectToView(poi->labelView()->bounds(), nullptr));
            }
            EXPECT_EQ(shown.size(), c.spots.size()) << "a label that fits was not shown";
            for (const auto& frame : shown) {
                EXPECT_TRUE(CGRectContainsRect(CGRectInset(window->bounds(), -0.5f, -0.5f), frame))
                    << NSStringFromCGRect(frame) << " is cut by the screen's edge";
            }
            expectApart(shown);
            controller->clearObjects();
            window = nullptr;
            drainAll();
        }
        UIApplicationHost::resetForTesting();
    }
}

// An overlay that reaches past the screen's edge, as one that keeps its size does when the device
// turns on its side: a label inside the overlay but past the window's edge is not shown rather
// than shown cut by it, and shows again once the overlay is back on the screen.
TEST(SLKView, LabelsPastTheScreensEdgeAreNotShown)
{
    ARTestScope scope;
    UIApplicationHost::resetForTesting();
    {
        OverlayInAWindow overlay;
        auto label = placeALabelAhead(overlay);
        ASSERT_TRUE(label->addedToView() && !label->labelView()->isHidden()) << "the label in view was not shown";
        CGRect placed = label->labelView()->frame();
        const struct {
            const char* name;
            CGFloat x; // the overlay's left edge in the window
            bool shown;
        } steps[] = {
            { "the label's middle past the window's left edge", -CGRectGetMidX(placed), false },
            { "the label's right edge on the window's left edge", -CGRectGetMaxX(placed), false },
            { "the label's middle past the window's right edge", 768 - CGRectGetMidX(placed), false },
            { "the overlay back on the screen", 0, true },
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            overlay.view->setFrame(CGRectMake(step.x, 0, 768, 1024));
            overlay.view->updateView(nullptr);
            CGRect inWindow = label->labelView()->convertRectToView(label->labelView()->bounds(), nullptr);
            EXPECT_EQ(!label->labelView()->isHidden(), step.shown) << "the label at " << NSStringFromCGRect(inWindow);
        }
        SLKController::sharedARController()->clearObjects();
        overlay.window = nullptr;
        drainAll();
    }
    UIApplicationHost::resetForTesting();
}

// A view the screen lays over the overlay (a button) and asks its labels to keep clear of, moved,
// hidden and let go between frames, over one plain label: the label is not shown in a frame where
// the view lies over it, and shows again in the next frame where the view has gone from over it.
TEST(SLKView, LabelsKeepClearOfTheViewsLaidOverTheOverlay)
{
    ARTestScope scope;
    UIApplicationHost::resetForTesting();
    {
        OverlayInAWindow overlay;
        auto label = placeALabelAhead(overlay);
        ASSERT_TRUE(label->addedToView() && !label->labelView()->isHidden()) << "the label in view was not shown";
        CGRect placed = label->labelView()->convertRectToView(label->labelView()->bounds(), nullptr);
        Ref<UIView> button = UIView::initWithFrame(CGRectMake(0, 0, 45, 45));
        overlay.window->addSubview(button);
        overlay.view->addViewKeptClear(button);
        overlay.view->addViewKeptClear(button);
        EXPECT_EQ(overlay.view->viewsKeptClear().size(), 1u);
        CGRect corner = CGRectMake(CGRectGetMinX(placed) - 20, CGRectGetMinY(placed) - 20, 45, 45);
        const struct {
            const char* name;
            CGRect frame; // the button's, in the window
            bool hidden;
            bool shown;
        } steps[] = {
            { "the button over the label's corner", corner, false, false },
            { "the button hidden", corner, true, true },
            { "the button shown again", corner, false, false },
            { "the button moved to touch the label's edge",
                CGRectMake(CGRectGetMinX(placed) - 45, CGRectGetMinY(placed), 45, 45), false, true },
            { "the button moved over the label's middle",
                CGRectMake(CGRectGetMidX(placed) - 5, CGRectGetMidY(placed) - 5, 10, 10), false, false },
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            button->setFrame(step.frame);
            button->setHidden(step.hidden);
            overlay.view->updateView(nullptr);
            EXPECT_EQ(!label->labelView()->isHidden(), step.shown)
                << "the label at " << NSStringFromCGRect(placed) << ", the button at "
                << NSStringFromCGRect(step.frame);
        }
        // Let go, the button keeps nothing clear.
        button->removeFromSuperview();
        button = nullptr;
        overlay.view->updateView(nullptr);
        EXPECT_FALSE(label->labelView()->isHidden());
        EXPECT_TRUE(overlay.view->viewsKeptClear().empty());
        SLKController::sharedARController()->clearObjects();
        overlay.window = nullptr;
        drainAll();
    }
    UIApplicationHost::resetForTesting();
}

TEST(SLKView, LabelBaselineIsClamped)
{
    ARTestScope scope;
    auto view = SLKView::initWithFrame(CGRectMake(0, 0, 768, 1024));
    EXPECT_FLOAT_EQ(view->labelBaseline(), 0.5f);
    view->setLabelBaseline(-1);
    EXPECT_FLOAT_EQ(SLKPoi::labelBaseline(), 0);
    view->setLabelBaseline(2);
    EXPECT_FLOAT_EQ(view->labelBaseline(), 1);
    // A tablet: 80 sectors and a gentle stacking animation.
    EXPECT_EQ(view->numberOfStackingSectors(), 80);
    EXPECT_FLOAT_EQ(SLKPoi::stackingAnimationSpeed(), 0.25f);
    UIDevice::currentDevice()->setUserInterfaceIdiom(UIUserInterfaceIdiomPhone);
    auto phone = SLKView::initWithFrame(CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(phone->numberOfStackingSectors(), 40);
    EXPECT_FLOAT_EQ(phone->stackingAnimationSpeed(), 0.5f);
}

TEST(SLKView, StartAndStopAreIdempotent)
{
    ARTestScope scope;
    auto view = SLKView::initWithFrame(CGRectMake(0, 0, 768, 1024));
    view->start();
    view->start();
    EXPECT_EQ(SLKView::activeView(), view);
    view->stop();
    EXPECT_FALSE(SLKView::activeView());
    view->stop();
    EXPECT_FALSE(view->isRunning());
}
