// The chart's drawing path against the floor of bare GL on the same context and framebuffer,
// the tick passes of date axes, skipped time on discontinuous date axes, and whole loads through
// a data source. Run by hand: build/bench/charts. Software rendering
// (llvmpipe) unless GALLIUM_DRIVER says otherwise, so the times are CPU times of the rasteriser
// as much as of the library.

#include "charts/LChartAxisHost.h"
#include "charts/LChartAxisStyle.h"
#include "charts/LChartDataPoint.h"
#include "charts/LChartDateFrequency.h"
#include "charts/LChartDateTimeAxis.h"
#include "charts/LChartDiscontinuousDateTimeAxis.h"
#include "charts/LChartDonutSeries.h"
#include "charts/LChartDonutSeriesStyle.h"
#include "charts/LChartLineSeries.h"
#include "charts/LChartPieSeries.h"
#include "charts/LChartRepeatedTimePeriod.h"
#include "charts/LChartSkip.h"
#include "charts/LChartSkipList.h"
#include "charts/LChartTickStyle.h"
#include "charts/gl/LChartGLView.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/LChartCanvasOverlay.h"
#include "charts/view/LatticeChart.h"
#include "foundation/NSCalendar.h"
#include "foundation/NSDate.h"
#include "foundation/NSTimeZone.h"
#include "gles/EAGLContext.h"
#include "gles/SoftwareRendering.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "testing/Drain.h"
#include "testing/TouchSynthesis.h"
#include "testing/VirtualClock.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 400;

std::vector<float> wave(size_t count)
{
    std::vector<float> points;
    points.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        float x = static_cast<float>(i);
        points.push_back(x);
        points.push_back(50 + 40 * std::sin(x * 0.01f) + 5 * std::sin(x * 0.37f));
    }
    return points;
}

// CPU time of the whole process: the rasteriser's threads draw beside the calling one.
double processCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

LChartGLTranslation translationFor(size_t count, float panned = 0)
{
    // The whole line in view: x 0...count, y 0...100.
    return { static_cast<float>(count) / 2, 50, panned, 0 };
}

Ref<LChartGLView> makeView()
{
    preferSoftwareRendering();
    auto view = LChartGLView::initWithFrame(CGRectMake(0, 0, kWidth, kHeight));
    view->setAreaColor(UIColor::colorWithWhiteAlpha(1, 1));
    return view;
}

void drawLine(LChartGLView& view, LChartSeries& series, const std::vector<float>& points, size_t count)
{
    int32_t lines = 0, segments = 0, joins = 0;
    view.drawLineStrip(points.data(), &series, &lines, &segments, &joins, static_cast<int32_t>(count * 2),
        UIColor::colorWithRedGreenBlueAlpha(0, 0.48, 1, 1).get(), nullptr, 2, 0, 1, translationFor(count));
}

// A line of 100,000 points is drawn from the first, lowest, highest and last of its points in
// each pixel column, picked again whenever the horizontal mapping changes (a pan or a pinch);
// the second argument 0 draws every point, the plain way. Each gives the frame's CPU time of
// the whole process (`process_cpu_ms`, the rasteriser's threads included) beside the calling
// thread's (the CPU column). The goal: a panned or pinched frame within 16 ms, the first within
// 50 ms.
//
// 2026-12-15, `taskset -c 5` on a shared machine (load average 17.9-20.1), medians of 5, two
// runs, process CPU: by pixel column, first frame 9.0 and 5.3 ms, panned 8.3 and 5.4 ms, pinched
// 5.2 and 3.6 ms; every point, 52.3 and 35.6, 46.5 and 31.4, 14.9 and 12.4 ms. Met. Before (every point, with the
// colours of the line's points built in a vector of their own beside its vertices): first frame 79.1 ms, panned 46.9 ms
// at load 21; the figures were 88 and 51 ms. The bare GL floor below took 587-666 ms a frame on one core (its
// rasteriser's threads wait on each other there) and 25 ms with every core.
void lineFrames(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t byColumn : { 1, 0 })
        benchmark->Args({ 100000, byColumn });
}

