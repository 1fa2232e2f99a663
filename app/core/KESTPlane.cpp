#include "app/core/KESTPlane.h"

#include "app/core/KESTFlightDataManager.h"
#include "app/core/KESTPlaneServices.h"
#include "app/core/KESTSettingsManager.h"
#include "app/core/KESTShortText.h"
#include "foundation/Dispatch.h"
#include "foundation/NSRegularExpression.h"
#include "foundation/NSString.h"
#include "graphics/CGContext.h"
#include "graphics/CGPath.h"
#include "graphics/NSParagraphStyle.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The conversion factors the estimate uses (deliberately not π/180 and 180/π: the markers sit
// where these put them).
constexpr double degreesToRadians = 0.01745327;
constexpr double radiansToDegrees = 57.2957795;
constexpr double knotsToMetresPerSecond = 0.514444444;
// The widest text a plane's label shows, in points: twice the label's width, room for the
// longest real registration or flight number.
constexpr CGFloat kLabelTextMaxWidth = 100;

bool isNumberValue(const Value& v)
{
    return v.isNumber();
}

// Planes come by the hundred thousand in one answer, so their blocks are carved out of slabs of
// a few hundred instead of asked of the heap one by one: making a plane is then a pointer bump,
// and the working set's entries, made between the planes, lie next to each other instead of a
// plane's width apart. A plane's block goes back to the pool for the next plane; the slabs stay,
// so the pool holds what the most planes ever held at once took. Once every block is back, the
// slabs are handed out from the first again, in order. Any thread.
class PlaneBlockPool {
public:
    explicit PlaneBlockPool(size_t blockSize)
        : m_blockSize(
            (blockSize + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t))
    {
    }

    void* allocate()
    {
        std::lock_guard guard(m_lock);
        ++m_live;
        if (!m_freeBlocks.empty()) {
            void* block = m_freeBlocks.back();
            m_freeBlocks.pop_back();
            return block;
        }
        if (m_next == m_end) {
            if (m_slabsUsed == m_slabs.size())
                m_slabs.push_back(static_cast<char*>(::operator new(m_blockSize* kBlocksPerSlab)));
            m_next = m_slabs[m_slabsUsed++];
            m_end = m_next + m_blockSize * kBlocksPerSlab;
        }
        void* block = m_next;
        m_next += m_blockSize;
        return block;
    }

    void deallocate(void* block)
    {
        std::lock_guard guard(m_lock);
        if (--m_live > 0) {
            m_freeBlocks.push_back(block);
            return;
        }
        m_freeBlocks.clear();
        m_slabsUsed = 0;
        m_next = m_end = nullptr;
    }

private:
    static constexpr size_t kBlocksPerSlab = 512;

    KESTSpinLock m_lock;
    const size_t m_blockSize;
    size_t m_live { 0 };
    // Blocks given back while others are out, taken first. Kept as a list rather than linked
    // through the blocks, so taking one does not wait for the block before it to load.
    std::vector<void*> m_freeBlocks;
    std::vector<char*> m_slabs;
    size_t m_slabsUsed { 0 };
    char* m_next { nullptr };
    char* m_end { nullptr };
};

// Hands out single blocks of T from a pool of its own, anything else from the heap.
template <typename T> struct PlaneAllocator {
    using value_type = T;

    PlaneAllocator() = default;
    template <typename U> PlaneAllocator(const PlaneAllocator<U>&) { }

    static PlaneBlockPool& pool()
    {
        static auto* s_pool = new PlaneBlockPool(sizeof(T)); // never destroyed: planes may outlive it
        return *s_pool;
    }
    T* allocate(size_t count)
    {
        return count == 1 ? static_cast<T*>(pool().allocate()) : std::allocator<T>().allocate(count);
    }
    void deallocate(T* block, size_t count)
    {
        if (count == 1)
            pool().deallocate(block);
        else
            std::allocator<T>().deallocate(block, count);
    }
    template <typename U> bool operator==(const PlaneAllocator<U>&) const { return true; }
};

// The numbers of a report that the estimate reads.
struct Report {
    double lat, lon, altitude, heading, speed, mtime;
    int32_t dataType;
};

Report reportOf(const KESTPlane::Fields& fields)
{
    return Report { fields.lat, fields.lon, fields.altitude, fields.heading, fields.speed, fields.mtime,
        fields.dataType };
}

// The sine and cosine of a small angle (|x| <= kSmallAngle) by their series: the first term left
// out is below a millionth of the last bit. A plane covers at most a few hundred kilometres
// between reports, a few thousandths of a radian of arc, and for such angles the series cost
// less than the maths library's calls, which save and restore the rounding mode each time.
// Written once for one number and for lanes of them.
constexpr double kSmallAngle = 1.0 / 32;
// A step small enough that step - step^3/6 and 1 - step^2/2 are its sine and cosine to the last bit.
constexpr double kSmallStep = 1.0 / 8192;

template <typename T> [[gnu::always_inline]] inline void smallSinCos(const T& x, T& sine, T& cosine)
{
    T x2 = x * x;
    sine = x + x * x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880))));
    cosine = 1.0 + x2 * (-1.0 / 2 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 + x2 * (1.0 / 40320 + x2 * (-1.0 / 3628800)))));
}

// The sine and cosine of the step from one pass's sigma to the next's, from the last pass's.
template <typename T> [[gnu::always_inline]] inline void steppedSinCos(const T& step, T& sine, T& cosine)
{
    T step2 = step * step;
    T sinStep = step - step * step2 * (1.0 / 6);
    T cosStep = 1.0 - step2 * 0.5;
    T sinNext = sine * cosStep + cosine * sinStep;
    cosine = cosine * cosStep - sine * sinStep;
    sine = sinNext;
}

