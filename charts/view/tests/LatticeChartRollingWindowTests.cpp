// A rolling window: points appended at the end of a series and dropped from its start, announced
// to the chart, leave the series as a fresh load of the same data would: the same points in the
// same order, in the same bins, with the same extents, drawn to the same pixels.

#include "charts/LChartBandSeries.h"
#include "charts/LChartBarSeries.h"
#include "charts/LChartCandlestickSeries.h"
#include "charts/LChartColumnSeries.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartMultiYDataPoint.h"
#include "charts/LChartOHLCSeries.h"
#include "charts/LChartOrderedDictionary.h"
#include "charts/LChartRange.h"
#include "charts/LChartScatterSeries.h"
#include "charts/LChartSeriesDataBin.h"
#include "charts/LChartStepLineSeries.h"
#include "charts/gl/LChartGLView.h"
#include "charts/tests/ChartTestSupport.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/tests/ChartViewTestSupport.h"

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <sstream>

namespace {

constexpr double kRollNaN = std::numeric_limits<double>::quiet_NaN();

// A point of the window: x, y and, for the kinds that take them, keyed y values.
struct RollSample {
    double x;
    double y;
    std::map<std::string, double> keyed {};
};

// One series of a kind over a window of samples the test appends to and drops from.
class RollingSource final : public LChartDatasource {
public:
    std::function<Ref<LChartLoadableSeries>()> make;
    std::deque<RollSample> window;
    // The series' axes swap for a kind that runs along y (bars).
    bool alongY { false };

    int32_t numberOfSeriesInSChart(LChartLoaderHost&) override { return 1; }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost&, int32_t) override { return make(); }
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t) override
    {
        return static_cast<int32_t>(window.size());
    }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(LChartLoaderHost&, int32_t index, int32_t) override
    {
        const RollSample& sample = window[static_cast<size_t>(index)];
        const double along = alongY ? sample.y : sample.x;
        const double across = alongY ? sample.x : sample.y;
        if (!sample.keyed.empty()) {
            auto point = LChartMultiYDataPoint::init();
            point->setXValue(Value(along));
            Value keyed = Value::mutableDictionary();
            for (const auto& [key, value] : sample.keyed)
                keyed.setObjectForKey(Value(value), Value(key));
            point->setYValues(keyed);
            return point;
        }
        auto point = LChartDataPoint::init();
        point->setXValue(Value(along));
        point->setYValue(Value(across));
        return point;
    }
};

std::string describeRolled(const Value& value)
{
    if (value.isNil())
        return "nil";
    std::ostringstream text;
    text << value.doubleValue();
    return text.str();
}

// The series' points in order with their keyed values, and its extents.
std::string rolledPointsOf(const LChartSeries& series)
{
    std::ostringstream text;
    for (const auto& point : series.dataSeries()->dataPoints()) {
        text << "(" << describeRolled(point->xValue()) << "," << describeRolled(point->yValue());
        if (point->yValues().count() > 0)
            for (const auto& [key, value] : point->yValues().entries())
                text << " " << key.stringValue() << "=" << describeRolled(value);
        text << ")";
    }
    return text.str();
}

std::string rolledExtentsOf(const LChartSeries& series)
{
    const auto* data = series.dataSeries();
    auto range = [](const Ref<LChartRange>& r) {
        return r ? describeRolled(r->minimum()) + ".." + describeRolled(r->maximum()) : std::string("none");
    };
    return "x " + range(data->rangeX()) + ", y " + range(data->rangeY());
}

// The points of the bins in the bins' order, each bin's end value checked against its last point:
// a dropped point left in a bin is drawn though the series no longer holds it.
std::string rolledBinsOf(const LChartSeries& series)
{
    std::ostringstream text;
    const auto& bins = series.dataBins();
    for (uint32_t i = 0; i < bins.count(); ++i) {
        auto bin = bins.objectAtIndexAs<LChartSeriesDataBin>(i);
        for (const auto& point : bin->dataPoints())
            text << describeRolled(series.changedValueOfDataPoint(*point)) << " ";
        if (!bin->dataPoints().empty()
            && describeRolled(bin->endValue())
                != describeRolled(series.changedValueOfDataPoint(*bin->dataPoints().back())))
            text << "(bin ends at " << describeRolled(bin->endValue()) << ") ";
    }
    return text.str();
}

