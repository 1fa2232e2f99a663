/*
 * Exercises the chart axes: which ranges and widths they accept, how ranges are limited, animated
 * and padded, and how values turn into coordinates and pixels. Fake charts and series stand in for
 * the real ones, supplying frames and group ranges and counting redraws. Data passes through in a
 * fixed order: points are mapped first, updateGlRange takes up their extent, and updateRanges or
 * refreshDataRange derives the data range from it. Refused input is checked twice, by its log line
 * and by the range or width staying as it was. Animations run on a virtual clock that the tests
 * move by hand.
 */
#include "charts/LChartAxis.h"

#include "charts/LChartAxisStyle.h"
#include "charts/LChartCategoryAxis.h"
#include "charts/LChartDateFrequency.h"
#include "charts/LChartDateRange.h"
#include "charts/LChartDateTimeAxis.h"
#include "charts/LChartDiscontinuousDateTimeAxis.h"
#include "charts/LChartDiscontinuousNumberAxis.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartNumberAxis.h"
#include "charts/LChartNumberRange.h"
#include "charts/LChartRepeatedTimePeriod.h"
#include "charts/LChartTitle.h"
#include "charts/tests/ChartAxisFixtures.h"
#include "charts/tests/ChartTestSupport.h"
#include "foundation/NSCalendar.h"
#include "foundation/NSDate.h"
#include "foundation/NSTimeZone.h"
#include "testing/Drain.h"
#include "testing/LogCapture.h"
#include "testing/VirtualClock.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

Ref<LChartRange> range(double min, double max)
{
    return LChartNumberRange::initWithMinimumAndMaximum(Value(min), Value(max));
}

// A null range fails the assertion and leaves this helper before the pointer is used, but the
// calling test goes on. The ends are compared with a tolerance of a few rounding steps, not bit by
// bit.
void expectRange(const Ref<LChartRange>& r, double min, double max)
{
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->min(), min);
    EXPECT_DOUBLE_EQ(r->max(), max);
}

// Both values are filled in because an axis reads x or y depending on its orientation; tests pass
// 0 for the one that does not matter.
Ref<LChartInternalDataPoint> point(double x, double y)
{
    auto p = LChartInternalDataPoint::init();
    p->setXValue(Value(x));
    p->setYValue(Value(y));
    return p;
}

} // namespace

TEST(LChartAxis, NewAxesStartWithUnitRanges)
{
    auto axis = LChartNumberAxis::init();
    expectRange(axis->axisRangeInternal(), 0, 1);
    expectRange(axis->defaultRangeInternal(), 0, 1);
    expectRange(axis->maxRange(), 0, 1);
    // Without valid data the data range comes from the empty drawing extent, widened.
    expectRange(axis->dataRangeInternal(), -0.5, 0.5);
    // Zoom is the span of the default range over the visible one, here 1 / 1.
    EXPECT_EQ(axis->zoom(), 1.0);
    EXPECT_EQ(axis->width().doubleValue(), 30.0);
    // The initial width of 30 is the axis's own and does not count as given by the user.
    EXPECT_FALSE(axis->userSetWidth());
    // The key holds the object's address, which changes between runs, so only its beginning and
    // the range inside it are compared.
    EXPECT_EQ(axis->axisKey().rfind("LChartNumberAxis at 0x", 0), 0u);
    EXPECT_NE(axis->axisKey().find("axisRange = { 0.000000, 1.000000 }"), std::string::npos);
}

TEST(LChartAxis, GenericAxesAreFatalAndRangeEndsWithoutAPlaceAreRefused)
{
    LogCapture log;
    // Makes a fatal error arrive as a ChartFatalError exception, which the test can catch and then
    // carry on.
    FatalErrorsThrow fatal;
    auto generic = LChartAxis::init();
    EXPECT_THROW(generic->axisRange(), ChartFatalError);
    auto axis = LChartNumberAxis::init();
    EXPECT_FALSE(axis->setRangeInternalWithMinimumAndMaximum(Value("a"), Value(1)));
    // What has no place on the axis is refused with a log line; the axis keeps its range and width.
    ASSERT_TRUE(axis->axisRangeInternal());
    // The ends are kept as plain numbers, so the comparison after the refused call does not depend
    // on the range object itself.
    const double min = axis->axisRangeInternal()->min(), max = axis->axisRangeInternal()->max();
    EXPECT_FALSE(axis->setRangeInternalWithMinimumAndMaximum(Value(0), Value(INFINITY)));
    expectRange(axis->axisRangeInternal(), min, max);
    Value width = axis->width();
    axis->setWidth(Value(NAN));
    EXPECT_TRUE(axis->width().isEqual(width));
    // One line per refusal, in the order of the calls above. The count is asserted first because
    // the lines are then read by index.
    ASSERT_EQ(log.messages().size(), 4u);
    EXPECT_EQ(log.messages()[0].rfind("A generic LChartAxis has been created, use a subclass instead\nFrom: ", 0), 0u);
    EXPECT_EQ(
        log.messages()[1].rfind("Range minimum and maximum must be of type NSNumber: the range is ignored\nFrom: ", 0),
        0u);
    EXPECT_EQ(log.messages()[2].rfind("Range minimum and maximum can't be infinite nor nans\nFrom: ", 0), 0u);
    EXPECT_EQ(
        log.messages()[3].rfind("Cannot set an axis width nan that is nan, inf, or less than its linewidth", 0), 0u);
}

