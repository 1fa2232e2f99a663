#pragma once

#include "foundation/NSObject.h"
#include "location/LocationForward.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class UIApplication;

// The demonstration run of the program: after the application has run for a while, walks its
// screens as a user would and saves each one through `write` (which renders the key window into
// the named PNG file and prints its path). `run` lets the main run loop go for some seconds.
// Main thread only.
namespace KESTDemoRun {

struct Screens {
    // Where the map was centred at start; the AR screen opens there.
    std::optional<std::pair<double, double>> center;
    bool intro = false;
    bool selectPlane = false;
    bool zoomedView = false;
    bool detailScreens = false;
    bool filterScreens = false;
    bool menuScreens = false;
    bool arView = false;
    bool listScreen = false;
    bool kitScreens = false;
    bool graphScreens = false;
    bool mapScreens = false;
};

// Writes "map.png" and the screens asked for, in the demo's order. Returns false when any of
// them could not be written or a step could not show its screen; each such step says so on
// stderr through notShown.
bool writeScreens(const Ref<UIApplication>& app, const Screens& screens,
    const std::function<bool(const std::string&)>& write, const std::function<void(double)>& run);

// Says on stderr that the run could not show the screen `name` and why, as
// "volantrix: cannot show NAME: WHY", and notes the screen for screensNotShown. Returns false,
// the step's result.
bool notShown(const std::string& name, const std::string& why);

// The screens noted by notShown since writeScreens began, in the order noted.
const std::vector<std::string>& screensNotShown();

// Runs the main run loop through `run` in short steps until `done` holds, for at most `limit`
// seconds. Returns whether `done` came to hold. Defined here, so that the checks that walk the
// application's screens use it (and the steps built on it) without linking the demo run.
inline bool runUntil(const std::function<void(double)>& run, double limit, const std::function<bool()>& done)
{
    constexpr double step = 0.05;
    for (double waited = 0; !done(); waited += step) {
        if (waited >= limit)
            return false;
        run(step);
    }
    return true;
}

// The longest a step waits for what its screen shows to come (an answer of the service, a page,
// what a gesture places), in seconds of the run: far beyond what a loaded machine takes, so a
// step that gives up names a screen that was not coming rather than one that was slow.
constexpr double kContentWaitLimit = 20;

// Runs the main run loop through `run` until `shown` holds, for at most kContentWaitLimit
// seconds. When it does not come to hold, notes the screen `name` through notShown, saying that
// `what` did not come within the limit, and returns false.
bool waitForContent(const std::function<void(double)>& run, const std::string& name, const std::string& what,
    const std::function<bool()>& shown);

// As waitForContent, for what a service sends (a page, a list, a reply, the live feed's planes).
// `fails` says why the service the screen stands on cannot send it ("the chart service does not
// answer"), nullopt while it still may: a screen waits on its own service alone, and once that
// has failed it is named as not shown at once, saying that `what` cannot come and why, rather
// than after the whole wait. Another service failing meanwhile says nothing of this one.
bool waitForServiceContent(const std::function<void(double)>& run, const std::string& name, const std::string& what,
    const std::function<bool()>& shown, const std::function<std::optional<std::string>()>& fails);

// Why the live feed's planes cannot come ("the live feed's polls fail"): its polls have failed
// since the last that succeeded. Nullopt while they succeed, or before the first has ended.
std::optional<std::string> liveFeedFails();

// The compass bearing, in 30-degree steps, at which the most live planes fly within `range`
// metres of the position.
double bearingOfDensestTraffic(CLLocationCoordinate2D position, double range);

// Holds the simulated device at the position, upright, its back camera looking along the
// compass bearing: where the AR screen looks.
void faceBearing(CLLocationCoordinate2D position, double bearing);

} // namespace KESTDemoRun
