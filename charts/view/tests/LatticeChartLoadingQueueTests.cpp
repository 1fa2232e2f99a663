#include "charts/view/LatticeChart.h"

#include "charts/LChartAxis.h"
#include "charts/LChartDarkTheme.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartDateFrequency.h"
#include "charts/LChartDateRange.h"
#include "charts/LChartDateTimeAxis.h"
#include "charts/LChartDiscontinuousDateTimeAxis.h"
#include "charts/LChartDiscontinuousNumberAxis.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartLineSeries.h"
#include "charts/LChartNumberAxis.h"
#include "charts/LChartPointSeriesStyle.h"
#include "charts/LChartRange.h"
#include "charts/LChartRepeatedTimePeriod.h"
#include "charts/LChartSeriesGroup.h"
#include "charts/LChartTheme.h"
#include "charts/LChartTimePeriod.h"
#include "charts/tests/ChartTestSupport.h"
#include "charts/view/LChartAnnotation.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/tests/ChartViewTestSupport.h"
#include "charts/view/tests/HeldReadSource.h"
#include "foundation/Dispatch.h"
#include "foundation/NSCalendar.h"
#include "foundation/NSDate.h"
#include "foundation/NSTimeZone.h"
#include "graphics/UIColor.h"
#include "testing/Drain.h"
#include "testing/LogCapture.h"
#include "testing/TouchSynthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

// A load on the loading queue reads the data source while the main thread goes on: it may add,
// replace and remove axes and announce points meanwhile. Each test holds the queue's reading at
// one question, makes its change on the main thread, lets the read go on and checks the chart the
// load leaves: nothing fatal, no axis let go on the queue, every series drawn against an axis the
// chart holds, and every point the data source has on the series that shows it.

namespace {

class LatticeChartLoadingQueueTest : public ChartViewTest {
protected:
    // A chart on number axes, reading `held` on its loading queue: series 0 holds (i, i) and
    // series 1 (i, 100 + i) for i = 0..19. Loaded and settled.
    Ref<LatticeChart> loadedChart(const std::function<void(LatticeChart&)>& before = nullptr)
    {
        held.data = { {}, {} };
        for (int i = 0; i < 20; ++i) {
            held.data[0].emplace_back(i, i);
            held.data[1].emplace_back(i, 100 + i);
        }
        auto chart = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 400, 300), 0, 0);
        if (before)
            before(*chart);
        return showLoaded(chart, true, &held);
    }
    // Reloads and lets the queue read until `held` holds it at the question `match` accepts.
    void reloadHeldAt(LatticeChart& chart, std::function<bool(const SourceQuestion&)> match)
    {
        held.holdAt(std::move(match));
        chart.reloadData();
        chart.setNeedsLayout();
        drainAll();
        ASSERT_TRUE(held.held()) << "the load never reached the question it was to be held at";
    }
    // Where a load on the queue is stopped while the main thread acts: queued (the layout pass
    // queued it, its snapshot not yet taken), reading (held at a question of series 0) and about
    // to swap in (every question answered, the swap-in waiting for the main thread).
    enum class Phase { Queued, Reading, AboutToSwapIn };
    static const char* nameOf(Phase phase)
    {
        return phase == Phase::Queued ? "queued" : phase == Phase::Reading ? "reading" : "about to swap in";
    }
    void reloadStoppedAt(LatticeChart& chart, Phase phase)
    {
        if (phase == Phase::Queued) {
            chart.reloadData();
            chart.setNeedsLayout();
            chart.layoutIfNeeded();
            ASSERT_EQ(chart.loadingQueueSize(), 1);
            return;
        }
        reloadHeldAt(chart, phase == Phase::Reading ? atPoint(0, 10) : atPoint(1, 19));
        if (phase == Phase::Reading)
            return;
        // The last question answered, the queue reads nothing more: it maps the series and waits
        // for the main thread to swap them in.
        held.release();
        const auto start = std::chrono::steady_clock::now();
        while (!DispatchMainQueue::hasPendingBlocks()) {
            ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20))
                << "the load never asked the main thread to swap it in";
            std::this_thread::yield();
        }
    }
    // Lets the held load go on and the chart settle with whatever it queues after it.
    void finishLoading()
    {
        held.release();
        drainAll();
        m_host->settle(0);
        drainAll();
        m_host->settle(0);
    }
    HeldReadSource held;
};

// Every cartesian series linked to axes the chart holds and drawn (in its group) against those
// very axes; empty when it holds.
std::string drawnOffTheChartsAxes(LatticeChart& chart)
{
    for (const auto& group : chart.seriesGroups()) {
        if (!chart.isOwningAxis(group->xAxis().get()) || !chart.isOwningAxis(group->yAxis().get()))
            return "a group is drawn against an axis the chart does not hold";
        for (const auto& member : group->groupedSeries()) {
            auto [x, y] = chart.linkedAxesForSeries(dynamic_cast<const LChartSeries*>(member.get()));
            if (x != group->xAxis().get() || y != group->yAxis().get())
                return "a series is linked to other axes than its group is drawn against";
        }
    }
    for (const auto& series : chart.series()) {
        auto [x, y] = chart.linkedAxesForSeries(series.get());
        if (!x || !y)
            return "a series is linked to no axis";
    }
    return {};
}

// The x values of a series' points, in order.
std::vector<double> loadedXValues(const LChartSeries& series)
{
    std::vector<double> values;
    for (const auto& point : series.dataSeries()->dataPoints())
        values.push_back(point->xValue().doubleValue());
    return values;
}

std::vector<double> loadedXValues(const std::vector<std::pair<double, double>>& points)
{
    std::vector<double> values;
    for (const auto& point : points)
        values.push_back(point.first);
    return values;
}

} // namespace

// An axis added while the queue reads, which the data source then names for series 1: the load
// takes the series onto it (reading again once the axis is there), nothing is fatal.
TEST_F(LatticeChartLoadingQueueTest, AnAxisAddedWhileALoadReadsTakesTheSeriesTheDataSourceNamesForIt)
{
    FatalErrorsThrow fatal;
    auto chart = loadedChart();
    reloadHeldAt(*chart, atSeries(1));
    auto added = LChartNumberAxis::init();
    chart->addYAxis(added);
    held.axisFor = [added](int32_t series, int32_t orientation) {
        return series == 1 && orientation == 1 ? Ref<LChartAxis>(added) : nullptr;
    };
    finishLoading();

    ASSERT_EQ(chart->series().size(), 2u);
    EXPECT_EQ(chart->linkedAxesForSeries(chart->series()[1].get()).second, added.get());
    EXPECT_EQ(chart->linkedAxesForSeries(chart->series()[0].get()).second, chart->yAxis());
    EXPECT_EQ(drawnOffTheChartsAxes(*chart), "");
    // The added axis shows series 1's values, the primary series 0's.
    ASSERT_TRUE(added->dataRangeInternal());
    EXPECT_DOUBLE_EQ(added->dataRangeInternal()->max(), 119);
    EXPECT_DOUBLE_EQ(chart->yAxis()->dataRangeInternal()->max(), 19);
    EXPECT_EQ(chart->loadingQueueSize(), 0);
}

