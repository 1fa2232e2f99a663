/*
 * Runs timers, delayed performs, queued blocks and, on the main loop, main-queue blocks in passes
 * filtered by mode, and sleeps between passes. Work is added under m_lock and posted, which wakes
 * a waiting loop. runPass collects what is due under that lock and calls it out with the lock
 * released, so callouts may add or cancel work. runModeBeforeDate repeats passes until one does
 * something, a stop is requested or the deadline comes, waiting for the next due time in between;
 * run and runUntilDate repeat it in turn. Loops also enter a process-wide set, through which
 * changed timer schedules reach them.
 */
#include "foundation/NSRunLoop.h"

#include "foundation/Clock.h"
#include "foundation/Dispatch.h"
#include "foundation/DispatchWork.h"
#include "foundation/LivesUntilExit.h"
#include "foundation/NSPort.h"
#include "foundation/NSRunLoopTimers.h"
#include "foundation/NSThread.h"
#include "foundation/NSTimer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <set>
#include <string_view>
#include <typeinfo>

namespace {

// The loop of a thread other than the main one, made on its first currentRunLoop() call unless one
// was bound before.
thread_local Ref<NSRunLoop> t_loop;

LivesUntilExit<std::mutex> s_loopsLock;
// Call with s_loopsLock held. The pointers are raw so that the set does not keep a loop alive;
// each loop adds itself in its constructor and leaves in its destructor.
std::set<NSRunLoop*>& allLoops()
{
    static LivesUntilExit<std::set<NSRunLoop*>> s_loops;
    return *s_loops;
}

LivesUntilExit<std::mutex> s_keeperLock;
DroppedTimerKeeper& keeperSlot()
{
    static LivesUntilExit<DroppedTimerKeeper> s_keeper;
    return *s_keeper;
}

// Hands out a copy, so the keeper runs without s_keeperLock and may itself call
// setDroppedTimerKeeper.
DroppedTimerKeeper droppedTimerKeeper()
{
    std::lock_guard guard(*s_keeperLock);
    return keeperSlot();
}

// The valid repeating timers among a loop's timer entries (timer and mode), read outside the
// loop's lock: each timer takes its own.
std::vector<ScheduledRepeatingTimer> repeatingTimersAmong(
    const std::vector<std::pair<Ref<NSTimer>, std::string>>& timers)
{
    // A timer scheduled in two modes is listed twice, once for each mode.
    std::vector<ScheduledRepeatingTimer> repeating;
    for (auto& [timer, mode] : timers) {
        if (timer->repeats() && timer->isValid())
            repeating.push_back({ timer, timer->timeInterval(), mode, ownerOfTimer(*timer) });
    }
    return repeating;
}

// Turns a wall-clock date into a time on the media clock, which due times use. With wall time 1000
// and media time 50, the date 1005 becomes 55.
double mediaDeadline(double secondsSince1970)
{
    if (std::isinf(secondsSince1970))
        return secondsSince1970;
    return Clock::mediaTime() + (secondsSince1970 - Clock::wallTime());
}

} // namespace

NSRunLoop::NSRunLoop(Passkey key, bool isMain)
    : NSObject(key)
    , m_isMain(isMain)
{
    // Reports the loop's next due time later than `after`, across all modes. It captures `this`,
    // so the destructor has to remove it.
    m_providerId = Clock::addDueTimeProvider([this](double after) {
        std::lock_guard guard(m_lock);
        return nextDueLocked(nullptr, after);
    });
    std::lock_guard guard(*s_loopsLock);
    allLoops().insert(this);
}

NSRunLoop::~NSRunLoop()
{
    Clock::removeDueTimeProvider(m_providerId);
    // Waits while timerScheduleChanged or allRunLoops walks the set, so the raw pointers they
    // follow still lead to a loop whose members exist.
    std::lock_guard guard(*s_loopsLock);
    allLoops().erase(this);
}

Ref<NSRunLoop> NSRunLoop::mainRunLoop()
{
    // Never destroyed: objects torn down at process exit (shared managers that stop their
    // monitoring in their destructors) may still ask for the main run loop.
    static LivesUntilExit<Ref<NSRunLoop>> s_main(make<NSRunLoop>(true));
    return *s_main;
}

Ref<NSRunLoop> NSRunLoop::currentRunLoop()
{
    if (NSThread::isMainThread())
        return mainRunLoop();
    if (!t_loop)
        t_loop = make<NSRunLoop>(false);
    return t_loop;
}

