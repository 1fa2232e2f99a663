#include "charts/view/LatticeChart.h"

#include "charts/LChartBandSeriesStyle.h"
#include "charts/LChartCategoryAxis.h"
#include "charts/LChartColumnSeries.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartDateFrequency.h"
#include "charts/LChartDateTimeAxis.h"
#include "charts/LChartDiscontinuousDateTimeAxis.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartNumberAxis.h"
#include "charts/LChartNumberRange.h"
#include "charts/LChartPointSeriesStyle.h"
#include "charts/LChartRange.h"
#include "charts/LChartRepeatedTimePeriod.h"
#include "charts/LChartSeriesGroup.h"
#include "charts/LChartSkip.h"
#include "charts/LChartSkipList.h"
#include "charts/LChartTickMark.h"
#include "charts/tests/ChartTestSupport.h"
#include "charts/tests/TickOrder.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/tests/ChartViewTestSupport.h"
#include "foundation/NSCalendar.h"
#include "foundation/NSDate.h"
#include "foundation/NSThread.h"
#include "foundation/NSTimeZone.h"
#include "graphics/UIColor.h"
#include "testing/LogCapture.h"
#include "testing/ScreenProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr double kHourLength = 3600;
constexpr double kDayLength = 24 * kHourLength;
// 2026-02-28 00:00 UTC, a Saturday.
constexpr double kSaturdayIn2026 = 1772236800;

class LatticeChartLoadingTest : public ChartViewTest {
protected:
    // A chart with a primary axis of the given type on both sides, loaded from `source` in the
    // layout pass or on the loading queue, and settled.
    Ref<LatticeChart> load(int32_t axisType, bool background)
    {
        return showLoaded(
            LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 160, 120), axisType, axisType),
            background);
    }
    // The discontinuous date x axis of `chart`, on the current calendar and leaving out every
    // weekend (two days a week from `saturday`, seconds since 1970); nullptr when the chart's x
    // axis is of another kind.
    static Ref<LChartDiscontinuousDateTimeAxis> axisWithoutWeekends(const Ref<LatticeChart>& chart, double saturday)
    {
        auto axis = std::dynamic_pointer_cast<LChartDiscontinuousDateTimeAxis>(chart->xAxes().front());
        if (!axis)
            return nullptr;
        axis->setCal(NSCalendar::currentCalendar());
        axis->addExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
            NSDate::dateWithTimeIntervalSince1970(saturday), LChartDateFrequency::initWithDay(2),
            LChartDateFrequency::initWithDay(7)));
        return axis;
    }
    // The dates (seconds since 1970) of the ticks the axis draws: enabled, within the range shown.
    static std::vector<double> drawnTickDates(LChartAxis& axis)
    {
        std::vector<double> dates;
        for (const auto& tick : axis.tickMarks())
            if (tick->tickEnabled() && tick->value() <= axis.axisRangeInternal()->max())
                dates.push_back(axis.transformValueToExternal(Value(tick->value())).doubleValue());
        return dates;
    }
    // One series in `source` with the given y values at x = 0, 1, 2...
    void feedOneSeriesOfYValues(const std::vector<double>& values)
    {
        source.data = { {} };
        for (size_t i = 0; i < values.size(); ++i)
            source.data[0].emplace_back(static_cast<double>(i), values[i]);
    }
};

// What a load made of its data: the points' internal values, the axes' data ranges, the
// categories and reference dates the axes derived from it.
struct Loaded {
    std::vector<std::pair<double, double>> points;
    std::pair<double, double> xRange;
    std::pair<double, double> yRange;
    std::vector<std::string> xCategories;
    std::vector<std::string> yCategories;
    double xReference { 0 };
    double yReference { 0 };
    bool allCoordinatesFinite { true };

    explicit Loaded(LatticeChart& chart)
    {
        for (const auto& point : chart.series().front()->dataSeries()->dataPoints()) {
            points.emplace_back(point->xValue().doubleValue(), point->yValue().doubleValue());
            allCoordinatesFinite
                = allCoordinatesFinite && std::isfinite(point->xCoord()) && std::isfinite(point->yCoord());
        }
        xRange = { chart.xAxis()->dataRangeInternal()->min(), chart.xAxis()->dataRangeInternal()->max() };
        yRange = { chart.yAxis()->dataRangeInternal()->min(), chart.yAxis()->dataRangeInternal()->max() };
        if (auto* categories = dynamic_cast<LChartCategoryAxis*>(chart.xAxis()))
            xCategories = categories->categories();
        if (auto* categories = dynamic_cast<LChartCategoryAxis*>(chart.yAxis()))
            yCategories = categories->categories();
        if (auto* dates = dynamic_cast<LChartDateTimeAxis*>(chart.xAxis()))
            xReference = dates->refDate();
        if (auto* dates = dynamic_cast<LChartDateTimeAxis*>(chart.yAxis()))
            yReference = dates->refDate();
    }
    bool operator==(const Loaded&) const = default;
};

void PrintTo(const Loaded& loaded, std::ostream* os)
{
    *os << loaded.points.size() << " points, x " << loaded.xRange.first << ".." << loaded.xRange.second << ", y "
        << loaded.yRange.first << ".." << loaded.yRange.second << ", " << loaded.xCategories.size() << "/"
        << loaded.yCategories.size() << " categories, references " << loaded.xReference << "/" << loaded.yReference;
}

// Records whether each stub copy a load takes of it is made on the main thread.
class StubThreadAxis final : public LChartNumberAxis {
public:
    explicit StubThreadAxis(Passkey key)
        : LChartNumberAxis(key)
    {
    }
    static Ref<StubThreadAxis> create()
    {
        auto axis = make<StubThreadAxis>();
        axis->initialise();
        axis->initialiseNumberAxis();
        return axis;
    }
    Ref<LChartAxis> stubCopyOfAxisForDataLoading() const override
    {
        {
            std::lock_guard guard(m_lock);
            m_onMainThread.push_back(NSThread::isMainThread());
        }
        return LChartNumberAxis::stubCopyOfAxisForDataLoading();
    }
    std::vector<bool> copiesOnMainThread() const
    {
        std::lock_guard guard(m_lock);
        return m_onMainThread;
    }

private:
    mutable std::mutex m_lock;
    mutable std::vector<bool> m_onMainThread;
};

