// A pinch and the momentum after it, frame by frame on the virtual clock, on charts of three line
// series of 224 points: on number axes, and over a date, category, logarithmic, discontinuous
// number (without skips) and discontinuous date axis (that leaves out the weekends). Run by hand:
// build/bench/chart_pinch. Each frame is timed in CPU time of the whole process (the software rasteriser's threads
// included); the counters give the frames the gesture took, its slowest frame and its mean frame. A frame is within
// budget under 16 ms.
//
// Figures (taskset -c 5, the machine shared, load average 14-15), slowest frame / mean frame:
// number axes 12-26 / 4.4-8.0 ms, date axis 21-32 / 5.5-8.1 ms, discontinuous date axis 21-24 /
// 6.0-8.9 ms. The spread between runs is wider than the differences between the axes. A profile
// of the date axis's gesture (perf, 3,700 samples) puts a third of the CPU time in zeroing the
// pixel buffer each frame is read back into when the GL view presents it, and a fifth in the
// kernel's page faults for that buffer; the chart library itself takes 5%, ICU's date formatting
// 4% and the label text (Pango, Cairo, HarfBuzz) 5%. The date axis used to set its label format
// again on every tick pass, which made the formatter build its ICU patterns anew each time; it
// now sets it only when it changes (one tick pass, build/bench/charts BM_DateAxisTickPass: 0.26 to
// 0.09 ms, 0.27 to 0.19 ms and 0.53 to 0.28-0.47 ms in the cases it mattered, the others within
// the noise).
//
// On the idle machine (taskset -c 3, load average under 1, medians of three), slowest / mean
// frame: number axes 5.9 / 2.7 ms, date axis 6.3 / 2.7 ms, discontinuous date axis 2.2 / 1.0 ms:
// every frame within budget. The budget was missed only with the cores shared.
//
// Since the GL view reads each frame back into the pixel block of an earlier frame rather than a
// fresh zeroed one (BM_PresentRenderbuffer below), the budget is met with the cores shared too,
// all but one frame in five runs of the three axis kinds. Three runs (taskset -c 5, the machine
// shared, load average 12-13), slowest / mean frame: number axes 8.4, 12.2, 8.3 / 1.6-2.0 ms;
// date axis 7.3, 13.1, 6.4 / 1.7-2.0 ms; discontinuous date axis 16.2, 6.8, 6.7 / 1.6-1.9 ms.
// Two more beside a busy loop on the same core (load average 13): number axes 12.5, 13.5 /
// 2.2-2.3 ms; date axis 12.6, 8.0 / 2.2-2.4 ms; discontinuous date axis 14.3, 9.4 / 2.1-2.5 ms.
//
// Every axis kind, after thin lines came to be drawn by pixel column (2026-12-15; no core was
// idle: taskset -c 1, the core 40-60% idle, load average 15-17; three runs), slowest / mean
// frame: number axes 9.3, 9.6, 9.6 / 1.6-1.9 ms; date axis 10.7, 7.8, 6.6 / 1.5-1.9 ms;
// category x axis 18.8, 17.1, 17.6 / 6.2-6.8 ms (not met); logarithmic x axis 14.9, 8.7, 7.0 /
// 1.5-1.8 ms; discontinuous number x axis 12.1, 7.1, 6.7 / 1.5-1.7 ms; discontinuous date axis
// 6.2, 11.7, 7.2 / 1.5-2.0 ms. On taskset -c 5 (24% idle, load 19-20), one run: 17.7, 18.1,
// 28.0, 14.9, 23.1, 18.9 ms in the same order. The category axis's frames cost three to four
// times the others' on the mean; a profile without call stacks puts the heap, page faults and
// freeing layers and bitmap contexts (label views) at its top. Not followed further.
//
// A profile with call stacks showed where: a category axis measured the text of every category
// (224 here) for its widest label twice on every tick pass, 39% of the gesture's CPU time. It now
// keeps the width and measures only new categories (BM_CategoryLongestLabel below: 1.3 ms an ask
// at 224 categories measuring every one, 0.03 us kept). Every axis kind after it (taskset -c 6,
// no core idle, load average 9.8-10.3, three runs), slowest / mean frame: number axes 11.0, 14.7,
// 6.6 / 1.9-2.3 ms; date axis 8.8, 7.4, 9.9 / 2.0 ms; category x axis 7.3, 7.8, 13.0 / 2.1-2.5 ms;
// logarithmic x axis 7.1, 6.5, 6.4 / 1.8-1.9 ms; discontinuous number x axis 15.1, 8.4, 7.7 /
// 1.7-2.0 ms; discontinuous date axis 8.0, 11.3, 11.2 / 2.0-2.2 ms. The category axis measuring
// every category, the same core and load: 20.7, 12.2, 17.8 / 4.2-4.5 ms.
//
// Each tick pass styled every label again, which drew its text again though nothing had changed
// (16% of the gesture's CPU time after the above); a label styled as it is now keeps its text.
// Two quiet runs after it (taskset -c 6, no core idle, load average 10.5-12.2), slowest / mean
// frame: number axes 11.7, 18.7 / 1.1-1.2 ms; date axis 10.8, 6.0 / 1.0-1.1 ms; category x axis
// 11.3, 11.6 / 1.4 ms; logarithmic x axis 2.4, 6.3 / 1.1 ms; discontinuous number x axis 6.6, 6.8 /
// 1.1-1.2 ms; discontinuous date axis 7.5, 15.6 / 1.2-1.3 ms. The means fell by about 40%; the
// slowest frames follow the shared core (as the load rose, every kind alike: 3.8-39 ms slowest,
// 1.1-2.7 ms mean, four runs).

