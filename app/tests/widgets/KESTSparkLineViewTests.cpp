/*
 * Runs a spark line on a virtual clock and checks where its points land. Values queue up through
 * addPlotPoint, and replot takes one of them in when fifteen seconds have passed since the last
 * intake; between intakes it slides the line left in proportion to the time gone. The tests
 * therefore alternate advancing the clock and calling replot, as time alone moves nothing until
 * the next replot.
 */
#include "app/widgets/KESTSparkLineView.h"

#include "app/widgets/KESTSparkLinePoint.h"
#include "testing/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

// Collects the values reported to the delegate in their order, so a test can tell that an intake
// happened and with which value.
class Listener : public NSObject, public KESTSparkLineViewDelegate {
    VX_OBJECT(Listener, NSObject)
public:
    explicit Listener(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<Listener> init() { return make<Listener>(); }
    void sparkLineDidAddPlotPointWithValue(const Ref<KESTSparkLineView>&, float value) override
    {
        values.push_back(value);
    }
    std::vector<float> values;
};

} // namespace

TEST(KESTSparkLineView, ScalesToRoundedBoundsWithMargins)
{
    ScopedVirtualClock clock;
    struct Case {
        const char* name;
        std::vector<float> values;
        float probe;
        float expectedY; // in a 100-point-high view
    };
    // Bounds: 250 alone gives 100..400 (mid-height); 0 alone 0..100; 120 and 380 give 0..500.
    const Case cases[] = {
        { "one value", { 250 }, 250, 50 },
        { "zero", { 0 }, 0, 85 },
        { "spread", { 120, 380 }, 500, 15 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto line = KESTSparkLineView::initWithFrame(CGRectMake(0, 0, 300, 100));
        for (float value : c.values) {
            line->addPlotPoint(value);
            line->replot();
            // Makes the next value due. Without the wait, 380 would still be queued after the
            // second replot and the bounds would come from 120 alone.
            clock.advance(15);
        }
        // The margins are 15 points at the top and bottom, leaving 70 for the plot. For 250 in
        // 100..400 the value is half way up, so y = 85 - 0.5 * 70 = 50.
        EXPECT_NEAR(line->verticalPositionForPoint(KESTSparkLinePoint::initWithValue(c.probe)), c.expectedY, 0.01);
    }
}

TEST(KESTSparkLineView, TakesOneValueEveryFifteenSecondsAndSlidesBetween)
{
    ScopedVirtualClock clock;
    auto line = KESTSparkLineView::initWithFrame(CGRectMake(0, 0, 300, 100));
    auto listener = Listener::init();
    line->setDelegate(listener.get(), listener);
    line->replot();
    EXPECT_TRUE(line->points().empty()) << "an empty line does nothing";

    line->addPlotPoint(250);
    // The first value already lays out six points, before any intake; the replot below adds the
    // seventh at the right edge.
    EXPECT_EQ(line->points().size(), 6u);
    line->replot();
    ASSERT_EQ(line->points().size(), 7u) << "the first replot takes the value in";
    EXPECT_EQ(listener->values, (std::vector<float> { 250 }));
    EXPECT_EQ(line->points().back()->position().x, 300);
    clock.advance(7.5);
    // Points stand 50 apart, so 7.5 of the 15 seconds move the newest one by 25, from 300 to 275.
    line->replot();
    EXPECT_NEAR(line->points().back()->position().x, 275, 0.01) << "half a step after half the interval";

    // Three values within one interval are taken newest first, one per intake.
    line->addPlotPoint(1);
    line->addPlotPoint(2);
    line->addPlotPoint(3);
    for (float expected : { 3.0f, 2.0f, 1.0f }) {
        clock.advance(15);
        line->replot();
        EXPECT_EQ(line->currentValue(), expected);
    }
    // Seven points and three intakes would make ten, so the oldest ones have been dropped to hold
    // the line at eight.
    EXPECT_EQ(line->points().size(), 8u);
    // With nothing queued, each intake repeats the oldest value held.
    float oldest = line->points().front()->value();
    // The front value is read before this intake, because the intake may push that point off the
    // line.
    clock.advance(15);
    line->replot();
    EXPECT_EQ(line->currentValue(), oldest);
    EXPECT_EQ(line->points().size(), 8u);
}

// The fifteen seconds are elapsed time: the device's clock set back does not stop the intake or
// slide the line the wrong way, and set forward does not take a value early.
TEST(KESTSparkLineView, TakesValuesOnElapsedTimeWhateverTheDeviceClockSays)
{
    for (double jump : { -3600.0, -300.0, 3 * 3600.0 }) {
        SCOPED_TRACE(jump);
        ScopedVirtualClock clock;
        auto line = KESTSparkLineView::initWithFrame(CGRectMake(0, 0, 300, 100));
        line->addPlotPoint(1);
        line->replot();
        clock.advance(7.5);
        // Only the wall time jumps. The elapsed time stays at 7.5 seconds, so the queued 2 is not
        // yet due and the line stands half a step along.
        clock.clock().setWallTime(clock.clock().wallTime() + jump);
        line->addPlotPoint(2);
        line->replot();
        EXPECT_EQ(line->currentValue(), 1);
        EXPECT_NEAR(line->points().back()->position().x, 275, 0.01);
        clock.advance(7.5);
        line->replot();
        EXPECT_EQ(line->currentValue(), 2);
        EXPECT_EQ(line->points().back()->position().x, 300);
    }
}
