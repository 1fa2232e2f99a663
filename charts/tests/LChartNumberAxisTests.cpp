/*
 * Checks how number and logarithmic axes choose tick frequencies, place and label ticks, and limit
 * zooming. Most tests attach an axis to a fake chart, whose frame size and longest label decide
 * how many labels fit, then set a range and update the frequencies. First ticks, required
 * precision and label text are read only after that update, because they follow from the chosen
 * frequency. The logarithmic axis climbs the same ladder on transformed values, so its ticks are
 * counted in powers of the base.
 */
#include "charts/LChartNumberAxis.h"

#include "charts/LChartAxisStyle.h"
#include "charts/LChartNumberRange.h"
#include "charts/LChartTickLabelFormatter.h"
#include "charts/LChartTickMark.h"
#include "charts/tests/ChartAxisFixtures.h"
#include "foundation/NSNumberFormatter.h"
#include "testing/LogCapture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A chart whose delegate names a fixed longest label.
class LabelChart : public FakeAxisChart {
public:
    std::optional<std::string> label;
    std::optional<std::string> longestLabelStringOnAxis(const LChartAxis&) const override { return label; }
};

// The chart belongs to the test and is passed by address, so the tests detach the axis with
// setChart(nullptr) when done. Animation is off because the ticks are read straight after the
// range is set.
Ref<LChartNumberAxis> axisOver(LabelChart& chart, double min, double max)
{
    auto axis = LChartNumberAxis::init();
    axis->setAnimationEnabled(false);
    axis->setAllowPanningOutOfMaxRange(true);
    axis->setChart(&chart);
    axis->setRangeInternalWithMinimumAndMaximum(Value(min), Value(max));
    axis->style()->majorTickStyle()->setLabelFont(UIFont::systemFontOfSize(12));
    return axis;
}

} // namespace

// Hand-worked tick choices: with room for every label the first candidate above span ÷ 20
// wins; with no room the ladder climbs until no label is left inside the span.
TEST(LChartNumberAxis, ChoosesTickFrequenciesOnTheOneFiveTenLadder)
{
    // For 0 to 100 with room, span ÷ 20 is 5; the rung 5 is not above it, so 10 wins. For 0 to 7
    // it is 0.35, giving 0.5. Without room, a major of 100 still leaves one label inside 0 to 100,
    // so the climb ends at 500. The minor frequency is the rung below the major.
    struct Case {
        double min, max;
        bool room;
        double major, minor;
    } cases[] = {
        { 0, 100, true, 10, 5 },
        { -50, 50, true, 10, 5 }, // across zero: only the span counts
        { 0, 7, true, 0.5, 0.1 },
        { 1, 1.02, true, 0.005, 0.001 },
        { 0, 1e8, true, 1e7, 5e6 },
        { 0, 100, false, 500, 100 },
        { 0, 7, false, 10, 5 },
        { -3e-6, 4e-6, false, 1e-5, 5e-6 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max) + (c.room ? " with room" : " without"));
        LabelChart chart;
        chart.label = "0000";
        chart.drawer.frameRect.size = c.room ? CGSize { 100000, 100000 } : CGSize { 0, 0 };
        auto axis = axisOver(chart, c.min, c.max);
        CGSize size {};
        axis->updateInternalTickFrequencies(&size);
        EXPECT_NEAR(axis->internalMajorTickFrequency().doubleValue(), c.major, c.major * 1e-9);
        EXPECT_NEAR(axis->internalMinorTickFrequency().doubleValue(), c.minor, c.minor * 1e-9);
        EXPECT_GT(size.width, 0);
        EXPECT_EQ(axis->largestLabelWidth(), static_cast<float>(size.width));
        axis->setChart(nullptr);
    }
}

