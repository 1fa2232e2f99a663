// The estimate eight planes at a time, one to each lane of a vector of eight doubles. This file
// alone is compiled for processors with such vectors (see app/CMakeLists.txt), and is called only
// where the processor has them; it uses nothing from a header that the compiler could emit here
// and hand to other files (every function of its own has internal linkage).
//
// Each lane computes exactly what KESTPlaneEstimate.cpp computes for one plane: the same
// operations on the same operands in the same order, every one of them rounded as IEEE-754 rounds
// it in either file (add, subtract, multiply, divide, square root, conversions), and never a fused
// multiply-add. Where the one-at-a-time estimate would call the maths library (a track off the
// latitude or an angle past what the series cover) the lane is handed back to be worked out alone
// instead. The tracks' sines and cosines come in worked out, as the one-at-a-time estimate works
// them out.

#include "app/core/KESTPlaneEstimateParts.h"

#include <cstdint>
#include <immintrin.h>

namespace {

using namespace KESTPlaneEstimateParts;

using V = double __attribute__((vector_size(64)));
// A lane mask as the vectors' comparisons give it: every bit of a lane set, or none.
using M = long __attribute__((vector_size(64)));
using I32 = int32_t __attribute__((vector_size(32)));

constexpr long kAllBitsButSign = 0x7fffffffffffffffL;

[[gnu::always_inline]] inline V splat(double x)
{
    return _mm512_set1_pd(x);
}

[[gnu::always_inline]] inline V absolute(V x)
{
    return V(M(x) & kAllBitsButSign);
}

// The square root of every lane (the masked form, every lane taken from the root, for the same
// reason).
[[gnu::always_inline]] inline V root(V x)
{
    return _mm512_mask_sqrt_pd(x, __mmask8(0xff), x);
}

[[gnu::always_inline]] inline unsigned bits(M mask)
{
    return _mm512_test_epi64_mask(__m512i(mask), __m512i(mask));
}

// Truncated toward zero, as a conversion to int truncates.
[[gnu::always_inline]] inline I32 truncated(V x)
{
    return __builtin_convertvector(x, I32);
}

[[gnu::always_inline]] inline V widened(I32 x)
{
    return __builtin_convertvector(x, V);
}

// table[index] in every lane; every index must lie within the table. (The masked form, every
// lane taken from the table: the plain one starts from a vector the compiler calls uninitialised.)
[[gnu::always_inline]] inline V lookUp(const double* table, I32 index)
{
    return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), __mmask8(0xff), __m256i(index), table, 8);
}

// atan2(y, x) by the arctangent's series; `alone` gains the lanes where x > 0 and
// |y| <= kSmallAngle x do not hold, which take the library's.
[[gnu::always_inline]] inline V atan2OfSmall(V y, V x, M& alone)
{
    alone |= ~((x > 0) & (absolute(y) <= kSmallAngle * x));
    return arctangentSeries(y / x);
}

[[gnu::always_inline]] inline void latitudeSinCos(V x, V& sine, V& cosine, M& alone)
{
    M inRange = absolute(x) <= kLatitudeTableLimit;
    alone |= ~inRange;
    x = inRange ? x : splat(0);
    V scaled = x * kSixteenthsPerRadian;
    V n = widened(truncated(scaled + (scaled < 0 ? splat(-0.5) : splat(0.5))));
    V r = ((x - n * kSixteenthHigh) - n * kSixteenthMiddle) - n * kSixteenthLow;
    V sinR;
    V cosR;
    smallSinCos(r, sinR, cosR);
    I32 steps = truncated(n);
    I32 whole = steps < 0 ? -steps : steps;
    V sines = lookUp(kSixteenthSines, whole);
    V sinN = n < 0 ? -sines : sines;
    V cosN = lookUp(kSixteenthSines, 8 - whole);
    sine = sinN * cosR + cosN * sinR;
    cosine = cosN * cosR - sinN * sinR;
}

V load(const double* lanes)
{
    V v;
    __builtin_memcpy(&v, lanes, sizeof v);
    return v;
}

} // namespace