// Empties the loop of timers, performs, blocks and ports. The lists are moved out under the lock
// and destroyed after it is released, since destroying a block may run code that calls back into
// the loop.
void NSRunLoop::resetForTesting()
{
    std::vector<std::pair<Ref<NSTimer>, std::string>> timers;
    std::vector<DelayedPerform> delayed;
    std::deque<QueuedBlock> queued;
    std::vector<std::pair<Ref<NSPort>, std::string>> ports;
    {
        std::lock_guard guard(m_lock);
        for (auto& entry : m_timers)
            timers.emplace_back(std::move(entry.timer), std::move(entry.mode));
        m_timers.clear();
        delayed.swap(m_delayed);
        queued.swap(m_queued);
        ports.swap(m_ports);
    }
    // Outside the loop's lock: the keeper reads each timer, and invalidating one may release
    // its target.
    std::set<NSTimer*> kept;
    if (auto keeper = droppedTimerKeeper()) {
        for (auto& dropped : repeatingTimersAmong(timers)) {
            // A timer in several modes is offered once per mode until the keeper accepts it.
            // Acceptance only spares it from invalidate(); its entries have already left this
            // loop's list.
            if (!kept.contains(dropped.timer.get()) && keeper(*this, dropped))
                kept.insert(dropped.timer.get());
        }
    }
    for (auto& [timer, mode] : timers) {
        if (!kept.contains(timer.get()))
            timer->invalidate();
    }
}

// Has no effect on what currentRunLoop() answers on the main thread, which always gets the main
// loop. Binding null makes the next call on another thread create a fresh loop.
void NSRunLoop::bindToCurrentThread(const Ref<NSRunLoop>& loop)
{
    t_loop = loop;
}

// Common-modes items match the default and tracking modes, but not the reverse: a pass run in
// NSRunLoopCommonModes itself takes only items registered under that very name.
bool NSRunLoop::modeMatches(const std::string& itemMode, const std::string& mode)
{
    if (itemMode == mode)
        return true;
    return itemMode == NSRunLoopCommonModes && (mode == NSDefaultRunLoopMode || mode == UITrackingRunLoopMode);
}

bool NSRunLoop::modesMatch(const std::vector<std::string>& itemModes, const std::string& mode)
{
    return std::any_of(itemModes.begin(), itemModes.end(), [&](auto& m) { return modeMatches(m, mode); });
}

// Sets a flag as well as signalling, because a post that lands while nobody waits would otherwise
// be lost. runPass clears the flag, and runModeBeforeDate checks it before sleeping.
void NSRunLoop::posted()
{
    // Called with m_lock held.
    m_woken = true;
    Clock::wake(m_cv);
    if (m_isMain)
        DispatchWork::changed();
}

void NSRunLoop::wakeUp()
{
    std::lock_guard guard(m_lock);
    posted();
}

// Wakes all loops, without looking for the one that holds the changed timer. This takes
// s_loopsLock and then each m_lock, so s_loopsLock must not be taken with an m_lock held.
void NSRunLoop::timerScheduleChanged()
{
    std::lock_guard guard(*s_loopsLock);
    for (auto* loop : allLoops())
        loop->wakeUp();
}

void NSRunLoop::addTimerForMode(const Ref<NSTimer>& timer, const std::string& mode)
{
    if (!timer || !timer->isValid())
        return;
    std::lock_guard guard(m_lock);
    for (auto& entry : m_timers) {
        if (entry.timer == timer && entry.mode == mode)
            return;
    }
    // The sequence number is shared with delayed performs and settles the order of items due at
    // the same time.
    m_timers.push_back({ timer, mode, m_sequence++ });
    posted();
}

void NSRunLoop::addPortForMode(const Ref<NSPort>& port, const std::string& mode)
{
    if (!port)
        return;
    std::lock_guard guard(m_lock);
    // Ports are not checked for duplicates; removePortForMode erases all equal entries at once.
    // Here a port serves to keep a mode from counting as empty.
    m_ports.emplace_back(port, mode);
    posted();
}

void NSRunLoop::removePortForMode(const Ref<NSPort>& port, const std::string& mode)
{
    std::lock_guard guard(m_lock);
    std::erase_if(m_ports, [&](auto& entry) { return entry.first == port && entry.second == mode; });
    posted();
}

