/*
 * Holds operations in the order they were added and starts the ready ones within a concurrency
 * limit. Adding an operation, a readiness change, a finish, a new limit or a resume calls
 * schedulePump(), which runs pump() on a serial scheduler; pump() picks entries and launch() sends
 * them to the main queue or the global pool. The operation reports back through the observer given
 * to attachToQueue(), and operationChanged() removes it when it finishes and schedules the next
 * pass. m_lock guards the entries, the running count and the settings, and is not held while
 * operations are called.
 */
#include "foundation/NSOperationQueue.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/DispatchWork.h"
#include "foundation/LivesUntilExit.h"
#include "foundation/NSBlockOperation.h"
#include "foundation/NSException.h"
#include "foundation/NSOperation.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"

#include <algorithm>

namespace {

// Weak, so a thread's record of its current queue does not keep that queue alive.
thread_local Weak<NSOperationQueue> t_currentQueueRef;

// Marks a queue as current for one call and puts the previous one back afterwards. The restore
// matters when runs nest, as when an operation on the main thread runs the run loop and another
// operation starts inside it.
struct CurrentQueueScope {
    explicit CurrentQueueScope(const Ref<NSOperationQueue>& queue)
        : m_previous(t_currentQueueRef)
    {
        t_currentQueueRef = queue;
    }
    ~CurrentQueueScope() { t_currentQueueRef = m_previous; }
    Weak<NSOperationQueue> m_previous;
};

} // namespace

NSOperationQueue::NSOperationQueue(Passkey key, bool isMain)
    : NSObject(key)
    , m_isMain(isMain)
    , m_scheduler(dispatch_queue_create("NSOperationQueue scheduler", DISPATCH_QUEUE_SERIAL))
    , m_maxConcurrent(isMain ? 1 : NSOperationQueueDefaultMaxConcurrentOperationCount)
{
    if (isMain)
        m_name = "NSOperationQueue Main Queue";
}

Ref<NSOperationQueue> NSOperationQueue::init()
{
    return make<NSOperationQueue>(false);
}

Ref<NSOperationQueue> NSOperationQueue::mainQueue()
{
    // A function-local static, so the first call builds the queue, even with several threads
    // calling at once, and later calls share it.
    static LivesUntilExit<Ref<NSOperationQueue>> s_main(make<NSOperationQueue>(true));
    return *s_main;
}

Ref<NSOperationQueue> NSOperationQueue::currentQueue()
{
    if (auto queue = t_currentQueueRef.lock())
        return queue;
    return NSThread::isMainThread() ? mainQueue() : nullptr;
}

void NSOperationQueue::addOperation(const Ref<NSOperation>& operation)
{
    if (!operation)
        NSException::raise(NSInvalidArgumentException, "*** -[NSOperationQueue addOperation:]: operation is nil");
    if (operation->isFinished())
        NSException::raise(NSInvalidArgumentException,
            "*** -[NSOperationQueue addOperation:]: operation is finished and cannot be enqueued");
    if (operation->isExecuting())
        NSException::raise(NSInvalidArgumentException,
            "*** -[NSOperationQueue addOperation:]: operation is executing and cannot be enqueued");
    // The queue owns the operation and the operation owns this callback, so a strong reference
    // here would form a cycle. Once the queue is gone, the callback does nothing.
    Weak<NSOperationQueue> weakQueue = self<NSOperationQueue>();
    bool attached = operation->attachToQueue([weakQueue](const Ref<NSOperation>& op, const std::string& key) {
        if (auto queue = weakQueue.lock())
            queue->operationChanged(op, key);
    });
    if (!attached)
        NSException::raise(NSInvalidArgumentException,
            "*** -[NSOperationQueue addOperation:]: operation is already enqueued on a queue");
    willChangeValueForKey("operationCount");
    {
        std::lock_guard guard(m_lock);
        m_entries.push_back({ operation, false });
    }
    didChangeValueForKey("operationCount");
    schedulePump();
}

void NSOperationQueue::addOperationsWaitUntilFinished(const std::vector<Ref<NSOperation>>& operations, bool wait)
{
    // All are added before the first wait, so an operation may depend on one later in the list. If
    // one raises, those before it stay enqueued.
    for (auto& operation : operations)
        addOperation(operation);
    if (!wait)
        return;
    // A wait ends before the operation's queue observer is called, so operationCount() may still
    // include the last one for a moment after this returns.
    for (auto& operation : operations)
        operation->waitUntilFinished();
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block)
{
    addOperation(NSBlockOperation::blockOperationWithBlock(std::move(block)));
}

void NSOperationQueue::schedulePump()
{
    // A true old value means a pass is scheduled that has not yet cleared the flag. It will read
    // the entries after clearing it, so it also sees this change and one pass serves many calls.
    if (m_pumpScheduled.exchange(true))
        return;
    // The pass keeps the queue alive, so operations already added are not lost with it.
    dispatch_async(m_scheduler, [queue = self<NSOperationQueue>()] {
        queue->m_pumpScheduled = false; // changes from here on schedule another pass
        queue->pump();
    });
}