Ref<LChartGLView> makeLineView(benchmark::State& state)
{
    auto view = makeView();
    view->drawer().setLinesByPixelColumn(state.range(1) != 0);
    state.SetLabel(state.range(1) != 0 ? "by pixel column" : "every point");
    return view;
}

// Times `frame` per iteration in CPU time of the whole process.
template <typename Frame> void timeFrames(benchmark::State& state, Frame&& frame)
{
    double spent = 0;
    for (auto _ : state) {
        double start = processCpuMs();
        frame();
        spent += processCpuMs() - start;
    }
    state.counters["process_cpu_ms"] = spent / static_cast<double>(state.iterations());
}

// A 100,000-point line (the first argument) in a view, its first frame drawn: the programs are
// linked before any timing starts.
struct DrawnLine {
    explicit DrawnLine(benchmark::State& state)
        : view(makeLineView(state))
        , count(static_cast<size_t>(state.range(0)))
        , points(wave(count))
    {
        frame(true, [this] { drawLine(*view, *line, points, count); });
    }
    template <typename Draw> void frame(bool reloaded, Draw&& draw)
    {
        view->beginRenderWithReloadedDataIsRadialChart(reloaded, false);
        draw();
        view->endRender();
    }
    void moveTo(const LChartGLTranslation& translation)
    {
        frame(false, [&] { view->updateSeriesWithTranslation(line.get(), translation); });
    }

    Ref<LChartGLView> view;
    Ref<LChartLineSeries> line { LChartLineSeries::init() };
    size_t count;
    std::vector<float> points;
};

// (a) The line handed to the view again and its first frame drawn.
void BM_LineFirstFrame(benchmark::State& state)
{
    DrawnLine drawn(state);
    timeFrames(
        state, [&] { drawn.frame(true, [&] { drawLine(*drawn.view, *drawn.line, drawn.points, drawn.count); }); });
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(drawn.count));
}

// (b) A frame after a pan: the pieces stay, only their translation moves.
void BM_LinePannedFrame(benchmark::State& state)
{
    DrawnLine drawn(state);
    float pan = 0;
    timeFrames(state, [&] { drawn.moveTo(translationFor(drawn.count, pan += 1)); });
}

// (c) A frame of a pinch: the visible span shrinks and grows again about the middle, between the
// whole line and a fifth of it.
void BM_LinePinchedFrame(benchmark::State& state)
{
    DrawnLine drawn(state);
    int step = 0;
    timeFrames(state, [&] {
        float zoom = 1 + 4 * std::fabs(std::sin(static_cast<float>(++step) * 0.05f));
        auto t = translationFor(drawn.count);
        float span = static_cast<float>(drawn.count) / zoom;
        t.xScale = span / 2;
        t.xOffset = (static_cast<float>(drawn.count) - span) / 2;
        drawn.moveTo(t);
    });
}

