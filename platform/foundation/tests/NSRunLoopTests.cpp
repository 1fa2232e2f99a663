/*
 * Runs NSRunLoop, its timers, delayed performs and cross-thread performs against a virtual clock,
 * so no test waits for real time. Tests queue work, then move the loop with a single pass, with
 * drainAll() or by advancing the clock, and compare what ran and in which order. Worker threads
 * run loops of their own and report through a vector guarded by a mutex. The later tests look at
 * the bookkeeping: which repeating timers are listed, which survive a reset and which loops are
 * alive.
 */
#include "foundation/Dispatch.h"
#include "foundation/NSPort.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSRunLoopTimers.h"
#include "foundation/NSThread.h"
#include "foundation/NSTimer.h"
#include "testing/Drain.h"
#include "testing/VirtualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A class with a name of its own, so that the timer listing has a target class to report.
class Ticker : public NSObject {
    VX_OBJECT(Ticker, NSObject)

public:
    using NSObject::NSObject;
    static Ref<Ticker> init() { return make<Ticker>(); }
    void tick(const Ref<NSTimer>&) { }
};

// The listing test expects this function's name as the owner of the timer, because the block is
// written here. Renaming the function, or moving the lambda to the caller, changes that expected
// text.
Ref<NSTimer> startTicking(NSTimeInterval interval)
{
    return NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(interval, true, [](const Ref<NSTimer>&) {});
}

class NSRunLoopTest : public ::testing::Test {
protected:
    // Runs while the fixture's members still exist, so the leftover work is drained under the
    // virtual clock and the loop is reset before that clock goes away.
    void TearDown() override
    {
        drainAll();
        resetForTesting();
    }

    // Declared first, so the virtual clock is in place before m_main is fetched and is destroyed
    // after it.
    ScopedVirtualClock m_clock;
    std::vector<std::string> m_log;
    Ref<NSRunLoop> m_main = NSRunLoop::mainRunLoop();
};

} // namespace

TEST_F(NSRunLoopTest, PassRunsQueuedThenMainQueueThenDueTimersAndDefersNewWork)
{
    auto target = NSObject::init();
    // Filed before the 0.1 timer but due after it, so the final log shows that timers and delayed
    // performs run by due time and not by order of filing.
    performSelectorAfterDelay(
        target, "late", [&] { m_log.push_back("delayed 0.2"); }, 0.2);
    NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(0.1, false, [&](auto&) { m_log.push_back("timer 0.1"); });
    dispatch_async(dispatch_get_main_queue(), [&] { m_log.push_back("main queue"); });
    m_main->performInModesBlock({ NSDefaultRunLoopMode }, [&] {
        m_log.push_back("queued");
        m_main->performInModesBlock({ NSDefaultRunLoopMode }, [&] { m_log.push_back("queued by queued"); });
        dispatch_async(dispatch_get_main_queue(), [&] { m_log.push_back("main queue by queued"); });
    });
    m_main->performInModesBlock(
        { UITrackingRunLoopMode }, [&] { m_log.push_back("tracking in " + m_main->currentMode().value_or("none")); });

    // The first pass runs one block from each queue. What the queued block adds meanwhile waits
    // for the second pass, which brings the log from two entries to four.
    EXPECT_TRUE(runOnePass());
    EXPECT_EQ(m_log, (std::vector<std::string> { "queued", "main queue" }));
    EXPECT_TRUE(runOnePass());
    EXPECT_EQ(m_log.size(), 4u);
    // Two timers and a block for the tracking mode are still waiting, yet the pass reports no
    // work: neither timer is due and the block's mode is not the one being run.
    EXPECT_FALSE(runOnePass());
    EXPECT_FALSE(m_main->currentMode().has_value());

    m_clock.advance(0.3);
    EXPECT_EQ(m_log,
        (std::vector<std::string> {
            "queued", "main queue", "queued by queued", "main queue by queued", "timer 0.1", "delayed 0.2" }));

    // The tracking block has stayed queued through all the default passes and runs now. Its text
    // also shows that currentMode() is set during a pass, while it was empty between passes above.
    EXPECT_TRUE(m_main->runPass(UITrackingRunLoopMode));
    EXPECT_EQ(m_log.back(), "tracking in UITrackingRunLoopMode");
}

