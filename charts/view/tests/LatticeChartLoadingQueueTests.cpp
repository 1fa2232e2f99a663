#include "charts/view/LatticeChart.h"

#include "charts/LChartAxis.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartNumberAxis.h"
#include "charts/LChartRange.h"
#include "charts/LChartSeriesGroup.h"
#include "charts/tests/ChartTestSupport.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/tests/ChartViewTestSupport.h"
#include "charts/view/tests/HeldReadSource.h"
#include "testing/Drain.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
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
std::vector<double> xValues(const LChartSeries& series)
{
    std::vector<double> values;
    for (const auto& point : series.dataSeries()->dataPoints())
        values.push_back(point->xValue().doubleValue());
    return values;
}

std::vector<double> xValues(const std::vector<std::pair<double, double>>& points)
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
        EXPECT_EQ(xValues(*chart->series()[0]), xValues(held.data[0]));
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
        EXPECT_EQ(xValues(*chart->series()[0]), xValues(held.data[0]));
        EXPECT_EQ(xValues(*chart->series()[1]), xValues(held.data[1]));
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
    EXPECT_EQ(xValues(*chart->series()[0]), xValues(held.data[0]));
    EXPECT_EQ(held.data[0].size(), 22u);
    EXPECT_TRUE(log.containsText("changed while it was read")) << "nothing logged the change";
    EXPECT_EQ(drawnOffTheChartsAxes(*chart), "");
    EXPECT_EQ(chart->loadingQueueSize(), 0);
}
