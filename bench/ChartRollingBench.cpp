// A chart's rolling window on the main thread: a line of 10,000, 100,000 and 1,000,000 points fed
// at 1,000 points a second, 17 appended and 17 dropped from its start a frame and announced, the
// frame laid out and drawn; beside it the plain way of keeping the window (each dropped point
// erased from the front of the series' list, the extremes found again over every point). And a
// background reload of the same chart: the main thread's time at its swap-in and at the first
// frame after it. Run by hand: build/bench/chart_rolling. The times are CPU times of the calling
// thread, the main thread: the rasteriser's threads draw beside it.

#include "charts/LChartAxis.h"
#include "charts/LChartColumnSeries.h"
#include "charts/LChartDataLoader.h"
#include "charts/LChartDataPoint.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartLineSeries.h"
#include "charts/LChartRange.h"
#include "charts/gl/LChartGLView.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/LChartDelegate.h"
#include "charts/view/LatticeChart.h"
#include "gles/SoftwareRendering.h"
#include "testing/Drain.h"
#include "testing/VirtualClock.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 400;
// 1,000 points a second at 60 frames a second.
constexpr int32_t kPerFrame = 17;

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double valueAt(int64_t index)
{
    const double x = static_cast<double>(index);
    return 50 + 40 * std::sin(x * 0.001) + 5 * std::sin(x * 0.37);
}

// One line series over a window of `count` points that moves on by `kPerFrame` a frame: the
// point at index i of the window is the window's first plus i.
class RollingSource final : public LChartDatasource {
public:
    explicit RollingSource(int32_t count, bool columns = false)
        : m_count(count)
        , m_columns(columns)
    {
    }
    void roll(int32_t by) { m_first += by; }
    int32_t numberOfSeriesInSChart(LChartLoaderHost&) override { return 1; }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost&, int32_t) override
    {
        if (m_columns)
            return LChartColumnSeries::init();
        return LChartLineSeries::init();
    }
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t) override { return m_count; }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(LChartLoaderHost&, int32_t index, int32_t) override
    {
        auto point = LChartDataPoint::init();
        point->setXValue(Value(static_cast<double>(m_first + index)));
        point->setYValue(Value(valueAt(m_first + index)));
        return point;
    }

private:
    int32_t m_count;
    bool m_columns;
    int64_t m_first { 0 };
};

// A chart of the rolling source in a key window on a virtual clock, loaded and drawn once.
struct ShownWindow {
    // `reuseGaps` false fills the drawer's buffers the plain way from the first load on.
    explicit ShownWindow(int32_t count, bool background = false, bool columns = false, bool reuseGaps = true)
        : source(count, columns)
    {
        preferSoftwareRendering();
        UIApplicationHost::resetForTesting();
        window = UIWindow::initWithFrame(CGRectMake(0, 0, kWidth, kHeight));
        window->makeKeyAndVisible();
        chart = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, kWidth, kHeight), 0, 0);
        chart->setLoadDataInBackground(background);
        for (auto kind :
            { LChartGL::BufferKind::Vertices, LChartGL::BufferKind::Indices, LChartGL::BufferKind::RadialVertices,
                LChartGL::BufferKind::OffsetVertices, LChartGL::BufferKind::VerticesWithWidth })
            chart->canvas()->glView()->drawer().set(kind).setReuseGaps(reuseGaps);
        window->addSubview(chart);
        chart->setDatasource(&source);
        chart->setNeedsLayout();
        frame();
        frame();
    }
    ~ShownWindow()
    {
        chart->removeFromSuperview();
        chart = nullptr;
        window = nullptr;
        drainAll();
        UIApplicationHost::resetForTesting();
    }
    void frame()
    {
        drainAll();
        clock.advance(1.0 / 60);
        drainAll();
    }
    // The source moves on and says so; the chart lays out and draws the frame.
    void roll()
    {
        source.roll(kPerFrame);
        chart->removeNumberOfDataPointsFromStartOfSeriesAtIndex(kPerFrame, 0);
        chart->appendNumberOfDataPointsToEndOfSeriesAtIndex(kPerFrame, 0);
        chart->redrawChart();
        frame();
    }

    ScopedVirtualClock clock;
    RollingSource source;
    Ref<UIWindow> window;
    Ref<LatticeChart> chart;
};