TEST_F(NSRunLoopTest, CommonModesRunInDefaultAndTrackingOnly)
{
    struct Case {
        std::vector<std::string> registeredModes;
        std::string runMode;
        bool runs;
    };
    const Case cases[] = {
        { { NSRunLoopCommonModes }, NSDefaultRunLoopMode, true },
        { { NSRunLoopCommonModes }, UITrackingRunLoopMode, true },
        { { NSRunLoopCommonModes }, "CustomMode", false },
        { { NSDefaultRunLoopMode }, UITrackingRunLoopMode, false },
        { { "CustomMode" }, "CustomMode", true },
        { { UITrackingRunLoopMode, NSDefaultRunLoopMode }, NSDefaultRunLoopMode, true },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.registeredModes.front() + " run in " + c.runMode);
        int queuedRuns = 0;
        int timerRuns = 0;
        m_main->performInModesBlock(c.registeredModes, [&] { ++queuedRuns; });
        // A zero interval makes the one-shot timer due in the very next pass, so the clock need
        // not move.
        auto timer = NSTimer::timerWithTimeIntervalRepeatsBlock(0, false, [&](auto&) { ++timerRuns; });
        // The same timer is added to each mode. In the case with two modes it must still fire
        // once, as must the block registered for both.
        for (auto& mode : c.registeredModes)
            m_main->addTimerForMode(timer, mode);
        m_main->runPass(c.runMode);
        EXPECT_EQ(queuedRuns, c.runs ? 1 : 0);
        EXPECT_EQ(timerRuns, c.runs ? 1 : 0);
        // Leave nothing behind for the next case.
        timer->invalidate();
        // Uses up a block that did not run in the tested mode. It refers to this iteration's
        // counters, so it must not be left for a later pass. The common modes are a set and not a
        // mode to run, hence the default mode in their place.
        for (auto& mode : c.registeredModes)
            m_main->runPass(mode == NSRunLoopCommonModes ? NSDefaultRunLoopMode : mode);
    }
}

TEST_F(NSRunLoopTest, TimersFollowTheVirtualClock)
{
    auto owner = NSObject::init();
    Weak<NSObject> weakOwner = owner;
    int repeating = 0;
    int oneShot = 0;
    int selfStopping = 0;
    Value seenInfo;
    auto repeatingTimer = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
        1.0, owner,
        [&](const Ref<NSTimer>& t) {
            ++repeating;
            seenInfo = t->userInfo();
        },
        Value("info"), true);
    // Drops the test's own reference, so that from here on the timer is what keeps the target
    // alive.
    owner = nullptr;
    auto oneShotTimer = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(1.5, false, [&](const Ref<NSTimer>& t) {
        ++oneShot;
        EXPECT_TRUE(t->isValid()); // invalidated after the callout
    });
    NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(0.5, true, [&](const Ref<NSTimer>& t) {
        // Stops itself inside its second callout, at t = 1.0. The count must still be 2 at t =
        // 3.5, although the interval would have allowed seven firings.
        if (++selfStopping == 2)
            t->invalidate();
    });

    double start = Clock::wallTime();
    EXPECT_DOUBLE_EQ(repeatingTimer->fireDate(), start + 1.0);
    EXPECT_EQ(repeatingTimer->timeInterval(), 1.0);
    // A one-shot timer reports an interval of zero, not the 1.5 seconds it was given as its delay.
    EXPECT_EQ(oneShotTimer->timeInterval(), 0.0);

    m_clock.advance(0.99);
    EXPECT_EQ(repeating, 0);
    m_clock.advance(2.51); // t = 3.5
    // Firings at t = 1, 2 and 3; the next one is due at 4, as the fire date below confirms.
    EXPECT_EQ(repeating, 3);
    EXPECT_EQ(seenInfo.string(), "info");
    EXPECT_EQ(oneShot, 1);
    EXPECT_FALSE(oneShotTimer->isValid());
    EXPECT_EQ(selfStopping, 2);
    EXPECT_DOUBLE_EQ(repeatingTimer->fireDate(), start + 4.0);

    // A wall-clock jump does not move the schedule; the fire date is reported in the new wall time.
    m_clock.clock().setWallTime(start + 1000);
    // The schedule stands at t = 3.5 with the next firing at 4.0, so 0.5 seconds remain, counted
    // from the new wall time.
    EXPECT_DOUBLE_EQ(repeatingTimer->fireDate(), start + 1000 + 0.5);
    m_clock.advance(0.5);
    EXPECT_EQ(repeating, 4);

    // Firing by hand keeps a repeating timer's schedule and ends a one-shot timer.
    repeatingTimer->fire();
    EXPECT_EQ(repeating, 5);
    EXPECT_TRUE(repeatingTimer->isValid());
    // The clock is at t = 4.0, which is wall time start + 1000.5. The next scheduled firing is a
    // second later, so the extra firing by hand has not shifted it.
    EXPECT_DOUBLE_EQ(repeatingTimer->fireDate(), start + 1000 + 1.5);
    int manual = 0;
    auto manualTimer = NSTimer::timerWithTimeIntervalRepeatsBlock(10, false, [&](auto&) { ++manual; });
    // This timer was never added to a loop, and firing by hand still works. The first call ends
    // it, so the second does nothing.
    manualTimer->fire();
    manualTimer->fire();
    EXPECT_EQ(manual, 1);
    EXPECT_FALSE(manualTimer->isValid());

    // The timer keeps its target alive until it is invalidated.
    EXPECT_FALSE(weakOwner.expired());
    repeatingTimer->invalidate();
    EXPECT_TRUE(weakOwner.expired());
    m_clock.advance(5);
    EXPECT_EQ(repeating, 5);
}

