/*
 * Builds each service address from the base string held by KESTLiveDataManager and keeps no copy
 * of it, so a change made through pointAllServicesAt shows at the next call.
 */
#include "app/core/KESTServiceEndpoints.h"

#include "app/core/KESTAnalyticsManager.h"
#include "app/core/KESTLiveDataManager.h"
#include "app/core/KESTPlaneMarkerManager.h"

namespace KESTServiceEndpoints {

std::string accountServiceBaseURL()
{
    return KESTLiveDataManager::serviceBaseURL() + "auth/api/";
}

std::string productSiteBaseURL()
{
    return KESTLiveDataManager::serviceBaseURL();
}

std::string forumURL()
{
    return KESTLiveDataManager::serviceBaseURL() + "forum/";
}

std::string supportEmail()
{
    return "support@kestravon.com";
}

void pointAllServicesAt(const std::string& serviceURL)
{
    std::string base = serviceURL;
    // Callers append path parts directly, so the base must end in one slash; an empty address
    // becomes "/".
    if (base.empty() || base.back() != '/')
        base += '/';
    KESTLiveDataManager::setServiceBaseURL(base);
    KESTPlaneMarkerManager::setLogoServiceBaseURL(base);
    KESTAnalyticsManager::setCollectorBaseURL(base);
}

} // namespace KESTServiceEndpoints