namespace {

// Every kind of axis, made plainly and, where the kind has it, with a default range.
struct AxisKind {
    const char* kind;
    // A factory and not a finished axis, so each combination a test tries starts from a new object
    // with no leftover ranges.
    std::function<Ref<LChartAxis>()> make;
    // Empty for the two discontinuous kinds, so it must be tested before it is called.
    std::function<Ref<LChartAxis>(const Ref<LChartRange>&)> withRange;
};

const std::vector<AxisKind>& everyAxisKind()
{
    // Built on the first call and then shared, which makes the returned reference valid for the
    // rest of the run.
    static const std::vector<AxisKind> kinds = {
        { "number", [] { return LChartNumberAxis::init(); },
            [](const Ref<LChartRange>& r) { return LChartNumberAxis::initWithRange(r); } },
        { "logarithmic", [] { return LChartLogarithmicAxis::init(); },
            [](const Ref<LChartRange>& r) { return LChartLogarithmicAxis::initWithRange(r); } },
        { "discontinuous number", [] { return LChartDiscontinuousNumberAxis::init(); }, nullptr },
        { "date", [] { return LChartDateTimeAxis::init(); },
            [](const Ref<LChartRange>& r) { return LChartDateTimeAxis::initWithRange(r); } },
        { "discontinuous date", [] { return LChartDiscontinuousDateTimeAxis::init(); }, nullptr },
        { "category", [] { return LChartCategoryAxis::init(); },
            [](const Ref<LChartRange>& r) { return LChartCategoryAxis::initWithRange(r); } },
    };
    return kinds;
}

// Range ends of which one or both are missing (nil or null).
const struct {
    const char* name;
    // Nil and null are different values and both count as missing. Where one end is given it is a
    // valid 5, so only the other end can cause the refusal.
    Value min, max;
} kMissingEnds[] = {
    { "no minimum", Value(), Value(5) },
    { "no maximum", Value(5), Value() },
    { "neither", Value(), Value() },
    { "a null minimum", Value::null(), Value(5) },
    { "a null maximum", Value(5), Value::null() },
};

} // namespace

// A range with a missing end (nil or null) has no place on any axis: every kind refuses it with
// a log line, through the data-value setter and the internal one, and keeps its range.
TEST(LChartAxis, ARangeWithAMissingEndIsRefusedAndLoggedOnEveryAxisKind)
{
    FatalErrorsThrow fatal;
    for (const auto& kind : everyAxisKind()) {
        for (const auto& end : kMissingEnds) {
            for (bool internal : { false, true }) {
                SCOPED_TRACE(testing::Message() << kind.kind << ", " << end.name << (internal ? ", internal" : ""));
                auto axis = kind.make();
                axis->setRangeInternalWithMinimumAndMaximum(Value(2), Value(4));
                // The comparison is with whatever the axis now holds, not with 2 and 4, because
                // each kind may limit or convert the range it is given.
                const auto before = axis->axisRangeInternal();
                ASSERT_TRUE(before);
                // Capturing starts after the setup, so a line logged while preparing the axis
                // cannot pass for the refusal.
                LogCapture log;
                // Starts as true so that a setter that throws before returning also fails the
                // check for false below.
                bool changed = true;
                EXPECT_NO_THROW(changed = internal ? axis->setRangeInternalWithMinimumAndMaximum(end.min, end.max)
                                                   : axis->setRangeWithMinimumAndMaximum(end.min, end.max));
                EXPECT_FALSE(changed);
                expectRange(axis->axisRangeInternal(), before->min(), before->max());
                // Only the common beginning is looked for: the refusal may go on with "be of type
                // NSNumber" or with "both be given".
                EXPECT_TRUE(log.containsText("Range minimum and maximum must"))
                    << (log.messages().empty() ? std::string("nothing logged") : log.messages().front());
            }
        }
    }
}

