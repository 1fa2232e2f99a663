/*
 * Checks how the radial series turn data values into slice angles, and how they then spin, select,
 * move and label the slices. A draw writes the start and end angle of a slice into the xCoord and
 * yCoord of its data point, so it has to come before rotation, hit testing and label placement are
 * tried. drawnDonut does that draw and connects a recording host; a test then plays the frames by
 * hand with rotateWithStep or moveInOutWithStep and reads back the host's events, the redraw count
 * and the logged errors. Time is handed in as step lengths, so the animations need no real clock.
 */
#include "charts/LChartDonutSeries.h"

#include "charts/LChartAngler.h"
#include "charts/LChartAnimation.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartDonutSeriesStyle.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartPieSeries.h"
#include "charts/tests/ChartSeriesFixtures.h"
#include "charts/tests/ChartTestSupport.h"
#include "charts/tests/RecordingDrawer.h"

#include "graphics/UIFont.h"
#include "uikit/UILabel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// The y value decides the slice's share of the ring; the x value is the same text for all and
// comes back as the title in the legend.
Ref<LChartInternalDataPoint> slice(double value)
{
    auto p = LChartInternalDataPoint::init();
    p->setXValue(Value("slice"));
    p->setYValue(Value(value));
    return p;
}

} // namespace

TEST(LChartDonutSeries, SlicesSweepTheirShareAndBadValuesDrawNothing)
{
    auto handler = std::make_shared<RecordingErrorHandler>();
    auto donut = LChartDonutSeries::init(handler);
    donut->setInnerRadius(20);
    donut->setOuterRadius(40);
    // Only the positive values count towards the total, which is 1 + 3 = 4.
    for (double value : { 1.0, -1.0, 3.0 })
        donut->dataSeries()->mutableDataPoints().push_back(slice(value));
    RecordingDrawer drawer;
    donut->drawWithDrawer(drawer);
    // One recorded call per slice: the negative one still takes its place in the drawing, so the
    // drawn items keep matching the data points by index.
    ASSERT_EQ(drawer.calls.size(), 3u);
    const auto& points = donut->dataSeries()->dataPoints();
    // xCoord holds the start angle and yCoord the end angle in radians. A value of 1 out of 4 is a
    // quarter of the ring, 2 pi / 4 = pi / 2.
    EXPECT_NEAR(points[0]->yCoord() - points[0]->xCoord(), M_PI / 2, 1e-6);
    // The negative slice is reported and drawn with no sweep.
    EXPECT_EQ(points[1]->yCoord() - points[1]->xCoord(), 0);
    // The last slice closes the ring: 1/4 + 0 + 3/4 of a turn ends at 2 pi.
    EXPECT_NEAR(points[2]->yCoord(), 2 * M_PI, 1e-5);
    EXPECT_EQ(handler->errors, std::vector<std::string> { "Datapoint.yValue must be positive." });
    EXPECT_EQ(donut->donutCenter().x, 100.5); // the middle of the 200 x 100 surface

    // A ring whose values add up to nothing draws no slice (no NaN angles).
    auto empty = LChartPieSeries::init(handler);
    // With a total of 0 a share would be 0 / 0, so the series has to stop before it divides.
    empty->dataSeries()->mutableDataPoints().push_back(slice(0));
    RecordingDrawer none;
    empty->drawWithDrawer(none);
    empty->updateWithDrawer(none);
    EXPECT_TRUE(none.calls.empty());
}

