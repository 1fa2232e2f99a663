#include "charts/LChartAngler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kTwoPi = 6.283185307179586;
// Up to this many turns away an angle is wrapped turn by turn, each turn rounded to a float;
// farther away, in one step.
constexpr double kStepwiseTurns = 8;
// From this magnitude on a float holds no fraction of a radian (past 1.34e8 a turn added to it
// rounds back to where it was), so the turns are counted in double and rounded once.
constexpr double kFarMagnitude = 8388608; // 2^23

// The angle moved by whole turns into the turn that ends at `bound`, on the angle's side of it
// (`direction` 1 below the bound, -1 above). Remainders of a turn are exact in double, so the
// distance is taken between them rather than between a far angle and the bound.
double turnsTowards(double bound, double angle, double direction)
{
    double part = std::fmod(direction * (std::fmod(bound, kTwoPi) - std::fmod(angle, kTwoPi)), kTwoPi);
    if (part < 0)
        part += kTwoPi;
    return part == 0 ? bound : bound + direction * (kTwoPi - part);
}

// The wrap of a far window or angle in double, in the same order as the stepwise one: up past
// the low bound, then down to the high bound. Each side's result lies between the float bounds,
// so rounding it once keeps it there.
float wrapFar(double angle, double low, double high)
{
    if (angle < low)
        angle = turnsTowards(low, angle, 1);
    if (angle > high)
        angle = turnsTowards(high, angle, -1);
    return static_cast<float>(angle);
}
} // namespace

float LChartAngler::wrapAngleBetweenAnd(float angle, float low, float high)
{
    if (std::isinf(angle))
        return std::numeric_limits<float>::quiet_NaN();
    if (std::max({ std::fabs(angle), std::fabs(low), std::fabs(high) }) >= kFarMagnitude)
        return wrapFar(angle, low, high);
    if (static_cast<double>(low) - angle > kStepwiseTurns * kTwoPi)
        angle = static_cast<float>(turnsTowards(low, angle, 1));
    else if (static_cast<double>(angle) - high > kStepwiseTurns * kTwoPi)
        angle = static_cast<float>(turnsTowards(high, angle, -1));
    while (angle < low)
        angle = static_cast<float>(static_cast<double>(angle) + kTwoPi);
    while (angle > high)
        angle = static_cast<float>(static_cast<double>(angle) - kTwoPi);
    return angle;
}

float LChartAngler::wrap2PI(float angle)
{
    return wrapAngleBetweenAnd(angle, 0.0f, static_cast<float>(kTwoPi));
}

float LChartAngler::wrapHalfPI(float angle)
{
    return wrapAngleBetweenAnd(angle, static_cast<float>(-M_PI), static_cast<float>(M_PI));
}

float LChartAngler::angleBetweenPointAndPoint(CGPoint first, CGPoint second)
{
    return std::atan2(static_cast<float>(first.y - second.y), static_cast<float>(first.x - second.x));
}