unsigned KESTPlaneEstimateParts::estimatesEightWide(const KESTPlaneReport* reports, const double* trackSines,
    const double* trackCosines, bool clamping, double serviceUTCTime, double maximumAge, KESTLocation* estimates)
{
    double latLanes[8], lonLanes[8], altitudeLanes[8], speedLanes[8], mtimeLanes[8], typeLanes[8];
    for (int lane = 0; lane < 8; ++lane) {
        const KESTPlaneReport& report = reports[lane];
        latLanes[lane] = report.lat;
        lonLanes[lane] = report.lon;
        altitudeLanes[lane] = report.altitude;
        speedLanes[lane] = report.speed;
        mtimeLanes[lane] = report.mtime;
        typeLanes[lane] = double(report.dataType);
    }
    V lat = load(latLanes);
    V lon = load(lonLanes);
    V altitude = load(altitudeLanes);
    V speed = load(speedLanes);

    M alone {};
    // The age, clamped as std::clamp clamps (a NaN stays NaN).
    V t = serviceUTCTime - load(mtimeLanes) + 5.0;
    t = t < 0.0 ? splat(0.0) : (maximumAge < t ? splat(maximumAge) : t);
    V v = speed * knotsToMetresPerSecond;
    if (clamping) {
        M still = ((load(typeLanes) == 1) & (altitude < 10000)) | (altitude < 1000) | (speed < 130);
        v = still ? splat(0) : v;
    }
    V s = t * v;
    V sinAlpha1 = load(trackSines);
    V cosAlpha1 = load(trackCosines);
    V phi1 = lat * degreesToRadians;
    V sinPhi1;
    V cosPhi1;
    latitudeSinCos(phi1, sinPhi1, cosPhi1, alone);

    V tanU1 = oneMinusF * (sinPhi1 / cosPhi1);
    V cosU1 = 1.0 / root(1.0 + tanU1 * tanU1);
    V sinU1 = tanU1 * cosU1;
    V legs = root(tanU1 * tanU1 + cosAlpha1 * cosAlpha1);
    V sinSigma1 = legs > 0 ? tanU1 / legs : splat(0.0);
    V cosSigma1 = legs > 0 ? cosAlpha1 / legs : splat(1.0);
    V sin2Sigma1 = 2.0 * sinSigma1 * cosSigma1;
    V cos2Sigma1 = cosSigma1 * cosSigma1 - sinSigma1 * sinSigma1;
    V sinAlpha = cosU1 * sinAlpha1;
    V cosSqAlpha = 1.0 - sinAlpha * sinAlpha;
    V uSq = cosSqAlpha * aSquaredMinusBSquaredOverBSquared;
    V A = 1.0 + uSq / 16384 * (4096.0 + uSq * (-768.0 + uSq * (320.0 - 175.0 * uSq)));
    V B = uSq / 1024 * (256.0 + uSq * (-128.0 + uSq * (74.0 - 47.0 * uSq)));
    V BOver4 = B / 4;
    V BOver6 = B / 6;
    V sigmaStart = s / (b * A);

    // Each lane iterates until its own sigma settles, as it would alone; a lane already going
    // alone stops at once.
    V sigma = sigmaStart;
    V sigmaP = splat(2 * M_PI);
    V sinSigma = splat(0);
    V cosSigma = splat(1);
    V cos2SigmaM = splat(1);
    M settling = ~alone;
    for (int pass = 0; pass < 100; ++pass) {
        V step = sigma - sigmaP;
        settling &= absolute(step) > 1e-12;
        if (bits(settling) == 0)
            break;
        // After the first pass sigma's sine and cosine follow from the last pass's and the step's
        // where the step is small; elsewhere from the series, or the library's past them.
        V sinS;
        V cosS;
        smallSinCos(sigma, sinS, cosS);
        M fromSeries = settling;
        if (pass > 0) {
            M stepped = absolute(step) <= kSmallStep;
            V sinStepped = sinSigma;
            V cosStepped = cosSigma;
            steppedSinCos(step, sinStepped, cosStepped);
            sinS = stepped ? sinStepped : sinS;
            cosS = stepped ? cosStepped : cosS;
            fromSeries &= ~stepped;
        }
        alone |= fromSeries & ~(absolute(sigma) <= kSmallAngle);
        V c2 = cos2Sigma1 * cosS - sin2Sigma1 * sinS;
        V delta = B * sinS
            * (c2
                + BOver4
                    * (cosS * (-1.0 + 2.0 * c2 * c2)
                        - BOver6 * c2 * (-3.0 + 4.0 * sinS * sinS) * (-3.0 + 4.0 * c2 * c2)));
        sinSigma = settling ? sinS : sinSigma;
        cosSigma = settling ? cosS : cosSigma;
        cos2SigmaM = settling ? c2 : cos2SigmaM;
        sigmaP = settling ? sigma : sigmaP;
        sigma = settling ? sigmaStart + delta : sigma;
        settling &= ~alone;
    }

    V sinS = sinSigma;
    V cosS = cosSigma;
    V tmp = sinU1 * sinS - cosU1 * cosS * cosAlpha1;
    V y = sinU1 * cosS + cosU1 * sinS * cosAlpha1;
    V x = oneMinusF * root(sinAlpha * sinAlpha + tmp * tmp);
    alone |= ~(absolute(phi1) <= kQuarterTurn);
    V latitude = phi1 + atan2OfSmall(y * cosPhi1 - x * sinPhi1, x * cosPhi1 + y * sinPhi1, alone);
    V lambda = atan2OfSmall(sinS * sinAlpha1, cosU1 * cosS - sinU1 * sinS * cosAlpha1, alone);
    V csa = cosSqAlpha;
    V c2 = cos2SigmaM;
    V C = fOver16 * csa * (4.0 + f * (4.0 - 3.0 * csa));
    V L = lambda - (1.0 - C) * f * sinAlpha * (sigma + C * sinS * (c2 + C * cosS * (-1.0 + 2.0 * c2 * c2)));
    V turned = lon * degreesToRadians + L + 3 * M_PI;
    constexpr double turn = 2 * M_PI;
    alone |= ~((turned >= turn) & (turned < 2 * turn));
    V longitude = (turned - turn) - M_PI;

    V estimateLatitude = latitude * radiansToDegrees;
    V estimateLongitude = longitude * radiansToDegrees;
    M valid = (estimateLatitude >= -90) & (estimateLatitude <= 90) & (estimateLongitude >= -180)
        & (estimateLongitude <= 180);
    estimateLatitude = valid ? estimateLatitude : lat;
    estimateLongitude = valid ? estimateLongitude : lon;
    unsigned handedBack = bits(alone);
    for (int lane = 0; lane < 8; ++lane) {
        if (!(handedBack & (1u << lane)))
            estimates[lane] = KESTLocation { estimateLatitude[lane], estimateLongitude[lane] };
    }
    return handedBack;
}
