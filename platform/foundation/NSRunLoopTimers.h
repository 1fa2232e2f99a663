#pragma once

#include "foundation/NSObject.h"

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