// The arctangent of |z| <= kSmallAngle by its series. (Lanes are handed back through a reference:
// returned, they would be passed in a way that differs between processors.)
template <typename T> [[gnu::always_inline]] inline void smallArctangent(const T& z, T& angle)
{
    T z2 = z * z;
    angle = z
        + z * z2 * (-1.0 / 3 + z2 * (1.0 / 5 + z2 * (-1.0 / 7 + z2 * (1.0 / 9 + z2 * (-1.0 / 11 + z2 * (1.0 / 13))))));
}

#if defined(__x86_64__)

// Four reports' estimates at once, in the 256-bit lanes of a processor that has them: a first
// answer places tens of thousands of planes. The lanes follow the one-at-a-time estimate step for
// step, with the maths library's functions replaced by series after a reduction of the angle.
// A report outside what the lanes cover goes through the one-at-a-time estimate. Each lane's
// answer depends on its own report alone, so a plane is placed the same wherever it is computed.
#define VX_LANES_TARGET __attribute__((target("avx2,fma")))

using Lanes = double __attribute__((vector_size(32)));
using LaneMask = decltype(Lanes {} < Lanes {});

VX_LANES_TARGET inline Lanes splat(double x)
{
    return Lanes { x, x, x, x };
}

VX_LANES_TARGET inline Lanes pick(LaneMask where, Lanes yes, Lanes no)
{
    return _mm256_blendv_pd(no, yes, reinterpret_cast<__m256d>(where));
}

VX_LANES_TARGET inline int lanesOf(LaneMask mask)
{
    return _mm256_movemask_pd(reinterpret_cast<__m256d>(mask));
}

VX_LANES_TARGET inline Lanes magnitude(Lanes x)
{
    return _mm256_andnot_pd(splat(-0.0), x);
}

VX_LANES_TARGET inline Lanes negatedWhere(LaneMask where, Lanes x)
{
    return _mm256_xor_pd(x, _mm256_and_pd(reinterpret_cast<__m256d>(where), splat(-0.0)));
}

VX_LANES_TARGET inline LaneMask isFinite(Lanes x)
{
    return (x - x) == splat(0);
}

// The n-th term's coefficient in the sine's (odd n) or cosine's (even n) series: +-1/n!. The
// factorials up to 19! are exact in a double.
constexpr auto kTaylorTerms = [] {
    std::array<double, 20> terms {};
    double factorial = 1;
    for (int n = 1; n < 20; ++n) {
        factorial *= n;
        terms[n] = (n / 2) % 2 ? -1 / factorial : 1 / factorial;
    }
    return terms;
}();

// The forms the templates below call, for lanes and for one number. Lanes go in and out through
// references: the templates are compiled for any processor, and passed by value, lanes would be
// passed in a way that differs between processors.
VX_LANES_TARGET inline void squareRootInto(const Lanes& x, Lanes& root)
{
    root = _mm256_sqrt_pd(x);
}

VX_LANES_TARGET inline void pickInto(const LaneMask& where, const Lanes& yes, const Lanes& no, Lanes& picked)
{
    picked = pick(where, yes, no);
}

#endif

inline void squareRootInto(double x, double& root)
{
    root = std::sqrt(x);
}

inline void pickInto(bool where, double yes, double no, double& picked)
{
    picked = where ? yes : no;
}

// Vincenty's direct solution on WGS-84: its constants and the parts of its arithmetic written
// once for one number and for lanes of them.
namespace vincenty {
constexpr double b = 6356752.3142;
constexpr double f = 0.0033528106647474805;
constexpr double oneMinusF = 0.9966471893352525;
constexpr double fOver16 = 0.00020955066654671753;
constexpr double aSquaredMinusBSquaredOverBSquared = 272331606681.9453 / 40408299984087.055;

// A and B of the series, from the square of the azimuth's cosine at the equator.
template <typename T> [[gnu::always_inline]] inline void coefficients(const T& cosSqAlpha, T& A, T& B)
{
    T uSq = cosSqAlpha * aSquaredMinusBSquaredOverBSquared;
    A = 1.0 + uSq / 16384 * (4096.0 + uSq * (-768.0 + uSq * (320.0 - 175.0 * uSq)));
    B = uSq / 1024 * (256.0 + uSq * (-128.0 + uSq * (74.0 - 47.0 * uSq)));
}

// What the iteration starts from, for a start whose reduced latitude's tangent is tanU1 and whose
// heading has the sine and cosine given.
template <typename T> struct Start {
    T cosU1, sinU1, sin2Sigma1, cos2Sigma1, sinAlpha, cosSqAlpha, A, B;
};

template <typename T>
[[gnu::always_inline]] inline void startOf(const T& tanU1, const T& sinAlpha1, const T& cosAlpha1, Start<T>& start)
{
    const T zero {};
    T root;
    squareRootInto(1.0 + tanU1 * tanU1, root);
    start.cosU1 = 1.0 / root;
    start.sinU1 = tanU1 * start.cosU1;
    // sigma1 = atan2(tanU1, cosAlpha1); only its doubled angle's sine and cosine are used, so they
    // are taken from the two legs directly rather than through the angle.
    T legs, sinSigma1, cosSigma1;
    squareRootInto(tanU1 * tanU1 + cosAlpha1 * cosAlpha1, legs);
    pickInto(legs > zero, tanU1 / legs, zero, sinSigma1);
    pickInto(legs > zero, cosAlpha1 / legs, zero + 1.0, cosSigma1);
    start.sin2Sigma1 = 2.0 * sinSigma1 * cosSigma1;
    start.cos2Sigma1 = cosSigma1 * cosSigma1 - sinSigma1 * sinSigma1;
    start.sinAlpha = start.cosU1 * sinAlpha1;
    start.cosSqAlpha = 1.0 - start.sinAlpha * start.sinAlpha;
    coefficients(start.cosSqAlpha, start.A, start.B);
}

// cos(2 sigma1 + sigma), and how far sigma is from the distance over the sphere.
template <typename T>
[[gnu::always_inline]] inline void deltaSigma(
    const T& B, const T& sinSigma, const T& cosSigma, const T& sin2Sigma1, const T& cos2Sigma1, T& cos2SigmaM, T& delta)
{
    cos2SigmaM = cos2Sigma1 * cosSigma - sin2Sigma1 * sinSigma;
    delta = B * sinSigma
        * (cos2SigmaM
            + B / 4
                * (cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)
                    - B / 6 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma)
                        * (-3.0 + 4.0 * cos2SigmaM * cos2SigmaM)));
}

