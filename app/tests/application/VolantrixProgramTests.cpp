#include "graphics/UIImage.h"
#include "testing/ImagePixels.h"
#include "testing/TemporarySandbox.h"
#include "vxbuild/Paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The program's exit status, or -1 when a signal ended it or it did not end within `seconds`.
int waitForExit(pid_t pid, int seconds)
{
    int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0) {
        ADD_FAILURE() << "pidfd_open: " << std::strerror(errno);
        return -1;
    }
    pollfd watch { descriptor, POLLIN, 0 };
    int ready = poll(&watch, 1, seconds * 1000);
    close(descriptor);
    if (ready != 1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status))
        ADD_FAILURE() << "ended by signal " << WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts the program with `arguments` in the sandbox `home`, its output into `log`, with SIGTERM
// held blocked until it says how it handles it, and with `environment` set last (so it may name
// another sandbox). Returns its process id.
pid_t startProgram(const std::string& home, const std::vector<std::string>& arguments, const std::string& log,
    const Environment& environment = {})
{
    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
    pid_t pid = fork();
    if (pid != 0) {
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return pid;
    }
    setenv("VX_SANDBOX", home.c_str(), 1);
    setenv("VX_PASTEBOARD_ROOT", (home + "-pasteboards").c_str(), 1);
    for (const auto& [name, value] : environment)
        setenv(name.c_str(), value.c_str(), 1);
    int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    std::vector<char*> argv { const_cast<char*>(VOLANTRIX_PROGRAM) };
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(VOLANTRIX_PROGRAM, argv.data());
    _exit(127);
}