// An axis the caller keeps no reference to, replaced or removed while the queue reads: the load's
// copy of the axis list held its last reference, and an axis let go removes its views, which only
// the main thread may do. The chart then draws its series on the axes it holds.
TEST_F(LatticeChartLoadingQueueTest, AnAxisReplacedOrRemovedWhileALoadReadsIsLetGoOnTheMainThread)
{
    struct Case {
        const char* name;
        std::function<void(LatticeChart&)> change;
    };
    const Case cases[] = {
        { "the primary y axis replaced",
            [](LatticeChart& chart) { chart.replaceYAxisWithAxis(chart.yAxes().front(), LChartNumberAxis::init()); } },
        { "the primary x axis replaced",
            [](LatticeChart& chart) { chart.replaceXAxisWithAxis(chart.xAxes().front(), LChartNumberAxis::init()); } },
        { "a secondary y axis removed", [](LatticeChart& chart) { chart.removeYAxis(chart.yAxes().back()); } },
    };
    FatalErrorsThrow fatal;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto chart = loadedChart([](LatticeChart& chart) { chart.addYAxis(LChartNumberAxis::init()); });
        reloadHeldAt(*chart, atPoint(0, 10));
        c.change(*chart);
        finishLoading();

        ASSERT_EQ(chart->series().size(), 2u);
        EXPECT_EQ(drawnOffTheChartsAxes(*chart), "");
        EXPECT_EQ(loadedXValues(*chart->series()[0]), loadedXValues(held.data[0]));
        EXPECT_EQ(chart->loadingQueueSize(), 0);
        chart->removeFromSuperview();
        m_host->settle(0);
    }
}

// Series 1 on a secondary y axis that is removed while the queue reads (the data source names it
// no more): series 1 goes to the primary y axis and is drawn there, on the primary's range.
TEST_F(LatticeChartLoadingQueueTest, AnAxisRemovedWhileALoadReadsLeavesItsSeriesDrawnOnTheAxisThatTakesThem)
{
    FatalErrorsThrow fatal;
    auto second = LChartNumberAxis::init();
    held.axisFor = [second](int32_t series, int32_t orientation) {
        return series == 1 && orientation == 1 ? Ref<LChartAxis>(second) : nullptr;
    };
    auto chart = loadedChart([&](LatticeChart& chart) { chart.addYAxis(second); });
    ASSERT_EQ(chart->linkedAxesForSeries(chart->series()[1].get()).second, second.get());
    reloadHeldAt(*chart, atPoint(0, 10));
    chart->removeYAxis(second);
    held.axisFor = nullptr;
    finishLoading();

    ASSERT_EQ(chart->series().size(), 2u);
    EXPECT_EQ(drawnOffTheChartsAxes(*chart), "");
    LChartAxis* y = chart->yAxis();
    EXPECT_EQ(chart->linkedAxesForSeries(chart->series()[1].get()).second, y);
    // The primary's range holds both series: series 1's points (100 to 119) are drawn on it.
    ASSERT_TRUE(y->dataRangeInternal());
    EXPECT_DOUBLE_EQ(y->dataRangeInternal()->min(), 0);
    EXPECT_DOUBLE_EQ(y->dataRangeInternal()->max(), 119);
    for (const auto& group : chart->seriesGroups())
        EXPECT_EQ(group->yAxis().get(), y);
}

// Points appended or dropped, and announced, while a load is on the queue: the series the load
// swaps in ends with every point the data source has, and with none it dropped.
TEST_F(LatticeChartLoadingQueueTest, PointsAnnouncedWhileALoadReadsAreOnTheSeriesItSwapsIn)
{
    struct Case {
        const char* name;
        std::function<bool(const SourceQuestion&)> at;
        int appended;
        int dropped;
    };
    const Case cases[] = {
        { "5 appended while series 0 is read", atPoint(0, 10), 5, 0 },
        { "8 dropped from the start once series 0 was read", atPointCount(1), 0, 8 },
        { "8 dropped and 10 appended before series 0 is counted", atSeries(1), 10, 8 },
        { "3 appended once every series was read", atPoint(1, 19), 3, 0 },
    };
    FatalErrorsThrow fatal;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto chart = loadedChart();
        reloadHeldAt(*chart, c.at);
        auto& points = held.data[0];
        points.erase(points.begin(), points.begin() + c.dropped);
        for (int i = 0; i < c.appended; ++i)
            points.emplace_back(20 + i, 20 + i);
        if (c.dropped)
            chart->removeNumberOfDataPointsFromStartOfSeriesAtIndex(c.dropped, 0);
        if (c.appended)
            chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(c.appended, 0);
        finishLoading();

        ASSERT_EQ(chart->series().size(), 2u);
        EXPECT_EQ(loadedXValues(*chart->series()[0]), loadedXValues(held.data[0]));
        EXPECT_EQ(loadedXValues(*chart->series()[1]), loadedXValues(held.data[1]));
        EXPECT_DOUBLE_EQ(chart->xAxis()->dataRangeInternal()->max(), held.data[0].back().first);
        EXPECT_EQ(drawnOffTheChartsAxes(*chart), "");
        EXPECT_EQ(chart->loadingQueueSize(), 0);
        chart->removeFromSuperview();
        m_host->settle(0);
    }
}

// A rolling window fed while the queue reads series 0: 8 points dropped from its start before the
// queue asks for point 15 (which is then past the end), 10 appended before it asks the count
// again. The source changed while it was read: the load keeps the 15 points it read, logs, and
// the chart reads again, ending with the window as it is now.
TEST_F(LatticeChartLoadingQueueTest, ARollingWindowFedWhileALoadReadsIsReadAgain)
{
    FatalErrorsThrow fatal;
    LogCapture log;
    auto chart = loadedChart();
    reloadHeldAt(*chart, atPoint(0, 15));
    auto& points = held.data[0];
    points.erase(points.begin(), points.begin() + 8);
    chart->removeNumberOfDataPointsFromStartOfSeriesAtIndex(8, 0);
    held.holdAt(atPointCount(0));
    held.release();
    drainAll();
    ASSERT_TRUE(held.held()) << "the load did not ask the count again";
    for (int i = 0; i < 10; ++i)
        points.emplace_back(20 + i, 20 + i);
    chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(10, 0);
    finishLoading();

    ASSERT_EQ(chart->series().size(), 2u);
    EXPECT_EQ(loadedXValues(*chart->series()[0]), loadedXValues(held.data[0]));
    EXPECT_EQ(held.data[0].size(), 22u);
    EXPECT_TRUE(log.containsText("changed while it was read")) << "nothing logged the change";
    EXPECT_EQ(drawnOffTheChartsAxes(*chart), "");
    EXPECT_EQ(chart->loadingQueueSize(), 0);
}

