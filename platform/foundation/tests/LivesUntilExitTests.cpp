#include "foundation/LivesUntilExit.h"

#include "foundation/Dispatch.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSOperationQueue.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The object a holder keeps: counts its destructions.
struct CountsItsDestructions {
    explicit CountsItsDestructions(int& destroyed)
        : destroyed(destroyed)
    {
    }
    ~CountsItsDestructions() { ++destroyed; }
    int& destroyed;
};

// Starts threads that post through each of `posts` in turn without end, waits until each has
// posted through all of them once, and ends the process as a return from main does, while they go
// on posting.
[[noreturn]] void exitWhileThreadsPost(const std::vector<std::function<void()>>& posts)
{
    constexpr int kThreads = 6;
    static std::atomic<int> s_posting { 0 };
    for (int thread = 0; thread < kThreads; ++thread) {
        std::thread([posts, thread] {
            auto postAll = [&] {
                // Each thread starts at another object, so that every object is posted to by some
                // thread whenever the process ends.
                for (size_t at = 0; at < posts.size(); ++at)
                    posts[(at + size_t(thread)) % posts.size()]();
            };
            postAll();
            s_posting.fetch_add(1);
            for (;;)
                postAll();
        }).detach();
    }
    while (s_posting.load() < kThreads)
        std::this_thread::yield();
    std::exit(0);
}

} // namespace

TEST(LivesUntilExit, KeepsItsObjectWhenItGoes)
{
    int destroyed = 0;
    {
        LivesUntilExit<CountsItsDestructions> held(destroyed);
        EXPECT_EQ(&held->destroyed, &destroyed);
        EXPECT_EQ(&(*held).destroyed, &held.get().destroyed);
    }
    EXPECT_EQ(destroyed, 0);
}

// Every process-wide object of the platform that another thread reaches while the process ends,
// posted to by threads of their own while the main thread ends the process: the process ends as it
// was asked to, in each of many rounds.
TEST(LivesUntilExitDeathTest, ThreadsPostingToEachProcessWideObjectWhileTheProcessExitsLeaveItWhole)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<std::function<void()>> posts {
        // The main dispatch queue.
        [] { dispatch_async(dispatch_get_main_queue(), [] {}); },
        // The global dispatch queues.
        [] { dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [] {}); },
        [] { (void)dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0); },
        // The main operation queue.
        [] { (void)NSOperationQueue::mainQueue()->name(); },
        // The main thread and its run loop.
        [] { performSelectorOnMainThread([] {}, false); },
        [] { (void)NSRunLoop::mainRunLoop(); },
        // The notification center.
        [] { (void)NSNotificationCenter::defaultCenter(); },
    };
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EXIT(exitWhileThreadsPost(posts), ::testing::ExitedWithCode(0), "");
    }
}