// A default or data range with a missing end is refused with the same log line, by every axis
// kind and every way of giving one (at construction, in the caller's units or internal ones):
// the end is not read as 0 (1970 on a date axis), and the ranges stay as they were.
TEST(LChartAxis, ADefaultOrDataRangeWithAMissingEndIsRefusedAndLoggedOnEveryAxisKind)
{
    FatalErrorsThrow fatal;
    // Names the entry point under test. The internal ways take the axis's own units, the others
    // the caller's.
    enum class Way { WithRange, Default, DefaultInternal, Data, DataInternal };
    const std::pair<Way, const char*> ways[] = { { Way::WithRange, "initWithRange" },
        { Way::Default, "setDefaultRange" }, { Way::DefaultInternal, "setDefaultRangeInternal" },
        { Way::Data, "setDataRange" }, { Way::DataInternal, "setDataRangeInternal" } };
    for (const auto& kind : everyAxisKind()) {
        for (const auto& end : kMissingEnds) {
            for (const auto& [way, wayName] : ways) {
                if (way == Way::WithRange && !kind.withRange)
                    continue;
                SCOPED_TRACE(testing::Message() << kind.kind << ", " << end.name << ", " << wayName);
                // Built from the base class with raw values, since the range() helper takes
                // doubles and cannot express a missing end.
                const auto missing = LChartRange::initWithMinimumAndMaximum(end.min, end.max);
                LogCapture log;
                Ref<LChartAxis> axis;
                if (way == Way::WithRange) {
                    EXPECT_NO_THROW(axis = kind.withRange(missing));
                    ASSERT_TRUE(axis);
                    // At construction there is no earlier range to keep, so the axis must still be
                    // made, with the unit range and the flag down as if none had been given.
                    EXPECT_FALSE(axis->defaultRangeSet());
                    expectRange(axis->defaultRangeInternal(), 0, 1);
                } else {
                    axis = kind.make();
                    // Default and data range get different numbers, 2 to 4 and 3 to 7, so that a
                    // setter writing to the wrong one would show. The default range is marked as
                    // the user's, and that mark must survive the refusal too.
                    axis->setDefaultRangeInternalAsIfUserSet(range(2, 4), true);
                    axis->setDataRangeInternal(range(3, 7));
                    // Drops whatever the setup logged, leaving only the refusal to be found.
                    log.clear();
                    EXPECT_NO_THROW({
                        switch (way) {
                        case Way::Default:
                            axis->setDefaultRange(missing);
                            break;
                        case Way::DefaultInternal:
                            axis->setDefaultRangeInternal(missing);
                            break;
                        case Way::Data:
                            axis->setDataRange(missing);
                            break;
                        // Stands for DataInternal; WithRange cannot get here because the branch
                        // above handles it.
                        default:
                            axis->setDataRangeInternal(missing);
                            break;
                        }
                    });
                    EXPECT_TRUE(axis->defaultRangeSet());
                    expectRange(axis->defaultRangeInternal(), 2, 4);
                    expectRange(axis->dataRangeInternal(), 3, 7);
                }
                EXPECT_TRUE(log.containsText("Range minimum and maximum must both be given"))
                    << (log.messages().empty() ? std::string("nothing logged") : log.messages().front());
            }
        }
    }
}

TEST(LChartAxis, ABackwardsOrNotFiniteDefaultRangeIsRefused)
{
    // Visible ranges are pulled inside the limits a default range sets: a backwards one would
    // turn them backwards too.
    LogCapture log;
    auto axis = LChartNumberAxis::init();
    // A valid range other than the initial 0 to 1, so that keeping it can be told from falling
    // back to the start.
    axis->setDefaultRange(LChartRange::initWithMinimumAndMaximum(Value(10), Value(20)));
    // INFINITY and NAN are float constants. The casts give all three pairs the same type, which
    // the braced list needs to deduce its element type.
    for (auto [min, max] : { std::pair { 1.0, 0.0 }, std::pair { 0.0, static_cast<double>(INFINITY) },
             std::pair { static_cast<double>(NAN), 1.0 } }) {
        SCOPED_TRACE(std::to_string(min) + " to " + std::to_string(max));
        axis->setDefaultRange(LChartRange::initWithMinimumAndMaximum(Value(min), Value(max)));
        expectRange(axis->defaultRangeInternal(), 10, 20);
        ASSERT_FALSE(log.messages().empty());
        EXPECT_EQ(log.messages().back().rfind("Ignoring default range from ", 0), 0u) << log.messages().back();
    }
}

TEST(LChartAxis, EmptySpansAreIgnoredWithALogLine)
{
    LogCapture log;
    auto axis = LChartNumberAxis::init();
    // The span is maximum minus minimum: 5 - 5 gives 0 and 5 - 6 gives -1, and both are refused
    // with the number in the log line.
    EXPECT_FALSE(axis->setRangeInternalWithMinimumAndMaximum(Value(5), Value(5)));
    EXPECT_FALSE(axis->setRangeInternalWithMinimumAndMaximum(Value(6), Value(5)));
    ASSERT_EQ(log.messages().size(), 2u);
    EXPECT_EQ(log.messages()[0].rfind("Ignoring range with 0.000000 span\nFrom: ", 0), 0u);
    EXPECT_EQ(log.messages()[1].rfind("Ignoring range with -1.000000 span\nFrom: ", 0), 0u);
    expectRange(axis->axisRangeInternal(), 0, 1);
}

