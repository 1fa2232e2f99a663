// volantrix: runs the application headless against the flight-data service.
//
//   volantrix [--service-url URL] [--seconds N] [--center LAT,LON] [--zoom LEVEL]
//             [--png-dir DIR] [screen options] [--report-planes] [--help]
//
// Without --png-dir the application runs until it is terminated (or for --seconds when given,
// counted from the program's start).
// SIGTERM or SIGINT ends it in order, as the system would: the delegate hears it will
// terminate, its state is saved and the program exits with status 0 (128 + the signal when a
// screen run had not finished).
// With --png-dir it runs for --seconds and then writes its screens into DIR, the map and those
// the screen options ask for (app/demo/ walks them). Each written path is printed on its own
// line.
#include "app/application/KESTAppDelegate.h"
#include "app/categories/MKMapView+ZoomLevel.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlane.h"
#include "app/core/KESTServiceEndpoints.h"
#include "app/demo/KESTDemoRun.h"
#include "app/demo/KESTRunClock.h"
#include "app/view-controllers/map/KESTAppleMapViewController.h"
#include "app/view-controllers/map/KESTMapAnnotation.h"
#include "app/view-controllers/map/KESTMapController.h"
#include "foundation/Clock.h"
#include "foundation/HeapSettings.h"
#include "foundation/NSRunLoop.h"
#include "foundation/NSTimer.h"
#include "foundation/NSUserDefaults.h"
#include "foundation/Sandbox.h"
#include "mapkit/MKMapView.h"
#include "net/NSURL.h"
#include "uikit/UIApplication.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIPasteboard.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

constexpr const char* kDefaultServiceURL = "http://127.0.0.1:8080/";
constexpr double kDefaultSeconds = 20;
// The longest run --seconds takes. Beyond it a number means no run anyone waits for (1e300 would
// be taken as a run that never ends): it is refused rather than read as "forever", which leaving
// the option out already says.
constexpr double kLongestRun = 365 * 24 * 3600;

struct Options {
    std::string serviceURL = kDefaultServiceURL;
    std::optional<double> seconds;
    std::optional<std::pair<double, double>> center;
    std::optional<uint32_t> zoom;
    std::string pngDirectory;
    KESTDemoRun::Screens screens;
    bool reportPlanes = false;
};

