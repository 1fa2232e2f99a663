// Chart: a chart built from the input (axis types and settings, series of any values including
// extremes, NaN and infinities, loaded in the layout pass or on the loading queue, point by point
// or in bulk, from a data source that may shrink while it is read) and driven through zooms,
// pans, ranges, tick frequencies, anchors, paddings, appends, removals and reloads, and excluded
// repeated periods added, removed and changed in place. After every
// step the process lives, the step ends (libFuzzer's timeout), every visible range and tick of
// every axis is finite, and each axis' ticks are majors then minors, each in ascending value.
#include "charts/LChartAxis.h"
#include "charts/LChartColumnSeries.h"
#include "charts/LChartDataPoint.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartDateFrequency.h"
#include "charts/LChartDiscontinuousDateTimeAxis.h"
#include "charts/LChartDiscontinuousNumberAxis.h"
#include "charts/LChartDonutSeries.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartLineSeries.h"
#include "charts/LChartNumberAxis.h"
#include "charts/LChartPieSeries.h"
#include "charts/LChartRange.h"
#include "charts/LChartRepeatedTimePeriod.h"
#include "charts/LChartScatterSeries.h"
#include "charts/LChartTickMark.h"
#include "charts/LChartTimePeriod.h"
#include "charts/tests/TickOrder.h"
#include "charts/view/LatticeChart.h"
#include "foundation/NSCalendar.h"
#include "foundation/NSDate.h"
#include "foundation/NSTimeZone.h"
#include "fuzz/FuzzCheck.h"
#include "gles/SoftwareRendering.h"
#include "testing/Drain.h"
#include "testing/HostedWindow.h"
#include "testing/LogCapture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Reads the input front to back; past its end every read answers 0.
class Input {
public:
    Input(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool empty() const { return m_at >= m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t below(uint32_t bound) { return bound == 0 ? 0 : byte() % bound; }
    bool flag() { return byte() & 1; }
    // A value from a table of extremes and ordinary numbers, or eight raw bytes.
    double number()
    {
        static const double table[] = { 0, 1, -1, 2, 10, 0.5, 100, 1000, 1e6, -1e6, 1e9, 3e9, 1e38, 1e39, -1e39, 1e300,
            -1e300, 1e308, -1e308, std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
            std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(), 1e-320, -1e-320, 1e-300, 1e-11, 1388534400, 1388534400 + 86400,
            -2e11, 3e11, 7, 0.1 };
        constexpr uint32_t kTable = sizeof(table) / sizeof(table[0]);
        uint32_t pick = byte();
        if (pick < 200)
            return table[pick % kTable];
        double raw = 0;
        uint8_t bytes[sizeof raw] = {};
        for (auto& b : bytes)
            b = byte();
        std::memcpy(&raw, bytes, sizeof raw);
        return raw;
    }

    // Two numbers read in order: the operands of one call are read in no set order, which
    // would make an input mean one thing to one compiler and another to the next.
    std::pair<double, double> twoNumbers()
    {
        double first = number();
        double second = number();
        return { first, second };
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at { 0 };
};

bool isDateAxis(int32_t type)
{
    return type == 1 || type == 5;
}

// A value in the units an axis of the type takes.
Value valueFor(int32_t type, double value)
{
    return isDateAxis(type) ? Value::date(value) : Value(value);
}

// The series and points the input asks for. A data source that shrinks drops to its `shrinkTo`
// points right after each count, and answers nil past its end.
class FuzzSource final : public LChartDatasource {
public:
    int32_t seriesKind { 0 }; // 0 line, 1 column, 2 scatter, 3 pie, 4 donut
    int32_t xType { 0 };
    int32_t yType { 0 };
    bool bulk { false };
    std::optional<size_t> shrinkTo;
    std::vector<std::vector<std::pair<double, double>>> data;

    int32_t numberOfSeriesInSChart(LChartLoaderHost&) override { return static_cast<int32_t>(data.size()); }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost&, int32_t) override
    {
        switch (seriesKind) {
        case 1:
            return LChartColumnSeries::init();
        case 2:
            return LChartScatterSeries::init();
        case 3:
            return LChartPieSeries::init();
        case 4:
            return LChartDonutSeries::init();
        default:
            return LChartLineSeries::init();
        }
    }
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t series) override
    {
        auto& points = data[static_cast<size_t>(series)];
        auto count = static_cast<int32_t>(points.size());
        if (shrinkTo && *shrinkTo < points.size())
            points.resize(*shrinkTo);
        return count;
    }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(LChartLoaderHost&, int32_t index, int32_t series) override
    {
        const auto& points = data[static_cast<size_t>(series)];
        if (index < 0 || static_cast<size_t>(index) >= points.size())
            return nullptr;
        return pointFor(points[static_cast<size_t>(index)], index);
    }
    std::optional<std::vector<Ref<LChartData>>> sChartDataPointsForSeriesAtIndex(
        LChartLoaderHost&, int32_t series) override
    {
        if (!bulk)
            return std::nullopt;
        std::vector<Ref<LChartData>> all;
        const auto& points = data[static_cast<size_t>(series)];
        for (size_t i = 0; i < points.size(); ++i)
            all.push_back(pointFor(points[i], static_cast<int32_t>(i)));
        return all;
    }

private:
    Ref<LChartData> pointFor(const std::pair<double, double>& values, int32_t index) const
    {
        auto point = LChartDataPoint::init();
        if (seriesKind >= 3) {
            point->setXValue(Value("slice " + std::to_string(index)));
            point->setYValue(Value(values.second));
        } else {
            point->setXValue(valueFor(xType, values.first));
            point->setYValue(valueFor(yType, values.second));
        }
        return point;
    }
};

// The world the charts live in, made once: a window on a virtual clock, drawing in software, and
// the chart log captured (a chart logs freely on bad arguments).
struct World {
    World()
    {
        // Most of an input's time went to compiling the drawing's shaders and blits with LLVM,
        // once per chart: the software rasterizer that interprets them makes each input about
        // twice as quick. A driver chosen in the environment (the corpus replay's) is kept.
        setenv("GALLIUM_DRIVER", "softpipe", 0);
        preferSoftwareRendering();
        // One input may ask for repeated periods of seconds over thousands of years, many times
        // over: at the library's cap of 250,000 occurrences a load of them took a second (over
        // ten under the sanitizers, past libFuzzer's timeout). The same cap at 2,000 keeps each
        // input's work bounded and still drives what happens when a period recurs past it.
        LChartDiscontinuousDateTimeAxis::setMaxOccurrencesForTesting(2000);
        host = std::make_unique<HostedWindow>(HostedWindow::Window::Key, CGSizeMake(400, 300));
    }
    std::unique_ptr<HostedWindow> host;
    LogCapture log;
    // The last input's chart and data source, kept until the next input begins: the chart holds
    // its data source without owning it, and work it queued may still reach it.
    Ref<LatticeChart> chart;
    std::unique_ptr<FuzzSource> source;
};

World& world()
{
    static World* shared = new World();
    return *shared;
}

void checkAxis(LChartAxis& axis)
{
    if (const auto& range = axis.axisRangeInternal()) {
        fuzzCheck(std::isfinite(range->min()) && std::isfinite(range->max()), "a visible range is not finite");
        fuzzCheck(range->min() <= range->max(), "a visible range runs backwards");
    }
    for (const auto& tick : axis.tickMarks())
        fuzzCheck(std::isfinite(tick->value()), "a tick is not finite");
    fuzzCheck(ticksInOrder(axis.tickMarks()),
        "the ticks are not majors then minors, each in ascending value, with no two of a kind at one value");
}

void checkChart(LatticeChart& chart)
{
    for (const auto& axis : chart.xAxes())
        checkAxis(*axis);
    for (const auto& axis : chart.yAxes())
        checkAxis(*axis);
    // A ring's slices span finite angles (each slice keeps its start and end in its coordinates).
    for (const auto& series : chart.series()) {
        if (!std::dynamic_pointer_cast<LChartDonutSeries>(series))
            continue;
        for (const auto& point : series->dataSeries()->dataPoints())
            fuzzCheck(std::isfinite(point->xCoord()) && std::isfinite(point->yCoord()), "a slice angle is not finite");
    }
}

// A count of a calendar unit: small ones either side of zero, or one near the top of the range
// (2^31-1 years is beyond the calendar's reach).
int32_t dateCount(Input& in)
{
    switch (in.below(8)) {
    case 0:
        return std::numeric_limits<int32_t>::max() - static_cast<int32_t>(in.below(2));
    case 1:
        return std::numeric_limits<int32_t>::min() + static_cast<int32_t>(in.below(2));
    case 2:
        return static_cast<int32_t>(1u << (in.below(15) + 16));
    default: {
        auto count = static_cast<int32_t>(in.below(40));
        return count - static_cast<int32_t>(in.below(3));
    }
    }
}

Ref<LChartDateFrequency> dateFrequencyOf(uint32_t unit, int32_t count)
{
    switch (unit) {
    case 0:
        return LChartDateFrequency::initWithSecond(count);
    case 1:
        return LChartDateFrequency::initWithMinute(count);
    case 2:
        return LChartDateFrequency::initWithHour(count);
    case 3:
        return LChartDateFrequency::initWithDay(count);
    case 4:
        return LChartDateFrequency::initWithWeek(count);
    case 5:
        return LChartDateFrequency::initWithMonth(count);
    default:
        return LChartDateFrequency::initWithYear(count);
    }
}

Ref<LChartDateFrequency> dateFrequency(Input& in)
{
    int32_t count = dateCount(in);
    return dateFrequencyOf(in.below(7), count);
}

// The time zones calendars and periods are laid in: one without daylight saving and two with.
const char* timeZoneName(Input& in)
{
    static const char* const names[] = { "UTC", "America/New_York", "Australia/Lord_Howe" };
    return names[in.below(3)];
}

// A period that recurs, as the initialiser demands it (shorter than its frequency and more than
// nothing): nights, weekends, or a length just under a frequency of any unit, up to 2^31-1 years.
Ref<LChartRepeatedTimePeriod> repeatedPeriod(Input& in)
{
    double start = in.number();
    if (!std::isfinite(start) || std::fabs(start) >= 1e11)
        start = 1388534400 + 3600.0 * in.below(48);
    Ref<LChartDateFrequency> length;
    Ref<LChartDateFrequency> frequency;
    switch (in.below(4)) {
    case 0: // a night: up to a minute short of a day
        length = LChartDateFrequency::initWithMinute(1439 - static_cast<int32_t>(in.below(600)));
        frequency = LChartDateFrequency::initWithDay(1);
        break;
    case 1: // a weekend, or up to an hour short of a week
        length = in.flag() ? LChartDateFrequency::initWithDay(2)
                           : LChartDateFrequency::initWithHour(167 - static_cast<int32_t>(in.below(24)));
        frequency = LChartDateFrequency::initWithWeek(1);
        break;
    case 2: { // a length of a smaller unit under a frequency of any count
        uint32_t unit = in.below(6) + 1;
        int32_t count = std::max(1, dateCount(in));
        frequency = dateFrequencyOf(unit, count);
        length = dateFrequencyOf(unit - 1, static_cast<int32_t>(in.below(60)) + 1);
        break;
    }
    default: // years, up to 2^31-1 of them, less one
        frequency = LChartDateFrequency::initWithYear(std::max(2, dateCount(in)));
        length = LChartDateFrequency::initWithYear(1);
        break;
    }
    if (!(length->toSeconds() > 0) || !(length->toSeconds() < frequency->toSeconds()))
        return nullptr;
    return LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
        NSDate::dateWithTimeIntervalSince1970(start), length, frequency);
}