// The floor: the same vertices in an uploaded buffer, one program, a line strip, the same clear and
// the same read-back of the frame, with bare GL calls on the view's context and framebuffer.
void BM_LineBareGLFloor(benchmark::State& state)
{
    auto view = makeView();
    const size_t count = static_cast<size_t>(state.range(0));
    auto points = wave(count);
    // Render one frame so the view's framebuffer exists, then keep its context current.
    view->beginRenderWithReloadedDataIsRadialChart(true, false);
    view->endRender();
    view->beginRenderWithReloadedDataIsRadialChart(false, false);

    const char* vertexSource = "attribute vec2 p; uniform vec4 t; void main() {"
                               " gl_Position = vec4(-1.0 + (p.x - t.z) / t.x, -1.0 + (p.y - t.w) / t.y, 0.0, 1.0); }";
    const char* fragmentSource = "void main() { gl_FragColor = vec4(0.0, 0.48, 1.0, 1.0); }";
    GLuint program = glCreateProgram();
    for (auto [type, source] :
        { std::pair { GL_VERTEX_SHADER, vertexSource }, { GL_FRAGMENT_SHADER, fragmentSource } }) {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(program, shader);
    }
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(
        GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(points.size() * sizeof(float)), points.data(), GL_STATIC_DRAW);
    std::vector<uint8_t> pixels(static_cast<size_t>(view->backingWidth() * view->backingHeight()) * 4);
    auto t = translationFor(count);
    float pan = 0;
    auto frame = [&] {
        pan += 1;
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glUseProgram(program);
        glUniform4f(glGetUniformLocation(program, "t"), t.xScale, t.yScale, pan, t.yOffset);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glDrawArrays(GL_LINE_STRIP, 0, static_cast<GLsizei>(count));
        glReadPixels(0, 0, view->backingWidth(), view->backingHeight(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
    };
    // One frame first, as for the library's frames: the rasteriser compiles the program's code
    // on its first draw, which is no part of a frame's cost.
    frame();
    for (auto _ : state)
        frame();
    glDeleteBuffers(1, &buffer);
    glDeleteProgram(program);
    view->endRender();
}

// The flight graph's size: a 200-point line, one frame after a pan, as frames per second.
void BM_FlightGraphFrame(benchmark::State& state)
{
    auto view = makeView();
    auto line = LChartLineSeries::init();
    auto& series = *line;
    auto points = wave(200);
    view->beginRenderWithReloadedDataIsRadialChart(true, false);
    drawLine(*view, series, points, 200);
    view->endRender();
    for (auto _ : state) {
        view->beginRenderWithReloadedDataIsRadialChart(false, false);
        drawLine(*view, series, points, 200);
        view->endRender();
    }
    state.counters["frames_per_second"]
        = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A chart for a lone axis: the GL view's frame and the views ticks are placed in.
class AxisHost final : public LChartAxisHost {
public:
    explicit AxisHost(LChartDrawer* drawer)
        : m_drawer(drawer)
    {
    }
    CGRect chartFrame() const override { return CGRectMake(0, 0, kWidth, kHeight); }
    LChartDrawer* glView() const override { return m_drawer; }
    std::vector<Ref<LChartRange>> visibleRangesOfSeriesGroupsOnAxis(const LChartAxis&) const override { return {}; }
    LChartAxis* xAxis() const override { return nullptr; }
    LChartAxis* yAxis() const override { return nullptr; }
    Ref<UIView> canvasOverlay() const override { return m_overlay; }
    Ref<UIView> canvasUnderlay() const override { return m_underlay; }

private:
    LChartDrawer* m_drawer;
    Ref<UIView> m_overlay { UIView::init() };
    Ref<UIView> m_underlay { UIView::init() };
};

// Date axes that once stepped to their first tick one calendar step at a time from a distant
// anchor: (date-time or discontinuous axis) x (anchor, frequency, range).
struct DateAxisCase {
    const char* name;
    double anchor;
    std::function<Ref<LChartDateFrequency>()> frequency; // unset: chosen by the axis
    double from;
    double span;
    // Dense cases: in New York, with the nights (18:00 to 08:00) left out on the
    // discontinuous axis.
    bool newYorkNights { false };
};

constexpr double kDay = 86400;
constexpr double kMarch2026 = 1773100800;
constexpr double kYear0 = -62167219200;

const DateAxisCase kDateAxisCases[] = {
    { "1 second, anchor 1970, a day in 2026", 0, [] { return LChartDateFrequency::initWithSecond(1); }, kMarch2026,
        kDay },
    { "1 week, anchor at the year 0, a year from 2026", kYear0, [] { return LChartDateFrequency::initWithWeek(1); },
        kMarch2026, 365 * kDay },
    { "1 month, anchor at the year 0, thirty years from 2000", kYear0,
        [] { return LChartDateFrequency::initWithMonth(1); }, 946684800, 30 * 365.25 * kDay },
    { "1 day, anchor 300,000 years back, thirty years from 2000", -9.46728e12,
        [] { return LChartDateFrequency::initWithDay(1); }, 946684800, 30 * 365.25 * kDay },
    { "automatic, anchor at the year 0, a day in 2026", kYear0, nullptr, kMarch2026, kDay },
    { "1 week, New York nights, ten years from 2016", 1451624400, [] { return LChartDateFrequency::initWithWeek(1); },
        1451624400, 10 * 365.25 * kDay, true },
    { "automatic, New York nights, ten years from 2016", 1451624400, nullptr, 1451624400, 10 * 365.25 * kDay, true },
    { "1 year, anchor at the year 0, ten thousand years from 2000", kYear0,
        [] { return LChartDateFrequency::initWithYear(1); }, 946684800, 10000 * 365.2425 * kDay },
};

Ref<NSCalendar> calendarIn(const char* zone)
{
    auto calendar = NSCalendar::calendarWithIdentifier("gregorian");
    calendar->setTimeZone(NSTimeZone::timeZoneWithName(zone));
    return calendar;
}

// A repeated period made in a time zone's calendar.
Ref<LChartRepeatedTimePeriod> repeatedPeriod(
    const char* zone, double start, Ref<LChartDateFrequency> length, Ref<LChartDateFrequency> frequency)
{
    NSTimeZone::setDefaultTimeZoneForTesting(zone);
    auto period = LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
        NSDate::dateWithTimeIntervalSince1970(start), std::move(length), std::move(frequency));
    NSTimeZone::resetForTesting();
    return period;
}

// Nights from 18:00 to 08:00 New York time, every day from 1 January 2016.
Ref<LChartRepeatedTimePeriod> newYorkNights()
{
    return repeatedPeriod(
        "America/New_York", 1451689200, LChartDateFrequency::initWithHour(14), LChartDateFrequency::initWithDay(1));
}

// Weekends from Saturday 00:00 UTC, every seven days from 2 January 2016.
Ref<LChartRepeatedTimePeriod> utcWeekends()
{
    return repeatedPeriod("UTC", 1451692800, LChartDateFrequency::initWithDay(2), LChartDateFrequency::initWithDay(7));
}

// One drawing pass of a date axis's ticks (labels re-texted), on an axis that has drawn once;
// the first pass's time is the counter first_pass_ms.
void BM_DateAxisTickPass(benchmark::State& state)
{
    bool discontinuous = state.range(0) != 0;
    const auto& c = kDateAxisCases[state.range(1)];
    state.SetLabel(std::string(discontinuous ? "discontinuous: " : "date-time: ") + c.name);
    auto view = makeView();
    AxisHost host(view.get());
    Ref<LChartDateTimeAxis> axis = discontinuous ? LChartDiscontinuousDateTimeAxis::init() : LChartDateTimeAxis::init();
    axis->setChart(&host);
    axis->setCal(calendarIn(c.newYorkNights ? "America/New_York" : "UTC"));
    axis->setAnimationEnabled(false);
    axis->setAllowPanningOutOfMaxRange(true);
    for (const auto& style : { axis->style()->majorTickStyle(), axis->style()->minorTickStyle() }) {
        style->setShowTicks(true);
        style->setLabelFont(UIFont::systemFontOfSize(12));
    }
    axis->style()->majorTickStyle()->setShowLabels(true);
    axis->setRefDate(c.from);
    axis->setAnchorPoint(Value(c.anchor));
    if (auto* gaps = dynamic_cast<LChartDiscontinuousDateTimeAxis*>(axis.get()); gaps && c.newYorkNights) {
        gaps->addExcludedRepeatedTimePeriod(newYorkNights());
        gaps->configureWithDataMinAndDataMax(Value(c.from), Value(c.from + c.span));
    }
    axis->setRangeInternalWithMinimumAndMaximum(Value(0.0), Value(c.span));
    if (c.frequency)
        axis->setMajorTickFrequency(Value(c.frequency()));
    CGRect frame = CGRectMake(0, 0, kWidth, kHeight);
    // The first pass makes the tick views and labels the later ones re-use.
    auto start = std::chrono::steady_clock::now();
    axis->drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(frame, view.get(), true);
    state.counters["first_pass_ms"]
        = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (auto _ : state)
        axis->drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(frame, view.get(), true);
    state.counters["ticks"] = static_cast<double>(axis->tickMarks().size());
    axis->setChart(nullptr);
}

void dateAxisCases(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t discontinuous : { 0, 1 })
        for (int64_t c = 0; c < static_cast<int64_t>(std::size(kDateAxisCases)); ++c)
            benchmark->Args({ discontinuous, c });
}

// Laying the skips of New York nights over so many years (the argument) on a new discontinuous
// axis; then, once each, a load over the same data and one over a day more.
void BM_DiscontinuousNightsLaid(benchmark::State& state)
{
    const double years = static_cast<double>(state.range(0));
    const double from = 1451624400.0, to = from + years * 365.25 * kDay;
    auto newAxis = [] {
        auto axis = LChartDiscontinuousDateTimeAxis::init();
        axis->setCal(calendarIn("America/New_York"));
        axis->addExcludedRepeatedTimePeriod(newYorkNights());
        return axis;
    };
    for (auto _ : state)
        newAxis()->configureWithDataMinAndDataMax(Value(from), Value(to));
    auto axis = newAxis();
    axis->configureWithDataMinAndDataMax(Value(from), Value(to));
    auto timed = [](auto&& work) {
        auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    state.counters["same_data_ms"] = timed([&] { axis->configureWithDataMinAndDataMax(Value(from), Value(to)); });
    state.counters["a_day_more_ms"]
        = timed([&] { axis->configureWithDataMinAndDataMax(Value(from), Value(to + kDay)); });
    state.counters["skips"] = static_cast<double>(axis->skipList()->count());
}

// So many skips (the argument) added to a list from the last to the first, each in front of
// all the others, then every one found again by a value inside it.
void BM_SkipsAddedOutOfOrder(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto list = LChartSkipList::init();
        for (int i = count - 1; i >= 0; --i)
            list->addSkip(LChartSkip::skipWithStartAndEnd(10.0 * i, 10.0 * i + 5));
        double found = 0;
        for (int i = 0; i < count; ++i)
            found += list->sumOfSkipsUpTo(10.0 * i + 2);
        benchmark::DoNotOptimize(found);
    }
    state.counters["ns_per_skip"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A thousand values to and from the compressed scale over New York nights of 60 years.
void BM_DiscontinuousTransforms(benchmark::State& state)
{
    auto axis = LChartDiscontinuousDateTimeAxis::init();
    axis->setCal(calendarIn("America/New_York"));
    axis->addExcludedRepeatedTimePeriod(newYorkNights());
    const double from = 1451624400.0;
    const double span = 60 * 365.25 * kDay;
    axis->setRefDate(from);
    axis->configureWithDataMinAndDataMax(Value(from), Value(from + span));
    for (auto _ : state) {
        for (int i = 0; i < 500; ++i) {
            double x = from + span * i / 500;
            auto internal = axis->transformValueToInternal(Value(x));
            benchmark::DoNotOptimize(axis->transformValueToExternal(internal));
        }
    }
}

// A line series of points every five minutes from 4 January 2016.
class DateLineSource final : public LChartDatasource {
public:
    explicit DateLineSource(int32_t count)
        : m_count(count)
    {
    }
    int32_t numberOfSeriesInSChart(LChartLoaderHost&) override { return 1; }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost&, int32_t) override
    {
        return LChartLineSeries::init();
    }
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t) override { return m_count; }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(LChartLoaderHost&, int32_t index, int32_t) override
    {
        auto point = LChartDataPoint::init();
        point->setXValue(Value(1451865600.0 + 300.0 * index));
        point->setYValue(Value(50 + 40 * std::sin(index * 0.01)));
        return point;
    }

private:
    int32_t m_count;
};

// Each iteration: a chart from `make`, shown in a window on a virtual clock, loaded from the
// source and drawn once; taking it down again is not timed.
void timeChartLoads(benchmark::State& state, LChartDatasource& source, const std::function<Ref<LatticeChart>()>& make)
{
    preferSoftwareRendering();
    ScopedVirtualClock clock;
    UIApplicationHost::resetForTesting();
    auto window = UIWindow::initWithFrame(CGRectMake(0, 0, kWidth, kHeight));
    window->makeKeyAndVisible();
    for (auto _ : state) {
        auto chart = make();
        window->addSubview(chart);
        chart->setDatasource(&source);
        chart->setNeedsLayout();
        drainAll();
        clock.advance(0);
        drainAll();
        clock.advance(1.0 / 60);
        drainAll();
        state.PauseTiming();
        chart->removeFromSuperview();
        chart = nullptr;
        drainAll();
        state.ResumeTiming();
    }
    window = nullptr;
    UIApplicationHost::resetForTesting();
}

// A whole load through the data source and its first frame: (points, x axis type 1 date-time
// or 5 discontinuous date-time with the weekends left out, loaded in the layout pass or on the
// loading queue).
void BM_DateChartLoad(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    const bool weekends = state.range(1) == 5;
    const bool background = state.range(2) != 0;
    state.SetLabel(std::string(weekends ? "weekends left out" : "plain date axis")
        + (background ? ", on the loading queue" : ", in the layout pass"));
    DateLineSource source(count);
    timeChartLoads(state, source, [&] {
        auto chart = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(
            CGRectMake(0, 0, kWidth, kHeight), weekends ? 5 : 1, 0);
        if (auto* gaps = dynamic_cast<LChartDiscontinuousDateTimeAxis*>(chart->xAxis()))
            gaps->addExcludedRepeatedTimePeriod(utcWeekends());
        chart->setLoadDataInBackground(background);
        return chart;
    });
}

// Slices of a pie (or a donut), named "slice 0", "slice 1" ..., of values 1 to 7 in turn.
class PieSource final : public LChartDatasource {
public:
    explicit PieSource(int32_t count, bool donut = false)
        : m_count(count)
        , m_donut(donut)
    {
    }
    int32_t numberOfSeriesInSChart(LChartLoaderHost&) override { return 1; }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost&, int32_t) override
    {
        if (m_donut)
            return LChartDonutSeries::init();
        return LChartPieSeries::init();
    }
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t) override { return m_count; }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(LChartLoaderHost&, int32_t index, int32_t) override
    {
        auto point = LChartDataPoint::init();
        point->setXValue(Value("slice " + std::to_string(index)));
        point->setYValue(Value(1 + index % 7));
        return point;
    }