// Line series like LineSource's, counting every question and noting whether each point was read
// on the main thread.
class CountingSource final : public LChartDatasource {
public:
    std::vector<std::vector<std::pair<Value, Value>>> data;
    int32_t seriesCounts { 0 };
    int32_t seriesMade { 0 };
    int32_t pointCounts { 0 };
    int32_t pointReads { 0 };
    std::vector<bool> readOnMainThread;

    int32_t numberOfSeriesInSChart(LChartLoaderHost&) override
    {
        ++seriesCounts;
        return static_cast<int32_t>(data.size());
    }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost&, int32_t) override
    {
        ++seriesMade;
        return LChartLineSeries::init();
    }
    // When set, each series drops to this many points right after it is counted.
    std::optional<size_t> shrinkAfterCount;
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t series) override
    {
        ++pointCounts;
        auto count = static_cast<int32_t>(data[series].size());
        if (shrinkAfterCount && *shrinkAfterCount < data[series].size())
            data[series].resize(*shrinkAfterCount);
        return count;
    }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(LChartLoaderHost&, int32_t index, int32_t series) override
    {
        ++pointReads;
        readOnMainThread.push_back(NSThread::isMainThread());
        if (static_cast<size_t>(index) >= data[series].size())
            return nullptr;
        auto point = LChartDataPoint::init();
        point->setXValue(data[series][index].first);
        point->setYValue(data[series][index].second);
        return point;
    }
};

} // namespace

// The axis types every load path is checked with: one test each, as each makes many charts.
struct AxisTypeAndPath {
    int32_t type;
    const char* name;
    bool background;
};

void PrintTo(const AxisTypeAndPath& param, std::ostream* out)
{
    *out << param.name << " axes, loaded " << (param.background ? "in the background" : "in the layout pass");
}

class LatticeChartNotFiniteTest : public LatticeChartLoadingTest,
                                  public ::testing::WithParamInterface<AxisTypeAndPath> { };

TEST_P(LatticeChartNotFiniteTest, APointWithAValueThatIsNotFiniteIsLeftOut)
{
    FatalErrorsThrow fatal;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const AxisTypeAndPath& type = GetParam();
    const bool background = type.background;
    // Values every axis type takes: positive numbers (a logarithmic axis), seconds since 1970
    // (date-time axes), texts of numbers (category axes).
    const std::vector<std::pair<double, double>> finite = { { 10, 20 }, { 100, 200 }, { 1000, 2000 } };
    // Each value on x and on y, and each place on x and on y (a chart is dear to make, so not
    // every combination): the first x decides a date-time axis' reference date, the first
    // values a category axis' first categories.
    struct Bad {
        double value;
        const char* name;
        size_t place;
        const char* placeName;
        bool onX;
    };
    const Bad bad[] = {
        { nan, "NaN", 0, "first", true },
        { nan, "NaN", 1, "middle", false },
        { inf, "+inf", 1, "middle", true },
        { inf, "+inf", 3, "last", false },
        { -inf, "-inf", 3, "last", true },
        { -inf, "-inf", 0, "first", false },
    };
    source.data = { finite };
    auto clean = load(type.type, background);
    const Loaded expected(*clean);
    clean->removeFromSuperview();
    ASSERT_EQ(expected.points.size(), 3u);
    for (const auto& b : bad) {
        SCOPED_TRACE(std::string(type.name) + " axes, " + b.name + " as the " + (b.onX ? "x" : "y") + " of the "
            + b.placeName + " point, loaded " + (background ? "in the background" : "in the layout pass"));
        auto points = finite;
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(b.place),
            b.onX ? std::pair { b.value, 50.0 } : std::pair { 50.0, b.value });
        source.data = { points };
        try {
            auto chart = load(type.type, background);
            const Loaded loaded(*chart);
            EXPECT_EQ(loaded, expected);
            EXPECT_TRUE(loaded.allCoordinatesFinite);
            EXPECT_GE(chart->canvas()->framesDrawn(), 1);
            chart->removeFromSuperview();
        } catch (const ChartFatalError& error) {
            ADD_FAILURE() << "fatal error: " << error.what();
        }
    }
}

std::vector<AxisTypeAndPath> everyAxisTypeOnEveryPath()
{
    const std::pair<int32_t, const char*> types[] = { { 0, "number" }, { 1, "date-time" }, { 2, "category" },
        { 3, "logarithmic" }, { 4, "discontinuous number" }, { 5, "discontinuous date-time" } };
    std::vector<AxisTypeAndPath> all;
    for (bool background : { false, true }) {
        for (const auto& [type, name] : types)
            all.push_back({ type, name, background });
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(EveryAxisType, LatticeChartNotFiniteTest, ::testing::ValuesIn(everyAxisTypeOnEveryPath()),
    [](const ::testing::TestParamInfo<AxisTypeAndPath>& info) {
        std::string name = info.param.name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name + (info.param.background ? "_InTheBackground" : "_InTheLayoutPass");
    });

TEST_F(LatticeChartLoadingTest, ALogarithmicAxisLeavesOutValuesWithoutALogarithm)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> values;
    };
    // In base 2, 8 is 3 and 64 is 6: the range of the values with a logarithm.
    const Case cases[] = {
        { "NaN and +inf", { nan, 8, 64, inf } },
        { "-inf", { -inf, 8, 64 } },
        { "zero", { 8, 0, 64 } },
        { "negative values", { -8, 8, 64, -0.5 } },
    };
    for (bool background : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(
                std::string(c.name) + (background ? ", loaded in the background" : ", loaded in the layout pass"));
            feedOneSeriesOfYValues(c.values);
            auto chart = showLoaded(chartWithABase2LogarithmicYAxis(), background);
            auto range = chart->yAxis()->dataRangeInternal();
            ASSERT_TRUE(range);
            EXPECT_DOUBLE_EQ(range->min(), 3);
            EXPECT_DOUBLE_EQ(range->max(), 6);
            const auto& points = chart->series().front()->dataSeries()->dataPoints();
            ASSERT_EQ(points.size(), 2u);
            EXPECT_DOUBLE_EQ(points[0]->yCoord(), 3);
            EXPECT_DOUBLE_EQ(points[1]->yCoord(), 6);
            chart->removeFromSuperview();
        }
    }
}