// A reload on the queue replaces the series the chart shows: at the swap-in the main thread only
// takes the new ones, and the points and bins of a replaced series that nothing but the chart held
// are let go on the loading queue (a million points take the main thread hundreds of
// milliseconds to free). A replaced series the caller still holds keeps every point. Each case
// holds a second load on the queue, so what the swap-in sent there waits behind it.
TEST_F(LatticeChartLoadingQueueTest, TheSeriesAReloadReplacesLetTheirPointsGoOnTheLoadingQueue)
{
    FatalErrorsThrow fatal;
    for (bool callerHoldsThem : { false, true }) {
        SCOPED_TRACE(callerHoldsThem ? "the caller holds the replaced series" : "only the chart held them");
        auto chart = loadedChart();
        std::vector<Ref<LChartSeries>> replaced = chart->series();
        ASSERT_EQ(replaced.size(), 2u);
        std::vector<Weak<LChartDataSeries>> points;
        for (const auto& series : replaced)
            points.push_back(series->dataSeriesRef());
        Weak<LChartSeries> shell = replaced[0];
        if (!callerHoldsThem)
            replaced.clear();

        reloadHeldAt(*chart, atPoint(1, 19));
        chart->reloadData();
        chart->setNeedsLayout();
        chart->layoutIfNeeded();
        ASSERT_EQ(chart->loadingQueueSize(), 2);
        held.holdAt(atPoint(0, 0));
        held.release();
        drainAll();
        ASSERT_TRUE(held.held()) << "the second load never reached its first point";
        ASSERT_EQ(chart->series().size(), 2u);

        if (callerHoldsThem) {
            EXPECT_NE(chart->series()[0], replaced[0]) << "the load swapped in no new series";
            for (const auto& series : replaced)
                EXPECT_EQ(series->dataSeries()->dataPoints().size(), 20u) << "a series the caller holds was emptied";
        } else {
            EXPECT_TRUE(shell.expired()) << "the replaced series outlived the swap-in";
            for (const auto& weak : points)
                EXPECT_FALSE(weak.expired()) << "the replaced series' points were let go on the main thread";
        }
        finishLoading();
        if (!callerHoldsThem) {
            for (const auto& weak : points)
                EXPECT_TRUE(weak.expired()) << "the replaced series' points were never let go";
        }
        EXPECT_EQ(drawnOffTheChartsAxes(*chart), "");
        EXPECT_EQ(chart->loadingQueueSize(), 0);
        chart->removeFromSuperview();
        m_host->settle(0);
    }
}

// A screen closed while a load is on the queue: the caller takes the chart out of its window and
// lets it go (giving it no data source first, or not), and the load holds the chart's last
// reference. The chart, whose axes remove their views as they go, is let go on the main thread
// once the load has ended, whatever the load was doing when the caller let go; a source taken
// away first is asked nothing more.
TEST_F(LatticeChartLoadingQueueTest, AChartLetGoWhileALoadIsOnTheQueueGoesOnTheMainThread)
{
    FatalErrorsThrow fatal;
    for (bool sourceTakenAway : { false, true }) {
        for (Phase phase : { Phase::Queued, Phase::Reading, Phase::AboutToSwapIn }) {
            SCOPED_TRACE(testing::Message() << nameOf(phase) << (sourceTakenAway ? ", its source taken away" : ""));
            auto chart = loadedChart([](LatticeChart& chart) { chart.addYAxis(LChartNumberAxis::init()); });
            reloadStoppedAt(*chart, phase);
            Weak<LatticeChart> gone = chart;
            chart->removeFromSuperview();
            if (sourceTakenAway)
                chart->setDatasource(nullptr);
            const int64_t asked = held.questions;
            chart.reset();
            finishLoading();
            EXPECT_TRUE(gone.expired()) << "the chart outlived its load";
            if (sourceTakenAway) {
                EXPECT_EQ(held.questions - asked, 0) << "questions asked of the source taken away";
            }
        }
    }
}

// A data source replaced while a load is on the queue is asked nothing once setDatasource has
// returned (the question the queue was answering then excepted), so the caller may free it as
// the README says. The chart ends with the new source's data.
TEST_F(LatticeChartLoadingQueueTest, ADataSourceReplacedWhileALoadIsOnTheQueueIsAskedNothingMore)
{
    FatalErrorsThrow fatal;
    for (Phase phase : { Phase::Queued, Phase::Reading, Phase::AboutToSwapIn }) {
        SCOPED_TRACE(nameOf(phase));
        HeldReadSource other;
        other.data = { { { 0, 50 }, { 1, 51 }, { 2, 52 } } };
        auto chart = loadedChart();
        reloadStoppedAt(*chart, phase);
        chart->setDatasource(&other);
        const int64_t asked = held.questions;
        finishLoading();

        EXPECT_EQ(held.questions - asked, 0) << "questions asked of the replaced source";
        ASSERT_EQ(chart->series().size(), 1u);
        EXPECT_EQ(loadedXValues(*chart->series()[0]), loadedXValues(other.data[0]));
        EXPECT_EQ(drawnOffTheChartsAxes(*chart), "");
        EXPECT_EQ(chart->loadingQueueSize(), 0);
        chart->removeFromSuperview();
        m_host->settle(0);
    }
}

// A data source that answers every load with the series it made for the first (the series the
// chart shows): a load on the queue never empties or fills them while the main thread draws
// them, and what the caller sets on them meanwhile holds.
TEST_F(LatticeChartLoadingQueueTest, ASeriesTheChartShowsIsNeverFilledOnTheQueue)
{
    FatalErrorsThrow fatal;
    held.keepSeries = true;
    auto chart = loadedChart();
    const auto shown = chart->series();
    ASSERT_EQ(shown.size(), 2u);
    // Held once the source has answered with the shown series, and again (if the queue reads on)
    // in the middle of reading series 1's points.
    reloadHeldAt(*chart, atSeries(1));
    held.holdAt(atPoint(1, 5));
    held.release();
    drainAll();
    EXPECT_EQ(shown[0]->dataSeries()->dataPoints().size(), 20u) << "series 0 was emptied while the chart draws it";
    shown[0]->setHidden(true);
    held.data[0].emplace_back(20, 20);
    chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(1, 0);
    chart->setNeedsLayout();
    finishLoading();

    ASSERT_EQ(chart->series().size(), 2u);
    EXPECT_EQ(chart->series()[0], shown[0]);
    EXPECT_TRUE(chart->series()[0]->hidden());
    EXPECT_EQ(loadedXValues(*chart->series()[0]), loadedXValues(held.data[0]));
    EXPECT_EQ(loadedXValues(*chart->series()[1]), loadedXValues(held.data[1]));
    EXPECT_EQ(drawnOffTheChartsAxes(*chart), "");
    EXPECT_EQ(chart->loadingQueueSize(), 0);
    chart->removeFromSuperview();
    m_host->settle(0);
    held.keepSeries = false;
    held.kept.clear();
}

