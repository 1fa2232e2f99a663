/*
 * Feeds the data loader from an in-memory source and checks what reaches the series, the axes and
 * the log. The loader asks the source for a count and for points, in bulk or one by one, hands the
 * points to the series and tells both axes the extremes. The fakes record those calls, and the
 * source can change its answers partway to act out data that moves during a read. A nil point is
 * then either a logged early stop or a fatal error, depending on whether the source's count or the
 * chart's announcements show a change.
 */
#include "charts/LChartDataLoader.h"

#include "charts/LChartDataSeries.h"
#include "charts/LChartDateFrequency.h"
#include "charts/LChartDiscontinuousDateTimeAxis.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartNumberAxis.h"
#include "charts/LChartRange.h"
#include "charts/LChartRepeatedTimePeriod.h"
#include "charts/LChartSkipList.h"
#include "charts/tests/ChartTestSupport.h"
#include "foundation/NSCalendar.h"
#include "foundation/NSDate.h"
#include "foundation/NSTimeZone.h"
#include "testing/LogCapture.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <utility>

namespace {

// A number axis that records what the loader tells it and can skip values.
class RecordingAxis final : public LChartNumberAxis {
public:
    explicit RecordingAxis(Passkey key)
        : LChartNumberAxis(key)
    {
    }
    static Ref<RecordingAxis> create()
    {
        auto axis = make<RecordingAxis>();
        axis->initialise();
        axis->initialiseNumberAxis();
        return axis;
    }
    // One minimum and maximum per call, in call order. The override records them without passing
    // them on to the base class, so the tests can count the calls as well as read the values.
    std::vector<std::pair<Value, Value>> configured;
    std::function<bool(double)> skip;
    void configureWithDataMinAndDataMax(const Value& min, const Value& max) override
    {
        configured.emplace_back(min, max);
    }
    // The empty check comes first because calling an empty std::function throws. With no rule set,
    // nothing is skipped.
    bool isSkippedData(const Value& v) const override { return skip && skip(v.doubleValue()); }
};

class FakeSeries final : public NSObject, public LChartLoadableSeries {
public:
    explicit FakeSeries(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<FakeSeries> create(bool radial = false)
    {
        auto s = make<FakeSeries>();
        s->radial = radial;
        return s;
    }
    bool radial { false };
    Ref<LChartDataSeries> data { LChartDataSeries::init() };
    bool delegateSet { false };
    // Runs on across removals: dropping points from the start does not lower it, so appended
    // points get indices not used before in this series.
    int32_t nextIndex { 0 };

    bool isRadialSeries() const override { return radial; }
    LChartDataSeries* dataSeries() const override { return data.get(); }
    void addDataPoint(const Ref<LChartInternalDataPoint>& p) override
    {
        p->setSChartDataPointIndex(nextIndex++);
        data->appendDataPoint(p);
    }
    void removeDataPoint(const Ref<LChartInternalDataPoint>& p) override { std::erase(data->mutableDataPoints(), p); }
    std::vector<Ref<LChartInternalDataPoint>> removeDataPointsFromStart(int32_t count) override
    {
        return data->removeDataPointsFromStart(static_cast<size_t>(count));
    }
    void setDelegate(const Weak<NSObject>&) override { delegateSet = true; }
};

class FakeChart : public LChartLoaderHost {
public:
    bool radial { false };
    uint64_t announced { 0 };
    uint64_t changesAnnounced() const override { return announced; }
    bool isRadial() const override { return radial; }
    void setIsRadial(bool r) override { radial = r; }
    Weak<NSObject> delegate() const override { return {}; }
};

Ref<LChartData> pointAt(double x, double y)
{
    auto p = LChartDataPoint::init();
    p->setXValue(Value(x));
    p->setYValue(Value(y));
    return p;
}

class FakeSource : public LChartDatasource {
public:
    std::vector<Ref<LChartLoadableSeries>> series;
    std::vector<Ref<LChartData>> points;
    // Kept apart from points so that a test can claim more than exist, which is how nil answers
    // come about: a count of 5 with three points makes index 3 nil.
    int32_t count { 0 };
    // Unset means the source gives no bulk answer and is asked point by point; set but empty means
    // it answered with no points at all.
    std::optional<std::vector<Ref<LChartData>>> bulk;
    std::vector<int32_t> asked;

