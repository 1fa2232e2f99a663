#include "crashreporter/HBRPMCrashReporter.h"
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

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The kit's identifier in force outside store builds.
const char* const kHostsBetaIdentifier = "a41f07c2e98d3b56f10e7ac42d9b6853";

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

// Starts the application's first launch in a process of its own, against `serviceURL` in the
// sandbox `home`: it crashes once the kit has started. Returns its process id; the hosts it
// reaches arrive on `hosts`, one line each, until it ends.
pid_t startTheLaunchThatCrashes(const std::string& serviceURL, const std::string& home, int& hosts)
{
    // Everything the child needs is made before the fork: between the fork and the exec it
    // allocates nothing, as a lock the simulated services' threads held stays held in it.
    std::vector<std::string> variables { "VX_SANDBOX=" + home };
    for (char** variable = environ; *variable; ++variable) {
        if (std::string(*variable).rfind("VX_SANDBOX=", 0) != 0)
            variables.push_back(*variable);
    }
    std::vector<char*> environment;
    for (auto& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string program = CRASHING_LAUNCH_PROGRAM;
    std::string address = serviceURL;
    char* arguments[] = { program.data(), address.data(), nullptr };
    int lines[2];
    if (pipe(lines) != 0)
        return -1;
    pid_t pid = fork();
    if (pid != 0) {
        close(lines[1]);
        hosts = lines[0];
        return pid;
    }
    dup2(lines[1], STDOUT_FILENO);
    close(lines[0]);
    close(lines[1]);
    execve(program.c_str(), arguments, environment.data());
    _exit(127);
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

    std::vector<std::string> outside;
    {
        ServiceSimScope services(heathrowTraffic(59, 200));
        ASSERT_TRUE(services.started());
        int hosts = -1;
        pid_t child = startTheLaunchThatCrashes(services.baseUrl(), sandbox.root(), hosts);
        ASSERT_GT(child, 0);
        std::string childHosts = readAll(hosts);
        close(hosts);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
        EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        EXPECT_NE(childHosts, "") << "the first launch reached no host at all";
        // The service's own address, "127.0.0.1:PORT": another port on the same host is another
        // service (the application's fixed default, say), which a launch given this one must
        // not reach either.
        const std::string given = services.baseUrl().substr(
            std::string("http://").size(), services.baseUrl().size() - std::string("http://").size() - 1);
        for (size_t start = 0, end; (end = childHosts.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = childHosts.substr(start, end - start);
            if (line.substr(line.find(' ') + 1) != given)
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
        EXPECT_GE(services.requestsTo(std::string("/api/2/apps/") + kHostsBetaIdentifier + "/feedback"), 1u);
        size_t versionChecks
            = services.sim().requestsForPath(std::string("/api/2/apps/") + kHostsBetaIdentifier).size();
        harbor->updateManager()->checkForUpdate();
        runFor(clock, 2);
        EXPECT_GT(
            services.sim().requestsForPath(std::string("/api/2/apps/") + kHostsBetaIdentifier).size(), versionChecks);

        EXPECT_FALSE(recorder.records().empty());
        // In this process a test before this one may still have a connection to its own loopback
        // service under way, which the recorder would see: the host alone is checked here, the
        // port in the launch above, a process of its own.
        for (const auto& line : recorder.outside({ "127.0.0.1" }))
            outside.push_back("next launch: " + line);
        resetKit();
    }
    EXPECT_EQ(outside, std::vector<std::string> {});

    HBRCrashManager::setDebuggerAttachedForTesting(std::nullopt);
    HBRPMCrashReporter::setCachesDirectory("");
    UIApplicationHost::resetForTesting();
}
