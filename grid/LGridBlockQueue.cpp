/*
 * Holds deferred blocks in order and runs them on the main thread, with one loop serving both ways
 * of running.
 */
#include "grid/LGridBlockQueue.h"

#include "foundation/ThreadChecks.h"
#include "grid/NSMutableArray+Queue.h"

Ref<LGridBlockQueue> LGridBlockQueue::init()
{
    return make<LGridBlockQueue>();
}

void LGridBlockQueue::addBlock(std::function<void()> block)
{
    assertIsMainThread();
    if (block)
        NSMutableArray_Queue::enqueue(m_queue, std::move(block));
}

void LGridBlockQueue::executeQueue()
{
    executeQueueWhile([] { return true; });
}

void LGridBlockQueue::executeQueueWhile(const std::function<bool()>& mayRun)
{
    assertIsMainThread();
    // Keeps the queue alive when a block drops the last reference to its owner.
    auto protectedThis = self<LGridBlockQueue>();
    while (!m_queue.empty() && mayRun()) {
        // The block leaves the queue before it runs, so a nested call cannot run it twice.
        if (auto block = NSMutableArray_Queue::dequeue(m_queue))
            (*block)();
    }
}