// The change of longitude on the ellipsoid, from the change on the auxiliary sphere.
template <typename T>
[[gnu::always_inline]] inline void longitudeChange(const T& lambda, const T& sinAlpha, const T& cosSqAlpha,
    const T& sigma, const T& sinSigma, const T& cosSigma, const T& cos2SigmaM, T& L)
{
    T C = fOver16 * cosSqAlpha * (4.0 + f * (4.0 - 3.0 * cosSqAlpha));
    L = lambda
        - (1.0 - C) * f * sinAlpha
            * (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
}
} // namespace vincenty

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
    double angle;
    smallArctangent(y / x, angle);
    return angle;
}

// The estimate for one report: see KESTPlane::estimateCoordWithClamping.
KESTLocation estimateOneFromReport(const Report& f, bool clamping, double serviceUTCTime)
{
    using namespace vincenty;
    double t = std::clamp(serviceUTCTime - f.mtime + 5.0, 0.0, KESTPlane::kMaximumExtrapolation);

    double v = f.speed * knotsToMetresPerSecond;
    if (clamping && ((f.dataType == 1 && f.altitude < 10000) || f.altitude < 1000 || f.speed < 130))
        v = 0;
    double s = t * v;

    double alpha1 = f.heading * degreesToRadians;
    double sinAlpha1 = std::sin(alpha1);
    double cosAlpha1 = std::cos(alpha1);
    double tanU1 = oneMinusF * std::tan(f.lat * degreesToRadians);
    Start<double> start;
    startOf(tanU1, sinAlpha1, cosAlpha1, start);
    const auto& [cosU1, sinU1, sin2Sigma1, cos2Sigma1, sinAlpha, cosSqAlpha, A, B] = start;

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
        double delta;
        deltaSigma(B, sinSigma, cosSigma, sin2Sigma1, cos2Sigma1, cos2SigmaM, delta);
        sigmaP = sigma;
        sigma = sigmaStart + delta;
    }

    double tmp = sinU1 * sinSigma - cosU1 * cosSigma * cosAlpha1;
    double latitude = std::atan2(
        sinU1 * cosSigma + cosU1 * sinSigma * cosAlpha1, oneMinusF * std::sqrt(sinAlpha * sinAlpha + tmp * tmp));
    // The longitude's change is small wherever the parallel is not (away from the poles).
    double lambda = atan2OfSmall(sinSigma * sinAlpha1, cosU1 * cosSigma - sinU1 * sinSigma * cosAlpha1);
    double L;
    longitudeChange(lambda, sinAlpha, cosSqAlpha, sigma, sinSigma, cosSigma, cos2SigmaM, L);
    // The remainder by a full turn. From one to two turns it is one subtraction, and an exact one
    // (the difference of two numbers within a factor of two of each other is).
    double turned = f.lon * degreesToRadians + L + 3 * M_PI;
    constexpr double turn = 2 * M_PI;
    double longitude = (turned >= turn && turned < 2 * turn ? turned - turn : std::fmod(turned, turn)) - M_PI;

    KESTLocation estimate { latitude * radiansToDegrees, longitude * radiansToDegrees };
    bool valid = !std::isnan(estimate.latitude) && !std::isnan(estimate.longitude) && estimate.latitude >= -90
        && estimate.latitude <= 90 && estimate.longitude >= -180 && estimate.longitude <= 180;
    return valid ? estimate : KESTLocation { f.lat, f.lon };
}

#if defined(__x86_64__)