// A range with an end of zero or below has no logarithm. However it reaches a logarithmic axis
// (as its default range, from the caller later, or from data with no value above zero), the
// axis refuses it and keeps a finite range rather than ending the process.
TEST_F(LatticeChartLoadingTest, ALogarithmicAxisRefusesRangesWithoutALogarithm)
{
    FatalErrorsThrow fatal;
    LogCapture log;
    struct Case {
        const char* name;
        std::vector<double> values;
        std::optional<std::pair<double, double>> defaultRange;
        std::optional<std::pair<double, double>> laterRange;
        // The internal range the axis shows once loaded (base 2).
        std::pair<double, double> shown;
    };
    const Case cases[] = {
        { "default range 0..100", { 8, 64 }, std::pair(0.0, 100.0), {}, { 3, 6 } },
        { "default range -5..10", { 8, 64 }, std::pair(-5.0, 10.0), {}, { 3, 6 } },
        { "default range 0..0", { 8, 64 }, std::pair(0.0, 0.0), {}, { 3, 6 } },
        { "range 0..100 set after the load", { 8, 64 }, {}, std::pair(0.0, 100.0), { 3, 6 } },
        { "range -5..-1 set after the load", { 8, 64 }, {}, std::pair(-5.0, -1.0), { 3, 6 } },
        { "range 1..0 set after the load", { 8, 64 }, {}, std::pair(1.0, 0.0), { 3, 6 } },
        { "good default range, data without a logarithm", { 0, -8 }, std::pair(2.0, 16.0), {}, { 1, 4 } },
    };
    for (bool background : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(
                std::string(c.name) + (background ? ", loaded in the background" : ", loaded in the layout pass"));
            feedOneSeriesOfYValues(c.values);
            auto chart = chartWithABase2LogarithmicYAxis();
            auto* axis = chart->yAxis();
            try {
                if (c.defaultRange)
                    axis->setDefaultRange(LChartNumberRange::initWithMinimumAndMaximum(
                        Value(c.defaultRange->first), Value(c.defaultRange->second)));
                showLoaded(chart, background);
                if (c.laterRange) {
                    EXPECT_FALSE(
                        axis->setRangeWithMinimumAndMaximum(Value(c.laterRange->first), Value(c.laterRange->second)));
                }
                m_host->settle(0);
            } catch (const ChartFatalError& error) {
                ADD_FAILURE() << "fatal error: " << error.what();
            }
            const auto messages = log.messages();
            log.clear();
            const bool refused = std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
                return m.find("has no place for values of zero or below") != std::string::npos;
            });
            EXPECT_EQ(refused, c.laterRange || (c.defaultRange && c.defaultRange->first <= 0));
            auto range = axis->axisRangeInternal();
            ASSERT_TRUE(range);
            EXPECT_DOUBLE_EQ(range->min(), c.shown.first);
            EXPECT_DOUBLE_EQ(range->max(), c.shown.second);
            chart->removeFromSuperview();
        }
    }
}

// Data with no value above zero leaves a logarithmic axis nothing to show: it keeps a finite
// range of its own instead of ending the process.
TEST_F(LatticeChartLoadingTest, ALogarithmicAxisOverDataWithoutALogarithmKeepsAFiniteRange)
{
    FatalErrorsThrow fatal;
    LogCapture log;
    const std::vector<std::vector<double>> cases = { { 0, -8 }, { 0 }, { -1, -2, -3 } };
    for (bool background : { false, true }) {
        for (const auto& values : cases) {
            SCOPED_TRACE(std::to_string(values.size()) + " values"
                + (background ? ", loaded in the background" : ", loaded in the layout pass"));
            feedOneSeriesOfYValues(values);
            auto chart = chartWithABase2LogarithmicYAxis();
            try {
                showLoaded(chart, background);
            } catch (const ChartFatalError& error) {
                ADD_FAILURE() << "fatal error: " << error.what();
            }
            auto range = chart->yAxis()->axisRangeInternal();
            ASSERT_TRUE(range);
            EXPECT_TRUE(std::isfinite(range->min()) && std::isfinite(range->max()));
            EXPECT_LT(range->min(), range->max());
            EXPECT_TRUE(chart->series().front()->dataSeries()->dataPoints().empty());
            chart->removeFromSuperview();
        }
    }
}

TEST_F(LatticeChartLoadingTest, ABackgroundLoadCopiesTheAxesOnTheMainThreadAndReadsOnTheQueue)
{
    CountingSource counting;
    counting.data = { { { Value(0), Value(1) }, { Value(1), Value(3) } } };
    auto chart = LatticeChart::initWithFrame(CGRectMake(0, 0, 400, 300));
    auto x = StubThreadAxis::create();
    chart->addXAxis(x);
    chart->addYAxis(LChartNumberAxis::init());
    showLoaded(chart, true, &counting);

    ASSERT_EQ(chart->series().size(), 1u);
    EXPECT_EQ(chart->series().front()->dataSeries()->dataPoints().size(), 2u);
    // The copies the load works on are taken where the axes live; the data source is read on
    // the loading queue.
    EXPECT_EQ(x->copiesOnMainThread(), std::vector<bool> { true });
    EXPECT_EQ(counting.readOnMainThread, (std::vector<bool> { false, false }));
}

