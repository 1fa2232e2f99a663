#include "app/core/KESTParkingLock.h"

#include "foundation/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

// Threads of the pool take the lock in turn, many times each, with the holder's work long enough
// that the others find it held and park: one holder at a time, and every holder's writes seen by
// the next (the thread sanitizer checks the second in its build).
TEST(KESTParkingLock, LetsOneHolderInAtATimeAmongManyThreads)
{
    KESTParkingLock lock;
    std::atomic<int> inside { 0 };
    std::atomic<int> overlaps { 0 };
    long counter = 0;
    constexpr size_t kThreads = 8;
    constexpr int kRounds = 20000;
    dispatch_apply(kThreads, dispatch_get_global_queue(0, 0), [&](size_t) {
        for (int round = 0; round < kRounds; ++round) {
            std::lock_guard guard(lock);
            if (inside.fetch_add(1, std::memory_order_relaxed) != 0)
                overlaps.fetch_add(1, std::memory_order_relaxed);
            // A read and a write apart, so that a second holder would lose increments.
            long seen = counter;
            for (int spin = 0; spin < round % 8; ++spin)
                std::atomic_signal_fence(std::memory_order_seq_cst);
            counter = seen + 1;
            inside.fetch_sub(1, std::memory_order_relaxed);
        }
    });
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(counter, long(kThreads) * kRounds);
}

// A lock held refuses a try, whether or not another thread waits for it, and a lock let go by its
// last holder is free again.
TEST(KESTParkingLock, RefusesATryWhileHeldAndIsFreeOnceLetGo)
{
    KESTParkingLock lock;
    EXPECT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
    {
        std::unique_lock guard(lock);
        EXPECT_FALSE(lock.try_lock());
    }
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}