// Sine and cosine for |x| up to a few turns: x less the nearest multiple of a quarter turn (taken
// off in two parts, the first exact), the series of what is left, and the quarter's swap and signs.
VX_LANES_TARGET inline void sinCosLanes(Lanes x, Lanes& sine, Lanes& cosine)
{
    constexpr double quarterTurnHigh = 1.57079632673412561417; // its first 33 bits
    constexpr double quarterTurnLow = 6.07710050650619224932e-11;
    Lanes quarters = _mm256_round_pd(x * (2 / M_PI), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    Lanes r = (x - quarters * quarterTurnHigh) - quarters * quarterTurnLow;
    Lanes r2 = r * r;
    Lanes s = splat(kTaylorTerms[19]);
    for (int n = 17; n >= 3; n -= 2)
        s = s * r2 + kTaylorTerms[n];
    s = r + r * r2 * s;
    Lanes c = splat(kTaylorTerms[18]);
    for (int n = 16; n >= 2; n -= 2)
        c = c * r2 + kTaylorTerms[n];
    c = 1.0 + r2 * c;
    Lanes quadrant = quarters - 4.0 * _mm256_floor_pd(quarters * 0.25);
    LaneMask odd = (quadrant == splat(1)) | (quadrant == splat(3));
    sine = negatedWhere(quadrant >= splat(2), pick(odd, c, s));
    cosine = negatedWhere((quadrant == splat(1)) | (quadrant == splat(2)), pick(odd, s, c));
}

// Answers the lanes it leaves to the one-at-a-time estimate, bit i for lane i.
VX_LANES_TARGET int estimateFour(const Report* f, bool clamping, double serviceUTCTime, KESTLocation* out)
{
    using namespace vincenty;
    const Lanes lat { f[0].lat, f[1].lat, f[2].lat, f[3].lat };
    const Lanes lon { f[0].lon, f[1].lon, f[2].lon, f[3].lon };
    const Lanes altitude { f[0].altitude, f[1].altitude, f[2].altitude, f[3].altitude };
    const Lanes heading { f[0].heading, f[1].heading, f[2].heading, f[3].heading };
    const Lanes speed { f[0].speed, f[1].speed, f[2].speed, f[3].speed };
    const Lanes mtime { f[0].mtime, f[1].mtime, f[2].mtime, f[3].mtime };
    const Lanes dataType { double(f[0].dataType), double(f[1].dataType), double(f[2].dataType), double(f[3].dataType) };
    const Lanes zero = splat(0), one = splat(1);

    // Left over: a report with a number that is not finite, a latitude past a pole, or a heading
    // more than a turn and a quarter from north.
    LaneMask leave
        = ~(isFinite(lat) & isFinite(lon) & isFinite(altitude) & isFinite(heading) & isFinite(speed) & isFinite(mtime))
        | (magnitude(lat) > splat(90)) | (magnitude(heading) > splat(450));

    Lanes t = _mm256_min_pd(
        _mm256_max_pd(splat(serviceUTCTime) - mtime + 5.0, zero), splat(KESTPlane::kMaximumExtrapolation));
    Lanes v = speed * knotsToMetresPerSecond;
    if (clamping) {
        LaneMask held
            = ((dataType == one) & (altitude < splat(10000))) | (altitude < splat(1000)) | (speed < splat(130));
        v = pick(held, zero, v);
    }
    Lanes s = t * v;

    Lanes sinAlpha1, cosAlpha1;
    sinCosLanes(heading * degreesToRadians, sinAlpha1, cosAlpha1);
    Lanes phi1 = lat * degreesToRadians;
    Lanes sinPhi1, cosPhi1;
    sinCosLanes(phi1, sinPhi1, cosPhi1);
    Lanes tanU1 = oneMinusF * (sinPhi1 / cosPhi1);
    Start<Lanes> start;
    startOf(tanU1, sinAlpha1, cosAlpha1, start);
    const auto& [cosU1, sinU1, sin2Sigma1, cos2Sigma1, sinAlpha, cosSqAlpha, A, B] = start;

    Lanes sigmaStart = s / (b * A);
    Lanes sigma = sigmaStart;
    Lanes sigmaP = splat(2 * M_PI);
    Lanes sinSigma = zero, cosSigma = one, cos2SigmaM = one;
    // Each lane stops where the one-at-a-time loop would: the lanes still going are updated.
    LaneMask going = magnitude(sigma - sigmaP) > splat(1e-12);
    for (int pass = 0; pass < 100 && lanesOf(going & ~leave); ++pass) {
        Lanes step = sigma - sigmaP;
        LaneMask stepped = pass > 0 ? LaneMask(magnitude(step) <= splat(kSmallStep)) : LaneMask(zero < zero);
        leave |= going & ~stepped & (magnitude(sigma) > splat(kSmallAngle));
        Lanes sinFresh, cosFresh, sinStepped = sinSigma, cosStepped = cosSigma;
        smallSinCos(sigma, sinFresh, cosFresh);
        steppedSinCos(step, sinStepped, cosStepped);
        sinSigma = pick(going, pick(stepped, sinStepped, sinFresh), sinSigma);
        cosSigma = pick(going, pick(stepped, cosStepped, cosFresh), cosSigma);
        Lanes cos2SigmaMNext, delta;
        deltaSigma(B, sinSigma, cosSigma, sin2Sigma1, cos2Sigma1, cos2SigmaMNext, delta);
        cos2SigmaM = pick(going, cos2SigmaMNext, cos2SigmaM);
        sigmaP = pick(going, sigma, sigmaP);
        sigma = pick(going, sigmaStart + delta, sigma);
        going &= magnitude(sigma - sigmaP) > splat(1e-12);
    }

    // The latitude: atan2 of these two, which is the start's latitude turned by a small angle.
    Lanes tmp = sinU1 * sinSigma - cosU1 * cosSigma * cosAlpha1;
    Lanes y = sinU1 * cosSigma + cosU1 * sinSigma * cosAlpha1;
    Lanes legsOfX;
    squareRootInto(sinAlpha * sinAlpha + tmp * tmp, legsOfX);
    Lanes x = oneMinusF * legsOfX;
    Lanes turnedY = y * cosPhi1 - x * sinPhi1;
    Lanes turnedX = x * cosPhi1 + y * sinPhi1;
    leave |= ~((turnedX > zero) & (magnitude(turnedY) <= kSmallAngle * turnedX));
    Lanes turnedBy;
    smallArctangent(turnedY / turnedX, turnedBy);
    Lanes latitude = phi1 + turnedBy;
    // The longitude's change, small wherever the parallel is not.
    Lanes lambdaY = sinSigma * sinAlpha1;
    Lanes lambdaX = cosU1 * cosSigma - sinU1 * sinSigma * cosAlpha1;
    leave |= ~((lambdaX > zero) & (magnitude(lambdaY) <= kSmallAngle * lambdaX));
    Lanes lambda, L;
    smallArctangent(lambdaY / lambdaX, lambda);
    longitudeChange(lambda, sinAlpha, cosSqAlpha, sigma, sinSigma, cosSigma, cos2SigmaM, L);
    constexpr double turn = 2 * M_PI;
    Lanes turned = lon * degreesToRadians + L + 3 * M_PI;
    leave |= ~((turned >= splat(turn)) & (turned < splat(2 * turn)));
    Lanes latitudeDegrees = latitude * radiansToDegrees;
    Lanes longitudeDegrees = ((turned - turn) - M_PI) * radiansToDegrees;
    leave |= ~((magnitude(latitudeDegrees) <= splat(90)) & (magnitude(longitudeDegrees) <= splat(180)));
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = KESTLocation { latitudeDegrees[lane], longitudeDegrees[lane] };
    return lanesOf(leave);
}

std::atomic<bool> s_lanesAllowed { true };

bool hasFourLanes()
{
    static const bool s_has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return s_has && s_lanesAllowed.load(std::memory_order_relaxed);
}

#endif

// The estimates for `count` reports, four at a time where the processor can.
void estimateFromReports(const Report* reports, size_t count, bool clamping, double serviceUTCTime, KESTLocation* out)
{
    size_t done = 0;
#if defined(__x86_64__)
    if (hasFourLanes()) {
        for (; done < count; done += 4) {
            // A last group of fewer than four fills its lanes with copies of its first report.
            const Report* group = reports + done;
            Report padded[4];
            size_t inGroup = std::min<size_t>(4, count - done);
            if (inGroup < 4) {
                for (size_t lane = 0; lane < 4; ++lane)
                    padded[lane] = group[lane < inGroup ? lane : 0];
                group = padded;
            }
            KESTLocation estimates[4];
            int left = estimateFour(group, clamping, serviceUTCTime, estimates);
            for (size_t lane = 0; lane < inGroup; ++lane) {
                out[done + lane] = left & (1 << lane) ? estimateOneFromReport(group[lane], clamping, serviceUTCTime)
                                                      : estimates[lane];
            }
        }
        return;
    }
#endif
    for (; done < count; ++done)
        out[done] = estimateOneFromReport(reports[done], clamping, serviceUTCTime);
}

KESTLocation estimateFromReport(const Report& report, bool clamping, double serviceUTCTime)
{
    KESTLocation estimate;
    estimateFromReports(&report, 1, clamping, serviceUTCTime, &estimate);
    return estimate;
}

} // namespace

