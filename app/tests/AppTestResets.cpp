#include "app/tests/AppTestSupport.h"
#include "app/tests/DefaultServices.h"
#include "app/view-controllers/map-markers/KESTPlaneAnnotationView.h"
#include "networking/UIImageView+_VNNetworking.h"
#include "networking/VNImageCache.h"
#include "testing/TestEnvironment.h"

namespace {

// Every test of the program starts with the application's singletons fresh (the logo fetcher's
// cache, requests in flight and misses among them), whatever an earlier test left in them, with
// no image in the image views' memory cache (an image view would show the image an earlier test,
// or an earlier round of the same one, fetched from the same address, and ask for nothing), and
// without the zoom query a map screen installs for the plane markers (a map left zoomed out, or
// gone, would keep every later test's markers from showing their labels), and with the services the
// application reaches by default at a loopback port no other program can serve.
[[maybe_unused]] const bool s_registered = [] {
    TestEnvironment::addResetBeforeEachTest([] {
        resetAppSingletonsForTesting();
        pointDefaultServicesAtAHeldPortForTesting();
        UIImageView__VNNetworking::vn_sharedImageCache()->removeAllObjects();
        KESTPlaneAnnotationView::setZoomThresholdQuery(nullptr);
    });
    return true;
}();

} // namespace