TEST(LChartAxis, VisibleRangesAreClampedToTheirLimits)
{
    struct Case {
        const char* name;
        // The two flags lift separate limits. With the default range 0 to 100 the maximum range is
        // the same, so either limit left in place gives the same result.
        bool allowMax;
        bool allowDefault;
        double currentMin, currentMax;
        // A range that fits is shifted and keeps its span: 90 to 130 moves back by 30 to 60 to
        // 100. One wider than the limits, such as -50 to 200, becomes the limits themselves.
        double min, max;
        // Lets the range overshoot by a quarter of its span: for 90 to 130 that is 40 / 4 = 10, so
        // the upper end may reach 110 and the result is 70 to 110.
        bool bounce;
        double expectMin, expectMax;
    } cases[] = {
        { "inside the maximum range", false, true, 0, 1, 90, 130, false, 60, 100 },
        { "wider than the limits", false, true, 0, 1, -50, 200, false, 0, 100 },
        { "bouncing a quarter span out", false, true, 60, 100, 90, 130, true, 70, 110 },
        { "both panning flags allow anything", true, true, 0, 1, -50, 200, false, -50, 200 },
        { "the default range wins", true, false, 0, 1, 90, 130, false, 60, 100 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto axis = LChartNumberAxis::init();
        axis->setAnimationEnabled(false);
        axis->setDefaultRange(range(0, 100));
        expectRange(axis->maxRange(), 0, 100);
        // The limit is lifted while the starting range goes in and is then set to what the row
        // asks for.
        axis->setAllowPanningOutOfMaxRange(true);
        axis->setRangeInternalWithMinimumAndMaximum(Value(c.currentMin), Value(c.currentMax));
        axis->setAllowPanningOutOfMaxRange(c.allowMax);
        axis->setAllowPanningOutOfDefaultRange(c.allowDefault);
        axis->setRangeInternalWithMinimumAndMaximumWithAnimationUsingBounceLimits(
            Value(c.min), Value(c.max), false, c.bounce);
        expectRange(axis->axisRangeInternal(), c.expectMin, c.expectMax);
        // The default span of 100 over the visible one: 60 to 100 gives 2.5, and -50 to 200 gives
        // 0.4.
        EXPECT_DOUBLE_EQ(axis->zoom(), 100.0 / (c.expectMax - c.expectMin));
    }
}

namespace {

// An axis of the chart showing 0 to 10, free to go beyond its ranges.
Ref<LChartNumberAxis> axisShowingZeroToTen(FakeAxisChart& chart)
{
    auto axis = LChartNumberAxis::init();
    // The axis is given a plain pointer to the caller's chart, which is why the tests detach it
    // with setChart(nullptr) when they finish.
    axis->setChart(&chart);
    // A new axis has a maximum range of 0 to 1, which would otherwise limit the 0 to 10 set next.
    axis->setAllowPanningOutOfMaxRange(true);
    axis->setRangeInternalWithMinimumAndMaximum(Value(0), Value(10));
    return axis;
}

} // namespace

TEST(LChartAxis, RangeAnimationEasesOutOverTheMediaClock)
{
    ScopedVirtualClock clock;
    FakeAxisChart chart;
    auto axis = axisShowingZeroToTen(chart);
    EXPECT_TRUE(axis->setRangeInternalWithMinimumAndMaximumWithAnimation(Value(10), Value(20), true));
    EXPECT_TRUE(axis->animatingRange());
    // The first step acts as if one frame had passed.
    double firstMin = axis->axisRangeInternal()->min();
    // The range has moved before any pass has run, so the first step is taken inside the setter
    // call.
    EXPECT_GT(firstMin, 0);
    EXPECT_LT(firstMin, 10);

    double previous = firstMin;
    int steps = 0;
    // The limit on steps ends the loop if the animation never settles; the checks below then fail
    // instead of the test hanging.
    while (axis->animatingRange() && steps < 200) {
        // Moving the clock without running the queues leaves that to runOnePass, so each turn of
        // the loop is one animation step.
        clock.clock().moveWithoutDraining(1.0 / 60);
        runOnePass();
        EXPECT_GE(axis->axisRangeInternal()->min(), previous);
        previous = axis->axisRangeInternal()->min();
        ++steps;
    }
    EXPECT_FALSE(axis->animatingRange());
    // At 60 steps a second, 55 to 58 steps are about 0.92 to 0.97 seconds. The range must then be
    // exactly 10 to 20, with no remainder from the easing.
    EXPECT_GE(steps, 55);
    EXPECT_LE(steps, 58);
    expectRange(axis->axisRangeInternal(), 10, 20);
    // False means the pass found nothing to run: a finished animation must not schedule itself
    // again.
    EXPECT_FALSE(runOnePass());
    EXPECT_GT(chart.redraws, 50);
    EXPECT_EQ(chart.zoomingCalls, steps);
    axis->setChart(nullptr);
}

// The animation steps once per screen refresh on the run loop's clock: with the clock standing
// still the queues go quiet mid-animation, and moving it frame by frame settles the range.
TEST(LChartAxis, RangeAnimationStepsAtTheScreenRefresh)
{
    ScopedVirtualClock clock;
    FakeAxisChart chart;
    auto axis = axisShowingZeroToTen(chart);
    axis->setRangeInternalWithMinimumAndMaximumWithAnimation(Value(100), Value(110), true);
    {
        // A step that queued the next one without waiting for the clock would keep drainAll busy
        // for good. The guard limits that to 20 seconds.
        HangGuard guard(std::chrono::seconds(20), "draining the queues while a range animates");
        drainAll();
    }
    EXPECT_TRUE(axis->animatingRange());
    // Counted after the queues went quiet, so redraws from the setup and the first step do not
    // enter the per-frame comparison.
    int redraws = chart.redraws;
    int frames = 0;
    while (axis->animatingRange() && frames < 120) {
        // Unlike moveWithoutDraining, this also runs what has become due, so the loop needs no
        // pass of its own.
        clock.advance(1.0 / 60);
        ++frames;
        // One step per refresh, however long the queues run.
        EXPECT_EQ(chart.redraws, redraws + frames);
    }
    EXPECT_FALSE(axis->animatingRange());
    EXPECT_GE(frames, 55);
    EXPECT_LE(frames, 58);
    expectRange(axis->axisRangeInternal(), 100, 110);
    drainAll();
    axis->setChart(nullptr);
}

TEST(LChartAxis, StopAnimationsCancelsOnlyThatAxis)
{
    ScopedVirtualClock clock;
    auto moving = LChartNumberAxis::init();
    auto other = LChartNumberAxis::init();
    // Both axes get the same animation, so any difference afterwards comes from the stop alone.
    for (const auto& axis : { moving, other }) {
        axis->setAllowPanningOutOfMaxRange(true);
        axis->setRangeInternalWithMinimumAndMaximumWithAnimation(Value(5), Value(6), true);
    }
    moving->stopAnimations();
    // One second is longer than a whole animation, so a single pass must bring the axis that was
    // not stopped to its end.
    clock.clock().moveWithoutDraining(1.0);
    runOnePass();
    // The stopped axis may keep the step it took when the animation began, but it must not reach
    // the target.
    EXPECT_NE(moving->axisRangeInternal()->min(), 5.0);
    expectRange(other->axisRangeInternal(), 5, 6);
    EXPECT_FALSE(runOnePass());
}

TEST(LChartAxis, DefaultAndDataRangesTakePaddingAndWidening)
{
    auto user = LChartNumberAxis::init();
    user->setRangePaddingLow(Value(1));
    user->setRangePaddingHigh(Value(2));
    // A default range given by the user is taken as it is; the paddings apply only to the internal
    // setter below, where 0 - 1 gives -1 and 10 + 2 gives 12.
    user->setDefaultRange(range(0, 10));
    expectRange(user->defaultRangeInternal(), 0, 10);

    auto computed = LChartNumberAxis::init();
    computed->setRangePaddingLow(Value(1));
    computed->setRangePaddingHigh(Value(2));
    computed->setDefaultRangeInternal(range(0, 10));
    expectRange(computed->defaultRangeInternal(), -1, 12);

    LogCapture log;
    // Text is not a number, so the padding keeps its earlier 1.
    computed->setRangePaddingLow(Value("x"));
    EXPECT_EQ(computed->rangePaddingLow().intValue(), 1);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].rfind("Range padding for must be of type: NSNumber\nFrom: ", 0), 0u);

    FakeAxisSeries series;
    // Mapping a point is what records its extent. A single 7 has no span, so the data range
    // becomes 7 - 0.5 to 7 + 0.5 and is marked as not valid. The paddings of 1 and 2 are not added
    // to it.
    computed->mapCoordinatesForDataPointInSeries(*point(7, 0), series);
    computed->updateGlRange();
    computed->refreshDataRange();
    expectRange(computed->dataRangeInternal(), 6.5, 7.5);
    EXPECT_FALSE(computed->dataRangeValid());
}

