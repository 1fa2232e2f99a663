#include "app/core/KESTPlaneEstimate.h"

#include <algorithm>
#include <cmath>

namespace {

// The conversion factors the estimate uses (deliberately not π/180 and 180/π: the markers sit
// where these put them).
constexpr double degreesToRadians = 0.01745327;
constexpr double radiansToDegrees = 57.2957795;
constexpr double knotsToMetresPerSecond = 0.514444444;

// Vincenty's direct solution on WGS-84: its constants.
constexpr double b = 6356752.3142;
constexpr double f = 0.0033528106647474805;
constexpr double oneMinusF = 0.9966471893352525;
constexpr double fOver16 = 0.00020955066654671753;
constexpr double aSquaredMinusBSquaredOverBSquared = 272331606681.9453 / 40408299984087.055;

// The sine and cosine of a small angle (|x| <= kSmallAngle) by their series: the first term left
// out is below a millionth of the last bit. A plane covers at most a few hundred kilometres
// between reports, a few thousandths of a radian of arc, and for such angles the series cost
// less than the maths library's calls.
constexpr double kSmallAngle = 1.0 / 32;
// A step small enough that step - step^3/6 and 1 - step^2/2 are its sine and cosine to the last bit.
constexpr double kSmallStep = 1.0 / 8192;

void smallSinCos(double x, double& sine, double& cosine)
{
    double x2 = x * x;
    sine = x + x * x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880))));
    cosine = 1.0 + x2 * (-1.0 / 2 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 + x2 * (1.0 / 40320 + x2 * (-1.0 / 3628800)))));
}

void sinCos(double x, double& sine, double& cosine)
{
    if (std::fabs(x) <= kSmallAngle) {
        smallSinCos(x, sine, cosine);
    } else {
        sine = std::sin(x);
        cosine = std::cos(x);
    }
}

// The sine and cosine of the step from one pass's sigma to the next's, from the last pass's.
void steppedSinCos(double step, double& sine, double& cosine)
{
    double step2 = step * step;
    double sinStep = step - step * step2 * (1.0 / 6);
    double cosStep = 1.0 - step2 * 0.5;
    double sinNext = sine * cosStep + cosine * sinStep;
    cosine = cosine * cosStep - sine * sinStep;
    sine = sinNext;
}

// atan2(y, x) for x > 0 and |y| <= kSmallAngle x by the arctangent's series; the maths library's
// otherwise.
double atan2OfSmall(double y, double x)
{
    if (!(x > 0 && std::fabs(y) <= kSmallAngle * x))
        return std::atan2(y, x);
    double z = y / x;
    double z2 = z * z;
    return z
        + z * z2 * (-1.0 / 3 + z2 * (1.0 / 5 + z2 * (-1.0 / 7 + z2 * (1.0 / 9 + z2 * (-1.0 / 11 + z2 * (1.0 / 13))))));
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

} // namespace

KESTLocation KESTPlaneEstimate(const KESTPlaneReport& report, bool clamping, double serviceUTCTime, double maximumAge)
{
    double t = std::clamp(serviceUTCTime - report.mtime + 5.0, 0.0, maximumAge);

    double v = report.speed * knotsToMetresPerSecond;
    if (clamping && ((report.dataType == 1 && report.altitude < 10000) || report.altitude < 1000 || report.speed < 130))
        v = 0;
    double s = t * v;

    double sinAlpha1 = 0;
    double cosAlpha1 = 1;
    trackSinCos(report.heading, sinAlpha1, cosAlpha1);
    double tanU1 = oneMinusF * std::tan(report.lat * degreesToRadians);
    double cosU1 = 1.0 / std::sqrt(1.0 + tanU1 * tanU1);
    double sinU1 = tanU1 * cosU1;
    // sigma1 = atan2(tanU1, cosAlpha1); only its doubled angle's sine and cosine are used, so they
    // are taken from the two legs directly rather than through the angle.
    double legs = std::sqrt(tanU1 * tanU1 + cosAlpha1 * cosAlpha1);
    double sinSigma1 = legs > 0 ? tanU1 / legs : 0.0;
    double cosSigma1 = legs > 0 ? cosAlpha1 / legs : 1.0;
    double sin2Sigma1 = 2.0 * sinSigma1 * cosSigma1;
    double cos2Sigma1 = cosSigma1 * cosSigma1 - sinSigma1 * sinSigma1;
    double sinAlpha = cosU1 * sinAlpha1;
    double cosSqAlpha = 1.0 - sinAlpha * sinAlpha;
    double uSq = cosSqAlpha * aSquaredMinusBSquaredOverBSquared;
    double A = 1.0 + uSq / 16384 * (4096.0 + uSq * (-768.0 + uSq * (320.0 - 175.0 * uSq)));
    double B = uSq / 1024 * (256.0 + uSq * (-128.0 + uSq * (74.0 - 47.0 * uSq)));

    double sigmaStart = s / (b * A);
    double sigma = sigmaStart;
    double sigmaP = 2 * M_PI;
    double sinSigma = 0, cosSigma = 1, cos2SigmaM = 1;
    for (int pass = 0; pass < 100 && std::fabs(sigma - sigmaP) > 1e-12; ++pass) {
        // After the first pass sigma moves by far less each time: its sine and cosine follow
        // from the last pass's and the step's.
        if (double step = sigma - sigmaP; pass > 0 && std::fabs(step) <= kSmallStep)
            steppedSinCos(step, sinSigma, cosSigma);
        else
            sinCos(sigma, sinSigma, cosSigma);
        // cos(2 sigma1 + sigma), and how far sigma is from the distance over the sphere.
        cos2SigmaM = cos2Sigma1 * cosSigma - sin2Sigma1 * sinSigma;
        double delta = B * sinSigma
            * (cos2SigmaM
                + B / 4
                    * (cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)
                        - B / 6 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma)
                            * (-3.0 + 4.0 * cos2SigmaM * cos2SigmaM)));
        sigmaP = sigma;
        sigma = sigmaStart + delta;
    }

    double tmp = sinU1 * sinSigma - cosU1 * cosSigma * cosAlpha1;
    double latitude = std::atan2(
        sinU1 * cosSigma + cosU1 * sinSigma * cosAlpha1, oneMinusF * std::sqrt(sinAlpha * sinAlpha + tmp * tmp));
    // The longitude's change is small wherever the parallel is not (away from the poles).
    double lambda = atan2OfSmall(sinSigma * sinAlpha1, cosU1 * cosSigma - sinU1 * sinSigma * cosAlpha1);
    double C = fOver16 * cosSqAlpha * (4.0 + f * (4.0 - 3.0 * cosSqAlpha));
    double L = lambda
        - (1.0 - C) * f * sinAlpha
            * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
    // The remainder by a full turn. From one to two turns it is one subtraction, and an exact one
    // (the difference of two numbers within a factor of two of each other is).
    double turned = report.lon * degreesToRadians + L + 3 * M_PI;
    constexpr double turn = 2 * M_PI;
    double longitude = (turned >= turn && turned < 2 * turn ? turned - turn : std::fmod(turned, turn)) - M_PI;

    KESTLocation estimate { latitude * radiansToDegrees, longitude * radiansToDegrees };
    bool valid = !std::isnan(estimate.latitude) && !std::isnan(estimate.longitude) && estimate.latitude >= -90
        && estimate.latitude <= 90 && estimate.longitude >= -180 && estimate.longitude <= 180;
    return valid ? estimate : KESTLocation { report.lat, report.lon };
}
