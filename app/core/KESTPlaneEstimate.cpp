#include "app/core/KESTPlaneEstimate.h"

#include "app/core/KESTPlaneEstimateParts.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace KESTPlaneEstimateParts;

void sinCos(double x, double& sine, double& cosine)
{
    if (std::fabs(x) <= kSmallAngle) {
        smallSinCos(x, sine, cosine);
    } else {
        sine = std::sin(x);
        cosine = std::cos(x);
    }
}

// atan2(y, x) for x > 0 and |y| <= kSmallAngle x by the arctangent's series; the maths library's
// otherwise.
double atan2OfSmall(double y, double x)
{
    if (!(x > 0 && std::fabs(y) <= kSmallAngle * x))
        return std::atan2(y, x);
    return arctangentSeries(y / x);
}

// The sine and cosine of every whole-degree track from 0 to 360, worked out once by the same
// library calls the estimate makes for any other track, so that they are the same numbers to the
// last bit. The service reports its tracks in whole degrees, and an answer's first estimates
// (every plane of it, up to a hundred thousand) then make two library calls fewer each.
struct TrackSinCos {
    double sine[361];
    double cosine[361];
};

// Fills `table` with the library's results. Run when the program runs, not by the compiler: it
// writes a table that is not a constant, and the compiler's own results, rounded correctly, are
// now and then a bit apart from the library's.
bool fillWholeDegreeTracks(TrackSinCos& table)
{
    for (int degrees = 0; degrees <= 360; ++degrees) {
        double alpha = double(degrees) * degreesToRadians;
        table.sine[degrees] = std::sin(alpha);
        table.cosine[degrees] = std::cos(alpha);
    }
    return true;
}

const TrackSinCos& wholeDegreeTracks()
{
    static TrackSinCos table;
    static const bool filled = fillWholeDegreeTracks(table);
    (void)filled;
    return table;
}

void trackSinCos(double heading, double& sine, double& cosine)
{
    if (heading >= 0 && heading <= 360) {
        auto degrees = int(heading);
        if (double(degrees) == heading) {
            const TrackSinCos& table = wholeDegreeTracks();
            sine = table.sine[degrees];
            cosine = table.cosine[degrees];
            return;
        }
    }
    double alpha = heading * degreesToRadians;
    sine = std::sin(alpha);
    cosine = std::cos(alpha);
}

// The sine and cosine of a latitude in radians, from the nearest sixteenth of a half turn and the
// series of what is left (at most a thirty-second, where the series is exact to the last bit):
// within a few units in the last place, also where the cosine nears 0 at the poles. Beyond a
// quarter turn and a little, where no latitude lies, the library's.
void latitudeSinCos(double x, double& sine, double& cosine)
{
    if (!(std::fabs(x) <= kLatitudeTableLimit)) {
        sine = std::sin(x);
        cosine = std::cos(x);
        return;
    }
    // The nearest whole number of sixteenths, halves away from 0: a conversion, not a library call.
    double scaled = x * kSixteenthsPerRadian;
    double n = double(int(scaled + (scaled < 0 ? -0.5 : 0.5)));
    double r = ((x - n * kSixteenthHigh) - n * kSixteenthMiddle) - n * kSixteenthLow;
    double sinR = 0;
    double cosR = 1;
    smallSinCos(r, sinR, cosR);
    int steps = int(n);
    int whole = steps < 0 ? -steps : steps;
    double sinN = steps < 0 ? -kSixteenthSines[whole] : kSixteenthSines[whole];
    double cosN = kSixteenthSines[8 - whole];
    sine = sinN * cosR + cosN * sinR;
    cosine = cosN * cosR - sinN * sinR;
}

// Up to this many estimates are worked out side by side: each step runs over all of them before
// the next, so that the chains of divisions, roots and series of different planes overlap instead
// of each plane waiting for its own.
constexpr size_t kLanes = 16;