void NSOperationQueue::pump()
{
    // The strong references keep the candidates alive if their entries are removed while the lock
    // is released.
    std::vector<Ref<NSOperation>> candidates;
    {
        std::lock_guard guard(m_lock);
        if (m_suspended)
            return;
        for (auto& entry : m_entries) {
            if (!entry.started)
                candidates.push_back(entry.operation);
        }
    }
    for (auto& operation : candidates) {
        // Readiness is asked without the queue's lock: a subclass answers under its own lock.
        if (!operation->isReady())
            continue;
        {
            std::lock_guard guard(m_lock);
            // Asked again because the queue may have been suspended while readiness was checked
            // without the lock.
            if (m_suspended)
                return;
            // With a limit of 2 and two running, 2 >= 2 ends the pass, and the next finish
            // schedules another. A limit of 0 starts nothing, and -1 skips the test.
            if (m_maxConcurrent >= 0 && m_running >= m_maxConcurrent)
                return;
            // The entry is looked up again because the operation may have finished and left the
            // queue since the candidates were copied.
            auto it
                = std::find_if(m_entries.begin(), m_entries.end(), [&](auto& e) { return e.operation == operation; });
            if (it == m_entries.end() || it->started)
                continue;
            // Claimed and counted before launching, so later candidates in this pass see the slot
            // as taken. It is given back when isFinished is reported, not when start() returns, so
            // an asynchronous operation holds it throughout.
            it->started = true;
            ++m_running;
        }
        launch(operation);
    }
}

void NSOperationQueue::launch(const Ref<NSOperation>& operation)
{
    auto queue = self<NSOperationQueue>();
    // The captured references keep the queue and the operation alive through start(). The queue is
    // current only during that call, not for work an asynchronous operation continues afterwards.
    auto run = [queue, operation] {
        CurrentQueueScope scope(queue);
        operation->start();
    };
    if (m_isMain)
        dispatch_async(dispatch_get_main_queue(), std::move(run));
    else
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), std::move(run));
}

void NSOperationQueue::operationChanged(const Ref<NSOperation>& operation, const std::string& key)
{
    if (key == "isFinished" && operation->isFinished()) {
        bool removed = false;
        {
            std::lock_guard guard(m_lock);
            auto it
                = std::find_if(m_entries.begin(), m_entries.end(), [&](auto& e) { return e.operation == operation; });
            if (it != m_entries.end()) {
                // An operation can finish without this queue having launched it, for instance when
                // its start() was called directly. It never took a slot, so none is given back.
                if (it->started)
                    --m_running;
                m_entries.erase(it);
                removed = true;
                if (m_entries.empty())
                    Clock::wake(m_emptied);
            }
        }
        // A repeated finish report finds no entry, and so announces no change of count.
        if (removed) {
            willChangeValueForKey("operationCount");
            didChangeValueForKey("operationCount");
        }
        schedulePump();
    } else if (key == "isReady") {
        schedulePump();
    }
}

std::vector<Ref<NSOperation>> NSOperationQueue::operations() const
{
    std::lock_guard guard(m_lock);
    std::vector<Ref<NSOperation>> result;
    for (auto& entry : m_entries)
        result.push_back(entry.operation);
    return result;
}

NSUInteger NSOperationQueue::operationCount() const
{
    std::lock_guard guard(m_lock);
    return static_cast<NSUInteger>(m_entries.size());
}

NSInteger NSOperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard guard(m_lock);
    return m_maxConcurrent;
}

void NSOperationQueue::setMaxConcurrentOperationCount(NSInteger count)
{
    {
        std::lock_guard guard(m_lock);
        if (m_isMain)
            return; // the main queue always runs one operation at a time
        // Any negative count is stored as -1. Lowering the limit does not stop running operations;
        // new ones wait until the count falls below it.
        m_maxConcurrent = count < 0 ? NSOperationQueueDefaultMaxConcurrentOperationCount : count;
    }
    schedulePump();
}

bool NSOperationQueue::isSuspended() const
{
    std::lock_guard guard(m_lock);
    return m_suspended;
}

void NSOperationQueue::setSuspended(bool suspended)
{
    {
        std::lock_guard guard(m_lock);
        // Suspending only holds back new starts; operations already launched carry on.
        m_suspended = suspended;
    }
    if (!suspended)
        schedulePump();
}

std::string NSOperationQueue::name() const
{
    std::lock_guard guard(m_lock);
    return m_name;
}

void NSOperationQueue::setName(const std::string& name)
{
    std::lock_guard guard(m_lock);
    m_name = name;
}

void NSOperationQueue::cancelAllOperations()
{
    // Goes through a copy without holding m_lock, since a cancel that leads to a finish comes back
    // through operationChanged(), which takes it. Cancelled operations stay in the queue until
    // they report finishing, so a suspended queue keeps those it has not started.
    for (auto& operation : operations())
        operation->cancel();
}

void NSOperationQueue::waitUntilAllOperationsAreFinished()
{
    // The main queue's operations run on this very thread, so blocking here would keep them from
    // ever finishing.
    if (m_isMain && NSThread::isMainThread()) {
        auto loop = NSRunLoop::mainRunLoop();
        for (;;) {
            // Read before the count, so that a change arriving between the check and the wait can
            // be told from what was already seen.
            uint64_t seen = DispatchWork::generation();
            if (operationCount() == 0)
                return;
            if (!loop->runPass(NSDefaultRunLoopMode))
                DispatchWork::waitForChange(seen, 1.0);
        }
    }
    std::unique_lock guard(m_lock);
    Clock::waitUntil(guard, m_emptied, Clock::distantFuture, [&] { return m_entries.empty(); });
}

VX_REGISTER_CLASS(NSOperationQueue);