#include "charts/LChartAxis.h"
#include "charts/LChartAxisStyle.h"
#include "charts/LChartCategoryAxis.h"
#include "charts/LChartDataPoint.h"
#include "charts/LChartDatasource.h"
#include "charts/LChartDateFrequency.h"
#include "charts/LChartDiscontinuousDateTimeAxis.h"
#include "charts/LChartLineSeries.h"
#include "charts/LChartRange.h"
#include "charts/LChartRepeatedTimePeriod.h"
#include "charts/LChartTickStyle.h"
#include "charts/view/LatticeChart.h"
#include "foundation/NSDate.h"
#include "foundation/NSTimeZone.h"
#include "gles/CAEAGLLayer.h"
#include "gles/EAGLContext.h"
#include "gles/SoftwareRendering.h"
#include "graphics/UIFont.h"
#include "testing/Drain.h"
#include "testing/TouchSynthesis.h"
#include "testing/VirtualClock.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

namespace {

constexpr double kFrame = 1.0 / 60;
constexpr int kSeries = 3;
constexpr int kPoints = 224;
// Hourly points from Monday 4 January 2016, 00:00 UTC, on the date axes.
constexpr double kFirstDate = 1451865600;

double processCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

class WaveSource final : public LChartDatasource {
public:
    explicit WaveSource(int32_t xType)
        : m_xType(xType)
    {
    }
    int32_t numberOfSeriesInSChart(LChartLoaderHost&) override { return kSeries; }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost&, int32_t) override
    {
        return LChartLineSeries::init();
    }
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t) override { return kPoints; }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(LChartLoaderHost&, int32_t index, int32_t series) override
    {
        auto point = LChartDataPoint::init();
        switch (m_xType) {
        case 1:
        case 5:
            point->setXValue(Value(kFirstDate + 3600.0 * index));
            break;
        case 2:
            point->setXValue(Value("item " + std::to_string(index)));
            break;
        case 3:
            point->setXValue(Value(index + 1));
            break;
        default:
            point->setXValue(Value(index));
        }
        point->setYValue(Value(50 + 40 * std::sin(index * 0.05 + series)));
        return point;
    }

private:
    int32_t m_xType;
};