// Where the plot areas the two charts last presented differ: "" when every pixel is the same,
// else how many differ and the first of them.
std::string drawnDifference(LatticeChart& chart, LatticeChart& other)
{
    auto a = chart.canvas()->glView()->layer()->contents();
    auto b = other.canvas()->glView()->layer()->contents();
    if (!a || !b)
        return "no image presented";
    if (a->width() != b->width() || a->height() != b->height())
        return "sizes differ";
    size_t differing = 0;
    std::string first;
    for (size_t y = 0; y < a->height(); ++y) {
        for (size_t x = 0; x < a->width(); ++x) {
            const uint8_t* p = a->bytes() + y * a->bytesPerRow() + x * 4;
            const uint8_t* q = b->bytes() + y * b->bytesPerRow() + x * 4;
            if (std::memcmp(p, q, 4) == 0)
                continue;
            if (differing++ == 0)
                first = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    }
    return differing == 0 ? "" : std::to_string(differing) + " pixels differ, the first at " + first;
}

struct RollKind {
    const char* name;
    std::function<Ref<LChartLoadableSeries>()> make;
    // The keys of the kind's y values; none for a kind of single values.
    std::vector<std::string> keys;
    bool alongY { false };
};

// A sample of the kind: keyed kinds spread their values about y.
RollSample rolledSampleOf(const RollKind& kind, double x, double y)
{
    RollSample sample { x, y };
    if (kind.keys.size() == 2)
        sample.keyed = { { "High", y + 1 }, { "Low", y - 1 } };
    else if (kind.keys.size() == 4)
        sample.keyed = { { "Open", y }, { "High", y + 2 }, { "Low", y - 3 }, { "Close", y + 1 } };
    return sample;
}

// A step of the window: so many points dropped from its start, then these appended (y values,
// x running on from the last).
struct RollStep {
    int dropped;
    std::vector<double> appended;
};

struct RollCase {
    const char* name;
    std::vector<double> first;
    std::vector<RollStep> steps;
};

const RollCase kRollCases[] = {
    { "the dropped point held the largest y", { 9, 3, 4, 5, 2 }, { { 1, { 1 } }, { 2, { 3, 2 } } } },
    { "the dropped point held the smallest y", { -4, 3, 4, 5, 2 }, { { 1, { 6 } }, { 1, {} } } },
    { "the largest y held twice, dropped once then again", { 9, 1, 9, 5, 2 }, { { 1, {} }, { 2, { 4 } } } },
    { "the smallest y tied by an appended point", { 0, 3, 4, 5 }, { { 0, { 0 } }, { 1, { 7 } }, { 3, { 8 } } } },
    { "every y the same", { 4, 4, 4, 4, 4, 4 }, { { 2, { 4, 4 } }, { 3, { 4 } } } },
    { "a window that climbs", { 1, 2, 3, 4, 5, 6, 7, 8 }, { { 3, { 9, 10, 11 } }, { 3, { 12, 13, 14 } } } },
    { "a window that falls", { 8, 7, 6, 5, 4, 3, 2, 1 }, { { 3, { 0, -1, -2 } }, { 3, { -3, -4, -5 } } } },
    { "dropped to one point and grown again", { 5, 1, 7 }, { { 2, {} }, { 0, { 3, 9, 2 } }, { 3, { 6 } } } },
    { "every point dropped and new ones appended", { 5, 1, 7 }, { { 3, {} }, { 0, { 2, 8 } } } },
    { "more dropped than held", { 5, 1, 7 }, { { 5, { 4 } } } },
    { "a point without a finite y appended and dropped", { 5, 1, 7 }, { { 0, { kRollNaN, 3 } }, { 2, { 2 } } } },
    { "a long window rolled past many bins", {}, {} },
};

} // namespace