private:
    int32_t m_count;
    bool m_donut;
};

// A pie loaded through the data source, its slice labels made and placed, and its first frame
// drawn: (slices).
void BM_PieLoad(benchmark::State& state)
{
    PieSource source(static_cast<int32_t>(state.range(0)));
    timeChartLoads(state, source, [] { return LatticeChart::initWithFrame(CGRectMake(0, 0, kWidth, kHeight)); });
}

// A donut of so many slices, labelled, spun as a fast flick leaves it and coasting to a stop
// frame by frame on the virtual clock: (slices). Every frame builds and uploads each slice again.
// Each frame is timed in CPU time of the whole process (the rasteriser's threads included); the
// counters give the frames the spin took, its mean and its slowest frame.
//
// The drawer once kept a slice's built pieces from frame to frame, only turning them, when the
// slice's shape was unchanged. Measured against building every slice each frame (the plain way,
// forced by a crust a hair thicker or thinner on every other frame), it gained nothing that
// showed, so it was taken out. Under load (taskset -c 5, load average 16-18; six runs), mean
// frame, kept / plain: 8 slices 5.6-7.3 / 4.8-7.2 ms; 64 slices 11.4 / 15.4, 17.6 / 17.8,
// 17.2 / 16.8, 16.6 / 17.9, 13.7 / 14.3, 12.4 / 15.1 ms. Idle, five repetitions interleaved
// (taskset -c 4, load under 2), median of the mean frame, kept and plain: 8 slices 2.58 and
// 2.50 ms, 64 slices 9.26 and 8.70 ms. The reason: the spin takes 376 frames, and a profile
// (perf, 8,300 samples, 64 slices kept) puts 46% of a frame in rasterising (swrast and its
// compiled shaders), 28% in zeroing the pixel buffer each frame is read back into when the GL
// view presents it and 18% in the kernel, mostly that buffer's page faults; the chart library
// itself takes 1.3%. A frame's cost is the drawing and the read-back, not what the library
// builds.
//
// Every slice built each frame, and the frame read back into the pixel block of an earlier frame
// instead of a fresh zeroed one (three runs, taskset -c 5, the machine shared, load average
// 11-12.5), mean / slowest frame: 8 slices 1.65, 1.50, 1.72 / 5.3-7.6 ms; 64 slices 7.0, 7.1,
// 8.2 / 16.6-19.8 ms.
// A donut of so many slices shown in a key window on a virtual clock, its entry animation over.
struct ShownDonut {
    explicit ShownDonut(int32_t slices)
        : source(slices, true)
    {
        preferSoftwareRendering();
        UIApplicationHost::resetForTesting();
        window = UIWindow::initWithFrame(CGRectMake(0, 0, kWidth, kHeight));
        window->makeKeyAndVisible();
        chart = LatticeChart::initWithFrame(CGRectMake(0, 0, kWidth, kHeight));
        window->addSubview(chart);
        chart->setDatasource(&source);
        chart->setNeedsLayout();
        drainAll();
        clock.advance(3);
        drainAll();
        donut = dynamic_cast<LChartDonutSeries*>(chart->series().front().get());
    }
    ~ShownDonut()
    {
        chart->removeFromSuperview();
        chart = nullptr;
        window = nullptr;
        drainAll();
        UIApplicationHost::resetForTesting();
    }

