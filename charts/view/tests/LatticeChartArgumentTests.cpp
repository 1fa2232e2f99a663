/*
 * Feeds chart axes numbers that have no sensible meaning, such as NaN, infinities, subnormals,
 * reversed ranges and extreme counts, and checks that a call is refused, clamped or fatal as its
 * row says. A table of calls names the expected outcome and the axis types for each row; one test
 * runs it on a chart of each type. For a row it resets the zoom, takes an AxisState snapshot,
 * makes the call, forces a layout and compares. Rows share one chart per type, so a change that
 * would disturb later rows is taken back by the row's undo.
 */
#include "charts/view/LatticeChart.h"

#include "charts/LChartAxisStyle.h"
#include "charts/LChartDiscontinuousNumberAxis.h"
#include "charts/LChartNumberAxis.h"
#include "charts/LChartRange.h"
#include "charts/LChartTickMark.h"
#include "charts/tests/ChartTestSupport.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/tests/ChartViewTestSupport.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Float forms for the calls below that pass a float, such as setBorderThickness, so the special
// value does not depend on a conversion from double.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

class LatticeChartArgumentTest : public ChartViewTest {
protected:
    // Builds a chart with one series and the same axis type on both axes. The x values are 10, 20,
    // 30 and so on, positive so that a logarithmic x axis can place them; the y values passed in
    // must suit the type too.
    Ref<LatticeChart> load(int32_t axisType, const std::vector<double>& yValues)
    {
        source.data = { {} };
        for (size_t i = 0; i < yValues.size(); ++i)
            source.data[0].emplace_back(static_cast<double>(10 * (i + 1)), yValues[i]);
        auto chart = showLoaded(
            LatticeChart::initWithFramePrimaryXAxisTypePrimaryYAxisType(CGRectMake(0, 0, 160, 120), axisType, axisType),
            false);
        return chart;
    }
    // Lets layout, tick passes, range animations and momentum run their course.
    void settle() { m_host->settle(1); }
};

// What a refused call must leave as it was: the axis' visible, default and data ranges, its tick
// frequencies, and the settings of its kind that bound the range (zoom limits, logarithm base).
struct AxisState {
    double min { 0 };
    double max { 0 };
    // NaN stands for a range the axis does not have. As NaN is unequal to itself, expectUnchanged
    // also demands that the default and data ranges exist in both snapshots.
    double defaultMin { kNaN };
    double defaultMax { kNaN };
    bool defaultRangeSet { false };
    double dataMin { kNaN };
    double dataMax { kNaN };
    Value majorFrequency;
    Value minorFrequency;
    // Both limits stay 0 on axes that are not number axes, so there they compare equal and play no
    // part.
    double zoomInLimit { 0 };
    double zoomOutLimit { 0 };
    Value base;

    // Copies the numbers out instead of holding on to the axis' range objects, so a later change
    // to a range cannot alter a snapshot taken before it.
    explicit AxisState(LChartAxis& axis)
        : min(axis.axisRangeInternal() ? axis.axisRangeInternal()->min() : kNaN)
        , max(axis.axisRangeInternal() ? axis.axisRangeInternal()->max() : kNaN)
        , defaultRangeSet(axis.defaultRangeSet())
        , majorFrequency(axis.majorTickFrequency())
        , minorFrequency(axis.minorTickFrequency())
    {
        if (const auto& range = axis.defaultRangeInternal()) {
            defaultMin = range->min();
            defaultMax = range->max();
        }
        if (const auto& range = axis.dataRangeInternal()) {
            dataMin = range->min();
            dataMax = range->max();
        }
        // The axis is known here only by its base class, and the casts find out which settings it
        // has. A logarithmic axis passes both: it has zoom limits as a number axis and a base of
        // its own.
        if (auto* number = dynamic_cast<LChartNumberAxis*>(&axis)) {
            zoomInLimit = number->zoomInLimit();
            zoomOutLimit = number->zoomOutLimit();
        }
        if (auto* logarithmic = dynamic_cast<LChartLogarithmicAxis*>(&axis))
            base = logarithmic->base();
    }
};

void expectUnchanged(const AxisState& before, const AxisState& after)
{
    // The comparison is exact, without a tolerance: a refused call must not even recompute a bound
    // and land on a neighbouring double.
    EXPECT_EQ(after.min, before.min);
    EXPECT_EQ(after.max, before.max);
    EXPECT_EQ(after.defaultMin, before.defaultMin);
    EXPECT_EQ(after.defaultMax, before.defaultMax);
    EXPECT_EQ(after.defaultRangeSet, before.defaultRangeSet);
    EXPECT_EQ(after.dataMin, before.dataMin);
    EXPECT_EQ(after.dataMax, before.dataMax);
    // Frequencies and the base are Values, which need not hold a number: the base, for one, is
    // left empty on an axis that is not logarithmic. They are therefore compared as Values.
    EXPECT_TRUE(after.majorFrequency.isIdenticalTo(before.majorFrequency));
    EXPECT_TRUE(after.minorFrequency.isIdenticalTo(before.minorFrequency));
    EXPECT_EQ(after.zoomInLimit, before.zoomInLimit);
    EXPECT_EQ(after.zoomOutLimit, before.zoomOutLimit);
    EXPECT_TRUE(after.base.isIdenticalTo(before.base));
}