// Settings an axis takes before its first load.
void configureAxis(Input& in, LChartAxis& axis, int32_t type)
{
    // Range animations are paced by the clock; each step moves it on so they settle.
    axis.setAnimationEnabled(in.flag());
    uint32_t settings = in.byte();
    if (isDateAxis(type) && (settings & 64)) {
        auto calendar = NSCalendar::calendarWithIdentifier("gregorian");
        calendar->setTimeZone(NSTimeZone::timeZoneWithName(timeZoneName(in)));
        static_cast<LChartDateTimeAxis&>(axis).setCal(calendar);
    }
    if (settings & 1) {
        double min = in.number();
        double max = in.number();
        axis.setDefaultRange(LChartRange::initWithMinimumAndMaximum(valueFor(type, min), valueFor(type, max)));
    }
    if (settings & 2)
        axis.setRangePaddingLow(Value(in.number()));
    if (settings & 4)
        axis.setRangePaddingHigh(Value(in.number()));
    if (settings & 8)
        axis.setAnchorPoint(valueFor(type, in.number()));
    if (settings & 16)
        axis.setAllowPanningOutOfMaxRange(in.flag());
    if (settings & 32)
        axis.setAllowPanningOutOfDefaultRange(in.flag());
    if (type == 4 && (settings & 128)) {
        // Skips the axis is made for: start below end, apart from each other.
        double start = in.number();
        double length = std::fabs(in.number());
        if (std::isfinite(start) && std::isfinite(length) && length > 0 && std::isfinite(start + length)
            && start + length > start)
            static_cast<LChartDiscontinuousNumberAxis&>(axis).addSkip({ start, start + length });
    }
    if (type == 5 && (settings & 128)) {
        // Single and repeated excluded periods, several of each, overlapping as they fall.
        auto& dates = static_cast<LChartDiscontinuousDateTimeAxis&>(axis);
        // Periods are laid in the calendar of the default time zone.
        NSTimeZone::setDefaultTimeZoneForTesting(timeZoneName(in));
        for (uint32_t count = in.below(4) + 1; count > 0; --count) {
            if (in.flag()) {
                if (auto period = repeatedPeriod(in))
                    dates.addExcludedRepeatedTimePeriod(period);
                continue;
            }
            double start = in.number();
            if (std::isfinite(start) && std::fabs(start) < 1e11)
                dates.addExcludedTimePeriod(
                    LChartTimePeriod::initWithStartAndLength(NSDate::dateWithTimeIntervalSince1970(start),
                        LChartDateFrequency::initWithDay(static_cast<int32_t>(in.below(5)) + 1)));
        }
    }
}