// A rolling window fed between three questions of one read of series 0, each change announced:
// counted 20, point 15 is gone (5 dropped from the start); counted 20 again (5 appended); point 15
// gone again (5 more dropped). Every answer was true when it was given: the announcements tell the
// chart its source changed, nothing is fatal, and the chart reads again.
TEST_F(LatticeChartLoadingQueueTest, AWindowFedBetweenThreeQuestionsOfOneReadIsReadAgain)
{
    FatalErrorsThrow fatal;
    LogCapture log;
    auto chart = loadedChart();
    auto& points = held.data[0];
    double next = 20;
    auto drop = [&] {
        points.erase(points.begin(), points.begin() + 5);
        chart->removeNumberOfDataPointsFromStartOfSeriesAtIndex(5, 0);
    };
    auto append = [&] {
        for (int i = 0; i < 5; ++i, ++next)
            points.emplace_back(next, next);
        chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(5, 0);
    };
    reloadHeldAt(*chart, atPoint(0, 15));
    drop();
    // The window grows back before a count of series 0 asked after the missing point, and shrinks
    // again before point 15 is asked once more, if the chart asks them.
    held.holdAt(atPointCount(0));
    held.release();
    drainAll();
    if (held.held()) {
        append();
        held.holdAt(atPoint(0, 15));
        held.release();
        drainAll();
        if (held.held())
            drop();
    }
    finishLoading();

    ASSERT_EQ(chart->series().size(), 2u);
    EXPECT_EQ(loadedXValues(*chart->series()[0]), loadedXValues(held.data[0]));
    EXPECT_TRUE(log.containsText("changed while it was read")) << "nothing logged the change";
    EXPECT_EQ(drawnOffTheChartsAxes(*chart), "");
    EXPECT_EQ(chart->loadingQueueSize(), 0);
}

namespace {

// 2023-11-14 00:00:00 UTC, and an hour.
constexpr double kMidnight = 1699920000;
constexpr double kHour = 3600;

// What the caller may call on the main thread while a load is on the queue: a setter of the
// chart, of one of its axes or of a series it shows. `before` sets the chart up before the load;
// `kept` answers what is wrong once every load has ended (empty when what the caller set holds).
struct SetterCase {
    const char* name;
    // The primary x axis' type (see initWithFramePrimaryXAxisTypePrimaryYAxisType); date-time
    // axes take series 0 and 1 along hours from kMidnight.
    int32_t xType { 0 };
    std::function<void(LatticeChart&)> before;
    std::function<void(LatticeChart&)> set;
    std::function<std::string(LatticeChart&)> kept;
};

bool dated(int32_t xType)
{
    return xType == 1 || xType == 5;
}

LChartDiscontinuousDateTimeAxis& discontinuousDates(LatticeChart& chart)
{
    return static_cast<LChartDiscontinuousDateTimeAxis&>(*chart.xAxis());
}

LChartDiscontinuousNumberAxis& discontinuousNumbers(LatticeChart& chart)
{
    return static_cast<LChartDiscontinuousNumberAxis&>(*chart.xAxis());
}

// Every night from 20:00 for 8 hours.
Ref<LChartRepeatedTimePeriod> nights()
{
    static const auto period = LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
        NSDate::dateWithTimeIntervalSince1970(kMidnight - 4 * kHour), LChartDateFrequency::initWithHour(8),
        LChartDateFrequency::initWithDay(1));
    return period;
}

// From 05:00 for 3 hours on the first day.
Ref<LChartTimePeriod> morning()
{
    static const auto period = LChartTimePeriod::initWithStartAndLength(
        NSDate::dateWithTimeIntervalSince1970(kMidnight + 5 * kHour), LChartDateFrequency::initWithHour(3));
    return period;
}

std::string unless(bool holds, const std::string& wrong)
{
    return holds ? std::string() : wrong;
}