std::string contentsOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The simulated services as a program of their own on a free loopback port, flying a few hundred
// aircraft round Heathrow, for a screen run that needs planes on its map. The program ends with
// the object. On a failure `url` is empty and the failure is already reported.
class ServiceSimProgram {
public:
    explicit ServiceSimProgram(const std::string& log)
    {
        int output[2];
        if (pipe(output) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        m_pid = fork();
        if (m_pid == 0) {
            int errors = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(output[1], STDOUT_FILENO);
            dup2(errors, STDERR_FILENO);
            close(output[0]);
            execl(SERVICESIM_PROGRAM, SERVICESIM_PROGRAM, "--port", "0", "--print-port", "--aircraft", "300",
                "--hotspot", "51.47,-0.45", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(output[1]);
        // It prints its port once it listens; the wait only guards against a hang.
        std::string port;
        pollfd watch { output[0], POLLIN, 0 };
        char c = 0;
        while (m_pid > 0 && poll(&watch, 1, 60000) == 1 && read(output[0], &c, 1) == 1 && c != '\n')
            port += c;
        close(output[0]);
        if (port.empty())
            ADD_FAILURE() << "servicesim printed no port:\n" << contentsOf(log);
        else
            url = "http://127.0.0.1:" + port + "/";
    }
    ~ServiceSimProgram()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    ServiceSimProgram(const ServiceSimProgram&) = delete;
    ServiceSimProgram& operator=(const ServiceSimProgram&) = delete;

    std::string url;

private:
    pid_t m_pid = -1;
};

} // namespace

// Command lines the program cannot carry out, and bundle or sandbox folders it could not run
// with, are refused at once, with status 2 and a message naming what is wrong, before the
// application starts.
TEST(VolantrixProgram, RefusesWhatItCannotDoBeforeStarting)
{
    TemporarySandbox sandbox;
    std::string file = sandbox.path("a-file");
    std::ofstream(file) << "not a folder";
    std::string emptyFolder = sandbox.path("empty");
    std::filesystem::create_directories(emptyFolder);
    std::string missing = sandbox.path("missing");
    // A bundle with its Info.plist but without the data model the application's store needs.
    std::string infoOnly = sandbox.path("info-only");
    std::filesystem::create_directories(infoOnly);
    std::ofstream(infoOnly + "/Info.plist") << contentsOf(std::string(VX_BUILD_RESOURCES_DIR) + "/Info.plist");
    // A sandbox whose Library is a file, so its caches and preferences have nowhere to go.
    std::string libraryFile = sandbox.path("library-file");
    std::filesystem::create_directories(libraryFile);
    std::ofstream(libraryFile + "/Library") << "not a folder";
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
        Environment environment = {};
    } cases[] = {
        { { "--seconds", "600" }, "VX_RESOURCES is " + missing + ": there is no such folder",
            { { "VX_RESOURCES", missing } } },
        { { "--seconds", "600" },
            "VX_RESOURCES is " + emptyFolder + ": it holds no application bundle (no readable Info.plist)",
            { { "VX_RESOURCES", emptyFolder } } },
        { { "--seconds", "600" }, "VX_RESOURCES is " + file + ": it is not a folder", { { "VX_RESOURCES", file } } },
        { { "--seconds", "600" }, "VX_SANDBOX is " + file + ": it is not a folder", { { "VX_SANDBOX", file } } },
        { { "--seconds", "600" }, "VX_SANDBOX is " + file + "/home: it cannot be made: Not a directory",
            { { "VX_SANDBOX", file + "/home" } } },
        { { "--seconds", "600" },
            "VX_RESOURCES is " + infoOnly + ": it holds no managed object model (no readable Volantrix.momd)",
            { { "VX_RESOURCES", infoOnly } } },
        { { "--seconds", "600" }, "VX_SANDBOX is " + libraryFile + ": " + libraryFile + "/Library is not a folder",
            { { "VX_SANDBOX", libraryFile } } },
        { { "--seconds", "600" }, "VX_PASTEBOARD_ROOT is " + file + ": it is not a folder",
            { { "VX_PASTEBOARD_ROOT", file } } },
        { { "--seconds", "600" }, "VX_HEAP is \"fast\": it takes \"app\" or \"defaults\"", { { "VX_HEAP", "fast" } } },
        { { "--seconds", "600" }, "VX_PASTEBOARD_ROOT is " + file + "/shared: it cannot be made: Not a directory",
            { { "VX_PASTEBOARD_ROOT", file + "/shared" } } },
        { { "--service-url", "http://127.0.0.1:99999/", "--seconds", "600" },
            "--service-url takes an http or https address, not \"http://127.0.0.1:99999/\": its port 99999 is out "
            "of range (1 to 65535)" },
        { { "--service-url", "http://[::1]:0/", "--seconds", "600" },
            "--service-url takes an http or https address, not \"http://[::1]:0/\": its port 0 is out of range (1 "
            "to 65535)" },
        { { "--seconds", "-1" }, "--seconds needs a positive number, not \"-1\"" },
        { { "--seconds", "soon" }, "--seconds needs a positive number, not \"soon\"" },
        { { "--seconds", "1e300" }, "--seconds takes at most 31536000 seconds (a year), not \"1e300\"" },
        { { "--center", "91,0" },
            "--center needs LAT,LON, a latitude from -85 to 85 and a longitude from -180 to 180, not \"91,0\"" },
        { { "--center", "London" }, ", not \"London\"" },
        { { "--center", "51,-0.4", "--zoom", "30" }, "--zoom needs a whole level from 1 to 18, not \"30\"" },
        { { "--center", "51,-0.4", "--zoom", "7.5" }, "--zoom needs a whole level from 1 to 18, not \"7.5\"" },
        { { "--zoom", "9", "--seconds", "600" }, "--zoom needs --center" },
        { { "--png-dir", file + "/screens", "--seconds", "600" }, "cannot write screens into" },
        { { "--service-url", "httpfoo://x", "--seconds", "600" },
            "--service-url takes an http or https address, not \"httpfoo://x\": its scheme is \"httpfoo\"" },
        { { "--service-url", "http://[::1", "--seconds", "600" },
            "--service-url takes an http or https address, not \"http://[::1\": it is not a well-formed URL" },
        { { "--service-url", "http:///flights/", "--seconds", "600" },
            "--service-url takes an http or https address, not \"http:///flights/\": it names no host" },
        { { "--service-url", "127.0.0.1:8080", "--seconds", "600" },
            "--service-url takes an http or https address, not \"127.0.0.1:8080\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::string log = sandbox.path("refused.log");
        pid_t pid = startProgram(sandbox.path("home"), c.arguments, log, c.environment);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(waitForExit(pid, 30), 2);
        EXPECT_NE(contentsOf(log).find(c.message), std::string::npos) << contentsOf(log);
    }
}

// The help names every folder the application keeps in its sandbox.
TEST(VolantrixProgram, TheHelpNamesEveryFolderOfTheSandbox)
{
    TemporarySandbox sandbox;
    std::string log = sandbox.path("help.log");
    pid_t pid = startProgram(sandbox.path("home"), { "--help" }, log);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitForExit(pid, 30), 0);
    std::string help = contentsOf(log);
    for (const char* folder : { "Documents", "Library/Preferences", "Library/Keychains", "Library/Caches", "tmp" })
        EXPECT_NE(help.find(folder), std::string::npos) << folder << "\n" << help;
}

// A screen run makes its folder when it is missing, and a stop signal before its last screen
// ends it in order but with the status of an unfinished run, 128 + SIGTERM, not success.
TEST(VolantrixProgram, AScreenRunStoppedEarlyFailsAfterMakingItsFolder)
{
    TemporarySandbox sandbox;
    std::string screens = sandbox.path("out/screens");
    pid_t pid = startProgram(sandbox.path("home"),
        { "--service-url", "http://127.0.0.1:9/", "--seconds", "600", "--png-dir", screens, "--select-plane" },
        sandbox.path("run.log"));
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid, 60), 128 + SIGTERM);
    EXPECT_TRUE(std::filesystem::is_directory(screens));
    EXPECT_FALSE(std::filesystem::exists(screens + "/map.png"));
}