void NSRunLoop::performInModesBlock(const std::vector<std::string>& modes, std::function<void()> block)
{
    if (!block || modes.empty())
        return;
    std::lock_guard guard(m_lock);
    m_queued.push_back({ std::move(block), modes });
    posted();
}

void NSRunLoop::addDelayedPerform(Ref<NSObject> target, std::string selectorName, std::function<void()> action,
    NSTimeInterval delay, std::vector<std::string> modes)
{
    if (!action || modes.empty())
        return;
    // A negative delay counts as zero. Even then the action does not run here but in a later pass.
    double due = Clock::mediaTime() + std::max(0.0, delay);
    std::lock_guard guard(m_lock);
    m_delayed.push_back(
        { due, m_sequence++, std::move(target), std::move(selectorName), std::move(action), std::move(modes) });
    ++m_delayedEntriesHandled;
    posted();
}

// A running count of list entries touched by adding, cancelling and passes, which shows how the
// work grows with the length of the list.
uint64_t NSRunLoop::delayedPerformEntriesHandled() const
{
    std::lock_guard guard(m_lock);
    return m_delayedEntriesHandled;
}

// Cancels the target's performs, all of them when selectorName is null. It also reaches those a
// running pass has already collected in m_firing but not yet called.
void NSRunLoop::cancelDelayedPerforms(const NSObject* target, const std::string* selectorName)
{
    std::vector<DelayedPerform> cancelled; // released outside the lock
    {
        std::lock_guard guard(m_lock);
        m_delayedEntriesHandled += m_delayed.size() + m_firing.size();
        // The partition is stable, so the survivors keep their order; the cancelled ones gather at
        // the tail and are moved out.
        auto keep = std::stable_partition(m_delayed.begin(), m_delayed.end(), [&](const DelayedPerform& p) {
            return !(p.target.get() == target && (!selectorName || p.selectorName == *selectorName));
        });
        std::move(keep, m_delayed.end(), std::back_inserter(cancelled));
        m_delayed.erase(keep, m_delayed.end());
        std::erase_if(m_firing, [&](auto& entry) {
            auto& p = entry.second;
            if (p->target.get() == target && (!selectorName || p->selectorName == *selectorName)) {
                // Removing the entry from m_firing is what tells runPass to skip the perform. One
                // that is already running has left m_firing and is not affected.
                cancelled.push_back(std::move(*p));
                return true;
            }
            return false;
        });
    }
}

// Finds the earliest time strictly later than `after`; a null mode means all modes. With items due
// at 3, 5 and 9, after = 5 gives 9, while -INFINITY gives 3 even if that time has passed.
std::optional<double> NSRunLoop::nextDueLocked(const std::string* mode, double after) const
{
    std::optional<double> best;
    auto consider = [&](double t) {
        if (t > after && (!best || t < *best))
            best = t;
    };
    for (auto& entry : m_timers) {
        if ((!mode || modeMatches(entry.mode, *mode)) && entry.timer->isValid())
            consider(entry.timer->fireMediaTime());
    }
    for (auto& perform : m_delayed) {
        if (!mode || modesMatch(perform.modes, *mode))
            consider(perform.due);
    }
    return best;
}

// Tells whether a mode has anything to wait for. On a secondary loop without input,
// runModeBeforeDate returns false at once instead of sleeping.
bool NSRunLoop::hasInputInModeLocked(const std::string& mode) const
{
    if (m_isMain)
        return true; // the main queue is always a source of the main loop
    for (auto& port : m_ports) {
        if (modeMatches(port.second, mode))
            return true;
    }
    for (auto& entry : m_timers) {
        if (modeMatches(entry.mode, mode) && entry.timer->isValid())
            return true;
    }
    for (auto& perform : m_delayed) {
        if (modesMatch(perform.modes, mode))
            return true;
    }
    return std::any_of(m_queued.begin(), m_queued.end(), [&](auto& q) { return modesMatch(q.modes, mode); });
}

bool NSRunLoop::hasPendingWorkInMode(const std::string& mode, double timersDueBy) const
{
    double now = Clock::mediaTime();
    // Uses the same cutoffs as runPass: performs count up to now, timers up to the earlier of now
    // and timersDueBy.
    return hasOneShotWorkDue(mode, std::min(now, timersDueBy), now);
}

bool NSRunLoop::hasOneShotWorkDueBy(const std::string& mode, double by) const
{
    return hasOneShotWorkDue(mode, by, by);
}