// A timer that is due again at once could keep one pass busy for ever, or keep a drain from
// finishing. It gets a single callout per pass and does not count as work that a drain must wait
// for.
TEST_F(NSRunLoopTest, ZeroIntervalRepeatingTimerFiresOncePerPassAndIsNotPendingWork)
{
    int fired = 0;
    auto timer = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(0, true, [&](auto&) { ++fired; });
    runOnePass();
    runOnePass();
    runOnePass();
    EXPECT_EQ(fired, 3);
    drainAll(); // must return although the timer is always due
    timer->invalidate();
}

TEST_F(NSRunLoopTest, DelayedPerformsKeepTargetsAndCancelByTarget)
{
    auto kept = NSObject::init();
    auto cancelled = NSObject::init();
    Weak<NSObject> weakKept = kept;
    Weak<NSObject> weakCancelled = cancelled;
    performSelectorAfterDelay(
        kept, "show", [&] { m_log.push_back("kept show"); }, 1.0);
    performSelectorAfterDelay(
        kept, "hide", [&] { m_log.push_back("kept hide"); }, 1.0);
    performSelectorAfterDelay(
        cancelled, "show", [&] { m_log.push_back("cancelled show"); }, 0.5);
    performSelectorAfterDelay(
        kept, "zero", [&] { m_log.push_back("kept zero"); }, 0);

    // Cancelling by target drops each perform filed for that object and the reference held with
    // it, so the object dies as soon as the local one is cleared. Cancelling by target and
    // selector leaves "show" and "zero" of the other object in place.
    cancelPreviousPerformRequestsWithTarget(cancelled);
    cancelPreviousPerformRequestsWithTargetSelector(kept, "hide");
    kept = nullptr;
    cancelled = nullptr;
    EXPECT_TRUE(weakCancelled.expired());
    EXPECT_FALSE(weakKept.expired());

    drainAll(); // a zero-delay perform is pending work
    EXPECT_EQ(m_log, (std::vector<std::string> { "kept zero" }));
    // Brings "show" to its due time. It was the last perform holding the target, so the target
    // must be gone once it has run.
    m_clock.advance(1.0);
    EXPECT_EQ(m_log, (std::vector<std::string> { "kept zero", "kept show" }));
    EXPECT_TRUE(weakKept.expired());

    // A perform cancelled by an earlier callout of the same pass does not run.
    auto grid = NSObject::init();
    // Both performs fall due at 1.0 and "collapse" was filed first, so it runs first and removes
    // "expand", which the same pass was about to run.
    performSelectorAfterDelay(
        grid, "collapse", [&] { cancelPreviousPerformRequestsWithTargetSelector(grid, "expand"); }, 1.0);
    performSelectorAfterDelay(
        grid, "expand", [&] { m_log.push_back("expand"); }, 1.0);
    m_clock.advance(1.0);
    EXPECT_EQ(m_log.back(), "kept show");
}

