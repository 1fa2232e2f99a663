/*
 * Runs blocks on serial, concurrent, global and main queues, along with delayed blocks, groups,
 * semaphores and run-once predicates. An asynchronous block for any queue but the main one waits
 * in that queue until pump() lets it start, then goes to a shared worker pool; finishItem()
 * updates the queue's counts afterwards and pumps again. A synchronous caller runs its own block
 * on its own thread once the queue allows it, except on the main queue, whose blocks sit in
 * separate storage until runPendingBlocks() takes them. Timed waits go through Clock and so follow
 * the installed time source.
 */
#include "foundation/Dispatch.h"

#include "foundation/AlternateSignalStack.h"
#include "foundation/Clock.h"
#include "foundation/DispatchWork.h"
#include "foundation/LivesUntilExit.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSThread.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace {

[[noreturn]] void fatal(const std::string& message)
{
    std::fprintf(stderr, "dispatch: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace

// Named rather than anonymous: a queue's items hold them.
namespace DispatchInternal {

// A dispatch_sync caller waiting for its turn on a queue.
struct SyncTicket {
    std::mutex lock;
    std::condition_variable cv;
    // Set by pump() when a serial or concurrent queue gives the caller its turn; the caller then
    // runs the block itself.
    bool granted = false;
    // Set once a main queue block has run, which is what a dispatch_sync caller on that queue
    // waits for.
    bool done = false;
};

} // namespace DispatchInternal

// The waiting items of a queue and the counts that decide what may start. `lock` guards every
// field below it; the const fields above it need no lock. For the main queue `items` stays empty,
// because its blocks go to MainQueue.
struct DispatchQueue {
    enum class Kind { Main, Global, Serial, Concurrent };

    struct Item {
        // Null for a dispatch_sync item on a serial or concurrent queue, whose caller keeps the
        // block.
        dispatch_block_t block;
        bool barrier = false;
        std::shared_ptr<DispatchInternal::SyncTicket> ticket; // set for dispatch_sync
    };

    DispatchQueue(std::string label, Kind kind, int band)
        : label(std::move(label))
        , kind(kind)
        , band(band)
    {
    }

    ~DispatchQueue()
    {
        // Contexts still set go to their destructors here. No lock is needed, as no owner of the
        // queue is left.
        for (auto& [key, entry] : specific) {
            if (entry.second)
                entry.second(entry.first);
        }
    }

    const std::string label;
    const Kind kind;
    const int band; // pool priority band, 0 = high

    std::mutex lock;
    std::deque<Item> items;
    // Items started and not yet finished. This includes jobs still waiting for a pool worker and
    // dispatch_sync callers that have been granted their turn.
    int running = 0;
    // While this is set, pump() starts nothing more.
    bool exclusiveRunning = false;
    std::map<const void*, std::pair<void*, void (*)(void*)>> specific;
};

namespace {

// The queues whose blocks this thread is inside, innermost last. It is a stack because a block may
// dispatch_sync onto another queue.
thread_local std::vector<DispatchQueue*> t_queueStack;

struct CurrentQueueScope {
    explicit CurrentQueueScope(DispatchQueue* queue) { t_queueStack.push_back(queue); }
    ~CurrentQueueScope() { t_queueStack.pop_back(); }
};

// The worker pool: four priority bands, a fixed number of threads started on demand.
class Pool {
public:
    struct Job {
        // Keeps the queue alive until its block has finished, even if everyone else has let go of
        // it.
        Ref<DispatchQueue> queue;
        DispatchQueue::Item item;
        // Settled by pump() and handed back to finishItem(), so that only a job that set
        // exclusiveRunning clears it.
        bool exclusive;
    };

    static Pool& shared()
    {
        static LivesUntilExit<Pool> s_pool;
        return *s_pool;
    }

    void submit(Job job)
    {
        // Counted before a worker can see the job, so the matching queuedJobTaken() cannot come
        // first.
        DispatchWork::queuedJobAdded();
        bool spawn = false;
        {
            std::lock_guard guard(m_lock);
            m_bands[job.queue->band].push_back(std::move(job));
            spawn = shouldSpawnLocked();
        }
        // A new worker looks through the bands before it ever waits, so it needs no signal. If
        // nobody is idle and no thread may be added, a busy worker finds the job when it comes
        // back for more.
        if (spawn)
            std::thread([this] {
                AlternateSignalStack signalStack;
                work();
            }).detach();
        else
            m_available.notify_one();
    }

    // A tracked thread parked: when it was the last worker able to take queued jobs, add one.
    void threadParked()
    {
        bool spawn;
        {
            std::lock_guard guard(m_lock);
            bool queued = std::any_of(m_bands.begin(), m_bands.end(), [](auto& b) { return !b.empty(); });
            spawn = queued && shouldSpawnLocked();
        }
        if (spawn)
            std::thread([this] {
                AlternateSignalStack signalStack;
                work();
            }).detach();
    }

private:
    friend class LivesUntilExit<Pool>;
    Pool()
        : m_maxThreads(std::max(8u, 2 * std::thread::hardware_concurrency()))
    {
        DispatchWork::setParkObserver([] { Pool::shared().threadParked(); });
    }

    // Up to m_maxThreads workers run jobs; beyond that a worker is added only while others are
    // parked in waits (they may be waiting for the very job that is queued), up to a hard cap.
    bool shouldSpawnLocked()
    {
        if (m_idle > 0 || m_threads >= s_hardCap)
            return false;
        if (m_threads < m_maxThreads || DispatchWork::parkedCount() > 0) {
            // Counted under the lock, before the thread exists, so that concurrent submitters
            // cannot overshoot the limit. The count never goes down, because work() does not
            // return.
            ++m_threads;
            return true;
        }
        return false;
    }

    static constexpr unsigned s_hardCap = 128;

    void work();

    // Guards the bands and both thread counts.
    std::mutex m_lock;
    std::condition_variable m_available;
    std::array<std::deque<Job>, 4> m_bands;
    unsigned m_threads = 0;
    unsigned m_idle = 0;
    const unsigned m_maxThreads;
};

void finishItem(const Ref<DispatchQueue>& queue, bool exclusive);

void runJob(Pool::Job& job)
{
    {
        // The block's captures are destroyed inside this scope, so a destructor that asks for the
        // current queue still gets this one.
        CurrentQueueScope scope(job.queue.get());
        job.item.block();
        job.item.block = nullptr; // release captures before the queue moves on
    }
    finishItem(job.queue, job.exclusive);
}

void Pool::work()
{
    pthread_setname_np(pthread_self(), "dispatch-worker");
    std::unique_lock guard(m_lock);
    for (;;) {
        // Takes the first band that has a job, and the oldest job in it. Lower bands therefore
        // wait for as long as a higher one has something queued.
        auto band = std::find_if(m_bands.begin(), m_bands.end(), [](auto& b) { return !b.empty(); });
        if (band == m_bands.end()) {
            ++m_idle;
            // No predicate is needed: any wakeup, spurious or not, just leads to another look at
            // the bands.
            m_available.wait(guard);
            --m_idle;
            continue;
        }
        Job job = std::move(band->front());
        band->pop_front();
        guard.unlock();
        {
            // The tracked scope opens before the job stops counting as queued, so it is accounted
            // for without a gap.
            DispatchWork::TrackedScope tracked;
            DispatchWork::queuedJobTaken();
            runJob(job);
            // This may be the last reference, and dropping it then runs the queue's context
            // destructors. It must happen with m_lock released, since such a destructor may submit
            // work.
            job.queue = nullptr;
        }
        guard.lock();
    }
}

// Starts what the queue allows to start. Called with queue.lock held.
void pump(const Ref<DispatchQueue>& queue)
{
    auto& q = *queue;
    // On a concurrent queue holding A, B, barrier C and D, A and B start together, C waits until
    // `running` is back to 0, and D waits until C has finished.
    while (!q.items.empty() && !q.exclusiveRunning) {
        auto& front = q.items.front();
        // Barriers count only on concurrent queues; a global queue treats a barrier item like any
        // other.
        bool exclusive
            = q.kind == DispatchQueue::Kind::Serial || (front.barrier && q.kind == DispatchQueue::Kind::Concurrent);
        // Stopping here, rather than looking further, keeps later items from overtaking this one.
        // The finishItem() that brings `running` to 0 pumps again.
        if (exclusive && q.running > 0)
            return;
        if (exclusive)
            q.exclusiveRunning = true;
        ++q.running;
        // Moved out first, because `front` refers into the deque and dangles after the pop.
        DispatchQueue::Item item = std::move(front);
        q.items.pop_front();
        if (item.ticket) {
            // The flag changes under the ticket's lock, so the waiter cannot test it, miss the
            // wake and then sleep.
            std::lock_guard ticketGuard(item.ticket->lock);
            item.ticket->granted = true;
            Clock::wake(item.ticket->cv);
        } else {
            Pool::shared().submit({ queue, std::move(item), exclusive });
        }
    }
}

// Balances one start made by pump(), on the worker or the dispatch_sync caller's thread, and then
// starts whatever that start was holding back.
void finishItem(const Ref<DispatchQueue>& queue, bool exclusive)
{
    std::lock_guard guard(queue->lock);
    --queue->running;
    if (exclusive)
        queue->exclusiveRunning = false;
    pump(queue);
}

// Main queue storage: blocks run by the main run loop.
struct MainQueue {
    std::mutex lock;
    std::deque<DispatchQueue::Item> items;
};

MainQueue& mainQueueStorage()
{
    static LivesUntilExit<MainQueue> s_main;
    return *s_main;
}

Ref<DispatchQueue> mainQueue()
{
    static LivesUntilExit<Ref<DispatchQueue>> s_queue(
        std::make_shared<DispatchQueue>("main-queue", DispatchQueue::Kind::Main, 1));
    return *s_queue;
}

// The index of each queue equals its pool band.
std::array<Ref<DispatchQueue>, 4>& globalQueues()
{
    static LivesUntilExit<std::array<Ref<DispatchQueue>, 4>> s_queues(std::array<Ref<DispatchQueue>, 4> {
        std::make_shared<DispatchQueue>("global-queue.high-priority", DispatchQueue::Kind::Global, 0),
        std::make_shared<DispatchQueue>("global-queue.default-priority", DispatchQueue::Kind::Global, 1),
        std::make_shared<DispatchQueue>("global-queue.low-priority", DispatchQueue::Kind::Global, 2),
        std::make_shared<DispatchQueue>("global-queue.background-priority", DispatchQueue::Kind::Global, 3),
    });
    return *s_queues;
}

// Queues are referenced by raw pointer from running blocks' stacks; this finds the owner again.
LivesUntilExit<std::mutex> s_liveLock;
std::map<DispatchQueue*, std::weak_ptr<DispatchQueue>>& liveQueues()
{
    static LivesUntilExit<std::map<DispatchQueue*, std::weak_ptr<DispatchQueue>>> s_live;
    return *s_live;
}

Ref<DispatchQueue> retainQueue(DispatchQueue& queue)
{
    std::lock_guard guard(*s_liveLock);
    auto it = liveQueues().find(&queue);
    // lock() gives null when the last owner has already gone but the deleter has not yet removed
    // the entry.
    return it == liveQueues().end() ? nullptr : it->second.lock();
}

Ref<DispatchQueue> makeQueue(std::string label, DispatchQueue::Kind kind, int band)
{
    auto* raw = new DispatchQueue(std::move(label), kind, band);
    // The entry is erased before the memory is freed, so a new queue at the same address cannot
    // have its own entry erased by this deleter.
    Ref<DispatchQueue> queue(raw, [](DispatchQueue* q) {
        {
            std::lock_guard guard(*s_liveLock);
            liveQueues().erase(q);
        }
        // Runs with s_liveLock released, because context destructors may ask for the current
        // queue, which takes that lock.
        delete q;
    });
    std::lock_guard guard(*s_liveLock);
    liveQueues()[raw] = queue;
    return queue;
}

// The main and global queues are not built by makeQueue(), so they are entered here for
// retainQueue() to find them.
void registerStatic(const Ref<DispatchQueue>& queue)
{
    std::lock_guard guard(*s_liveLock);
    liveQueues()[queue.get()] = queue;
}

void postToMain(DispatchQueue::Item item)
{
    auto& main = mainQueueStorage();
    {
        std::lock_guard guard(main.lock);
        main.items.push_back(std::move(item));
    }
    // The item must already be stored when the run loop wakes, or the loop could find nothing and
    // sleep again.
    DispatchWork::changed();
    NSRunLoop::mainRunLoop()->wakeUp();
}

void enqueue(const dispatch_queue_t& queue, dispatch_block_t block, bool barrier)
{
    if (!queue || !block)
        return;
    if (queue->kind == DispatchQueue::Kind::Main)
        return postToMain({ std::move(block), false, nullptr });
    // Pumping under the same lock as the push means the block may already be running when this
    // returns.
    std::lock_guard guard(queue->lock);
    queue->items.push_back({ std::move(block), barrier, nullptr });
    pump(queue);
}

bool isRunning(DispatchQueue* queue)
{
    // Searches the whole stack, not just the top, so a nested chain such as A, then B, then A
    // again is caught.
    return std::find(t_queueStack.begin(), t_queueStack.end(), queue) != t_queueStack.end();
}

void syncOn(const dispatch_queue_t& queue, dispatch_block_t block, bool barrier)
{
    if (!queue || !block)
        return;
    if (queue->kind == DispatchQueue::Kind::Main) {
        if (NSThread::isMainThread())
            fatal("dispatch_sync onto the main queue from the main thread can never run");
        // Shared between both threads, so the ticket outlives whichever side lets go of it last.
        auto ticket = std::make_shared<DispatchInternal::SyncTicket>();
        postToMain({ std::move(block), false, ticket });
        std::unique_lock guard(ticket->lock);
        Clock::waitUntil(guard, ticket->cv, Clock::distantFuture, [&] { return ticket->done; });
        return;
    }
    // Must match the rule in pump(), because this value tells finishItem() whether to clear
    // exclusiveRunning.
    bool exclusive
        = queue->kind == DispatchQueue::Kind::Serial || (barrier && queue->kind == DispatchQueue::Kind::Concurrent);
    if (exclusive && isRunning(queue.get()))
        fatal("dispatch_sync onto queue \"" + queue->label + "\" from a block it is running can never run");
    // Global queues impose no order, so the block runs at once on this thread without being
    // counted in `running`.
    if (queue->kind == DispatchQueue::Kind::Global) {
        CurrentQueueScope scope(queue.get());
        block();
        return;
    }
    auto ticket = std::make_shared<DispatchInternal::SyncTicket>();
    {
        std::lock_guard guard(queue->lock);
        // Only the ticket is queued, which holds the caller's place among the asynchronous items.
        queue->items.push_back({ nullptr, barrier, ticket });
        pump(queue);
    }
    {
        std::unique_lock guard(ticket->lock);
        Clock::waitUntil(guard, ticket->cv, Clock::distantFuture, [&] { return ticket->granted; });
    }
    // The queue moves on even when the block throws to the caller.
    struct Finish {
        const dispatch_queue_t& queue;
        bool exclusive;
        ~Finish() { finishItem(queue, exclusive); }
    } finish { queue, exclusive };
    // Declared after `finish` and so destroyed before it: the thread leaves the queue before the
    // next item can start.
    CurrentQueueScope scope(queue.get());
    block();
}

// Turns a time in nanoseconds of media time into seconds, so 2500000000 becomes 2.5.
// DISPATCH_TIME_NOW gives a deadline that has already been reached, which makes a wait a mere
// test.
double deadlineSeconds(dispatch_time_t timeout)
{
    if (timeout == DISPATCH_TIME_FOREVER)
        return Clock::distantFuture;
    if (timeout == DISPATCH_TIME_NOW)
        return Clock::mediaTime();
    return static_cast<double>(timeout) / NSEC_PER_SEC;
}

// Blocks waiting for their time, kept in time order (then submission order).
class AfterTimers {
public:
    static AfterTimers& shared()
    {
        static LivesUntilExit<AfterTimers> s_timers;
        return *s_timers;
    }

    void add(double due, dispatch_queue_t queue, dispatch_block_t block)
    {
        std::lock_guard guard(m_lock);
        m_entries.push({ due, m_sequence++, std::move(queue), std::move(block) });
        if (!m_started) {
            m_started = true;
            std::thread([this] {
                AlternateSignalStack signalStack;
                serve();
            }).detach();
        }
        // The new entry may be due before the one serve() is waiting for, so its deadline has to
        // be worked out again.
        Clock::wake(m_cv);
    }

    // Delivers due blocks on the calling thread. It may run alongside serve(); entries are removed
    // under m_lock, so each is delivered by only one of them.
    void fireDue()
    {
        std::vector<Entry> due;
        {
            std::lock_guard guard(m_lock);
            takeDue(due);
        }
        deliver(due);
    }

    bool hasEntryDueBy(double by)
    {
        std::lock_guard guard(m_lock);
        return !m_entries.empty() && m_entries.top().due <= by;
    }

    std::optional<double> nextDue(double after)
    {
        std::lock_guard guard(m_lock);
        if (m_entries.empty() || m_entries.top().due <= after)
            return std::nullopt; // due entries are fired by whoever drains next
        return m_entries.top().due;
    }

private:
    struct Entry {
        double due;
        uint64_t sequence;
        dispatch_queue_t queue;
        dispatch_block_t block;
        bool operator>(const Entry& other) const
        {
            // With std::greater the smallest entry is on top. Of two entries due at 5.0, the one
            // with sequence 7 leaves before the one with sequence 9.
            return due != other.due ? due > other.due : sequence > other.sequence;
        }
    };

    friend class LivesUntilExit<AfterTimers>;
    AfterTimers()
    {
        Clock::addDueTimeProvider([this](double after) { return nextDue(after); });
    }

    // Called with m_lock held. The caller releases it before deliver(), so blocks are queued
    // without holding up add().
    void takeDue(std::vector<Entry>& due)
    {
        // Entries taken here count as queued work until they reach their queue, so a drain
        // never sees a moment where they are nowhere.
        double now = Clock::mediaTime();
        while (!m_entries.empty() && m_entries.top().due <= now) {
            // top() is const, hence the cast. The move empties only the queue and block; the time
            // and sequence that order the heap stay intact for pop().
            due.push_back(std::move(const_cast<Entry&>(m_entries.top())));
            m_entries.pop();
            DispatchWork::queuedJobAdded();
        }
    }

    static void deliver(std::vector<Entry>& due)
    {
        for (auto& entry : due) {
            enqueue(entry.queue, std::move(entry.block), false);
            // Comes after enqueue(), so the entry keeps counting as queued until its queue has it.
            DispatchWork::queuedJobTaken();
        }
    }

    void serve()
    {
        pthread_setname_np(pthread_self(), "dispatch-timers");
        std::unique_lock guard(m_lock);
        for (;;) {
            std::vector<Entry> due;
            takeDue(due);
            if (!due.empty()) {
                guard.unlock();
                deliver(due);
                // Releases the queue references while m_lock is free, since dropping a last one
                // runs destructors that may call dispatch_after().
                due.clear();
                guard.lock();
                continue;
            }
            double next = m_entries.empty() ? Clock::distantFuture : m_entries.top().due;
            // The result is not needed: the loop reads the clock again after any return. With no
            // entries it waits without a deadline until add() wakes it.
            Clock::waitOnce(guard, m_cv, next);
        }
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> m_entries;
    uint64_t m_sequence = 0;
    bool m_started = false;
};

// A predicate counts as run only while its stored generation equals this one.
std::atomic<uint64_t> s_onceGeneration { 1 };

} // namespace

struct DispatchGroup {
    std::mutex lock;
    std::condition_variable cv;
    // Enters not yet matched by a leave. Notifications are stored only while this is above zero.
    long count = 0;
    std::vector<std::pair<dispatch_queue_t, dispatch_block_t>> notifications;
};

struct DispatchSemaphore {
    std::mutex lock;
    std::condition_variable cv;
    long value = 0;
    // Lets a signal report whether anyone was waiting.
    long waiters = 0;
};

dispatch_queue_t dispatch_get_main_queue()
{
    static bool s_registered = (registerStatic(mainQueue()), true);
    (void)s_registered;
    return mainQueue();
}

dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long)
{
    static bool s_registered = [] {
        for (auto& q : globalQueues())
            registerStatic(q);
        return true;
    }();
    (void)s_registered;
    auto& queues = globalQueues();
    switch (priority) {
    case DISPATCH_QUEUE_PRIORITY_HIGH:
        return queues[0];
    case DISPATCH_QUEUE_PRIORITY_LOW:
        return queues[2];
    case DISPATCH_QUEUE_PRIORITY_BACKGROUND:
        return queues[3];
    // Any unlisted priority gets the default queue.
    default:
        return queues[1];
    }
}

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr)
{
    // A null label becomes an empty one, and any attribute other than DISPATCH_QUEUE_CONCURRENT
    // makes a serial queue. Band 1 is also that of the default global queue.
    return makeQueue(label ? label : "",
        attr == DISPATCH_QUEUE_CONCURRENT ? DispatchQueue::Kind::Concurrent : DispatchQueue::Kind::Serial, 1);
}

const char* dispatch_queue_get_label(const dispatch_queue_t& queue)
{
    // The pointer is into the queue's own label and lasts no longer than the queue.
    return queue ? queue->label.c_str() : dispatch_get_current_queue()->label.c_str();
}

const char* dispatch_queue_get_label(const dispatch_queue_t* queue)
{
    return dispatch_queue_get_label(queue ? *queue : dispatch_queue_t());
}

dispatch_queue_t dispatch_get_current_queue()
{
    if (!t_queueStack.empty()) {
        // The stack holds raw pointers, so the owner is looked up again; if it is gone, the choice
        // falls to the thread's default below.
        if (auto queue = retainQueue(*t_queueStack.back()))
            return queue;
    }
    return NSThread::isMainThread() ? dispatch_get_main_queue()
                                    : dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
}

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block)
{
    enqueue(queue, std::move(block), false);
}
void dispatch_barrier_async(const dispatch_queue_t& queue, dispatch_block_t block)
{
    enqueue(queue, std::move(block), true);
}
void dispatch_sync(const dispatch_queue_t& queue, dispatch_block_t block)
{
    syncOn(queue, std::move(block), false);
}
void dispatch_barrier_sync(const dispatch_queue_t& queue, dispatch_block_t block)
{
    syncOn(queue, std::move(block), true);
}

