#pragma once

#include "app/core/KESTLocation.h"

#include <cstddef>
#include <cstdint>

// The numbers of a plane's last report that its estimate reads.
struct KESTPlaneReport {
    double lat { 0 }, lon { 0 }, altitude { 0 }, heading { 0 }, speed { 0 }, mtime { 0 };
    int32_t dataType { 0 };
};

// Where a plane is now: moved on from its report along its track (Vincenty's direct solution on
// the WGS-84 ellipsoid) by the report's age on the service's clock, 5 s beyond the present. The
// age counts from 0 up to `maximumAge`. With clamping, a plane that is slow, low, or a scheduled
// flight low down is not moved. An estimate that is not a valid coordinate gives the report's
// own position.
KESTLocation KESTPlaneEstimate(const KESTPlaneReport& report, bool clamping, double serviceUTCTime, double maximumAge);

// How KESTPlaneEstimates works its reports out: eight to a vector where the processor has
// eight-wide vectors (Widest), or sixteen side by side in plain arithmetic (SideBySide: the way
// where it has not, and the plain way the vectors are timed and tested beside).
enum class KESTEstimateWay { Widest, SideBySide };

// The same for `count` reports at once, into `estimates`: each exactly as it is alone, to the
// last bit, worked out side by side so that an answer's new planes cost less than one at a time.
void KESTPlaneEstimates(const KESTPlaneReport* reports, size_t count, bool clamping, double serviceUTCTime,
    double maximumAge, KESTLocation* estimates, KESTEstimateWay way = KESTEstimateWay::Widest);

// Vincenty's direct solution written out as the textbook has it, every sine, cosine and arctangent
// taken from the maths library and the start angle through atan2, with the estimate's constants
// and degree factors: `s` metres from (`lat`, `lon`) along `heading` (degrees). It is what the
// estimate must agree with, however that is computed, and the plain way it is timed beside.
KESTLocation KESTPlaneTextbookEstimate(double lat, double lon, double heading, double s);