TEST(LChartAxis, PaddingsThatCrossTheDataLeaveTheComputedDefaultRangeUnpadded)
{
    // Negative paddings narrow the computed default range; ones that cross it over would leave
    // it backwards, and every visible range pulled inside it with it.
    struct Case {
        // The low padding is subtracted from the minimum and the high one added to the maximum, so
        // -1 and -1 turn 0 to 10 into 1 to 9.
        double low;
        double high;
        double min;
        double max;
        // True where the paddings are dropped: -6 and -6 would give 6 to 4, and -5 and -5 would
        // give 5 to 5, which has no span and is dropped as well.
        bool logged;
    };
    const Case cases[] = {
        { -1, -1, 1, 9, false },
        { -1e6, 0, 0, 10, true },
        { 0, -20, 0, 10, true },
        { -6, -6, 0, 10, true },
        { -5, -5, 0, 10, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.low) + ", " + std::to_string(c.high));
        LogCapture log;
        auto axis = LChartNumberAxis::init();
        axis->setRangePaddingLow(Value(c.low));
        axis->setRangePaddingHigh(Value(c.high));
        axis->setDefaultRangeInternal(range(0, 10));
        expectRange(axis->defaultRangeInternal(), c.min, c.max);
        EXPECT_EQ(!log.messages().empty(), c.logged);

        // Limited to the default range, a visible range stays in order.
        axis->setAllowPanningOutOfMaxRange(false);
        axis->setAllowPanningOutOfDefaultRange(false);
        axis->setAnimationEnabled(false);
        // Asking for a value far below the data makes the axis move its range against the default
        // limits, which is where a backwards limit would do harm.
        axis->ensureValueIsVisibleAndRedraw(-100, false);
        if (const auto& visible = axis->axisRangeInternal()) {
            EXPECT_LE(visible->min(), visible->max());
        }
    }
}

