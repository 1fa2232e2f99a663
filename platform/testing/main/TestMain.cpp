#include "foundation/HeapSettings.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSRunLoopTimers.h"
#include "foundation/NSTimer.h"
#include "testing/Sanitizers.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
class Environment final : public ::testing::Environment {
public:
    void SetUp() override { TestEnvironment::install(); }
    void TearDown() override { TestEnvironment::uninstall(); }
};

// Each test starts from fresh process-wide singletons (those the program registered), whatever
// ran before it.
class FreshSingletons final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { TestEnvironment::resetBeforeEachTest(); }
};

// A test leaves no fast repeating timer behind on any run loop. One left behind (a screen or
// view let go while its frame or refresh timer keeps it alive) fires in every later test, and a
// test that moves the virtual clock a long way steps through each of its firings. Checked as the
// test ends, after its teardown and its fixture's destructor, so what the test's scopes held is
// gone. A timer found is reported as the test's failure and then invalidated, so the failure
// stays with the test that left it and the next test starts clean. Slow timers (a refresh every
// few seconds or more) cost little when the clock moves and are left alone.
//
// Fixtures often reset the run loop in their teardown, which drops its timers before the check
// looks. The reset hands its fast repeating timers to this check instead of invalidating them:
// they fire no more but stay valid. One still valid when the test ends counts as left behind,
// the same as one still scheduled. A fixture may reset while its members still hold the screen
// that owns such a timer (members go after the teardown): an owner that stops its timer when it
// goes has done so by the time the test ends, and passes.
class NoFastTimersLeft final : public ::testing::EmptyTestEventListener {
public:
    // Firing more often than this, per second, counts as fast.
    static constexpr double kFastestAllowed = 2;

    NoFastTimersLeft()
    {
        setDroppedTimerKeeper(
            [this](NSRunLoop& loop, const ScheduledRepeatingTimer& timer) { return keep(loop, timer); });
    }
    ~NoFastTimersLeft() override { setDroppedTimerKeeper(nullptr); }

    void OnTestStart(const ::testing::TestInfo&) override
    {
        std::lock_guard guard(m_lock);
        m_inTest = true;
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::vector<Left> left;
        {
            std::lock_guard guard(m_lock);
            m_inTest = false;
            left.swap(m_dropped);
        }
        auto main = NSRunLoop::mainRunLoop();
        for (auto& loop : allRunLoops()) {
            for (auto& timer : scheduledRepeatingTimers(*loop)) {
                if (isFast(timer))
                    left.push_back({ std::move(timer), loop == main, false });
            }
        }
        std::set<NSTimer*> reported; // a timer in several modes, or kept and then scheduled again
        for (auto& timer : left) {
            if (timer.timer.timer->isValid() && reported.insert(timer.timer.timer.get()).second)
                ADD_FAILURE() << describe(timer);
            timer.timer.timer->invalidate();
        }
    }

private:
    struct Left {
        ScheduledRepeatingTimer timer;
        bool onMainLoop;
        bool droppedByReset;
    };

    static bool isFast(const ScheduledRepeatingTimer& timer) { return timer.interval * kFastestAllowed < 1; }

    // Takes the fast repeating timers a reset drops while a test runs; outside a test (a suite's
    // set-up or tear-down) the reset invalidates them as it would without the check.
    bool keep(NSRunLoop& loop, const ScheduledRepeatingTimer& timer)
    {
        if (!isFast(timer))
            return false;
        bool onMainLoop = &loop == NSRunLoop::mainRunLoop().get();
        std::lock_guard guard(m_lock);
        if (!m_inTest)
            return false;
        m_dropped.push_back({ timer, onMainLoop, true });
        return true;
    }

    static std::string describe(const Left& left)
    {
        const auto& timer = left.timer;
        std::ostringstream message;
        message << "the test left a repeating timer " << (left.droppedByReset ? "running on " : "scheduled on ")
                << (left.onMainLoop ? "the main run loop" : "another thread's run loop")
                << (left.droppedByReset ? " (a reset took it off, still valid)" : "") << ", firing ";
        if (timer.interval > 0)
            message << "every " << timer.interval << " s (" << 1 / timer.interval << " a second)";
        else
            message << "on every pass";
        message << " in mode " << timer.mode << ", set by " << (timer.owner.empty() ? "?" : timer.owner)
                << "; what owns it must invalidate it (or hold its target weakly) when it goes";
        return message.str();
    }

    std::mutex m_lock;
    bool m_inTest = false;
    std::vector<Left> m_dropped;
};
// A program that is ended (exit, from a test or from any thread) before its run of tests has
// returned would end with the status exit was given, 0 included, and print a summary of the
// tests that ran so far, or none: a run of it would look passed. The handler below, run by exit,
// turns such an end into a failure that names the test it came from. Only the program's own
// process is judged: a death test's child, or a child a test forks, ends as its test expects.
std::atomic<bool> s_runReturned { false };
pid_t s_programProcess = 0;

void failAnEndBeforeTheRunReturned()
{
    if (s_runReturned.load() || getpid() != s_programProcess)
        return;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string where = test ? std::string(" in ") + test->test_suite_name() + "." + test->name() : std::string();
    std::fprintf(stderr,
        "\nthe program was ended (by exit)%s before its tests had all run: the run fails, whatever status exit was "
        "given\n",
        where.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

bool isDeathTestsChild(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0)
            return true;
    }
    return false;
}
} // namespace

#if defined(VX_UNDER_ADDRESS_SANITIZER)
// The leak check at exit scans each thread's thread-local storage. For the blocks the C library
// allocates later, for modules loaded with dlopen (the GL driver's compiler), the sanitizer also
// keeps a list of its own, filled as it intercepts __tls_get_addr. This compiler's sanitizer
// reads a block's bounds from the 16 bytes before it when the block starts 16 bytes into a page
// (a header older C libraries wrote there); this C library takes such blocks from the heap, so
// those bytes are the heap's chunk header, the bounds are junk and the scan dies at exit
// ("Tracer caught signal 11") whenever the heap happens to put a block there (one 24-byte block
// in 256). The list is turned off: the leak check still takes those blocks as reachable and scans
// what they point to (LeakCheckTests), and scans static thread-local storage, stacks, registers,
// globals and the heap as before.
extern "C" const char* __lsan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char** argv)
{
    // The heap the application runs with, set before any thread starts: what a test measures of
    // the process's memory is then what the application would use (with the allocator's own
    // defaults, its threshold for mapping large blocks moves with what was freed last, and a
    // body buffer grown on the heap stays resident after it is freed).
    HeapSettings::apply();
    const bool deathTestsChild = isDeathTestsChild(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSingletons);
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoFastTimersLeft);
    if (!deathTestsChild) {
        s_programProcess = getpid();
        std::atexit(failAnEndBeforeTheRunReturned);
    }
    int status = RUN_ALL_TESTS();
    s_runReturned = true;
    return status;
}