// SIGTERM ends the program as the system ends the application: will-terminate reaches the
// delegate, which saves its state, and the program exits with status 0. The signal is sent at
// once but held blocked until the program has said how it handles it.
TEST(VolantrixProgram, SigtermEndsTheApplicationInOrder)
{
    TemporarySandbox sandbox;
    std::string home = sandbox.path("home");
    // Blocked before the fork, so the child starts with it blocked.
    sigset_t stopSignals, previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, &previous);
    pid_t pid = fork();
    if (pid != 0)
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("VX_SANDBOX", home.c_str(), 1);
        setenv("VX_PASTEBOARD_ROOT", (home + "-pasteboards").c_str(), 1);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        execl(VOLANTRIX_PROGRAM, VOLANTRIX_PROGRAM, "--service-url", "http://127.0.0.1:9/", "--seconds", "600",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(waitForExit(pid, 60), 0);

    // The settings the delegate saves at will-terminate are in the sandbox's preferences.
    std::string saved;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/Library/Preferences")) {
        std::ifstream file(entry.path(), std::ios::binary);
        saved.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    EXPECT_NE(saved.find("kHasShownIntroView"), std::string::npos);
}

// A screen run goes past the first-run tour before it writes the map, however short the run:
// right after the launch the tour's controls are still fading in and cannot take a tap, and the
// map must still come out without the tour's dark veil and its "Jump in" button over it.
TEST(VolantrixProgram, AShortScreenRunWritesTheMapWithoutTheTour)
{
    TemporarySandbox sandbox;
    ServiceSimProgram services(sandbox.path("servicesim.log"));
    ASSERT_FALSE(services.url.empty());
    std::string screens = sandbox.path("screens");
    std::string log = sandbox.path("run.log");
    pid_t pid = startProgram(sandbox.path("home"),
        { "--service-url", services.url, "--seconds", "0.1", "--center", "51.47,-0.45", "--zoom", "7", "--png-dir",
            screens },
        log);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(waitForExit(pid, 120), 0) << contentsOf(log);
    auto map = UIImage::imageWithContentsOfFile(screens + "/map.png");
    ASSERT_TRUE(map) << contentsOf(log);
    ImagePixels pixels(map);
    // The navigation bar and the toolbar are light when nothing lies over them; the veil leaves
    // them a dark grey.
    struct Point {
        const char* name;
        CGPoint at;
    } points[] = {
        { "navigation bar", CGPointMake(150, 40) },
        { "toolbar", CGPointMake(150, 1000) },
        { "toolbar beside the tour's button", CGPointMake(620, 1000) },
    };
    for (const auto& point : points) {
        SCOPED_TRACE(point.name);
        EXPECT_GT(pixels.at(point.at).brightness(), 200);
    }
}

// A second run with the tour's screens in the same sandbox shows the tour again: the first run
// left the tour marked as shown (as every run does when it ends, here one that failed for want
// of planes on its map), and the screen run still writes the tour's pages rather than failing
// without them.
TEST(VolantrixProgram, AScreenRunShowsTheTourInASandboxThatHasSeenIt)
{
    TemporarySandbox sandbox;
    std::string home = sandbox.path("home");
    std::string log = sandbox.path("first.log");
    pid_t first = startProgram(
        home, { "--service-url", "http://127.0.0.1:9/", "--seconds", "0.1", "--png-dir", sandbox.path("first") }, log);
    ASSERT_GT(first, 0);
    ASSERT_EQ(waitForExit(first, 120), 1) << contentsOf(log);

    std::string screens = sandbox.path("second");
    log = sandbox.path("second.log");
    pid_t second = startProgram(home,
        { "--service-url", "http://127.0.0.1:9/", "--seconds", "0.1", "--png-dir", screens, "--menu-screens" }, log);
    ASSERT_GT(second, 0);
    waitForExit(second, 300);
    EXPECT_EQ(contentsOf(log).find("the first-run tour is not showing"), std::string::npos) << contentsOf(log);
    for (const char* page : { "intro.png", "intro-2.png" })
        EXPECT_TRUE(std::filesystem::exists(screens + "/" + page)) << page << "\n" << contentsOf(log);
}

