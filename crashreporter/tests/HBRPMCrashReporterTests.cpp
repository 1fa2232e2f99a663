/*
 * Exercises the crash reporter end to end: where its log lies, how a pending log is loaded and
 * purged, what enabling does, and what live and Mach-path reports contain. Generated logs are read
 * back through HBRPMCrashReport::initWithData, so writer and reader are tested against each other.
 * The caches directory is a static setting shared by reporters in a process, so tests point it at
 * a fresh temporary directory before making one. Tests that enable a reporter do so in a forked
 * child and learn the outcome from its exit code.
 */
#include "crashreporter/HBRPMCrashHostInfo.h"
#include "crashreporter/HBRPMCrashProcessInfo.h"
#include "crashreporter/HBRPMCrashReport.h"
#include "crashreporter/HBRPMCrashReporter.h"
#include "crashreporter/PMCrashCapturePaths.h"
#include "foundation/NSBundle.h"
#include "foundation/NSLog.h"
#include "os/OSThreads.h"
#include "testing/Sanitizers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Gives each test its own caches directory, so a log left by one test cannot count as pending in
// another.
class HBRPMCrashReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vxreporter.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_caches = pattern;
        HBRPMCrashReporter::setCachesDirectory(m_caches);
    }
    void TearDown() override
    {
        // The setting outlives the fixture, so it is reset before the directory it names is
        // deleted.
        HBRPMCrashReporter::setCachesDirectory("");
        std::system(("rm -rf '" + m_caches + "'").c_str());
    }
    std::string m_caches;
};

TEST_F(HBRPMCrashReporterTest, PendingReportFilesAndDirectories)
{
    auto reporter
        = HBRPMCrashReporter::initWithApplicationIdentifierAppVersionConfiguration("com.example/app", "1.0", {});
    // The slash in the identifier becomes an underscore, which keeps "com.example/app" a single
    // path component, "com.example_app".
    EXPECT_EQ(reporter->crashReportDirectory(), m_caches + "/com.pmcrash.crashreporter.data/com.example_app");
    EXPECT_EQ(reporter->crashReportPath(), reporter->crashReportDirectory() + "/live_report.pmcrash");
    EXPECT_FALSE(reporter->hasPendingCrashReport());
    Ref<NSError> error;
    // Loading with no log present has to fail and fill in the error, not return empty data.
    EXPECT_FALSE(reporter->loadPendingCrashReportDataAndReturnError(&error));
    EXPECT_TRUE(error);
    // An ofstream creates files but no directories, so the report directory must exist before the
    // write below.
    ASSERT_TRUE(reporter->populateCrashReportDirectoryAndReturnError(&error));
    // The stream is a temporary that closes at the end of the statement, so its seven characters
    // are on disk before the next check.
    std::ofstream(reporter->crashReportPath()) << "damaged";
    EXPECT_TRUE(reporter->hasPendingCrashReport()); // any file counts; the reader rejects it
    auto bytes = reporter->loadPendingCrashReportDataAndReturnError(&error);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 7u);
    EXPECT_TRUE(reporter->purgePendingCrashReportAndReturnError(&error));
    EXPECT_FALSE(reporter->hasPendingCrashReport());
    // Purging is not idempotent: with the file already gone, the second call reports failure.
    EXPECT_FALSE(reporter->purgePendingCrashReportAndReturnError(&error));
    // Bits above the lowest two are dropped: 7 is binary 111 and gives 3, while 4 is binary 100
    // and gives 0.
    EXPECT_EQ(HBRPMCrashReporter::mapToAsyncSymbolicationStrategy(7), 3u);
    EXPECT_EQ(HBRPMCrashReporter::mapToAsyncSymbolicationStrategy(4), 0u);
}