const std::vector<SetterCase>& setterCases()
{
    static const std::vector<SetterCase> cases = {
        { "a skip added to a number axis", 0, nullptr,
            [](LatticeChart& chart) { chart.xAxis()->addSkipFromTo(5.5, 7.5); },
            [](LatticeChart& chart) {
                return unless(chart.xAxis()->isSkippedData(Value(6.0)), "the skip 5.5..7.5 is gone");
            } },
        { "a number axis' skips cleared", 0, [](LatticeChart& chart) { chart.xAxis()->addSkipFromTo(5.5, 7.5); },
            [](LatticeChart& chart) { chart.xAxis()->clearSkips(); },
            [](LatticeChart& chart) {
                return unless(!chart.xAxis()->isSkippedData(Value(6.0)), "the skip 5.5..7.5 is back");
            } },
        { "a skip added to a discontinuous number axis", 4, nullptr,
            [](LatticeChart& chart) {
                discontinuousNumbers(chart).addSkip({ 10, 30 });
            },
            [](LatticeChart& chart) {
                return unless(discontinuousNumbers(chart).skips() == std::vector<LChartNumberSkip> { { 10, 30 } },
                    "the skip 10..30 is gone");
            } },
        { "a discontinuous number axis' skip removed, and one over it added after", 4,
            [](LatticeChart& chart) {
                discontinuousNumbers(chart).addSkip({ 10, 30 });
            },
            [](LatticeChart& chart) {
                discontinuousNumbers(chart).removeSkip({ 10, 30 });
            },
            [](LatticeChart& chart) {
                if (!discontinuousNumbers(chart).skips().empty())
                    return std::string("the skip 10..30 is back");
                discontinuousNumbers(chart).addSkip({ 20, 40 });
                return std::string();
            } },
        { "a daily period excluded", 5, nullptr,
            [](LatticeChart& chart) { discontinuousDates(chart).addExcludedRepeatedTimePeriod(nights()); },
            [](LatticeChart& chart) {
                auto& axis = discontinuousDates(chart);
                return unless(axis.excludedRepeatedTimePeriods().size() == 1
                        && axis.isSkippedData(Value::date(kMidnight + 2 * kHour)),
                    "the nights are not left out");
            } },
        { "a daily period no longer excluded", 5,
            [](LatticeChart& chart) { discontinuousDates(chart).addExcludedRepeatedTimePeriod(nights()); },
            [](LatticeChart& chart) {
                auto& axis = discontinuousDates(chart);
                axis.removeExcludedRepeatedTimePeriod(axis.excludedRepeatedTimePeriods().front());
            },
            [](LatticeChart& chart) {
                auto& axis = discontinuousDates(chart);
                return unless(axis.excludedRepeatedTimePeriods().empty()
                        && !axis.isSkippedData(Value::date(kMidnight + 2 * kHour)),
                    "the nights are left out again");
            } },
        { "a single period excluded", 5, nullptr,
            [](LatticeChart& chart) { discontinuousDates(chart).addExcludedTimePeriod(morning()); },
            [](LatticeChart& chart) {
                auto& axis = discontinuousDates(chart);
                return unless(
                    axis.excludedTimePeriods().size() == 1 && axis.isSkippedData(Value::date(kMidnight + 6 * kHour)),
                    "the morning is not left out");
            } },
        { "a single period no longer excluded", 5,
            [](LatticeChart& chart) { discontinuousDates(chart).addExcludedTimePeriod(morning()); },
            [](LatticeChart& chart) { discontinuousDates(chart).removeExcludedTimePeriod(morning()); },
            [](LatticeChart& chart) {
                auto& axis = discontinuousDates(chart);
                return unless(
                    axis.excludedTimePeriods().empty() && !axis.isSkippedData(Value::date(kMidnight + 6 * kHour)),
                    "the morning is left out again");
            } },
        { "a date axis' default range", 1, nullptr,
            [](LatticeChart& chart) {
                chart.xAxis()->setDefaultRange(LChartDateRange::initWithMinimumAndMaximum(
                    Value::date(kMidnight + 2 * kHour), Value::date(kMidnight + 8 * kHour)));
            },
            [](LatticeChart& chart) {
                auto range = chart.xAxis()->defaultRange();
                const double hours = range ? (range->max() - range->min()) / kHour : 0;
                return unless(
                    std::abs(hours - 6) < 1e-6, "the default range spans " + std::to_string(hours) + " hours");
            } },
        { "a number axis' default range", 0, nullptr,
            [](LatticeChart& chart) {
                chart.xAxis()->setDefaultRange(LChartRange::initWithMinimumAndMaximum(Value(2.0), Value(6.0)));
            },
            [](LatticeChart& chart) {
                auto range = chart.xAxis()->defaultRange();
                return unless(range && range->min() == 2 && range->max() == 6, "the default range 2..6 is gone");
            } },
        { "the theme", 0, nullptr, [](LatticeChart& chart) { chart.setTheme(LChartDarkTheme::init()); },
            [](LatticeChart& chart) {
                auto theme = LChartDarkTheme::init();
                for (size_t i = 0; i < chart.series().size(); ++i) {
                    auto* line = dynamic_cast<LChartLineSeries*>(chart.series()[i].get());
                    auto wanted = theme->lineSeriesStyleForSeriesAtIndex(static_cast<int32_t>(i), false)->lineColor();
                    if (!line || !line->style()->lineColor() || !line->style()->lineColor()->isEqual(wanted.get()))
                        return "series " + std::to_string(i) + " does not have the theme's line colour";
                }
                return std::string();
            } },
        { "the chart's title", 0, nullptr, [](LatticeChart& chart) { chart.setTitle("Fuel"); },
            [](LatticeChart& chart) { return unless(chart.title() == "Fuel", "the title is " + chart.title()); } },
        { "an axis' title", 0, nullptr, [](LatticeChart& chart) { chart.yAxis()->setTitle("Feet"); },
            [](LatticeChart& chart) { return unless(chart.yAxis()->title() == "Feet", "the y axis' title is gone"); } },
        { "an axis' gestures", 0, nullptr,
            [](LatticeChart& chart) {
                chart.xAxis()->setEnableGesturePanning(true);
                chart.xAxis()->setEnableGestureZooming(true);
            },
            [](LatticeChart& chart) {
                return unless(chart.xAxis()->enableGesturePanning() && chart.xAxis()->enableGestureZooming(),
                    "the x axis' gestures are off");
            } },
        { "the chart's colours", 0, nullptr,
            [](LatticeChart& chart) {
                chart.setBackgroundColor(UIColor::redColor());
                chart.setPlotAreaBackgroundColor(UIColor::blueColor());
            },
            [](LatticeChart& chart) {
                return unless(chart.backgroundColor() && chart.backgroundColor()->isEqual(UIColor::redColor().get())
                        && chart.plotAreaBackgroundColor()
                        && chart.plotAreaBackgroundColor()->isEqual(UIColor::blueColor().get()),
                    "the chart's colours are gone");
            } },
        { "an annotation added", 0, nullptr,
            [](LatticeChart& chart) {
                auto annotation = LChartAnnotation::init();
                annotation->setXAxis(chart.xAxes().front());
                annotation->setYAxis(chart.yAxes().front());
                annotation->setXValue(Value(4.0));
                annotation->setYValue(Value(4.0));
                chart.addAnnotation(annotation);
            },
            [](LatticeChart& chart) { return unless(chart.annotations().size() == 1, "the annotation is gone"); } },
        { "a series hidden", 0, nullptr, [](LatticeChart& chart) { chart.series()[0]->setHidden(true); },
            [](LatticeChart&) { return std::string(); } },
        { "a reload asked for", 0, nullptr, [](LatticeChart& chart) { chart.reloadData(); },
            [](LatticeChart&) { return std::string(); } },
        { "loading moved to the main thread", 0, nullptr,
            [](LatticeChart& chart) { chart.setLoadDataInBackground(false); },
            [](LatticeChart& chart) {
                return unless(!chart.loadDataInBackground(), "the chart loads in the background again");
            } },
    };
    return cases;
}

} // namespace