    int32_t numberOfSeriesInSChart(LChartLoaderHost&) override { return static_cast<int32_t>(series.size()); }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost&, int32_t i) override { return series[i]; }
    // When set, the count the data source gives from its second answer on: its data shrank.
    std::optional<int32_t> countLater;
    int32_t countsGiven { 0 };
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t) override
    {
        // The post-increment makes the first answer count, and later ones countLater if that is
        // set. A test that uses the source for a second read has to put countsGiven back to 0 to
        // hear count first again.
        return countsGiven++ > 0 && countLater ? *countLater : count;
    }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(LChartLoaderHost&, int32_t i, int32_t) override
    {
        asked.push_back(i);
        if (static_cast<size_t>(i) < points.size())
            return points[i];
        // A window fed between two questions: the next question finds the points given here.
        if (pointsAfterNil)
            points = *std::exchange(pointsAfterNil, std::nullopt);
        if (onNil)
            onNil();
        return nullptr;
    }
    // Run as the source answers nil for a point.
    std::function<void()> onNil;
    std::optional<std::vector<Ref<LChartData>>> pointsAfterNil;
    std::optional<std::vector<Ref<LChartData>>> sChartDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t) override
    {
        return bulk;
    }
};

// Members are set up in the order declared, and the loader is handed the addresses of chart and
// source, so both must stay above it. In turn the loader is destroyed before them.
struct Fixture {
    FakeChart chart;
    FakeSource source;
    Ref<RecordingAxis> x { RecordingAxis::create() };
    Ref<RecordingAxis> y { RecordingAxis::create() };
    Ref<LChartDataLoader> loader { LChartDataLoader::initWithChartDatasourceErrorHandler(
        &chart, &source, LatticeChartLog::logger()) };
};

} // namespace

TEST(LChartDataLoader, ListsSeriesOfOneKind)
{
    LogCapture log;
    Fixture f;
    EXPECT_TRUE(f.loader->emptyChartSeries().empty());
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(
        log.messages()[0].rfind("The datasource for this chart has specified that there are 0 series\nFrom: ", 0), 0u);

    log.clear();
    // The first series decides the kind: the radial one turns the chart radial, and the second,
    // which is not radial, is left out of the list with one message.
    auto pie = FakeSeries::create(true);
    f.source.series = { pie, FakeSeries::create(false) };
    auto list = f.loader->emptyChartSeries();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], pie);
    EXPECT_TRUE(f.chart.radial);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].rfind("Incompatible series added to chart.", 0), 0u);

    // From here to the end of the scope a fatal error throws ChartFatalError, which lets the test
    // assert that a nil series is fatal.
    FatalErrorsThrow fatal;
    f.source.series = { FakeSeries::create(false), nullptr };
    EXPECT_THROW(f.loader->emptyChartSeries(), ChartFatalError);
}