bool NSRunLoop::hasOneShotWorkDue(const std::string& mode, double timersBy, double performsBy) const
{
    if (m_isMain && DispatchMainQueue::hasPendingBlocks())
        return true;
    std::lock_guard guard(m_lock);
    if (std::any_of(m_queued.begin(), m_queued.end(), [&](auto& q) { return modesMatch(q.modes, mode); }))
        return true;
    for (auto& entry : m_timers) {
        // Repeating timers are left out, as they would make the loop look busy for as long as they
        // are scheduled.
        if (modeMatches(entry.mode, mode) && !entry.timer->repeats() && entry.timer->isValid()
            && entry.timer->fireMediaTime() <= timersBy)
            return true;
    }
    return std::any_of(
        m_delayed.begin(), m_delayed.end(), [&](auto& p) { return p.due <= performsBy && modesMatch(p.modes, mode); });
}

// Makes one pass without waiting and tells whether it found work. The order is queued blocks, then
// main-queue blocks, then timers and performs together by due time.
bool NSRunLoop::runPass(const std::string& mode, double timersDueBy)
{
    if (m_isMain && !NSThread::isMainThread()) {
        std::fprintf(stderr, "NSRunLoop: the main run loop can only run on the main thread\n");
        std::abort();
    }
    // A callout may drop the last outside reference; this one keeps the loop alive until ModeScope
    // has popped the mode.
    auto protectedThis = self<NSRunLoop>();
    double now = Clock::mediaTime();
    std::vector<QueuedBlock> queued;
    struct Due {
        double due;
        uint64_t sequence;
        Ref<NSTimer> timer;
        std::shared_ptr<DelayedPerform> perform;
    };
    std::vector<Due> due;
    // Counted before any callout runs, so blocks that callouts of this pass add to the main queue
    // are not included.
    size_t mainBlocks = m_isMain ? DispatchMainQueue::pendingBlockCount() : 0;
    {
        std::lock_guard guard(m_lock);
        // Cleared under the same lock that guards the collecting below: a post made after this
        // pass has collected its work sets it again and leads to another pass.
        m_woken = false;
        m_modeStack.push_back(mode);
        for (auto it = m_queued.begin(); it != m_queued.end();) {
            if (modesMatch(it->modes, mode)) {
                queued.push_back(std::move(*it));
                it = m_queued.erase(it);
            } else {
                ++it;
            }
        }
        // Invalidated timers leave the list here, whatever their mode.
        std::erase_if(m_timers, [](auto& entry) { return !entry.timer->isValid(); });
        std::set<NSTimer*> seen; // a timer added in several matching modes fires once per pass
        for (auto& entry : m_timers) {
            double fireAt = entry.timer->fireMediaTime();
            // The insert comes last so that an entry for another mode does not mark the timer as
            // seen. With now = 10 and timersDueBy = 8, a timer due at 9 waits, although a perform
            // due at 9 runs.
            if (modeMatches(entry.mode, mode) && fireAt <= std::min(now, timersDueBy)
                && seen.insert(entry.timer.get()).second)
                due.push_back({ fireAt, entry.sequence, entry.timer, nullptr });
        }
        // One sweep takes the due performs and closes up the rest behind them, so a pass costs
        // what the list holds, however many fall due in it.
        size_t kept = 0;
        for (size_t i = 0; i < m_delayed.size(); ++i) {
            ++m_delayedEntriesHandled;
            auto& entry = m_delayed[i];
            if (entry.due <= now && modesMatch(entry.modes, mode)) {
                // Shared between this pass and m_firing, where cancelDelayedPerforms can still
                // find it by sequence number.
                auto perform = std::make_shared<DelayedPerform>(std::move(entry));
                m_firing.emplace(perform->sequence, perform);
                due.push_back({ perform->due, perform->sequence, nullptr, perform });
            } else {
                // With A, B, C and only B due, A stays, C moves to slot 1 and kept ends at 2, so
                // the erase drops the last slot. The test avoids moving an entry onto itself.
                if (kept != i)
                    m_delayed[kept] = std::move(entry);
                ++kept;
            }
        }
        m_delayed.erase(m_delayed.begin() + static_cast<std::ptrdiff_t>(kept), m_delayed.end());
    }
    // At equal due times the item added first goes first: a perform with sequence 3 precedes a
    // timer with sequence 7.
    std::stable_sort(due.begin(), due.end(),
        [](const Due& a, const Due& b) { return a.due != b.due ? a.due < b.due : a.sequence < b.sequence; });

    struct ModeScope {
        NSRunLoop& loop;
        // Pops the mode on every way out of the pass, exceptions included. It takes m_lock, so the
        // lock must not be held when the scope ends.
        ~ModeScope()
        {
            std::lock_guard guard(loop.m_lock);
            loop.m_modeStack.pop_back();
        }
    } scope { *this };

    // Collected items count even if an earlier callout then cancels them.
    bool ran = !queued.empty() || !due.empty();
    for (auto& item : queued) {
        item.block();
        // Releases what the block captured before the next one runs.
        item.block = nullptr;
    }
    if (m_isMain && DispatchMainQueue::runPendingBlocks(mainBlocks) > 0)
        ran = true;
    for (auto& item : due) {
        if (item.timer) {
            item.timer->fireOnSchedule(now);
            continue;
        }
        {
            std::lock_guard guard(m_lock);
            ++m_delayedEntriesHandled;
            // Claims the perform before calling it. The lock is released at the end of this scope,
            // so the action can schedule or cancel performs itself.
            if (m_firing.erase(item.sequence) == 0)
                continue; // cancelled by an earlier callout of this pass
        }
        item.perform->action();
        item.perform = nullptr;
    }
    if (ran && m_isMain)
        DispatchWork::changed();
    return ran;
}