void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block)
{
    // A block due at DISPATCH_TIME_FOREVER would never run, so it is dropped here.
    if (!queue || !block || when == DISPATCH_TIME_FOREVER)
        return;
    AfterTimers::shared().add(deadlineSeconds(when), queue, std::move(block));
}

void dispatch_apply(size_t iterations, const dispatch_queue_t& queue, const std::function<void(size_t)>& block)
{
    if (!queue || !block)
        return;
    if (queue->kind == DispatchQueue::Kind::Serial || queue->kind == DispatchQueue::Kind::Main) {
        for (size_t i = 0; i < iterations; ++i) {
            // On the main thread the block is called directly, because dispatch_sync would abort
            // the process.
            if (queue->kind == DispatchQueue::Kind::Main && NSThread::isMainThread())
                block(i);
            else
                dispatch_sync(queue, [&] { block(i); });
        }
        return;
    }
    auto group = dispatch_group_create();
    // Capturing `block` by reference is sound because the wait below lasts until each iteration
    // has left the group.
    for (size_t i = 0; i < iterations; ++i)
        dispatch_group_async(group, queue, [&block, i] { block(i); });
    dispatch_group_wait(group, DISPATCH_TIME_FOREVER);
}

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta)
{
    if (when == DISPATCH_TIME_FOREVER)
        return DISPATCH_TIME_FOREVER;
    int64_t base = when == DISPATCH_TIME_NOW ? static_cast<int64_t>(std::llround(Clock::mediaTime() * NSEC_PER_SEC))
                                             : static_cast<int64_t>(when);
    int64_t result = base + delta;
    // At media time 2 s, a delta of 500000000 gives 2500000000. A negative sum would turn into a
    // huge unsigned time, so anything at or below zero becomes 1.
    return result <= 0 ? 1 : static_cast<dispatch_time_t>(result);
}

