#include "foundation/NSRunLoop.h"
#include "foundation/NSTimer.h"
#include "net/NSURL.h"
#include "net/NSURLSession.h"
#include "testing/DisabledTests.h"
#include "testing/HostedWindow.h"
#include "testing/URLStubs.h"
#include "uikit/UIApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A hosted window inside a scope that already installed a virtual clock moves that clock, and
// leaves it installed when it goes; on its own it installs a clock and takes it away again.
TEST(HostedWindow, SharesAnInstalledClockOrBringsItsOwn)
{
    ASSERT_FALSE(Clock::source()->isVirtual());
    {
        ScopedVirtualClock outer;
        {
            HostedWindow host;
            EXPECT_EQ(&host.clock(), &outer.clock());
            ASSERT_TRUE(host.window());
            EXPECT_TRUE(host.window()->isKeyWindow());
            EXPECT_EQ(host.window()->rootViewController(), host.root());
        }
        EXPECT_EQ(Clock::source().get(), &outer.clock());
    }
    {
        HostedWindow host(HostedWindow::Window::None);
        EXPECT_TRUE(Clock::source()->isVirtual());
        EXPECT_FALSE(host.window());
    }
    EXPECT_FALSE(Clock::source()->isVirtual());
}

// Work due within the settle time runs before the host goes; later work is dropped with it.
TEST(HostedWindow, SettlesBeforeItResets)
{
    std::vector<double> ran;
    {
        HostedWindow host(HostedWindow::Window::None);
        host.setSettleSeconds(1);
        auto target = NSObject::init();
        performSelectorAfterDelay(
            target, "soon", [&] { ran.push_back(0.5); }, 0.5);
        performSelectorAfterDelay(
            target, "later", [&] { ran.push_back(2); }, 2);
    }
    EXPECT_EQ(ran, std::vector<double> { 0.5 });
}

// Faults planted under the fixture most tests use, whose teardown resets the host and the run
// loop: the test kit's checks must still name them. Run by the test below, each in a process of
// its own.
class HostedWindowPlanted : public ::testing::Test {
protected:
    HostedWindow m_host;
};

TEST_F(HostedWindowPlanted, DISABLED_LeavesASixtyHertzTimer)
{
    NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(1.0 / 60, true, [](const Ref<NSTimer>&) {});
}

TEST_F(HostedWindowPlanted, DISABLED_LoadsAnUnstubbedURL)
{
    URLStubs stubs;
    NSURLSession::sharedSession()->dataTaskWithURL(NSURL::URLWithString("http://charts.test/list"))->resume();
    drainAll();
}

TEST(HostedWindow, ItsTeardownHidesNoLeftTimerAndNoRequestToTheNetwork)
{
    const std::pair<const char*, const char*> cases[] = {
        { "DISABLED_LeavesASixtyHertzTimer",
            "a repeating timer running on the main run loop (a reset took it off, still valid), firing every "
            "0.0166667 s (60 a second)" },
        { "DISABLED_LoadsAnUnstubbedURL", "none of its URL stubs answers: GET http://charts.test/list" },
    };
    for (auto [test, message] : cases) {
        auto [output, failed] = runDisabledTestsAlone(std::string("HostedWindowPlanted.") + test);
        SCOPED_TRACE(output);
        EXPECT_TRUE(failed) << test;
        EXPECT_NE(output.find(message), std::string::npos) << test;
    }
}

} // namespace
