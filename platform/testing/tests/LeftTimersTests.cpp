#include "foundation/NSRunLoop.h"
#include "foundation/NSRunLoopTimers.h"
#include "foundation/NSTimer.h"
#include "testing/DisabledTests.h"
#include "testing/Drain.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

Ref<NSTimer> startTicking(NSTimeInterval interval)
{
    return NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(interval, true, [](const Ref<NSTimer>&) {});
}

// A view that draws on a fast timer, made either way a screen makes one: holding its target
// weakly and stopping it when the view goes, or holding it strongly, so that the view and its
// timer keep each other.
class Drawing : public NSObject {
    VX_OBJECT(Drawing, NSObject)

public:
    using NSObject::NSObject;
    enum class Timer { StoppedWhenItGoes, HoldingIt };
    static Ref<Drawing> init(Timer kind)
    {
        auto drawing = make<Drawing>();
        drawing->m_timer = kind == Timer::StoppedWhenItGoes
            ? NSTimer::scheduledRepeatingTimerWithWeakTarget(1.0 / 30, drawing, &Drawing::draw)
            : NSTimer::scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeats(
                1.0 / 30, drawing, &Drawing::draw, Value(), true);
        return drawing;
    }
    ~Drawing() override { m_timer->invalidate(); }
    const Ref<NSTimer>& timer() const { return m_timer; }
    void draw(const Ref<NSTimer>&) { }

private:
    Ref<NSTimer> m_timer;
};

// The timers the disabled tests leave, for the last of them to look at.
struct LeftBehind {
    Ref<NSTimer> heldByItsView;
    Ref<NSTimer> onAnotherThread;
    Ref<NSRunLoop> anotherThreadsLoop;
    Ref<NSTimer> slowDroppedByReset;
};
LeftBehind& leftBehind()
{
    static LeftBehind s_left;
    return s_left;
}

} // namespace

// The tests the check below runs: run alone they show what the testing main does with a timer a
// test leaves behind.
TEST(LeftTimers, DISABLED_A_LeavesAFastTimer)
{
    startTicking(1.0 / 15);
}

TEST(LeftTimers, DISABLED_B_StartsWithNothingLeft)
{
    EXPECT_TRUE(scheduledRepeatingTimers(*NSRunLoop::mainRunLoop()).empty());
}

TEST(LeftTimers, DISABLED_C_LeavesASlowTimer)
{
    startTicking(5);
}

TEST(LeftTimers, DISABLED_D_LeavesAFastTimerItStopped)
{
    startTicking(1.0 / 60)->invalidate();
}

// A test that leaves a fast repeating timer on the main run loop fails, naming the timer; the
// timer is stopped so the next test starts without it. A slow timer, or one stopped, passes.
TEST(LeftTimers, FailTheTestThatLeftThemAndAreStopped)
{
    auto [output, failed] = runDisabledTestsAlone("LeftTimers.DISABLED_*");
    SCOPED_TRACE(output);
    EXPECT_TRUE(failed);
    EXPECT_NE(output.find("[  FAILED  ] LeftTimers.DISABLED_A_LeavesAFastTimer ("), std::string::npos);
    EXPECT_NE(output.find("firing every 0.0666667 s (15 a second) in mode kCFRunLoopDefaultMode, set by "
                          "(anonymous namespace)::startTicking"),
        std::string::npos);
    for (const char* passed :
        { "DISABLED_B_StartsWithNothingLeft", "DISABLED_C_LeavesASlowTimer", "DISABLED_D_LeavesAFastTimerItStopped" })
        EXPECT_NE(output.find(std::string("[       OK ] LeftTimers.") + passed), std::string::npos) << passed;
}

// A fixture that resets the run loop in its teardown, as many do, while its member may still
// hold a view.
class LeftTimersAfterReset : public ::testing::Test {
protected:
    void TearDown() override
    {
        drainAll();
        resetForTesting();
    }

    Ref<Drawing> m_drawing;
};

TEST_F(LeftTimersAfterReset, DISABLED_A_LetsGoOfAViewItsTimerHolds)
{
    leftBehind().heldByItsView = Drawing::init(Drawing::Timer::HoldingIt)->timer();
}

TEST_F(LeftTimersAfterReset, DISABLED_B_StartsWithNothingLeft)
{
    EXPECT_FALSE(leftBehind().heldByItsView->isValid());
    EXPECT_TRUE(scheduledRepeatingTimers(*NSRunLoop::mainRunLoop()).empty());
}

// The reset comes before the fixture lets go of the view, which stops its timer as it goes.
TEST_F(LeftTimersAfterReset, DISABLED_C_HoldsAViewThatStopsItsTimer)
{
    m_drawing = Drawing::init(Drawing::Timer::StoppedWhenItGoes);
}

TEST_F(LeftTimersAfterReset, DISABLED_D_LeavesASlowTimer)
{
    leftBehind().slowDroppedByReset = startTicking(5);
}

TEST_F(LeftTimersAfterReset, DISABLED_E_LeavesAFastTimerOnAnotherThreadsLoop)
{
    // The loop outlives its thread, as a worker's loop does while the worker waits in it.
    std::thread([] {
        leftBehind().anotherThreadsLoop = NSRunLoop::currentRunLoop();
        leftBehind().onAnotherThread = startTicking(0.1);
    }).join();
}

TEST_F(LeftTimersAfterReset, DISABLED_F_FindsWhatWasLeftStopped)
{
    auto& left = leftBehind();
    EXPECT_FALSE(left.slowDroppedByReset->isValid());
    EXPECT_FALSE(left.onAnotherThread->isValid());
    EXPECT_TRUE(scheduledRepeatingTimers(*left.anotherThreadsLoop).empty());
    left = {};
}

// A fast repeating timer that a reset in the fixture's teardown takes off the loop fails the test
// that left it, as one left on the loop does, unless its owner stops it as the fixture lets go of
// it; a slow one is stopped by the reset and passes. Other threads' loops are looked at too.
TEST(LeftTimers, FailTheTestThatLeftThemBeforeAReset)
{
    auto [output, failed] = runDisabledTestsAlone("LeftTimersAfterReset.DISABLED_*");
    SCOPED_TRACE(output);
    EXPECT_TRUE(failed);
    const std::pair<const char*, const char*> failures[] = {
        { "DISABLED_A_LetsGoOfAViewItsTimerHolds",
            "a repeating timer running on the main run loop (a reset took it off, still valid), firing every "
            "0.0333333 s (30 a second) in mode kCFRunLoopDefaultMode, set by Drawing" },
        { "DISABLED_E_LeavesAFastTimerOnAnotherThreadsLoop",
            "a repeating timer scheduled on another thread's run loop, firing every 0.1 s (10 a second) in mode "
            "kCFRunLoopDefaultMode, set by (anonymous namespace)::startTicking" },
    };
    for (auto [test, message] : failures) {
        EXPECT_NE(output.find(std::string("[  FAILED  ] LeftTimersAfterReset.") + test + " ("), std::string::npos)
            << test;
        EXPECT_NE(output.find(message), std::string::npos) << test;
    }
    for (const char* passed : { "DISABLED_B_StartsWithNothingLeft", "DISABLED_C_HoldsAViewThatStopsItsTimer",
             "DISABLED_D_LeavesASlowTimer", "DISABLED_F_FindsWhatWasLeftStopped" })
        EXPECT_NE(output.find(std::string("[       OK ] LeftTimersAfterReset.") + passed), std::string::npos) << passed;
}
