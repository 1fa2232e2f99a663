#pragma once

#include <functional>
#include <string>

// The process-wide environment every test program runs in: a temporary sandbox root for the
// whole program (removed at the end), the main bundle at $VX_RESOURCES when set, the random
// seam on the system generator, and the log going to standard error. Installed by the testing
// main before the first test; each fixture restores what it changes.
namespace TestEnvironment {
void install();
void uninstall();
// The sandbox root made by install(); empty before it.
std::string sandboxRoot();

// Adds `reset` to what runs as each test starts, in the order added: a program registers the
// test-only resets of the process-wide singletons it uses, so every test starts from fresh ones
// whatever ran before it (the tests run in any order). Main thread only.
void addResetBeforeEachTest(std::function<void()> reset);
// Puts the simulated device's location and motion sensors back to their defaults (no fix, no
// compass reading, lying flat), then runs the resets; the testing main calls it as each test
// starts.
void resetBeforeEachTest();
} // namespace TestEnvironment