// Thousands of performs falling due in one pass (a grid collapsing thousands of sections at once
// ends each slide by one) beside as many that wait: taking and running them costs the loop a
// bounded amount per perform, not one that grows with how many are filed.
TEST_F(NSRunLoopTest, APassTakesItsDuePerformsAtABoundedCostEach)
{
    constexpr int kPerforms = 4000;
    std::vector<Ref<NSObject>> targets;
    int ran = 0;
    for (int i = 0; i < kPerforms; ++i) {
        targets.push_back(NSObject::init());
        performSelectorAfterDelay(
            targets.back(), "now", [&ran] { ++ran; }, 0.1);
        // These wait far beyond the first pass, so the loop holds 8000 performs while it takes the
        // 4000 due ones.
        performSelectorAfterDelay(
            targets.back(), "later", [&ran] { ++ran; }, 10.0);
    }
    uint64_t before = m_main->delayedPerformEntriesHandled();
    m_clock.advance(0.1);
    EXPECT_EQ(ran, kPerforms);
    // The limit is 8 entries for each due perform, 32000 in all. Searching the 8000 filed entries
    // once for each of the 4000 would handle 32 million and fail clearly. Counting entries, not
    // time, keeps the result independent of the machine's speed.
    EXPECT_LE(m_main->delayedPerformEntriesHandled() - before, 8u * kPerforms);
    m_clock.advance(10.0);
    EXPECT_EQ(ran, 2 * kPerforms);
}

TEST_F(NSRunLoopTest, ChainOfZeroDelayPerformsAdvancesOneLinkPerPass)
{
    auto target = NSObject::init();
    int links = 0;
    // The function captures itself by reference to file its next link, so it has to outlive the
    // last pass that runs one. The drain at the end makes sure of that.
    std::function<void()> link = [&] {
        if (++links < 5)
            performSelectorAfterDelay(target, "link", link, 0);
    };
    performSelectorAfterDelay(target, "link", link, 0);
    // A perform filed during a pass is not run by that pass even with a zero delay, so three
    // passes give three links. The drain then runs links four and five, and the fifth files
    // nothing more.
    for (int pass = 1; pass <= 3; ++pass) {
        runOnePass();
        EXPECT_EQ(links, pass);
    }
    drainAll();
    EXPECT_EQ(links, 5);
}

TEST_F(NSRunLoopTest, ThreadRunsItsOwnLoopKeptAliveByAPort)
{
    std::mutex lock;
    std::vector<std::string> seen;
    // Called on the worker and on the main thread, so each entry is added under the lock.
    auto record = [&](std::string what) {
        std::lock_guard guard(lock);
        seen.push_back(std::move(what));
    };
    auto port = NSPort::port();
    Ref<NSTimer> timer;
    auto thread = NSThread::detachNewThreadWithBlock([&] {
        NSThread::currentThread()->setName("Worker");
        auto loop = NSRunLoop::currentRunLoop();
        // The port never receives anything here; it gives the loop an input to wait for, so that
        // run() does not return at once.
        loop->addPortForMode(port, NSDefaultRunLoopMode);
        timer = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(1.0, true, [&](auto&) { record("tick"); });
        loop->run();
        record("loop ended");
    });
    performSelectorOnThread(
        thread, [&] { record("perform on " + NSThread::currentThread()->name()); }, false);
    // Lets the worker set its name, schedule its timer and settle in its loop before the clock
    // moves, so the ticks are counted from a known start.
    drainAll();
    // Two ticks, at 1.0 and 2.0; the third would come at 3.0.
    m_clock.advance(2.5);
    // With true the call returns after the block has run on the worker, which fixes "waited" ahead
    // of "inline" in the log.
    performSelectorOnThread(
        thread, [&] { record(NSThread::isMainThread() ? "main" : "waited"); }, true);
    // Waiting for the main thread from the main thread runs inline.
    performSelectorOnMainThread([&] { record("inline"); }, true);
    EXPECT_TRUE(thread->isExecuting());

    // Without its port and timer the loop has no input left and run() returns.
    performSelectorOnThread(
        thread,
        [&] {
            timer->invalidate();
            NSRunLoop::currentRunLoop()->removePortForMode(port, NSDefaultRunLoopMode);
        },
        false);
    drainAll();
    EXPECT_TRUE(thread->isFinished());
    performSelectorOnThread(
        thread, [&] { record("after the end"); }, true); // returns, runs nothing
    std::lock_guard guard(lock);
    EXPECT_EQ(
        seen, (std::vector<std::string> { "perform on Worker", "tick", "tick", "waited", "inline", "loop ended" }));
}