TEST(LChartNumberAxis, FirstTicksAlternateStripesAndSnapToZero)
{
    LabelChart chart;
    chart.label = "";
    auto axis = axisOver(chart, 3, 103);
    axis->updateInternalTickFrequencies(nullptr);
    ASSERT_EQ(axis->internalMajorTickFrequency().doubleValue(), 10);
    EXPECT_EQ(axis->firstMajorTick().doubleValue(), 10);
    EXPECT_EQ(axis->firstMinorTick().doubleValue(), 5);
    // Stripes go by odd and even multiples of the major frequency: 10, 30 and -10 are 1, 3 and -1
    // steps from zero.
    for (double v : { 10.0, 30.0, -10.0 })
        EXPECT_TRUE(axis->isOverAlternate(v)) << v;
    for (double v : { 0.0, 20.0, -20.0 })
        EXPECT_FALSE(axis->isOverAlternate(v)) << v;

    // Major 0.05 needs two decimal places; a step landing just below zero gives exactly 0.
    axis->setRangeInternalWithMinimumAndMaximum(Value(0), Value(0.7));
    axis->updateInternalTickFrequencies(nullptr);
    ASSERT_NEAR(axis->internalMajorTickFrequency().doubleValue(), 0.05, 1e-12);
    EXPECT_EQ(axis->requiredPrecision(), 2);
    // Adding 0.05 leaves -1e-11, the sort of remainder floating-point steps build up, and it
    // becomes exactly 0. A real distance survives, as the next line shows: -0.06 + 0.05 stays near
    // -0.01.
    EXPECT_EQ(axis->incrementTickMarkValueIsMajor(-0.05 - 1e-11, true), 0.0);
    EXPECT_LT(axis->incrementTickMarkValueIsMajor(-0.06, true), 0.0);
    axis->setChart(nullptr);

    // Places are counted to the leading digit, so 0.25 needs 1, not 2. That is enough for ladder
    // frequencies, whose one significant digit is 1 or 5.
    struct Case {
        double value, places;
    } precision[] = { { 1, 0 }, { 0, 0 }, { -3, 0 }, { 0.5, 1 }, { 0.05, 2 }, { 0.25, 1 }, { 250, 0 } };
    for (const auto& c : precision)
        EXPECT_EQ(LChartNumberAxis::calcPrecision(c.value), c.places) << c.value;
}

TEST(LChartNumberAxis, LabelsFollowThePrecisionUnlessTheUserChoseDigits)
{
    LabelChart chart;
    chart.drawer.frameRect.size = { 100000, 100000 };
    auto axis = axisOver(chart, 0, 0.7);
    axis->updateInternalTickFrequencies(nullptr);
    EXPECT_EQ(axis->stringForValue(1234.5), "1,234.50");
    auto formatter = std::dynamic_pointer_cast<NSNumberFormatter>(axis->labelFormatter()->formatter());
    // From here the one-digit maximum counts as the user's choice, which later frequency updates
    // must leave alone.
    formatter->setMaximumFractionDigits(1);
    axis->setRangeInternalWithMinimumAndMaximum(Value(0), Value(0.07));
    axis->updateInternalTickFrequencies(nullptr);
    // 0.07 ÷ 20 is 0.0035, so the major frequency is 0.005 and needs three places. The formatter
    // still keeps its maximum of 1, and its minimum may not exceed that.
    EXPECT_EQ(axis->requiredPrecision(), 3);
    EXPECT_EQ(formatter->maximumFractionDigits(), 1u);
    EXPECT_LE(formatter->minimumFractionDigits(), 1u);

    axis->setLabelFormatString("v=%.1f");
    // 2.25 is exact in binary, so this is a true tie, and it goes to the even digit: 2.2, not 2.3.
    EXPECT_EQ(axis->stringForValue(2.25), "v=2.2");
    axis->setLabelFormatter(nullptr);
    axis->setLabelFormatString("");
    EXPECT_EQ(axis->stringForValue(2.25), "2.250");
    axis->setChart(nullptr);
}