// Weekends from Saturday 00:00 UTC, every seven days from 2 January 2016.
Ref<LChartRepeatedTimePeriod> weekends()
{
    NSTimeZone::setDefaultTimeZoneForTesting("UTC");
    auto period = LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
        NSDate::dateWithTimeIntervalSince1970(1451692800), LChartDateFrequency::initWithDay(2),
        LChartDateFrequency::initWithDay(7));
    NSTimeZone::resetForTesting();
    return period;
}

struct FrameTimes {
    int frames { 0 };
    double slowest { 0 };
    double total { 0 };

    // Runs one frame: `input` (the touches of that frame, if any), the clock a frame on, the
    // queues drained.
    template <typename Input> void frame(VirtualClock& clock, Input input)
    {
        double start = processCpuMs();
        input();
        clock.advance(kFrame);
        drainAll();
        double spent = processCpuMs() - start;
        ++frames;
        slowest = std::max(slowest, spent);
        total += spent;
    }
};

// (x axis type: 0 number, 1 date-time, 2 category, 3 logarithmic, 4 discontinuous number without
// skips, 5 discontinuous date-time without the weekends)
void BM_PinchWithMomentum(benchmark::State& state)
{
    const auto xType = static_cast<int32_t>(state.range(0));
    const char* const labels[] = { "number axes", "date x axis", "category x axis", "logarithmic x axis",
        "discontinuous number x axis", "discontinuous date x axis" };
    state.SetLabel(labels[xType]);
    preferSoftwareRendering();
    ScopedVirtualClock clock;
    UIApplicationHost::resetForTesting();
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, 800, 400));
    window->makeKeyAndVisible();
    WaveSource source(xType);
    auto chart = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 800, 400), xType, 0);
    if (auto* gaps = dynamic_cast<LChartDiscontinuousDateTimeAxis*>(chart->xAxis()))
        gaps->addExcludedRepeatedTimePeriod(weekends());
    for (LChartAxis* axis : { chart->xAxis(), chart->yAxis() }) {
        axis->setEnableGestureZooming(true);
        axis->setEnableGesturePanning(true);
        axis->setEnableMomentumZooming(true);
        axis->setEnableMomentumPanning(true);
    }
    window->addSubview(chart);
    chart->setDatasource(&source);
    chart->setNeedsLayout();
    drainAll();
    clock.advance(1);
    drainAll();

    FrameTimes times;
    int gestures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (LChartAxis* axis : { chart->xAxis(), chart->yAxis() })
            axis->resetZoomLevelWithAnimation(false);
        clock.advance(2);
        drainAll();
        state.ResumeTiming();
        // Two fingers 80 points apart about the middle spread to 200 apart, slightly tilted,
        // over six frames, and lift together.
        CGPoint centre = CGPointMake(400, 200);
        {
            TouchSynthesis::TwoFingers fingers(
                CGPointMake(centre.x - 40, centre.y - 10), CGPointMake(centre.x + 40, centre.y + 10));
            for (int step = 1; step <= 6; ++step) {
                CGFloat half = 40 + 10 * step;
                times.frame(clock.clock(), [&] {
                    fingers.moveTo(CGPointMake(centre.x - half, centre.y - 10 - step),
                        CGPointMake(centre.x + half, centre.y + 10 + step));
                });
            }
            times.frame(clock.clock(), [&] { fingers.lift(); });
        }
        // The momentum, until it settles (ten seconds at most).
        auto moving = [&] {
            for (LChartAxis* axis : { chart->xAxis(), chart->yAxis() })
                if (axis->isMomentumZooming() || axis->isMomentumPanning())
                    return true;
            return false;
        };
        for (int frame = 0; frame < 600 && moving(); ++frame)
            times.frame(clock.clock(), [] {});
        ++gestures;
    }
    state.counters["frames"] = static_cast<double>(times.frames) / gestures;
    state.counters["slowest_frame_ms"] = times.slowest;
    state.counters["mean_frame_ms"] = times.frames ? times.total / times.frames : 0;
    chart->removeFromSuperview();
    chart = nullptr;
    window = nullptr;
    drainAll();
    UIApplicationHost::resetForTesting();
}