KESTPlane::KESTPlane(Passkey key)
    : KESTAnnotation(key)
{
}

Ref<KESTPlane> KESTPlane::allocate()
{
    return std::allocate_shared<KESTPlane>(PlaneAllocator<KESTPlane>(), Passkey {});
}

bool KESTPlane::isValidInfo(const Value& info)
{
    const auto& fields = info.elements();
    if (!info.isArray() || fields.size() < 13)
        return false;
    for (size_t index : { 0, 1, 2, 3, 10, 12 }) {
        if (!fields[index].isString())
            return false;
    }
    for (size_t index : { 4, 5, 6, 7, 8, 9, 11 }) {
        if (!isNumberValue(fields[index]))
            return false;
    }
    return true;
}

Ref<KESTPlane> KESTPlane::initWithAdshexAndInfo(const std::string& adshex, const Value& info)
{
    auto fields = fieldsFromInfo(info);
    if (!fields)
        return nullptr;
    return initWithAdshexAndFields(adshex, std::move(*fields));
}

KESTPlane::Reckoning KESTPlane::Reckoning::now()
{
    return Reckoning { KESTSettingsManager::sharedInstance()->movePlanes(),
        KESTPlaneServices::shared()->serviceUTCTime() };
}

Ref<KESTPlane> KESTPlane::initWithAdshexAndFields(const std::string& adshex, Fields fields)
{
    return initWithAdshexAndFields(adshex, std::move(fields), Reckoning::now());
}

Ref<KESTPlane> KESTPlane::initWithAdshexAndFields(const std::string& adshex, Fields fields, const Reckoning& reckoning)
{
    NewPlanes batch(reckoning);
    auto plane = batch.make(adshex, std::move(fields));
    batch.place();
    return plane;
}

Ref<KESTPlane> KESTPlane::NewPlanes::start(const std::string& adshex)
{
    // A new plane is not on the map yet; its fields are set as an info array's would be.
    auto plane = allocate();
    plane->setAddedAsAnnotation(false);
    // Nobody else holds the plane before it is handed out: it is filled in without taking its
    // locks and takes its position at once rather than through a step on the main thread.
    plane->m_lastRenderedHeading = -999;
    plane->m_adshex = adshex;
    return plane;
}

void KESTPlane::NewPlanes::add(KESTPlane* plane)
{
    m_planes[m_count++] = plane;
    if (m_count == kGroup)
        place();
}

Ref<KESTPlane> KESTPlane::NewPlanes::make(const std::string& adshex, Fields fields)
{
    auto plane = start(adshex);
    plane->m_fields = std::move(fields);
    add(plane.get());
    return plane;
}

Ref<KESTPlane> KESTPlane::NewPlanes::make(const std::string& adshex, const FieldsView& fields)
{
    auto plane = start(adshex);
    plane->assignFields(fields);
    add(plane.get());
    return plane;
}

void KESTPlane::NewPlanes::place()
{
    Report reports[kGroup];
    KESTLocation positions[kGroup];
    for (size_t index = 0; index < m_count; ++index) {
        reports[index] = reportOf(m_planes[index]->m_fields);
        positions[index] = KESTLocation { reports[index].lat, reports[index].lon };
    }
    if (m_reckoning.movePlanes)
        estimateFromReports(reports, m_count, true, m_reckoning.serviceUTCTime, positions);
    for (size_t index = 0; index < m_count; ++index) {
        KESTPlane* plane = m_planes[index];
        plane->m_threadedCoordinate = positions[index];
        plane->placeUnshared(positions[index], mapPointForCoordinate(positions[index]));
    }
    m_count = 0;
}