    struct Coast {
        int frames { 0 };
        double slowest { 0 };
        double total { 0 };
    };
    // Frames until the spin stops (2,000 at most), each timed in CPU time of the whole process.
    Coast coast()
    {
        Coast spent;
        for (int frame = 0; frame < 2000 && donut->rotationVelocity() != 0; ++frame) {
            // A spin asks for its next frame at once: one run-loop pass is one frame.
            double start = processCpuMs();
            clock.clock().moveWithoutDraining(1.0 / 60);
            runOnePass();
            double ms = processCpuMs() - start;
            ++spent.frames;
            spent.slowest = std::max(spent.slowest, ms);
            spent.total += ms;
        }
        return spent;
    }

    ScopedVirtualClock clock;
    PieSource source;
    Ref<UIWindow> window;
    Ref<LatticeChart> chart;
    LChartDonutSeries* donut { nullptr };
};

void BM_DonutSpinFrames(benchmark::State& state)
{
    ShownDonut shown(static_cast<int32_t>(state.range(0)));
    int frames = 0, spins = 0;
    double slowest = 0, total = 0;
    for (auto _ : state) {
        // The fastest spin a flick gives a chart of this size.
        shown.donut->setVelocity(static_cast<float>(3000 / ((kWidth + kHeight) * 0.5) * 2 * M_PI));
        shown.chart->redrawChartIncludePlotArea(true);
        auto spin = shown.coast();
        frames += spin.frames;
        slowest = std::max(slowest, spin.slowest);
        total += spin.total;
        ++spins;
    }
    state.counters["frames"] = static_cast<double>(frames) / spins;
    state.counters["mean_frame_ms"] = frames ? total / frames : 0;
    state.counters["slowest_frame_ms"] = slowest;
}