TEST(LChartDataLoader, FillsSeriesSingleAndBulk)
{
    Fixture f;
    auto series = FakeSeries::create();
    f.source.count = 3;
    // The bulk answer holds more than the three points counted. The series takes the first three,
    // but the axes learn the extremes of all five: x from -4 to 5 and a lowest y of -50, which
    // come from the two points left out.
    f.source.bulk = std::vector<Ref<LChartData>> { pointAt(1, 10), pointAt(2, 20), pointAt(3, 30), pointAt(-4, 40),
        pointAt(5, -50) };
    f.loader->populateChartSeriesAtIndexXAxisYAxis(series, 0, *f.x, *f.y);
    ASSERT_EQ(series->data->dataPoints().size(), 3u);
    EXPECT_EQ(series->data->dataPoints()[2]->yValue().doubleValue(), 30);
    ASSERT_EQ(f.x->configured.size(), 1u);
    EXPECT_EQ(f.x->configured[0].first.doubleValue(), -4);
    EXPECT_EQ(f.x->configured[0].second.doubleValue(), 5);
    EXPECT_EQ(f.y->configured[0].first.doubleValue(), -50);
    EXPECT_TRUE(series->delegateSet);

    // With a count of 0 the axes are still configured, once and with a nil minimum, and the
    // delegate is still set.
    Fixture empty;
    auto none = FakeSeries::create();
    empty.loader->populateChartSeriesAtIndexXAxisYAxis(none, 0, *empty.x, *empty.y);
    EXPECT_TRUE(none->delegateSet);
    ASSERT_EQ(empty.x->configured.size(), 1u);
    EXPECT_TRUE(empty.x->configured[0].first.isNil());

    // Points on a skipped stretch are dropped; later points keep their own indices.
    Fixture skipping;
    // Only y = 20 falls between the bounds, so the point at index 1 is asked for but dropped, and
    // the second point kept is the one with x = 3.
    skipping.y->skip = [](double v) { return v > 15 && v < 25; };
    skipping.source.count = 3;
    skipping.source.points = { pointAt(1, 10), pointAt(2, 20), pointAt(3, 30) };
    auto gaps = FakeSeries::create();
    skipping.loader->populateChartSeriesAtIndexXAxisYAxis(gaps, 0, *skipping.x, *skipping.y);
    EXPECT_EQ(skipping.source.asked, (std::vector<int32_t> { 0, 1, 2 }));
    ASSERT_EQ(gaps->data->dataPoints().size(), 2u);
    EXPECT_EQ(gaps->data->dataPoints()[1]->xValue().doubleValue(), 3);
}

TEST(LChartDataLoader, NilPointsAreFatal)
{
    LogCapture log;
    FatalErrorsThrow fatal;
    Fixture f;
    f.source.count = 2;
    f.source.bulk = std::vector<Ref<LChartData>> {}; // answered, but with nothing
    EXPECT_THROW(f.loader->populateChartSeriesAtIndexXAxisYAxis(FakeSeries::create(), 4, *f.x, *f.y), ChartFatalError);
    // The axes had already been configured, with a nil minimum, when the missing first point ended
    // the load.
    ASSERT_EQ(f.x->configured.size(), 1u);
    EXPECT_TRUE(f.x->configured[0].first.isNil());
    EXPECT_EQ(log.messages().back().rfind("Datapoint cannot be nil. (series 4, index 0)\nFrom: ", 0), 0u);

    Fixture single;
    single.source.count = 2;
    single.source.points = { pointAt(1, 1) };
    EXPECT_THROW(single.loader->populateChartSeriesAtIndexXAxisYAxis(FakeSeries::create(), 1, *single.x, *single.y),
        ChartFatalError);
    EXPECT_EQ(log.messages().back().rfind("Datapoint cannot be nil. (series 1, index 1)\nFrom: ", 0), 0u);

    Fixture noX;
    // A point that exists but has no x is fatal as well, with a message of its own.
    auto bad = LChartDataPoint::init();
    bad->setYValue(Value(1));
    noX.source.count = 1;
    noX.source.points = { bad };
    EXPECT_THROW(
        noX.loader->populateChartSeriesAtIndexXAxisYAxis(FakeSeries::create(), 0, *noX.x, *noX.y), ChartFatalError);
    EXPECT_EQ(log.messages().back().rfind("Datapoint can't have a nil x-object (series 0, index 0)\nFrom: ", 0), 0u);
}