TEST(LChartDonutSeries, SharesOfValuesNearTheLargestDoubleAreFinite)
{
    // Sums of these values overflow a double; each slice still sweeps its share of the ring.
    struct Case {
        const char* name;
        std::vector<double> values;
        std::vector<double> sweeps; // as fractions of the ring
    };
    // The order of the arithmetic matters here. 1e308 + 1e308 is beyond the largest double, about
    // 1.8e308, and so is 1e308 x 2 pi. In the last case the total is 1.3e308, which gives shares
    // of about 0.769 and 0.231.
    const Case cases[] = {
        { "two slices of 1e308", { 1e308, 1e308 }, { 0.5, 0.5 } },
        { "1e308 and 1", { 1e308, 1 }, { 1, 0 } },
        { "the largest double three times", { 1.7976931348623157e308, 1.7976931348623157e308, 1.7976931348623157e308 },
            { 1.0 / 3, 1.0 / 3, 1.0 / 3 } },
        { "1e308 and 3e307", { 1e308, 3e307 }, { 1 / 1.3, 0.3 / 1.3 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool pie : { false, true }) {
            auto handler = std::make_shared<RecordingErrorHandler>();
            // Both arms of the conditional need one type, hence the explicit conversion of the pie
            // to a donut reference.
            Ref<LChartDonutSeries> series
                = pie ? Ref<LChartDonutSeries>(LChartPieSeries::init(handler)) : LChartDonutSeries::init(handler);
            series->setInnerRadius(pie ? 0 : 20);
            series->setOuterRadius(40);
            for (double value : c.values)
                series->dataSeries()->mutableDataPoints().push_back(slice(value));
            RecordingDrawer drawer;
            series->drawWithDrawer(drawer);
            series->updateWithDrawer(drawer);
            // One drawer records both passes: the draw makes one call per slice and the update
            // three, so two slices give 8 calls.
            ASSERT_EQ(drawer.calls.size(), c.values.size() * 4);
            const auto& points = series->dataSeries()->dataPoints();
            for (size_t i = 0; i < points.size(); ++i) {
                double sweep = points[i]->yCoord() - points[i]->xCoord();
                // Infinity minus infinity would give NaN, so a plain finite check comes before the
                // comparison with the expected share.
                ASSERT_TRUE(std::isfinite(sweep));
                EXPECT_NEAR(sweep, c.sweeps[i] * 2 * M_PI, 1e-5) << "slice " << i;
            }
        }
    }
}

TEST(LChartDonutSeries, TheOuterArcIsHalfWidthForAPieAndFullForADonutWhateverTheirRadii)
{
    // The radii vary within each kind, to show that the width follows from the kind of series and
    // not from whether there is a hole.
    struct Case {
        const char* name;
        bool pie;
        float innerRadius;
        float expected; // width of item 3i + 1 for a crust 6 wide
    };
    const Case cases[] = {
        { "a donut with a hole", false, 20, 6 },
        { "a donut with no hole", false, 0, 6 },
        { "a pie", true, 0, 3 },
        { "a pie given an inner radius", true, 10, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = std::make_shared<RecordingErrorHandler>();
        Ref<LChartDonutSeries> series
            = c.pie ? Ref<LChartDonutSeries>(LChartPieSeries::init(handler)) : LChartDonutSeries::init(handler);
        series->setInnerRadius(c.innerRadius);
        series->setOuterRadius(40);
        series->style()->setCrustThickness(Value(6.0f));
        series->dataSeries()->mutableDataPoints().push_back(slice(1));
        RecordingDrawer drawer;
        series->drawWithDrawer(drawer);
        // Drops what the draw recorded, so that only the update is measured.
        drawer.calls.clear();
        series->updateWithDrawer(drawer);
        std::vector<float> widths;
        // The fourth number of an updateRadialSeries call is the item's width.
        for (const auto& call : drawer.calls)
            if (call.primitive == "updateRadialSeries")
                widths.push_back(call.data[3]);
        ASSERT_EQ(widths.size(), 3u);
        // The first item's width serves as the unit, so the test does not depend on how the
        // thickness of 6 is scaled for the drawer. For a pie the second item is then crust x 3 /
        // 6, half of the first; for a donut it is crust x 6 / 6, the same as the first.
        float crust = widths[0];
        ASSERT_GT(crust, 0);
        EXPECT_FLOAT_EQ(widths[1], crust * c.expected / 6);
        // The third item is half as wide as the first for both kinds.
        EXPECT_FLOAT_EQ(widths[2], crust / 2);
    }
}

// A slice's selection status runs from 0 to 1: at 0 it protrudes as the normal style says, here 0,
// and at 1 as the selected style says, here 10.
TEST(LChartDonutSeries, ProtrusionFollowsTheSelectionStatusAndAShortStatusListReadsAsZero)
{
    auto donut = LChartDonutSeries::init();
    donut->style()->setProtrusion(0);
    donut->selectedStyle()->setProtrusion(10);
    for (double value : { 1.0, 1.0 })
        donut->dataSeries()->mutableDataPoints().push_back(slice(value));
    // No status has been stored yet, so index 1 lies past the end of the list and has to read as 0
    // rather than be looked up.
    EXPECT_EQ(donut->datapointProtrusion(1), 0);
    donut->setSelectedStatusAtIndex(0, 1);
    EXPECT_NEAR(donut->datapointProtrusion(0), 10, 1e-3);
    donut->dataSeries()->dataPoints()[1]->setSelected(true);
    // The list is rebuilt from the data points' selected flags. Slice 0 had a status of 1 but its
    // point is not selected, so it falls back to 0, while slice 1 goes straight to 1 without an
    // animation.
    donut->resetSelectedStatus();
    EXPECT_EQ(donut->selectedStatus(), (std::vector<float> { 0, 1 }));
}

namespace {

// What a radial series tells its canvas.
class RecordingRadialHost final : public LChartRadialHost {
public:
    void radialSeriesDidEndDecelerating(LChartDonutSeries&) override { events.push_back("rest"); }
    // Only the index is kept; the tap's location is not recorded.
    void radialSeriesToggledSelection(LChartDonutSeries&, int32_t index, CGPoint) override
    {
        events.push_back("toggled " + std::to_string(index));
    }
    void radialSeriesNeedsRedraw() override { ++redraws; }
    // Kept in the order of arrival, so a test can compare the whole list and also notice an event
    // that came twice.
    std::vector<std::string> events;
    int redraws { 0 };
};

// A donut of the given slices whose angles have been worked out by one draw.
Ref<LChartDonutSeries> drawnDonut(std::initializer_list<double> values, RecordingRadialHost& host,
    std::shared_ptr<RecordingErrorHandler> handler = std::make_shared<RecordingErrorHandler>())
{
    // The handler can be fetched again through the donut's errorHandler, which is how tests that
    // pass none get at the recorded errors.
    auto donut = LChartDonutSeries::init(handler);
    for (double value : values)
        donut->dataSeries()->mutableDataPoints().push_back(slice(value));
    // Has to follow the adding of the points, since the status list takes its length from them.
    donut->resetSelectedStatus();
    // The host is passed by address, so callers declare it before the donut and it is destroyed
    // after it.
    donut->setCanvas(&host);
    RecordingDrawer drawer;
    donut->drawWithDrawer(drawer);
    return donut;
}

} // namespace

TEST(LChartDonutSeries, ASpinLosesItsFrictionShareEachFrameAndComesToRest)
{
    struct Case {
        float friction;
        int frames; // frames until the speed falls below 0.2 rad/s
    };
    // 10 x 0.98^n < 0.2 first at n = 194; 10 x 0.5^n < 0.2 first at n = 6, and so with a
    // friction of 1.5, which turns the spin back each frame at half its speed.
    for (const Case& c : { Case { 0.02f, 194 }, Case { 0.5f, 6 }, Case { 1.5f, 6 } }) {
        SCOPED_TRACE(c.friction);
        RecordingRadialHost host;
        auto donut = drawnDonut({ 1, 1 }, host);
        donut->setRotationFriction(c.friction);
        donut->setVelocity(10);
        int frames = 0;
        float rotation = donut->rotation();
        // The limit turns a spin that does not end into a failed count instead of an endless loop.
        while (donut->rotationVelocity() != 0 && frames < 1000) {
            float before = donut->rotationVelocity();
            // The frame in which the spin ends still returns true, because the ring has to be
            // drawn once more at its final angle.
            EXPECT_TRUE(donut->rotateWithStep(1.0 / 60));
            ++frames;
            // The last frame is left out, because there the speed is set to 0 instead of being
            // multiplied. With a friction of 0.5 the speeds are 5, 2.5, 1.25, 0.625 and 0.3125,
            // and the sixth, 0.156, is below 0.2 and becomes 0.
            if (donut->rotationVelocity() != 0) {
                EXPECT_FLOAT_EQ(donut->rotationVelocity(), before * (1 - c.friction));
            }
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_NE(donut->rotation(), rotation);
        // The host hears of the rest once, and a further step has nothing to do and returns false.
        EXPECT_EQ(host.events, std::vector<std::string> { "rest" });
        EXPECT_FALSE(donut->rotateWithStep(1.0 / 60));
    }

    auto handler = std::make_shared<RecordingErrorHandler>();
    auto donut = LChartDonutSeries::init(handler);
    // A friction of 0 would leave the speed unchanged frame after frame, so it is reported and
    // 0.02 is what the series reads afterwards.
    donut->setRotationFriction(0);
    EXPECT_FLOAT_EQ(donut->rotationFriction(), 0.02f);
    EXPECT_EQ(handler->errors, std::vector<std::string> { "rotationFriction must be greater than zero" });
}

// A friction of 2 or more would keep the whole spin or more every frame, turning it back and
// forth for good: it takes the whole spin instead, with a log line.
TEST(LChartDonutSeries, AFrictionOfTwoOrMoreStopsASpinInOneFrameWithALogLine)
{
    // The speed is multiplied by 1 - friction. At 2 the factor is -1, so 10 would become -10 and
    // then 10 again; at 5 it is -4 and the spin would grow.
    for (float friction : { 2.0f, 5.0f, std::numeric_limits<float>::infinity() }) {
        SCOPED_TRACE(friction);
        auto handler = std::make_shared<RecordingErrorHandler>();
        RecordingRadialHost host;
        auto donut = drawnDonut({ 1, 1 }, host, handler);
        donut->setRotationFriction(friction);
        EXPECT_FLOAT_EQ(donut->rotationFriction(), 1);
        EXPECT_EQ(handler->errors,
            std::vector<std::string> { "rotationFriction of 2 or more never lets a spin slow down: 1 is used" });
        // With the friction held at 1 the factor is 0, so 10 drops to 0 in the first frame.
        donut->setVelocity(10);
        int frames = 0;
        while (donut->rotationVelocity() != 0 && frames < 1000) {
            donut->rotateWithStep(1.0 / 60);
            ++frames;
        }
        EXPECT_EQ(frames, 1);
        EXPECT_EQ(host.events, std::vector<std::string> { "rest" });
        EXPECT_FALSE(donut->rotateWithStep(1.0 / 60));
    }
}

TEST(LChartDonutSeries, ASelectedSliceTurnsTheShortWayToTheSelectedPosition)
{
    struct Case {
        int32_t slice;
        double span; // the slices' middles lie at pi/2 and 3pi/2
    };
    // Two equal slices fill half a turn each. The middle of slice 1 at 3 pi / 2 reaches 0 by
    // turning pi / 2 forward to the full turn; that of slice 0 at pi / 2 gets there by turning pi
    // / 2 back, not 3 pi / 2 forward.
    for (const Case& c : { Case { 1, M_PI / 2 }, Case { 0, -M_PI / 2 } }) {
        SCOPED_TRACE(c.slice);
        RecordingRadialHost host;
        auto donut = drawnDonut({ 1, 1 }, host);
        EXPECT_FALSE(donut->selectedPositionSet());
        // Gives the selection a place to turn to; before this call the series reports that it has
        // none.
        donut->setSelectedPosition(Value(0.0));
        // Has to be chosen before the selection starts the animation. With a linear curve half the
        // time means half the angle, which the check below relies on.
        donut->selectionAnimation()->animationWithCurve(0);
        donut->setSliceAsSelected(c.slice, true);
        EXPECT_TRUE(donut->dataSeries()->dataPoints()[c.slice]->selected());
        EXPECT_EQ(host.events, std::vector<std::string> { "toggled " + std::to_string(c.slice) });
        EXPECT_EQ(host.redraws, 1);
        // Halfway through the (linear) animation the donut has turned half the span.
        auto animation = donut->programmaticPanUserAnimation();
        ASSERT_TRUE(animation);
        // The elapsed time is set directly, so the step of 0 that follows only applies the
        // animation and adds no time of its own.
        animation->setTimeElapsed(Value(animation->duration().doubleValue() / 2));
        EXPECT_TRUE(donut->rotateWithStep(0));
        // The rotation is kept within one turn, so the expected angle is wrapped too: -pi / 4 for
        // slice 0 reads as 7 pi / 4, about 5.498.
        EXPECT_NEAR(LChartAngler::wrap2PI(static_cast<float>(c.span / 2)), donut->rotation(), 1e-5);
        donut->endAnimation();
        EXPECT_FALSE(donut->rotateWithStep(0));
    }
}

TEST(LChartDonutSeries, RotationsWithoutAPlaceAreRefusedAndFarOnesWrapAtOnce)
{
    // Far angles must not be wrapped by taking off one turn at a time. Floats near 1.5e8 lie 16
    // apart, so subtracting 6.28 rounds back to the same number and such a loop would not end.
    HangGuard guard(std::chrono::seconds(20), "rotating a donut to far and non-finite angles");
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    RecordingRadialHost host;
    auto donut = drawnDonut({ 1, 1 }, host);
    // The reference points into the handler that the donut holds, so it is good only while the
    // donut keeps that handler.
    auto& errors = std::static_pointer_cast<RecordingErrorHandler>(donut->errorHandler())->errors;
    // A known angle, different from 0, so that a refused rotation can be told from one that was
    // reset.
    donut->setRotation(1.0f);
    for (double angle : { kInf, -kInf, kNaN }) {
        SCOPED_TRACE(angle);
        errors.clear();
        donut->setRotation(static_cast<float>(angle));
        EXPECT_EQ(donut->rotation(), 1.0f);
        EXPECT_EQ(errors, std::vector<std::string> { "rotation must be a finite angle" });

        // Cleared between the two calls, since each refusal has a message of its own.
        errors.clear();
        donut->rotateSliceAtIndexToAngleWithAnimation(1, angle, nullptr);
        // The angle is checked before an animation is made, so there is nothing for the next step
        // to play.
        EXPECT_FALSE(donut->programmaticPanUserAnimation());
        EXPECT_FALSE(donut->rotateWithStep(0.1));
        EXPECT_EQ(donut->rotation(), 1.0f);
        EXPECT_EQ(errors, std::vector<std::string> { "A slice can only be rotated to a finite angle" });
    }
    // Far angles are whole turns away from one in the first turn.
    for (double angle : { 1e9, -1e9, 1.5e8, -3e38 }) {
        SCOPED_TRACE(angle);
        errors.clear();
        donut->setRotation(static_cast<float>(angle));
        EXPECT_GE(donut->rotation(), 0);
        // The upper end is included: 6.2831855f is 2 pi rounded to a float, which lies slightly
        // above the true value.
        EXPECT_LE(donut->rotation(), 6.2831855f);
        // The outer remainder compares the angles as directions: a difference close to 2 pi counts
        // as close to 0, so 0 and a full turn agree.
        EXPECT_NEAR(
            std::remainder(donut->rotation() - std::remainder(static_cast<float>(angle), 2 * M_PI), 2 * M_PI), 0, 1e-5);
        // A null animation is allowed here; the series still ends up with an animation to play.
        donut->rotateSliceAtIndexToAngleWithAnimation(0, angle, nullptr);
        ASSERT_TRUE(donut->programmaticPanUserAnimation());
        donut->endAnimation();
        donut->rotateWithStep(0);
        EXPECT_TRUE(errors.empty());
    }
}

TEST(LChartDonutSeries, ASpinWithoutAFiniteSpeedIsRefusedAndTheRingStaysWhereItWas)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float spinning; // the speed the ring had before: at rest, or turning
    };
    for (const Case& c : { Case { "at rest", 0 }, Case { "turning", 3 } }) {
        for (float speed : { kNaN, kInf, -kInf }) {
            SCOPED_TRACE(std::string(c.name) + ", speed " + std::to_string(speed));
            RecordingRadialHost host;
            auto donut = drawnDonut({ 1, 1 }, host);
            auto& errors = std::static_pointer_cast<RecordingErrorHandler>(donut->errorHandler())->errors;
            donut->setRotation(1.0f);
            // The first speed is finite and accepted without a log line; the second has to leave
            // it untouched.
            donut->setVelocity(c.spinning);
            donut->setVelocity(speed);
            EXPECT_EQ(donut->rotationVelocity(), c.spinning);
            EXPECT_EQ(errors, std::vector<std::string> { "A spin's speed must be finite" });
            // The ring goes on as it was: at rest it draws no more frames, turning it comes to rest
            // at a finite angle.
            int frames = 0;
            // A NaN speed would compare unequal to 0 and below no limit, so a spin that took it on
            // would not come to rest. The frame limit makes that show up as a failure.
            while (donut->rotateWithStep(1.0 / 60) && frames < 1000)
                ++frames;
            EXPECT_LT(frames, 1000);
            EXPECT_TRUE(std::isfinite(donut->rotation()));
            if (c.spinning == 0) {
                // A ring at rest refuses the very first step, so its angle can be compared
                // exactly.
                EXPECT_EQ(frames, 0);
                EXPECT_EQ(donut->rotation(), 1.0f);
            }
        }
    }
}

TEST(LChartDonutSeries, SlicesMoveOutOverTheAnimationAndBackInAThirdOfIt)
{
    RecordingRadialHost host;
    auto donut = drawnDonut({ 1, 2 }, host);
    donut->setSliceAsSelected(0, true);
    // The steps below are fractions of this duration, so apart from the check of 2.4 seconds they
    // hold for another length as well.
    double duration = donut->selectionAnimation()->duration().doubleValue();
    EXPECT_FLOAT_EQ(static_cast<float>(duration), 2.4f);
    // The step is the time that has passed: 1.2 of 2.4 seconds brings the status of slice 0 to
    // 0.5, while the unselected slice 1 stays at 0.
    EXPECT_TRUE(donut->moveInOutWithStep(duration / 2));
    EXPECT_FLOAT_EQ(donut->selectedStatus()[0], 0.5f);
    EXPECT_EQ(donut->selectedStatus()[1], 0);
    EXPECT_TRUE(donut->moveInOutWithStep(duration / 2));
    EXPECT_FLOAT_EQ(donut->selectedStatus()[0], 1);
    // With slice 0 fully out and slice 1 fully in there is nothing left to move, which the return
    // value tells the caller.
    EXPECT_FALSE(donut->moveInOutWithStep(duration));
    donut->setSliceAsSelected(0, false);
    // The way back takes 2.4 / 3 = 0.8 seconds, so a step of 2.4 / 6 = 0.4 seconds covers half of
    // it.
    EXPECT_TRUE(donut->moveInOutWithStep(duration / 6));
    EXPECT_FLOAT_EQ(donut->selectedStatus()[0], 0.5f);
    EXPECT_TRUE(donut->moveInOutWithStep(duration / 6));
    EXPECT_EQ(donut->selectedStatus()[0], 0);

    // While the ring is still growing in, nothing moves.
    auto growing = drawnDonut({ 1 }, host);
    growing->setAnimationEnabled(true);
    // The point is selected directly, so its status lags behind and would have to move if the ring
    // were not still growing.
    growing->dataSeries()->dataPoints()[0]->setSelected(true);
    EXPECT_FALSE(growing->moveInOutWithStep(1));
}

TEST(LChartDonutSeries, ATapOnASpinningRingStopsItUnlessSelectionIsAllowedWhilePanning)
{
    for (bool allowed : { false, true }) {
        SCOPED_TRACE(allowed);
        RecordingRadialHost host;
        auto donut = drawnDonut({ 1, 1, 1 }, host);
        donut->setSelectionEnabledDuringPanning(allowed);
        donut->setVelocity(5);
        // Without permission the tap is used up by stopping the spin: the slice stays unselected
        // and the host hears of the rest, not of a toggle. With permission the slice is selected
        // and the ring keeps its speed of 5.
        donut->setSliceAsSelectedWithTapLocation(2, true, CGPointMake(3, 4));
        EXPECT_EQ(donut->dataSeries()->dataPoints()[2]->selected(), allowed);
        EXPECT_EQ(donut->rotationVelocity(), allowed ? 5 : 0);
        EXPECT_EQ(
            host.events, allowed ? std::vector<std::string> { "toggled 2" } : std::vector<std::string> { "rest" });
    }
    // A hidden ring ignores taps.
    RecordingRadialHost host;
    auto hidden = drawnDonut({ 1 }, host);
    hidden->setHidden(true);
    // Selecting from code is ignored as well, not only a tap with a location.
    hidden->setSliceAsSelected(0, true);
    EXPECT_FALSE(hidden->dataSeries()->dataPoints()[0]->selected());
}

TEST(LChartDonutSeries, SlicesAreFoundByAngleAndLabelledAtTheirMiddles)
{
    RecordingRadialHost host;
    auto empty = drawnDonut({}, host);
    EXPECT_EQ(empty->indexOfSliceAtAngle(1), -1);

    auto donut = drawnDonut({ 1, 1, 2 }, host);
    // The values 1, 1 and 2 put the slice ends at pi / 2, pi and 2 pi, so the three angles tried
    // fall into slices 0, 1 and 2 in turn.
    EXPECT_EQ(donut->indexOfSliceAtAngle(0.1), 0);
    EXPECT_EQ(donut->indexOfSliceAtAngle(M_PI * 0.75), 1);
    EXPECT_EQ(donut->indexOfSliceAtAngle(M_PI * 1.5), 2);
    // The angle asked for includes the rotation: after a quarter turn slice 0 covers pi / 2 to pi.
    donut->setRotation(static_cast<float>(M_PI / 2));
    EXPECT_EQ(donut->indexOfSliceAtAngle(M_PI / 2 + 0.1), 0);

    // Labels sit halfway across the ring, along the middle of the slice; angle 0 points up and
    // angles grow anticlockwise on screen (y grows downward).
    donut->setRotation(0);
    // Radii of 20 and 40 put the labels at a radius of 30, halfway between them.
    donut->setInnerRadius(20);
    donut->setOuterRadius(40);
    CGPoint centre = donut->getDonutCenter();
    CGPoint first = donut->getSliceCenter(0); // middle at pi/4: up and to the left
    EXPECT_NEAR(first.x, centre.x - 30 * std::sin(M_PI / 4), 1e-3);
    EXPECT_NEAR(first.y, centre.y - 30 * std::cos(M_PI / 4), 1e-3);
    CGPoint last = donut->getSliceCenter(2); // middle at 3pi/2: to the right
    EXPECT_NEAR(last.x, centre.x + 30, 1e-3);
    EXPECT_NEAR(last.y, centre.y, 1e-3);

    EXPECT_EQ(donut->titleForSliceInLegend(1), "slice");
}

namespace {

// Stands in for a radial chart while labels are made: it ignores changes and has no delegate to
// ask.
class NoChart final : public LChartLoaderHost {
public:
    bool isRadial() const override { return true; }
    void setIsRadial(bool) override { }
    Weak<NSObject> delegate() const override { return {}; }
};

// Answers slice labels through the newer question, the older one, or neither.
class LabelSource final : public LChartDatasource {
public:
    // Chooses which of the two label questions gets an answer.
    enum class Labels { None, Current, Deprecated } labels { Labels::None };
    // The loading questions get empty answers, since the tests add their data points to the series
    // directly.
    int32_t numberOfSeriesInSChart(LChartLoaderHost&) override { return 1; }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost&, int32_t) override { return nullptr; }
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t) override { return 0; }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(LChartLoaderHost&, int32_t, int32_t) override
    {
        return nullptr;
    }
    // An empty optional means the question is not answered, which sends the series on to the older
    // question and then to its own format.
    std::optional<Ref<UILabel>> sChartLabelForSliceAtIndexInRadialSeries(
        LChartLoaderHost&, int32_t index, LChartSeries&) override
    {
        return labels == Labels::Current ? std::optional(made("current", index)) : std::nullopt;
    }
    std::optional<Ref<UILabel>> getLabelsForRadialChartSeriesForIndex(LChartSeries&, int32_t index) override
    {
        return labels == Labels::Deprecated ? std::optional(made("older", index)) : std::nullopt;
    }

private:
    // The text names the question that was answered and the slice it was asked for, so a wrong
    // route or index shows in the label.
    static Ref<UILabel> made(const std::string& kind, int32_t index)
    {
        auto label = UILabel::initWithFrame(CGRectZero);
        label->setText(kind + " " + std::to_string(index));
        return label;
    }
};

} // namespace