void expectFinite(LChartAxis& axis, const char* which)
{
    SCOPED_TRACE(which);
    // Guards the dereferences below. A failed ASSERT leaves only this function, so the caller goes
    // on with its other checks and the row's undo.
    ASSERT_TRUE(axis.axisRangeInternal());
    EXPECT_TRUE(std::isfinite(axis.axisRangeInternal()->min()));
    EXPECT_TRUE(std::isfinite(axis.axisRangeInternal()->max()));
    // Strictly less, so a range that has collapsed to one point fails although both of its ends
    // are finite.
    EXPECT_LT(axis.axisRangeInternal()->min(), axis.axisRangeInternal()->max());
    for (const auto& tick : axis.tickMarks())
        EXPECT_TRUE(std::isfinite(tick->value())) << "a tick at " << tick->value();
}

// A value at `internal` on the axis in the units its setters take: a date on date-time axes, a
// number elsewhere.
Value external(int32_t axisType, double value)
{
    // Types 1 and 5 are the date-time axis and its discontinuous form. NaN and infinity go through
    // the same wrapping, so a setter gets its usual kind of Value with a bad number inside.
    return axisType == 1 || axisType == 5 ? Value::date(value) : Value(value);
}

// The label size scalers an axis of the type starts with.
CGPoint scalersOf(int32_t axisType)
{
    // The values differ by type, which is why the undo steps ask here instead of writing one
    // constant back: 1 for the date types, 0 for categories and 1.2 for the others.
    if (axisType == 1 || axisType == 5)
        return { 1, 1 };
    return axisType == 2 ? CGPoint {} : CGPoint { 1.2, 1.2 };
}

// Refused: logged, and the axis keeps its state. Kept: the axis keeps its state, logged or not (a
// number axis meets its zoom limits on every frame of a pinch, and does not log them). Lives:
// taken, clamped or given a meaning, with every range and tick still finite. Fatal: a fatal
// error by contract (the process ends outside the tests), after which the axis keeps its state.
enum class Outcome { Refused, Kept, Lives, Fatal };

// The axis types a row runs on, a bit for each type number.
using AxisTypes = uint32_t;
// Six types, numbered 0 to 5, fill the six lowest bits. A row runs on a type if its bit is set:
// kNumberAxes is 1 + 8 + 16 = 25, so type 4, bit 16, is in and type 5, bit 32, is not.
constexpr AxisTypes kAllAxes = 0x3f;
// Number, logarithmic and discontinuous number axes (their frequencies are numbers).
constexpr AxisTypes kNumberAxes = 1 << 0 | 1 << 3 | 1 << 4;
constexpr AxisTypes kLogarithmicAxis = 1 << 3;
// Kept apart from the pair below because addSkip is reached through a cast to
// LChartDiscontinuousNumberAxis, which only type 4 may take, whereas addSkipFromTo is called on
// the base class.
constexpr AxisTypes kDiscontinuousNumberAxis = 1 << 4;
constexpr AxisTypes kDiscontinuousAxes = 1 << 4 | 1 << 5;

using Action = std::function<void(LatticeChart&, LChartAxis&, int32_t axisType)>;

struct Call {
    const char* name;
    Outcome outcome;
    AxisTypes axisTypes;
    // Gets the chart, its y axis and the type number. The type lets one row serve number and date
    // axes by building its arguments with external().
    Action run;
    // Puts back, after the checks, what the call changed that the next rows must not inherit.
    Action undo {};
};

