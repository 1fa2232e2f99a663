#pragma once

#include "graphics/CGGeometry.h"
#include "grid/LGridNestedScope.h"

#include <cstdint>

// Where the grid's window stands against the content's offset. It owns the offset the window
// of loaded lines was last laid out for (a scroll slides the window from there, and a reveal
// scroll tells its direction by it), the axes along which the content was scrolled past its
// start when the frozen panes' shades were last set, and whether a pane's scroll callback is
// being answered. Every event that lays the window out for the offset (a scroll answered, a
// reload, a line's new size bringing the offset inside the content) passes the offset here; an
// offset the content takes while the window waits (a section animates, a reload places the
// panes) is not the window's until then. It also knows whether a scroll's step of the window, or a redraw of lines,
// runs.
//
// Main thread only.
class LGridScrollPosition {
public:
    // Events.
    // The window was laid out for `offset`: answers whether the content now lies scrolled past
    // its start along another set of axes than when the shades were last set (they must be set
    // again).
    bool windowLaidOutFor(CGPoint offset)
    {
        m_windowOffset = offset;
        bool x = offset.x > 0;
        bool y = offset.y > 0;
        if (x == m_shadedX && y == m_shadedY)
            return false;
        m_shadedX = x;
        m_shadedY = y;
        return true;
    }
    // Sets the window's offset outright (for tests).
    void fake(CGPoint offset) { m_windowOffset = offset; }

    // A pane's scroll callback is answered while the returned scope lives (one answered from
    // inside another included: the outer is still being answered when the inner ends).
    [[nodiscard]] LGridNestedScope answerCallback() { return LGridNestedScope(m_callbacks); }

    // A scroll's step of the window or a redraw of lines runs while the returned scope lives: a
    // scroll meanwhile (a client's, from inside news it tells) moves the panes alone, and the
    // window follows the offset once it is done.
    [[nodiscard]] LGridNestedScope windowStepStarted() { return LGridNestedScope(m_windowSteps); }

    // State.
    CGPoint windowOffset() const { return m_windowOffset; }
    bool answeringCallback() const { return m_callbacks > 0; }
    bool steppingWindow() const { return m_windowSteps > 0; }
    bool shadedAlongX() const { return m_shadedX; }
    bool shadedAlongY() const { return m_shadedY; }

private:
    CGPoint m_windowOffset {};
    bool m_shadedX { false };
    bool m_shadedY { false };
    uint32_t m_callbacks { 0 };
    uint32_t m_windowSteps { 0 };
};