void dispatch_queue_set_specific(
    const dispatch_queue_t& queue, const void* key, void* context, void (*destructor)(void*))
{
    if (!queue)
        return;
    // The replaced context is destroyed after the lock is released, because its destructor may use
    // this queue and the mutex is not recursive. A null `context` just removes the key.
    std::pair<void*, void (*)(void*)> old { nullptr, nullptr };
    {
        std::lock_guard guard(queue->lock);
        auto it = queue->specific.find(key);
        if (it != queue->specific.end()) {
            old = it->second;
            queue->specific.erase(it);
        }
        if (context)
            queue->specific[key] = { context, destructor };
    }
    if (old.first && old.second)
        old.second(old.first);
}

void* dispatch_queue_get_specific(const dispatch_queue_t& queue, const void* key)
{
    if (!queue)
        return nullptr;
    std::lock_guard guard(queue->lock);
    auto it = queue->specific.find(key);
    return it == queue->specific.end() ? nullptr : it->second.first;
}

void* dispatch_get_specific(const void* key)
{
    // Looks only at the innermost queue; keys on the queues outside it are not searched.
    return dispatch_queue_get_specific(dispatch_get_current_queue(), key);
}

void dispatch_once(dispatch_once_t* predicate, const dispatch_block_t& block)
{
    uint64_t generation = s_onceGeneration.load(std::memory_order_acquire);
    if (predicate->ranInGeneration.load(std::memory_order_acquire) == generation)
        return;
    std::lock_guard guard(predicate->lock);
    // A thread that waited for the lock while another ran the block finds it done here.
    if (predicate->ranInGeneration.load(std::memory_order_relaxed) == generation)
        return;
    block();
    // Stored after the block returns, with release order, so a thread passing the first check also
    // sees what the block wrote. If the block throws, the predicate stays unrun.
    predicate->ranInGeneration.store(generation, std::memory_order_release);
}