void printUsage(FILE* out, const char* program)
{
    std::fprintf(out,
        "usage: %s [options]\n"
        "Runs the flight-tracking application headless against the flight-data service.\n"
        "\n"
        "  --service-url URL   base address of the flight-data and logo services (default %s)\n"
        "  --seconds N         stop N seconds after the program started, the launch included, at\n"
        "                      most %.0f (a year) (default: when terminated; %g with --png-dir, after\n"
        "                      which the screens are written)\n"
        "  --center LAT,LON    centre of the map at start\n"
        "  --zoom LEVEL        zoom level of the map at start, a whole number from 1 to 18; needs\n"
        "                      --center (default 6)\n"
        "  --png-dir DIR       write the screen to DIR/map.png at the end of the run (DIR is made\n"
        "                      when missing)\n"
        "  --select-plane      then select the plane nearest the centre and write DIR/selected.png\n"
        "  --zoomed-view       then zoom in around the centre and write DIR/zoomed.png\n"
        "  --detail-screens    then write the plane's detail tabs, history, gallery, a photo full\n"
        "                      screen (photo.png) and an airport board\n"
        "  --filter-screens    then write DIR/filters.png, DIR/filter-editor.png, DIR/alerts.png and\n"
        "                      an alert in its editor (DIR/alert-editor.png)\n"
        "  --menu-screens      also write the tour's pages (intro.png, intro-2.png and on), the main\n"
        "                      menu (menu.png), the settings (settings.png) and from them the help\n"
        "                      page (help.png), the legal page (legal.png) and the debugging controls\n"
        "                      (settings-debug.png), the login form (account.png) and the other apps\n"
        "                      (apps.png)\n"
        "  --ar-view           then open the AR screen at the centre, facing the most planes, and\n"
        "                      write DIR/ar.png\n"
        "  --list-screen       then open the aircraft list sorted by altitude and write\n"
        "                      DIR/aircraft-list.png\n"
        "  --kit-screens       then write a feedback thread (feedback.png), its contact form\n"
        "                      (feedback-contact.png), a new message (feedback-compose.png) and the\n"
        "                      update screen (update.png) of the crash, feedback and update kit\n"
        "  --graph-screens     then open the flight graph of a scheduled flight near the centre from\n"
        "                      its flight tab and write DIR/flight-graph.png, and with a long press\n"
        "                      on it DIR/chart-crosshair.png\n"
        "  --map-screens       then write the cockpit view of a scheduled flight near the centre\n"
        "                      (cockpit.png), the bookmarks (bookmarks.png) and a bookmark in its\n"
        "                      editor (bookmark-editor.png), the search results for \"BA\"\n"
        "                      (search.png), the chart list with the rain radar on (charts.png) and\n"
        "                      the radar over the map (chart-overlay.png)\n"
        "  --report-planes     print a line whenever the number of planes the map indexes changed\n"
        "                      (looked at every tenth of a second): \"planes T FEED MAP\", with T the\n"
        "                      seconds since the start, FEED the planes the live feed holds and MAP\n"
        "                      the planes the map indexes\n"
        "  --help              show this text\n"
        "\n"
        "Environment:\n"
        "  VX_SANDBOX          the application's home, where it keeps its state: Documents (the\n"
        "                      plane and bookmark store), Library/Preferences (settings),\n"
        "                      Library/Keychains (the keychain), Library/Caches and tmp\n"
        "                      (default $HOME/.volantrix, here %s)\n"
        "  VX_RESOURCES        the application bundle: string tables, images, data (default: the\n"
        "                      bundle the build assembled)\n"
        "  VX_PASTEBOARD_ROOT  folder of the named pasteboards shared with the maker's other\n"
        "                      applications (default: the sandbox's path with \"-pasteboards\")\n"
        "  GALLIUM_DRIVER      the Mesa renderer; llvmpipe draws the same on every machine\n"
        "  VX_HEAP             \"defaults\" leaves the heap at the allocator's own settings, to\n"
        "                      compare with the ones the application sets for the live feed\n"
        "                      (\"app\", the default); any other value is refused\n"
        "A VX_RESOURCES folder without a bundle, or a VX_SANDBOX that cannot be made or written, is\n"
        "refused before the application starts.\n"
        "\n"
        "SIGTERM or SIGINT ends the application in order: it is told it will terminate and saves\n"
        "its state before the program exits. A screen run (--png-dir) stopped before its last screen\n"
        "exits with 128 plus the signal's number.\n"
        "A screen run exits with status 1 when a screen could not be shown, or would show none of\n"
        "what it is for (the map with no live plane in view, as when no service answers); a line\n"
        "names each such screen and why, and the last line lists them.\n",
        program, kDefaultServiceURL, kLongestRun, kDefaultSeconds, Sandbox::defaultRoot().c_str());
}

bool parseNumber(const char* text, double& value)
{
    if (!text || !*text)
        return false;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return *end == '\0' && std::isfinite(value);
}

// The end of a refusal that repeats the value refused: ", not \"VALUE\"", or nothing when the
// option was given no value.
std::string given(const char* text)
{
    return text ? ", not \"" + std::string(text) + "\"" : std::string();
}

// Why `url` cannot be the services' base address, or "" when it can: the requests are made by
// appending paths to it, so it must be a well-formed http or https URL that names a host.
std::string serviceURLProblem(const std::string& url)
{
    // A port out of range makes the address malformed; saying which part is wrong helps more.
    if (auto scheme = url.find("://"); scheme != std::string::npos) {
        std::string authority = url.substr(scheme + 3, url.find_first_of("/?#", scheme + 3) - (scheme + 3));
        authority = authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
        size_t colon = authority.rfind(':');
        if (colon != std::string::npos && colon + 1 < authority.size()
            && authority.find(']', colon) == std::string::npos) {
            std::string port = authority.substr(colon + 1);
            bool digits = port.find_first_not_of("0123456789") == std::string::npos;
            if (digits && (port.size() > 5 || std::stoi(port) < 1 || std::stoi(port) > 65535))
                return "its port " + port + " is out of range (1 to 65535)";
        }
    }
    auto parsed = NSURL::URLWithString(url);
    if (!parsed)
        return "it is not a well-formed URL";
    if (parsed->scheme() != "http" && parsed->scheme() != "https")
        return parsed->scheme().empty() ? "it has no scheme" : "its scheme is \"" + parsed->scheme() + "\"";
    if (!parsed->hasHost())
        return "it names no host";
    return {};
}