// Every setter x every phase of a load on the queue: what the caller set while the load was
// queued, read or waited to swap in holds once the loads have ended; nothing is fatal; every
// series is drawn against the axes the chart holds, with every point of the data source.
TEST_F(LatticeChartLoadingQueueTest, WhatTheCallerSetsWhileALoadIsOnTheQueueHolds)
{
    FatalErrorsThrow fatal;
    NSTimeZone::setDefaultTimeZoneForTesting("UTC");
    for (const auto& c : setterCases()) {
        for (Phase phase : { Phase::Queued, Phase::Reading, Phase::AboutToSwapIn }) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << nameOf(phase));
            held.datesAlongX = dated(c.xType);
            held.data = { {}, {} };
            for (int i = 0; i < 20; ++i) {
                const double x = dated(c.xType) ? kMidnight + i * kHour : i;
                held.data[0].emplace_back(x, i);
                held.data[1].emplace_back(x, 100 + i);
            }
            auto chart
                = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 400, 300), c.xType, 0);
            if (dated(c.xType))
                static_cast<LChartDateTimeAxis&>(*chart->xAxis()).setCal(NSCalendar::currentCalendar());
            if (c.before)
                c.before(*chart);
            chart = showLoaded(chart, true, &held);
            reloadStoppedAt(*chart, phase);
            std::string wrong;
            try {
                c.set(*chart);
                finishLoading();
                wrong = c.kept(*chart);
            } catch (const ChartFatalError& error) {
                wrong = std::string("the fatal error ") + error.what();
            }
            EXPECT_EQ(wrong, "");
            EXPECT_EQ(chart->loadingQueueSize(), 0);
            EXPECT_FALSE(chart->shouldReloadData());
            EXPECT_EQ(drawnOffTheChartsAxes(*chart), "");
            ASSERT_EQ(chart->series().size(), 2u);
            for (size_t i = 0; i < 2; ++i) {
                std::vector<double> shown;
                for (const auto& point : chart->series()[i]->dataSeries()->dataPoints())
                    shown.push_back(point->yValue().doubleValue());
                // Points in left-out time are left out of the series.
                std::vector<double> wanted;
                for (const auto& [x, y] : held.data[i])
                    if (!chart->xAxis()->isSkippedData(dated(c.xType) ? Value::date(x) : Value(x)))
                        wanted.push_back(y);
                EXPECT_EQ(shown, wanted) << "series " << i;
            }
            held.holdAt(nullptr);
            held.release();
            chart->removeFromSuperview();
            m_host->settle(0);
        }
    }
    NSTimeZone::resetForTesting();
}

namespace {

// Ends a run that cannot go on.
struct CallerRunStopped { };

// The seed and step the caller walk is at, for a fatal error on the loading queue, which ends the
// process (a throw out of a queued block) before the walk can name them.
std::atomic<uint32_t> s_callerWalkSeed { 0 }, s_callerWalkStep { 0 };

class NamesTheCallerWalksStepAtTermination {
public:
    NamesTheCallerWalksStepAtTermination()
        : m_previous(std::set_terminate([] {
            std::fprintf(stderr, "FAILED: the background-loading caller walk ended the process at seed %u, step %u\n",
                s_callerWalkSeed.load(), s_callerWalkStep.load());
            std::abort();
        }))
    {
    }
    ~NamesTheCallerWalksStepAtTermination() { std::set_terminate(m_previous); }
    NamesTheCallerWalksStepAtTermination(const NamesTheCallerWalksStepAtTermination&) = delete;
    NamesTheCallerWalksStepAtTermination& operator=(const NamesTheCallerWalksStepAtTermination&) = delete;

private:
    std::terminate_handler m_previous;
};

} // namespace