void dispatch_once_reset_for_testing()
{
    // Leaves the predicates untouched: one that ran in generation 1 no longer matches generation
    // 2, so its block runs again.
    s_onceGeneration.fetch_add(1, std::memory_order_acq_rel);
}

dispatch_group_t dispatch_group_create()
{
    return std::make_shared<DispatchGroup>();
}

void dispatch_group_enter(const dispatch_group_t& group)
{
    std::lock_guard guard(group->lock);
    ++group->count;
}

void dispatch_group_leave(const dispatch_group_t& group)
{
    std::vector<std::pair<dispatch_queue_t, dispatch_block_t>> notifications;
    {
        std::lock_guard guard(group->lock);
        if (group->count <= 0)
            fatal("unbalanced call to dispatch_group_leave()");
        if (--group->count == 0) {
            // Taking the list out under the lock makes each notification fire once, even if the
            // group is entered and emptied again.
            notifications.swap(group->notifications);
            Clock::wake(group->cv);
        }
    }
    for (auto& [queue, block] : notifications)
        dispatch_async(queue, std::move(block));
}

void dispatch_group_async(const dispatch_group_t& group, const dispatch_queue_t& queue, dispatch_block_t block)
{
    if (!queue || !block)
        return;
    // Entering before the block is queued keeps a waiter from finding the group empty while the
    // block has yet to start.
    dispatch_group_enter(group);
    dispatch_async(queue, [group, block = std::move(block)] {
        block();
        dispatch_group_leave(group);
    });
}