// Frames of the window as it rolls, each timed in the main thread's CPU time: (points in the
// window, thin lines drawn together or 0 for the plain way, the buffers' gaps taken or 0 for the
// plain way: each block placed anew after the last, the buffer laid out again or grown at its
// end). `layouts` counts the vertex and index buffers laid out again whole or grown. The counters give the mean and
// slowest frame, the 90th percentile and the pieces the drawer holds. The goal: a 100,000-point
// window within 2 ms a frame.
//
// 2026-12-18, taskset -c 6, the machine shared (load 8-11), mean (p90) frame: each dropped point
// erased from the front of the series' list and the extremes found again over every point,
// 10,000 points 4.2 (4.9) ms, 100,000 20.7 (24.1) ms, 1,000,000 289 (352) ms; the prefix dropped
// in one step and the extremes kept as points come and go, 3.5 (4.1), 14.8 (16.8) and 156 (186)
// ms. 11:22, load 43-55, the drawing uploading only what changed: 3.9, 11.3 and 90 ms; the plain
// way of drawing the lines 5.8, 16.8 and 94 ms. 14:00-14:04, load 21-24, a line's bins picked by
// pixel column as one line and drawn from memory in one call, tick labels drawn only when their
// text changes: 2.8 (3.0), 5.0 (5.0) and 22.3 (19.8) ms, the plain way 3.0, 8.0 and 57.2 ms.
// Pinned to one core the software renderer rasterises on the calling thread; unpinned (load 20)
// 1.2 (1.5), 3.3 (3.7) and 21.2 (24.3) ms. What is left grows with the pieces (a bin's, 64
// points): each frame notes, translates, checks and draws every piece (15,625 lines at 1,000,000
// points). 14:42, load 22: the gaps taken, 2.1 (2.3), 3.6 (3.8) and 15.1 (15.8) ms, slowest 10.0,
// 12.5 and 38.2 ms with no buffer laid out again; the plain way of the buffers slowest 19.5, 18.9
// and 1197 ms (the first frame grew both buffers and wrote every block again).
void BM_RollingWindowFrame(benchmark::State& state)
{
    ShownWindow shown(static_cast<int32_t>(state.range(0)), false, false, state.range(2) != 0);
    auto& glDrawer = shown.chart->canvas()->glView()->drawer();
    glDrawer.setLinesShareSettings(state.range(1) != 0);
    auto layouts = [&] {
        uint64_t count = 0;
        for (auto kind : { LChartGL::BufferKind::Vertices, LChartGL::BufferKind::Indices })
            count += glDrawer.set(kind).layoutCount();
        return count;
    };
    const uint64_t layoutsBefore = layouts();
    std::vector<double> frames;
    for (auto _ : state) {
        double start = threadCpuMs();
        shown.roll();
        frames.push_back(threadCpuMs() - start);
    }
    std::sort(frames.begin(), frames.end());
    double total = 0;
    for (double ms : frames)
        total += ms;
    state.counters["mean_ms"] = total / static_cast<double>(frames.size());
    state.counters["p90_ms"] = frames[frames.size() * 9 / 10];
    state.counters["slowest_ms"] = frames.back();
    // The pieces the drawer holds (a bin's line, fill and markers): what a frame still walks.
    size_t pieces = 0;
    const auto& drawer = shown.chart->canvas()->glView()->drawer();
    for (const auto* map : { &drawer.opaqueRenderData(), &drawer.transparentRenderData() })
        for (const auto& [series, types] : *map)
            for (const auto& [type, list] : types)
                pieces += list.size();
    state.counters["pieces"] = static_cast<double>(pieces);
    // Times the vertex and index buffers were laid out again whole (or grown) over the frames.
    state.counters["layouts"] = static_cast<double>(layouts() - layoutsBefore);
}

