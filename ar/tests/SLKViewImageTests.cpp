/*
 * Renders a whole AR screen, an overlay view with five labels and a radar thumbnail, and compares
 * it with a stored picture. The labels go into the shared controller, which works out their state,
 * and the view and radar then draw from it. Each is updated twice with the test clock moved on in
 * between, so the picture shows a later moment than the first pass. The application host is reset
 * before and after, so no window carries over.
 */
#include "ar/tests/ARTestSupport.h"

#include "graphics/CGColor.h"
#include "graphics/UIColor.h"
#include "graphics/UIImage.h"
#include "testing/GoldenImage.h"
#include "uikit/UIWindow.h"
#include "vxbuild/TestPaths.h"

// The overlay over a plain backdrop with a crowd of advanced labels that stack above each other
// (nearest in front), and the radar in fullscreen-less thumbnail mode with their dots.
TEST(SLKView, StackedLabelsAndRadarLookLikeTheGoldenImage)
{
    ARTestScope scope;
    UIApplicationHost::resetForTesting();
    {
        // The device pose is set before anything is built, because which labels are in view
        // depends on it. The inner block ends before the final host reset, so the view, radar and
        // label references are gone by then.
        holdUprightFacingNorth();
        auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 768, 1024));
        window->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(0.35f, 0.5f, 0.7f, 1));
        window->makeKeyAndVisible();
        auto view = SLKView::initWithFrame(window->bounds());
        window->addSubview(view);
        auto radar = SLKRadarView::init();
        window->addSubview(radar);
        radar->setHidden(true);
        radar->setRadarToThumbnailWithSize(CGPointMake(10, 10), 256);
        radar->setRadarRange(20000);
        radar->showRadar();
        SLKPoi::setStackingAnimationSpeed(1);
        auto controller = SLKController::sharedARController();
        // Three labels nearly in line, one off to the side, one behind.
        struct Spot {
            const char* title;
            double distance, bearing;
        };
        // Bearing 358 is the same as -2, so the first three spots span only 4 degrees and have to
        // stack, while 15 stands apart and 180 is opposite to the north-facing view.
        for (const Spot& spot : { Spot { "Tower", 3000, 2 }, Spot { "Bridge", 6000, 0 }, Spot { "Hill", 9000, 358 },
                 Spot { "Lake", 5000, 15 }, Spot { "Behind", 4000, 180 } }) {
            auto c = SNRDestinationCoordinate(50, 8, spot.distance, spot.bearing);
            auto label = SLKPoiAdvancedLabel::initWithTitleTheDescriptionTheImageFromTemplateXibAtLocation(
                std::string(spot.title), std::string("landmark"), nullptr, std::nullopt,
                CLLocation::initWithLatitudeLongitude(c.latitude, c.longitude));
            controller->addObject(label);
        }
        controller->updateObjects(nullptr);
        view->updateView(nullptr);
        radar->updateView(nullptr);
        // Time moves only through this clock, so the second pair of updates sees exactly 0.6
        // seconds gone and the rendered picture is repeatable.
        scope.clock().advance(0.6);
        radar->updateView(nullptr);
        view->updateView(nullptr);
        int shown = 0;
        for (auto& object : controller->arObjects())
            shown += std::dynamic_pointer_cast<SLKPoi>(object)->addedToView();
        // The flags add up as 0 or 1. Five labels were added and the one at bearing 180 is not in
        // the view, which leaves 4.
        EXPECT_EQ(shown, 4);
        auto image = UIApplicationHost::renderKeyWindow();
        ASSERT_TRUE(image);
        EXPECT_TRUE(
            GoldenImage::matches(image->CGImage(), std::string(VX_TEST_DIR "/golden/stacked-labels.png"), 8, 0.01));
        // The controller is shared and holds the labels, so they are taken out by hand. The window
        // reference is dropped next, and queued work is drained while the test scope still exists.
        controller->clearObjects();
        window = nullptr;
        drainAll();
    }
    UIApplicationHost::resetForTesting();
}