class LatticeChartRollingWindowTest : public ChartViewTest {
protected:
    static std::vector<RollKind> kinds()
    {
        return {
            { "line", [] { return LChartLineSeries::init(); }, {} },
            { "step line", [] { return LChartStepLineSeries::init(); }, {} },
            { "scatter", [] { return LChartScatterSeries::init(); }, {} },
            { "column", [] { return LChartColumnSeries::init(); }, {} },
            { "bar", [] { return LChartBarSeries::init(); }, {}, true },
            { "band", [] { return LChartBandSeries::init(); }, { "High", "Low" } },
            { "OHLC", [] { return LChartOHLCSeries::init(); }, { "Open", "High", "Low", "Close" } },
            { "candlestick", [] { return LChartCandlestickSeries::init(); }, { "Open", "High", "Low", "Close" } },
        };
    }
    Ref<LatticeChart> loadedChart(LChartDatasource& data, bool background)
    {
        auto chart = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 400, 300), 0, 0);
        return showLoaded(chart, background, &data);
    }
    // A frame of a dense wave's window: `count` points dropped from its start and as many appended
    // (x running on), announced to the chart, which is asked to redraw.
    static void rollWave(LatticeChart& chart, RollingSource& data, int count)
    {
        for (int i = 0; i < count; ++i) {
            const double x = data.window.empty() ? 0 : data.window.back().x + 1;
            if (!data.window.empty())
                data.window.pop_front();
            data.window.push_back({ x, 50 + 40 * std::sin(x * 0.01) + 5 * std::sin(x * 0.37) });
        }
        chart.removeNumberOfDataPointsFromStartOfSeriesAtIndex(count, 0);
        chart.appendNumberOfDataPointsToEndOfSeriesAtIndex(count, 0);
        chart.redrawChart();
    }
    // A dense wave's window of `count` points from x 0.
    static void fillWave(RollingSource& data, int count)
    {
        for (int i = 0; i < count; ++i) {
            const double x = i;
            data.window.push_back({ x, 50 + 40 * std::sin(x * 0.01) + 5 * std::sin(x * 0.37) });
        }
    }
    // Tells the chart of points dropped from the start of a series and appended to it, as the
    // source made them, and lets it draw the frame.
    void announce(LatticeChart& chart, int32_t series, int dropped, size_t appended)
    {
        if (dropped > 0)
            chart.removeNumberOfDataPointsFromStartOfSeriesAtIndex(dropped, series);
        if (appended > 0)
            chart.appendNumberOfDataPointsToEndOfSeriesAtIndex(static_cast<int32_t>(appended), series);
        chart.redrawChart();
        m_host->settle(0);
    }
};

TEST_F(LatticeChartRollingWindowTest, ARolledWindowHoldsWhatAFreshLoadOfTheSameDataHolds)
{
    FatalErrorsThrow fatal;
    for (const auto& kind : kinds()) {
        for (const auto& c : kRollCases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            RollingSource rolling;
            rolling.make = kind.make;
            rolling.alongY = kind.alongY;
            double nextX = 0;
            auto append = [&](double y) { rolling.window.push_back(rolledSampleOf(kind, nextX++, y)); };
            std::vector<RollStep> steps = c.steps;
            if (c.first.empty()) {
                // 300 points, in five bins and more: 70 dropped and 70 appended at a time, the
                // largest and smallest values among the dropped ones.
                for (int i = 0; i < 300; ++i)
                    append(std::sin(i * 0.3) * 10 + (i % 70 == 3 ? 50 : 0) - (i % 70 == 9 ? 50 : 0));
                for (int round = 0; round < 6; ++round) {
                    RollStep step { 70, {} };
                    for (int i = 0; i < 70; ++i)
                        step.appended.push_back(std::cos(i * 0.2) * 10 + (i == 5 ? 60 : 0));
                    steps.push_back(step);
                }
            } else {
                for (double y : c.first)
                    append(y);
            }
            auto chart = loadedChart(rolling, false);
            for (const auto& step : steps) {
                int held = static_cast<int>(rolling.window.size());
                for (int i = 0; i < std::min(step.dropped, held); ++i)
                    rolling.window.pop_front();
                for (double y : step.appended)
                    append(y);
                announce(*chart, 0, step.dropped, step.appended.size());
            }
            RollingSource fresh;
            fresh.make = kind.make;
            fresh.alongY = kind.alongY;
            fresh.window = rolling.window;
            auto loaded = loadedChart(fresh, false);

            ASSERT_EQ(chart->series().size(), 1u);
            ASSERT_EQ(loaded->series().size(), 1u);
            const auto& rolled = *chart->series().front();
            const auto& expected = *loaded->series().front();
            EXPECT_EQ(rolledPointsOf(rolled), rolledPointsOf(expected));
            EXPECT_EQ(rolledExtentsOf(rolled), rolledExtentsOf(expected));
            EXPECT_EQ(rolledBinsOf(rolled), rolledBinsOf(expected));
            chart->removeFromSuperview();
            loaded->removeFromSuperview();
            m_host->settle(0);
        }
    }
}