TEST_F(LatticeChartLoadingTest, AChartWithoutAxesReadsItsDataSourceOnceAndTakesAxesFromTheData)
{
    // 2014-01-01 00:00:00 UTC and a day later.
    const double newYear = 1388534400;
    struct Case {
        const char* name;
        std::vector<std::pair<Value, Value>> points;
        Class x;
        Class y;
    };
    const Case cases[] = {
        { "numbers", { { Value(1), Value(2) }, { Value(3), Value(4) } }, LChartNumberAxis::classObject(),
            LChartNumberAxis::classObject() },
        { "dates and numbers", { { Value::date(newYear), Value(3.5) }, { Value::date(newYear + 86400), Value(4) } },
            LChartDateTimeAxis::classObject(), LChartNumberAxis::classObject() },
        { "names and numbers", { { Value("Mon"), Value(2) }, { Value("Tue"), Value(4) } },
            LChartCategoryAxis::classObject(), LChartNumberAxis::classObject() },
    };
    for (bool background : { false, true }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(
                std::string(c.name) + (background ? ", loaded in the background" : ", loaded in the layout pass"));
            CountingSource counting;
            counting.data = { c.points };
            auto chart = showLoaded(LatticeChart::initWithFrame(CGRectMake(0, 0, 400, 300)), background, &counting);

            EXPECT_EQ(counting.seriesCounts, 1);
            EXPECT_EQ(counting.seriesMade, 1);
            EXPECT_EQ(counting.pointCounts, 1);
            EXPECT_EQ(counting.pointReads, 2);
            ASSERT_NE(chart->xAxis(), nullptr);
            ASSERT_NE(chart->yAxis(), nullptr);
            EXPECT_TRUE(chart->xAxis()->isMemberOfClass(c.x)) << chart->xAxis()->className();
            EXPECT_TRUE(chart->yAxis()->isMemberOfClass(c.y)) << chart->yAxis()->className();
            // The series was grouped against the chart's own axes, mapped and drawn.
            ASSERT_EQ(chart->seriesGroups().size(), 1u);
            EXPECT_EQ(chart->seriesGroups().front()->xAxis().get(), chart->xAxis());
            EXPECT_EQ(chart->seriesGroups().front()->yAxis().get(), chart->yAxis());
            EXPECT_TRUE(chart->xAxis()->ownedSeries().size() == 1u);
            auto y = chart->yAxis()->dataRange();
            ASSERT_TRUE(y);
            EXPECT_DOUBLE_EQ(y->max(), 4);
            const auto& points = chart->series().front()->dataSeries()->dataPoints();
            ASSERT_EQ(points.size(), 2u);
            // Each point stands where its axis puts it: the second category, a day after the
            // first date, at 3 on a number axis.
            EXPECT_DOUBLE_EQ(
                points[1]->xCoord(), chart->xAxis()->transformValueToInternal(c.points[1].first).doubleValue());
            EXPECT_LT(points[0]->xCoord(), points[1]->xCoord());
            EXPECT_EQ(chart->loadingQueueSize(), 0);
            EXPECT_GE(chart->canvas()->framesDrawn(), 1);
            chart->removeFromSuperview();
        }
    }
}

TEST_F(LatticeChartLoadingTest, ADataSourceThatShrinksWhileItIsReadLeavesTheSeriesWithThePointsRead)
{
    FatalErrorsThrow fatal;
    for (bool background : { false, true }) {
        SCOPED_TRACE(background ? "loaded in the background" : "loaded in the layout pass");
        LogCapture log;
        CountingSource counting;
        counting.data = { {}, {} };
        for (int i = 0; i < 5; ++i) {
            counting.data[0].emplace_back(Value(i), Value(10 * i));
            counting.data[1].emplace_back(Value(i), Value(20 * i));
        }
        counting.shrinkAfterCount = 3;
        auto chart
            = showLoaded(LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 160, 120), 0, 0),
                background, &counting);
        ASSERT_EQ(chart->series().size(), 2u);
        for (const auto& series : chart->series())
            EXPECT_EQ(series->dataSeries()->dataPoints().size(), 3u);
        EXPECT_EQ(chart->loadingQueueSize(), 0);
        EXPECT_GE(chart->canvas()->framesDrawn(), 1);
        const auto lines = log.messages();
        for (int32_t series : { 0, 1 }) {
            std::string expected = "The datasource counted 5 points for series " + std::to_string(series)
                + " but has no point at index 3 now";
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const std::string& line) { return line.rfind(expected, 0) == 0; }),
                1)
                << expected;
        }
        chart->removeFromSuperview();
    }
}

TEST_F(LatticeChartLoadingTest, AnAxisMadeFromTheDataPassesOverPointsWithoutAFinitePlace)
{
    // 2014-01-01 00:00:00 UTC.
    const double newYear = 1388534400;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (bool background : { false, true }) {
        SCOPED_TRACE(background ? "loaded in the background" : "loaded in the layout pass");
        CountingSource counting;
        // The first point has no place; the first one kept is a date.
        counting.data = { { { Value(nan), Value(1) }, { Value::date(newYear), Value(2) },
            { Value::date(newYear + 86400), Value(3) } } };
        auto chart = showLoaded(LatticeChart::initWithFrame(CGRectMake(0, 0, 400, 300)), background, &counting);
        ASSERT_NE(chart->xAxis(), nullptr);
        EXPECT_TRUE(chart->xAxis()->isMemberOfClass(LChartDateTimeAxis::classObject())) << chart->xAxis()->className();
        ASSERT_EQ(chart->series().size(), 1u);
        EXPECT_EQ(chart->series().front()->dataSeries()->dataPoints().size(), 2u);
        chart->removeFromSuperview();
    }
}

