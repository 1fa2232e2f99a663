/*
 * Checks how a radar in a 768 by 1024 host takes up a corner or the full screen, shows, hides and
 * draws frames. The fixture supplies that host and the test scope. Time moves when a test advances
 * the scope's clock by hand, with drainAll after it where an animation has to finish, so the state
 * can be asserted on both sides of such a step.
 */
#include "ar/tests/ARTestSupport.h"

namespace {

// Members are built in this order and destroyed in reverse, so the scope outlives the views.
struct RadarViewFixture {
    ARTestScope scope;
    Ref<UIView> host = UIView::initWithFrame(CGRectMake(0, 0, 768, 1024));
    Ref<SLKRadarView> radar = SLKRadarView::init();
    RadarViewFixture() { host->addSubview(radar); }
};

} // namespace

TEST(SLKRadarView, ThumbnailCornersAndSizes)
{
    RadarViewFixture f;
    EXPECT_EQ(f.radar->radarMode(), 0);
    f.radar->setHidden(true);
    struct Case {
        int32_t corner;
        CGRect expected;
    };
    // The rect passed in the loop acts as insets: its y of 44 pushes the top corners down, its
    // height of 32 lifts the bottom ones. Corner 3 gives y = 1024 - 5 - 128 - 32 = 859.
    const Case cases[] = {
        { 0, CGRectMake(5, 5 + 44, 128, 128) },
        { 1, CGRectMake(768 - 5 - 128, 5 + 44, 128, 128) },
        { 2, CGRectMake(5, 1024 - 5 - 128 - 32, 128, 128) },
        { 3, CGRectMake(768 - 5 - 128, 1024 - 5 - 128 - 32, 128, 128) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.corner);
        f.radar->setRadarToThumbnailWithAdditionalOffset(c.corner, CGRectMake(0, 44, 0, 32));
        EXPECT_TRUE(CGRectEqualToRect(f.radar->frame(), c.expected));
        EXPECT_FALSE(f.radar->animatesRadius());
    }
    // The radius is half the size less 8: 128 / 2 - 8 = 56, and 256 further down gives 120.
    EXPECT_FLOAT_EQ(f.radar->radarRadius(), 56);
    // Unknown corners change nothing.
    f.radar->setRadarToThumbnail(4);
    f.radar->setRadarToThumbnail(-1);
    EXPECT_TRUE(CGRectEqualToRect(f.radar->frame(), cases[3].expected));
    // A negative size yields an empty frame moved up and left.
    f.radar->setRadarToThumbnailWithSize(CGPointMake(20, 20), -10);
    EXPECT_TRUE(CGRectEqualToRect(f.radar->frame(), CGRectMake(10, 10, 0, 0)));
    f.radar->setRadarToThumbnailWithSize(CGPointMake(10, 10), 256);
    EXPECT_FLOAT_EQ(f.radar->radarRadius(), 120);
}

TEST(SLKRadarView, FullscreenAnimatesAChangedSize)
{
    RadarViewFixture f;
    // Sizing the radar while hidden leaves no radius animation running, so the one asserted below
    // comes from the change to full screen.
    f.radar->setHidden(true);
    f.radar->setRadarToThumbnail();
    f.radar->setHidden(false);
    f.radar->setRadarToFullscreen();
    EXPECT_EQ(f.radar->radarMode(), 2);
    EXPECT_TRUE(f.radar->animatesRadius());
    // A square as wide as the host, centred in its height: (1024 - 768) / 2 = 128.
    EXPECT_TRUE(CGRectEqualToRect(f.radar->radarRect(), CGRectMake(0, 128, 768, 768)));
    f.scope.clock().advance(0.6);
    drainAll();
    EXPECT_FALSE(f.radar->animatesRadius());
    // The same size again does not animate the radius.
    f.radar->setRadarToFullscreen();
    EXPECT_FALSE(f.radar->animatesRadius());
}

TEST(SLKRadarView, ShowAndHide)
{
    RadarViewFixture f;
    f.radar->showRadar();
    EXPECT_EQ(f.radar->radarMode(), 2);
    EXPECT_TRUE(f.radar->isRadarVisible());
    f.radar->hideRadar();
    // Hiding is animated, so the radar still counts as visible until the clock has passed the
    // animation's end.
    EXPECT_TRUE(f.radar->isRadarVisible());
    f.scope.clock().advance(0.6);
    drainAll();
    EXPECT_FALSE(f.radar->isRadarVisible());
    // Hiding a radar that is not meant to be visible does nothing.
    f.radar->hideRadar();
    EXPECT_FALSE(f.radar->isRadarVisible());
}

TEST(SLKRadarView, FramesDrawTheVisibleObjectsFifteenTimesASecond)
{
    RadarViewFixture f;
    SNRSensorManager::sharedSensorManager()->deviceAttitude()->setLocationFromCLLocation(
        CLLocation::initWithLatitudeLongitude(50, 8));
    auto controller = SLKController::sharedARController();
    auto shown = SLKPoi::initWithImageAtLocation("dot", CLLocation::initWithLatitudeLongitude(50.01, 8));
    auto hidden = SLKPoi::initWithImageAtLocation("dot", CLLocation::initWithLatitudeLongitude(50.02, 8));
    controller->addObject(shown);
    controller->addObject(hidden);
    hidden->setHidden(true);
    f.radar->showRadar();
    f.radar->start();
    // A second start must not add a second frame timer: one interval later renderID is 1.
    f.radar->start();
    f.scope.clock().advance(static_cast<double>(1.0f / 15.0f));
    EXPECT_FALSE(f.radar->isHidden());
    EXPECT_EQ(f.radar->renderID(), 1);
    EXPECT_TRUE(shown->addedToRadar());
    EXPECT_EQ(shown->radarView()->superview(), f.radar->containerView());
    // A radar that may not show hides itself.
    f.radar->setCanBeVisible(false);
    // The change takes effect when the next frame runs, hence another interval.
    f.scope.clock().advance(static_cast<double>(1.0f / 15.0f));
    EXPECT_TRUE(f.radar->isHidden());
    f.radar->stop();
    EXPECT_FALSE(SLKRadarView::activeView());
}
