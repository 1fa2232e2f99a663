#pragma once

#include "foundation/NSObject.h"

#include <cstdint>
#include <functional>

class CADisplayLink;

// The markers' movement between polls: the display link that moves them every other frame while
// the map is zoomed in far enough, paused while the map is out of sight and idle while the user
// moves it, and the pass over every plane around the view that it makes once a second.
//
// Main thread only.
class KESTMapMarkerMotion {
public:
    KESTMapMarkerMotion() = default;
    // Invalidates the display link, whose run loop would otherwise keep calling it.
    ~KESTMapMarkerMotion();
    KESTMapMarkerMotion(const KESTMapMarkerMotion&) = delete;
    KESTMapMarkerMotion& operator=(const KESTMapMarkerMotion&) = delete;

    // Starts the display link, which calls `tick` every other frame; nothing when it runs.
    // `tick` must not keep the screen alive: the link is stopped only when told or let go.
    void start(std::function<void()> tick);
    void stop();
    const Ref<CADisplayLink>& displayLink() const { return m_displayLink; }

    // The map on screen or out of sight: the link is paused while it is out of sight.
    bool mapIsVisible() const { return m_mapIsVisible; }
    void setMapIsVisible(bool visible);
    // The user moving the map: no marker moves meanwhile.
    bool mapIsMoving() const { return m_mapIsMoving; }
    void setMapIsMoving(bool moving) { m_mapIsMoving = moving; }

    // Whether the pass over every plane around the view is due at this frame (a second after the
    // last); otherwise the frame moves only the markers on the map.
    bool fullPassDue() const;
    // The pass over every plane has been made at this frame, with `planesInView` planes in view;
    // answers whether that count changed since the last pass.
    bool fullPassMade(int32_t planesInView);
    // The time of the last pass over every plane, on the display link's clock.
    double lastMovePlaneUpdate() const { return m_lastMovePlaneUpdate; }
    // The planes in view at the last pass over every plane.
    int32_t lastVisiblePlaneCount() const { return m_lastVisiblePlaneCount; }
    void setLastVisiblePlaneCount(int32_t count) { m_lastVisiblePlaneCount = count; }

private:
    double frameTime() const;

    Ref<CADisplayLink> m_displayLink;
    double m_lastMovePlaneUpdate { 0 };
    int32_t m_lastVisiblePlaneCount { 0 };
    bool m_mapIsMoving { false };
    bool m_mapIsVisible { false };
};
