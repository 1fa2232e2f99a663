#include "testing/DisabledTests.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

// Tests with a planted fault, run only by the test below, each in a program of its own: a test
// that ends the program with status 0 halfway through its run, from its own thread or another.
TEST(EarlyExit, DISABLED_A_EndsTheProgramWithStatusZero)
{
    std::exit(0);
}

TEST(EarlyExit, DISABLED_B_HasAThreadEndTheProgramWithStatusZero)
{
    std::thread([] { std::exit(0); }).join();
}

TEST(EarlyExit, DISABLED_Z_WouldHaveRunNext)
{
    SUCCEED();
}

TEST(EarlyExit, AProgramEndedBeforeItsTestsHaveRunFailsNamingTheTest)
{
    for (const char* planted :
        { "DISABLED_A_EndsTheProgramWithStatusZero", "DISABLED_B_HasAThreadEndTheProgramWithStatusZero" }) {
        SCOPED_TRACE(planted);
        auto [output, failed] = runDisabledTestsAlone(std::string("EarlyExit.") + planted + ":EarlyExit.DISABLED_Z_*");
        EXPECT_TRUE(failed) << output;
        EXPECT_NE(output.find(std::string("the program was ended (by exit) in EarlyExit.") + planted
                      + " before its tests had all run"),
            std::string::npos)
            << output;
        EXPECT_EQ(output.find("EarlyExit.DISABLED_Z_WouldHaveRunNext"), std::string::npos) << output;
    }
}