TEST(LChartDataLoader, ASeriesWhoseDataShrinksWhileItIsReadKeepsThePointsRead)
{
    FatalErrorsThrow fatal;
    for (bool bulk : { false, true }) {
        SCOPED_TRACE(bulk ? "points read in bulk" : "points read one by one");
        LogCapture log;
        Fixture f;
        // Counted 5, but only 3 are there by the time they are read.
        f.source.count = 5;
        // The loader hears 5, finds nil at index 3 and counts again: 3 no longer covers index 3,
        // so the data shrank and a message is enough. Had the loader called it fatal,
        // FatalErrorsThrow would make the test fail with an exception.
        f.source.countLater = 3;
        f.source.points = { pointAt(1, 10), pointAt(2, 20), pointAt(3, 30) };
        if (bulk)
            f.source.bulk = f.source.points;
        auto series = FakeSeries::create();
        f.loader->populateChartSeriesAtIndexXAxisYAxis(series, 2, *f.x, *f.y);
        ASSERT_EQ(series->data->dataPoints().size(), 3u);
        EXPECT_EQ(series->data->dataPoints()[2]->yValue().doubleValue(), 30);
        EXPECT_TRUE(series->delegateSet);
        ASSERT_EQ(log.messages().size(), 1u);
        EXPECT_EQ(log.messages()[0].rfind("The datasource counted 5 points for series 2 but has no point at index 3 "
                                          "now: the series keeps the 3 points read before it\nFrom: ",
                      0),
            0u)
            << log.messages()[0];
    }

    // An append whose new points are gone by the time they are read keeps the ones it read.
    LogCapture log;
    Fixture f;
    auto series = FakeSeries::create();
    f.source.count = 2;
    f.source.points = { pointAt(1, 10), pointAt(2, 20) };
    f.loader->populateChartSeriesAtIndexXAxisYAxis(series, 0, *f.x, *f.y);
    f.source.count = 5;
    // The first load has already asked for the count, so without this the append would hear 3 at
    // once instead of 5 first.
    f.source.countsGiven = 0;
    f.source.countLater = 3;
    f.source.points.push_back(pointAt(3, 30));
    auto append = LChartDataLoader::initWithChartDatasourceErrorHandler(&f.chart, &f.source, LatticeChartLog::logger());
    // Asks for 3 points after the 2 held, so from index 2 on, and removes none from the start.
    // Index 2 is found and index 3 is not, so one point is added and the series ends with 3.
    auto added = append->appendDataPointsToSeriesWithIndexNumberOfPointsToRemoveFromStartXAxisYAxis(
        3, series, 0, 0, *f.x, *f.y);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]->xValue().doubleValue(), 3);
    EXPECT_EQ(series->data->dataPoints().size(), 3u);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(
        log.messages()[0].rfind("The datasource counted 5 points for series 0 but has no point at index 3 ", 0), 0u)
        << log.messages()[0];
}

