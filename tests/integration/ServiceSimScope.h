#pragma once

#include "app/core/KESTAnalyticsManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlaneMarkerManager.h"
#include "app/core/KESTServiceEndpoints.h"
#include "app/tests/AppTestSupport.h"
#include "sdk/HBRCrashManager.h"
#include "servicesim/ServiceSimulator.h"
#include "testing/Drain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// The simulated services made with `options` and started on a free loopback port; nothing (with
// the failure reported) when they could not be made or started.
inline std::unique_ptr<ServiceSimulator> startServiceSimulator(const ServiceSimulator::Options& options)
{
    std::string error;
    auto sim = ServiceSimulator::create(options, &error);
    EXPECT_TRUE(sim) << error;
    if (sim && !sim->start(0)) {
        ADD_FAILURE() << "the simulated services did not start";
        sim.reset();
    }
    return sim;
}

// The simulated services on a loopback port for one test, with every service address of the
// application pointed at them. On the way out the queues drain, the
// application's singletons go while the services still answer, the services stop, and every
// service address is put back as it was. Main thread only.
class ServiceSimScope {
public:
    explicit ServiceSimScope(const ServiceSimulator::Options& options)
        : m_previousBase(KESTLiveDataManager::serviceBaseURL())
        , m_previousCollector(KESTAnalyticsManager::collectorBaseURL())
    {
        // A launch in a test starts the kit's crash manager; its reporter must not install
        // signal handlers in the test process, where they would outlive the test (and catch a
        // later test's deliberate crash of a forked copy in the wrong directory).
        HBRCrashManager::setReporterEnablerForTesting([](HBRPMCrashReporter&, Ref<NSError>*) { return true; });
        m_sim = startServiceSimulator(options);
        KESTPlaneMarkerManager::setLogoServiceBaseURL(std::nullopt);
        if (m_sim)
            KESTServiceEndpoints::pointAllServicesAt(m_sim->baseUrl());
    }
    ~ServiceSimScope()
    {
        drainAll();
        resetAppSingletonsForTesting();
        if (m_sim)
            m_sim->stop();
        KESTLiveDataManager::setServiceBaseURL(m_previousBase);
        KESTAnalyticsManager::setCollectorBaseURL(m_previousCollector);
        KESTPlaneMarkerManager::setLogoServiceBaseURL(std::nullopt);
        HBRCrashManager::setReporterEnablerForTesting(nullptr);
    }
    ServiceSimScope(const ServiceSimScope&) = delete;
    ServiceSimScope& operator=(const ServiceSimScope&) = delete;

    // False when the services could not start (the failure is already reported).
    bool started() const { return m_sim != nullptr; }
    ServiceSimulator& sim() { return *m_sim; }
    std::string baseUrl() const { return m_sim ? m_sim->baseUrl() : std::string(); }

    // How many requests the services saw whose path starts with `prefix`.
    size_t requestsTo(const std::string& prefix) const
    {
        size_t count = 0;
        if (m_sim) {
            for (const auto& request : m_sim->requests())
                count += request.path.rfind(prefix, 0) == 0;
        }
        return count;
    }

private:
    std::string m_previousBase;
    std::string m_previousCollector;
    std::unique_ptr<ServiceSimulator> m_sim;
};