Value KESTPlane::infoArray() const
{
    Fields f = fields();
    return Value::array(
        { Value(f.type), Value(f.route), Value(f.reg), Value(f.callsign), Value(f.lat), Value(f.lon), Value(f.altitude),
            Value(f.heading), Value(f.speed), Value(f.mtime), Value(f.squawk), Value(f.dataType), Value(f.fltno) });
}

Ref<KESTPlane> KESTPlane::copy() const
{
    auto plane = allocate();
    plane->updateInfo(infoArray());
    plane->updateLocationImmediately();
    return plane;
}

std::optional<KESTPlane::Fields> KESTPlane::fieldsFromInfo(const Value& info)
{
    if (!isValidInfo(info))
        return std::nullopt;
    const auto& e = info.elements();
    Fields f;
    f.type = e[0].string();
    f.route = e[1].string();
    f.reg = e[2].string();
    f.callsign = e[3].string();
    f.lat = e[4].doubleValue();
    f.lon = e[5].doubleValue();
    f.altitude = e[6].doubleValue();
    f.heading = e[7].doubleValue();
    f.speed = e[8].doubleValue();
    f.mtime = e[9].doubleValue();
    f.squawk = e[10].string();
    f.dataType = e[11].intValue();
    f.fltno = e[12].string();
    return f;
}

void KESTPlane::updateInfo(const Value& info)
{
    if (auto f = fieldsFromInfo(info))
        updateFields(*f);
}

void KESTPlane::updateFields(const Fields& fields)
{
    std::lock_guard guard(m_lock);
    m_fields = fields;
}

void KESTPlane::updateFields(const FieldsView& fields)
{
    std::lock_guard guard(m_lock);
    assignFields(fields);
}

void KESTPlane::assignFields(const FieldsView& fields)
{
    auto assignChanged = [](std::string& text, std::string_view changed) {
        if (!KESTShortTextsEqual(text, changed))
            text.assign(changed);
    };
    assignChanged(m_fields.type, fields.type);
    assignChanged(m_fields.route, fields.route);
    assignChanged(m_fields.reg, fields.reg);
    assignChanged(m_fields.callsign, fields.callsign);
    m_fields.lat = fields.lat;
    m_fields.lon = fields.lon;
    m_fields.altitude = fields.altitude;
    m_fields.heading = fields.heading;
    m_fields.speed = fields.speed;
    m_fields.mtime = fields.mtime;
    assignChanged(m_fields.squawk, fields.squawk);
    m_fields.dataType = fields.dataType;
    assignChanged(m_fields.fltno, fields.fltno);
}

KESTPlane::Fields KESTPlane::FieldsView::fields() const
{
    return Fields { std::string(type), std::string(route), std::string(reg), std::string(callsign), std::string(squawk),
        std::string(fltno), lat, lon, altitude, heading, speed, mtime, dataType };
}

KESTPlane::Fields KESTPlane::fields() const
{
    std::lock_guard guard(m_lock);
    return m_fields;
}

void KESTPlane::setEstimatesInLanes(bool allowed)
{
#if defined(__x86_64__)
    s_lanesAllowed = allowed;
#endif
}

KESTLocation KESTPlane::estimateCoordWithClamping(bool clamping) const
{
    // Only the numbers are read under the lock: the texts are not needed here, and copying them
    // added to the work of moving every plane on.
    return estimateFromReport(withFields(reportOf), clamping, KESTPlaneServices::shared()->serviceUTCTime());
}

namespace {

// The planes waiting for their main-queue step. One block takes every plane listed by the time it
// runs, so the first answer's hundred thousand new planes cost one block rather than one each.
struct PendingSteps {
    std::mutex lock;
    std::vector<Weak<KESTPlane>> planes;
};

PendingSteps& pendingSteps()
{
    static auto* s_pending = new PendingSteps; // never destroyed: blocks may run at exit
    return *s_pending;
}

void stepOnTheMainQueue(Weak<KESTPlane> plane)
{
    auto& pending = pendingSteps();
    {
        std::lock_guard guard(pending.lock);
        pending.planes.push_back(std::move(plane));
        if (pending.planes.size() > 1)
            return; // the block already queued takes it
    }
    dispatch_async(dispatch_get_main_queue(), [] {
        std::vector<Weak<KESTPlane>> planes;
        {
            auto& pending = pendingSteps();
            std::lock_guard guard(pending.lock);
            planes.swap(pending.planes);
        }
        for (const auto& weak : planes) {
            if (auto plane = weak.lock())
                plane->setCoordinate(plane->threadedCoordinate());
        }
    });
}

} // namespace

void KESTPlane::updateLocation(bool immediately)
{
    KESTLocation position;
    if (KESTSettingsManager::sharedInstance()->movePlanes()) {
        position = estimateCoordWithClamping(true);
    } else {
        position = withFields([](const Fields& f) { return KESTLocation { f.lat, f.lon }; });
    }
    setThreadedCoordinate(position);
    setMapPoint(mapPointForCoordinate(position));
    if (position == coordinate())
        return;
    if (immediately) {
        setCoordinate(position);
        return;
    }
    // The map follows `coordinate` on the main thread: the step there takes whatever the
    // latest computed position is when it runs, and does nothing once the plane is gone.
    stepOnTheMainQueue(std::static_pointer_cast<KESTPlane>(shared_from_this()));
}

