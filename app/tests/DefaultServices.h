#pragma once

#include "app/core/KESTAnalyticsManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "net/NSURL.h"
#include "testing/LoopbackServer.h"

#include <gtest/gtest.h>

#include <string>

// The services the application talks to by default (the live feed's and the analytics
// collector's, which a test that names none of its own still reaches, as the rating prompt's
// network probe does) go to a loopback port this program holds with nothing listening. The
// application's own default, a fixed port, is shared by every process on the machine, and
// whatever listens there (a second run of a test program, a simulated service on its usual port)
// could hold a request unanswered, which a test's frozen clock never times out. Main thread only.
inline void pointDefaultServicesAtAHeldPortForTesting()
{
    static const std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort());
    KESTLiveDataManager::setServiceBaseURL(refused + "/");
    KESTAnalyticsManager::setCollectorBaseURL(refused);
}

// Whether every service the application reaches by default is at a loopback port no other
// program can serve; names the first that is not.
inline testing::AssertionResult defaultServicesAreAtAHeldPort()
{
    for (const std::string& base :
        { KESTLiveDataManager::serviceBaseURL(), KESTAnalyticsManager::collectorBaseURL() }) {
        auto url = NSURL::URLWithString(base);
        if (!url || url->host() != "127.0.0.1" || !url->port())
            return testing::AssertionFailure() << base << " is not a loopback address with a port";
        if (LoopbackServer::canListenOn(*url->port()))
            return testing::AssertionFailure() << "another program could serve " << base;
    }
    return testing::AssertionSuccess();
}
