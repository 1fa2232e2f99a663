#pragma once

#include <cstdint>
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

// The whole number in the environment variable `name` (a count of seeds or steps, a first seed),
// or `fallback` when it is unset or empty. A value that is not a whole number from 0 to
// 4294967295, written plainly, fails the running test naming the variable and gives `fallback`:
// a mistyped count would otherwise walk no seed, or seed 0, and pass.
uint32_t count(const char* name, uint32_t fallback);
// The same check for a variable whose one value is a word: whether `name` is set to `word`; set
// to anything else, the running test fails naming the variable and the word it takes.
bool isSetTo(const char* name, const char* word);
} // namespace TestEnvironment