// A sleeping thread wakes when the virtual clock reaches its time: 4.9 seconds leave it asleep and
// the last 0.1 completes the five.
TEST_F(NSRunLoopTest, SleepAndRunUntilDateFollowTheClock)
{
    std::atomic<int> stage { 0 };
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
        NSThread::sleepForTimeInterval(5);
        stage = 1;
    });
    m_clock.advance(4.9);
    EXPECT_EQ(stage, 0);
    m_clock.advance(0.1);
    EXPECT_EQ(stage, 1);

    // A loop with nothing in the mode returns at once.
    std::atomic<bool> returned { false };
    NSThread::detachNewThreadWithBlock([&] {
        // The clock is not advanced after this call, so the date is never reached. The thread can
        // get past it because its loop has no input in the default mode.
        NSRunLoop::currentRunLoop()->runUntilDate(Clock::wallTime() + 100);
        returned = true;
    });
    drainAll();
    EXPECT_TRUE(returned);
}

TEST_F(NSRunLoopTest, RunModeBeforeDateReturnsOnInputStopOrDate)
{
    std::mutex lock;
    std::vector<std::string> results;
    auto record = [&](std::string what) {
        std::lock_guard guard(lock);
        results.push_back(std::move(what));
    };
    Ref<NSRunLoop> workerLoop;
    auto port = NSPort::port();
    auto thread = NSThread::detachNewThreadWithBlock([&] {
        auto loop = NSRunLoop::currentRunLoop();
        // False means the mode had nothing to wait for. The distant date plays no part, as the
        // call returns without waiting.
        record(loop->runModeBeforeDate(NSDefaultRunLoopMode, Clock::distantFuture) ? "ran" : "no input");
        loop->addPortForMode(port, NSDefaultRunLoopMode);
        workerLoop = loop;
        // The port was added to the default mode, so another mode still counts as empty.
        record(loop->runModeBeforeDate("CustomMode", Clock::distantFuture) ? "ran" : "no input in custom mode");
        // Now the port gives the mode an input and the call waits until stop() ends it. It returns
        // true, since the mode did run.
        record(loop->runModeBeforeDate(NSDefaultRunLoopMode, Clock::distantFuture) ? "stopped" : "?");
        loop->runUntilDate(Clock::wallTime() + 3);
        record("date passed");
    });
    drainAll(); // the worker now waits in its loop for input that never comes
    // The worker assigned workerLoop before it began to wait, and the drain above has let it get
    // that far, so the reference is set when it is read here.
    workerLoop->stop();
    drainAll(); // and now until the date
    {
        // The lock is held in a block of its own because the worker needs it to record "date
        // passed" once the clock advances.
        std::lock_guard guard(lock);
        EXPECT_EQ(results, (std::vector<std::string> { "no input", "no input in custom mode", "stopped" }));
    }
    m_clock.advance(3);
    EXPECT_TRUE(thread->isFinished());
    std::lock_guard guard(lock);
    EXPECT_EQ(results.back(), "date passed");
}

// The look at a loop's repeating timers lists each valid one with its interval, mode and what it
// can be traced to: the target's class, or the function that wrote its block.
TEST_F(NSRunLoopTest, ListsRepeatingTimersWithWhatSetThem)
{
    auto ticker = Ticker::init();
    auto targeted = NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
        0.25, ticker, &Ticker::tick, Value(), true);
    auto block = startTicking(1.0 / 60);
    // Made by a helper that wraps the target in a block of its own, so its owner is reported as
    // that helper and not as the class Ticker.
    auto weak = NSTimer::scheduledRepeatingTimerWithWeakTarget(0.5, ticker, &Ticker::tick);
    auto tracking = NSTimer::timerWithTimeIntervalRepeatsBlock(0, true, [](const Ref<NSTimer>&) {});
    m_main->addTimerForMode(tracking, UITrackingRunLoopMode);
    // Not listed: a one-shot timer, an invalidated timer and a timer on another loop.
    NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(0.1, false, [](const Ref<NSTimer>&) {});
    startTicking(0.1)->invalidate();
    Ref<NSRunLoop> elsewhere;
    // A plain thread asks for its loop and ends. The reference taken here keeps that loop alive,
    // so a timer can be added to it afterwards.
    std::thread([&] { elsewhere = NSRunLoop::currentRunLoop(); }).join();
    auto onElsewhere = NSTimer::timerWithTimeIntervalRepeatsBlock(0.1, true, [](const Ref<NSTimer>&) {});
    elsewhere->addTimerForMode(onElsewhere, NSDefaultRunLoopMode);

    auto listed = scheduledRepeatingTimers(*m_main);
    struct Expected {
        Ref<NSTimer> timer;
        NSTimeInterval interval;
        std::string mode;
        std::string owner;
    };
    const std::vector<Expected> expected {
        { targeted, 0.25, NSDefaultRunLoopMode, "Ticker" },
        { block, 1.0 / 60, NSDefaultRunLoopMode, "(anonymous namespace)::startTicking" },
        { weak, 0.5, NSDefaultRunLoopMode,
            "NSTimer::scheduledRepeatingTimerWithWeakTarget<(anonymous namespace)::Ticker>" },
        { tracking, 0, UITrackingRunLoopMode, "NSRunLoopTest_ListsRepeatingTimersWithWhatSetThem_Test::TestBody" },
    };
    ASSERT_EQ(listed.size(), expected.size());
    // Compared position by position, so the order counts too: the default-mode timers in the order
    // they were scheduled, then the tracking one.
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].owner);
        EXPECT_EQ(listed[i].timer, expected[i].timer);
        EXPECT_DOUBLE_EQ(listed[i].interval, expected[i].interval);
        EXPECT_EQ(listed[i].mode, expected[i].mode);
        EXPECT_EQ(listed[i].owner, expected[i].owner);
    }
    for (auto& timer : { targeted, block, weak, tracking, onElsewhere })
        timer->invalidate();
}

