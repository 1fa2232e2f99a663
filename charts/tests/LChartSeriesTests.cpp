/*
 * Checks how a chart series sorts its points into bins, announces pending additions and removals,
 * and runs its entry and exit animations, with PlainSeries as the concrete type. Each test builds
 * its own series, so no state passes between them. Points go in through addDataPoint, and the bin
 * lookups by changed value or point index then search what it filled. An animation runs only if
 * animations are on and the series holds a point before hidden is toggled; the tests then pass
 * time by hand through updateAnimation.
 */
#include "charts/LChartSeries.h"

#include "charts/LChartDataSeries.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartMultiYDataPoint.h"
#include "charts/LChartMutableOrderedSet.h"
#include "charts/LChartOrderedDictionary.h"
#include "charts/LChartRange.h"
#include "charts/LChartSeriesDataBin.h"
#include "charts/tests/ChartSeriesFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

Ref<LChartInternalDataPoint> point(double x, double y)
{
    auto p = LChartInternalDataPoint::init();
    p->setXValue(Value(x));
    p->setYValue(Value(y));
    return p;
}

// Adds up the bins' own sizes instead of asking the data series for its count, so a bin
// overwritten under its key shows up as missing points.
size_t pointsInBins(const LChartSeries& series)
{
    size_t total = 0;
    for (uint32_t i = 0; i < series.dataBins().count(); ++i)
        total += series.dataBins().objectAtIndexAs<LChartSeriesDataBin>(i)->dataPoints().size();
    return total;
}

} // namespace

// With the default capacity, 65 points split into 64 and 1: x = 64 opens the second bin and
// becomes its key. Both bins still count as invalid because nothing has cleared them, and the end
// index is one past the last point.
TEST(LChartSeries, BinsFillStrictlyAtTheEnd)
{
    auto series = PlainSeries::init();
    EXPECT_EQ(series->dataBins().count(), 0u);
    for (int i = 0; i < 65; ++i)
        series->addDataPoint(point(i, i * 2));
    ASSERT_EQ(series->dataBins().count(), 2u);
    EXPECT_EQ(series->dataBins().keyAtIndex(1).doubleValue(), 64);
    EXPECT_EQ(series->invalidBins()->count(), 2u);
    EXPECT_EQ(series->endDataPointIndex(), 65);

    auto small = PlainSeries::init();
    small->setNumberOfDataPointsInBin(10);
    EXPECT_EQ(small->numberOfDataPointsInBin(), 10);
    for (int i = 0; i < 12; ++i)
        small->addDataPoint(point(i, 0));
    ASSERT_EQ(small->dataBins().count(), 2u);
    EXPECT_EQ(small->dataBins().objectAtIndexAs<LChartSeriesDataBin>(1)->dataPoints().size(), 2u);

    small->clearInvalidBins();
    EXPECT_FALSE(small->dataBins().objectAtIndexAs<LChartSeriesDataBin>(0)->invalid());
    // The argument is a fresh point that was never added, so its bin has to be found by changed
    // value: 11 lies in the second bin, which holds 10 and 11.
    small->invalidateBinContainingDataPoint(*point(11, 0));
    EXPECT_TRUE(small->dataBins().objectAtIndexAs<LChartSeriesDataBin>(1)->invalid());
}

TEST(LChartSeries, PointsSharingOneChangedValueNeverReplaceABin)
{
    // The 25 points at x = 5 exceed one bin's capacity of ten while sharing a single key. Storing
    // a new bin under that key would drop the points of the bin already there, and the total would
    // fall short of 25 + 1 + 1 = 27.
    auto series = PlainSeries::init();
    series->setNumberOfDataPointsInBin(10);
    for (int i = 0; i < 25; ++i)
        series->addDataPoint(point(5, i));
    // An unsorted series coming back to an existing key keeps its points too.
    series->addDataPoint(point(6, 0));
    series->addDataPoint(point(5, 0));
    EXPECT_EQ(pointsInBins(*series), 27u);
}