// A caller of the library that loads in the background, walking random steps: reloads whose
// reading is held at a random question of the data source while the caller acts, reloads left
// to run while it acts, and steps between loads. It adds, replaces and removes axes (naming some
// of them for a series, and naming them no more as they go), appends, drops and rolls points,
// hides and shows series, sets and clears skips and default ranges, sets the theme, takes the
// data source away and gives it back, lets the chart go while a load reads (ending the run; the
// chart must go on the main thread), and pinches, pans, long-presses and sets the ranges moving
// between.
// After every frame: no fatal error, no exception out, every axis' range finite and ordered.
// Once the loads of a step have finished, every series is drawn against axes the chart holds and
// holds every point of the data source; at the end the chart comes to rest.
// VX_CHART_SEEDS=n runs n seeds (VX_CHART_FIRST_SEED=k starts at k).
TEST_F(LatticeChartLoadingQueueTest, RandomRunsOfABackgroundLoadingCallerKeepTheChartSound)
{
    const uint32_t count = environmentCount("VX_CHART_SEEDS", 4), first = environmentCount("VX_CHART_FIRST_SEED", 1);
    FatalErrorsThrow fatal;
    NamesTheCallerWalksStepAtTermination naming;
    size_t failures = 0, heldLoads = 0, letGo = 0;
    for (uint32_t seed = first; seed < first + count; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        s_callerWalkSeed = seed;
        s_callerWalkStep = 0;
        Walk walk(seed);
        // The axes the source names for a series, by orientation: only axes the chart holds.
        std::map<int32_t, Ref<LChartAxis>> named[2];
        held.axisFor = [&named](int32_t series, int32_t orientation) -> Ref<LChartAxis> {
            auto found = named[orientation].find(series);
            return found == named[orientation].end() ? nullptr : found->second;
        };
        const int seriesCount = 1 + static_cast<int>(walk.below(3));
        held.data.assign(static_cast<size_t>(seriesCount), {});
        double nextX = 0;
        for (int i = 0; i < 12; ++i, ++nextX)
            for (auto& points : held.data)
                points.emplace_back(nextX, static_cast<double>(walk.below(100)));
        auto chart = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 400, 300), 0, 0);
        std::string what = "the first load";
        bool failed = false;
        auto fail = [&](const std::string& text) {
            if (failed)
                return;
            ADD_FAILURE() << "after " << what << ": " << text;
            ++failures;
            failed = true;
        };
        auto rangesSound = [&] {
            for (const auto& axis : chart->allAxes()) {
                const auto& range = axis->axisRangeInternal();
                if (range
                    && !(std::isfinite(range->min()) && std::isfinite(range->max()) && range->min() <= range->max()))
                    return "the range " + std::to_string(range->min()) + ".." + std::to_string(range->max()) + " of a "
                        + axis->className();
            }
            return std::string();
        };
        // Runs `body`, failing the run on a fatal error or an exception out of it.
        auto guarded = [&](const std::function<void()>& body) {
            try {
                body();
            } catch (const ChartFatalError& error) {
                fail(std::string("the fatal error ") + error.what());
            } catch (const std::exception& error) {
                fail(std::string("the exception ") + error.what());
            }
        };
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) {
                m_host->clock().moveWithoutDraining(1.0 / 60);
                guarded([] { runOnePass(); });
                if (auto wrong = rangesSound(); !wrong.empty())
                    fail(wrong + " is not finite and ordered");
            }
        };
        // Touches and drains run the run loop without moving the clock: a series still entering
        // or leaving would ask for frames for ever, so its animation ends first.
        auto animationsEnd = [&] {
            auto moving = [&] {
                const auto& all = chart->series();
                return std::any_of(all.begin(), all.end(),
                    [](const auto& series) { return series->isEntering() || series->isExiting(); });
            };
            for (int frame = 0; frame < 600 && moving(); ++frame)
                frames(1);
            if (moving()) {
                fail("a series still enters or leaves after 10 s of frames");
                throw CallerRunStopped {};
            }
        };
        auto drain = [&] {
            animationsEnd();
            guarded([] { drainAll(); });
        };
        // Waits for every load queued to be swapped in, with the layout passes after them.
        auto loadsEnd = [&] {
            for (int round = 0; round < 20; ++round) {
                drain();
                frames(1);
                if (chart->loadingQueueSize() == 0 && !chart->shouldReloadData())
                    return;
            }
            fail("the loads never end");
            throw CallerRunStopped {};
        };
        auto enableGestures = [](LChartAxis& axis) {
            axis.setEnableGestureZooming(true);
            axis.setEnableGesturePanning(true);
            axis.setEnableMomentumZooming(true);
            axis.setEnableMomentumPanning(true);
        };
        auto inWindow = [&](CGPoint p) { return chart->canvas()->overlay()->convertPointToView(p, nullptr); };
        auto plotPoint = [&] {
            CGRect plot = chart->canvas()->glView()->UIView::frame();
            return CGPointMake(plot.origin.x + 5 + walk.below(std::max(1, static_cast<int>(plot.size.width) - 10)),
                plot.origin.y + 5 + walk.below(std::max(1, static_cast<int>(plot.size.height) - 10)));
        };
        auto axesOf = [&](int32_t orientation) -> const std::vector<Ref<LChartAxis>>& {
            return orientation == 0 ? chart->xAxes() : chart->yAxes();
        };
        // What the caller does; `withSource`: also what changes the data source (its points or
        // the axes it names), which the walk does only while no load reads or one is held.
        auto act = [&](bool withSource) {
            uint32_t choice = walk.below(withSource ? 15 : 9);
            const auto series = static_cast<int32_t>(walk.below(static_cast<uint32_t>(held.data.size())));
            const auto orientation = static_cast<int32_t>(walk.below(2));
            // The setters a load reads or hands back, which the caller may call at any time.
            switch (choice) {
            case 5: {
                // Skips above the data's values, so that every point stays on its series.
                what = "a y axis' skips set or cleared";
                const auto& axes = chart->yAxes();
                if (axes.empty())
                    return;
                auto& axis = *axes[walk.below(static_cast<uint32_t>(axes.size()))];
                if (axis.skipList()->isEmpty())
                    axis.addSkipFromTo(150 + walk.below(20), 180 + walk.below(20));
                else
                    axis.clearSkips();
                return;
            }
            case 6: {
                what = "an axis' default range set or let follow the data";
                const auto& axes = axesOf(orientation);
                if (axes.empty())
                    return;
                auto& axis = *axes[walk.below(static_cast<uint32_t>(axes.size()))];
                const double from = walk.within(-10, 50);
                axis.setDefaultRange(walk.below(3) == 0
                        ? nullptr
                        : LChartRange::initWithMinimumAndMaximum(Value(from), Value(from + walk.within(1, 100))));
                return;
            }
            case 7:
                what = "the theme set";
                chart->setTheme(walk.below(2) ? Ref<LChartTheme>(LChartDarkTheme::init()) : LChartTheme::init());
                return;
            case 8:
                what = "the data source taken away and given back";
                chart->setDatasource(nullptr);
                chart->setDatasource(&held);
                chart->setNeedsLayout();
                return;
            default:
                if (choice > 8)
                    choice -= 4;
                break;
            }
            switch (choice) {
            case 0: {
                what = "a pinch";
                animationsEnd();
                CGPoint c = plotPoint();
                TouchSynthesis::TwoFingers fingers(
                    inWindow(CGPointMake(c.x - 30, c.y)), inWindow(CGPointMake(c.x + 30, c.y)));
                fingers.spread(walk.below(2) ? 60 : -30, 4, 0.02);
                break;
            }
            case 1: {
                what = "a pan";
                animationsEnd();
                TouchSynthesis::Finger finger(inWindow(plotPoint()));
                finger.moveTo(inWindow(plotPoint()), 4, 0.02);
                break;
            }
            case 2: {
                what = walk.below(2) ? "a long press" : "a tap";
                animationsEnd();
                if (what == std::string("a tap")) {
                    TouchSynthesis::tap(inWindow(plotPoint()));
                } else {
                    TouchSynthesis::Finger finger(inWindow(plotPoint()));
                    finger.hold(0.6);
                    finger.moveTo(inWindow(plotPoint()), 3, 0.02);
                }
                break;
            }
            case 3: {
                what = "the ranges set moving";
                for (const auto& axis : chart->allAxes()) {
                    const auto& range = axis->axisRangeInternal();
                    if (!range)
                        continue;
                    const double by = (range->max() - range->min()) * walk.within(-1, 1);
                    axis->setRangeInternalWithMinimumAndMaximumWithAnimationUsingBounceLimits(
                        Value(range->min() + by), Value(range->max() + by), true, false);
                }
                break;
            }
            case 4: {
                what = "a series hidden or shown";
                const auto& shown = chart->series();
                if (shown.empty())
                    break;
                const auto& each = shown[walk.below(static_cast<uint32_t>(shown.size()))];
                each->setHidden(!each->hidden());
                chart->redrawChartIncludePlotArea(true);
                break;
            }
            case 5: {
                what = "an axis added";
                auto axis = LChartNumberAxis::init();
                axis->setAxisPosition(static_cast<int32_t>(walk.below(2)));
                enableGestures(*axis);
                orientation == 0 ? chart->addXAxis(axis) : chart->addYAxis(axis);
                if (walk.below(2))
                    named[orientation][series] = axis;
                chart->setNeedsLayout();
                break;
            }
            case 6: {
                what = "an axis replaced";
                const auto& axes = axesOf(orientation);
                if (axes.empty())
                    break;
                // The caller keeps no reference to the axis it replaces.
                const Ref<LChartAxis>& old = axes[walk.below(static_cast<uint32_t>(axes.size()))];
                auto axis = LChartNumberAxis::init();
                enableGestures(*axis);
                for (auto& [index, choice] : named[orientation])
                    if (choice == old)
                        choice = axis;
                orientation == 0 ? chart->replaceXAxisWithAxis(old, axis) : chart->replaceYAxisWithAxis(old, axis);
                chart->setNeedsLayout();
                break;
            }
            case 7: {
                what = "an axis removed";
                const auto& axes = axesOf(orientation);
                if (axes.size() < 2)
                    break;
                const Ref<LChartAxis> leaving = axes[1 + walk.below(static_cast<uint32_t>(axes.size() - 1))];
                std::erase_if(named[orientation], [&](const auto& entry) { return entry.second == leaving; });
                orientation == 0 ? chart->removeXAxis(leaving) : chart->removeYAxis(leaving);
                chart->setNeedsLayout();
                break;
            }
            case 8: {
                what = "points appended";
                const auto added = 1 + static_cast<int32_t>(walk.below(6));
                for (int32_t i = 0; i < added; ++i, ++nextX)
                    held.data[series].emplace_back(nextX, static_cast<double>(walk.below(100)));
                chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(added, series);
                chart->setNeedsLayout();
                break;
            }
            case 9: {
                what = "points dropped from the start";
                auto& points = held.data[series];
                const auto dropped = static_cast<int32_t>(walk.below(static_cast<uint32_t>(points.size()) + 1));
                points.erase(points.begin(), points.begin() + dropped);
                chart->removeNumberOfDataPointsFromStartOfSeriesAtIndex(dropped, series);
                chart->setNeedsLayout();
                break;
            }
            default: {
                what = "a rolling window fed";
                auto& points = held.data[series];
                const auto dropped = static_cast<int32_t>(walk.below(static_cast<uint32_t>(points.size()) + 1));
                const auto added = 1 + static_cast<int32_t>(walk.below(10));
                points.erase(points.begin(), points.begin() + dropped);
                for (int32_t i = 0; i < added; ++i, ++nextX)
                    points.emplace_back(nextX, static_cast<double>(walk.below(100)));
                chart->removeNumberOfDataPointsFromStartOfSeriesAtIndex(dropped, series);
                chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(added, series);
                chart->setNeedsLayout();
                break;
            }
            }
        };
        // Every point of the data source on its series, once the loads have ended.
        auto dataShown = [&] {
            if (chart->series().size() != held.data.size())
                fail(std::to_string(chart->series().size()) + " series shown of " + std::to_string(held.data.size()));
            for (size_t i = 0; i < chart->series().size() && i < held.data.size(); ++i)
                if (loadedXValues(*chart->series()[i]) != loadedXValues(held.data[i]))
                    fail("series " + std::to_string(i) + " holds "
                        + std::to_string(chart->series()[i]->dataSeries()->dataPoints().size())
                        + " points, not the data source's " + std::to_string(held.data[i].size()));
        };
        // The question a held load waits at: the count of series, a series, its count or a point.
        auto someQuestion = [&]() -> std::function<bool(const SourceQuestion&)> {
            const auto series = static_cast<int32_t>(walk.below(static_cast<uint32_t>(held.data.size())));
            switch (walk.below(4)) {
            case 0:
                return [](const SourceQuestion& q) { return q.kind == SourceQuestion::Kind::SeriesCount; };
            case 1:
                return atSeries(series);
            case 2:
                return atPointCount(series);
            default:
                return atPoint(
                    series, static_cast<int32_t>(walk.below(static_cast<uint32_t>(held.data[series].size()) + 1)));
            }
        };
        try {
            guarded([&] { chart = showLoaded(chart, true, &held); });
            if (!failed) {
                for (const auto& axis : chart->allAxes())
                    enableGestures(*axis);
                chart->canvasOverlayView()->enableAppropriateGestureRecognisers();
                for (const auto& each : chart->series())
                    each->setCrosshairEnabled(true);
            }
            for (int step = 0; step < 16 && !failed; ++step) {
                s_callerWalkStep = static_cast<uint32_t>(step + 1);
                switch (walk.below(3)) {
                case 0:
                    // Between loads: a step may have asked for one (an axis replaced, points for a
                    // series no axis holds), which ends before the source changes.
                    for (uint32_t n = 1 + walk.below(3); n > 0 && !failed; --n) {
                        loadsEnd();
                        guarded([&] { act(true); });
                        frames(1 + static_cast<int>(walk.below(10)));
                    }
                    break;
                case 1: {
                    // While a load reads, held at a question.
                    what = "a reload held while it reads";
                    held.holdAt(someQuestion());
                    chart->reloadData();
                    chart->setNeedsLayout();
                    drain();
                    if (held.held()) {
                        ++heldLoads;
                        for (uint32_t n = 1 + walk.below(3); n > 0 && !failed; --n) {
                            guarded([&] { act(true); });
                            frames(static_cast<int>(walk.below(4)));
                        }
                        if (walk.below(12) == 0) {
                            // The screen closed while the load reads: the chart goes once the
                            // load has ended, on the main thread, and the run ends with it.
                            what = "the chart let go while a load reads";
                            Weak<LatticeChart> gone = chart;
                            chart->removeFromSuperview();
                            chart.reset();
                            held.release();
                            guarded([] { drainAll(); });
                            if (!gone.expired())
                                fail("the chart outlived the load");
                            ++letGo;
                            throw CallerRunStopped {};
                        }
                    } else {
                        held.holdAt(nullptr);
                    }
                    held.release();
                    // The load goes on while the caller touches and moves the chart.
                    for (uint32_t n = walk.below(3); n > 0 && !failed; --n) {
                        guarded([&] { act(false); });
                        frames(1 + static_cast<int>(walk.below(4)));
                    }
                    break;
                }
                default:
                    // A reload left to run while the caller touches and moves the chart.
                    what = "a reload";
                    chart->reloadData();
                    chart->setNeedsLayout();
                    frames(1);
                    for (uint32_t n = walk.below(3); n > 0 && !failed; --n) {
                        guarded([&] { act(false); });
                        frames(1 + static_cast<int>(walk.below(4)));
                    }
                    break;
                }
                loadsEnd();
                if (auto wrong = drawnOffTheChartsAxes(*chart); !wrong.empty())
                    fail(wrong);
                dataShown();
            }
            // The chart comes to rest with every point of the data source on its series.
            what = "the end of the run";
            loadsEnd();
            frames(300);
            for (const auto& series : chart->series())
                if (series->isEntering() || series->isExiting() || series->delayAnimation())
                    fail("a series still enters or leaves at the end of the run");
            const int32_t drawn = chart->canvas()->framesDrawn();
            frames(10);
            if (chart->canvas()->framesDrawn() != drawn)
                fail("the chart still draws at the end of the run");
            dataShown();
        } catch (const CallerRunStopped&) {
        }
        held.holdAt(nullptr);
        held.release();
        if (chart)
            chart->removeFromSuperview();
        m_host->settle(1);
        held.axisFor = nullptr;
    }
    EXPECT_EQ(failures, 0u);
    // Enough loads were held for the walk to mean something.
    EXPECT_GE(heldLoads * 2, count) << heldLoads << " loads held in " << count << " runs (" << letGo
                                    << " charts let go while one read)";
}