TEST_F(LatticeChartLoadingTest, ValuesBeyondSinglePrecisionGiveFiniteRangesThatZoomPanAndAppend)
{
    FatalErrorsThrow fatal;
    struct Case {
        const char* name;
        std::vector<double> values;
    };
    const Case cases[] = {
        { "1 and 1e39", { 1, 1e39 } },
        { "1 and 1e300", { 1, 1e300 } },
        { "1 and 1e308", { 1, 1e308 } },
        { "-1e308 and 1e308", { -1e308, 1e308 } },
    };
    auto expectFinite = [](LChartAxis& axis) {
        const auto& data = axis.dataRangeInternal();
        EXPECT_TRUE(std::isfinite(data->min()) && std::isfinite(data->max()))
            << "data range " << data->min() << ".." << data->max();
        ASSERT_TRUE(axis.axisRangeInternal());
        EXPECT_TRUE(std::isfinite(axis.axisRangeInternal()->min()) && std::isfinite(axis.axisRangeInternal()->max()))
            << "visible range " << axis.axisRangeInternal()->min() << ".." << axis.axisRangeInternal()->max();
        EXPECT_LT(axis.axisRangeInternal()->min(), axis.axisRangeInternal()->max());
        for (const auto& tick : axis.tickMarks())
            EXPECT_TRUE(std::isfinite(tick->value())) << "a tick at " << tick->value();
    };
    for (int32_t type : { 0, 4 }) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(type == 0 ? "number" : "discontinuous number") + " axes over " + c.name);
            LogCapture log;
            feedOneSeriesOfYValues(c.values);
            try {
                auto chart = load(type, false);
                LChartAxis& y = *chart->yAxis();
                expectFinite(y);
                // Every point stands where single precision can draw it.
                for (const auto& point : chart->series().front()->dataSeries()->dataPoints())
                    EXPECT_TRUE(std::isfinite(static_cast<float>(point->yCoord()))) << point->yCoord();
                // What cannot be drawn in single precision is drawn clamped, and says so.
                const auto lines = log.messages();
                EXPECT_GE(std::count_if(lines.begin(), lines.end(),
                              [](const std::string& line) {
                                  return line.find("reaches beyond what can be drawn") != std::string::npos;
                              }),
                    1);
                const std::function<void()> steps[] = {
                    [&] { y.setZoom(0.5); },
                    [&] { y.setZoom(4); },
                    [&] { y.panByValue((y.axisRangeInternal()->max() - y.axisRangeInternal()->min()) / 3); },
                    [&] { y.resetZoomLevelWithAnimation(false); },
                    [&] {
                        source.data[0].emplace_back(static_cast<double>(source.data[0].size()), 1e308);
                        chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(1, 0);
                    },
                    [&] { y.setZoom(0.5); },
                };
                for (const auto& step : steps) {
                    step();
                    chart->setNeedsLayout();
                    m_host->settle(2);
                    expectFinite(y);
                }
                chart->removeFromSuperview();
            } catch (const ChartFatalError& error) {
                ADD_FAILURE() << "fatal error: " << error.what();
            }
        }
    }
}

TEST_F(LatticeChartLoadingTest, AppendedPointsWithoutAFinitePlaceAreLeftOutToo)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<int32_t, const char*> types[] = { { 0, "number" }, { 1, "date-time" }, { 2, "category" },
        { 3, "logarithmic" }, { 5, "discontinuous date-time" } };
    for (const auto& [type, name] : types) {
        SCOPED_TRACE(name);
        source.data = { { { 10, 20 }, { 100, 200 } } };
        auto chart = load(type, false);
        source.data[0].insert(source.data[0].end(), { { nan, 50 }, { 1000, 2000 }, { 500, inf } });
        chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(3, 0);
        chart->setNeedsLayout();
        m_host->settle(0);
        const Loaded appended(*chart);
        chart->removeFromSuperview();

        source.data = { { { 10, 20 }, { 100, 200 }, { 1000, 2000 } } };
        auto clean = load(type, false);
        const Loaded expected(*clean);
        clean->removeFromSuperview();
        // The same as a load of the finite points alone, to the last bits of a logarithm (an
        // append reads its extremes back through the axis; a load's data range passes through
        // single-precision drawing coordinates).
        ASSERT_EQ(appended.points.size(), expected.points.size());
        for (size_t i = 0; i < expected.points.size(); ++i) {
            EXPECT_NEAR(appended.points[i].first, expected.points[i].first, 1e-9);
            EXPECT_NEAR(appended.points[i].second, expected.points[i].second, 1e-9);
        }
        EXPECT_NEAR(appended.xRange.first, expected.xRange.first, 1e-6);
        EXPECT_NEAR(appended.xRange.second, expected.xRange.second, 1e-6);
        EXPECT_NEAR(appended.yRange.first, expected.yRange.first, 1e-6);
        EXPECT_NEAR(appended.yRange.second, expected.yRange.second, 1e-6);
        EXPECT_EQ(appended.xCategories, expected.xCategories);
        EXPECT_EQ(appended.xReference, expected.xReference);
        EXPECT_TRUE(appended.allCoordinatesFinite);
    }
}