// Why the folder `path` cannot be the application bundle, or "" when it can: it must be a
// folder holding the bundle's Info.plist.
std::string bundleProblem(const std::string& path)
{
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return "there is no such folder";
    if (error)
        return error.message();
    if (status.type() != std::filesystem::file_type::directory)
        return "it is not a folder";
    if (access((path + "/Info.plist").c_str(), R_OK) != 0)
        return "it holds no application bundle (no readable Info.plist)";
    // Without its data model the application cannot open its store.
    if (access((path + "/Volantrix.momd").c_str(), R_OK) != 0)
        return "it holds no managed object model (no readable Volantrix.momd)";
    return {};
}

// Why `path` cannot be a folder the program writes into, or "" when it can: it is made when
// missing, and must be a folder the program can write.
std::string writableFolderProblem(const std::string& path)
{
    std::error_code error;
    auto status = std::filesystem::status(path, error);
    if (status.type() != std::filesystem::file_type::not_found && !error
        && status.type() != std::filesystem::file_type::directory)
        return "it is not a folder";
    std::filesystem::create_directories(path, error);
    if (error)
        return "it cannot be made: " + error.message();
    if (access(path.c_str(), W_OK) != 0)
        return std::string("it cannot be written: ") + std::strerror(errno);
    return {};
}

// Why the sandbox at `path` cannot keep the application's state, or "" when it can: its folders
// are made now, and it must be a folder the program can write.
std::string sandboxProblem(const std::string& path)
{
    if (auto problem = writableFolderProblem(path); !problem.empty())
        return problem;
    // A file where one of its folders belongs is named: the sandbox itself may be fine.
    for (const char* sub : { "/Documents", "/Library", "/Library/Caches", "/Library/Preferences", "/tmp" }) {
        std::error_code ignored;
        auto type = std::filesystem::symlink_status(path + sub, ignored).type();
        if (type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none
            && !std::filesystem::is_directory(path + sub, ignored))
            return path + sub + " is not a folder";
    }
    for (const char* sub : { "/Documents", "/Library/Caches", "/Library/Preferences", "/tmp" }) {
        std::error_code error;
        std::filesystem::create_directories(path + sub, error);
        if (error)
            return "it cannot be made: " + error.message();
    }
    return {};
}

// Refuses, with the variable, the path and what is wrong, a bundle or sandbox folder the
// environment names that the application could not run with. Returns the exit status to stop
// with, or nullopt to go on.
std::optional<int> checkEnvironmentFolders()
{
    // Not a folder, but read as early: a heap the program does not know is refused, not taken
    // for the application's.
    if (const char* heap = std::getenv("VX_HEAP"); !HeapSettings::heapNamed(heap)) {
        std::fprintf(stderr, "volantrix: VX_HEAP is \"%s\": it takes \"app\" or \"defaults\"\n", heap);
        return 2;
    }
    if (const char* resources = std::getenv("VX_RESOURCES"); resources && *resources) {
        if (auto problem = bundleProblem(resources); !problem.empty()) {
            std::fprintf(stderr, "volantrix: VX_RESOURCES is %s: %s\n", resources, problem.c_str());
            return 2;
        }
    }
    // The named pasteboards are written there: a file, or a folder that cannot be made or
    // written, would lose what is copied.
    if (const char* shared = std::getenv("VX_PASTEBOARD_ROOT"); shared && *shared) {
        if (auto problem = writableFolderProblem(shared); !problem.empty()) {
            std::fprintf(stderr, "volantrix: VX_PASTEBOARD_ROOT is %s: %s\n", shared, problem.c_str());
            return 2;
        }
    }
    std::string sandbox = Sandbox::defaultRoot();
    if (auto problem = sandboxProblem(sandbox); !problem.empty()) {
        const char* variable = std::getenv("VX_SANDBOX");
        if (variable && *variable)
            std::fprintf(stderr, "volantrix: VX_SANDBOX is %s: %s\n", variable, problem.c_str());
        else
            std::fprintf(
                stderr, "volantrix: the sandbox %s (VX_SANDBOX is unset): %s\n", sandbox.c_str(), problem.c_str());
        return 2;
    }
    return std::nullopt;
}

