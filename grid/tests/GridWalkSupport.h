#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the grid's random walks share: a watchdog for a step that never returns, the seeds to
// walk, and the size of the window they begin with.

inline constexpr float kViewWidth = 400;
inline constexpr float kViewHeight = 300;

// Ends the process with the seed and step when a step has not returned after `limit`: a grid
// loop that never ends fails the run instead of holding it until the test driver gives up.
class StepWatchdog {
public:
    explicit StepWatchdog(std::chrono::seconds limit)
        : m_thread([this, limit] { watch(limit); })
    {
    }
    ~StepWatchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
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
                std::abort();
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_done { false };
    uint64_t m_generation { 0 };
    uint32_t m_seed { 0 };
    int32_t m_step { 0 };
    std::string m_what;
    std::thread m_thread;
};

// The number in the environment variable `name`, or `fallback` when it is unset or empty.
inline int32_t environmentNumber(const char* name, int32_t fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// The seeds a walk runs: `fixed`, or with the count variable `countName` set to n, n seeds from
// VX_GRID_FIRST_SEED (default 1).
inline std::vector<uint32_t> seedsToWalk(const char* countName, std::vector<uint32_t> fixed)
{
    int32_t count = environmentNumber(countName, 0);
    if (count <= 0)
        return fixed;
    auto first = static_cast<uint32_t>(environmentNumber("VX_GRID_FIRST_SEED", 1));
    std::vector<uint32_t> seeds;
    for (int32_t k = 0; k < count; ++k)
        seeds.push_back(first + static_cast<uint32_t>(k));
    return seeds;
}
