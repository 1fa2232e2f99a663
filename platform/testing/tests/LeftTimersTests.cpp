#include "foundation/NSRunLoop.h"
#include "foundation/NSRunLoopTimers.h"
#include "foundation/NSTimer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

Ref<NSTimer> startTicking(NSTimeInterval interval)
{
    return NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(interval, true, [](const Ref<NSTimer>&) {});
}

// Runs this program's disabled LeftTimers tests in a process of their own, in their written
// order; returns what it printed and whether it failed.
std::pair<std::string, bool> runLeftTimersTests()
{
    std::string command = "'" + std::filesystem::read_symlink("/proc/self/exe").string()
        + "' --gtest_also_run_disabled_tests --gtest_filter='LeftTimers.DISABLED_*' --gtest_shuffle=0"
          " --gtest_repeat=1 --gtest_output= 2>&1";
    FILE* child = popen(command.c_str(), "r");
    if (!child)
        return { "could not start the program", true };
    std::string output;
    std::array<char, 4096> buffer {};
    while (size_t n = fread(buffer.data(), 1, buffer.size(), child))
        output.append(buffer.data(), n);
    int status = pclose(child);
    return { output, !(WIFEXITED(status) && WEXITSTATUS(status) == 0) };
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
    auto [output, failed] = runLeftTimersTests();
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
