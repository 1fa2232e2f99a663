#pragma once

#include <atomic>
#include <cstdint>

// A lock of four bytes whose waiters park (sleep in the kernel until the holder lets go) rather
// than spin: the lock of every map annotation, a live feed making a hundred thousand planes at
// once, where a std::mutex is 40 bytes of each. Takes the place of a std::mutex with
// std::lock_guard and std::unique_lock; not recursive, and a thread must not take it twice. Any
// thread.
//
// The state is 0 free, 1 held, 2 held with a waiter perhaps parked; only a holder that saw a
// waiter wakes one, so an uncontended lock and unlock is one atomic operation each.
class KESTParkingLock {
public:
    KESTParkingLock() = default;
    KESTParkingLock(const KESTParkingLock&) = delete;
    KESTParkingLock& operator=(const KESTParkingLock&) = delete;

    void lock()
    {
        uint32_t expected = kFree;
        if (m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            return;
        lockContended();
    }
    bool try_lock()
    {
        uint32_t expected = kFree;
        return m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock()
    {
        if (m_state.exchange(kFree, std::memory_order_release) == kWaited)
            m_state.notify_one();
    }

private:
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kHeld = 1;
    static constexpr uint32_t kWaited = 2;

    // Marks the lock waited for and parks until it is free; a thread that takes it so leaves it
    // marked, since another waiter may still be parked.
    void lockContended()
    {
        while (m_state.exchange(kWaited, std::memory_order_acquire) != kFree)
            m_state.wait(kWaited, std::memory_order_relaxed);
    }

    std::atomic<uint32_t> m_state { kFree };
};

static_assert(sizeof(KESTParkingLock) == 4);