// Flattened: the small helpers it calls on every plane are inlined into it rather than called.
[[gnu::flatten]] void estimateLanes(const KESTPlaneReport* reports, size_t count, bool clamping, double serviceUTCTime,
    double maximumAge, KESTLocation* estimates)
{
    double s[kLanes], sinAlpha1[kLanes], cosAlpha1[kLanes], phi1[kLanes], sinPhi1[kLanes], cosPhi1[kLanes];
    for (size_t i = 0; i < count; ++i) {
        const KESTPlaneReport& report = reports[i];
        double t = std::clamp(serviceUTCTime - report.mtime + 5.0, 0.0, maximumAge);
        double v = report.speed * knotsToMetresPerSecond;
        if (clamping
            && ((report.dataType == 1 && report.altitude < 10000) || report.altitude < 1000 || report.speed < 130))
            v = 0;
        s[i] = t * v;
        sinAlpha1[i] = 0;
        cosAlpha1[i] = 1;
        trackSinCos(report.heading, sinAlpha1[i], cosAlpha1[i]);
        phi1[i] = report.lat * degreesToRadians;
        latitudeSinCos(phi1[i], sinPhi1[i], cosPhi1[i]);
    }

    double cosU1[kLanes], sinU1[kLanes], sin2Sigma1[kLanes], cos2Sigma1[kLanes], sinAlpha[kLanes], cosSqAlpha[kLanes],
        B[kLanes], BOver4[kLanes], BOver6[kLanes], sigmaStart[kLanes];
    for (size_t i = 0; i < count; ++i) {
        double tanU1 = oneMinusF * (sinPhi1[i] / cosPhi1[i]);
        cosU1[i] = 1.0 / std::sqrt(1.0 + tanU1 * tanU1);
        sinU1[i] = tanU1 * cosU1[i];
        // sigma1 = atan2(tanU1, cosAlpha1); only its doubled angle's sine and cosine are used, so
        // they are taken from the two legs directly rather than through the angle.
        double legs = std::sqrt(tanU1 * tanU1 + cosAlpha1[i] * cosAlpha1[i]);
        double sinSigma1 = legs > 0 ? tanU1 / legs : 0.0;
        double cosSigma1 = legs > 0 ? cosAlpha1[i] / legs : 1.0;
        sin2Sigma1[i] = 2.0 * sinSigma1 * cosSigma1;
        cos2Sigma1[i] = cosSigma1 * cosSigma1 - sinSigma1 * sinSigma1;
        sinAlpha[i] = cosU1[i] * sinAlpha1[i];
        cosSqAlpha[i] = 1.0 - sinAlpha[i] * sinAlpha[i];
        double uSq = cosSqAlpha[i] * aSquaredMinusBSquaredOverBSquared;
        double A = 1.0 + uSq / 16384 * (4096.0 + uSq * (-768.0 + uSq * (320.0 - 175.0 * uSq)));
        B[i] = uSq / 1024 * (256.0 + uSq * (-128.0 + uSq * (74.0 - 47.0 * uSq)));
        // Worked out once rather than on every pass below.
        BOver4[i] = B[i] / 4;
        BOver6[i] = B[i] / 6;
        sigmaStart[i] = s[i] / (b * A);
    }

    // Each estimate iterates until its own sigma settles, as it would alone.
    double sigma[kLanes], sigmaP[kLanes], sinSigma[kLanes], cosSigma[kLanes], cos2SigmaM[kLanes];
    bool settling[kLanes];
    for (size_t i = 0; i < count; ++i) {
        sigma[i] = sigmaStart[i];
        sigmaP[i] = 2 * M_PI;
        sinSigma[i] = 0;
        cosSigma[i] = 1;
        cos2SigmaM[i] = 1;
        settling[i] = true;
    }
    for (int pass = 0; pass < 100; ++pass) {
        bool any = false;
        for (size_t i = 0; i < count; ++i) {
            if (!settling[i])
                continue;
            if (!(std::fabs(sigma[i] - sigmaP[i]) > 1e-12)) {
                settling[i] = false;
                continue;
            }
            any = true;
            // After the first pass sigma moves by far less each time: its sine and cosine follow
            // from the last pass's and the step's.
            if (double step = sigma[i] - sigmaP[i]; pass > 0 && std::fabs(step) <= kSmallStep)
                steppedSinCos(step, sinSigma[i], cosSigma[i]);
            else
                sinCos(sigma[i], sinSigma[i], cosSigma[i]);
            // cos(2 sigma1 + sigma), and how far sigma is from the distance over the sphere.
            double sinS = sinSigma[i];
            double cosS = cosSigma[i];
            double c2 = cos2Sigma1[i] * cosS - sin2Sigma1[i] * sinS;
            cos2SigmaM[i] = c2;
            double delta = B[i] * sinS
                * (c2
                    + BOver4[i]
                        * (cosS * (-1.0 + 2.0 * c2 * c2)
                            - BOver6[i] * c2 * (-3.0 + 4.0 * sinS * sinS) * (-3.0 + 4.0 * c2 * c2)));
            sigmaP[i] = sigma[i];
            sigma[i] = sigmaStart[i] + delta;
        }
        if (!any)
            break;
    }

    for (size_t i = 0; i < count; ++i) {
        const KESTPlaneReport& report = reports[i];
        double sinS = sinSigma[i];
        double cosS = cosSigma[i];
        double tmp = sinU1[i] * sinS - cosU1[i] * cosS * cosAlpha1[i];
        // The latitude reached is the start's turned by the small angle between the two: the
        // end's direction (x, y) is turned back by the start's latitude, which leaves an angle the
        // arctangent's series takes. A start past a quarter turn (no real latitude) takes the
        // direction's own angle.
        double y = sinU1[i] * cosS + cosU1[i] * sinS * cosAlpha1[i];
        double x = oneMinusF * std::sqrt(sinAlpha[i] * sinAlpha[i] + tmp * tmp);
        double latitude = std::fabs(phi1[i]) <= kQuarterTurn
            ? phi1[i] + atan2OfSmall(y * cosPhi1[i] - x * sinPhi1[i], x * cosPhi1[i] + y * sinPhi1[i])
            : std::atan2(y, x);
        // The longitude's change is small wherever the parallel is not (away from the poles).
        double lambda = atan2OfSmall(sinS * sinAlpha1[i], cosU1[i] * cosS - sinU1[i] * sinS * cosAlpha1[i]);
        double csa = cosSqAlpha[i];
        double c2 = cos2SigmaM[i];
        double C = fOver16 * csa * (4.0 + f * (4.0 - 3.0 * csa));
        double L
            = lambda - (1.0 - C) * f * sinAlpha[i] * (sigma[i] + C * sinS * (c2 + C * cosS * (-1.0 + 2.0 * c2 * c2)));
        // The remainder by a full turn. From one to two turns it is one subtraction, and an exact
        // one (the difference of two numbers within a factor of two of each other is).
        double turned = report.lon * degreesToRadians + L + 3 * M_PI;
        constexpr double turn = 2 * M_PI;
        double longitude = (turned >= turn && turned < 2 * turn ? turned - turn : std::fmod(turned, turn)) - M_PI;

        KESTLocation estimate { latitude * radiansToDegrees, longitude * radiansToDegrees };
        bool valid = !std::isnan(estimate.latitude) && !std::isnan(estimate.longitude) && estimate.latitude >= -90
            && estimate.latitude <= 90 && estimate.longitude >= -180 && estimate.longitude <= 180;
        estimates[i] = valid ? estimate : KESTLocation { report.lat, report.lon };
    }
}

} // namespace

