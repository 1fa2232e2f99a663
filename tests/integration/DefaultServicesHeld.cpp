#include "app/tests/DefaultServices.h"
#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Every test of the program starts with the services the application reaches by default at a
// loopback port no other program can serve; a test of the simulated services points the
// application at them itself.
[[maybe_unused]] const bool s_defaultServicesHeld = [] {
    TestEnvironment::addResetBeforeEachTest([] { pointDefaultServicesAtAHeldPortForTesting(); });
    return true;
}();

} // namespace

// A test that names no service of its own (the rating prompt's network probe, an analytics
// event) must not reach whatever listens on the application's fixed default port.
TEST(IntegrationTestEnvironment, DefaultServicesAreAtAPortNoOtherProgramCanServe)
{
    EXPECT_TRUE(defaultServicesAreAtAHeldPort());
}