TEST(LChartAxis, RangesFollowTheMappedDataAndTheSeriesGroups)
{
    FakeAxisChart chart;
    auto axis = LChartNumberAxis::init();
    axis->setChart(&chart);
    FakeAxisSeries series;
    for (double x : { 3.0, -2.0, 8.0 }) {
        auto p = point(x, 0);
        axis->mapCoordinatesForDataPointInSeries(*p, series);
        // A number axis maps a value to the same coordinate, so the extents collected here are in
        // data units.
        EXPECT_EQ(p->xCoord(), x);
    }
    // This must come before updateRanges, which derives the data range from the extent taken up
    // here.
    axis->updateGlRange();
    axis->updateRanges();
    expectRange(axis->dataRangeInternal(), -2, 8);
    EXPECT_TRUE(axis->dataRangeValid());
    // No series linked: the default range is the data range and so is the maximum range.
    expectRange(axis->defaultRangeInternal(), -2, 8);
    expectRange(axis->maxRange(), -2, 8);

    // The Ref has no owner behind it and only points at the local series, so releasing it never
    // deletes a stack object.
    axis->linkSeries(Ref<LChartAxisSeries>(std::shared_ptr<LChartAxisSeries>(), &series));
    // With a series linked, the visible range comes from the chart's series groups, and while
    // there are none it is null.
    EXPECT_EQ(axis->visibleRangeInternal(), nullptr);
    chart.groupRanges = { range(1, 4), range(-5, 2) };
    // The union of the groups: the lower of 1 and -5, and the higher of 4 and 2.
    expectRange(axis->visibleRangeInternal(), -5, 4);
    axis->setChart(nullptr);
}

// Data at a single value (one point, or one kept among points left out) has no span of its own.
// The axis then shows the data range about it, half a unit each side, as it stores it; the range
// it held before any data came (0 to 1, which a date axis reads as the first second of 1970)
// would leave the point off the chart and the ticks in 1970.
TEST(LChartAxis, ASingleValueGivesARangeAboutIt)
{
    // Calendar work depends on the default time zone, so it is fixed for this test and put back at
    // the end; otherwise the excluded days could shift with the machine.
    NSTimeZone::setDefaultTimeZoneForTesting("UTC");
    constexpr double kDay = 86400;
    constexpr double kSaturday = 1772236800; // 2026-02-28 00:00 UTC
    // Two days and ten hours after Saturday midnight, so the value falls outside the weekend that
    // the third case leaves out.
    constexpr double kMonday = kSaturday + 2 * kDay + 10 * 3600; // 10:00
    struct Case {
        const char* name;
        std::function<Ref<LChartAxis>()> make;
        double value;
    };
    const Case cases[] = {
        { "a number axis", [] { return Ref<LChartAxis>(LChartNumberAxis::init()); }, 7 },
        { "a date axis", [] { return Ref<LChartAxis>(LChartDateTimeAxis::init()); }, kMonday },
        { "a date axis leaving out weekends, the Saturday's points left out",
            [] {
                auto axis = LChartDiscontinuousDateTimeAxis::init();
                axis->setCal(NSCalendar::currentCalendar());
                // Starts on the Saturday, lasts two days and repeats every seven, which covers
                // each weekend.
                axis->addExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
                    NSDate::dateWithTimeIntervalSince1970(kSaturday), LChartDateFrequency::initWithDay(2),
                    LChartDateFrequency::initWithDay(7)));
                // The data begins at 10:00 on the Saturday, inside the excluded period, so
                // Monday's is the one value left to show.
                axis->configureWithDataMinAndDataMax(Value::date(kSaturday + 10 * 3600), Value::date(kMonday));
                return Ref<LChartAxis>(axis);
            },
            kMonday },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAxisChart chart;
        auto axis = c.make();
        axis->setChart(&chart);
        if (axis->usesReferenceDate()) {
            // As a load does: the reference date comes from the first kept point, and the range
            // held until then keeps its dates.
            auto held = axis->transformRangeToExternal(axis->defaultRangeInternal());
            // The held range is turned into dates before this call and back into internal units
            // after it. In the other order the numbers would stay and the dates they stand for
            // would move.
            axis->setRefDate(c.value);
            auto range = axis->transformRangeToInternal(held);
            axis->setAxisRangeInternal(range);
            axis->setDefaultRangeInternal(range);
        }
        FakeAxisSeries series;
        axis->linkSeries(Ref<LChartAxisSeries>(std::shared_ptr<LChartAxisSeries>(), &series));
        // Taken after the reference date is set, because internal units on a date axis depend on
        // it.
        double internal = axis->transformValueToInternal(Value(c.value)).doubleValue();
        axis->mapCoordinatesForDataPointInSeries(*point(internal, 0), series);
        // The group range has the same lower and upper end, so the half unit on each side must
        // come from the axis.
        chart.groupRanges = { range(internal, internal) };
        axis->updateGlRange();
        axis->updateRanges();
        EXPECT_FALSE(axis->dataRangeValid());
        expectRange(axis->dataRangeInternal(), internal - 0.5, internal + 0.5);
        expectRange(axis->defaultRangeInternal(), internal - 0.5, internal + 0.5);
        expectRange(axis->maxRange(), internal - 0.5, internal + 0.5);
        auto shown = axis->defaultRange();
        ASSERT_TRUE(shown);
        // Read back in the caller's units: 7 gives 6.5 to 7.5, and on a date axis the half unit is
        // half a second around the Monday.
        EXPECT_DOUBLE_EQ(shown->min(), c.value - 0.5);
        EXPECT_DOUBLE_EQ(shown->max(), c.value + 0.5);
        axis->setChart(nullptr);
    }
    NSTimeZone::resetForTesting();
}