// Points the chart left out (no finite y) among those the source drops from its start: the chart
// drops the points the source dropped, not as many of the points it kept.
TEST_F(LatticeChartRollingWindowTest, PointsLeftOutAmongTheDroppedOnesDropNoneTheSourceKeeps)
{
    FatalErrorsThrow fatal;
    const RollKind kind { "line", [] { return LChartLineSeries::init(); }, {} };
    struct Case {
        const char* name;
        std::vector<double> first;
        int dropped;
    };
    const Case cases[] = {
        { "one left out first", { kRollNaN, 1, 2, 3 }, 1 },
        { "two left out among three dropped", { 1, kRollNaN, kRollNaN, 4, 5 }, 3 },
        { "the last dropped left out", { 1, 2, kRollNaN, 4 }, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RollingSource rolling;
        rolling.make = kind.make;
        double nextX = 0;
        for (double y : c.first)
            rolling.window.push_back({ nextX++, y });
        auto chart = loadedChart(rolling, false);
        for (int i = 0; i < c.dropped; ++i)
            rolling.window.pop_front();
        rolling.window.push_back({ nextX++, 9 });
        chart->removeNumberOfDataPointsFromStartOfSeriesAtIndex(c.dropped, 0);
        chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(1, 0);
        chart->redrawChart();
        m_host->settle(0);

        RollingSource fresh;
        fresh.make = kind.make;
        fresh.window = rolling.window;
        auto loaded = loadedChart(fresh, false);
        EXPECT_EQ(rolledPointsOf(*chart->series().front()), rolledPointsOf(*loaded->series().front()));
        EXPECT_EQ(rolledExtentsOf(*chart->series().front()), rolledExtentsOf(*loaded->series().front()));
        chart->removeFromSuperview();
        loaded->removeFromSuperview();
        m_host->settle(0);
    }
}

// A line far denser than its pixel columns (about 15 points a column), rolled on 17 points a frame
// across bins: each frame draws what a fresh load of the window drawn the plain way draws, pixel
// for pixel, though the frame builds only the bins at the window's two ends, keeps the rest and
// draws its thin line pieces together. The rolled window's bins are cut at other points than a
// fresh load's; a column a bin's edge crosses is drawn from the same points all the same (a step
// line's corners made a column drawn from the points of two bins differ by a pixel).
TEST_F(LatticeChartRollingWindowTest, ADenseRolledLineDrawsEachFrameAsAFreshLoadDraws)
{
    FatalErrorsThrow fatal;
    const RollKind kinds[] = {
        { "line", [] { return LChartLineSeries::init(); }, {} },
        { "step line", [] { return LChartStepLineSeries::init(); }, {} },
    };
    // The drawer's buffers take the dropped bins' places for the new ones (the default), or lay
    // every block out again when they reach their end (the plain way): frames that move blocks
    // draw as a fresh load does.
    for (bool reuseGaps : { true, false }) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(kind.name) + (reuseGaps ? ", gaps reused" : ", laid out again"));
            RollingSource rolling;
            rolling.make = kind.make;
            fillWave(rolling, 6000);
            auto chart = loadedChart(rolling, false);
            auto& drawer = chart->canvas()->glView()->drawer();
            // Times the buffers were laid out again whole (or grown and rewritten), and blocks
            // placed in gaps.
            auto moved = [&] {
                std::array<uint64_t, 2> counts {};
                for (auto set : { LChartGL::BufferKind::Vertices, LChartGL::BufferKind::Indices }) {
                    counts[0] += drawer.set(set).layoutCount();
                    counts[1] += drawer.set(set).gapPlacements();
                }
                return counts;
            };
            for (auto set : { LChartGL::BufferKind::Vertices, LChartGL::BufferKind::Indices })
                drawer.set(set).setReuseGaps(reuseGaps);
            const auto atStart = moved();
            bool placedInGap = false, laidOut = false;
            auto crossed = [&] { return reuseGaps ? placedInGap : laidOut; };
            for (int frame = 0; frame < 12 || (frame < 60 && !crossed()); ++frame) {
                SCOPED_TRACE("frame " + std::to_string(frame));
                const auto before = moved();
                // The plain way rolls 170 points a frame, so its buffers reach their end within a
                // few dozen frames.
                rollWave(*chart, rolling, reuseGaps ? 17 : 170);
                m_host->settle(0);
                const auto after = moved();
                const bool movedNow = after != before;
                laidOut = laidOut || after[0] > before[0];
                placedInGap = placedInGap || after[1] > before[1];
                if (frame % 4 != 3 && !movedNow)
                    continue;
                // A fresh load drawn the plain way: each thin line piece under its own settings.
                RollingSource fresh;
                fresh.make = kind.make;
                fresh.window = rolling.window;
                auto plain
                    = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 400, 300), 0, 0);
                plain->canvas()->glView()->drawer().setLinesShareSettings(false);
                auto loaded = showLoaded(plain, false, &fresh);
                EXPECT_EQ(drawnDifference(*chart, *loaded), "");
                loaded->removeFromSuperview();
                m_host->settle(0);
            }
            EXPECT_TRUE(crossed()) << "placed in a gap " << placedInGap << ", laid out whole " << laidOut;
            // Taking the gaps, the buffers are never laid out again or grown.
            if (reuseGaps) {
                EXPECT_EQ(moved()[0], atStart[0]);
            }
            chart->removeFromSuperview();
            m_host->settle(0);
        }
    }
}