std::vector<Call> calls()
{
    // Plain numbers for the setter that takes internal units; externalRange below builds dates
    // where the axis type calls for them. Rows capture these helpers by value because the table
    // outlives this function's locals.
    auto range = [](double min, double max) { return LChartRange::initWithMinimumAndMaximum(Value(min), Value(max)); };
    auto externalRange = [](int32_t type, double min, double max) {
        return LChartRange::initWithMinimumAndMaximum(external(type, min), external(type, max));
    };
    // Two finite numbers recur because a test for NaN and infinity alone lets them through. 1e-320
    // is positive but below the smallest normal double, about 2.2e-308, and dividing 1 by it
    // overflows to infinity. 1e308 is close to the largest double, about 1.8e308, so merely
    // doubling it overflows.
    return {
        { "setZoom(1e-320)", Outcome::Refused, kAllAxes, [](auto&, auto& a, int32_t) { a.setZoom(1e-320); } },
        { "setZoom(NaN)", Outcome::Refused, kAllAxes, [](auto&, auto& a, int32_t) { a.setZoom(kNaN); } },
        { "setZoom(+inf)", Outcome::Refused, kAllAxes, [](auto&, auto& a, int32_t) { a.setZoom(kInf); } },
        { "setZoom(2) from NaN", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) {
                // The position is passed by pointer and needs a variable to point to. The zoom of
                // 2 is a good one, so the position alone must cause the refusal.
                double at = kNaN;
                a.setZoomFromPosition(2, &at);
            } },
        { "panByValue(NaN)", Outcome::Refused, kAllAxes, [](auto&, auto& a, int32_t) { a.panByValue(kNaN); } },
        { "panByValue(+inf)", Outcome::Refused, kAllAxes, [](auto&, auto& a, int32_t) { a.panByValue(kInf); } },
        { "panByValue(-inf)", Outcome::Refused, kAllAxes, [](auto&, auto& a, int32_t) { a.panByValue(-kInf); } },
        { "panByValue(1e308)", Outcome::Refused, kAllAxes, [](auto&, auto& a, int32_t) { a.panByValue(1e308); } },
        { "zoomToPointWithRange(0, NaN)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) { a.zoomToPointWithRange(0, kNaN); } },
        { "zoomToPointWithRange(NaN, 1)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) { a.zoomToPointWithRange(kNaN, 1); } },
        { "zoomToPointWithRange(0, +inf)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) { a.zoomToPointWithRange(0, kInf); } },
        { "the chart's zoomToPointWithRange with an infinite width", Outcome::Refused, kAllAxes,
            [](LatticeChart& c, auto&, int32_t) {
                // The point is an ordinary one, which leaves the infinite width as the only ground
                // for refusal. The snapshots then compare the y axis.
                c.zoomToPointWithRange({ 100, 100 }, { kInf, kInf });
            } },
        { "setRange(NaN, 1)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t type) {
                // One bound is good and the other is not, and the next row swaps the roles, so a
                // check of only one bound would let one of the two rows through.
                a.setRangeWithMinimumAndMaximum(external(type, kNaN), external(type, 1));
            } },
        { "setRange(1, +inf)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t type) {
                a.setRangeWithMinimumAndMaximum(external(type, 1), external(type, kInf));
            } },
        { "an internal range wholly beyond what can be drawn", Outcome::Kept, kAllAxes,
            [](auto&, auto& a, int32_t) { a.setRangeInternalWithMinimumAndMaximum(Value(1e39), Value(1e40)); } },
        { "an internal range reaching beyond what can be drawn", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) { a.setRangeInternalWithMinimumAndMaximum(Value(0), Value(1e300)); } },
        { "ensureValueIsVisible(NaN)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) { a.ensureValueIsVisibleAndRedraw(kNaN, true); } },
        { "setDefaultRange(NaN, 1)", Outcome::Refused, kAllAxes,
            [range](auto&, auto& a, int32_t) { a.setDefaultRangeInternal(range(kNaN, 1)); } },
        { "setRangePaddingLow(+inf)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) { a.setRangePaddingLow(Value(kInf)); } },
        { "setRangePaddingHigh(NaN)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) { a.setRangePaddingHigh(Value(kNaN)); } },
        { "setAnchorPoint(NaN)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t type) { a.setAnchorPoint(external(type, kNaN)); } },
        { "setWidth(NaN)", Outcome::Refused, kAllAxes, [](auto&, auto& a, int32_t) { a.setWidth(Value(kNaN)); } },
        { "setZoomMomentumFactor(NaN), then a momentum zoom", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                // A bad factor has its effect when a momentum zoom uses it, so the row starts one
                // as well. The position is read from the axis, which puts it inside the visible
                // range whatever the type's units are.
                a.setZoomMomentumFactor(kNaN);
                a.zoomWithMomentumFromPosition(1.5, a.axisRangeInternal()->min());
            } },
        { "setPanMomentumDelay(NaN), then a momentum pan", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                a.setPanMomentumDelay(kNaN);
                // Pans by one full visible width, taken from the axis so that it suits the scale
                // of each type: a range from 0 to 1000 would pan by 1000.
                a.panWithMomentumStartingAt(a.axisRangeInternal()->max() - a.axisRangeInternal()->min());
            } },
        { "panWithMomentumStartingAt(+inf)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) { a.panWithMomentumStartingAt(kInf); } },
        { "panWithMomentumStartingAt(NaN)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) { a.panWithMomentumStartingAt(kNaN); } },
        { "zoomWithMomentumFromPosition(+inf, 0)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) { a.zoomWithMomentumFromPosition(kInf, 0); } },
        { "zoomWithMomentumFromPosition(2, NaN)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) { a.zoomWithMomentumFromPosition(2, kNaN); } },
        { "setMajorTickFrequency(+inf)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { a.setMajorTickFrequency(Value(kInf)); } },
        { "setMajorTickFrequency(1e308)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { a.setMajorTickFrequency(Value(1e308)); } },
        { "setMajorTickFrequency(1e-320)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { a.setMajorTickFrequency(Value(1e-320)); } },
        { "setMinorTickFrequency(1e-320) under a major frequency of 100", Outcome::Lives, kNumberAxes,
            [](auto&, auto& a, int32_t) {
                // The major frequency comes first so that the minor one is judged against a known
                // step. 100 / 1e-320 overflows to infinity, so the number of minor ticks in a
                // major step cannot be counted; the row asks that the layout still ends and its
                // ticks are finite.
                a.setMajorTickFrequency(Value(100));
                a.setMinorTickFrequency(Value(1e-320));
            } },
        { "setMinorTickFrequency(NaN)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { a.setMinorTickFrequency(Value(kNaN)); } },
        { "setMinorTickFrequency(+inf)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { a.setMinorTickFrequency(Value(kInf)); } },
        { "setMinorTickFrequency(1e308)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { a.setMinorTickFrequency(Value(1e308)); } },
        { "setMinorTickFrequency(1e-320)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { a.setMinorTickFrequency(Value(1e-320)); } },
        { "setMinorTickFrequency(-1)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { a.setMinorTickFrequency(Value(-1)); } },
        { "setMajorTickFrequency(NaN)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { a.setMajorTickFrequency(Value(kNaN)); } },
        { "setMajorTickFrequency(-1)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { a.setMajorTickFrequency(Value(-1)); } },
        { "setPanMomentumFactor(NaN), then a momentum pan", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                a.setPanMomentumFactor(kNaN);
                a.panWithMomentumStartingAt(a.axisRangeInternal()->max() - a.axisRangeInternal()->min());
            } },
        { "setPanMomentumFactor(+inf), then a momentum pan", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                a.setPanMomentumFactor(kInf);
                a.panWithMomentumStartingAt(a.axisRangeInternal()->max() - a.axisRangeInternal()->min());
            } },
        { "setPanMomentumFactor(-1), then a momentum pan", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                // A negative factor is finite, so a check for NaN and infinity alone does not
                // catch it. The direction of the pan is left open; the range only has to stay
                // finite and keep its width.
                a.setPanMomentumFactor(-1);
                a.panWithMomentumStartingAt(a.axisRangeInternal()->max() - a.axisRangeInternal()->min());
            } },
        { "setPanMomentumDelay(-inf), then a momentum pan", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                // The undo sets 0.02 s again, the delay the test chose before the loop, so that
                // later momentum rows run at their usual pace.
                a.setPanMomentumDelay(-kInf);
                a.panWithMomentumStartingAt(a.axisRangeInternal()->max() - a.axisRangeInternal()->min());
            },
            [](auto&, auto& a, int32_t) { a.setPanMomentumDelay(0.02); } },
        { "setZoomMomentumDelay(NaN), then a momentum zoom", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                a.setZoomMomentumDelay(kNaN);
                a.zoomWithMomentumFromPosition(1.5, a.axisRangeInternal()->min());
            } },
        { "setZoomMomentumDelay(1e308), then a momentum zoom", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                // A finite delay, but one that no run could wait out. The row holds if the chart
                // goes on drawing with a finite range, whether or not the momentum gets anywhere.
                a.setZoomMomentumDelay(1e308);
                a.zoomWithMomentumFromPosition(1.5, a.axisRangeInternal()->min());
            } },
        { "setZoomMomentumDelay(-1), then a momentum zoom that slows fast", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                a.setZoomMomentumDelay(-1);
                // The small factor is there to make the momentum die away quickly when the delay
                // cannot pace it. The undo restores the delay only; the next momentum zoom row
                // sets a factor of its own.
                a.setZoomMomentumFactor(0.01);
                a.zoomWithMomentumFromPosition(1.5, a.axisRangeInternal()->min());
            },
            [](auto&, auto& a, int32_t) { a.setZoomMomentumDelay(0.02); } },
        { "setZoomMomentumFactor(+inf), then a momentum zoom", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                a.setZoomMomentumFactor(kInf);
                // 0.5 zooms the other way from the 1.5 used in the rows above, so an unbounded
                // factor is tried on a widening range too.
                a.zoomWithMomentumFromPosition(0.5, a.axisRangeInternal()->min());
            } },
        { "setZoomLevel(-1)", Outcome::Refused, kAllAxes, [](auto&, auto& a, int32_t) { a.setZoomLevel(-1); } },
        { "setZoomLevel(3)", Outcome::Refused, kAllAxes, [](auto&, auto& a, int32_t) { a.setZoomLevel(3); } },
        { "setZoomLevel(INT32_MIN)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) { a.setZoomLevel(std::numeric_limits<int32_t>::min()); } },
        { "setZoomLevel(INT32_MAX)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) { a.setZoomLevel(std::numeric_limits<int32_t>::max()); } },
        { "setZoomLevel(1) 80 times", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                // Repeated so that a change per call compounds. Halving or doubling 80 times is a
                // factor of 2^80, far past the 2^53 that a double can resolve, so a range that
                // kept shrinking would end with its minimum equal to its maximum.
                for (int i = 0; i < 80; ++i)
                    a.setZoomLevel(1);
            } },
        { "setZoomLevel(2) 2,000 times", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                // A factor of two compounded 2,000 times would be 2^2000, while doubles end just
                // below 2^1024. Something has to hold the range long before the last call.
                for (int i = 0; i < 2000; ++i)
                    a.setZoomLevel(2);
            } },
        { "setZoomValue(NaN), then setZoomLevel(1)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) {
                // The two calls are judged as one: whichever of them refuses, there must be a log
                // line and the range must not have moved.
                a.setZoomValue(kNaN);
                a.setZoomLevel(1);
            } },
        { "panTo(-1)", Outcome::Lives, kAllAxes, [](auto&, auto& a, int32_t) { a.panTo(-1); } },
        { "panTo(3)", Outcome::Lives, kAllAxes, [](auto&, auto& a, int32_t) { a.panTo(3); } },
        { "panTo(INT32_MIN)", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) { a.panTo(std::numeric_limits<int32_t>::min()); } },
        { "panTo(INT32_MAX)", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) { a.panTo(std::numeric_limits<int32_t>::max()); } },
        { "setRange(1000, 10), backwards", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t type) {
                // Both numbers are good on their own, also for a logarithm; only their order is
                // wrong. The refusal has to come from comparing them, and the ends must not be
                // swapped quietly.
                a.setRangeWithMinimumAndMaximum(external(type, 1000), external(type, 10));
            } },
        { "setDataRange(NaN, 1)", Outcome::Refused, kAllAxes,
            [externalRange](auto&, auto& a, int32_t type) { a.setDataRange(externalRange(type, kNaN, 1)); } },
        { "setDataRange(1, +inf)", Outcome::Refused, kAllAxes,
            [externalRange](auto&, auto& a, int32_t type) { a.setDataRange(externalRange(type, 1, kInf)); } },
        { "setDataRange(1000, 10), backwards", Outcome::Refused, kAllAxes,
            [externalRange](auto&, auto& a, int32_t type) { a.setDataRange(externalRange(type, 1000, 10)); } },
        { "setDefaultRange(NaN, 1)", Outcome::Refused, kAllAxes,
            [externalRange](auto&, auto& a, int32_t type) { a.setDefaultRange(externalRange(type, kNaN, 1)); } },
        { "setDefaultRange(1, +inf)", Outcome::Refused, kAllAxes,
            [externalRange](auto&, auto& a, int32_t type) { a.setDefaultRange(externalRange(type, 1, kInf)); } },
        { "setDefaultRange(1000, 10), backwards", Outcome::Refused, kAllAxes,
            [externalRange](auto&, auto& a, int32_t type) { a.setDefaultRange(externalRange(type, 1000, 10)); } },
        { "ensureValueIsVisible(+inf)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t) { a.ensureValueIsVisibleAndRedraw(kInf, true); } },
        { "setAnchorPoint(+inf)", Outcome::Refused, kAllAxes,
            [](auto&, auto& a, int32_t type) { a.setAnchorPoint(external(type, kInf)); } },
        { "setAnchorPoint(1e308)", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t type) { a.setAnchorPoint(external(type, 1e308)); },
            [](auto&, auto& a, int32_t) { a.setAnchorPoint(Value()); } },
        { "setWidth(+inf)", Outcome::Refused, kAllAxes, [](auto&, auto& a, int32_t) { a.setWidth(Value(kInf)); } },
        { "setWidth(1e308)", Outcome::Lives, kAllAxes, [](auto&, auto& a, int32_t) { a.setWidth(Value(1e308)); },
            [](auto&, auto& a, int32_t) { a.setWidth(Value()); } },
        { "setWidth(-1)", Outcome::Lives, kAllAxes, [](auto&, auto& a, int32_t) { a.setWidth(Value(-1)); },
            [](auto&, auto& a, int32_t) { a.setWidth(Value()); } },
        { "setZoomInLimit(NaN)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { static_cast<LChartNumberAxis&>(a).setZoomInLimit(kNaN); } },
        { "setZoomInLimit(+inf)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { static_cast<LChartNumberAxis&>(a).setZoomInLimit(kInf); } },
        { "setZoomInLimit(0)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { static_cast<LChartNumberAxis&>(a).setZoomInLimit(0); } },
        { "setZoomInLimit(-1)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { static_cast<LChartNumberAxis&>(a).setZoomInLimit(-1); } },
        { "setZoomInLimit(1e-320)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { static_cast<LChartNumberAxis&>(a).setZoomInLimit(1e-320); } },
        { "setZoomOutLimit(NaN)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { static_cast<LChartNumberAxis&>(a).setZoomOutLimit(kNaN); } },
        { "setZoomOutLimit(+inf)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { static_cast<LChartNumberAxis&>(a).setZoomOutLimit(kInf); } },
        { "setZoomOutLimit(0)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { static_cast<LChartNumberAxis&>(a).setZoomOutLimit(0); } },
        { "setZoomOutLimit(-1)", Outcome::Refused, kNumberAxes,
            [](auto&, auto& a, int32_t) { static_cast<LChartNumberAxis&>(a).setZoomOutLimit(-1); } },
        { "setZoomOutLimit(1e-320), then setZoom(1e-6)", Outcome::Lives, kNumberAxes,
            [](auto&, auto& a, int32_t) {
                // The same tiny number is refused as a zoom-in limit but may be taken as a
                // zoom-out limit. The zoom of 1e-6 then tries what such a low limit lets through,
                // and the undo puts 1e-9 back for the rows that follow.
                static_cast<LChartNumberAxis&>(a).setZoomOutLimit(1e-320);
                a.setZoom(1e-6);
            },
            [](auto&, auto& a, int32_t) { static_cast<LChartNumberAxis&>(a).setZoomOutLimit(1e-9); } },
        { "setBase(NaN)", Outcome::Refused, kLogarithmicAxis,
            [](LatticeChart& c, auto& a, int32_t) {
                static_cast<LChartLogarithmicAxis&>(a).setBase(Value(kNaN));
                // The reload makes the axis work through its data again. A bad base that had been
                // taken would then show in the data range, which the snapshots compare.
                c.reloadData();
            } },
        { "setBase(+inf)", Outcome::Refused, kLogarithmicAxis,
            [](LatticeChart& c, auto& a, int32_t) {
                static_cast<LChartLogarithmicAxis&>(a).setBase(Value(kInf));
                c.reloadData();
            } },
        { "setBase(0)", Outcome::Refused, kLogarithmicAxis,
            [](LatticeChart& c, auto& a, int32_t) {
                static_cast<LChartLogarithmicAxis&>(a).setBase(Value(0));
                c.reloadData();
            } },
        { "setBase(1), which maps every value to 0", Outcome::Lives, kLogarithmicAxis,
            [](LatticeChart& c, auto& a, int32_t) {
                // The natural logarithm of 1 is 0, so converting to base 1 divides by zero. With
                // 10, 100 and 1000 all placed at 0 the data has no width, yet the visible range
                // must still have its minimum below its maximum.
                static_cast<LChartLogarithmicAxis&>(a).setBase(Value(1));
                c.reloadData();
            },
            [](LatticeChart& c, auto& a, int32_t) {
                // Base 10 puts the data back at 1, 2 and 3, and the reload is needed for later
                // rows to start from that scale.
                static_cast<LChartLogarithmicAxis&>(a).setBase(Value(10));
                c.reloadData();
            } },
        { "setBase(-2)", Outcome::Refused, kLogarithmicAxis,
            [](LatticeChart& c, auto& a, int32_t) {
                // A logarithm of a negative number is NaN, so this finite base has to be refused
                // as well.
                static_cast<LChartLogarithmicAxis&>(a).setBase(Value(-2));
                c.reloadData();
            } },
        { "addSkip(NaN, 350)", Outcome::Refused, kDiscontinuousNumberAxis,
            [](LatticeChart& c, auto& a, int32_t) {
                // The good end, 350, lies inside the skip from 300 to 400 that the test gives this
                // axis, so comparing the new skip with the old one would involve a NaN.
                static_cast<LChartDiscontinuousNumberAxis&>(a).addSkip({ kNaN, 350 });
                c.reloadData();
            } },
        { "addSkip(500, +inf)", Outcome::Refused, kDiscontinuousNumberAxis,
            [](LatticeChart& c, auto& a, int32_t) {
                static_cast<LChartDiscontinuousNumberAxis&>(a).addSkip({ 500, kInf });
                c.reloadData();
            } },
        { "addSkip(-inf, 5)", Outcome::Refused, kDiscontinuousNumberAxis,
            [](LatticeChart& c, auto& a, int32_t) {
                // The good end is below the smallest y value, 10, so the skip would cover no data;
                // its infinite length is the ground for refusal.
                static_cast<LChartDiscontinuousNumberAxis&>(a).addSkip({ -kInf, 5 });
                c.reloadData();
            } },
        { "addSkip(600, 500), backwards", Outcome::Fatal, kDiscontinuousNumberAxis,
            [](auto&, auto& a, int32_t) {
                // Unlike a skip with a NaN or infinite end, a reversed one is a fatal error. The
                // exception leaves the lambda at this call, so there is no reload here; the loop's
                // own layout and settle follow.
                static_cast<LChartDiscontinuousNumberAxis&>(a).addSkip({ 600, 500 });
            } },
        { "addSkipFromTo(NaN, 350)", Outcome::Refused, kDiscontinuousAxes,
            [](LatticeChart& c, auto& a, int32_t) {
                // Runs on type 5 as well, where the test has added no skip, so there the refusal
                // cannot depend on an existing one.
                a.addSkipFromTo(kNaN, 350);
                c.reloadData();
            } },
        { "addSkipFromTo(500, +inf)", Outcome::Refused, kDiscontinuousAxes,
            [](LatticeChart& c, auto& a, int32_t) {
                a.addSkipFromTo(500, kInf);
                c.reloadData();
            } },
        { "addSkipFromTo(-inf, 5)", Outcome::Refused, kDiscontinuousAxes,
            [](LatticeChart& c, auto& a, int32_t) {
                a.addSkipFromTo(-kInf, 5);
                c.reloadData();
            } },
        { "addSkipFromTo(600, 500), backwards", Outcome::Fatal, kDiscontinuousAxes,
            [](auto&, auto& a, int32_t) { a.addSkipFromTo(600, 500); } },
        { "setLabelSizeScalers(NaN, NaN)", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                a.setLabelSizeScalers({ kNaNf, kNaNf });
            },
            [](auto&, auto& a, int32_t type) { a.setLabelSizeScalers(scalersOf(type)); } },
        { "setLabelSizeScalers(+inf, +inf)", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                a.setLabelSizeScalers({ kInff, kInff });
            },
            [](auto&, auto& a, int32_t type) { a.setLabelSizeScalers(scalersOf(type)); } },
        { "setLabelSizeScalers(-1, 0)", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                // Both are finite but neither gives a usable size: one is negative and the other
                // is zero.
                a.setLabelSizeScalers({ -1, 0 });
            },
            [](auto&, auto& a, int32_t type) { a.setLabelSizeScalers(scalersOf(type)); } },
        { "setSecondaryAxisOffset(NaN)", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) { a.setSecondaryAxisOffset(kNaNf); },
            [](auto&, auto& a, int32_t) { a.setSecondaryAxisOffset(0); } },
        { "setSecondaryAxisOffset(+inf)", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) { a.setSecondaryAxisOffset(kInff); },
            [](auto&, auto& a, int32_t) { a.setSecondaryAxisOffset(0); } },
        { "setAxisPositionValue(NaN)", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) { a.setAxisPositionValue(Value(kNaN)); },
            [](auto&, auto& a, int32_t) { a.setAxisPositionValue(Value()); } },
        { "the axis line width NaN", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) { a.style()->setLineWidth(Value(kNaN)); },
            [](LatticeChart& c, auto&, int32_t) { c.applyTheme(); } },
        { "the axis line width +inf", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) { a.style()->setLineWidth(Value(kInf)); },
            [](LatticeChart& c, auto&, int32_t) { c.applyTheme(); } },
        { "the major tick gap and length +inf", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                // Gap and length are set together, so a tick's start and its end are both out of
                // bounds. The undo goes through the chart's theme because the style has several
                // values to restore.
                a.style()->majorTickStyle()->setTickGap(Value(kInf));
                a.style()->majorTickStyle()->setLineLength(Value(kInf));
            },
            [](LatticeChart& c, auto&, int32_t) { c.applyTheme(); } },
        { "the major tick gap and length NaN", Outcome::Lives, kAllAxes,
            [](auto&, auto& a, int32_t) {
                a.style()->majorTickStyle()->setTickGap(Value(kNaN));
                a.style()->majorTickStyle()->setLineLength(Value(kNaN));
            },
            [](LatticeChart& c, auto&, int32_t) { c.applyTheme(); } },
        { "the chart's zoomToPointWithRange at NaN", Outcome::Refused, kAllAxes,
            [](LatticeChart& c, auto&, int32_t) {
                c.zoomToPointWithRange({ kNaN, kNaN }, { 10, 10 });
            } },
        { "the chart's zoomToPointWithRange with a negative width", Outcome::Refused, kAllAxes,
            [](LatticeChart& c, auto&, int32_t) {
                // The centre is good and the widths are finite, but a range built from a width of
                // -10 would have its maximum below its minimum.
                c.zoomToPointWithRange({ 100, 100 }, { -10, -10 });
            } },
        { "the chart's setBorderThickness(NaN)", Outcome::Lives, kAllAxes,
            [](LatticeChart& c, auto&, int32_t) { c.setBorderThickness(kNaNf); },
            [](LatticeChart& c, auto&, int32_t) { c.applyTheme(); } },
        { "the chart's setBorderThickness(+inf)", Outcome::Lives, kAllAxes,
            [](LatticeChart& c, auto&, int32_t) { c.setBorderThickness(kInff); },
            [](LatticeChart& c, auto&, int32_t) { c.applyTheme(); } },
        { "the chart's setBorderThickness(1e30)", Outcome::Lives, kAllAxes,
            [](LatticeChart& c, auto&, int32_t) { c.setBorderThickness(1e30f); },
            [](LatticeChart& c, auto&, int32_t) { c.applyTheme(); } },
        { "the chart's setPlotAreaBorderThickness(NaN)", Outcome::Lives, kAllAxes,
            [](LatticeChart& c, auto&, int32_t) { c.setPlotAreaBorderThickness(kNaNf); },
            [](LatticeChart& c, auto&, int32_t) { c.applyTheme(); } },
        { "the chart's setFrame with NaN", Outcome::Lives, kAllAxes,
            [](LatticeChart& c, auto&, int32_t) { c.setFrame(CGRectMake(kNaN, kNaN, kNaN, kNaN)); },
            [](LatticeChart& c, auto&, int32_t) { c.setFrame(CGRectMake(0, 0, 160, 120)); } },
        { "the chart's setFrame with an infinite size", Outcome::Lives, kAllAxes,
            [](LatticeChart& c, auto&, int32_t) { c.setFrame(CGRectMake(0, 0, kInf, kInf)); },
            [](LatticeChart& c, auto&, int32_t) { c.setFrame(CGRectMake(0, 0, 160, 120)); } },
        { "the chart's setGesturePanType(-1)", Outcome::Lives, kAllAxes,
            [](LatticeChart& c, auto&, int32_t) { c.setGesturePanType(-1); },
            [](LatticeChart& c, auto&, int32_t) { c.setGesturePanType(1); } },
        { "the chart's append of -1 and of INT32_MAX points, twice", Outcome::Lives, kAllAxes,
            [](LatticeChart& c, auto&, int32_t) {
                // Counts and indexes are tried in turn. Two appends of INT32_MAX would total
                // 4,294,967,294, which does not fit in 32 signed bits, so the second one catches a
                // running sum that wraps. The last two calls ask for a single point but name
                // series that do not exist: the chart has only index 0.
                c.appendNumberOfDataPointsToEndOfSeriesAtIndex(-1, 0);
                c.appendNumberOfDataPointsToEndOfSeriesAtIndex(std::numeric_limits<int32_t>::max(), 0);
                c.appendNumberOfDataPointsToEndOfSeriesAtIndex(std::numeric_limits<int32_t>::max(), 0);
                c.appendNumberOfDataPointsToEndOfSeriesAtIndex(1, -1);
                c.appendNumberOfDataPointsToEndOfSeriesAtIndex(1, std::numeric_limits<int32_t>::max());
            },
            [](LatticeChart& c, auto&, int32_t) { c.reloadData(); } },
        { "the chart's removal of -1 and of INT32_MAX points, twice", Outcome::Lives, kAllAxes,
            [](LatticeChart& c, auto&, int32_t) {
                // The series holds three points, so INT32_MAX asks for far more than there are,
                // and the repeat meets whatever the first removal left. The undo's reload reads
                // the points from the source again.
                c.removeNumberOfDataPointsFromStartOfSeriesAtIndex(-1, 0);
                c.removeNumberOfDataPointsFromStartOfSeriesAtIndex(std::numeric_limits<int32_t>::max(), 0);
                c.removeNumberOfDataPointsFromStartOfSeriesAtIndex(std::numeric_limits<int32_t>::max(), 0);
                c.removeNumberOfDataPointsFromStartOfSeriesAtIndex(1, std::numeric_limits<int32_t>::min());
            },
            [](LatticeChart& c, auto&, int32_t) { c.reloadData(); } },
    };
}

} // namespace

TEST_F(LatticeChartArgumentTest, ArgumentsWithoutAPlaceAreRefusedOrClampedOnEveryAxisType)
{
    // Turns fatal errors into ChartFatalError exceptions for the length of the test, which is what
    // lets a Fatal row be caught and the loop go on.
    FatalErrorsThrow fatal;
    LogCapture log;
    const std::pair<int32_t, const char*> types[] = { { 0, "number" }, { 1, "date-time" }, { 2, "category" },
        { 3, "logarithmic" }, { 4, "discontinuous number" }, { 5, "discontinuous date-time" } };
    for (const auto& [type, typeName] : types) {
        SCOPED_TRACE(std::string(typeName) + " axes");
        auto chart = load(type, { 10, 100, 1000 });
        // The y axis is the one under test: it is handed to the rows and compared by snapshot. The
        // x axis is only checked to be finite.
        LChartAxis& axis = *chart->yAxis();
        // Range changes land at once, so each call's outcome is there after one settle.
        axis.setAnimationEnabled(false);
        chart->xAxis()->setAnimationEnabled(false);
        // Momentum runs, so that the calls that start one reach the range, at 50 frames a second.
        axis.setEnableMomentumPanning(true);
        axis.setEnableMomentumZooming(true);
        axis.setPanMomentumDelay(0.02);
        axis.setZoomMomentumDelay(0.02);
        if (type == 4) {
            // The skip lies between the data values 100 and 1000, so it hides no point. It is
            // added before the first snapshot and stays for all of this type's rows; the reload
            // and layout bring it into effect.
            static_cast<LChartDiscontinuousNumberAxis&>(axis).addSkip({ 300, 400 });
            chart->reloadData();
            chart->setNeedsLayout();
        }
        settle();
        // One chart per axis type takes the calls in turn; each starts from the default range.
        for (const auto& call : calls()) {
            // The shift binds tighter than the &, so this tests the single bit of the current
            // type.
            if (!(call.axisTypes & 1u << type))
                continue;
            SCOPED_TRACE(call.name);
            // Only the range is reset here; settings made by earlier rows remain, which is why
            // some rows need an undo. Settling before the snapshot keeps a leftover animation or
            // momentum from being blamed on the next call.
            axis.resetZoomLevelWithAnimation(false);
            settle();
            const AxisState before(axis);
            const int32_t frames = chart->canvas()->framesDrawn();
            const size_t logged = log.messages().size();
            // Hides the FatalErrorsThrow of the same name inside the loop; that object stays in
            // force.
            bool fatal = false;
            try {
                // Covers the call alone, with a second guard for the layout after it, so that a
                // hang is reported against the right half of the row.
                HangGuard guard(std::chrono::seconds(30), std::string(typeName) + " axes: " + call.name);
                call.run(*chart, axis, type);
            } catch (const ChartFatalError& error) {
                fatal = true;
                if (call.outcome != Outcome::Fatal)
                    ADD_FAILURE() << "fatal error: " << error.what();
            }
            // Works both ways: a fatal error where none is due fails, and so does a Fatal row that
            // returns normally.
            EXPECT_EQ(fatal, call.outcome == Outcome::Fatal);
            try {
                HangGuard guard(std::chrono::seconds(30), std::string(typeName) + " axes: after " + call.name);
                // A refused call changes nothing and might not cause a redraw by itself. Asking
                // for a layout makes the frame count below a fair test that the chart still draws.
                chart->setNeedsLayout();
                settle();
            } catch (const ChartFatalError& error) {
                ADD_FAILURE() << "fatal error after the call: " << error.what();
                // With the layout broken, the checks and the undo are skipped; the next row begins
                // with its own reset.
                continue;
            }
            expectFinite(axis, "y axis");
            expectFinite(*chart->xAxis(), "x axis");
            EXPECT_GT(chart->canvas()->framesDrawn(), frames);
            // Kept is left out because such a row may or may not log. Fatal rows must log too,
            // besides throwing.
            if (call.outcome == Outcome::Refused || call.outcome == Outcome::Fatal) {
                EXPECT_GT(log.messages().size(), logged) << "refused without a log line";
            }
            // A Lives row may move the range, so only the finiteness checks apply to it. The other
            // three outcomes must leave the y axis as the snapshot has it.
            if (call.outcome != Outcome::Lives)
                expectUnchanged(before, AxisState(axis));
            // A row without an undo holds an empty function, which tests false. Undoing comes
            // after the checks, so it cannot hide what the call did, and it settles so that the
            // next reset starts from a quiet chart.
            if (call.undo) {
                HangGuard guard(std::chrono::seconds(30), std::string(typeName) + " axes: undoing " + call.name);
                call.undo(*chart, axis, type);
                chart->setNeedsLayout();
                settle();
            }
        }
        // Takes this type's chart out of the window before the loop shows the next one.
        chart->removeFromSuperview();
    }
}
