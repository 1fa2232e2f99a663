#include "testing/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {
class Environment final : public ::testing::Environment {
public:
    void SetUp() override { TestEnvironment::install(); }
    void TearDown() override { TestEnvironment::uninstall(); }
};

// Each test starts from fresh process-wide singletons (those the program registered), whatever
// ran before it.
class FreshSingletons final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { TestEnvironment::resetBeforeEachTest(); }
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new Environment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSingletons);
    return RUN_ALL_TESTS();
}
