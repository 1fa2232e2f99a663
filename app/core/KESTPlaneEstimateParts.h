#pragma once

// What the estimate's two ways of working share: the one a plane at a time (and sixteen side by
// side) in KESTPlaneEstimate.cpp, and the one eight planes to a vector in
// KESTPlaneEstimateWide.cpp. Both must give the same numbers to the last bit, so both read their
// constants and tables from here.

#include "app/core/KESTPlaneEstimate.h"

namespace KESTPlaneEstimateParts {

// The conversion factors the estimate uses (deliberately not π/180 and 180/π: the markers sit
// where these put them).
inline constexpr double degreesToRadians = 0.01745327;
inline constexpr double radiansToDegrees = 57.2957795;
inline constexpr double knotsToMetresPerSecond = 0.514444444;

// Vincenty's direct solution on WGS-84: its constants.
inline constexpr double b = 6356752.3142;
inline constexpr double f = 0.0033528106647474805;
inline constexpr double oneMinusF = 0.9966471893352525;
inline constexpr double fOver16 = 0.00020955066654671753;
inline constexpr double aSquaredMinusBSquaredOverBSquared = 272331606681.9453 / 40408299984087.055;

// The sine and cosine of a small angle (|x| <= kSmallAngle) by their series: the first term left
// out is below a millionth of the last bit. A plane covers at most a few hundred kilometres
// between reports, a few thousandths of a radian of arc, and for such angles the series cost
// less than the maths library's calls.
inline constexpr double kSmallAngle = 1.0 / 32;
// A step small enough that step - step^3/6 and 1 - step^2/2 are its sine and cosine to the last bit.
inline constexpr double kSmallStep = 1.0 / 8192;

// The sines of the sixteenths of a half turn from 0 to 8, each the exact angle's rounded to the
// nearest double; the cosine of one is the sine of eight less it.
inline constexpr double kSixteenthSines[9] = { 0.0, 0x1.8f8b83c69a60bp-3, 0x1.87de2a6aea963p-2, 0x1.1c73b39ae68c8p-1,
    0x1.6a09e667f3bcdp-1, 0x1.a9b66290ea1a3p-1, 0x1.d906bcf328d46p-1, 0x1.f6297cff75cb0p-1, 1.0 };
// A sixteenth of a half turn in three parts, the first two short enough that any multiple of them
// up to 8 is exact, so that an angle less its nearest sixteenths keeps every bit it has.
inline constexpr double kSixteenthHigh = 0x1.921fb54442000p-3;
inline constexpr double kSixteenthMiddle = 0x1.a308d31318000p-44;
inline constexpr double kSixteenthLow = 0x1.8a2e03707344ap-84;
inline constexpr double kSixteenthsPerRadian = 0x1.45f306dc9c883p+2;
// Latitudes in radians up to this far from the equator take their sine and cosine from the
// sixteenths; beyond it (no real latitude lies there) the maths library's.
inline constexpr double kLatitudeTableLimit = 1.6;

// A quarter turn, rounded down.
inline constexpr double kQuarterTurn = 1.5707963267948966;

// The series both ways share, for a double or a vector of them: the same operations in the same
// order, so that each lane rounds as a plane alone does. In a namespace of each file's own: one
// of the files is compiled for eight-wide vectors, and its copies must not stand in for the
// other's.
namespace {

// The sine and cosine of a small angle (|x| <= kSmallAngle).
template <class T> [[gnu::always_inline]] inline void smallSinCos(T x, T& sine, T& cosine)
{
    T x2 = x * x;
    sine = x + x * x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880))));
    cosine = 1.0 + x2 * (-1.0 / 2 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 + x2 * (1.0 / 40320 + x2 * (-1.0 / 3628800)))));
}

// The sine and cosine of the step from one pass's sigma to the next's, from the last pass's.
template <class T> [[gnu::always_inline]] inline void steppedSinCos(T step, T& sine, T& cosine)
{
    T step2 = step * step;
    T sinStep = step - step * step2 * (1.0 / 6);
    T cosStep = 1.0 - step2 * 0.5;
    T sinNext = sine * cosStep + cosine * sinStep;
    cosine = cosine * cosStep - sine * sinStep;
    sine = sinNext;
}

// The arctangent of a small z (|z| <= kSmallAngle) by its series.
template <class T> [[gnu::always_inline]] inline T arctangentSeries(T z)
{
    T z2 = z * z;
    return z
        + z * z2 * (-1.0 / 3 + z2 * (1.0 / 5 + z2 * (-1.0 / 7 + z2 * (1.0 / 9 + z2 * (-1.0 / 11 + z2 * (1.0 / 13))))));
}

} // namespace

// Whether this processor has the eight-wide vectors estimatesEightWide needs.
bool eightWideAvailable();

// Works out the estimates of reports[0..7] in eight-wide vectors, each into `estimates` exactly
// as KESTPlaneEstimate gives it, from the sines and cosines of their tracks as it works them out,
// and answers a bit (1 << lane) for each report it did not work out: one whose sine, cosine or
// arctangent needs the maths library (a latitude or distance past what the series cover, a
// number that is not finite). The caller works those out alone. Call only where
// eightWideAvailable().
unsigned estimatesEightWide(const KESTPlaneReport* reports, const double* trackSines, const double* trackCosines,
    bool clamping, double serviceUTCTime, double maximumAge, KESTLocation* estimates);

} // namespace KESTPlaneEstimateParts