// Enabling changes the process for good, so it runs in a child that reports by exit code.
TEST_F(HBRPMCrashReporterTest, EnablesOncePerProcessAndRefusesMachMode)
{
    pid_t child = fork();
    if (child == 0) {
        // If the child hangs, SIGALRM kills it, so the parent's waitpid returns and WIFEXITED
        // fails instead of the test run blocking.
        alarm(30);
        auto mach = HBRPMCrashReporter::initWithApplicationIdentifierAppVersionConfiguration("a", "1", { 1, 3 });
        Ref<NSError> error;
        // Each failed step has its own exit code, so the status seen by the parent names the step.
        // _exit skips the exit handlers and buffered output the child inherited from the test
        // runner.
        if (mach->enableCrashReporterAndReturnError(&error))
            _exit(10);
        if (!error || error->code() != 1
            || error->localizedDescription() != "Failed to instantiate the Mach exception server.")
            _exit(11);
        // The once flag stays set after a failure, also for another instance.
        auto bsd = HBRPMCrashReporter::initWithApplicationIdentifierAppVersionConfiguration("b", "1", { 0, 3 });
        if (bsd->enableCrashReporterAndReturnError(&error))
            _exit(12);
        // The error still held code 1 from the first attempt, so code 3 also shows that the second
        // call replaced it.
        if (error->code() != 3
            || error->localizedDescription() != "A PMCrashReporter instance has already been enabled")
            _exit(13);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit status has a meaning only after a normal exit, so a child ended by a signal stops
    // the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(HBRPMCrashReporterTest, LiveReportsOfTheCallingAndOfAnotherThread)
{
    auto reporter = HBRPMCrashReporter::initWithApplicationIdentifierAppVersionConfiguration(
        "com.kestravon.volantrix", "4.2", { 0, 1 });
    std::atomic<bool> stop { false };
    // Doubles as the ready flag: no thread has id 0, so a nonzero value means the worker runs and
    // its id can be used.
    std::atomic<pid_t> other { 0 };
    std::thread worker([&] {
        other = vxos::currentThreadId();
        // The worker spins until told to stop, so it is alive while both reports are taken.
        while (!stop.load())
            std::this_thread::yield();
    });
    while (other.load() == 0)
        std::this_thread::yield();

    struct Case {
        const char* name;
        pid_t thread;
        // Whether the report lists the thread that generates it. It does when that thread is the
        // subject, and leaves it out when another thread is.
        bool callerListed;
    };
    const Case cases[]
        = { { "calling thread", vxos::currentThreadId(), true }, { "other thread", other.load(), false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSError> error;
        auto bytes = reporter->generateLiveReportWithThread(c.thread, &error);
        ASSERT_TRUE(bytes);
        auto report = HBRPMCrashReport::initWithData(*bytes, &error);
        ASSERT_TRUE(report) << (error ? error->localizedDescription() : "");
        // No signal was delivered for a live report, so it carries this fixed pair in place of a
        // real cause.
        EXPECT_EQ(report->signalInfo()->name(), "SIGTRAP");
        EXPECT_EQ(report->signalInfo()->code(), "TRAP_TRACE");
        // Exactly one thread, the one passed in, may be marked as crashed, and it must have
        // registers and at least one frame.
        int crashed = 0;
        for (const auto& thread : report->threads()) {
            if (!thread->crashed())
                continue;
            ++crashed;
            EXPECT_EQ(thread->registers().size(), 18u);
            EXPECT_FALSE(thread->stackFrames().empty());
        }
        EXPECT_EQ(crashed, 1);
        pid_t tids[vxos::kMaxThreads];
        int count = vxos::listThreads(tids, vxos::kMaxThreads);
        // The expected size comes from the threads running now, since a sanitizer may add its own.
        // With just the main thread and the worker, count is 2, so the first case expects 2 and
        // the second 1.
        EXPECT_EQ(report->threads().size(), size_t(c.callerListed ? count : count - 1));
    }
    // The worker leaves its loop only on this flag, so it must be set before the join.
    stop = true;
    worker.join();
}

} // namespace

namespace {

TEST(HBRPMCrashHostInfo, ScansTheKernelRelease)
{
    struct Case {
        const char* release;
        uint32_t major, minor, revision;
    };
    // Scanning stops at the first character that does not fit, and numbers not reached stay 0.
    // "6.1.0-18-amd64" ends at the hyphen as 6, 1, 0; "5.10" has minor 10 and revision 0; "weird"
    // still yields an object, with zeros.
    const Case cases[]
        = { { "6.1.0-18-amd64", 6, 1, 0 }, { "13.4.0", 13, 4, 0 }, { "weird", 0, 0, 0 }, { "5.10", 5, 10, 0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.release);
        auto host = HBRPMCrashHostInfo::initWithRelease(c.release);
        ASSERT_TRUE(host);
        EXPECT_EQ(host->darwinVersion().major, c.major);
        EXPECT_EQ(host->darwinVersion().minor, c.minor);
        EXPECT_EQ(host->darwinVersion().revision, c.revision);
    }
    EXPECT_TRUE(HBRPMCrashHostInfo::currentHostInfo());
    auto process = HBRPMCrashProcessInfo::currentProcessInfo();
    ASSERT_TRUE(process);
    EXPECT_EQ(process->processID(), getpid());
    EXPECT_EQ(process->parentProcessID(), getppid());
    // An id that cannot belong to a process yields null, so callers have to check the result.
    EXPECT_FALSE(HBRPMCrashProcessInfo::initWithProcessID(-3));
}

} // namespace

namespace {

// An exception injected into the Mach crash path, as the exception server thread would hand it
// over: previous handlers come first, unmapped exceptions write nothing, and the log carries
// the exception next to the signal it stands for.
TEST(HBRPMCrashReporterMachPath, WritesTheExceptionIntoTheLog)
{
    char pattern[] = "/tmp/vxmach.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Shared by both processes: the child writes its log below this path and the parent reads it
    // after the wait.
    std::string caches = pattern;
    pid_t child = fork();
    if (child == 0) {
        alarm(30);
        HBRPMCrashReporter::setCachesDirectory(caches);
        auto reporter = HBRPMCrashReporter::initWithApplicationIdentifierAppVersionConfiguration(
            "com.kestravon.volantrix", "4.2", { 99, 1 });
        if (!reporter->enableCrashReporterAndReturnError(nullptr))
            _exit(10);
        // Bit 32 of the second code is set on purpose to check widths: the signal address in the
        // log is 0x40, while the Mach codes must keep the full 64-bit value.
        uint64_t codes[2] = { 1, 0x1'0000'0040 };
        // Unmapped exception type: no log.
        if (pmcrash_mach_crash_callback(1, vxos::currentThreadId(), 12, codes, 2, nullptr) != PMCRASH_KERN_FAILURE)
            _exit(11);
        if (reporter->hasPendingCrashReport())
            _exit(12);
        // A bad access on a worker thread while this thread serves the exception.
        std::atomic<bool> stop { false };
        std::atomic<pid_t> faulting { 0 };
        std::thread worker([&] {
            faulting = vxos::currentThreadId();
            while (!stop.load())
                std::this_thread::yield();
        });
        while (faulting.load() == 0)
            std::this_thread::yield();
        // The answer is the same failure value as for the unmapped type, so the return value does
        // not tell whether a log was written. Only the pending report separates the two cases.
        int32_t answer = pmcrash_mach_crash_callback(1, faulting.load(), 1, codes, 2, nullptr);
        stop = true;
        worker.join();
        _exit(answer == PMCRASH_KERN_FAILURE && reporter->hasPendingCrashReport() ? 0 : 13);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The parent never set the caches directory for itself, so it spells out the path the child's
    // reporter used.
    std::ifstream in(
        caches + "/com.pmcrash.crashreporter.data/com.kestravon.volantrix/live_report.pmcrash", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The log is in memory by now, so the directory can go before the assertions that may end the
    // test early.
    std::system(("rm -rf '" + caches + "'").c_str());
    Ref<NSError> error;
    auto report = HBRPMCrashReport::initWithData(bytes, &error);
    ASSERT_TRUE(report) << (error ? error->localizedDescription() : "");
    // Exception type 1 with first code 1 maps to this signal and code.
    EXPECT_EQ(report->signalInfo()->name(), "SIGSEGV");
    EXPECT_EQ(report->signalInfo()->code(), "SEGV_MAPERR");
    EXPECT_EQ(report->signalInfo()->address(), 0x40u);
    ASSERT_TRUE(report->machExceptionInfo());
    EXPECT_EQ(report->machExceptionInfo()->type(), 1u);
    EXPECT_EQ(report->machExceptionInfo()->codes(), (std::vector<uint64_t> { 1, 0x1'0000'0040 }));
    // The faulting worker is the crashed thread; the serving thread is listed with its captured state.
    int crashed = 0;
    for (const auto& thread : report->threads())
        crashed += thread->crashed();
    EXPECT_EQ(crashed, 1);
#if defined(VX_UNDER_THREAD_SANITIZER)
    EXPECT_GE(report->threads().size(), 2u); // the sanitizer starts threads of its own
#else
    // fork copies only the calling thread, so the child has that one and the worker it started.
    EXPECT_EQ(report->threads().size(), 2u);
#endif
}

} // namespace

namespace {

// A bundle directory holding `info` as its Info.plist (none when empty), written as text.
Ref<NSBundle> bundleWithInfo(const std::string& directory, const std::string& info)
{
    std::filesystem::create_directories(directory);
    if (!info.empty())
        std::ofstream(directory + "/Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                                    "<plist version=\"1.0\"><dict>"
                                                 << info << "</dict></plist>\n";
    // The plist stream was a temporary and is closed by now, so the bundle finds a complete file.
    return NSBundle::bundleWithPath(directory);
}

// The identifier and version come from the bundle's Info.plist; what it lacks is replaced by the
// process name and the empty version, each with its warning line.
TEST(HBRPMCrashReporterNaming, FallsBackToTheProcessName)
{
    const std::string name = program_invocation_short_name;
    const std::string identifierWarning = "[PMCrashReporter] Warning -- bundle identifier, using process name " + name;
    const std::string versionWarning = "[PMCrashReporter] Warning -- bundle version unavailable";
    // The expected lines are in order, identifier warning before version warning. A value of the
    // wrong type counts as missing: the integer 7 is not turned into the identifier "7".
    const struct {
        const char* label;
        std::string info;
        std::string identifier;
        std::string version;
        std::vector<std::string> lines;
    } cases[] = {
        { "both",
            "<key>CFBundleIdentifier</key><string>com.example.flights</string>"
            "<key>CFBundleVersion</key><string>41.2</string>",
            "com.example.flights", "41.2", {} },
        { "no identifier", "<key>CFBundleVersion</key><string>41.2</string>", name, "41.2", { identifierWarning } },
        { "no version", "<key>CFBundleIdentifier</key><string>com.example.flights</string>", "com.example.flights", "",
            { versionWarning } },
        { "values of the wrong kind",
            "<key>CFBundleIdentifier</key><integer>7</integer><key>CFBundleVersion</key><true/>", name, "",
            { identifierWarning, versionWarning } },
        { "no Info.plist", "", name, "", { identifierWarning, versionWarning } },
    };
    char pattern[] = "/tmp/vxbundles.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The index gives each case a directory of its own, "0.app", "1.app" and so on, so the
        // case without a plist cannot pick up an earlier one.
        auto bundle = bundleWithInfo(root + "/" + std::to_string(index++) + ".app", c.info);
        ASSERT_TRUE(bundle);
        std::vector<std::string> lines;
        auto previous = setNSLogSink([&](const std::string& line) { lines.push_back(line); });
        auto reporter = HBRPMCrashReporter::initWithBundleConfiguration(bundle, {});
        // The sink holds a reference to this iteration's vector, so the previous sink goes back
        // before any assertion can leave the scope.
        setNSLogSink(previous);
        ASSERT_TRUE(reporter);
        EXPECT_EQ(reporter->applicationIdentifier(), c.identifier);
        EXPECT_EQ(reporter->applicationVersion(), c.version);
        // Comparing the whole list also catches extra, repeated or reordered warnings.
        EXPECT_EQ(lines, c.lines);
    }
    std::filesystem::remove_all(root);
}

// A reporter made as the kit makes it, with the application's built bundle, writes that
// bundle's identifier and version into its crash logs, and says nothing about them.
TEST_F(HBRPMCrashReporterTest, CrashLogCarriesTheIdentityOfTheBuiltBundle)
{
    std::vector<std::string> lines;
    auto previous = setNSLogSink([&](const std::string& line) { lines.push_back(line); });
    auto reporter = HBRPMCrashReporter::initWithConfiguration({});
    setNSLogSink(previous);
    ASSERT_TRUE(reporter);
    EXPECT_EQ(lines, std::vector<std::string> {});
    Ref<NSError> error;
    // A live report needs no enabled reporter, so this test can run without a child process.
    auto log = reporter->generateLiveReportAndReturnError(&error);
    ASSERT_TRUE(log);
    auto report = HBRPMCrashReport::initWithData(*log, &error);
    ASSERT_TRUE(report);
    ASSERT_TRUE(report->applicationInfo());
    EXPECT_EQ(report->applicationInfo()->applicationIdentifier(), "com.kestravon.volantrix");
    EXPECT_EQ(report->applicationInfo()->applicationVersion(), "7.0.0");
    EXPECT_EQ(reporter->crashReportDirectory(), m_caches + "/com.pmcrash.crashreporter.data/com.kestravon.volantrix");
}

} // namespace