TEST(LChartAxis, EnsuringAValueIsVisibleMovesByATenthOfTheSpan)
{
    auto free = LChartNumberAxis::init();
    free->setAnimationEnabled(false);
    free->setAllowPanningOutOfMaxRange(true);
    free->setRangeInternalWithMinimumAndMaximum(Value(0), Value(100));
    // 99 is closer to the upper end than a tenth of the span of 100, so the range moves until its
    // end is 99 + 10 = 109. The later 50 is well inside 9 to 109, so nothing moves and the answer
    // is false.
    EXPECT_TRUE(free->ensureValueIsVisible(99));
    expectRange(free->axisRangeInternal(), 9, 109);
    EXPECT_FALSE(free->ensureValueIsVisible(50));

    auto limited = LChartNumberAxis::init();
    limited->setAnimationEnabled(false);
    limited->setDefaultRange(range(0, 100));
    limited->setRangeInternalWithMinimumAndMaximum(Value(0), Value(100));
    // The move to 9 to 109 is pulled back into the default range of 0 to 100. Nothing changes in
    // the end, and the result reports that.
    EXPECT_FALSE(limited->ensureValueIsVisible(99));
    expectRange(limited->axisRangeInternal(), 0, 100);
}

TEST(LChartAxis, WidthsFallBackWhenInvalid)
{
    LogCapture log;
    FakeAxisChart chart;
    auto axis = LChartNumberAxis::init();
    axis->setChart(&chart);
    axis->setWidth(Value(1000));
    EXPECT_EQ(axis->width().doubleValue(), 300);
    // The flag goes up only when the given width is the one used; here 300 replaced the refused
    // 1000.
    EXPECT_FALSE(axis->userSetWidth());
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(
        log.messages()[0].rfind(
            "Defaulting axis width, invalid value given\nWidth Value given:1000\nWidth Value used:300\nFrom: ", 0),
        0u);
    axis->setWidth(Value(40));
    EXPECT_TRUE(axis->userSetWidth());
    EXPECT_EQ(axis->width().doubleValue(), 40);

    axis->style()->majorTickStyle()->setShowTicks(true);
    axis->style()->majorTickStyle()->setLineLength(Value(4));
    // Nil hands the width back to the axis, which works it out from its tick style.
    axis->setWidth(Value());
    EXPECT_EQ(axis->width().doubleValue(), 9); // gap 5 + length 4
    axis->setChart(nullptr);
}

TEST(LChartAxis, MapsValuesToPixelsAndBack)
{
    LogCapture log;
    FakeAxisChart chart;
    // An origin away from zero separates the two families of calls: some count pixels from the
    // edge of the drawing area, others from the origin of the view.
    chart.drawer.frameRect = { { 10, 20 }, { 200, 100 } };
    auto x = LChartNumberAxis::init();
    x->setAnimationEnabled(false);
    x->setAllowPanningOutOfMaxRange(true);
    x->setChart(&chart);
    x->setRangeInternalWithMinimumAndMaximum(Value(0), Value(10));
    // 2.5 of 10 across a width of 200 is 50, without the frame's origin.
    EXPECT_FLOAT_EQ(x->pixelValueForDataValue(Value(2.5)), 50);
    EXPECT_FLOAT_EQ(x->pixelValueForDataValue(Value(10)), 200);
    EXPECT_DOUBLE_EQ(x->scaleDataValueForPixelValue(50), 2.5);
    // This one includes the origin: (60 - 10) / 200 * 10 = 2.5.
    EXPECT_DOUBLE_EQ(x->mapDataValueForPixelValue(60), 2.5);
    EXPECT_DOUBLE_EQ(x->dataValueForPixelValue(50).doubleValue(), 2.5);
    EXPECT_DOUBLE_EQ(x->mapPixelValueForDataValueUsingSeries(2.5, nullptr), 60);
    EXPECT_DOUBLE_EQ(x->dataValueFromCoord(3.25).doubleValue(), 3.25);

    auto y = LChartNumberAxis::init();
    // Orientation 1 makes it a Y axis. Pixels count downwards, so the minimum lies at the full
    // height of 100 and the maximum at 0.
    y->setAxisOrientation(1);
    y->setAnimationEnabled(false);
    y->setAllowPanningOutOfMaxRange(true);
    y->setChart(&chart);
    y->setRangeInternalWithMinimumAndMaximum(Value(0), Value(10));
    EXPECT_FLOAT_EQ(y->pixelValueForDataValue(Value(0)), 100);
    EXPECT_FLOAT_EQ(y->pixelValueForDataValue(Value(10)), 0);

    chart.hasView = false;
    EXPECT_DOUBLE_EQ(x->dataValueFromCoord(3.25).doubleValue(), 3.25);
    // Without a visible range there is nothing to scale by, so the call returns -1 and logs it.
    x->setAxisRangeInternal(nullptr);
    EXPECT_EQ(x->pixelValueForDataValue(Value(1)), -1.0f);
    ASSERT_FALSE(log.messages().empty());
    EXPECT_EQ(
        log.messages().back().rfind("Calling pixelValueForDataValue: before an axisRange has been set.\nFrom: ", 0),
        0u);
    x->setChart(nullptr);
    y->setChart(nullptr);
}

