#pragma once

#include "foundation/Ref.h"
#include "grid/GridForward.h"

class LGridEditHost;
class LGridTextInputCell;
class NSNotification;

// An edit: a text cell of the grid taking the keyboard's input. It owns the edited cell's
// coordinate and whether the keyboard shows, ends the edit wherever the edited cell now is, and
// keeps the edited cell clear of the keyboard. Its grid keeps one and passes it the keyboard's
// notifications; the edited cell reports the edit's beginning and end. It reaches the grid's
// cells and panes through what an edit needs of the grid it lives in (LGridEditHost), which
// outlives it.
//
// Main thread only.
class LGridEdit {
public:
    explicit LGridEdit(LGridEditHost& grid);
    LGridEdit(const LGridEdit&) = delete;
    LGridEdit& operator=(const LGridEdit&) = delete;

    // The cell at `coord` began to edit (`cell`, when given, is that cell).
    void began(const Ref<LGridCoord>& coord, const Ref<LGridTextInputCell>& cell = nullptr);
    // The edited cell's field resigned (the edit was reported to the delegate).
    void ended() { m_editedCoord = nullptr; }
    // Ends the edit in progress, if any: the edited cell resigns, which reports the edit.
    void cancel();

    // The keyboard's notifications: while a cell is edited, the grid scrolls it clear of the
    // keyboard, and gives the room back once the keyboard goes. (Whether the panes scroll meanwhile
    // is LGridPaneScrolling's, asked with keyboardShowing.)
    void keyboardWillShow(const Ref<NSNotification>& notification);
    void keyboardWillHide(const Ref<NSNotification>& notification);

    // State.
    // The edited cell's coordinate; nil when no cell is edited.
    const Ref<LGridCoord>& editedCoord() const { return m_editedCoord; }
    bool keyboardShowing() const { return m_keyboardShowing; }

private:
    LGridEditHost& m_grid;
    Ref<LGridCoord> m_editedCoord;
    Weak<LGridTextInputCell> m_editedCell;
    bool m_keyboardShowing { false };
};
