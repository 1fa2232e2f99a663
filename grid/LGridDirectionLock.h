#pragma once

#include "graphics/CGGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The scroll's direction lock: unless diagonal panning is allowed, a pan that has gone more than
// 5 points from where it began along one axis more than the other keeps to that axis (a tie locks
// vertically), every offset set meanwhile keeping the other axis where the pan began. It owns
// the pan's start and its decision, and answers each event that meets them; its grid keeps one
// and passes it those events.
//
// Main thread only.
class LGridDirectionLock {
public:
    // The axis a pan keeps to.
    enum class Decision : uint8_t {
        Undecided,
        Horizontal,
        Vertical,
    };

    // Whether a pan may go diagonally (then nothing is locked); true by default.
    bool allowsDiagonalPanning() const { return m_allowDiagonal; }
    void setAllowsDiagonalPanning(bool allow) { m_allowDiagonal = allow; }

    // Events.
    // A finger began to pan at `offset`: it decides afresh when the offset lies inside the
    // content (a pan begun while bouncing past an edge keeps the decision it had).
    void panBegan(CGPoint offset, bool insideContent)
    {
        m_start = offset;
        if (insideContent)
            m_decision = Decision::Undecided;
    }
    // The content took a new size, or the gestures were reset on a turn: the decision goes.
    void forget() { m_decision = Decision::Undecided; }
    // A reload brought the offset back inside shorter content: the pan goes on from there.
    void offsetKeptInside(CGPoint inside) { m_start = inside; }
    // Sets the start and the decision outright (for tests).
    void fake(Decision decision, CGPoint start)
    {
        m_start = start;
        m_decision = decision;
    }

    // An offset about to be set: decides the direction once the pan has gone far enough, and
    // keeps the other axis where the pan began.
    void lock(CGPoint* offset)
    {
        if (!offset || m_allowDiagonal)
            return;
        if (m_decision == Decision::Undecided) {
            float dx = std::fabs(offset->x - m_start.x);
            float dy = std::fabs(offset->y - m_start.y);
            if (std::max(dx, dy) > 5)
                m_decision = dx > dy ? Decision::Horizontal : Decision::Vertical;
        }
        if (m_decision == Decision::Vertical)
            offset->x = m_start.x;
        else if (m_decision == Decision::Horizontal)
            offset->y = m_start.y;
    }

    // State.
    Decision decision() const { return m_decision; }

private:
    bool m_allowDiagonal { true };
    CGPoint m_start {};
    Decision m_decision { Decision::Undecided };
};