TEST(LChartNumberAxis, RefusesBadFrequenciesAndZoomLimits)
{
    LogCapture log;
    auto axis = LChartNumberAxis::init();
    axis->setMajorTickFrequency(Value(0));
    // Nil is ignored without a message, so it adds nothing to the four counted below, and later it
    // does not clear the 5.
    axis->setMajorTickFrequency(Value());
    axis->setMinorTickFrequency(Value("ten"));
    EXPECT_TRUE(axis->majorTickFrequency().isNil());
    EXPECT_TRUE(axis->minorTickFrequency().isNil());
    axis->setMajorTickFrequency(Value(5));
    axis->setMajorTickFrequency(Value());
    EXPECT_EQ(axis->majorTickFrequency().intValue(), 5);

    // Both values sit on the excluded end of their range: 1e13 and 1 are themselves refused, and
    // the zoom-in limit stays at 1e9.
    axis->setZoomInLimit(1e13);
    axis->setZoomOutLimit(1);
    ASSERT_EQ(log.messages().size(), 4u);
    EXPECT_EQ(log.messages()[0].rfind("Tick Frequencies must be greater than zero\nFrom: ", 0), 0u);
    EXPECT_EQ(log.messages()[1].rfind("Tick Frequencies for Number Axes must be of type: NSNumber\nFrom: ", 0), 0u);
    EXPECT_EQ(log.messages()[2].rfind("Invalid Zoom In Limit. Must be between 1 and 10^13.\nFrom: ", 0), 0u);
    EXPECT_EQ(log.messages()[3].rfind("Invalid Zoom Out Limit. Must be between 0 and 1.\nFrom: ", 0), 0u);
    EXPECT_EQ(axis->zoomInLimit(), 1e9);

    // A zoom-in limit of 1: never narrower than the maximum range.
    axis->setZoomInLimit(1);
    axis->setAnimationEnabled(false);
    axis->setAllowPanningOutOfMaxRange(true);
    axis->setDefaultRange(LChartNumberRange::initWithMinimumAndMaximum(Value(0), Value(100)));
    axis->setRangeInternalWithMinimumAndMaximum(Value(0), Value(100));
    EXPECT_FALSE(axis->setZoom(2));
    EXPECT_EQ(axis->axisRangeInternal()->max(), 100);
    axis->setZoomOutLimit(0.5);
    // 0.25 is below the zoom-out limit of 0.5 and is refused; 0.75 lies between the two limits and
    // is accepted.
    EXPECT_FALSE(axis->setZoom(0.25));
    EXPECT_TRUE(axis->setZoom(0.75));
}

TEST(LChartLogarithmicAxis, MapsDecadesToWholeNumbers)
{
    LogCapture log;
    auto axis = LChartLogarithmicAxis::init();
    EXPECT_EQ(axis->base().intValue(), 10);
    EXPECT_DOUBLE_EQ(axis->transformValueToInternal(Value(1000)).doubleValue(), 3);
    EXPECT_DOUBLE_EQ(axis->transformValueToExternal(Value(3)).doubleValue(), 1000);
    // Zero, negatives and NaN have no logarithm: no place on the axis (the loader leaves them
    // out), not the place of the value 1.
    for (double none : { -5.0, 0.0, -std::numeric_limits<double>::infinity(), std::nan("") }) {
        SCOPED_TRACE(none);
        EXPECT_TRUE(std::isnan(axis->transformValueToInternal(Value(none)).doubleValue()));
    }
    EXPECT_EQ(axis->transformValueToInternal(Value(std::numeric_limits<double>::infinity())).doubleValue(),
        std::numeric_limits<double>::infinity());
    EXPECT_EQ(axis->defaultBaseline(), 1.0);
    EXPECT_TRUE(axis->transformValueToInternal(Value("x")).isNil());
    // Only the text value is logged; the numbers without a logarithm gave NaN silently.
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].rfind("Data for a Logarithmic Axis must be of type 'NSNumber'\nFrom: ", 0), 0u);
    // The logarithm of 1 is 0, so a change of base would divide by zero; the transform returns 0
    // for this base instead.
    axis->setBase(Value(1));
    EXPECT_EQ(axis->transformValueToInternal(Value(1000)).doubleValue(), 0);

    // Ticks fall at half decades over 1..1e7 (7 internal units).
    auto decades = LChartLogarithmicAxis::init();
    LabelChart chart;
    chart.label = "";
    decades->setChart(&chart);
    decades->setAnimationEnabled(false);
    decades->setAllowPanningOutOfMaxRange(true);
    // This setter takes data values, here 1 and 1e7; setRangeInternalWithMinimumAndMaximum takes
    // internal units.
    decades->setRangeWithMinimumAndMaximum(Value(1), Value(1e7));
    decades->updateInternalTickFrequencies(nullptr);
    EXPECT_DOUBLE_EQ(decades->internalMajorTickFrequency().doubleValue(), 0.5);
    decades->setChart(nullptr);
}

