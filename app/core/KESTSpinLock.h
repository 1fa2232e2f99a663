#pragma once

#include <atomic>
#include <thread>

// A lock of one byte for sections of a few dozen instructions, as a plane's fields are copied
// under: taking and releasing it is one atomic exchange and one store, where a mutex makes two
// calls with an atomic operation each, and the live feed takes a plane's lock for every plane
// of every answer. A waiter spins a little, then yields its thread until the holder is done.
class KESTSpinLock {
public:
    void lock()
    {
        int spins = 0;
        while (m_held.exchange(true, std::memory_order_acquire)) {
            // Spins on a plain read (which keeps the line shared) until the holder lets go.
            while (m_held.load(std::memory_order_relaxed)) {
                if (spins < kSpins) {
                    ++spins;
                    pause();
                } else {
                    std::this_thread::yield();
                }
            }
        }
    }
    bool try_lock()
    {
        return !m_held.load(std::memory_order_relaxed) && !m_held.exchange(true, std::memory_order_acquire);
    }
    void unlock() { m_held.store(false, std::memory_order_release); }

private:
    static void pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    static constexpr int kSpins = 64;
    std::atomic<bool> m_held { false };
};