// The reset hands the keeper each valid repeating timer it drops, once however many modes it was
// in; those the keeper takes stay valid and fire no more, the rest are invalidated. Without a
// keeper every timer is invalidated.
TEST_F(NSRunLoopTest, ResetHandsItsRepeatingTimersToTheKeeper)
{
    int fired = 0;
    auto fast = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(0.1, true, [&](auto&) { ++fired; });
    // Puts the timer in a second mode. It must be offered once, under the default mode it was
    // scheduled in first.
    m_main->addTimerForMode(fast, UITrackingRunLoopMode);
    auto slow = startTicking(5);
    auto oneShot = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(0.1, false, [](auto&) {});
    std::vector<std::pair<Ref<NSTimer>, std::string>> offered;
    // Takes timers with an interval under one second: the 0.1 timer is kept and the 5 second one
    // is refused. The one-shot timer is never offered, because the keeper is asked about repeating
    // timers alone.
    auto previous = setDroppedTimerKeeper([&](NSRunLoop& loop, const ScheduledRepeatingTimer& timer) {
        EXPECT_EQ(&loop, m_main.get());
        offered.emplace_back(timer.timer, timer.mode);
        return timer.interval < 1;
    });
    m_main->resetForTesting();
    setDroppedTimerKeeper(nullptr);
    auto withoutKeeper = startTicking(0.1);
    m_main->resetForTesting();
    // Puts back whatever keeper was set before, so that this test does not change how later resets
    // behave.
    setDroppedTimerKeeper(previous);

    const std::vector<std::pair<Ref<NSTimer>, std::string>> expected {
        { fast, NSDefaultRunLoopMode },
        { slow, NSDefaultRunLoopMode },
    };
    EXPECT_EQ(offered, expected);
    EXPECT_TRUE(fast->isValid());
    EXPECT_FALSE(slow->isValid());
    EXPECT_FALSE(oneShot->isValid());
    EXPECT_FALSE(withoutKeeper->isValid());
    // A kept timer is valid but belongs to no loop any more, so ten intervals pass without a
    // callout.
    m_clock.advance(1);
    drainAll();
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(scheduledRepeatingTimers(*m_main).empty());
    // The kept timer escaped the reset, so the test ends it itself.
    fast->invalidate();
}

// Every run loop alive is listed, the main one and other threads'; one whose last holder let go
// of it is not.
TEST_F(NSRunLoopTest, ListsEveryRunLoopAlive)
{
    Ref<NSRunLoop> kept;
    NSRunLoop* gone = nullptr;
    std::thread([&] { kept = NSRunLoop::currentRunLoop(); }).join();
    // Keeps the bare address and no reference, so the loop goes away with its thread. The address
    // is only compared below and must never be dereferenced.
    std::thread([&] { gone = NSRunLoop::currentRunLoop().get(); }).join();
    auto loops = allRunLoops();
    auto listed = [&](const NSRunLoop* loop) {
        return std::any_of(loops.begin(), loops.end(), [&](auto& l) { return l.get() == loop; });
    };
    EXPECT_TRUE(listed(m_main.get()));
    EXPECT_TRUE(listed(kept.get()));
    EXPECT_FALSE(listed(gone));
}
