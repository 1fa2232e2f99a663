#pragma once

// Motions that views run on repeating timers of their own, such as a scroll view's animated
// scroll, deceleration and bounce or a map camera's flight. Their frames fall due all the time,
// as a display link's do, but the motion has an end: UIApplicationHost::runUntilSettled waits
// while one is under way. Main thread only.
namespace UIOwnMotion {

// Marks the motion of `mover` (the view running it) as under way, or as over; a mover runs one
// motion at a time, so marking it again changes nothing.
void began(const void* mover);
void ended(const void* mover);
bool anyUnderWay();

} // namespace UIOwnMotion