std::optional<std::string> KESTPlane::airlineICAO()
{
    std::lock_guard guard(m_lock);
    if (m_extras && m_extras->airlineICAO)
        return m_extras->airlineICAO;
    std::string text = m_fields.callsign;
    switch (NSString::length(text)) {
    case 0:
        text = "000";
        break;
    case 1:
        text = "00" + text;
        break;
    case 2:
        text = "0" + text;
        break;
    default:
        break;
    }
    static const Ref<NSRegularExpression> expression = NSRegularExpression::regularExpressionWithPattern(
        "[A-Z]{2,3}+", NSRegularExpression::NSRegularExpressionCaseInsensitive);
    NSRange match = expression ? expression->rangeOfFirstMatchInString(text) : NSRange { NSNotFound, 0 };
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    if (match.location != static_cast<NSUInteger>(NSNotFound))
        m_extras->airlineICAO = NSString::substringWithRange(text, match);
    else
        m_extras->airlineICAO = NSString::substringToIndex(text, 2);
    return m_extras->airlineICAO;
}

std::string KESTPlane::paddedSquawk() const
{
    return NSString::stringWithFormat("%04d", Value(squawk()).intValue());
}

int32_t KESTPlane::clampedHeading() const
{
    auto bearing = static_cast<int32_t>(KESTPlaneServices::shared()->mapBearing());
    auto h = static_cast<int32_t>(heading());
    int32_t r = h;
    if (bearing != 0) {
        int32_t x = h - bearing;
        r = x % 360;
        if (x < 0)
            r += 360;
    }
    auto step = static_cast<int32_t>(std::lround(r / 10.0)) * 10;
    return std::clamp(step, 0, 360);
}

bool KESTPlane::requiresRedraw()
{
    return lastRenderedHeading() != clampedHeading();
}

Value KESTPlane::annotationData() const
{
    auto settings = KESTSettingsManager::sharedInstance();
    Fields f = fields();
    const char* colour = "R";
    switch (settings->planeColor()) {
    case 1:
        colour = "Y";
        break;
    case 2:
        colour = "B";
        break;
    case 3:
        colour = "W";
        break;
    default:
        break;
    }
    if (f.dataType == 1)
        colour = "O";

    std::string fallback = settings->markerDebug() ? "VOLCANO" : "B737";
    std::string family = fallback;
    if (NSString::length(f.type) >= 3) {
        auto services = KESTPlaneServices::shared();
        if (auto full = services->fullLookupFamily(f.type))
            family = *full;
        else if (auto partial = services->partialLookupFamily(NSString::substringToIndex(f.type, 3)))
            family = *partial;
    }
    return Value::array({ Value(family), Value(colour), Value(clampedHeading()) });
}

Ref<UIImage> KESTPlane::annotationImage()
{
    Value data = annotationData();
    int32_t rotation;
    {
        std::lock_guard guard(m_lock);
        if (data.count() == 3)
            m_lastRenderedHeading = data[2].intValue();
        rotation = m_lastRenderedHeading;
    }
    auto services = KESTPlaneServices::shared();
    if (dataType() == 99)
        return services->rotatedImageNamed("SANTA", rotation, std::nullopt);
    return services->rotatedImageNamed(data[0].string(), rotation, data[1].string());
}

std::string KESTPlane::title()
{
    struct Texts {
        std::string fltno, callsign, reg;
    };
    Texts f = withFields([](const Fields& fields) { return Texts { fields.fltno, fields.callsign, fields.reg }; });
    return NSString::stringWithFormat("%@ %@", f.fltno.empty() ? f.callsign : f.fltno, f.reg);
}

std::string KESTPlane::subtitle()
{
    struct Texts {
        std::string route;
        double altitude, speed;
    };
    Texts f = withFields([](const Fields& fields) { return Texts { fields.route, fields.altitude, fields.speed }; });
    auto flights = KESTFlightDataManager::sharedInstance();
    auto optionalText = [](const std::optional<std::string>& text) { return text ? Value(*text) : Value(); };
    return NSString::stringWithFormat("%@ %@ %@", f.route, optionalText(flights->formattedAltitudeWithFeet(f.altitude)),
        optionalText(flights->formattedSpeedWithKnots(f.speed)));
}

void KESTPlane::updateFlightPath()
{
    auto settings = KESTSettingsManager::sharedInstance();
    if (!settings->showFlightPaths())
        return;
    Value timestamp = settings->movePlanes() ? Value() : Value(mtime());
    KESTPlaneServices::shared()->performFlightPathFetch(adshex(), timestamp);
}

void KESTPlane::drawLabelWithContentInRect(const Value& content, CGRect rect) const
{
    auto context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGFloat width = rect.size.width;
    if (content.isString()) {
        auto font = UIFont::systemFontOfSize(10);
        Value attributes = Value::dictionary({ { NSFontAttributeName, Value(font) } });
        // A text longer than any callsign or registration (the feed may send anything) is cut
        // with an ellipsis, so one label cannot cover the map.
        CGFloat w
            = std::min(NSString_Drawing::sizeWithAttributes(content.string(), attributes).width, kLabelTextMaxWidth);
        CGRect capsule = CGRectMake(std::ceil(width * 0.5f - (w + 10) * 0.5f), rect.origin.y, std::ceil(w + 10), 12);
        CGContextSetFillColorWithColor(context, UIColor::colorWithWhiteAlpha(0, 0.5f)->CGColor());
        CGContextAddPath(context, CGPathCreateWithRoundedRect(capsule, 12, 12, nullptr));
        CGContextFillPath(context);
        auto paragraph = NSParagraphStyle::mutableParagraphStyle();
        paragraph->setLineBreakMode(NSLineBreakByTruncatingTail);
        Value textAttributes = Value::dictionary(
            { { NSFontAttributeName, Value(font) }, { NSForegroundColorAttributeName, Value(UIColor::whiteColor()) },
                { NSParagraphStyleAttributeName, Value(paragraph) } });
        NSString_Drawing::drawInRect(content.string(),
            CGRectMake(std::ceil(width * 0.5f - w * 0.5f), rect.origin.y, std::ceil(w), 12), textAttributes);
        return;
    }
    auto image = content.objectAs<UIImage>();
    if (!image)
        return;
    CGSize size = image->size();
    if (size.width <= 2 || size.height <= 2)
        return;
    CGFloat boxWidth = std::ceil(size.width + 10);
    CGFloat boxHeight = std::ceil(size.height + 10);
    CGRect box = CGRectMake(std::ceil(width * 0.5f - boxWidth * 0.5f), 0, boxWidth, boxHeight);
    CGContextSetFillColorWithColor(context, UIColor::colorWithWhiteAlpha(1, 0.75f)->CGColor());
    CGContextAddPath(context, CGPathCreateWithRoundedRect(box, 5, 5, nullptr));
    CGContextFillPath(context);
    image->drawAtPoint(
        CGPointMake(std::ceil(width * 0.5f - size.width * 0.5f), std::ceil(boxHeight * 0.5f - size.height * 0.5f)));
}

