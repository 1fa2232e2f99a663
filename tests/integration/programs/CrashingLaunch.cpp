// The application's launch as a process of its own that faults for real, so that a test can
// launch the application again on the crash it left behind.
//
//   crashinglaunch SERVICE_URL
//
// Launches the application against the services at SERVICE_URL, in the sandbox $VX_SANDBOX with
// the bundle $VX_RESOURCES, runs it for three seconds of a virtual clock with its loads answered
// (the crash, feedback and update kit starts in that time), then faults. Every host URL loading
// looks up or connects to is written to standard output as it happens, one line each:
// "lookup HOST:PORT" or "connect ADDRESS:PORT".
#include "app/application/KESTAppDelegate.h"
#include "app/core/KESTServiceEndpoints.h"
#include "net/NetworkHosts.h"
#include "sdk/HBRCrashManager.h"
#include "testing/HostRecorder.h"
#include "testing/VirtualClock.h"
#include "uikit/UIApplicationHost.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

// Called on the network thread: one write per line, so lines are whole however the process ends.
void writeLine(const std::string& line)
{
    std::string text = line + "\n";
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = write(STDOUT_FILENO, text.data() + sent, text.size() - sent);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

// Left out of the undefined-behaviour checks, which would stop the process with a report before
// the fault.
__attribute__((noinline, no_sanitize("undefined"))) void crash()
{
    volatile int* volatile target = nullptr;
    *target = 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SERVICE_URL\n", argv[0]);
        return 2;
    }
    NetworkHosts::setObserver([](const NetworkHosts::Record& record) { writeLine(HostRecorder::describe(record)); });
    KESTServiceEndpoints::pointAllServicesAt(argv[1]);
    // Crash reports are kept however the process was started.
    HBRCrashManager::setDebuggerAttachedForTesting(false);
    ScopedVirtualClock clock;
    auto delegate = KESTAppDelegate::init();
    if (!UIApplicationHost::launchWithDelegate(delegate)) {
        std::fprintf(stderr, "crashinglaunch: the application could not be launched\n");
        return 1;
    }
    // The network answers in real time: the clock moves in small steps with the queues drained.
    clock.advanceInSteps(3.0);
    crash();
    return 3;
}