// Frames between the extremes: the ladder stops at the first frequency whose labels fit, n
// labels of width L needing n × L × 1.2 (the label size scaler) of the frame's width. Over 0 to
// 100 the rungs are 10 (10 labels), 50 (2), 100 (1) and 500 (none).
TEST(LChartNumberAxis, ClimbsTheLadderJustFarEnoughForTheLabelsToFit)
{
    float width = 0;
    {
        LabelChart chart;
        chart.label = "0000";
        chart.drawer.frameRect.size = { 100000, 100 };
        auto axis = axisOver(chart, 0, 100);
        axis->updateInternalTickFrequencies(nullptr);
        width = axis->largestLabelWidth();
        axis->setChart(nullptr);
    }
    ASSERT_GT(width, 0);
    struct Case {
        const char* name;
        double frame;
        double major;
    };
    // 12 is 10 labels × 1.2, and 2.4 is 2 × 1.2. The added half point or the missing whole point
    // keeps each frame off the exact boundary, where rounding could tip the choice.
    const Case cases[] = {
        { "room for ten labels", 12.0 * width + 0.5, 10 },
        { "a point short of ten", 12.0 * width - 1, 50 },
        { "room for two", 2.4 * width + 0.5, 50 },
        { "a point short of two", 2.4 * width - 1, 100 },
        { "a point short of one", 1.2 * width - 1, 500 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LabelChart chart;
        chart.label = "0000";
        chart.drawer.frameRect.size = { static_cast<CGFloat>(c.frame), 100 };
        auto axis = axisOver(chart, 0, 100);
        axis->updateInternalTickFrequencies(nullptr);
        EXPECT_DOUBLE_EQ(axis->internalMajorTickFrequency().doubleValue(), c.major);
        axis->setChart(nullptr);
    }
}

// Hand-worked choices over decades: the ladder runs in internal units (decades), so ticks
// fall on whole and half decades whatever the data values.
TEST(LChartLogarithmicAxis, ChoosesTicksInDecades)
{
    struct Case {
        double min, max;
        double major, minor;
        // In internal units: for 1e-3 to 1e3 the axis starts at -3, and -2.5 stands for a value of
        // about 3.2e-3.
        std::vector<double> firstMajors;
    } cases[] = {
        { 1, 10, 0.1, 0.05, { 0, 0.1, 0.2 } }, // one decade: span ÷ 20 = 0.05 is not above 5p
        { 1e-3, 1e3, 0.5, 0.1, { -3, -2.5, -2 } }, // across 1 (internal 0)
        { 1, 1e7, 0.5, 0.1, { 0, 0.5, 1 } },
        { 1e-10, 1e10, 5, 1, { -10, -5, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.min) + ".." + std::to_string(c.max));
        LabelChart chart;
        chart.label = "0";
        chart.drawer.frameRect = { { 0, 0 }, { 100000, 100000 } };
        chart.yAxesSpace = 1000;
        auto axis = LChartLogarithmicAxis::init();
        axis->setChart(&chart);
        axis->setAnimationEnabled(false);
        axis->setAllowPanningOutOfMaxRange(true);
        axis->setRangeWithMinimumAndMaximum(Value(c.min), Value(c.max));
        auto tick = axis->style()->majorTickStyle();
        tick->setLabelFont(UIFont::systemFontOfSize(12));
        tick->setShowTicks(true);
        tick->setShowLabels(true);
        // Drawing both picks the frequencies and fills tickMarks, so this test makes no separate
        // call to update them.
        axis->drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(chart.drawer.frameRect, &chart.drawer, false);
        EXPECT_NEAR(axis->internalMajorTickFrequency().doubleValue(), c.major, c.major * 1e-9);
        EXPECT_NEAR(axis->internalMinorTickFrequency().doubleValue(), c.minor, c.minor * 1e-9);
        // This must stop the test on failure, since the loop below would otherwise index past the
        // end of tickMarks.
        ASSERT_GE(axis->tickMarks().size(), c.firstMajors.size());
        for (size_t i = 0; i < c.firstMajors.size(); ++i)
            EXPECT_NEAR(axis->tickMarks()[i]->value(), c.firstMajors[i], 1e-9) << i;
        axis->setChart(nullptr);
    }
}
