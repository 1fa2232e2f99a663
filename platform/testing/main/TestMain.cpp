#include "foundation/HeapSettings.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSRunLoopTimers.h"
#include "foundation/NSTimer.h"
#include "testing/Sanitizers.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sstream>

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

// A test leaves no fast repeating timer on the main run loop. One left behind (a screen or view
// let go while its frame or refresh timer keeps it alive) fires in every later test, and a test
// that moves the virtual clock a long way steps through each of its firings. Checked as the test
// ends, after its teardown and its fixture's destructor, so what the test's scopes held is gone.
// A timer found is reported as the test's failure and then invalidated, so the failure stays
// with the test that left it and the next test starts clean. Slow timers (a refresh every few
// seconds or more) cost little when the clock moves and are left alone.
class NoFastTimersLeft final : public ::testing::EmptyTestEventListener {
public:
    // Firing more often than this, per second, counts as fast.
    static constexpr double kFastestAllowed = 2;

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (auto& left : scheduledRepeatingTimers(*NSRunLoop::mainRunLoop())) {
            if (left.interval * kFastestAllowed >= 1)
                continue;
            std::ostringstream message;
            message << "the test left a repeating timer scheduled on the main run loop, firing ";
            if (left.interval > 0)
                message << "every " << left.interval << " s (" << 1 / left.interval << " a second)";
            else
                message << "on every pass";
            message << " in mode " << left.mode << ", set by " << (left.owner.empty() ? "?" : left.owner)
                    << "; what owns it must invalidate it (or hold its target weakly) when it goes";
            ADD_FAILURE() << message.str();
            left.timer->invalidate();
        }
    }
};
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
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSingletons);
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoFastTimersLeft);
    return RUN_ALL_TESTS();
}
