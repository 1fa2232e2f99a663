#include "coredata/tests/CoreDataTestSupport.h"
#include "testing/ByteSweep.h"
#include "testing/LogCapture.h"
#include "testing/TemporarySandbox.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace recoverykill {

// How a launch run in a child process ended: killed, or having opened the store, and whether it
// then told of a file set aside.
struct ChildLaunch {
    bool killed { false };
    bool opened { false };
    bool told { false };
    double cpuSeconds { 0 };
};

// Opens the store at `path` in a child process, as a launch does, killed once it has used
// `killAfterNanoseconds` of CPU time (never when 0). The kill comes from the child's own CPU
// clock, so that it lands at the same point of the work whatever else the machine runs.
ChildLaunch launchInChild(const std::string& path, long killAfterNanoseconds)
{
    ChildLaunch launch;
    int report[2];
    if (::pipe(report) != 0)
        return launch;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        if (killAfterNanoseconds > 0) {
            sigevent event {};
            event.sigev_notify = SIGEV_SIGNAL;
            event.sigev_signo = SIGKILL;
            timer_t timer {};
            itimerspec when {};
            when.it_value.tv_sec = killAfterNanoseconds / 1000000000L;
            when.it_value.tv_nsec = killAfterNanoseconds % 1000000000L;
            if (::timer_create(CLOCK_PROCESS_CPUTIME_ID, &event, &timer) != 0
                || ::timer_settime(timer, 0, &when, nullptr) != 0)
                ::_exit(3);
        }
        // The launch tells the user (here: the parent) before it takes the note off the store.
        auto stack = Stack::open(path, currentModel(), migrationOptions(), false);
        char byte = !stack.store ? 'F' : stack.store->setAside() ? 'T' : 'O';
        const bool reported = ::write(report[1], &byte, 1) == 1;
        if (stack.store)
            stack.store->setAsideWasTold();
        ::_exit(reported ? 0 : 4);
    }
    ::close(report[1]);
    if (child < 0) {
        ::close(report[0]);
        return launch;
    }
    char byte = 0;
    bool reported = ::read(report[0], &byte, 1) == 1;
    ::close(report[0]);
    int status = 0;
    rusage usage {};
    ::wait4(child, &status, 0, &usage);
    launch.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    launch.opened = reported && (byte == 'T' || byte == 'O');
    launch.told = reported && byte == 'T';
    launch.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return launch;
}

// The bookmarks' names the store at `path` reads through a launch, and whether it told of a
// file set aside.
std::pair<std::set<std::string>, bool> launch(const std::string& path)
{
    auto stack = Stack::open(path);
    if (!stack.store)
        return {};
    auto names = column(fetch(stack.context, "KESTBookmark"), "bookmarkName");
    return { std::set<std::string>(names.begin(), names.end()), bool(stack.store->setAside()) };
}