// The window's bookkeeping alone, the library's way: the series' points kept by the data loader's
// append with 17 dropped from the start, as the chart's append runs it, without the mapping and
// drawing of a frame: (points in the window). 2026-12-18, as above: 0.10, 0.12 and 0.71 ms (the
// last is the list's one move of a million references down by 17); before, 0.65, 6.8 and 78 ms.
void BM_RollingWindowAppend(benchmark::State& state)
{
    ShownWindow shown(static_cast<int32_t>(state.range(0)));
    auto& series = *shown.chart->series().front();
    auto* x = shown.chart->xAxis();
    auto* y = shown.chart->yAxis();
    Ref<LChartLoadableSeries> loadable = shown.chart->series().front();
    for (auto _ : state) {
        shown.source.roll(kPerFrame);
        auto loader = LChartDataLoader::initWithChartDatasourceErrorHandler(
            shown.chart.get(), &shown.source, series.errorHandler());
        auto added = loader->appendDataPointsToSeriesWithIndexNumberOfPointsToRemoveFromStartXAxisYAxis(
            kPerFrame, loadable, 0, kPerFrame, *x, *y);
        series.clearInvalidBins();
        benchmark::DoNotOptimize(added.data());
    }
}

// The plain way, for comparison: the same window of internal points, each dropped point found and
// erased at the front of the list, and the extremes found again over every point whenever a
// dropped point held one of them (a rising x drops its minimum every frame). 2026-12-18, as
// above: 0.13, 1.95 and 27.3 ms.
void BM_RollingWindowAppendPlain(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    std::vector<Ref<LChartInternalDataPoint>> points;
    points.reserve(static_cast<size_t>(count));
    int64_t next = 0;
    auto make = [&] {
        auto point = LChartInternalDataPoint::init();
        point->setXValue(Value(static_cast<double>(next)));
        point->setYValue(Value(valueAt(next)));
        point->setSChartDataPointIndex(static_cast<int32_t>(next));
        ++next;
        return point;
    };
    for (int32_t i = 0; i < count; ++i)
        points.push_back(make());
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (auto _ : state) {
        bool rescan = false;
        for (int32_t i = 0; i < kPerFrame; ++i) {
            const Ref<LChartInternalDataPoint> dropped = points.front();
            rescan = rescan || dropped->xValue().doubleValue() == minX || dropped->yValue().doubleValue() == minY
                || dropped->yValue().doubleValue() == maxY;
            points.erase(std::find(points.begin(), points.end(), dropped));
        }
        for (int32_t i = 0; i < kPerFrame; ++i)
            points.push_back(make());
        minX = maxX = points.front()->xValue().doubleValue();
        minY = maxY = points.front()->yValue().doubleValue();
        for (const auto& point : points) {
            double px = point->xValue().doubleValue(), py = point->yValue().doubleValue();
            minX = std::min(minX, px);
            maxX = std::max(maxX, px);
            minY = std::min(minY, py);
            maxY = std::max(maxY, py);
        }
        benchmark::DoNotOptimize(rescan);
        benchmark::DoNotOptimize(maxX);
    }
}

// The columns' slots of a column series rolled on 17 points a frame, after the data loader's
// append: (points in the window, 1 for the axis' update by the places added and dropped or 0 for
// the plain way, every place of every column series sorted again and the spacing found between
// each pair of neighbours printed with six decimals). Timed alone, in the main thread's CPU time.
void BM_ColumnWindowSlots(benchmark::State& state)
{
    ShownWindow shown(static_cast<int32_t>(state.range(0)), false, true);
    const bool plain = state.range(1) == 0;
    auto& series = *shown.chart->series().front();
    auto* x = shown.chart->xAxis();
    auto* y = shown.chart->yAxis();
    Ref<LChartLoadableSeries> loadable = shown.chart->series().front();
    auto columns = std::dynamic_pointer_cast<LChartAxisSeries>(shown.chart->series().front());
    const std::vector<Ref<LChartAxisSeries>> all { columns };
    for (auto _ : state) {
        shown.source.roll(kPerFrame);
        auto loader = LChartDataLoader::initWithChartDatasourceErrorHandler(
            shown.chart.get(), &shown.source, series.errorHandler());
        std::vector<Ref<LChartInternalDataPoint>> dropped;
        auto added = loader->appendDataPointsToSeriesWithIndexNumberOfPointsToRemoveFromStartXAxisYAxis(
            kPerFrame, loadable, 0, kPerFrame, *x, *y, &dropped);
        series.clearInvalidBins();
        const double start = threadCpuMs();
        if (plain)
            x->recalculateBarColumns(all);
        else
            x->updateBarColumnsAfterAppend(all, *columns, added, dropped);
        state.SetIterationTime((threadCpuMs() - start) / 1e3);
        benchmark::DoNotOptimize(x->barColSpacing());
    }
}

