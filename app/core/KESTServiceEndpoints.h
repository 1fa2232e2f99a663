#pragma once

#include <string>

// The maker's addresses besides the flight-data service. Every service of the system is reached
// under the flight-data service's base address (which ends in "/"), so pointing the application
// at one server moves them all. Any thread.
namespace KESTServiceEndpoints {

// The account service: the base address followed by "auth/api/".
std::string accountServiceBaseURL();
// The product web site's base, ending in "/".
std::string productSiteBaseURL();
std::string forumURL();
// The support e-mail address.
std::string supportEmail();

// Points the application at the server at `serviceURL`: the flight-data service (whose base the
// other services above follow), the logo service and the analytics collector, whose addresses
// are kept apart. A launch given one server reaches no other.
void pointAllServicesAt(const std::string& serviceURL);

} // namespace KESTServiceEndpoints
