#include "charts/view/LatticeChart.h"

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
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class LatticeChartArgumentTest : public ChartViewTest {
protected:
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

// The axis' visible range, and whether it and every tick of the axis have a finite place.
struct AxisState {
    double min { 0 };
    double max { 0 };
    Value majorFrequency;

    explicit AxisState(LChartAxis& axis)
        : min(axis.axisRangeInternal() ? axis.axisRangeInternal()->min() : kNaN)
        , max(axis.axisRangeInternal() ? axis.axisRangeInternal()->max() : kNaN)
        , majorFrequency(axis.majorTickFrequency())
    {
    }
};

void expectFinite(LChartAxis& axis, const char* which)
{
    SCOPED_TRACE(which);
    ASSERT_TRUE(axis.axisRangeInternal());
    EXPECT_TRUE(std::isfinite(axis.axisRangeInternal()->min()));
    EXPECT_TRUE(std::isfinite(axis.axisRangeInternal()->max()));
    EXPECT_LT(axis.axisRangeInternal()->min(), axis.axisRangeInternal()->max());
    for (const auto& tick : axis.tickMarks())
        EXPECT_TRUE(std::isfinite(tick->value())) << "a tick at " << tick->value();
}

// A value at `internal` on the axis in the units its setters take: a date on date-time axes, a
// number elsewhere.
Value external(int32_t axisType, double value)
{
    return axisType == 1 || axisType == 5 ? Value::date(value) : Value(value);
}

enum class Outcome { Refused, Lives };

struct Call {
    const char* name;
    Outcome outcome;
    // Number, logarithmic and discontinuous number axes only (their frequencies are numbers).
    bool numberAxesOnly;
    std::function<void(LatticeChart&, LChartAxis&, int32_t axisType)> run;
};

std::vector<Call> calls()
{
    auto range = [](double min, double max) { return LChartRange::initWithMinimumAndMaximum(Value(min), Value(max)); };
    return {
        { "setZoom(1e-320)", Outcome::Refused, false, [](auto&, auto& a, int32_t) { a.setZoom(1e-320); } },
        { "setZoom(NaN)", Outcome::Refused, false, [](auto&, auto& a, int32_t) { a.setZoom(kNaN); } },
        { "setZoom(+inf)", Outcome::Refused, false, [](auto&, auto& a, int32_t) { a.setZoom(kInf); } },
        { "setZoom(2) from NaN", Outcome::Refused, false,
            [](auto&, auto& a, int32_t) {
                double at = kNaN;
                a.setZoomFromPosition(2, &at);
            } },
        { "panByValue(NaN)", Outcome::Refused, false, [](auto&, auto& a, int32_t) { a.panByValue(kNaN); } },
        { "panByValue(+inf)", Outcome::Refused, false, [](auto&, auto& a, int32_t) { a.panByValue(kInf); } },
        { "panByValue(-inf)", Outcome::Refused, false, [](auto&, auto& a, int32_t) { a.panByValue(-kInf); } },
        { "panByValue(1e308)", Outcome::Refused, false, [](auto&, auto& a, int32_t) { a.panByValue(1e308); } },
        { "zoomToPointWithRange(0, NaN)", Outcome::Refused, false,
            [](auto&, auto& a, int32_t) { a.zoomToPointWithRange(0, kNaN); } },
        { "zoomToPointWithRange(NaN, 1)", Outcome::Refused, false,
            [](auto&, auto& a, int32_t) { a.zoomToPointWithRange(kNaN, 1); } },
        { "zoomToPointWithRange(0, +inf)", Outcome::Refused, false,
            [](auto&, auto& a, int32_t) { a.zoomToPointWithRange(0, kInf); } },
        { "the chart's zoomToPointWithRange with an infinite width", Outcome::Refused, false,
            [](LatticeChart& c, auto&, int32_t) {
                c.zoomToPointWithRange({ 100, 100 }, { kInf, kInf });
            } },
        { "setRange(NaN, 1)", Outcome::Refused, false,
            [](auto&, auto& a, int32_t type) {
                a.setRangeWithMinimumAndMaximum(external(type, kNaN), external(type, 1));
            } },
        { "setRange(1, +inf)", Outcome::Refused, false,
            [](auto&, auto& a, int32_t type) {
                a.setRangeWithMinimumAndMaximum(external(type, 1), external(type, kInf));
            } },
        { "an internal range wholly beyond what can be drawn", Outcome::Refused, false,
            [](auto&, auto& a, int32_t) { a.setRangeInternalWithMinimumAndMaximum(Value(1e39), Value(1e40)); } },
        { "an internal range reaching beyond what can be drawn", Outcome::Lives, false,
            [](auto&, auto& a, int32_t) { a.setRangeInternalWithMinimumAndMaximum(Value(0), Value(1e300)); } },
        { "ensureValueIsVisible(NaN)", Outcome::Refused, false,
            [](auto&, auto& a, int32_t) { a.ensureValueIsVisibleAndRedraw(kNaN, true); } },
        { "setDefaultRange(NaN, 1)", Outcome::Refused, false,
            [range](auto&, auto& a, int32_t) { a.setDefaultRangeInternal(range(kNaN, 1)); } },
        { "setRangePaddingLow(+inf)", Outcome::Refused, false,
            [](auto&, auto& a, int32_t) { a.setRangePaddingLow(Value(kInf)); } },
        { "setRangePaddingHigh(NaN)", Outcome::Refused, false,
            [](auto&, auto& a, int32_t) { a.setRangePaddingHigh(Value(kNaN)); } },
        { "setAnchorPoint(NaN)", Outcome::Refused, false,
            [](auto&, auto& a, int32_t type) { a.setAnchorPoint(external(type, kNaN)); } },
        { "setWidth(NaN)", Outcome::Refused, false, [](auto&, auto& a, int32_t) { a.setWidth(Value(kNaN)); } },
        { "setZoomMomentumFactor(NaN), then a momentum zoom", Outcome::Lives, false,
            [](auto&, auto& a, int32_t) {
                a.setZoomMomentumFactor(kNaN);
                a.zoomWithMomentumFromPosition(1.5, a.axisRangeInternal()->min());
            } },
        { "setPanMomentumDelay(NaN), then a momentum pan", Outcome::Lives, false,
            [](auto&, auto& a, int32_t) {
                a.setPanMomentumDelay(kNaN);
                a.panWithMomentumStartingAt(a.axisRangeInternal()->max() - a.axisRangeInternal()->min());
            } },
        { "panWithMomentumStartingAt(+inf)", Outcome::Refused, false,
            [](auto&, auto& a, int32_t) { a.panWithMomentumStartingAt(kInf); } },
        { "panWithMomentumStartingAt(NaN)", Outcome::Refused, false,
            [](auto&, auto& a, int32_t) { a.panWithMomentumStartingAt(kNaN); } },
        { "zoomWithMomentumFromPosition(+inf, 0)", Outcome::Refused, false,
            [](auto&, auto& a, int32_t) { a.zoomWithMomentumFromPosition(kInf, 0); } },
        { "zoomWithMomentumFromPosition(2, NaN)", Outcome::Refused, false,
            [](auto&, auto& a, int32_t) { a.zoomWithMomentumFromPosition(2, kNaN); } },
        { "setMajorTickFrequency(+inf)", Outcome::Refused, true,
            [](auto&, auto& a, int32_t) { a.setMajorTickFrequency(Value(kInf)); } },
        { "setMajorTickFrequency(1e308)", Outcome::Refused, true,
            [](auto&, auto& a, int32_t) { a.setMajorTickFrequency(Value(1e308)); } },
        { "setMajorTickFrequency(1e-320)", Outcome::Refused, true,
            [](auto&, auto& a, int32_t) { a.setMajorTickFrequency(Value(1e-320)); } },
        { "setMinorTickFrequency(1e-320) under a major frequency of 100", Outcome::Lives, true,
            [](auto&, auto& a, int32_t) {
                a.setMajorTickFrequency(Value(100));
                a.setMinorTickFrequency(Value(1e-320));
            } },
    };
}

} // namespace