// A frame of a rolling window moves its ticks along: the labels whose text stays are laid out
// again where they now stand, not drawn again (every label of both axes was, each frame, set again
// to the alignment it had). Only a label whose text changed draws.
TEST_F(LatticeChartRollingWindowTest, ARollingFrameDrawsOnlyTheTickLabelsWhoseTextChanged)
{
    FatalErrorsThrow fatal;
    RollingSource rolling;
    rolling.make = [] { return LChartLineSeries::init(); };
    fillWave(rolling, 2000);
    auto chart = loadedChart(rolling, false);
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        std::map<const UILabel*, std::string> before;
        for (auto* axis : { chart->xAxis(), chart->yAxis() })
            for (const auto& tick : axis->tickMarks())
                if (const auto& label = tick->tickLabel())
                    before[label.get()] = label->text();
        rollWave(*chart, rolling, 17);
        chart->layoutIfNeeded();
        size_t kept = 0;
        for (auto* axis : { chart->xAxis(), chart->yAxis() })
            for (const auto& tick : axis->tickMarks()) {
                const auto& label = tick->tickLabel();
                auto was = label ? before.find(label.get()) : before.end();
                if (was == before.end() || was->second != label->text() || !label->superview())
                    continue;
                ++kept;
                EXPECT_FALSE(label->layer()->needsDisplay()) << "'" << label->text() << "' drawn again";
            }
        EXPECT_GT(kept, 4u);
        m_host->settle(0);
    }
    chart->removeFromSuperview();
    m_host->settle(0);
}

namespace {

// Series of one kind whose points stand at the given places along the bars' axis (x for columns,
// y for bars), each with the value 10 + its place across: the test appends to and drops from
// them.
class SlotSource final : public LChartDatasource {
public:
    std::function<Ref<LChartLoadableSeries>()> make;
    bool alongY { false };
    std::vector<std::deque<double>> places;

    int32_t numberOfSeriesInSChart(LChartLoaderHost&) override { return static_cast<int32_t>(places.size()); }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost&, int32_t) override { return make(); }
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t series) override
    {
        return static_cast<int32_t>(places[static_cast<size_t>(series)].size());
    }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(LChartLoaderHost&, int32_t index, int32_t series) override
    {
        const double place = places[static_cast<size_t>(series)][static_cast<size_t>(index)];
        auto point = LChartDataPoint::init();
        point->setXValue(Value(alongY ? 10.0 + place : place));
        point->setYValue(Value(alongY ? place : 10.0 + place));
        return point;
    }
};