TEST_F(LatticeChartLoadingTest, ExcludedWeekendsCoverEverySeriesOnTheAxisInEitherLoadOrder)
{
    NSTimeZone::setDefaultTimeZoneForTesting("UTC");
    constexpr double kHour = 3600;
    constexpr double kDay = 24 * kHour;
    constexpr double kSaturday = 1388793600; // 2014-01-04 00:00 UTC
    // Every five hours, so points fall on weekends at every hour of them: eight weeks from a
    // Monday in January, and eight weeks from a Monday in May.
    auto stretch = [&](double monday) {
        std::vector<std::pair<double, double>> points;
        for (double t = monday; t < monday + 8 * 7 * kDay; t += 5 * kHour)
            points.emplace_back(t, std::sin(t / kDay));
        return points;
    };
    const auto january = stretch(kSaturday + 2 * kDay);
    const auto may = stretch(kSaturday + 17 * 7 * kDay + 2 * kDay);
    auto onWeekend = [&](double t) { return std::fmod(t - kSaturday, 7 * kDay) < 2 * kDay; };

    for (bool januaryFirst : { true, false }) {
        for (bool background : { false, true }) {
            SCOPED_TRACE(std::string(januaryFirst ? "January loaded first" : "May loaded first")
                + (background ? ", in the background" : ", in the layout pass"));
            source.data = januaryFirst ? std::vector { january, may } : std::vector { may, january };
            auto chart = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 400, 300), 5, 0);
            auto axis = axisWithoutWeekends(chart, kSaturday);
            ASSERT_TRUE(axis);
            showLoaded(chart, background);

            // Every weekend from the first point to the last is left out of the axis, the weeks
            // between the two stretches too; each series keeps its points off the weekends, each
            // placed where the axis maps its date, so the points of the series loaded first are
            // placed through the same skips.
            auto checkWeekends = [&](const char* when) {
                SCOPED_TRACE(when);
                int32_t uncompressed = 0;
                for (double saturday = kSaturday; saturday < may.back().first; saturday += 7 * kDay) {
                    auto skip = axis->skipList()->skipContaining(saturday);
                    if (!skip || skip->end() < saturday + 2 * kDay)
                        ++uncompressed;
                }
                EXPECT_EQ(uncompressed, 0);
                for (size_t s = 0; s < 2; ++s) {
                    std::vector<double> weekdays;
                    for (const auto& [date, value] : source.data[s])
                        if (!onWeekend(date))
                            weekdays.push_back(date);
                    const auto& points = chart->series()[s]->dataSeries()->dataPoints();
                    ASSERT_EQ(points.size(), weekdays.size());
                    int32_t misplaced = 0;
                    for (size_t i = 0; i < points.size(); ++i) {
                        double placed = axis->transformValueToInternal(Value::date(weekdays[i])).doubleValue();
                        if (std::fabs(points[i]->xValue().doubleValue() - placed) > 1e-3)
                            ++misplaced;
                    }
                    EXPECT_EQ(misplaced, 0) << "series " << s;
                }
            };
            checkWeekends("loaded");

            // No major tick drawn stands for a date inside an excluded weekend, at the axis' own
            // frequency and at a daily one, and the ticks stay in order.
            for (bool daily : { false, true }) {
                if (daily) {
                    axis->setMajorTickFrequency(Value::object(LChartDateFrequency::initWithDay(1)));
                    chart->redrawChart();
                    m_host->settle(0);
                }
                int32_t majors = 0;
                int32_t onWeekends = 0;
                const auto& visible = axis->axisRangeInternal();
                for (const auto& tick : axis->tickMarks()) {
                    // Ticks past the visible range (the two that end a pass) are not drawn.
                    if (!tick->isMajor() || !tick->tickEnabled() || tick->value() > visible->max())
                        continue;
                    ++majors;
                    if (axis->isSkippedData(axis->transformValueToExternal(Value(tick->value()))))
                        ++onWeekends;
                }
                EXPECT_GT(majors, 0) << (daily ? "daily" : "automatic");
                EXPECT_EQ(onWeekends, 0) << (daily ? "daily" : "automatic");
                EXPECT_TRUE(ticksInOrder(axis->tickMarks())) << tickList(axis->tickMarks());
            }

            // Points appended to the series loaded first leave the other's weekends out still.
            for (int i = 1; i <= 3; ++i)
                source.data[0].emplace_back(source.data[0].back().first + 5 * kHour, i);
            chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(3, 0);
            chart->setNeedsLayout();
            m_host->settle(0);
            checkWeekends("appended to");
            chart->removeFromSuperview();
        }
    }
    NSTimeZone::resetForTesting();
}

// Data that falls wholly in left-out time leaves the axis nothing to mark, whether or not kept
// time lies between its first and last points: no tick stands for a date of its own choosing, and
// the axis' range lies where the data does, not at the start of 1970. Points outside the weekend
// bring the ticks back.
TEST_F(LatticeChartLoadingTest, ADiscontinuousDateAxisWhoseDataIsAllLeftOutMarksNoDates)
{
    NSTimeZone::setDefaultTimeZoneForTesting("UTC");
    constexpr double kHour = 3600;
    constexpr double kSaturday = 1388793600; // 2014-01-04 00:00 UTC
    std::vector<std::pair<double, double>> weekend;
    for (double t = kSaturday + kHour; t < kSaturday + 40 * kHour; t += 3 * kHour)
        weekend.emplace_back(t, std::sin(t / kHour));
    auto withMonday = weekend;
    withMonday.emplace_back(kSaturday + 50 * kHour, 1);
    withMonday.emplace_back(kSaturday + 53 * kHour, 2);
    // Two weekends: kept time lies between the first point and the last, but no point in it.
    auto twoWeekends = weekend;
    twoWeekends.emplace_back(kSaturday + 7 * 24 * kHour + 10 * kHour, 3);
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points;
        bool marked;
        // The time the data can reach: from the start of the weekend that holds its first point
        // to its last point, or to the end of the weekend holding that.
        double to;
    };
    const Case cases[] = {
        { "every point on the weekend", weekend, false, kSaturday + 48 * kHour },
        { "every point on one of two weekends a week apart", twoWeekends, false, kSaturday + 9 * 24 * kHour },
        { "points on the Monday too", withMonday, true, kSaturday + 53 * kHour },
    };
    for (const auto& c : cases) {
        // Ticks chosen by the axis, or every hour from the Saturday's midnight as the caller asks.
        for (bool hourly : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (hourly ? ", hourly ticks" : ", automatic ticks"));
            source.data = { c.points };
            auto chart = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 400, 300), 5, 0);
            auto axis = axisWithoutWeekends(chart, kSaturday);
            ASSERT_TRUE(axis);
            if (hourly) {
                axis->setMajorTickFrequency(Value(LChartDateFrequency::initWithHour(1)));
                axis->setAnchorPoint(Value::date(kSaturday));
            }
            showLoaded(chart, false);
            const auto dates = drawnTickDates(*axis);
            for (double seconds : dates)
                EXPECT_GE(seconds, kSaturday - 7 * 24 * kHour) << std::fixed << seconds;
            EXPECT_EQ(!dates.empty(), c.marked) << tickList(axis->tickMarks());
            // The axis' range stands where the data lies, give or take the second either side a
            // range about a single place gets, never at a date of its own choosing.
            for (const auto& [what, range] : { std::pair { "axis range", axis->axisRange() },
                     std::pair { "default range", axis->defaultRange() } }) {
                ASSERT_TRUE(range) << what;
                EXPECT_GE(range->min(), kSaturday - 1) << what << " " << std::fixed << range->min();
                EXPECT_LE(range->max(), c.to + 1) << what << " " << std::fixed << range->max();
                EXPECT_LT(range->min(), range->max()) << what;
            }
            chart->removeFromSuperview();
        }
    }
    NSTimeZone::resetForTesting();
}