TEST(LChartSeries, FindsBinsByChangedValueAndByPointIndex)
{
    auto series = PlainSeries::init();
    EXPECT_FALSE(series->dataBinContainingChangedValue(Value(1)));
    series->setNumberOfDataPointsInBin(10);
    // Each run of ten fills one bin, x = 0 to 9 and x = 20 to 29. The gap between them matters for
    // the table below: 15 lies past the start of the first bin but beyond its last point, so it
    // must match no bin, which the table writes as -1.
    for (int i = 0; i < 10; ++i)
        series->addDataPoint(point(i, 0));
    for (int i = 20; i < 30; ++i)
        series->addDataPoint(point(i, 0));

    struct Case {
        double value;
        int32_t index;
    };
    const Case cases[] = { { 0, 0 }, { 9, 0 }, { 20, 1 }, { 25, 1 }, { 15, -1 }, { 30, -1 }, { -1, -1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto found = series->dataBinContainingChangedValue(Value(c.value));
        EXPECT_EQ(found ? found->second : -1, c.index);
    }
    // The comparison is strict: a bin starts exactly at 0, yet none lies below 0.
    EXPECT_FALSE(series->closestDataBinLessThanChangedValue(Value(0)));
    EXPECT_EQ(series->closestDataBinLessThanChangedValue(Value(21))->second, 1);

    // Removing from the front moves the start index to 3 without renumbering the points that stay.
    // Index 12 still means the thirteenth point added, x = 22, in the bin starting at 20. Twenty
    // points were added, so 19 is the last index and 20 finds nothing.
    for (int i = 0; i < 3; ++i)
        series->removeDataPoint(series->dataSeries()->dataPoints().front());
    EXPECT_EQ(series->startDataPointIndex(), 3);
    auto bin = series->dataBinForDataPointIndex(3);
    ASSERT_TRUE(bin);
    EXPECT_EQ(bin->dataPoints().front()->sChartDataPointIndex(), 3);
    EXPECT_EQ(series->dataBinForDataPointIndex(12), series->dataBinWithStartingValue(Value(20)));
    EXPECT_FALSE(series->dataBinForDataPointIndex(20));
}

TEST(LChartSeries, RemovingMoreThanItHoldsIsReportedAndCapped)
{
    auto handler = std::make_shared<RecordingErrorHandler>();
    auto series = PlainSeries::init(handler);
    for (int i = 0; i < 3; ++i)
        series->addDataPoint(point(i, i));
    // The removal is recorded as a pending count, cut to the three points held, and the excess
    // goes to the error handler instead of failing the call.
    series->removeNumberOfDataPoints(5);
    ASSERT_EQ(handler->errors.size(), 1u);
    EXPECT_EQ(handler->errors[0],
        "Unable to remove 5 data points, as the series only contains 3 data points.  Will remove 3 points from the "
        "series.");
    EXPECT_EQ(series->numberOfPointsToRemoveFromStart(), 3);
    EXPECT_TRUE(series->dataToAppendOrRemove());
    series->clearAppendFlags();
    EXPECT_FALSE(series->dataToAppendOrRemove());
}

// Announced counts add up without passing the largest count: a second announcement of the most
// points there can be leaves the most, not a negative count.
TEST(LChartSeries, AnnouncedCountsStopAtTheLargestCount)
{
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
    auto handler = std::make_shared<RecordingErrorHandler>();
    auto series = PlainSeries::init(handler);
    for (int i = 0; i < 3; ++i)
        series->addDataPoint(point(i, i));
    // The largest int32_t added to itself would overflow, so the pending count has to saturate.
    // Removals stop earlier: 2 is accepted without a report, then the second request is cut so
    // that the total is the 3 points held, which accounts for the single error.
    series->appendNumberOfDataPoints(kMost);
    series->appendNumberOfDataPoints(kMost);
    EXPECT_EQ(series->numberOfNewDataPoints(), kMost);
    series->removeNumberOfDataPoints(2);
    series->removeNumberOfDataPoints(kMost);
    EXPECT_EQ(series->numberOfPointsToRemoveFromStart(), 3);
    EXPECT_EQ(handler->errors.size(), 1u);
}

TEST(LChartSeries, HidingHalfWayThroughTheEntryLeavesFromWhereItGot)
{
    auto series = PlainSeries::init();
    series->setAnimationEnabled(true);
    series->addDataPoint(point(0, 1));
    series->entryAnimation()->setDuration(Value(2.0));
    series->exitAnimation()->setDuration(Value(2.0));
    series->setHidden(true);
    series->updateAnimation(5);
    EXPECT_FALSE(series->isExiting());
    series->setHidden(false);
    EXPECT_TRUE(series->isEntering());
    EXPECT_EQ(series->activeAnimation(), series->entryAnimation().get());
    series->updateAnimation(1);

    // The entry stands at 1 s of its 2 s. The exit therefore starts with 1 s already elapsed
    // instead of 0, and one more second is enough to end it.
    series->setHidden(true);
    EXPECT_TRUE(series->isExiting());
    EXPECT_FALSE(series->isEntering());
    EXPECT_DOUBLE_EQ(series->exitAnimation()->timeElapsed().doubleValue(), 1);
    EXPECT_TRUE(series->exitAnimation()->reverse());

    // The exit ends; a series told to re-enter shows itself again at once.
    series->setShouldReenter(true);
    series->updateAnimation(1);
    EXPECT_FALSE(series->hidden());
    EXPECT_TRUE(series->isEntering());

    // Showing a shown series changes nothing.
    series->updateAnimation(2);
    series->setRequiresRecalculation(false);
    series->setHidden(false);
    EXPECT_FALSE(series->requiresRecalculation());

    // A held animation does not move.
    series->setDelayAnimation(true);
    double before = series->entryAnimation()->timeElapsed().doubleValue();
    series->updateAnimation(1);
    EXPECT_EQ(series->entryAnimation()->timeElapsed().doubleValue(), before);
}

// Frames step an entry by float sums of their time steps, and the drawing reads it as finished
// once its elapsed time, read as a float, reaches the duration's. The series ends it there too:
// a duration a float holds only rounded (0.203782208 s) was reached in float but not in double,
// so the series stayed entering (or leaving) although the drawing showed it done.
TEST(LChartSeries, AnEntryOrExitEndsWhenItsElapsedTimeReadsAsItsDuration)
{
    // Each row's steps reach its duration once both are read as floats, though the double sum may
    // stay just short: 0.203782201 is less than 0.203782208, but both round to the same float. In
    // the second row twelve frames make 0.2 s and the last step adds the remaining 0.003782208 s.
    const struct {
        const char* name;
        double duration;
        std::vector<double> steps;
    } cases[] = {
        { "one step to the rounded duration", 0.203782208, { 0.203782201 } },
        { "frames of 1/60 s up to the rounded duration", 0.203782208,
            { 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60, 1.0 / 60,
                1.0 / 60, 1.0 / 60, 0.203782208 - 12.0 / 60 } },
        { "a third of a second", 1.0 / 3, { 1.0 / 6, 1.0 / 6 } },
        { "a tenth of a second", 0.1, { 0.05, 0.05 } },
    };
    for (const auto& c : cases) {
        for (bool exit : { false, true }) {
            SCOPED_TRACE(testing::Message() << c.name << (exit ? ", leaving" : ", entering"));
            auto series = PlainSeries::init();
            series->setAnimationEnabled(true);
            series->addDataPoint(point(0, 1));
            series->entryAnimation()->setDuration(Value(c.duration));
            series->exitAnimation()->setDuration(Value(c.duration));
            series->setHidden(true);
            // Hiding has already started the exit, which is all the leaving case needs. An entry
            // starts only from a hidden series, so the entering case first runs that exit out with
            // twice its duration, well clear of any rounding.
            if (!exit) {
                series->updateAnimation(c.duration * 2);
                ASSERT_FALSE(series->isExiting());
                series->setHidden(false);
            }
            ASSERT_TRUE(exit ? series->isExiting() : series->isEntering());
            for (double step : c.steps)
                series->updateAnimation(step);
            const auto* animation = series->activeAnimation();
            ASSERT_TRUE(animation);
            // Guards the table row: unless the elapsed time has reached the duration as a float,
            // the expectations below would prove nothing about rounding.
            ASSERT_GE(animation->timeElapsed().floatValue(), animation->duration().floatValue());
            EXPECT_FALSE(series->isEntering());
            EXPECT_FALSE(series->isExiting());
        }
    }
}

// An entry or exit that cannot run ends at once: with animations off nothing asks for the
// frames that would step it, and a series without points draws nothing to animate. The series
// is never left entering or leaving.
TEST(LChartSeries, AnEntryOrExitThatCannotRunEndsAtOnce)
{
    const struct {
        const char* name;
        bool animated;
        bool points;
    } cases[] = { { "animations off", false, true }, { "no points", true, false },
        { "animations off and no points", false, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto series = PlainSeries::init();
        series->setAnimationEnabled(c.animated);
        if (c.points)
            series->addDataPoint(point(0, 1));
        // No updateAnimation call follows either toggle, so the exit and the entry must be over by
        // the time setHidden returns.
        series->setHidden(true);
        EXPECT_TRUE(series->hidden());
        EXPECT_FALSE(series->isExiting());
        series->setHidden(false);
        EXPECT_FALSE(series->isEntering());
        EXPECT_FALSE(series->isExiting());
        EXPECT_FALSE(series->hidden());
    }

    // Animations turned off while the series leaves end its exit there and then.
    auto series = PlainSeries::init();
    series->setAnimationEnabled(true);
    series->addDataPoint(point(0, 1));
    series->setHidden(true);
    ASSERT_TRUE(series->isExiting());
    series->setAnimationEnabled(false);
    EXPECT_FALSE(series->isExiting());
    EXPECT_TRUE(series->hidden());
    // The exit animation is carried to its end, not left where it stood, although no time step was
    // given.
    const auto* exit = series->exitAnimation().get();
    EXPECT_GE(exit->timeElapsed().doubleValue(), exit->duration().doubleValue());
}

TEST(LChartSeries, RangesKeysAndValueConversion)
{
    auto series = PlainSeries::init();
    series->addDataPoint(point(3, -2));
    series->addDataPoint(point(1, 7));
    series->addDataPoint(point(5, 7));
    series->calcMinMax();
    EXPECT_EQ(series->dataSeries()->rangeX()->minimum().doubleValue(), 1);
    EXPECT_EQ(series->dataSeries()->rangeX()->maximum().doubleValue(), 5);
    EXPECT_EQ(series->dataSeries()->indexOfDatapointWithMaxY(), 1); // ties keep the earlier point
    EXPECT_EQ(series->dataSeries()->indexOfDatapointWithMinX(), 1);

    EXPECT_EQ(series->stringForKeyWithDataPoint("High", nullptr), "High: ");
    // The lookup takes the label with its colon and space, as stringForKeyWithDataPoint builds it,
    // and gives the key's position in valueKeys: Low is second, hence 1. An unknown label gives
    // nil.
    EXPECT_EQ(series->intRepresentationFromKey("Low: ").intValue(), 1);
    EXPECT_TRUE(series->intRepresentationFromKey("Open: ").isNil());
    EXPECT_EQ(series->dataSeries()->valueKeys(), (std::vector<std::string> { "High", "Low" }));

    auto p = point(1, 2);
    // Orientation 1 swaps the coordinates' roles: the changed value is read from y, and the
    // measured value is written to x.
    series->setOrientation(1);
    EXPECT_EQ(series->changedValueOfDataPoint(*p).doubleValue(), 2);
    series->setMeasuredValueOfDataPoint(Value(9), *p);
    EXPECT_EQ(p->xValue().doubleValue(), 9);
}

TEST(LChartSeries, KeyedValueTextsAndKeyOrder)
{
    auto series = PlainSeries::init();
    EXPECT_EQ(series->yValueKeys(), (std::vector<std::string> { "High", "Low" }));
    EXPECT_EQ(series->xValueKeys(), series->valueKeys());

    auto x = LChartNumberAxis::init();
    auto y = LChartNumberAxis::init();
    // The orientation is all that tells the two number axes apart, and it decides which keyed
    // values are read: the multi-Y point has text through y but none through x.
    y->setAxisOrientation(1);
    auto multiY = LChartMultiYDataPoint::init();
    multiY->setYValues(Value::dictionary({ { "High", Value(12.5) } }));
    auto multiX = LChartMultiXDataPoint::init();
    multiX->setXValues(Value::dictionary({ { "High", Value(3) } }));
    auto bubble = LChartBubbleDataPoint::init();
    bubble->setArea(4);
    auto plain = LChartDataPoint::init();

    // Each kind of keyed value is read through its own axis (or none); a point without that
    // kind has no text.
    EXPECT_EQ(series->stringForValueWithKeyWithDataPoint("High", *multiY, y.get()), y->stringForId(Value(12.5)));
    EXPECT_EQ(series->stringForValueWithKeyWithDataPoint("High", *multiX, x.get()), x->stringForId(Value(3)));
    EXPECT_EQ(series->stringForValueWithKeyWithDataPoint("Area", *bubble, nullptr), "4");
    EXPECT_EQ(series->stringForValueWithKeyWithDataPoint("High", *multiY, x.get()), std::nullopt);
    EXPECT_EQ(series->stringForValueWithKeyWithDataPoint("High", *plain, y.get()), std::nullopt);
    EXPECT_EQ(series->stringForValueWithKeyWithDataPoint("High", *plain, nullptr), std::nullopt);

    // Labels sort into the series' key order; labels it does not have go last, by their text.
    std::vector<std::string> labels { "Zeta: ", "Low: ", "Alpha: ", "High: " };
    auto compare = series->comparatorForValueKeys();
    // The comparator returns a signed order, which is turned into the less-than that std::sort
    // expects. Equal labels must compare as 0, or that less-than would not be a strict ordering.
    std::sort(labels.begin(), labels.end(), [&](const auto& a, const auto& b) { return compare(a, b) < 0; });
    EXPECT_EQ(labels, (std::vector<std::string> { "High: ", "Low: ", "Alpha: ", "Zeta: " }));
    EXPECT_EQ(compare("Low: ", "Low: "), 0);
}

TEST(LChartSeries, TheBaseSeriesMeasuresNoDistance)
{
    auto series = PlainSeries::init();
    series->addDataPoint(point(1, 1));
    FakeHitTestChart chart(0, 10, 0, 10);
    LChartSeriesDistanceInfo info;
    // The series is filled in first to show that the call leaves it alone. The largest double as
    // distance means that any measured distance would count as nearer.
    info.series = series;
    series->distanceInfoToPointInChartIsOnlySeries(info, { 1, 1 }, chart, true);
    EXPECT_EQ(info.distance, std::numeric_limits<double>::max());
    EXPECT_FALSE(info.dataPoint);
    EXPECT_EQ(info.series, series);
}