// One frame's read-back into its layer, as the chart view presents each frame: (width and height
// in points at a contents scale of 2; 0 the plain way, a fresh block every frame, or 1 the block
// of an earlier frame whose image is gone).
// Each frame's image is kept until the next replaces it, as a layer's contents are.
//
// The context reads each frame back into the block of the frame before last once nothing holds
// that frame's image; the plain way takes a fresh, zeroed block every frame. With the
// application's heap settings a block of 5 MB (800 x 400 points) comes from the top of the heap
// and goes back to the system when freed, so every plain frame faults its pages in afresh and
// writes them first in the zeroing (a profile: 61% of it in memset, 19% in the kernel).
// Figures (taskset -c 5, the machine shared, load average 12-13, five repetitions interleaved,
// median CPU time per frame), plain / reused: 800 x 400 points 27.3 / 0.66 ms and, in an
// earlier run, 27.7 / 0.83 ms; 200 x 200 points 2,074 / 41 us and 64 / 43 us (whether the
// small block's pages are given back between frames varies from run to run).
void BM_PresentRenderbuffer(benchmark::State& state)
{
    const auto width = static_cast<CGFloat>(state.range(0)), height = static_cast<CGFloat>(state.range(1));
    const bool reused = state.range(2) != 0;
    state.SetLabel(reused ? "blocks reused" : "the plain way, fresh blocks");
    preferSoftwareRendering();
    auto gles = EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES2);
    if (!gles || !EAGLContext::setCurrentContext(gles)) {
        state.SkipWithError("no GL ES 2 context");
        return;
    }
    auto layer = CAEAGLLayer::layer();
    layer->setBounds(CGRectMake(0, 0, width, height));
    layer->setContentsScale(2);
    GLuint renderbuffer = 0;
    gl().GenRenderbuffers(1, &renderbuffer);
    gl().BindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    gles->renderbufferStorageFromDrawable(GL_RENDERBUFFER, layer);
    gles->setPixelBlocksForBenchmarking(reused ? EAGLContext::PixelBlocks::Reused : EAGLContext::PixelBlocks::Fresh);
    for (auto _ : state) {
        gles->presentRenderbuffer(GL_RENDERBUFFER);
        benchmark::DoNotOptimize(layer->contents());
    }
    gl().DeleteRenderbuffers(1, &renderbuffer);
    layer = nullptr;
    EAGLContext::setCurrentContext(nullptr);
}

// A category axis's widest label, asked for twice on every tick pass: (number of categories; 0
// the plain way, every category measured each time, or 1 the widths kept from the time before,
// only new categories or a new font measured). The plain way gives the axis its list again
// before each ask, which makes it forget the widths.
void BM_CategoryLongestLabel(benchmark::State& state)
{
    const auto count = static_cast<size_t>(state.range(0));
    const bool kept = state.range(1) != 0;
    state.SetLabel(kept ? "widths kept" : "the plain way, every category measured");
    auto axis = LChartCategoryAxis::init();
    axis->style()->majorTickStyle()->setLabelFont(UIFont::systemFontOfSize(12));
    for (size_t i = 0; i < count; ++i)
        axis->addCategoryForValue(Value("item " + std::to_string(i)));
    const std::vector<std::string> categories = axis->categories();
    for (auto _ : state) {
        if (!kept)
            axis->setCategories(categories);
        else
            benchmark::DoNotOptimize(categories.data());
        benchmark::DoNotOptimize(axis->longestLabel());
    }
}

} // namespace

BENCHMARK(BM_CategoryLongestLabel)
    ->Args({ 224, 0 })
    ->Args({ 224, 1 })
    ->Args({ 2000, 0 })
    ->Args({ 2000, 1 })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PinchWithMomentum)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PresentRenderbuffer)
    ->Args({ 800, 400, 0 })
    ->Args({ 800, 400, 1 })
    ->Args({ 200, 200, 0 })
    ->Args({ 200, 200, 1 })
    ->Unit(benchmark::kMicrosecond);
