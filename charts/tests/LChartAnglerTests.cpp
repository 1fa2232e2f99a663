#include "charts/LChartAngler.h"

#include "charts/tests/ChartTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(LChartAngler, WrapsAnglesIntoTheirWindow)
{
    struct Case {
        float angle;
        float twoPi;
        float halfPi;
    } cases[] = {
        { -0.5f, 5.7831855f, -0.5f },
        { 7.0f, 0.7168147f, 0.7168147f },
        { 6.2831855f, 6.2831855f, 6.2831855f - 6.2831855f },
        { 3.5f, 3.5f, -2.7831853f },
        { -3.1415927f, 3.1415927f, -3.1415927f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_NEAR(LChartAngler::wrap2PI(c.angle), c.twoPi, 1e-6);
        EXPECT_NEAR(LChartAngler::wrapHalfPI(c.angle), c.halfPi, 1e-6);
    }
    // Exactly 2π stays: only values strictly above the bound are wrapped.
    EXPECT_EQ(LChartAngler::wrap2PI(6.2831855f), 6.2831855f);
    // A narrow window: the low loop runs first and is not repeated.
    EXPECT_NEAR(LChartAngler::wrapAngleBetweenAnd(10.0f, 1.0f, 2.0f), 10.0f - 2 * 6.2831855f, 1e-5);
}

TEST(LChartAngler, FarAndNonFiniteAnglesWrapAtOnce)
{
    // Each of these took a turn per step, for ever or for hundreds of millions of steps.
    HangGuard guard(std::chrono::seconds(20), "wrapping far and non-finite angles");
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kTwoPi = 6.2831855f;
    for (float angle : { 1.4e8f, -1.4e8f, 1e9f, -1e9f, 3e38f, -3e38f, 1234.5f, -1234.5f }) {
        SCOPED_TRACE(angle);
        float full = LChartAngler::wrap2PI(angle);
        EXPECT_GE(full, 0);
        EXPECT_LE(full, kTwoPi);
        float half = LChartAngler::wrapHalfPI(angle);
        EXPECT_GE(half, -3.1415927f);
        EXPECT_LE(half, 3.1415927f);
        // The wrapped angle points the same way as the angle.
        const double direction = std::remainder(static_cast<double>(angle), 6.283185307179586);
        EXPECT_NEAR(std::remainder(full - direction, 6.283185307179586), 0, 1e-5);
        EXPECT_NEAR(std::remainder(half - direction, 6.283185307179586), 0, 1e-5);
    }
    // A few turns away, the turns are still taken one by one as before.
    EXPECT_EQ(LChartAngler::wrap2PI(20.0f),
        static_cast<float>(
            static_cast<float>(static_cast<float>(20.0 - 6.283185307179586) - 6.283185307179586) - 6.283185307179586));
    // An angle without a place has none in the window either.
    for (float angle : { kInf, -kInf, std::numeric_limits<float>::quiet_NaN() }) {
        SCOPED_TRACE(angle);
        EXPECT_TRUE(std::isnan(LChartAngler::wrap2PI(angle)));
        EXPECT_TRUE(std::isnan(LChartAngler::wrapHalfPI(angle)));
    }
}

TEST(LChartAngler, AFarWindowTakesItsAngleAtOnce)
{
    // Past about 1.34e8 a float step of one turn rounds back to where it started, so wrapping
    // turn by turn into a window that far out went on for ever.
    HangGuard guard(std::chrono::seconds(20), "wrapping into far windows");
    constexpr double kTurn = 6.283185307179586;
    auto turnAbove = [](float low) { return static_cast<float>(low + kTurn); };
    struct Case {
        const char* name;
        float angle;
        float low;
        float high;
    } cases[] = {
        { "just below a window at 1.3e8", 1.3e8f - 8, 1.3e8f, turnAbove(1.3e8f) },
        { "just below a window at 1.35e8", 1.35e8f - 16, 1.35e8f, turnAbove(1.35e8f) },
        { "just above a window at 1.35e8", 1.35e8f + 32, 1.35e8f - 16, 1.35e8f },
        { "far below a window at 1.4e8", 0, 1.4e8f, turnAbove(1.4e8f) },
        { "far above a window at -1.4e8", 0, -1.4e8f, turnAbove(-1.4e8f) },
        { "above a window at -1e9", -1e9f + 640, -1e9f - 64, -1e9f },
        { "below a window at 3e38", 3e38f - 1e32f, 3e38f, 3e38f },
        { "just below a window at 1e7", 1e7f - 3, 1e7f, turnAbove(1e7f) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float wrapped = LChartAngler::wrapAngleBetweenAnd(c.angle, c.low, c.high);
        // Within the window, or as close to it as a float that far out can come.
        auto spacingAt
            = [](float value) { return std::fabs(static_cast<double>(std::nextafter(value, 0.0f)) - value); };
        const double spacing = std::max({ spacingAt(c.low), spacingAt(c.high), 1e-6 });
        EXPECT_GE(wrapped, c.low - spacing);
        EXPECT_LE(wrapped, c.high + spacing);
        // Whole turns away from the angle, as far as the floats can tell.
        EXPECT_LE(std::fabs(std::remainder(static_cast<double>(wrapped) - c.angle, kTurn)), spacing);
    }
}

TEST(LChartAngler, MeasuresTheDirectionFromTheSecondPointToTheFirst)
{
    EXPECT_NEAR(LChartAngler::angleBetweenPointAndPoint({ 1, 1 }, { 0, 0 }), M_PI / 4, 1e-6);
    EXPECT_NEAR(LChartAngler::angleBetweenPointAndPoint({ 0, 0 }, { 1, 1 }), -3 * M_PI / 4, 1e-6);
}