bool KESTPlaneEstimateParts::eightWideAvailable()
{
    static const bool available = __builtin_cpu_supports("avx512f");
    return available;
}

void KESTPlaneEstimates(const KESTPlaneReport* reports, size_t count, bool clamping, double serviceUTCTime,
    double maximumAge, KESTLocation* estimates, KESTEstimateWay way)
{
    size_t start = 0;
    if (way == KESTEstimateWay::Widest && eightWideAvailable()) {
        for (; start + 8 <= count; start += 8) {
            double sines[8];
            double cosines[8];
            for (size_t lane = 0; lane < 8; ++lane)
                trackSinCos(reports[start + lane].heading, sines[lane], cosines[lane]);
            unsigned alone = estimatesEightWide(
                reports + start, sines, cosines, clamping, serviceUTCTime, maximumAge, estimates + start);
            for (unsigned lane = 0; alone != 0; ++lane, alone >>= 1) {
                if (alone & 1)
                    estimateLanes(
                        reports + start + lane, 1, clamping, serviceUTCTime, maximumAge, estimates + start + lane);
            }
        }
    }
    for (; start < count; start += kLanes) {
        estimateLanes(
            reports + start, std::min(kLanes, count - start), clamping, serviceUTCTime, maximumAge, estimates + start);
    }
}