// A weekday chart loaded at the weekend: every series holds only Saturday's points, all left
// out. Monday's points then come to one series first. A series with nothing kept adds nothing to
// the axis' range, so the range is Monday's points alone (not 1970 to Monday), and no tick drawn
// stands for a date before the data's week.
TEST_F(LatticeChartLoadingTest, ASeriesWhollyInLeftOutTimeAddsNothingToADiscontinuousDateAxis)
{
    NSTimeZone::setDefaultTimeZoneForTesting("UTC");
    constexpr double kHour = 3600;
    constexpr double kDay = 24 * kHour;
    constexpr double kSaturday = 1772236800; // 2026-02-28 00:00 UTC
    constexpr double kNextSaturday = kSaturday + 7 * kDay;
    constexpr double kMonday = kNextSaturday + 2 * kDay;
    const std::vector<std::pair<double, double>> saturday
        = { { kNextSaturday + 10 * kHour, 1 }, { kNextSaturday + 11 * kHour, 2 }, { kNextSaturday + 12 * kHour, 3 } };
    struct Case {
        const char* name;
        size_t series;
        std::vector<double> monday;
    };
    const Case cases[] = {
        { "one series, two points on Monday", 1, { kMonday + 10 * kHour, kMonday + 11 * kHour } },
        { "two series, two points on Monday for the first", 2, { kMonday + 10 * kHour, kMonday + 11 * kHour } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source.datesAlongX = true;
        source.data.assign(c.series, saturday);
        auto chart = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 400, 300), 5, 0);
        auto axis = axisWithoutWeekends(chart, kSaturday);
        ASSERT_TRUE(axis);
        showLoaded(chart, false);
        for (double at : c.monday)
            source.data[0].emplace_back(at, 4);
        chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(static_cast<int32_t>(c.monday.size()), 0);
        chart->setNeedsLayout();
        m_host->settle(0);

        auto data = axis->dataRange();
        ASSERT_TRUE(data);
        EXPECT_EQ(data->min(), c.monday.front()) << std::fixed << data->min();
        EXPECT_EQ(data->max(), c.monday.back()) << std::fixed << data->max();
        auto visible = axis->axisRange();
        ASSERT_TRUE(visible);
        EXPECT_GE(visible->min(), kMonday - 7 * kDay) << std::fixed << visible->min();
        EXPECT_LE(visible->min(), c.monday.front()) << std::fixed << visible->min();
        EXPECT_GE(visible->max(), c.monday.back()) << std::fixed << visible->max();
        EXPECT_LE(visible->max(), kMonday + 7 * kDay) << std::fixed << visible->max();
        const auto dates = drawnTickDates(*axis);
        for (double seconds : dates)
            EXPECT_GE(seconds, kSaturday) << std::fixed << seconds;
        EXPECT_FALSE(dates.empty()) << tickList(axis->tickMarks());
        chart->removeFromSuperview();
    }
    NSTimeZone::resetForTesting();
}

// One point, or one kept among points left out, has no span: the chart shows a range about it,
// and its ticks stand near it, not in 1970 (the range a date axis held before any data came).
TEST_F(LatticeChartLoadingTest, ASingleKeptPointIsShownWithTicksBesideIt)
{
    NSTimeZone::setDefaultTimeZoneForTesting("UTC");
    constexpr double kSaturday = kSaturdayIn2026;
    constexpr double kMonday = kSaturday + 2 * kDayLength + 10 * kHourLength; // 10:00
    constexpr double kHour = kHourLength;
    struct Case {
        const char* name;
        int32_t axisType;
        bool weekends;
        std::vector<std::pair<double, double>> points;
        double kept;
    };
    const Case cases[] = {
        { "a number axis, one point", 0, false, { { 7, 1 } }, 7 },
        { "a date axis, one point", 1, false, { { kMonday, 1 } }, kMonday },
        { "a date axis leaving out weekends, one point", 5, true, { { kMonday, 1 } }, kMonday },
        { "a date axis leaving out weekends, one point kept after the Saturday's", 5, true,
            { { kSaturday + 10 * kHour, 2 }, { kSaturday + 11 * kHour, 3 }, { kMonday, 1 } }, kMonday },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source.datesAlongX = c.axisType != 0;
        source.data = { c.points };
        auto chart
            = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 400, 300), c.axisType, 0);
        if (c.weekends) {
            ASSERT_TRUE(axisWithoutWeekends(chart, kSaturday));
        }
        showLoaded(chart, false);
        const auto& axis = chart->xAxes().front();
        auto visible = axis->axisRange();
        ASSERT_TRUE(visible);
        EXPECT_LT(visible->min(), c.kept) << std::fixed << visible->min();
        EXPECT_GT(visible->max(), c.kept) << std::fixed << visible->max();
        const auto values = drawnTickDates(*axis);
        for (double value : values)
            EXPECT_LE(std::fabs(value - c.kept), 1) << std::fixed << value;
        EXPECT_FALSE(values.empty()) << tickList(axis->tickMarks());
        chart->removeFromSuperview();
    }
    NSTimeZone::resetForTesting();
}