TEST_F(LatticeChartArgumentTest, ArgumentsWithoutAPlaceAreRefusedOrClampedOnEveryAxisType)
{
    FatalErrorsThrow fatal;
    LogCapture log;
    const std::pair<int32_t, const char*> types[] = { { 0, "number" }, { 1, "date-time" }, { 2, "category" },
        { 3, "logarithmic" }, { 4, "discontinuous number" }, { 5, "discontinuous date-time" } };
    for (const auto& [type, typeName] : types) {
        SCOPED_TRACE(std::string(typeName) + " axes");
        auto chart = load(type, { 10, 100, 1000 });
        LChartAxis& axis = *chart->yAxis();
        // Range changes land at once, so each call's outcome is there after one settle.
        axis.setAnimationEnabled(false);
        chart->xAxis()->setAnimationEnabled(false);
        if (type == 4)
            static_cast<LChartDiscontinuousNumberAxis&>(axis).addSkip({ 300, 400 });
        settle();
        // One chart per axis type takes the calls in turn; each starts from the default range.
        for (const auto& call : calls()) {
            if (call.numberAxesOnly && type != 0 && type != 3 && type != 4)
                continue;
            SCOPED_TRACE(call.name);
            axis.resetZoomLevelWithAnimation(false);
            settle();
            const AxisState before(axis);
            const int32_t frames = chart->canvas()->framesDrawn();
            try {
                HangGuard guard(std::chrono::seconds(30), std::string(typeName) + " axes: " + call.name);
                call.run(*chart, axis, type);
                chart->setNeedsLayout();
                settle();
            } catch (const ChartFatalError& error) {
                ADD_FAILURE() << "fatal error: " << error.what();
                continue;
            }
            expectFinite(axis, "y axis");
            expectFinite(*chart->xAxis(), "x axis");
            EXPECT_GT(chart->canvas()->framesDrawn(), frames);
            if (call.outcome == Outcome::Refused) {
                const AxisState after(axis);
                EXPECT_EQ(after.min, before.min);
                EXPECT_EQ(after.max, before.max);
                EXPECT_TRUE(after.majorFrequency.isIdenticalTo(before.majorFrequency));
            }
        }
        chart->removeFromSuperview();
    }
}
