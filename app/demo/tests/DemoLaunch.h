#pragma once

#include "app/core/KESTLiveDataManager.h"
#include "testing/HostedWindow.h"
#include "testing/VirtualClock.h"
#include "tests/integration/AppLaunch.h"
#include "tests/integration/ServiceSimScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

// The application launched onto the map round Heathrow against the simulated services flying
// `aircraft`, on a virtual clock at `time` (seconds since 1970), with the first polls in (or
// tried, when the services do not listen): as the demo's steps
// find it after the run's first seconds. `write` notes the screens a step writes, and `run`
// moves the clock on by the seconds a step asks for, times `share` (below 1, a machine too busy
// to get through a whole wait). On the way out the application ends and its map screen goes.
// Main thread only.
class DemoLaunch {
    // Made first and gone last: the application's objects go while they are still there.
    ScopedVirtualClock m_clock;
    HostedWindow m_host;
    ServiceSimScope m_services;

    // The services' traffic as the demo runs them (their default fleet seed round Heathrow, at
    // the clock's time), once the application's singletons from before are gone.
    static ServiceSimulator::Options trafficAfterFreshSingletons(int aircraft)
    {
        resetAppSingletonsForTesting();
        return heathrowTraffic(1, aircraft);
    }

public:
    // NotListening stops the services before the application starts: their address stays the
    // application's, with nothing behind it.
    enum class Service { Listening, NotListening };

    explicit DemoLaunch(double time, int aircraft = 3000, Service service = Service::Listening)
        : m_clock(time)
        , m_host(HostedWindow::Window::None)
        , m_services(trafficAfterFreshSingletons(aircraft))
    {
        if (!m_services.started())
            return;
        if (service == Service::NotListening)
            m_services.sim().stop();
        app = launchOntoTheMap();
        if (app.screen)
            showHeathrowAndPoll(app, m_clock, 7);
    }
    ~DemoLaunch()
    {
        if (app.screen)
            closeTheApp(app);
        app = {};
    }
    DemoLaunch(const DemoLaunch&) = delete;
    DemoLaunch& operator=(const DemoLaunch&) = delete;

    // False, with the failure reported, when the services or the application did not start.
    bool ready() const { return m_services.started() && app.screen; }
    ServiceSimScope& services() { return m_services; }
    ScopedVirtualClock& clock() { return m_clock; }
    bool wrote(const std::string& name) const
    {
        return std::find(written.begin(), written.end(), name) != written.end();
    }

    LaunchedApp app;
    double share = 1;
    std::vector<std::string> written;
    const std::function<bool(const std::string&)> write = [this](const std::string& name) {
        written.push_back(name);
        return true;
    };
    const std::function<void(double)> run = [this](double seconds) { m_clock.advanceInSteps(seconds * share); };
};