// A data source fed while it is read (a rolling window fed on the main thread while the loading
// queue reads) answers nil for a point it counted, and the chart was told of a change since the
// read began, or the source counts otherwise now: the series keeps the points read before it, the
// loader says the source changed, and nothing is fatal. Any answer asked again may have changed
// once more (shrunk, grown back, shrunk again), so only the announcements tell: a source that
// still counts the point with no change announced is fatal, whatever it answers when asked again.
TEST(LChartDataLoader, ASourceFedWhileItIsReadKeepsThePointsReadAndSaysItChanged)
{
    FatalErrorsThrow fatal;
    struct Case {
        const char* name;
        std::optional<int32_t> countLater;
        bool announced;
        bool hasThePointWhenAskedAgain;
    };
    // The first case changes only the count, from 5 to 7. The others keep 5, so the announcement
    // alone shows the change. The last also slides the window to x = 3 to 7, where index 3 would
    // be found if asked for again.
    const Case cases[] = {
        { "counting more points now", 7, false, false },
        { "a change announced, counting as many", std::nullopt, true, false },
        { "a change announced, counting as many and having the point when asked again", std::nullopt, true, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Fixture f;
        f.source.count = 5;
        f.source.countLater = c.countLater;
        f.source.points = { pointAt(1, 10), pointAt(2, 20), pointAt(3, 30) };
        if (c.hasThePointWhenAskedAgain)
            f.source.pointsAfterNil = std::vector<Ref<LChartData>> { pointAt(3, 30), pointAt(4, 40), pointAt(5, 50),
                pointAt(6, 60), pointAt(7, 70) };
        // Raised as the nil is given, which places the change after the start of the read.
        if (c.announced)
            f.source.onNil = [&f] { ++f.chart.announced; };
        auto series = FakeSeries::create();
        EXPECT_FALSE(f.loader->sourceChangedWhileRead());
        f.loader->populateChartSeriesAtIndexXAxisYAxis(series, 0, *f.x, *f.y);
        ASSERT_EQ(series->data->dataPoints().size(), 3u);
        EXPECT_TRUE(f.loader->sourceChangedWhileRead());
        EXPECT_TRUE(log.containsText("but has no point at index 3 now"));
    }
    Fixture steady;
    steady.source.count = 2;
    steady.source.points = { pointAt(1, 10), pointAt(2, 20) };
    steady.loader->populateChartSeriesAtIndexXAxisYAxis(FakeSeries::create(), 0, *steady.x, *steady.y);
    EXPECT_FALSE(steady.loader->sourceChangedWhileRead());

    // Announcements made before the read began tell nothing of it.
    LogCapture log;
    Fixture broken;
    broken.chart.announced = 3;
    // The baseline equals the number announced so far, so no change counts as made during this
    // read. The count stays at 5 too, which leaves the nil at index 3 fatal even though the source
    // has five points from then on.
    broken.loader->setChangesAnnouncedBefore(3);
    broken.source.count = 5;
    broken.source.points = { pointAt(1, 10), pointAt(2, 20), pointAt(3, 30) };
    broken.source.pointsAfterNil = std::vector<Ref<LChartData>> { pointAt(1, 10), pointAt(2, 20), pointAt(3, 30),
        pointAt(4, 40), pointAt(5, 50) };
    EXPECT_THROW(broken.loader->populateChartSeriesAtIndexXAxisYAxis(FakeSeries::create(), 0, *broken.x, *broken.y),
        ChartFatalError);
    EXPECT_EQ(log.messages().back().rfind("Datapoint cannot be nil. (series 0, index 3)\nFrom: ", 0), 0u);
}

TEST(LChartDataLoader, TheAxesLearnOnlyTheExtremesOfValuesWithAFinitePlace)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Fixture f;
    // One coordinate that is not finite rules out the whole point: y = 5 goes with its NaN x and y
    // = 1 with its infinite x. Only (3, 7) and (1, 6) are left, giving x from 1 to 3 and y from 6
    // to 7.
    f.loader->configureXAxisYAxisWithUserData(*f.x, *f.y,
        { pointAt(nan, 5), pointAt(2, -inf), pointAt(3, 7), pointAt(inf, 1), pointAt(-inf, nan), pointAt(1, 6) });
    ASSERT_EQ(f.x->configured.size(), 1u);
    EXPECT_EQ(f.x->configured[0].first.doubleValue(), 1);
    EXPECT_EQ(f.x->configured[0].second.doubleValue(), 3);
    EXPECT_EQ(f.y->configured[0].first.doubleValue(), 6);
    EXPECT_EQ(f.y->configured[0].second.doubleValue(), 7);
}

