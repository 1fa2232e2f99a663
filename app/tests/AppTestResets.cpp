#include "app/tests/AppTestSupport.h"
#include "app/view-controllers/map-markers/KESTPlaneAnnotationView.h"
#include "networking/UIImageView+_VNNetworking.h"
#include "networking/VNImageCache.h"
#include "testing/LoopbackServer.h"
#include "testing/TestEnvironment.h"

#include <string>

namespace {

// Every test of the program starts with the application's singletons fresh (the logo fetcher's
// cache, requests in flight and misses among them), whatever an earlier test left in them, with
// no image in the image views' memory cache (an image view would show the image an earlier test,
// or an earlier round of the same one, fetched from the same address, and ask for nothing), and
// without the zoom query a map screen installs for the plane markers (a map left zoomed out, or
// gone, would keep every later test's markers from showing their labels). The services the
// application talks to by default (the live feed's and the analytics collector's, which a test
// that names none of its own still reaches, as the rating prompt's network probe does) are put
// at a loopback port this program holds with nothing listening: the application's own default,
// a fixed port, is shared by every process on the machine, and whatever listens there (a second
// run of the program, a simulated service on its usual port) could hold a request unanswered,
// which a test's frozen clock never times out.
[[maybe_unused]] const bool s_registered = [] {
    TestEnvironment::addResetBeforeEachTest([] {
        resetAppSingletonsForTesting();
        static const std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackServer::unusedPort());
        KESTLiveDataManager::setServiceBaseURL(refused + "/");
        KESTAnalyticsManager::setCollectorBaseURL(refused);
        UIImageView__VNNetworking::vn_sharedImageCache()->removeAllObjects();
        KESTPlaneAnnotationView::setZoomThresholdQuery(nullptr);
    });
    return true;
}();

} // namespace
