#include "mapkit/MKTileOverlay.h"
#include "testing/TestEnvironment.h"

namespace {

// A map view installs the process's default tile loader when there is none; every test starts
// without one, whatever an earlier test's map view installed.
[[maybe_unused]] const bool s_registered = [] {
    TestEnvironment::addResetBeforeEachTest([] { MKTileOverlay::setDefaultTileLoader(nullptr); });
    return true;
}();

} // namespace