void dispatch_group_notify(const dispatch_group_t& group, const dispatch_queue_t& queue, dispatch_block_t block)
{
    {
        std::lock_guard guard(group->lock);
        // The test and the append share one lock, so the last leave cannot slip between them and
        // miss the notification. An already empty group dispatches at once.
        if (group->count > 0) {
            group->notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    dispatch_async(queue, std::move(block));
}

long dispatch_group_wait(const dispatch_group_t& group, dispatch_time_t timeout)
{
    std::unique_lock guard(group->lock);
    // Returns 0 when the group emptied and 1 when the deadline came first.
    return Clock::waitUntil(guard, group->cv, deadlineSeconds(timeout), [&] { return group->count == 0; }) ? 0 : 1;
}

dispatch_semaphore_t dispatch_semaphore_create(long value)
{
    if (value < 0)
        return nullptr;
    auto semaphore = std::make_shared<DispatchSemaphore>();
    semaphore->value = value;
    return semaphore;
}

long dispatch_semaphore_signal(const dispatch_semaphore_t& semaphore)
{
    std::lock_guard guard(semaphore->lock);
    ++semaphore->value;
    if (semaphore->waiters == 0)
        return 0;
    // Wakes all waiters, but each tests `value` again under the lock, so one signal lets one of
    // them through.
    Clock::wake(semaphore->cv);
    return 1;
}

long dispatch_semaphore_wait(const dispatch_semaphore_t& semaphore, dispatch_time_t timeout)
{
    std::unique_lock guard(semaphore->lock);
    ++semaphore->waiters;
    // The value is tested before any waiting, so an available count is taken even when the
    // deadline has passed.
    bool taken = Clock::waitUntil(guard, semaphore->cv, deadlineSeconds(timeout), [&] { return semaphore->value > 0; });
    --semaphore->waiters;
    if (!taken)
        return 1;
    --semaphore->value;
    return 0;
}

namespace DispatchMainQueue {

bool hasPendingBlocks()
{
    auto& main = mainQueueStorage();
    std::lock_guard guard(main.lock);
    return !main.items.empty();
}

size_t pendingBlockCount()
{
    auto& main = mainQueueStorage();
    std::lock_guard guard(main.lock);
    return main.items.size();
}

// Runs at most `count` blocks and returns how many ran. With pendingBlockCount() as the limit,
// blocks that these blocks post are left for a later call.
size_t runPendingBlocks(size_t count)
{
    auto& main = mainQueueStorage();
    auto queue = dispatch_get_main_queue();
    for (size_t i = 0; i < count; ++i) {
        DispatchQueue::Item item;
        {
            std::lock_guard guard(main.lock);
            if (main.items.empty())
                return i;
            // Items are taken one at a time and run with the lock free, so a block can post to the
            // main queue itself.
            item = std::move(main.items.front());
            main.items.pop_front();
        }
        {
            CurrentQueueScope scope(queue.get());
            item.block();
            // Captures go before `done` is set, so a dispatch_sync caller does not return while
            // they are still being destroyed.
            item.block = nullptr;
        }
        if (item.ticket) {
            std::lock_guard guard(item.ticket->lock);
            item.ticket->done = true;
            Clock::wake(item.ticket->cv);
        }
    }
    if (count)
        DispatchWork::changed();
    return count;
}

} // namespace DispatchMainQueue

namespace DispatchTimers {

void fireDue()
{
    AfterTimers::shared().fireDue();
}

bool hasBlockDueBy(double by)
{
    return AfterTimers::shared().hasEntryDueBy(by);
}

} // namespace DispatchTimers
