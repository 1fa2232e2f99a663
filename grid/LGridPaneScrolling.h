#pragma once

// Whether the grid's panes scroll. Three things decide it, each changed by its own event: the
// client's setting (`LatticeGrid::setScrollEnabled`), a keyboard on screen (no pane scrolls under
// one: an edit keeps its cell in sight through the content's inset, and a keyboard of another
// input leaves the grid still; whether one shows is the edit's, `LGridEdit::keyboardShowing`)
// and whether the content scrolls past its frozen lines at all, checked against the data's counts
// at every reload (it holds the liquid pane alone). The grid passes it those events and sets every
// pane from its answers; nothing else sets whether a pane scrolls, so a keyboard hiding turns on
// no pane the client turned off, nor a layout pass one under a keyboard.
//
// Main thread only.
class LGridPaneScrolling {
public:
    // Events.
    void clientSet(bool enabled) { m_clientAllows = enabled; }
    void frozenLinesChecked(bool contentScrollsPastThem) { m_contentScrolls = contentScrollsPastThem; }

    // Answers.
    // The client's setting, whatever else holds the panes.
    bool clientAllows() const { return m_clientAllows; }
    // Whether the frozen panes and the scroll indicators scroll, a keyboard showing or not.
    bool panesScroll(bool keyboardShows) const { return m_clientAllows && !keyboardShows; }
    // Whether the liquid pane scrolls.
    bool liquidPaneScrolls(bool keyboardShows) const { return panesScroll(keyboardShows) && m_contentScrolls; }

private:
    bool m_clientAllows { true };
    bool m_contentScrolls { true };
};