TEST(LChartAxis, BarAndColumnSlots)
{
    auto axis = LChartNumberAxis::init();
    FakeAxisSeries columns;
    columns.barColumn = true;
    // Given out of order and with near duplicates, so the spacing can only come out right if the
    // values are sorted and close ones merged.
    for (double x : { 4.0, 1.0, 2.0, 1.0000001, 1.0000004 })
        columns.data->mutableDataPoints().push_back(point(x, 0));
    FakeAxisSeries bars; // orientation 1: ignored on an X axis
    bars.barColumn = true;
    bars.seriesOrientation = 1;
    bars.data->mutableDataPoints().push_back(point(100, 0));
    axis->recalculateBarColumns({ Ref<LChartAxisSeries>(std::shared_ptr<void>(), &columns),
        Ref<LChartAxisSeries>(std::shared_ptr<void>(), &bars) });
    EXPECT_EQ(axis->barColMin().doubleValue(), 1);
    // The bar at 100 does not count, or the maximum would be 100.
    EXPECT_EQ(axis->barColMax().doubleValue(), 4);
    // 1, 1.0000001 and 1.0000004 print alike with "%f" and count as one value.
    EXPECT_DOUBLE_EQ(axis->barColSpacing(), 2 - 1.0000004);
    EXPECT_FALSE(axis->recalculateBarColumnsRequired());

    struct Case {
        double setPadding, padding;
        int32_t slot;
        // With spacing 1 and two series, a set padding of 0.2 leaves 0.8 around 5, from 4.6 to
        // 5.4, in two slots of 0.4 centred on 4.8 and 5.2. The series padding of 0.5 then halves
        // the width to 0.2 and leaves the centres alone.
        double expectCentre, expectWidth;
    } cases[] = {
        { 0, 0, 0, 4.75, 0.5 },
        { 0, 0, 1, 5.25, 0.5 },
        { 0.2, 0.5, 0, 4.8, 0.2 },
        { 0.2, 0.5, 1, 5.2, 0.2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        auto slots = LChartNumberAxis::init();
        slots->configureBarColumnsWithMinWithMax(1, Value(0), Value(10));
        slots->style()->setInterSeriesSetPadding(Value(c.setPadding));
        slots->style()->setInterSeriesPadding(Value(c.padding));
        FakeAxisSeries s;
        s.count = 2;
        s.slot = c.slot;
        auto p = point(5, 0);
        // Writes two results: the slot's centre goes to the point and the column width to the
        // series.
        slots->mapCoordinatesForBarColumnChartDataPointInSeries(*p, s);
        EXPECT_NEAR(p->xCoord(), c.expectCentre, 1e-12);
        EXPECT_NEAR(s.width.doubleValue(), c.expectWidth, 1e-12);
    }

    auto single = LChartNumberAxis::init();
    // One value has no neighbour to measure from, so the spacing of 0 becomes 1, and the extent
    // takes in half a column on each side of 7.
    single->configureBarColumnsWithMinWithMax(0, Value(7), Value(7));
    FakeAxisSeries s;
    auto p = point(7, 0);
    single->mapCoordinatesForBarColumnChartDataPointInSeries(*p, s);
    EXPECT_EQ(single->barColSpacing(), 1.0);
    EXPECT_EQ(single->glMin(), 6.5f);
    EXPECT_EQ(single->glMax(), 7.5f);
}

TEST(LChartAxis, StubCopiesCarryWhatMappingNeedsAndHandItBack)
{
    auto axis = LChartNumberAxis::init();
    axis->setAxisOrientation(1);
    axis->configureBarColumnsWithMinWithMax(2, Value(1), Value(9));
    auto copy = axis->stubCopyOfAxisForDataLoading();
    EXPECT_TRUE(copy->isMemberOfClass(LChartNumberAxis::classObject()));
    // The copy is a separate object but keeps the original's key, so both can be recognised as the
    // same axis.
    EXPECT_EQ(copy->axisKey(), axis->axisKey());
    EXPECT_EQ(copy->axisOrientation(), 1);
    // The style is shared, not copied: a change made through one axis is seen by the other.
    EXPECT_EQ(copy->style(), axis->style());
    EXPECT_EQ(copy->barColSpacing(), 2);

    FakeAxisSeries series;
    // Orientation 1 makes the axis read the y value, so 42 is recorded and the 0 is ignored.
    auto p = point(0, 42);
    copy->mapCoordinatesForDataPointInSeries(*p, series);
    // Hands the extent gathered by the copy to the original, which has mapped no point itself.
    axis->reconfigureFromStubbedAxisCopy(*copy);
    expectRange(axis->glRange(), 42, 42);
}

TEST(LChartAxis, TitlesAddTheirHeightToTheSpaceNeeded)
{
    auto axis = LChartNumberAxis::init();
    EXPECT_EQ(axis->spaceRequiredToDrawWithTitle(true), 0);
    axis->setTitle("Altitude");
    EXPECT_EQ(axis->title(), "Altitude");
    // The label's own height is the reference, so the test does not depend on the font's
    // measurements.
    float height = static_cast<float>(axis->titleLabel()->frame().size.height);
    EXPECT_GT(height, 0);
    EXPECT_EQ(axis->spaceRequiredToDrawWithTitle(true), height);
    EXPECT_EQ(axis->spaceRequiredToDrawWithTitle(false), 0);
    // A hidden title keeps its text and frame but must take up no space.
    axis->titleLabel()->setHidden(true);
    EXPECT_EQ(axis->spaceRequiredToDrawWithTitle(true), 0);
}