// The slots the bars' axis computed (spacing, first and last place) and where each point of each
// series stands.
std::string slotsOf(LatticeChart& chart, bool alongY)
{
    std::ostringstream text;
    text.precision(17);
    const LChartAxis& axis = alongY ? *chart.yAxis() : *chart.xAxis();
    text << "spacing " << axis.barColSpacing() << ", from " << describeRolled(axis.barColMin()) << " to "
         << describeRolled(axis.barColMax()) << ";";
    for (const auto& series : chart.series()) {
        text << " [";
        for (const auto& point : series->dataSeries()->dataPoints())
            text << "(" << point->xCoord() << "," << point->yCoord() << ")";
        text << "]";
    }
    return text.str();
}

} // namespace

// Columns take their width and places from the smallest spacing between the places of every
// column series on the axis (places that print alike with six decimals share a slot); bars
// likewise along y. A frame that appends and drops points updates the slots by what it adds and
// drops: after each step the axis' slots and every point's place are those a fresh load of the
// same data gives, whether the step narrowed the columns, widened them or left them.
TEST_F(LatticeChartRollingWindowTest, ColumnsAndBarsAfterAppendsAndDropsStandWhereAFreshLoadPutsThem)
{
    FatalErrorsThrow fatal;
    struct Step {
        size_t series;
        int dropped;
        std::vector<double> appended;
    };
    struct Case {
        const char* name;
        std::vector<std::deque<double>> first;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "an append closer than any pair narrows the columns", { { 0, 2, 4 } },
            { { 0, 0, { 4.25 } }, { 0, 1, { 5 } } } },
        { "the closest pair dropped widens them", { { 0, 0.5, 2, 4, 6 } }, { { 0, 2, { 7 } }, { 0, 1, {} } } },
        { "places printing alike share a slot", { { 0, 1, 1.0000001, 3 } },
            { { 0, 0, { 3.0000002 } }, { 0, 1, {} }, { 0, 1, { 6 } } } },
        { "the same place twice", { { 0, 0, 2, 2, 5 } }, { { 0, 1, { 5 } }, { 0, 2, { 6, 6.5 } } } },
        { "two series on one axis", { { 0, 2, 4 }, { 1, 3, 5 } },
            { { 1, 1, {} }, { 0, 2, {} }, { 1, 0, { 5.5 } }, { 0, 1, { 8 } } } },
        { "every point dropped, then new ones", { { 0, 1, 3 } }, { { 0, 3, {} }, { 0, 0, { 10, 12.5 } } } },
        { "a window moving on", { { 0, 1, 2, 3, 4, 5, 6, 7 } },
            { { 0, 3, { 8, 9, 10 } }, { 0, 3, { 11, 11.5, 13 } }, { 0, 4, { 14 } } } },
    };
    const RollKind kinds[] = {
        { "column", [] { return LChartColumnSeries::init(); }, {} },
        { "bar", [] { return LChartBarSeries::init(); }, {}, true },
    };
    for (const auto& kind : kinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
            SlotSource rolling;
            rolling.make = kind.make;
            rolling.alongY = kind.alongY;
            rolling.places = c.first;
            auto chart = loadedChart(rolling, false);
            int stepIndex = 0;
            for (const auto& step : c.steps) {
                SCOPED_TRACE("step " + std::to_string(stepIndex++));
                auto& places = rolling.places[step.series];
                const int dropped = std::min(step.dropped, static_cast<int>(places.size()));
                places.erase(places.begin(), places.begin() + dropped);
                places.insert(places.end(), step.appended.begin(), step.appended.end());
                announce(*chart, static_cast<int32_t>(step.series), step.dropped, step.appended.size());

                SlotSource fresh;
                fresh.make = kind.make;
                fresh.alongY = kind.alongY;
                fresh.places = rolling.places;
                auto loaded = loadedChart(fresh, false);
                EXPECT_EQ(slotsOf(*chart, kind.alongY), slotsOf(*loaded, kind.alongY));
                loaded->removeFromSuperview();
                m_host->settle(0);
            }
            chart->removeFromSuperview();
            m_host->settle(0);
        }
    }
}
