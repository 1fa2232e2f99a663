#include "app/tests/AppTestSupport.h"
#include "testing/TestEnvironment.h"

namespace {

// Every test of the program starts with the application's singletons fresh (the logo fetcher's
// cache, requests in flight and misses among them), whatever an earlier test left in them.
[[maybe_unused]] const bool s_registered = [] {
    TestEnvironment::addResetBeforeEachTest(resetAppSingletonsForTesting);
    return true;
}();

} // namespace