void setFrequency(Input& in, LChartAxis& axis, int32_t type, bool major)
{
    Value frequency = isDateAxis(type) ? Value::object(dateFrequency(in)) : Value(in.number());
    if (major)
        axis.setMajorTickFrequency(frequency);
    else
        axis.setMinorTickFrequency(frequency);
}

// Removes the axis's first repeated period (by an equal one made afresh), or changes its
// frequency or length in place, to any count, so a load after it must not reuse what it knew.
void changePeriod(Input& in, LChartDiscontinuousDateTimeAxis& dates)
{
    auto period = dates.excludedRepeatedTimePeriods().front();
    switch (in.below(3)) {
    case 0:
        dates.removeExcludedRepeatedTimePeriod(LChartRepeatedTimePeriod::initWithStartAndLengthAndFrequency(
            period->periodStart(), period->periodLength()->copy(), period->frequency()->copy()));
        break;
    case 1:
        (in.flag() ? period->frequency()->setDay(dateCount(in)) : period->frequency()->setHour(dateCount(in)));
        break;
    default:
        (in.flag() ? period->periodLength()->setMinute(dateCount(in)) : period->periodLength()->setHour(dateCount(in)));
        break;
    }
}

// One step of the sequence.
void step(Input& in, LatticeChart& chart, FuzzSource& source)
{
    bool onX = in.flag();
    auto& axes = onX ? chart.xAxes() : chart.yAxes();
    LChartAxis* axis = axes.empty() ? nullptr : axes.front().get();
    int32_t type = onX ? source.xType : source.yType;
    uint32_t op = in.below(24);
    if (!axis && op < 18)
        op = 18 + op % 6;
    switch (op) {
    case 0:
        axis->setZoom(in.number());
        break;
    case 1: {
        double at = in.number();
        double zoom = in.number();
        bool animated = in.flag();
        axis->setZoomFromPositionWithAnimation(zoom, &at, animated);
        break;
    }
    case 2:
        axis->panByValue(in.number());
        break;
    case 3: {
        double point = in.number();
        double range = in.number();
        axis->zoomToPointWithRange(point, range);
        break;
    }
    case 4: {
        double min = in.number();
        double max = in.number();
        axis->setRangeWithMinimumAndMaximum(valueFor(type, min), valueFor(type, max));
        break;
    }
    case 5: {
        double min = in.number();
        double max = in.number();
        bool animated = in.flag();
        axis->setRangeInternalWithMinimumAndMaximumWithAnimation(Value(min), Value(max), animated);
        break;
    }
    case 6:
        setFrequency(in, *axis, type, true);
        break;
    case 7:
        setFrequency(in, *axis, type, false);
        break;
    case 8:
        axis->setAnchorPoint(valueFor(type, in.number()));
        break;
    case 9:
        axis->resetZoomLevelWithAnimation(in.flag());
        break;
    case 10:
        axis->setZoomLevel(static_cast<int32_t>(in.below(4)));
        break;
    case 11:
        axis->panTo(static_cast<int32_t>(in.below(3)));
        break;
    case 12:
        axis->panWithMomentumStartingAt(in.number());
        break;
    case 13: {
        double factor = in.number();
        double position = in.number();
        axis->zoomWithMomentumFromPosition(factor, position);
        break;
    }
    case 14: {
        double min = in.number();
        double max = in.number();
        axis->setDefaultRange(LChartRange::initWithMinimumAndMaximum(valueFor(type, min), valueFor(type, max)));
        break;
    }
    case 15:
        (in.flag() ? axis->setRangePaddingLow(Value(in.number())) : axis->setRangePaddingHigh(Value(in.number())));
        break;
    case 16:
        axis->ensureValueIsVisibleAndRedraw(in.number(), true);
        break;
    case 17:
        if (auto* dates = dynamic_cast<LChartDiscontinuousDateTimeAxis*>(axis)) {
            if (auto period = repeatedPeriod(in))
                dates->addExcludedRepeatedTimePeriod(period);
            else if (!dates->excludedRepeatedTimePeriods().empty())
                changePeriod(in, *dates);
        } else if (auto* log = dynamic_cast<LChartLogarithmicAxis*>(axis))
            log->setBase(Value(in.number()));
        else
            axis->setMajorTickFrequency(Value());
        break;
    case 18: {
        auto [x, y] = in.twoNumbers();
        auto [width, height] = in.twoNumbers();
        chart.zoomToPointWithRange({ x, y }, { width, height });
        break;
    }
    case 19:
    case 20: {
        // Points added at the end of a series, then announced.
        if (source.data.empty())
            break;
        size_t series = in.below(static_cast<uint32_t>(source.data.size()));
        uint32_t count = in.below(4) + 1;
        for (uint32_t i = 0; i < count; ++i)
            source.data[series].push_back(in.twoNumbers());
        chart.appendNumberOfDataPointsToEndOfSeriesAtIndex(static_cast<int32_t>(count), static_cast<int32_t>(series));
        break;
    }
    case 21: {
        if (source.data.empty())
            break;
        size_t series = in.below(static_cast<uint32_t>(source.data.size()));
        uint32_t count = std::min<uint32_t>(in.below(4), static_cast<uint32_t>(source.data[series].size()));
        source.data[series].erase(source.data[series].begin(), source.data[series].begin() + count);
        chart.removeNumberOfDataPointsFromStartOfSeriesAtIndex(
            static_cast<int32_t>(count), static_cast<int32_t>(series));
        break;
    }
    case 22:
        if (!source.data.empty())
            source.data[in.below(static_cast<uint32_t>(source.data.size()))].push_back(in.twoNumbers());
        chart.reloadData();
        break;
    default:
        world().host->clock().advance(in.below(4) * 0.25);
        break;
    }
    chart.setNeedsLayout();
    world().host->settle(in.below(3) * 0.5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = world();
    w.chart = nullptr;
    w.source = nullptr;
    w.log.clear();
    NSTimeZone::setDefaultTimeZoneForTesting("UTC");
    Input in(data, size);

    w.source = std::make_unique<FuzzSource>();
    FuzzSource& source = *w.source;
    source.seriesKind = static_cast<int32_t>(in.below(5));
    source.xType = static_cast<int32_t>(in.below(6));
    source.yType = static_cast<int32_t>(in.below(6));
    source.bulk = in.flag();
    bool background = in.flag();
    if (in.below(8) == 0)
        source.shrinkTo = in.below(4);
    uint32_t seriesCount = in.below(3) + 1;
    source.data.resize(seriesCount);
    for (auto& points : source.data) {
        uint32_t count = in.below(12);
        for (uint32_t i = 0; i < count; ++i)
            points.push_back(in.twoNumbers());
    }

    w.chart = LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(
        CGRectMake(0, 0, 320, 240), source.xType, source.yType);
    const auto& chart = w.chart;
    configureAxis(in, *chart->xAxes().front(), source.xType);
    configureAxis(in, *chart->yAxes().front(), source.yType);
    chart->setLoadDataInBackground(background);
    w.host->root()->view()->addSubview(chart);
    chart->setDatasource(&source);
    chart->setNeedsLayout();
    w.host->settle(0);
    drainAll();
    w.host->settle(1);
    checkChart(*chart);
    source.shrinkTo.reset();

    for (int steps = 0; steps < 24 && !in.empty(); ++steps) {
        step(in, *chart, source);
        checkChart(*chart);
    }
    // Whatever is still animating runs to its end.
    w.host->settle(1);
    checkChart(*chart);
    chart->removeFromSuperview();
    drainAll();
    w.host->settle(0);
    return 0;
}