// Returns the exit status to stop with, or nullopt to go on.
std::optional<int> parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        auto fail = [&](const std::string& message) {
            std::fprintf(stderr, "volantrix: %s\n", message.c_str());
            printUsage(stderr, argv[0]);
            return std::optional<int>(2);
        };
        if (arg == "--help" || arg == "-h") {
            printUsage(stdout, argv[0]);
            return 0;
        } else if (arg == "--service-url") {
            const char* url = value();
            if (!url)
                return fail("--service-url needs an http or https address");
            if (auto problem = serviceURLProblem(url); !problem.empty())
                return fail(
                    "--service-url takes an http or https address, not \"" + std::string(url) + "\": " + problem);
            options.serviceURL = url;
            if (options.serviceURL.back() != '/')
                options.serviceURL += '/';
        } else if (arg == "--seconds") {
            const char* text = value();
            double seconds = 0;
            if (!parseNumber(text, seconds) || seconds <= 0)
                return fail("--seconds needs a positive number" + given(text));
            if (seconds > kLongestRun)
                return fail("--seconds takes at most " + std::to_string(int64_t(kLongestRun)) + " seconds (a year)"
                    + given(text));
            options.seconds = seconds;
        } else if (arg == "--center") {
            const char* text = value();
            double lat = 0, lon = 0;
            std::string pair = text ? text : "";
            auto comma = pair.find(',');
            if (comma == std::string::npos || !parseNumber(pair.substr(0, comma).c_str(), lat)
                || !parseNumber(pair.substr(comma + 1).c_str(), lon) || std::fabs(lat) > 85 || std::fabs(lon) > 180)
                return fail(
                    "--center needs LAT,LON, a latitude from -85 to 85 and a longitude from -180 to 180" + given(text));
            options.center = std::make_pair(lat, lon);
        } else if (arg == "--zoom") {
            const char* text = value();
            double level = 0;
            // The map zooms in whole levels: a fraction is refused rather than cut off unsaid.
            if (!parseNumber(text, level) || level < 1 || level > 18 || level != std::floor(level))
                return fail("--zoom needs a whole level from 1 to 18" + given(text));
            options.zoom = static_cast<uint32_t>(level);
        } else if (arg == "--png-dir") {
            const char* dir = value();
            if (!dir || !*dir)
                return fail("--png-dir needs a directory");
            options.pngDirectory = dir;
        } else if (arg == "--select-plane") {
            options.screens.selectPlane = true;
        } else if (arg == "--filter-screens") {
            options.screens.filterScreens = true;
        } else if (arg == "--zoomed-view") {
            options.screens.zoomedView = true;
        } else if (arg == "--detail-screens") {
            options.screens.detailScreens = true;
        } else if (arg == "--menu-screens") {
            options.screens.menuScreens = true;
        } else if (arg == "--ar-view") {
            options.screens.arView = true;
        } else if (arg == "--list-screen") {
            options.screens.listScreen = true;
        } else if (arg == "--graph-screens") {
            options.screens.graphScreens = true;
        } else if (arg == "--kit-screens") {
            options.screens.kitScreens = true;
        } else if (arg == "--map-screens") {
            options.screens.mapScreens = true;
        } else if (arg == "--report-planes") {
            options.reportPlanes = true;
        } else {
            return fail("unknown option " + arg);
        }
    }
    const auto& screens = options.screens;
    if ((screens.selectPlane || screens.zoomedView || screens.detailScreens || screens.filterScreens
            || screens.menuScreens || screens.arView || screens.listScreen || screens.kitScreens || screens.graphScreens
            || screens.mapScreens)
        && options.pngDirectory.empty()) {
        std::fprintf(stderr, "volantrix: the screen options need --png-dir\n");
        return 2;
    }
    if (options.zoom && !options.center) {
        std::fprintf(stderr, "volantrix: --zoom needs --center: give the centre the zoom applies to\n");
        return 2;
    }
    // The screens' folder is made now, so a folder that cannot be written fails the run before
    // the application starts rather than after it has run.
    if (!options.pngDirectory.empty()) {
        std::error_code error;
        std::filesystem::create_directories(options.pngDirectory, error);
        if (error || access(options.pngDirectory.c_str(), W_OK) != 0) {
            std::fprintf(stderr, "volantrix: cannot write screens into %s: %s\n", options.pngDirectory.c_str(),
                error ? error.message().c_str() : std::strerror(errno));
            return 2;
        }
    }
    return std::nullopt;
}

// Ends the process without running static destructors: the URL-loading worker thread may still
// be delivering an answer (a logo, a flight path) to the main run loop, which must not be torn
// down under it.
[[noreturn]] void finish(int status)
{
    std::fflush(nullptr);
    std::_Exit(status);
}

