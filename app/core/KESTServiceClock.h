#pragma once

#include "foundation/NSObject.h"

#include <atomic>
#include <mutex>
#include <optional>

class NSURLResponse;
class KESTPlaneAnswer;

// The live feed's clocks: the device's date read with elapsed time beside it, and the offset of
// the service's clock from the device's (serverTime). When the device's clock is set between two
// readings, serverTime takes the change, so the service's present reckoned from them
// (serviceUTCTime) runs on with elapsed time until the next answer measures the service's clock
// again. A reading writes every clock together under a lock; the getters read without it. Any
// thread.
class KESTServiceClock {
public:
    KESTServiceClock() = default;
    KESTServiceClock(const KESTServiceClock&) = delete;
    KESTServiceClock& operator=(const KESTServiceClock&) = delete;

    // Reads the device's date and elapsed time.
    void takeReading();
    // Takes a reading, then measures serverTime against the service's clock read now.
    void setServiceTime(double serviceTime);

    double deviceUTCTime() const { return m_deviceUTCTime; }
    // Elapsed (media) time at the last reading.
    double deviceMediaTime() const { return m_deviceMediaTime; }
    double serverTime() const { return m_serverTime; }
    double serviceUTCTime() const { return m_serviceUTCTime; }

    // The answer's service time (seconds since 1970) from its X-VX-S-TIME header: nullopt when
    // the header is absent or not a finite number (a garbled header would otherwise read as 1970).
    static std::optional<double> headerServiceTime(const Ref<NSURLResponse>& response);
    // Whether the service time is near enough the device's clock to be believed.
    static bool isNearTheDevice(double serviceTime);
    // Whether an answer's service time is the service's clock. The answer's own reports judge it
    // first: a device clock set off by as much as the service's would otherwise vouch for a wrong
    // header. Only an answer without reports (or without a plane table) is judged by the device's
    // clock.
    static bool isServiceClock(double serviceTime, const KESTPlaneAnswer* answer);

private:
    // Reads both clocks (m_lock held).
    void takeReadingLocked();

    // A change of the device's date against elapsed time this large between two readings is the
    // clock being set; anything smaller is the time between reading the two clocks.
    static constexpr double kClockSetTolerance = 0.25;

    // Written together under m_lock, read without it.
    std::mutex m_lock;
    bool m_hasReading { false };
    std::atomic<double> m_serverTime { 0 };
    std::atomic<double> m_deviceUTCTime { 0 };
    std::atomic<double> m_deviceMediaTime { 0 };
    std::atomic<double> m_serviceUTCTime { 0 };
};