// The map and the zoomed-in region show the live planes: with no service listening there are
// none, and a screen run that asks for them fails with status 1, writes neither as an empty map,
// and its last line names both as not shown. (The demo run's own tests take the map alone too.)
TEST(VolantrixProgram, AScreenRunWithNoPlaneOnItsMapFails)
{
    TemporarySandbox sandbox;
    std::string screens = sandbox.path("screens");
    std::string log = sandbox.path("run.log");
    pid_t pid = startProgram(sandbox.path("home"),
        { "--service-url", "http://127.0.0.1:9/", "--seconds", "0.1", "--png-dir", screens, "--zoomed-view" }, log);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitForExit(pid, 300), 1) << contentsOf(log);
    std::string output = contentsOf(log);
    for (const char* name : { "map.png", "zoomed.png" })
        EXPECT_FALSE(std::filesystem::exists(screens + "/" + name)) << name << "\n" << output;
    std::string last = output.substr(output.rfind('\n', output.size() - 2) + 1);
    EXPECT_EQ(last,
        "volantrix: the screen run failed: 0 screens written into " + screens + "; not shown: map.png, zoomed.png\n")
        << output;
}

// A screen run whose steps cannot show their screens (the service is down: no planes, no
// thread, no versions, no suggestions) fails with status 1, each such step naming its screen and
// why, and its last line counting the screens written and naming those not shown.
TEST(VolantrixProgram, AScreenRunSaysWhichScreensItCouldNotShowAndWhy)
{
    TemporarySandbox sandbox;
    std::string screens = sandbox.path("screens");
    std::string log = sandbox.path("run.log");
    pid_t pid = startProgram(sandbox.path("home"),
        { "--service-url", "http://127.0.0.1:9/", "--seconds", "0.1", "--png-dir", screens, "--graph-screens",
            "--map-screens", "--kit-screens", "--filter-screens" },
        log);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitForExit(pid, 300), 1) << contentsOf(log);
    std::string output = contentsOf(log);
    for (const char* line : {
             "volantrix: cannot show flight-graph.png and chart-crosshair.png: there is no plane on the map",
             "volantrix: cannot show cockpit.png: there is no plane on the map",
             "volantrix: cannot show feedback.png: the message did not reach the feedback service: the service did "
             "not take it",
             "volantrix: cannot show feedback-contact.png: the message did not reach the feedback service: the "
             "service did not take it",
             "volantrix: cannot show feedback-compose.png: the message did not reach the feedback service: the "
             "service did not take it",
             "volantrix: cannot show update.png: the update service did not answer",
             "volantrix: cannot show filter-editor.png: the service's suggestions for \"BA\" cannot come: the "
             "suggestion service sent none",
             "volantrix: cannot show alerts.png: ",
             "volantrix: cannot show charts.png: the chart service did not answer",
         })
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    // Nothing answered, and each step knew its own service had not: it says so rather than that
    // the service sent nothing, and waits out no step's limit.
    for (const char* line : { "sent no versions", "within 20 seconds" })
        EXPECT_EQ(output.find(line), std::string::npos) << line << "\n" << output;
    // A screen that cannot be shown leaves no file: not the unsent thread, not an update screen
    // without versions.
    for (const char* name : { "feedback.png", "feedback-contact.png", "feedback-compose.png", "update.png",
             "flight-graph.png", "cockpit.png" })
        EXPECT_FALSE(std::filesystem::exists(screens + "/" + name)) << name << "\n" << output;
    // The last line counts what the folder holds and names what is missing.
    size_t written = 0;
    for (const auto& entry : std::filesystem::directory_iterator(screens))
        written += entry.path().extension() == ".png";
    std::string last = output.substr(output.rfind('\n', output.size() - 2) + 1);
    EXPECT_EQ(last.rfind("volantrix: the screen run failed: " + std::to_string(written) + " screens written into "
                      + screens + "; not shown: ",
                  0),
        0u)
        << last;
    for (const char* name : { "feedback.png", "feedback-compose.png", "update.png" })
        EXPECT_NE(last.find(name), std::string::npos) << name << "\n" << last;
    EXPECT_EQ(output.find("every screen was written"), std::string::npos) << output;
}
