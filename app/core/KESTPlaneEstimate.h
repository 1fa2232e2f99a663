#pragma once

#include "app/core/KESTLocation.h"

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
