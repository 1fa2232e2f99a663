#include "charts/LChartAngler.h"

#include <cmath>
#include <limits>

namespace {
constexpr double kTwoPi = 6.283185307179586;
// Up to this many turns away an angle is wrapped turn by turn, each turn rounded to a float;
// farther away, in one step.
constexpr double kStepwiseTurns = 8;

// The angle moved by whole turns into the turn that ends at `bound`, on the angle's side of it
// (`direction` 1 below the bound, -1 above). Remainders of a turn are exact in double, so the
// distance is taken between them rather than between a far angle and the bound.
float turnsTowards(double bound, double angle, double direction)
{
    double part = std::fmod(direction * (std::fmod(bound, kTwoPi) - std::fmod(angle, kTwoPi)), kTwoPi);
    if (part < 0)
        part += kTwoPi;
    return static_cast<float>(part == 0 ? bound : bound + direction * (kTwoPi - part));
}
} // namespace

float LChartAngler::wrapAngleBetweenAnd(float angle, float low, float high)
{
    if (std::isinf(angle))
        return std::numeric_limits<float>::quiet_NaN();
    if (static_cast<double>(low) - angle > kStepwiseTurns * kTwoPi)
        angle = turnsTowards(low, angle, 1);
    else if (static_cast<double>(angle) - high > kStepwiseTurns * kTwoPi)
        angle = turnsTowards(high, angle, -1);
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