// Set by SIGTERM and SIGINT; the run loop below notices it within a tenth of a second.
volatile std::sig_atomic_t s_stopRequested = 0;
// The signal that asked for the stop, for the exit status of an unfinished screen run.
volatile std::sig_atomic_t s_stopSignal = 0;

// Signal handler: only sets the flag.
void requestStop(int signal)
{
    s_stopSignal = signal;
    s_stopRequested = 1;
}

// From here on SIGTERM and SIGINT ask the run loop to stop instead of killing the process, so
// the application terminates in order. A signal that arrived while they were blocked is taken
// now.
void installStopSignals()
{
    struct sigaction action = {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
}

bool stopRequested()
{
    return s_stopRequested != 0 || UIApplicationHost::hasTerminated();
}

// Runs the main run loop until the wall-clock time `until`, or until a stop is asked for.
void runUntil(double until)
{
    auto loop = NSRunLoop::mainRunLoop();
    while (!stopRequested() && Clock::wallTime() < until)
        loop->runModeBeforeDate(NSDefaultRunLoopMode, std::min(until, Clock::wallTime() + 0.1));
}

// A step of the screen run: runs the main run loop until what the step set going has settled
// (an answer from the service, an animation, the work they lead to), for at most the given
// wall-clock seconds, or until a stop is asked for.
// At least a frame's time (or the step's, when shorter) passes, so that a loop of short steps
// waiting for a condition checks it at a steady pace rather than spinning.
void runStep(double seconds)
{
    double start = Clock::wallTime();
    runUntil(start + std::min(seconds, 0.05));
    UIApplicationHost::runUntilSettled(std::max(0.0, start + seconds - Clock::wallTime()), stopRequested);
}

// Ends the application in order after a stop signal: will-terminate, then exit with `status`.
void finishIfStopRequested(int status)
{
    if (!stopRequested())
        return;
    UIApplicationHost::terminate();
    finish(status);
}

// A screen run stopped before its end did not do what it was asked: it exits as a process killed
// by the signal would report (128 + the signal), or 1 when the application ended by itself.
void finishScreenRunIfStopRequested()
{
    if (!stopRequested())
        return;
    std::fprintf(stderr, "volantrix: stopped before every screen was written\n");
    finishIfStopRequested(s_stopSignal ? 128 + s_stopSignal : 1);
}

// What a screen run wrote: how many screens, the ones that could not be written, and when the
// last one was done (to tell on stderr how long each screen took, its steps included).
struct ScreenTally {
    int written = 0;
    std::vector<std::string> unwritten;
    double lastAt = 0;
};
ScreenTally s_screens;

bool writePNG(const std::string& directory, const std::string& name)
{
    finishScreenRunIfStopRequested();
    std::string path = directory + "/" + name;
    UIApplicationHost::runUntilIdle();
    double now = Clock::wallTime();
    double took = now - std::exchange(s_screens.lastAt, now);
    if (!UIApplicationHost::writeKeyWindowPNG(path)) {
        std::fprintf(stderr, "volantrix: cannot write %s\n", path.c_str());
        s_screens.unwritten.push_back(name);
        return false;
    }
    ++s_screens.written;
    std::fprintf(stderr, "volantrix: %s took %.1f s\n", name.c_str(), took);
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    return true;
}

// The screen run's closing line on stderr: how many screens were written and where, and, when
// anything fell short, the screens not shown and those not written (the lines above say why).
// Returns whether the run did all it was asked.
bool reportScreens(const std::string& directory, bool ok)
{
    const auto& notShown = KESTDemoRun::screensNotShown();
    if (ok && notShown.empty() && s_screens.unwritten.empty()) {
        std::fprintf(stderr, "volantrix: wrote %d screens into %s\n", s_screens.written, directory.c_str());
        return true;
    }
    auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (const auto& name : names)
            text += (text.empty() ? "" : ", ") + name;
        return text;
    };
    std::string what;
    if (!notShown.empty())
        what += "; not shown: " + list(notShown);
    if (!s_screens.unwritten.empty())
        what += "; not written: " + list(s_screens.unwritten);
    if (what.empty())
        what = "; a step fell short without naming its screen";
    std::fprintf(stderr, "volantrix: the screen run failed: %d screens written into %s%s\n", s_screens.written,
        directory.c_str(), what.c_str());
    return false;
}

