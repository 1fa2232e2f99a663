#include "app/tests/AppTestSupport.h"
#include "app/view-controllers/map-markers/KESTPlaneAnnotationView.h"
#include "testing/TestEnvironment.h"

namespace {

// Every test of the program starts with the application's singletons fresh (the logo fetcher's
// cache, requests in flight and misses among them), whatever an earlier test left in them, and
// without the zoom query a map screen installs for the plane markers (a map left zoomed out, or
// gone, would keep every later test's markers from showing their labels).
[[maybe_unused]] const bool s_registered = [] {
    TestEnvironment::addResetBeforeEachTest([] {
        resetAppSingletonsForTesting();
        KESTPlaneAnnotationView::setZoomThresholdQuery(nullptr);
    });
    return true;
}();

} // namespace
