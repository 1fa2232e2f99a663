#include "crashreporter/HBRPMCrashReporter.h"
#include "net/NetworkHosts.h"
#include "sdk/HBRCrashManager.h"
#include "sdk/HBRFeedbackManager.h"
#include "sdk/HBRHarborHelper.h"
#include "sdk/HBRHarborManager.h"
#include "sdk/HBRUpdateManager.h"
#include "security/SecItem.h"
#include "testing/HostRecorder.h"
#include "testing/TemporarySandbox.h"
#include "testing/VirtualClock.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/ServiceSimScope.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The kit's identifier in force outside store builds.
const char* const kBeta = "a41f07c2e98d3b56f10e7ac42d9b6853";

// Left out of the undefined-behaviour checks, which would stop the process with a report before
// the fault the test is about.
__attribute__((noinline, no_sanitize("undefined"))) void crashLikeTheApplication()
{
    volatile int* volatile target = nullptr;
    *target = 1;
}

std::string readAll(int descriptor)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(descriptor, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, size_t(n));
    }
}

void writeAll(int descriptor, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = write(descriptor, text.data() + sent, text.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

void resetKit()
{
    HBRHarborManager::resetSharedHarborManagerForTesting();
    HBRCrashManager::resetForTesting();
    HBRResetHelperForTesting();
}

// The launched application runs for `seconds` of its clock, its loads answered as it goes.
void runFor(ScopedVirtualClock& clock, double seconds)
{
    for (double done = 0; done < seconds; done += 0.5) {
        clock.advance(0.5);
        settleLoopback(clock);
    }
}

// The first launch, in a child process: the application starts against the service at the
// address read from `addressPipe`, runs until the kit's components have started, and crashes.
// Every host its URL loading reaches is written to `hostPipe`, one line each, as it happens.
[[noreturn]] void runTheLaunchThatCrashes(int addressPipe, int hostPipe)
{
    std::string address = readAll(addressPipe);
    close(addressPipe);
    NetworkHosts::setObserver(
        [hostPipe](const NetworkHosts::Record& record) { writeAll(hostPipe, HostRecorder::describe(record) + "\n"); });
    KESTLiveDataManager::setServiceBaseURL(address);
    ScopedVirtualClock clock;
    auto app = launchOntoTheMap();
    if (!app.screen)
        _exit(4);
    showHeathrowAndPoll(app, clock, 7);
    runFor(clock, 3);
    crashLikeTheApplication();
    _exit(3);
}

} // namespace

// Every request of the application and of its crash, feedback and update kit goes to the service
// the application was given: the first launch, the crash report the next launch sends, a
// feedback message and an update check. No other host is looked up or connected to.
TEST(ServiceHostsIntegration, TheApplicationAndItsKitReachOnlyTheServiceTheyAreGiven)
{
    TemporarySandbox sandbox;
    Keychain::setStorageForTesting(Keychain::Storage::Memory);
    resetKit();
    HBRCrashManager::setDebuggerAttachedForTesting(false);
    HBRPMCrashReporter::setCachesDirectory(sandbox.path("Library/Caches"));

    // The crashing launch is forked before the simulated services start (a copy forked while
    // their threads run can find a lock of the address sanitizer's allocator held for good); it
    // is told their address once they listen.
    int addressPipe[2];
    int hostPipe[2];
    ASSERT_EQ(pipe(addressPipe), 0);
    ASSERT_EQ(pipe(hostPipe), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(addressPipe[1]);
        close(hostPipe[0]);
        runTheLaunchThatCrashes(addressPipe[0], hostPipe[1]);
    }
    close(addressPipe[0]);
    close(hostPipe[1]);

    std::vector<std::string> outside;
    {
        ServiceSimScope services(heathrowTraffic(59, 200));
        writeAll(addressPipe[1], services.started() ? services.baseUrl() : std::string("http://127.0.0.1:9/"));
        close(addressPipe[1]);
        std::string childHosts = readAll(hostPipe[0]);
        close(hostPipe[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        ASSERT_TRUE(services.started());
        EXPECT_NE(childHosts, "") << "the first launch reached no host at all";
        for (size_t start = 0, end; (end = childHosts.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = childHosts.substr(start, end - start);
            if (line.find(" 127.0.0.1:") == std::string::npos)
                outside.push_back("first launch: " + line);
        }

        // The next launch sends the crash, then a feedback message and an update check follow.
        HostRecorder recorder;
        ScopedVirtualClock clock;
        UIApplicationHost::resetForTesting();
        auto app = launchOntoTheMap();
        ASSERT_TRUE(app.screen);
        showHeathrowAndPoll(app, clock, 7);
        runFor(clock, 2);
        EXPECT_EQ(services.sim().receivedCrashReports().size(), 1u);

        auto harbor = HBRHarborManager::sharedHarborManager();
        ASSERT_TRUE(harbor->feedbackManager());
        ASSERT_TRUE(harbor->updateManager());
        harbor->feedbackManager()->setUserName(std::string("Test Pilot"));
        harbor->feedbackManager()->setShowAlertOnIncomingMessages(false);
        harbor->feedbackManager()->submitMessageWithText("The board lags behind.");
        runFor(clock, 2);
        EXPECT_GE(services.requestsTo(std::string("/api/2/apps/") + kBeta + "/feedback"), 1u);
        size_t versionChecks = services.sim().requestsForPath(std::string("/api/2/apps/") + kBeta).size();
        harbor->updateManager()->checkForUpdate();
        runFor(clock, 2);
        EXPECT_GT(services.sim().requestsForPath(std::string("/api/2/apps/") + kBeta).size(), versionChecks);

        EXPECT_FALSE(recorder.records().empty());
        for (const auto& line : recorder.outside({ "127.0.0.1" }))
            outside.push_back("next launch: " + line);
        resetKit();
    }
    EXPECT_EQ(outside, std::vector<std::string> {});

    HBRCrashManager::setDebuggerAttachedForTesting(std::nullopt);
    HBRPMCrashReporter::setCachesDirectory("");
    UIApplicationHost::resetForTesting();
}