KESTLocation KESTPlaneEstimate(const KESTPlaneReport& report, bool clamping, double serviceUTCTime, double maximumAge)
{
    KESTLocation estimate;
    estimateLanes(&report, 1, clamping, serviceUTCTime, maximumAge, &estimate);
    return estimate;
}

KESTLocation KESTPlaneTextbookEstimate(double lat, double lon, double heading, double s)
{
    const double k = 0.01745327, toDegrees = 57.2957795;
    const double b = 6356752.3142, f = 0.0033528106647474805, oneMinusF = 0.9966471893352525;
    const double fOver16 = 0.00020955066654671753, ep2 = 272331606681.9453 / 40408299984087.055;
    double alpha1 = heading * k;
    double tanU1 = oneMinusF * std::tan(lat * k);
    double cosU1 = 1 / std::sqrt(1 + tanU1 * tanU1), sinU1 = tanU1 * cosU1;
    double sigma1 = std::atan2(tanU1, std::cos(alpha1));
    double sinAlpha = cosU1 * std::sin(alpha1), cosSqAlpha = 1 - sinAlpha * sinAlpha;
    double uSq = cosSqAlpha * ep2;
    double A = 1 + uSq / 16384 * (4096 + uSq * (-768 + uSq * (320 - 175 * uSq)));
    double B = uSq / 1024 * (256 + uSq * (-128 + uSq * (74 - 47 * uSq)));
    double sigma = s / (b * A), sigmaP = 2 * M_PI, sinSigma = 0, cosSigma = 1, cos2SigmaM = 1;
    for (int pass = 0; pass < 100 && std::fabs(sigma - sigmaP) > 1e-12; ++pass) {
        cos2SigmaM = std::cos(2 * sigma1 + sigma);
        sinSigma = std::sin(sigma);
        cosSigma = std::cos(sigma);
        double deltaSigma = B * sinSigma
            * (cos2SigmaM
                + B / 4
                    * (cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)
                        - B / 6 * cos2SigmaM * (-3 + 4 * sinSigma * sinSigma) * (-3 + 4 * cos2SigmaM * cos2SigmaM)));
        sigmaP = sigma;
        sigma = s / (b * A) + deltaSigma;
    }
    double tmp = sinU1 * sinSigma - cosU1 * cosSigma * std::cos(alpha1);
    double phi2 = std::atan2(
        sinU1 * cosSigma + cosU1 * sinSigma * std::cos(alpha1), oneMinusF * std::sqrt(sinAlpha * sinAlpha + tmp * tmp));
    double lambda = std::atan2(sinSigma * std::sin(alpha1), cosU1 * cosSigma - sinU1 * sinSigma * std::cos(alpha1));
    double C = fOver16 * cosSqAlpha * (4 + f * (4 - 3 * cosSqAlpha));
    double L = lambda
        - (1 - C) * f * sinAlpha
            * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1 + 2 * cos2SigmaM * cos2SigmaM)));
    double lambda2 = std::fmod(lon * k + L + 3 * M_PI, 2 * M_PI) - M_PI;
    KESTLocation estimate { phi2 * toDegrees, lambda2 * toDegrees };
    bool valid = std::isfinite(estimate.latitude) && std::isfinite(estimate.longitude)
        && std::fabs(estimate.latitude) <= 90 && std::fabs(estimate.longitude) <= 180;
    return valid ? estimate : KESTLocation { lat, lon };
}