Ref<KESTAppleMapViewController> mapScreen()
{
    return std::dynamic_pointer_cast<KESTAppleMapViewController>(
        KESTMapController::sharedInstance()->mapViewController());
}

// Every tenth of a second, when the planes the map indexes changed in number, prints the seconds
// since the start, the planes of the live feed and the planes the map indexes; for scale runs that
// time how long the full set takes to reach the map. The check is cheap, so that what such a run
// measures is the application rather than its report: the planes are counted among the map's
// annotations only when the number of annotations changed, and the feed's planes are counted
// where they are published, without copying either set.
void reportPlanes(double startedAt)
{
    static size_t s_lastAnnotations = 0;
    static size_t s_lastIndexed = 0;
    static Ref<NSTimer> s_timer
        = NSTimer::scheduledTimerWithTimeIntervalRepeatsBlock(0.1, true, [startedAt](const Ref<NSTimer>&) {
              auto backing = KESTMapController::sharedInstance()->backingMapView();
              if (!backing || backing->annotationCount() == s_lastAnnotations)
                  return;
              s_lastAnnotations = backing->annotationCount();
              size_t indexed = 0;
              for (const auto& annotation : backing->annotations()) {
                  auto own = KESTMapAnnotation::annotationOf(annotation);
                  indexed += own && own->isKindOfClass(KESTPlane::classObject());
              }
              if (indexed == s_lastIndexed)
                  return;
              s_lastIndexed = indexed;
              size_t feed = KESTLiveDataManager::sharedInstance()->liveData()->size();
              std::printf("planes %.3f %zu %zu\n", Clock::wallTime() - startedAt, feed, indexed);
              std::fflush(stdout);
          });
}

} // namespace

int main(int argc, char** argv)
{
    HeapSettings::apply();
    // --seconds counts from the process's start: loading the program and its static set-up
    // before main, and the launch (the stores, the bundle, the crash reporter, the first polls),
    // are part of the run, not added to it.
    const double startedAt = KESTRunClock::processStartWallTime();
    Options options;
    if (auto status = parseOptions(argc, argv, options))
        return *status;
    if (auto status = checkEnvironmentFolders())
        return *status;
    installStopSignals();
    // The tour's pages are screens of the run: it is shown whatever an earlier run in this
    // sandbox left, as the legal page's reset would have it. The tour marks itself shown again
    // when it ends.
    if (options.screens.menuScreens) {
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setBool(false, "kHasShownIntroView");
        defaults->synchronize();
    }

    KESTServiceEndpoints::pointAllServicesAt(options.serviceURL);
    // Named pasteboards shared with the maker's other applications live beside the sandbox.
    if (const char* shared = std::getenv("VX_PASTEBOARD_ROOT"))
        UIPasteboard::setSharedRoot(shared);
    else
        UIPasteboard::setSharedRoot(Sandbox::root() + "-pasteboards");

    auto app = UIApplicationHost::launch(NSStringFromClass(KESTAppDelegate::classObject()));
    if (!app) {
        std::fprintf(stderr, "volantrix: the application could not be launched\n");
        return 1;
    }
    if (options.center) {
        if (auto screen = mapScreen()) {
            MKMapView_ZoomLevel::setCenterCoordinateZoomLevelAnimated(
                screen->mapView(), { options.center->first, options.center->second }, options.zoom.value_or(6), false);
        }
    }

    if (options.reportPlanes)
        reportPlanes(startedAt);

    if (options.pngDirectory.empty()) {
        runUntil(startedAt + options.seconds.value_or(std::numeric_limits<double>::infinity()));
        UIApplicationHost::terminate();
        finish(0);
    }

    runUntil(startedAt + options.seconds.value_or(kDefaultSeconds));
    finishScreenRunIfStopRequested();
    options.screens.center = options.center;
    options.screens.intro = options.screens.menuScreens;
    s_screens.lastAt = Clock::wallTime();
    bool ok = KESTDemoRun::writeScreens(
        app, options.screens, [&](const std::string& name) { return writePNG(options.pngDirectory, name); }, runStep);
    finishScreenRunIfStopRequested();
    // Terminated before the closing line, so that whatever the application says as it ends
    // comes before it and the line stays the run's last.
    UIApplicationHost::terminate();
    finish(reportScreens(options.pngDirectory, ok) ? 0 : 1);
}
