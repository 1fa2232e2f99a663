#include "app/core/KESTSpinLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// Threads that each add to one count under the lock many times lose none of their additions,
// and a lock held elsewhere is not taken by try_lock.
TEST(KESTSpinLock, LetsOneThreadInAtATime)
{
    KESTSpinLock lock;
    volatile long count = 0;
    constexpr int kThreads = 4;
    constexpr int kAdditions = 200000;
    // Every thread starts adding at once, rather than each as it is made.
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < kThreads)
                std::this_thread::yield();
            for (int addition = 0; addition < kAdditions; ++addition) {
                std::lock_guard guard(lock);
                count = count + 1;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(count, long(kThreads) * kAdditions);

    lock.lock();
    bool taken = true;
    std::thread([&] { taken = lock.try_lock(); }).join();
    EXPECT_FALSE(taken);
    lock.unlock();
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}