// A flick of the hand on a donut of 8 slices, its last move at so many points a second (the
// argument; the chart takes 3,000 at most), and the spin it leaves coasting to a stop under the
// series' friction (2% of the spin a frame). The counters: the frames of the coast and the
// seconds they show at 60 frames a second, the CPU time of the whole coast (the rasteriser's
// threads included), its mean and slowest frame.
//
// 2026-12-15, taskset -c 1 (the core shared, load average 10-11), three runs: a flick of 500
// points a second spins 323 frames (5.4 s) for 368-411 ms of CPU; 1,000: 391 frames (6.5 s),
// 475-508 ms; 2,000: 461 frames (7.7 s), 556-571 ms; 3,000 and faster: 501 frames (8.4 s),
// 597-634 ms. Every frame 1.1-1.3 ms on the mean, 6.5 ms at the slowest. A flick's cost is
// the length of its coast, and each doubling of the speed adds about 70 frames (1.2 s). The
// chart turns a flick's speed into a spin over the overlay's mean side; BM_DonutSpinFrames sets
// the spin from the chart's sides instead, and its spin takes 376 frames.
void BM_DonutFlick(benchmark::State& state)
{
    ShownDonut shown(8);
    shown.donut->setGesturePanningEnabled(true);
    auto& overlay = *shown.chart->canvasOverlayView();
    const CGPoint centre = overlay.donutCentre();
    const double r = (shown.donut->innerRadius() + shown.donut->outerRadius()) / 2;
    auto onRing = [&](double angle) {
        return shown.chart->canvas()->overlay()->convertPointToView(
            CGPointMake(centre.x + r * std::cos(angle), centre.y + r * std::sin(angle)), nullptr);
    };
    const auto speed = static_cast<CGFloat>(state.range(0));
    ShownDonut::Coast spent;
    int flicks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shown.donut->setVelocity(0);
        {
            // An eighth of a turn in six steps of 0.02 s, then the flick: the last 0.02 s at
            // (1.5, 0.5) times the speed, which the chart counts as the speed itself.
            TouchSynthesis::Finger finger(onRing(0));
            for (int step = 1; step <= 6; ++step)
                finger.moveTo(onRing(step * M_PI / 24), 1, 0.02);
            finger.moveBy(1.5 * speed * 0.02, 0.5 * speed * 0.02, 1, 0.02);
            finger.lift();
        }
        state.ResumeTiming();
        auto spin = shown.coast();
        spent.frames += spin.frames;
        spent.slowest = std::max(spent.slowest, spin.slowest);
        spent.total += spin.total;
        ++flicks;
    }
    state.counters["frames"] = static_cast<double>(spent.frames) / flicks;
    state.counters["spin_s"] = static_cast<double>(spent.frames) / flicks / 60;
    state.counters["coast_cpu_ms"] = spent.total / flicks;
    state.counters["mean_frame_ms"] = spent.frames ? spent.total / spent.frames : 0;
    state.counters["slowest_frame_ms"] = spent.slowest;
}

void dateChartLoads(benchmark::internal::Benchmark* benchmark)
{
    for (int64_t count : { 100000, 1000000 })
        for (int64_t type : { 1, 5 })
            for (int64_t background : { 0, 1 })
                benchmark->Args({ count, type, background });
}

} // namespace

BENCHMARK(BM_LineFirstFrame)->Apply(lineFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinePannedFrame)->Apply(lineFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinePinchedFrame)->Apply(lineFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LineBareGLFloor)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlightGraphFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateAxisTickPass)->Apply(dateAxisCases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscontinuousNightsLaid)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscontinuousTransforms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkipsAddedOutOfOrder)->Arg(1000)->Arg(16000)->Arg(256000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateChartLoad)->Apply(dateChartLoads)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DonutSpinFrames)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DonutFlick)->Arg(500)->Arg(1000)->Arg(2000)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PieLoad)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
