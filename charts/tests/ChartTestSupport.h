#pragma once

#include "charts/LatticeChartLog.h"
#include "testing/ScopedScreenScale.h"
#include "testing/TestEnvironment.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Thrown instead of aborting while a FatalErrorsThrow is alive; what() is the logged text.
struct ChartFatalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Makes the chart library's fatal errors throw ChartFatalError for the scope's life.
class FatalErrorsThrow {
public:
    FatalErrorsThrow()
    {
        LatticeChartLog::setFatalHookForTesting([](const std::string& text) { throw ChartFatalError(text); });
    }
    ~FatalErrorsThrow() { LatticeChartLog::setFatalHookForTesting({}); }
    FatalErrorsThrow(const FatalErrorsThrow&) = delete;
    FatalErrorsThrow& operator=(const FatalErrorsThrow&) = delete;
};

// Bounds the time of the scope it lives in. Chart drawing must run on the main thread, so the
// work stays on the test's thread and a watchdog thread waits for the scope to end; past the
// limit it reports what hung and ends the process with a failure, rather than letting a pass
// that never ends hold up the suite.
class HangGuard {
public:
    HangGuard(std::chrono::seconds limit, std::string what)
        : m_what(std::move(what))
        , m_watchdog([this, limit] {
            std::unique_lock lock(m_lock);
            if (!m_ended.wait_for(lock, limit, [this] { return m_done; })) {
                std::fprintf(stderr, "FAILED: %s did not end within %lld s\n", m_what.c_str(),
                    static_cast<long long>(limit.count()));
                std::fflush(stderr);
                std::_Exit(1);
            }
        })
    {
    }
    ~HangGuard()
    {
        {
            std::lock_guard lock(m_lock);
            m_done = true;
        }
        m_ended.notify_all();
        m_watchdog.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::string m_what;
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_done { false };
    std::thread m_watchdog;
};

// A seeded walk for randomized tests: the same seed gives the same steps on every machine.
class Walk {
public:
    explicit Walk(uint32_t seed)
        : m_state(seed * 2654435761u + 1)
    {
    }
    uint32_t below(uint32_t bound)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state % bound;
    }
    double within(double lo, double hi) { return lo + (hi - lo) * below(1000001) / 1000000.0; }

private:
    uint32_t m_state;
};

// A count from the environment (how many seeds a randomized test runs), or the fallback; a value
// that is no count fails the test.
inline uint32_t environmentCount(const char* name, uint32_t fallback)
{
    return TestEnvironment::count(name, fallback);
}

// The seeds a chart walk runs: `fixed`; with VX_CHART_SEEDS=n, n seeds from VX_CHART_FIRST_SEED (1
// by default); with only VX_CHART_FIRST_SEED set, as many fresh seeds from there as `fixed` holds
// (CI walks fresh seeds that way).
inline std::vector<uint32_t> chartWalkSeeds(std::vector<uint32_t> fixed)
{
    const uint32_t first = environmentCount("VX_CHART_FIRST_SEED", 0);
    const uint32_t count = environmentCount("VX_CHART_SEEDS", first > 0 ? static_cast<uint32_t>(fixed.size()) : 0);
    if (count == 0)
        return fixed;
    std::vector<uint32_t> seeds;
    for (uint32_t seed = std::max(first, 1u); seeds.size() < count; ++seed)
        seeds.push_back(seed);
    return seeds;
}
