#pragma once

#include <optional>
#include <string_view>

// When the program's run started. A run given a length counts it from the process's start, so
// what happens before main (loading the program, its static set-up: over a second on a loaded
// machine) is part of the run rather than added to it. Any thread.
namespace KESTRunClock {

// The seconds a process has run: `stat` is the text of its /proc/<pid>/stat, whose 22nd field is
// its start in clock ticks after boot, `ticksPerSecond` the length of those ticks and
// `secondsSinceBoot` the boot clock now. Nothing when the text holds no start (the name in
// parentheses may hold spaces and parentheses of its own) or the start lies ahead of now.
std::optional<double> processAge(std::string_view stat, double ticksPerSecond, double secondsSinceBoot);

// The wall-clock time (Clock::wallTime) this process started, its age read as above; now when
// that cannot be read, or under a virtual clock, where a run starts when it is asked to.
double processStartWallTime();

} // namespace KESTRunClock