// A store whose first page's kind byte is damaged is recovered whole: set aside, and every row
// carried into a new store. A launch killed at any moment of that recovery must leave either the
// damaged file, which the next launch recovers again, or the finished store, never the rows only
// in the copy set aside. Each round opens the damaged store in a child killed after a drawn share
// of the CPU time a whole recovery takes, then launches twice: every bookmark comes back each
// time, and the user is told of the file set aside (by the launch killed, when it got that far,
// or by the next one). The suite draws 16 moments in the recovery of 1,000 bookmarks;
// VX_STORE_SWEEP=full draws 200 in that of 3,000.
TEST(StoreRecovery, ALaunchKilledWhileItRecoversADamagedStoreLosesNoRow)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    TemporarySandbox sandbox;
    LogCapture logs;
    const bool full = TestEnvironment::isSetTo("VX_STORE_SWEEP", "full");
    const int bookmarks = full ? 3000 : 1000;
    std::set<std::string> names;
    const std::string original = sandbox.path("original.sqlite");
    {
        auto stack = Stack::open(original);
        ASSERT_TRUE(stack.store);
        for (int i = 0; i < bookmarks; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Bookmark %04d", i);
            names.insert(name);
            insert(stack.context, "KESTBookmark",
                { { "bookmarkName", Value(name) }, { "bookmarkLat", Value(40.0 + i / 1000.0) },
                    { "bookmarkLon", Value(-3.0 - i / 1000.0) }, { "bookmarkLatSpan", Value(1.5) },
                    { "bookmarkLonSpan", Value(2.5) } });
        }
        ASSERT_TRUE(stack.context->save(nullptr));
    }
    auto damaged = ByteSweep::fileBytes(original);
    ASSERT_GT(damaged.size(), 100u);
    damaged[100] = 0; // page 1's kind: no b-tree page

    const std::string directory = sandbox.path("launch");
    const std::string path = directory + "/Volantrix.sqlite";
    auto fresh = [&]() {
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        ByteSweep::writeFileBytes(path, damaged);
    };

    // Not killed, the recovery brings back every row and tells of it.
    fresh();
    const ChildLaunch whole = launchInChild(path, 0);
    ASSERT_TRUE(whole.opened && whole.told) << "an uninterrupted launch recovers the store and tells of it";
    EXPECT_EQ(launch(path), std::make_pair(names, false));
    EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damaged));

    const int rounds = full ? 200 : 16;
    std::mt19937 random(20240611);
    // Past the whole recovery's time too: a launch that finished is killed idle.
    std::uniform_int_distribution<long> moment(1, long(whole.cpuSeconds * 1.1e9) + 1);
    int killed = 0;
    for (int round = 0; round < rounds; ++round) {
        const long at = moment(random);
        SCOPED_TRACE("killed after " + std::to_string(at / 1000) + " us of CPU time");
        fresh();
        const ChildLaunch child = launchInChild(path, at);
        ASSERT_TRUE(child.killed || child.opened) << "the launch failed on its own";
        killed += child.killed ? 1 : 0;
        const auto first = launch(path);
        const auto second = launch(path);
        EXPECT_EQ(first.first.size(), names.size()) << "bookmarks read by the first launch after the kill";
        EXPECT_EQ(second.first.size(), names.size()) << "bookmarks read by the second launch after the kill";
        EXPECT_TRUE(first.first == names && second.first == names);
        EXPECT_TRUE(child.told || first.second || second.second) << "the user is never told of the file set aside";
        EXPECT_FALSE(first.second && second.second) << "told twice";
        EXPECT_TRUE(ByteSweep::keptInDirectory(directory, damaged)) << "the damaged file is not kept";
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "Volantrix.sqlite" || name.rfind("Volantrix.sqlite.unreadable-", 0) == 0)
                << name << " is left beside the store";
        }
    }
    std::printf("killed recovery sweep: %d bookmarks, %d rounds, %d killed, a whole recovery %.0f ms of CPU time\n",
        bookmarks, rounds, killed, whole.cpuSeconds * 1000);
}

// A launch that recovered a damaged store but was stopped before it told the user (killed as it
// put the notice up) leaves the telling to the next launch, and only to that one: the note of the
// file set aside stays in the store until a launch says it was told.
TEST(StoreRecovery, ALaunchStoppedBeforeItToldOfARecoveryLeavesTheTellingToTheNext)
{
    TemporarySandbox sandbox;
    LogCapture logs;
    const std::string original = sandbox.path("original.sqlite");
    {
        auto stack = Stack::open(original);
        ASSERT_TRUE(stack.store);
        insert(stack.context, "KESTBookmark", { { "bookmarkName", Value("Heathrow") } });
        ASSERT_TRUE(stack.context->save(nullptr));
    }
    auto damaged = ByteSweep::fileBytes(original);
    ASSERT_GT(damaged.size(), 100u);
    damaged[100] = 0; // page 1's kind: no b-tree page
    const std::string path = sandbox.path("Volantrix.sqlite");
    ByteSweep::writeFileBytes(path, damaged);
    {
        auto stopped = Stack::open(path, currentModel(), migrationOptions(), false);
        ASSERT_TRUE(stopped.store && stopped.store->setAside()) << "the stopped launch did not recover the store";
    }
    const auto next = launch(path);
    EXPECT_EQ(next.first, std::set<std::string> { "Heathrow" });
    EXPECT_TRUE(next.second) << "the launch after one stopped before it told does not tell";
    EXPECT_FALSE(launch(path).second) << "told again once a launch had told";
}

} // namespace recoverykill
