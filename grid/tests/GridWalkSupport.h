#pragma once

#include "foundation/NSException.h"
#include "testing/TestEnvironment.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <unistd.h>
#include <vector>

// What the grid's random walks share: a watchdog for a step that never returns or crashes, the
// text of an exception a step threw, the seeds to walk, and the size of the window they begin
// with.

inline constexpr float kViewWidth = 400;
inline constexpr float kViewHeight = 300;

// Ends the process with the seed and step when a step has not returned after `limit`: a grid
// loop that never ends fails the run instead of holding it until the test driver gives up. A
// step that crashes (a bad access, an abort) names its seed and step too, before the signal goes
// on to the handler that was there before. Main thread only, one at a time.
class StepWatchdog {
public:
    explicit StepWatchdog(std::chrono::seconds limit)
        : m_thread([this, limit] { watch(limit); })
    {
        struct sigaction action { };
        action.sa_handler = crashed;
        sigemptyset(&action.sa_mask);
        for (size_t k = 0; k < kSignals.size(); ++k)
            sigaction(kSignals[k], &action, &s_previous[k]);
    }
    ~StepWatchdog()
    {
        restoreSignals();
        s_line.store(-1);
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    StepWatchdog(const StepWatchdog&) = delete;
    StepWatchdog& operator=(const StepWatchdog&) = delete;

    void enter(uint32_t seed, int32_t step, const std::string& what)
    {
        {
            std::lock_guard lock(m_mutex);
            m_seed = seed;
            m_step = step;
            m_what = what;
            ++m_generation;
        }
        m_changed.notify_all();
        // The crash handler writes the line made here: it may neither allocate nor format. Two
        // buffers, so that it never reads one half written.
        int next = s_line.load() == 0 ? 1 : 0;
        std::snprintf(s_lines[next], sizeof s_lines[next], "A grid step crashed: seed %u, step %d: %s\n", seed, step,
            what.c_str());
        s_line.store(next);
    }

    // What the step last entered said it was doing.
    std::string description()
    {
        std::lock_guard lock(m_mutex);
        return m_what;
    }

private:
    void watch(std::chrono::seconds limit)
    {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            uint64_t generation = m_generation;
            if (!m_changed.wait_for(lock, limit, [&] { return m_done || m_generation != generation; })) {
                std::fprintf(
                    stderr, "A grid step did not return: seed %u, step %d: %s\n", m_seed, m_step, m_what.c_str());
                // The abort is the watchdog's, not a crash of the step.
                restoreSignals();
                std::abort();
            }
        }
    }

    // Signal handler: writes the prepared line, puts the previous handler back and sends the
    // signal again, which that handler (or the default action) takes once this one returns.
    static void crashed(int signal)
    {
        int line = s_line.load();
        if (line >= 0) {
            ssize_t written = write(STDERR_FILENO, s_lines[line], std::strlen(s_lines[line]));
            (void)written;
        }
        restoreSignals();
        raise(signal);
    }
    static void restoreSignals()
    {
        for (size_t k = 0; k < kSignals.size(); ++k)
            sigaction(kSignals[k], &s_previous[k], nullptr);
    }

    static constexpr std::array<int, 5> kSignals { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
    static inline struct sigaction s_previous[kSignals.size()] {};
    static inline char s_lines[2][512] {};
    static inline std::atomic<int> s_line { -1 };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done { false };
    uint64_t m_generation { 0 };
    uint32_t m_seed { 0 };
    int32_t m_step { 0 };
    std::string m_what;
    std::thread m_thread;
};

// What the exception being handled says, for a failure that names the seed and step: an
// NSException's name and reason, another exception's type and message. Call inside a catch.
inline std::string currentExceptionText()
{
    try {
        throw;
    } catch (const NSException& e) {
        return e.name() + ": " + e.reason();
    } catch (const std::exception& e) {
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> name(
            abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
        return std::string(status == 0 && name ? name.get() : typeid(e).name()) + ": " + e.what();
    } catch (...) {
        return "an exception of a type not derived from std::exception";
    }
}

// The number in the environment variable `name`, or `fallback` when it is unset or empty; a
// value that is no whole number fails the test.
inline int32_t environmentNumber(const char* name, int32_t fallback)
{
    uint32_t value = TestEnvironment::count(name, static_cast<uint32_t>(std::max(fallback, 0)));
    return value > uint32_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
}

// The seeds a walk runs: `fixed`; with the count variable `countName` set to n, n seeds from
// VX_GRID_FIRST_SEED (default 1); with only VX_GRID_FIRST_SEED set, as many fresh seeds from there
// as `fixed` holds (CI walks fresh seeds that way).
inline std::vector<uint32_t> seedsToWalk(const char* countName, std::vector<uint32_t> fixed)
{
    const bool firstSet = environmentNumber("VX_GRID_FIRST_SEED", 0) > 0;
    int32_t count = environmentNumber(countName, firstSet ? static_cast<int32_t>(fixed.size()) : 0);
    if (count <= 0)
        return fixed;
    auto first = static_cast<uint32_t>(environmentNumber("VX_GRID_FIRST_SEED", 1));
    std::vector<uint32_t> seeds;
    for (int32_t k = 0; k < count; ++k)
        seeds.push_back(first + static_cast<uint32_t>(k));
    return seeds;
}