TEST(LChartDataLoader, AppendingRecomputesExtremesAfterDroppingPoints)
{
    Fixture f;
    auto series = FakeSeries::create();
    f.source.count = 3;
    f.source.points = { pointAt(1, 5), pointAt(2, 7), pointAt(3, 6) };
    f.loader->populateChartSeriesAtIndexXAxisYAxis(series, 0, *f.x, *f.y);
    // These starting ranges include the point (1, 5) that is about to be dropped. Merely widening
    // them for the new points would leave the minimums at 1 and 5.
    series->data->setRangeX(LChartRange::initWithMinimumAndMaximum(Value(1), Value(3)));
    series->data->setRangeY(LChartRange::initWithMinimumAndMaximum(Value(5), Value(7)));

    // The data source drops its first point and adds two.
    f.source.points = { pointAt(2, 7), pointAt(3, 6), pointAt(4, 9), pointAt(5, 8) };
    f.source.count = 4;
    auto append = LChartDataLoader::initWithChartDatasourceErrorHandler(&f.chart, &f.source, LatticeChartLog::logger());
    // Two points to add and one to remove from the start. Two old points remain, so the new ones
    // are those at indices 2 and 3 of the source: (4, 9) and (5, 8). The lowest y rises from 5 to
    // 6 and the highest from 7 to 9.
    auto added = append->appendDataPointsToSeriesWithIndexNumberOfPointsToRemoveFromStartXAxisYAxis(
        2, series, 0, 1, *f.x, *f.y);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->xValue().doubleValue(), 4);
    ASSERT_EQ(series->data->dataPoints().size(), 4u);
    EXPECT_EQ(series->data->rangeX()->min(), 2);
    EXPECT_EQ(series->data->rangeX()->max(), 5);
    EXPECT_EQ(series->data->rangeY()->min(), 6);
    EXPECT_EQ(series->data->rangeY()->max(), 9);
    ASSERT_EQ(f.x->configured.size(), 2u);
    EXPECT_EQ(f.x->configured[1].first.doubleValue(), 2);
    EXPECT_EQ(f.x->configured[1].second.doubleValue(), 5);
}

TEST(LChartDataLoader, LeavesOutPointsOnExcludedWeekends)
{
    // Set before the calendar is fetched, so that the day boundaries do not depend on the time
    // zone of the machine. The reset at the end keeps it from reaching later tests.
    NSTimeZone::setDefaultTimeZoneForTesting("UTC");
    constexpr double kDay = 86400;
    constexpr double kWednesday = 1388534400; // 2014-01-01 00:00 UTC
    Fixture f;
    auto dates = LChartDiscontinuousDateTimeAxis::init();
    dates->setCal(NSCalendar::currentCalendar());
    // Four days before that Wednesday is a Saturday, so two days out of every seven, counted from
    // there, are the weekends.
    dates->addExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
        NSDate::dateWithTimeIntervalSince1970(kWednesday - 4 * kDay), LChartDateFrequency::initWithDay(2),
        LChartDateFrequency::initWithDay(7)));
    // Noon every day for two weeks and a day: Wednesday to Wednesday.
    f.source.count = 15;
    for (int i = 0; i < 15; ++i) {
        auto p = LChartDataPoint::init();
        p->setXValue(Value::date(kWednesday + i * kDay + kDay / 2));
        // The y value is the day number, so the kept list names the days directly. Days 3, 4, 10
        // and 11 are Saturdays and Sundays and drop out, leaving 11 of the 15 points.
        p->setYValue(Value(i));
        f.source.points.push_back(p);
    }
    auto series = FakeSeries::create();
    f.loader->populateChartSeriesAtIndexXAxisYAxis(series, 0, *dates, *f.y);

    std::vector<int> kept;
    for (const auto& point : series->data->dataPoints())
        kept.push_back(point->yValue().intValue());
    EXPECT_EQ(kept, (std::vector<int> { 0, 1, 2, 5, 6, 7, 8, 9, 12, 13, 14 }));
    EXPECT_EQ(dates->skipList()->skips().size(), 3u);
    // Friday noon and Monday noon lie one day apart once the weekend is left out.
    const auto& points = series->data->dataPoints();
    // The stored x has the excluded time taken out: three calendar days less the two skipped leave
    // one.
    EXPECT_EQ(points[3]->xValue().doubleValue() - points[2]->xValue().doubleValue(), kDay);
    NSTimeZone::resetForTesting();
}
