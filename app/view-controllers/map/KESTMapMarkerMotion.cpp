/*
 * Runs the display link that drives marker movement and keeps the clock for the slower pass over
 * every plane. Visibility is remembered apart from the link, so it may be set before start() or
 * after stop().
 */
#include "app/view-controllers/map/KESTMapMarkerMotion.h"

#include "foundation/NSRunLoop.h"
#include "graphics/CADisplayLink.h"

KESTMapMarkerMotion::~KESTMapMarkerMotion()
{
    if (m_displayLink)
        m_displayLink->invalidate();
}

void KESTMapMarkerMotion::start(std::function<void()> tick)
{
    if (m_displayLink)
        return;
    // The link's target is a token rather than the screen, so a running link never keeps a
    // screen alive.
    m_displayLink = CADisplayLink::displayLinkWithTargetSelector(
        NSObject::init(), [tick = std::move(tick)](const Ref<CADisplayLink>&) { tick(); });
    m_displayLink->setFrameInterval(2);
    // A link started while the map is out of sight waits paused until setMapIsVisible(true).
    m_displayLink->setPaused(!m_mapIsVisible);
    // The common modes keep the ticks coming while the run loop tracks touches.
    m_displayLink->addToRunLoopForMode(NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
}

void KESTMapMarkerMotion::stop()
{
    if (m_displayLink)
        m_displayLink->invalidate();
    m_displayLink = nullptr;
}

void KESTMapMarkerMotion::setMapIsVisible(bool visible)
{
    m_mapIsVisible = visible;
    if (m_displayLink)
        m_displayLink->setPaused(!visible);
}

double KESTMapMarkerMotion::frameTime() const
{
    return m_displayLink ? m_displayLink->timestamp() : 0;
}

bool KESTMapMarkerMotion::fullPassDue() const
{
    constexpr double kFullPassInterval = 1.0;
    // After a pass at 10.0, a frame at 11.0 is not yet due but one at 11.03 is.
    return frameTime() - m_lastMovePlaneUpdate > kFullPassInterval;
}

bool KESTMapMarkerMotion::fullPassMade(int32_t planesInView)
{
    bool changed = planesInView != m_lastVisiblePlaneCount;
    m_lastVisiblePlaneCount = planesInView;
    m_lastMovePlaneUpdate = frameTime();
    return changed;
}