// Nights (18:00 to 08:00) and weekends left out, ticks chosen by the axis or set by the caller
// with an anchor of their own. A tick stands for its own date: each major tick drawn is kept
// time, one of the anchor's multiples when the caller set the frequency, and a date the data
// reaches (between its first and last kept points, the range shown). Data with no kept point
// shows no tick, whoever chose the frequency.
TEST_F(LatticeChartLoadingTest, TicksOnADiscontinuousDateAxisStandOnlyForKeptDatesTheDataReaches)
{
    NSTimeZone::setDefaultTimeZoneForTesting("UTC");
    constexpr double kHour = kHourLength;
    constexpr double kDay = kDayLength;
    constexpr double kSaturday = kSaturdayIn2026;
    constexpr double kMonday = kSaturday + 2 * kDay;
    auto hourly = [](double from, double to) {
        std::vector<std::pair<double, double>> points;
        for (double t = from; t <= to; t += kHour)
            points.emplace_back(t, std::sin(t / kHour));
        return points;
    };
    struct Data {
        const char* name;
        std::vector<std::pair<double, double>> points;
    };
    const Data data[] = {
        { "two weeks, every hour", hourly(kMonday + 9 * kHour, kMonday + 11 * kDay + 17 * kHour) },
        { "ending inside a weekend", hourly(kMonday + 9 * kHour, kMonday + 5 * kDay + 12 * kHour) },
        { "ending inside a night", hourly(kMonday + 9 * kHour, kMonday + 3 * kDay + 22 * kHour) },
        { "all on a Saturday", hourly(kSaturday + 7 * kDay + 10 * kHour, kSaturday + 7 * kDay + 12 * kHour) },
    };
    struct Ticks {
        const char* name;
        std::function<Ref<LChartDateFrequency>()> frequency;
        double anchor;
    };
    const Ticks tickings[] = {
        { "automatic", nullptr, 0 },
        { "every 5 hours from a Saturday midnight", [] { return LChartDateFrequency::initWithHour(5); }, kSaturday },
        { "every 3 hours from 01:00", [] { return LChartDateFrequency::initWithHour(3); }, kSaturday + kHour },
        { "daily at 09:00", [] { return LChartDateFrequency::initWithDay(1); }, kSaturday + 9 * kHour },
    };
    auto kept = [&](double t) {
        double day = std::fmod(t - kSaturday, 7 * kDay);
        double hour = std::fmod(t - kSaturday, kDay);
        return day >= 2 * kDay && hour >= 8 * kHour && hour < 18 * kHour;
    };
    for (const auto& d : data) {
        for (const auto& ticking : tickings) {
            SCOPED_TRACE(std::string(d.name) + ", " + ticking.name);
            source.datesAlongX = true;
            source.data = { d.points };
            auto chart = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 400, 300), 5, 0);
            auto axis = axisWithoutWeekends(chart, kSaturday);
            ASSERT_TRUE(axis);
            axis->addExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
                NSDate::dateWithTimeIntervalSince1970(kSaturday + 18 * kHour), LChartDateFrequency::initWithHour(14),
                LChartDateFrequency::initWithDay(1)));
            if (ticking.frequency) {
                axis->setMajorTickFrequency(Value(ticking.frequency()));
                axis->setAnchorPoint(Value::date(ticking.anchor));
            }
            showLoaded(chart, false);
            std::vector<double> keptDates;
            for (const auto& [t, y] : d.points)
                if (kept(t))
                    keptDates.push_back(t);
            int32_t drawn = 0;
            for (const auto& tick : axis->tickMarks()) {
                if (!tick->isMajor() || !tick->tickEnabled() || tick->value() > axis->axisRangeInternal()->max())
                    continue;
                ++drawn;
                double t = axis->transformValueToExternal(Value(tick->value())).doubleValue();
                EXPECT_TRUE(kept(t)) << "a tick in left-out time at " << std::fixed << t;
                if (ticking.frequency) {
                    double steps = (t - ticking.anchor) / ticking.frequency()->toSeconds();
                    EXPECT_EQ(steps, std::round(steps)) << "a tick off the anchor's multiples at " << std::fixed << t;
                }
                if (!keptDates.empty()) {
                    EXPECT_GE(t, keptDates.front()) << std::fixed << t;
                    EXPECT_LE(t, keptDates.back()) << std::fixed << t;
                }
            }
            EXPECT_EQ(drawn > 0, !keptDates.empty()) << tickList(axis->tickMarks());
            chart->removeFromSuperview();
        }
    }
    NSTimeZone::resetForTesting();
}

TEST_F(LatticeChartLoadingTest, ASeriesEmptiedOfItsPointsLeavesNothingOnScreen)
{
    struct Case {
        const char* name;
        void (*empty)(LatticeChart&);
    };
    const Case cases[] = {
        { "its points removed from the start",
            [](LatticeChart& chart) { chart.removeNumberOfDataPointsFromStartOfSeriesAtIndex(3, 0); } },
        { "reloaded without points", [](LatticeChart& chart) { chart.reloadData(); } },
    };
    const auto magenta = UIColor::colorWithRedGreenBlueAlpha(1, 0, 1, 1);
    // A thick line, and columns, in a colour nothing else on the chart has.
    const std::function<Ref<LChartLoadableSeries>()> kinds[] = {
        [magenta] {
            auto line = LChartLineSeries::init();
            line->style()->setLineColor(magenta);
            line->style()->setLineColorBelowBaseline(magenta);
            line->style()->setLineWidth(Value(4.0f));
            return line;
        },
        [magenta] {
            auto columns = LChartColumnSeries::init();
            columns->style()->setAreaColor(magenta);
            columns->style()->setAreaColorBelowBaseline(magenta);
            columns->style()->setAreaColorGradient(magenta);
            columns->style()->setAreaColorGradientBelowBaseline(magenta);
            return columns;
        },
    };
    for (const auto& kind : kinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            source.data = { { { 0, 1 }, { 1, 3 }, { 2, 2 } } };
            source.make = kind;
            auto chart
                = show(LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 400, 300), 0, 0));
            m_host->settle(1);
            const CGRect frame = ScreenProbe::frameInWindow(chart);
            ScreenProbe probe;
            ASSERT_GT(probe.pixelsOfColour(frame, { 255, 0, 255 }, 40), 100u);

            source.data[0].clear();
            c.empty(*chart);
            chart->setNeedsLayout();
            m_host->settle(1);
            probe.refresh();
            EXPECT_EQ(probe.pixelsOfColour(frame, { 255, 0, 255 }, 40), 0u);
            chart->removeFromSuperview();
        }
    }
}
