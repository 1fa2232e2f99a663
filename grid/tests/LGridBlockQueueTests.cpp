/*
 * Exercises a first-in, first-out queue of callbacks, through full runs, runs guarded by a
 * predicate and destruction with blocks still waiting, and then the list helpers that enqueue and
 * dequeue on a plain deque. Blocks leave the queue as they run, so a block may add others or end
 * the run without anything running twice.
 */
#include "grid/LGridBlockQueue.h"

#include "grid/NSMutableArray+Queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(LGridBlockQueue, RunsBlocksOnceInOrderIncludingThoseQueuedWhileRunning)
{
    auto queue = LGridBlockQueue::init();
    std::vector<std::string> ran;
    queue->addBlock([&] {
        ran.push_back("first");
        queue->addBlock([&] { ran.push_back("queued by first"); });
    });
    queue->addBlock(nullptr);
    queue->addBlock([&] { ran.push_back("second"); });
    // The null block was not stored, so three calls to addBlock leave two entries.
    EXPECT_EQ(queue->count(), 2u);
    queue->executeQueue();
    // The nested block joins the tail while "first" runs, behind "second" which already waits, yet
    // the same run still reaches it.
    const std::vector<std::string> expected { "first", "second", "queued by first" };
    EXPECT_EQ(ran, expected);
    EXPECT_EQ(queue->count(), 0u);
    queue->executeQueue();
    EXPECT_EQ(ran.size(), 3u);
}

// A run that may stop (the grid's, once a block makes another reload wait) leaves the blocks it
// did not run, in order, for the next run; the block that stopped it has run once.
TEST(LGridBlockQueue, ARunThatMayNoLongerGoOnLeavesTheRestForTheNext)
{
    auto queue = LGridBlockQueue::init();
    std::vector<std::string> ran;
    bool mayRun = true;
    queue->addBlock([&] {
        ran.push_back("first");
        mayRun = false;
    });
    queue->addBlock([&] { ran.push_back("second"); });
    queue->addBlock([&] { ran.push_back("third"); });
    queue->executeQueueWhile([&] { return mayRun; });
    EXPECT_EQ(ran, (std::vector<std::string> { "first" }));
    EXPECT_EQ(queue->count(), 2u);
    // The predicate is asked before the first block too, so a run that starts with false takes
    // nothing.
    queue->executeQueueWhile([&] { return mayRun; });
    EXPECT_EQ(ran.size(), 1u) << "nothing runs while it may not";
    mayRun = true;
    queue->executeQueueWhile([&] { return mayRun; });
    EXPECT_EQ(ran, (std::vector<std::string> { "first", "second", "third" }));
    EXPECT_EQ(queue->count(), 0u);
}

TEST(LGridBlockQueue, DiscardsBlocksThatNeverRan)
{
    auto kept = std::make_shared<int>(0);
    std::weak_ptr<int> watch = kept;
    {
        auto queue = LGridBlockQueue::init();
        queue->addBlock([kept] { ++*kept; });
        // From here the block's captured copy is the only owner, so the weak pointer expires
        // exactly when the queue destroys the block.
        kept.reset();
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

TEST(LGridBlockQueue, ListsDequeueOldestFirst)
{
    std::deque<int> list;
    // An empty list gives an empty result rather than failing.
    EXPECT_FALSE(NSMutableArray_Queue::dequeue(list));
    NSMutableArray_Queue::enqueue(list, 1);
    NSMutableArray_Queue::enqueue(list, 2);
    EXPECT_EQ(NSMutableArray_Queue::dequeue(list), 1);
    EXPECT_EQ(NSMutableArray_Queue::dequeue(list), 2);
    EXPECT_TRUE(list.empty());
}