TEST(LChartDonutSeries, SliceLabelsComeFromTheDataSourceOrTheLabelFormat)
{
    NoChart chart;
    LabelSource source;
    struct Case {
        LabelSource::Labels labels;
        const char* lastText;
        size_t warnings;
    };
    // Without a supplied label the format is applied to the slice's value, not to its share: 2 out
    // of a total of 4 reads "2.0%". The doubled percent sign in the format prints a single one.
    const Case cases[] = { { LabelSource::Labels::None, "2.0%", 0 }, { LabelSource::Labels::Current, "current 2", 0 },
        { LabelSource::Labels::Deprecated, "older 2", 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastText);
        auto handler = std::make_shared<RecordingErrorHandler>();
        auto donut = LChartDonutSeries::init(handler);
        for (double value : { 1.0, 1.0, 2.0 })
            donut->dataSeries()->mutableDataPoints().push_back(slice(value));
        donut->setLabelFormatString("%.1f%%");
        source.labels = c.labels;
        donut->createLabelsOnChart(&source, chart);
        ASSERT_EQ(donut->labels().size(), 3u);
        EXPECT_EQ(donut->labels()[2]->text(), c.lastText);
        // The older question is warned of once, not once per slice.
        EXPECT_EQ(handler->errors.size(), c.warnings);
        donut->removeLabels();
        EXPECT_TRUE(donut->labels().empty());
    }
}