// Returns false only when the mode has no input at the start; otherwise true after a pass that
// found work, a stop or the deadline. The first pass comes before the deadline check, so a date in
// the past still gets one pass.
bool NSRunLoop::runModeBeforeDate(const std::string& mode, double secondsSince1970)
{
    double deadline = mediaDeadline(secondsSince1970);
    {
        std::lock_guard guard(m_lock);
        if (!hasInputInModeLocked(mode))
            return false;
    }
    for (;;) {
        bool ran = runPass(mode);
        // Held from these checks up to the wait, so a post cannot slip in between them unnoticed.
        std::unique_lock guard(m_lock);
        if (ran) {
            // A stop requested by a callout of this pass is used up here and does not end the next
            // call too.
            m_stopRequested = false;
            return true;
        }
        if (m_stopRequested) {
            m_stopRequested = false;
            return true;
        }
        if (Clock::mediaTime() >= deadline)
            return true;
        if (m_woken || (m_isMain && DispatchMainQueue::hasPendingBlocks()))
            continue;
        double wakeAt = deadline;
        // -INFINITY lets overdue items count as well. With the deadline at 20 and a perform due at
        // 12, the wait ends at 12.
        if (auto next = nextDueLocked(&mode, -INFINITY))
            wakeAt = std::min(wakeAt, *next);
        // Something fell due since the pass looked, so go round again without sleeping.
        if (wakeAt <= Clock::mediaTime())
            continue;
        // The mode is on the stack during the wait too, so currentMode() called from another
        // thread reports it.
        m_modeStack.push_back(mode);
        Clock::waitOnce(guard, m_cv, wakeAt);
        m_modeStack.pop_back();
    }
}

void NSRunLoop::run()
{
    // Ends when the default mode has no input left. The main loop always counts as having input,
    // so there it goes on forever.
    while (runModeBeforeDate(NSDefaultRunLoopMode, Clock::distantFuture)) { }
}

void NSRunLoop::runUntilDate(double secondsSince1970)
{
    double deadline = mediaDeadline(secondsSince1970);
    // Unlike runModeBeforeDate, a date already past gets no pass at all.
    while (Clock::mediaTime() < deadline) {
        double remaining = deadline - Clock::mediaTime();
        // Converts back to a wall-clock date, which the callee expects: with the deadline at 55,
        // media time 52 and wall time 1002, it passes 1005.
        if (!runModeBeforeDate(NSDefaultRunLoopMode, Clock::wallTime() + remaining))
            return;
    }
}

std::optional<std::string> NSRunLoop::currentMode() const
{
    std::lock_guard guard(m_lock);
    if (m_modeStack.empty())
        return std::nullopt;
    // The innermost mode, when a callout runs the loop again in another mode.
    return m_modeStack.back();
}