int32_t KESTPlane::lastRenderedHeading() const
{
    std::lock_guard guard(m_lock);
    return m_lastRenderedHeading;
}

#define VX_PLANE_TEXT_FIELD(getter, setter, member)                                                                    \
    std::string KESTPlane::getter() const                                                                              \
    {                                                                                                                  \
        std::lock_guard guard(m_lock);                                                                                 \
        return member;                                                                                                 \
    }                                                                                                                  \
    void KESTPlane::setter(std::string v)                                                                              \
    {                                                                                                                  \
        std::lock_guard guard(m_lock);                                                                                 \
        member = std::move(v);                                                                                         \
    }

VX_PLANE_TEXT_FIELD(adshex, setAdshex, m_adshex)
VX_PLANE_TEXT_FIELD(reg, setReg, m_fields.reg)
VX_PLANE_TEXT_FIELD(fltno, setFltno, m_fields.fltno)
VX_PLANE_TEXT_FIELD(type, setType, m_fields.type)
VX_PLANE_TEXT_FIELD(route, setRoute, m_fields.route)
VX_PLANE_TEXT_FIELD(squawk, setSquawk, m_fields.squawk)
VX_PLANE_TEXT_FIELD(callsign, setCallsign, m_fields.callsign)
#undef VX_PLANE_TEXT_FIELD

#define VX_PLANE_NUMBER_FIELD(type, getter, setter, member)                                                            \
    type KESTPlane::getter() const                                                                                     \
    {                                                                                                                  \
        std::lock_guard guard(m_lock);                                                                                 \
        return member;                                                                                                 \
    }                                                                                                                  \
    void KESTPlane::setter(type v)                                                                                     \
    {                                                                                                                  \
        std::lock_guard guard(m_lock);                                                                                 \
        member = v;                                                                                                    \
    }

VX_PLANE_NUMBER_FIELD(int32_t, dataType, setDataType, m_fields.dataType)
VX_PLANE_NUMBER_FIELD(double, lat, setLat, m_fields.lat)
VX_PLANE_NUMBER_FIELD(double, lon, setLon, m_fields.lon)
VX_PLANE_NUMBER_FIELD(double, altitude, setAltitude, m_fields.altitude)
VX_PLANE_NUMBER_FIELD(double, heading, setHeading, m_fields.heading)
VX_PLANE_NUMBER_FIELD(double, speed, setSpeed, m_fields.speed)
VX_PLANE_NUMBER_FIELD(double, mtime, setMtime, m_fields.mtime)
#undef VX_PLANE_NUMBER_FIELD

std::optional<std::string> KESTPlane::searchCodeshare() const
{
    std::lock_guard guard(m_lock);
    return m_extras ? m_extras->searchCodeshare : std::nullopt;
}

void KESTPlane::setSearchCodeshare(std::optional<std::string> v)
{
    std::lock_guard guard(m_lock);
    if (!m_extras && !v)
        return;
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    m_extras->searchCodeshare = std::move(v);
}

KESTLocation KESTPlane::threadedCoordinate() const
{
    std::lock_guard guard(m_lock);
    return m_threadedCoordinate;
}

void KESTPlane::setThreadedCoordinate(const KESTLocation& v)
{
    std::lock_guard guard(m_lock);
    m_threadedCoordinate = v;
}

Value KESTPlane::valueForKey(const std::string& key)
{
    // Each getter copies its one field under the lock, so a reader never sees a torn text.
    // A filter reads a few keys of every plane: the key's length picks the few names it can be,
    // which costs less than hashing it or comparing it with every name.
    switch (key.size()) {
    case 3:
        if (key == "reg")
            return Value(reg());
        if (key == "lat")
            return Value(lat());
        if (key == "lon")
            return Value(lon());
        break;
    case 4:
        if (key == "type")
            return Value(type());
        break;
    case 5:
        if (key == "fltno")
            return Value(fltno());
        if (key == "speed")
            return Value(speed());
        if (key == "route")
            return Value(route());
        if (key == "mtime")
            return Value(mtime());
        break;
    case 6:
        if (key == "adshex")
            return Value(adshex());
        if (key == "squawk")
            return Value(squawk());
        break;
    case 7:
        if (key == "heading")
            return Value(heading());
        break;
    case 8:
        if (key == "altitude")
            return Value(altitude());
        if (key == "callsign")
            return Value(callsign());
        if (key == "dataType")
            return Value(dataType());
        break;
    default:
        break;
    }
    return KESTAnnotation::valueForKey(key);
}
