#pragma once

#include <cstdint>

// The gate between the grid and its client while sections collapse or expand. An animation
// runs on the counts the grid held when it began, so the grid is busy from the first
// animation's start to the last one's end; a client reload arriving meanwhile is held here and
// runs at that end. From the moment a reload is held until it runs, the counts the grid holds
// may no longer be the client's: the grid asks the client for nothing (no line, no style, no
// section); this answers whether it may, and LatticeGrid::mayAskClient, which the data-source
// manager (the door to the client) asks before every question, adds a client reload waiting for
// the reload running.
//
// Main thread only.
class LGridSectionAnimationGate {
public:
    // A section's collapse or expansion begins (a second one runs alongside the first).
    void animationStarted() { ++m_running; }
    // An animation ended (or a toggle was refused): answers whether none runs any more.
    bool animationEnded()
    {
        if (m_running > 0)
            --m_running;
        return m_running == 0;
    }
    // A section collapses or expands.
    bool animating() const { return m_running > 0; }

    // The client reloaded: while a section animates the reload is held, and the answer is true.
    bool holdClientReload()
    {
        if (!animating())
            return false;
        m_reloadHeld = true;
        return true;
    }
    // A client reload waits for the last animation's end.
    bool reloadHeld() const { return m_reloadHeld; }
    // The last animation ended: answers whether a held reload is to run now, and lets it go.
    bool takeHeldReload()
    {
        bool held = m_reloadHeld;
        m_reloadHeld = false;
        return held;
    }

    // Whether the grid may ask its client for lines, styles or sections now: not while a reload
    // is held, as the counts the grid holds may no longer be the client's.
    bool mayAskClient() const { return !m_reloadHeld; }

private:
    uint32_t m_running { 0 };
    bool m_reloadHeld { false };
};