// Ends the current runModeBeforeDate call; run() and runUntilDate() then call it again. The flag
// persists, so a stop made while the loop is idle ends the next call after its first pass.
void NSRunLoop::stop()
{
    std::lock_guard guard(m_lock);
    m_stopRequested = true;
    posted();
}

void performSelectorAfterDelay(const Ref<NSObject>& target, std::string selectorName, std::function<void()> action,
    NSTimeInterval delay, std::vector<std::string> modes)
{
    // Goes to the calling thread's loop. The cancel functions below look at the calling thread's
    // loop too, so cancelling has to happen on the thread that scheduled.
    NSRunLoop::currentRunLoop()->addDelayedPerform(
        target, std::move(selectorName), std::move(action), delay, std::move(modes));
}

void cancelPreviousPerformRequestsWithTarget(const Ref<NSObject>& target)
{
    cancelPreviousPerformRequestsWithTarget(target.get());
}

void cancelPreviousPerformRequestsWithTarget(const NSObject* target)
{
    // A null target would otherwise match performs that were added without a target.
    if (target)
        NSRunLoop::currentRunLoop()->cancelDelayedPerforms(target, nullptr);
}

void cancelPreviousPerformRequestsWithTargetSelector(const Ref<NSObject>& target, const std::string& selectorName)
{
    NSRunLoop::currentRunLoop()->cancelDelayedPerforms(target.get(), &selectorName);
}

namespace {

// "Screen::start(double)::{lambda(Ref<NSTimer> const&)#1}" names the function that wrote the
// block: "Screen::start".
std::string blockWriter(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // Falls back to the raw type name when demangling fails. The text is copied because the
    // demangled buffer is freed next.
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    auto lambda = name.find("::{lambda");
    if (lambda == std::string::npos)
        return name;
    // The enclosing function's name ends where its parameter list starts: the first '(' not
    // inside template arguments nor opening "(anonymous namespace)".
    static constexpr std::string_view anonymous = "(anonymous namespace)";
    // Depth counts open template brackets. In "Box<void (int)>::go(int)::{lambda" the first
    // parenthesis is at depth 1 and skipped; the one after "go" ends the name, giving "Box<void
    // (int)>::go".
    int depth = 0;
    for (size_t i = 0; i < lambda; ++i) {
        if (name[i] == '<')
            ++depth;
        else if (name[i] == '>')
            --depth;
        else if (name[i] == '(' && depth == 0 && name.compare(i, anonymous.size(), anonymous) == 0)
            i += anonymous.size() - 1;
        else if (name[i] == '(' && depth == 0)
            return name.substr(0, i);
    }
    return name.substr(0, lambda);
}

} // namespace

// Names the target's class or, without a target, the function that wrote the block; empty if there
// is neither. Both are copied under the timer's lock and examined after it is released.
std::string ownerOfTimer(NSTimer& timer)
{
    Ref<NSObject> target;
    NSTimer::Action action;
    {
        std::lock_guard guard(timer.m_lock);
        target = timer.m_target;
        action = timer.m_action;
    }
    if (target)
        return target->className();
    if (action)
        return blockWriter(action.target_type());
    return {};
}

std::vector<ScheduledRepeatingTimer> scheduledRepeatingTimers(NSRunLoop& loop)
{
    std::vector<std::pair<Ref<NSTimer>, std::string>> timers;
    {
        std::lock_guard guard(loop.m_lock);
        for (auto& entry : loop.m_timers)
            timers.emplace_back(entry.timer, entry.mode);
    }
    return repeatingTimersAmong(timers);
}

// Returns strong references, so the loops remain usable after s_loopsLock is released.
std::vector<Ref<NSRunLoop>> allRunLoops()
{
    std::vector<Ref<NSRunLoop>> loops;
    std::lock_guard guard(*s_loopsLock);
    for (auto* loop : allLoops()) {
        // A loop whose last reference has gone may be in its destructor, waiting for the lock
        // to leave the set: it is passed over.
        if (auto alive = std::static_pointer_cast<NSRunLoop>(loop->weak_from_this().lock()))
            loops.push_back(std::move(alive));
    }
    return loops;
}

DroppedTimerKeeper setDroppedTimerKeeper(DroppedTimerKeeper keeper)
{
    std::lock_guard guard(*s_keeperLock);
    // The swap leaves the previous keeper in the parameter, so the caller gets it back and can
    // restore it later.
    std::swap(keeperSlot(), keeper);
    return keeper;
}

VX_REGISTER_CLASS(NSRunLoop);
