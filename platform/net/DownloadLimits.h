#pragma once

#include "net/NSMutableURLRequest.h"

#include <cstdint>

// The largest answer body each kind of download of the application takes, in one place: the
// request carries it (NSURLRequest::maximumResponseLength) and the load refuses an answer past
// it while it arrives, so a server (or a proxy in front of it) that sends too much, or never
// stops, costs at most this much memory; and the load takes at most resourceTimeoutFor(limit)
// in all, so one that trickles in for days is ended too. Each is several times the largest
// answer of its kind.
namespace DownloadLimit {

inline constexpr int64_t kMiB = int64_t(1) << 20;

// The live feed's plane answers, full or delta (a full answer of the whole world is some MB).
inline constexpr int64_t kLiveFeed = 32 * kMiB;
// A plane's flight path.
inline constexpr int64_t kFlightPath = 4 * kMiB;
// Any other JSON answer of the flight-data service (details, history, volcanoes, apps, account).
inline constexpr int64_t kServiceAnswer = 8 * kMiB;
// Search suggestions and results.
inline constexpr int64_t kSearch = 2 * kMiB;
// An airport's arrivals and departures board.
inline constexpr int64_t kBoard = 4 * kMiB;
// A photo of a plane, thumbnail or full size.
inline constexpr int64_t kPhoto = 16 * kMiB;
// An airline's logo.
inline constexpr int64_t kLogo = 1 * kMiB;
// One tile of the map or of an aviation chart (charts come as tile layers).
inline constexpr int64_t kTile = 2 * kMiB;
// An answer of the update and feedback kit.
inline constexpr int64_t kKitAnswer = 4 * kMiB;
// A page of the in-app web view (help, forum, messages), whose text alone is shown.
inline constexpr int64_t kWebPage = 4 * kMiB;

// The slowest rate worth waiting for an answer at, in bytes a second.
inline constexpr double kSlowestRate = 16 * 1024;

// How long a load whose answer may be `limit` bytes may take in all, however steadily it trickles
// in: a minute, and as long as `limit` bytes take at the slowest rate. Every load that carries a
// byte limit is ended then, or at its session's own resource limit if that comes first, so that
// the kind of a request sets how long it may take as well as how large its answer may be.
inline double resourceTimeoutFor(int64_t limit)
{
    return 60 + double(limit) / kSlowestRate;
}

// A copy of the request that takes at most `limit` body bytes.
inline Ref<NSURLRequest> limited(const Ref<NSURLRequest>& request, int64_t limit)
{
    auto copy = request->mutableCopy();
    copy->setMaximumResponseLength(limit);
    return copy;
}

} // namespace DownloadLimit
