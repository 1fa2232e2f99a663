/*
 * Keeps counts of queued, active and parked work and a generation number under one mutex. Changes
 * go through update(), which bumps the generation and wakes the threads in waitForChange(). A
 * waiter reads generation() before it tests isQuiet() and then waits on that number, so a change
 * in between is not missed.
 */
#include "foundation/DispatchWork.h"

#include "foundation/LivesUntilExit.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// The activity lock is a leaf: nothing else is locked while it is held.
// Never destroyed: detached threads may still report at exit.
LivesUntilExit<std::mutex> s_lock;
LivesUntilExit<std::condition_variable> s_changed;
uint64_t s_generation = 1;
int64_t s_active = 0;
int64_t s_parked = 0;
int64_t s_queued = 0;

thread_local bool t_tracked = false;
std::atomic<void (*)()> s_parkObserver { nullptr };

// f runs with the non-recursive lock held, so it must not call functions here that lock.
template <typename F> void update(F&& f)
{
    {
        std::lock_guard lock(*s_lock);
        f();
        ++s_generation;
    }
    s_changed->notify_all();
}

} // namespace

namespace DispatchWork {

TrackedScope::TrackedScope()
    : m_wasTracked(t_tracked)
{
    t_tracked = true;
    update([] { ++s_active; });
}

TrackedScope::~TrackedScope()
{
    // Restoring the saved flag keeps the thread tracked when only an inner scope ends.
    t_tracked = m_wasTracked;
    update([] { --s_active; });
}

bool isCurrentThreadTracked()
{
    return t_tracked;
}

void queuedJobAdded()
{
    update([] { ++s_queued; });
}

void queuedJobTaken()
{
    update([] { --s_queued; });
}

void threadParked()
{
    update([] { ++s_parked; });
    // The lock is released by now, so the observer may call parkedCount().
    if (auto observer = s_parkObserver.load())
        observer();
}

void setParkObserver(void (*observer)())
{
    s_parkObserver = observer;
}

int64_t parkedCount()
{
    std::lock_guard lock(*s_lock);
    return s_parked;
}

void threadUnparked()
{
    update([] { --s_parked; });
}

bool isQuiet()
{
    std::lock_guard lock(*s_lock);
    // With 2 active and 2 parked, one queued job still makes this false.
    return s_queued == 0 && s_active == s_parked;
}

std::string describe()
{
    std::lock_guard lock(*s_lock);
    return "queued " + std::to_string(s_queued) + ", active " + std::to_string(s_active) + ", parked "
        + std::to_string(s_parked);
}

uint64_t generation()
{
    std::lock_guard lock(*s_lock);
    return s_generation;
}

void changed()
{
    update([] {});
}

bool waitForChange(uint64_t seen, double realSeconds)
{
    std::unique_lock lock(*s_lock);
    // Returns true at once if the generation already differs from seen.
    return s_changed->wait_for(lock, std::chrono::duration<double>(realSeconds), [&] { return s_generation != seen; });
}

} // namespace DispatchWork