// Tells when a load was swapped in and when a frame was drawn after it. The plain way holds the
// series a reload replaces until the swap-in has told it, so their points are freed there, on
// the main thread, as they were before the chart let them go on its loading queue.
class LoadWatcher final : public LChartDelegate {
public:
    bool swappedIn { false };
    bool drawn { false };
    std::vector<Ref<LChartSeries>> replaced;
    void sChartDidFinishLoadingData(LatticeChart&) override
    {
        swappedIn = true;
        drawn = false;
        replaced.clear();
    }
    void sChartRenderFinished(LatticeChart&) override { drawn = true; }
};

// A reload of the shown window read on the loading queue: the main thread's CPU time in the
// run-loop pass that swaps the load in, and from there to the end of the first frame drawn after
// it: (points, 1 the chart's way or 0 the plain way). The goal: both within 16 ms at 100,000
// points.
//
// 2026-12-18 14:22, every core, load 21-25, medians of 5 reloads: the chart's way (the replaced
// series' points let go on the loading queue after the first frame, clear areas and markers not
// built) 0.12 and 40.6 ms at 100,000 points, 0.16 and 521 ms at 1,000,000; the plain way (the
// old series freed at the swap-in) 27.1 and 25.8 ms, 392 and 280 ms. The first frame is slower
// while the old points are still held, whichever thread frees them; the two passes follow one
// another, and their sum is the smaller the chart's way.
void BM_BackgroundReloadSwapIn(benchmark::State& state)
{
    ShownWindow shown(static_cast<int32_t>(state.range(0)), true);
    LoadWatcher watcher;
    shown.chart->setChartDelegate(&watcher);
    double swapIn = 0, firstFrame = 0, slowestSwapIn = 0, slowestFrame = 0;
    const bool plain = state.range(1) == 0;
    for (auto _ : state) {
        watcher.swappedIn = watcher.drawn = false;
        if (plain)
            watcher.replaced = shown.chart->series();
        shown.chart->reloadData();
        shown.chart->setNeedsLayout();
        double pass = 0;
        while (!watcher.swappedIn) {
            double start = threadCpuMs();
            runOnePass();
            pass = threadCpuMs() - start;
        }
        double start = threadCpuMs();
        for (int i = 0; i < 100 && !watcher.drawn; ++i) {
            runOnePass();
            shown.clock.clock().moveWithoutDraining(1.0 / 60);
        }
        double frame = threadCpuMs() - start;
        swapIn += pass;
        firstFrame += frame;
        slowestSwapIn = std::max(slowestSwapIn, pass);
        slowestFrame = std::max(slowestFrame, frame);
        state.PauseTiming();
        shown.frame();
        state.ResumeTiming();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["swap_in_ms"] = swapIn / runs;
    state.counters["first_frame_ms"] = firstFrame / runs;
    state.counters["slowest_swap_in_ms"] = slowestSwapIn;
    state.counters["slowest_first_frame_ms"] = slowestFrame;
}

} // namespace

BENCHMARK(BM_BackgroundReloadSwapIn)
    ->ArgsProduct({ { 100000, 1000000 }, { 1, 0 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_RollingWindowFrame)
    ->ArgsProduct({ { 10000, 100000, 1000000 }, { 1, 0 }, { 1, 0 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);
BENCHMARK(BM_ColumnWindowSlots)
    ->ArgsProduct({ { 10000, 100000, 1000000 }, { 1, 0 } })
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_RollingWindowAppend)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RollingWindowAppendPlain)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