// Slices that share a text and a font are measured once; every label still fits its own text in
// its own slice's font.
TEST(LChartDonutSeries, EachSliceLabelFitsItsOwnTextInItsSlicesFont)
{
    NoChart chart;
    auto donut = LChartDonutSeries::init(std::make_shared<RecordingErrorHandler>());
    donut->style()->setLabelFont(UIFont::systemFontOfSize(12));
    donut->selectedStyle()->setLabelFont(UIFont::systemFontOfSize(30));
    for (double value : { 1.0, 1.0, 22222.0, 1.0, 22222.0 })
        donut->dataSeries()->mutableDataPoints().push_back(slice(value));
    // Only slice 3 takes the large font. It shares its text with slices 0 and 1, so a size
    // remembered by text alone would be wrong for it.
    donut->dataSeries()->dataPoints()[3]->setSelected(true);
    // With no data source the text comes from the series' own format, which here shows two
    // decimals.
    donut->createLabelsOnChart(nullptr, chart);
    ASSERT_EQ(donut->labels().size(), 5u);
    const std::pair<const char*, float> expected[]
        = { { "1.00", 12 }, { "1.00", 12 }, { "22222.00", 12 }, { "1.00", 30 }, { "22222.00", 12 } };
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Each text is measured afresh in its own font, as the yardstick for the label's size.
        auto fitted = UILabel::initWithFrame(CGRectZero);
        fitted->setText(expected[i].first);
        fitted->setFont(UIFont::systemFontOfSize(expected[i].second));
        fitted->sizeToFit();
        const auto& label = *donut->labels()[i];
        EXPECT_EQ(label.text(), expected[i].first);
        EXPECT_EQ(label.bounds().size.width, fitted->bounds().size.width);
        EXPECT_EQ(label.bounds().size.height, fitted->bounds().size.height);
    }
    // The loop above would also pass if all sizes were the same, so these two checks make sure
    // that a longer text is wider and a larger font is taller.
    EXPECT_GT(donut->labels()[2]->bounds().size.width, donut->labels()[0]->bounds().size.width);
    EXPECT_GT(donut->labels()[3]->bounds().size.height, donut->labels()[0]->bounds().size.height);
}
