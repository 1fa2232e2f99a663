#pragma once

#include "sysconfig/SCNetworkReachability.h"

#include <optional>

// Pins what every reachability target answers for one test, so that the test never reads the
// machine's interfaces and routes (which differ between a developer's machine, CI and a machine
// with no network at all), and gives the machine's view back when it goes. nullopt pins flags
// that cannot be read. Scheduled targets are told of each change. Any thread, one at a time.
class ScopedReachability {
public:
    explicit ScopedReachability(std::optional<SCNetworkReachabilityFlags> flags);
    ~ScopedReachability();
    ScopedReachability(const ScopedReachability&) = delete;
    ScopedReachability& operator=(const ScopedReachability&) = delete;

    // Answers `flags` from now on.
    void set(std::optional<SCNetworkReachabilityFlags> flags);
};
