#pragma once

#include <string>
#include <utility>

// Runs the disabled tests of this test program that `filter` (a --gtest_filter pattern) names,
// in a process of their own and in their written order: how a test checks that the test kit
// fails a test with a fault planted in it. Returns what the process printed and whether it
// failed (or could not be started).
std::pair<std::string, bool> runDisabledTestsAlone(const std::string& filter);
