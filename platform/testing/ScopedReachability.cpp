/*
 * Construction and set() both install a fixed-answer lambda as the flags source that
 * SCNetworkReachability consults.
 */
#include "testing/ScopedReachability.h"

ScopedReachability::ScopedReachability(std::optional<SCNetworkReachabilityFlags> flags)
{
    set(flags);
}

ScopedReachability::~ScopedReachability()
{
    // Clears the source instead of restoring an earlier one, so scopes must not nest.
    SCNetworkReachability::setFlagsSourceForTesting(nullptr);
}

void ScopedReachability::set(std::optional<SCNetworkReachabilityFlags> flags)
{
    SCNetworkReachability::setFlagsSourceForTesting([flags](const SCNetworkReachability::Target&) { return flags; });
}
