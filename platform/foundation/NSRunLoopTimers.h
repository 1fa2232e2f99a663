#pragma once

#include "foundation/NSObject.h"

#include <functional>
#include <string>
#include <vector>

class NSRunLoop;
class NSTimer;

// A look at the repeating timers a run loop has scheduled, for the test kit's check that a test
// leaves none firing behind it. Kept out of NSRunLoop.h, which declares the function its friend,
// so that only the run loop and the code that asks include it.
struct ScheduledRepeatingTimer {
    Ref<NSTimer> timer;
    NSTimeInterval interval = 0; // seconds between firings; 0 fires on every pass
    std::string mode;
    // What the timer can be traced to: its target's class when it has a target, otherwise the
    // function that wrote its block (a display link's timer names the display link).
    std::string owner;
};

// The valid repeating timers scheduled on `loop`, in the order they were added (a timer added
// in several modes appears once per mode).
std::vector<ScheduledRepeatingTimer> scheduledRepeatingTimers(NSRunLoop& loop);

// What set `timer`, as `owner` above says.
std::string ownerOfTimer(NSTimer& timer);

// Every run loop alive: the main one and those of other threads (made on a thread's first use
// and gone with the thread, unless something still holds them).
std::vector<Ref<NSRunLoop>> allRunLoops();

// What a run loop's resetForTesting does with the valid repeating timers it drops. Without a
// keeper it invalidates every timer it drops. With one, it hands the keeper each valid repeating
// timer once (with its first mode), on the thread that resets; a timer the keeper takes (returns
// true for) is off the loop and fires no more, but stays valid until its owner or the keeper
// invalidates it, so the keeper can see later whether its owner stopped it. An empty function
// removes the keeper. Returns the keeper it replaces. Any thread.
using DroppedTimerKeeper = std::function<bool(NSRunLoop& loop, const ScheduledRepeatingTimer& timer)>;
DroppedTimerKeeper setDroppedTimerKeeper(DroppedTimerKeeper keeper);
