#pragma once

#include "foundation/Ref.h"
#include "graphics/CGGeometry.h"
#include "grid/GridForward.h"
#include "grid/LGridDragCells.h"
#include "grid/LGridDragGeometry.h"
#include "grid/LGridDragGesture.h"
#include "grid/LGridDragWindow.h"
#include "grid/LGridLineDragClient.h"
#include "grid/LGridRow.h"

#include <cstdint>
#include <map>

class NSObject;
class UIGestureRecognizer;
class LGridReorderArrow;

// A line drag: a long press picks up a cell's row or column, which follows the finger along one
// axis, switches places with the neighbours it passes (a hovered collapsed section expands, the
// grid scrolls to reveal the next neighbour) and snaps home on release.
//
// It owns the drag's state and answers each event that can meet a drag; its grid keeps one and
// passes it those events (grid/README.md's table says what each does). It reaches the grid only
// through the narrow interfaces of what it does there: its window (LGridDragWindow), the
// geometry of its lines (LGridDragGeometry), its cells (LGridDragCells), the long press and what
// shows the drag (LGridDragGesture), each implemented by the grid it lives in; and its client
// only through the questions it puts to it (LGridLineDragClient), which pass the data-source
// manager's door. The grid outlives it. Each of its steps (a step of the press, a reveal scroll's
// end, a hover's expansion) is one of the grid's operations: a reload the client asks for from
// inside the step's questions or news waits for the step to end, and then ends the drag.
//
// Main thread only.
class LGridLineDrag {
public:
    // Which lines a drag moves. The values are the bit values the delegate and the grid's default
    // permission give directions in (1 columns, 2 rows); as a decision, Undecided is a drag whose
    // direction the finger has not shown yet.
    enum class Direction : int32_t {
        None = 0,
        Columns = 1,
        Rows = 2,
        Undecided = 3,
    };
    // How far a drag has gone: no press; a press with no line picked up yet (the first steps
    // found no cell under the finger); a line picked up, following the finger.
    enum class Phase : uint8_t {
        Idle,
        Pressed,
        Dragging,
    };
    // How far the decision of a drag's direction has gone: nothing asked yet; the delegate asked
    // (it is asked once a drag), the finger still to show the way; made, kept until the drag ends.
    enum class DecisionStep : uint8_t {
        Open,
        DelegateAsked,
        Made,
    };

    // Which way the grid scrolls to reveal the line next to the held one.
    enum class RevealScroll : uint8_t {
        None,
        TowardsStart, // up or left
        TowardsEnd, // down or right
    };

    LGridLineDrag(LGridDragWindow& window, LGridDragGeometry& geometry, LGridDragCells& cells,
        LGridDragGesture& gesture, LGridLineDragClient& client);
    ~LGridLineDrag();
    LGridLineDrag(const LGridLineDrag&) = delete;
    LGridLineDrag& operator=(const LGridLineDrag&) = delete;

    // Events.
    // The long press found `cell` under the finger: its line is the one the drag holds.
    void hold(const Ref<LGridCell>& cell);
    // A step of the long press: it begins, moves, ends (a drop) or is cancelled.
    void pressChanged(const Ref<UIGestureRecognizer>& recognizer);
    // The grid took a new size: the drag ends without a drop.
    void frameChanged() { endForDataChange(); }
    // The client reloaded the data, which may have moved any line: the drag ends without a drop.
    void clientReloaded() { endForDataChange(); }
    // The device turned (the orientation notification): the drag ends without a drop, as for a
    // new frame size; a half turn brings no new frame, so the drag asks for the layout pass that
    // puts the held line in its place itself.
    void orientationChanged() { endForDataChange(); }
    // The window loaded `cell` into the held line (a new row's cell in a held column, a new column's
    // in a held row): it draws the held line's shadows and stands in front with the others.
    void cellJoinedHeldLine(const Ref<LGridCell>& cell);
    // Every gesture in progress is cancelled: the drag ends without a drop or a snap.
    void gesturesCancelled() { reset(); }
    // After the grid reset its recognisers on a turn: the cached arrows go, so that the next
    // drag asks for its arrows afresh.
    void recognizersReset() { m_activeArrows.clear(); }
    // A layout pass ended: the held line goes back under the finger.
    void layoutPassEnded() { keepLineUnderFinger(); }
    // One line was reloaded: the drag goes on. The held line's own reload gave it new cells at its
    // place: they draw the held line's shadows and go back under the finger.
    void lineReloaded();
    // A section began to collapse or expand: the drag goes on, and the press's steps are
    // ignored until the animation ends, but for its end or cancellation, which ends the drag.
    void sectionAnimationStarted() { }
    // The liquid pane scrolled to `offset`: notes which way a reveal scroll goes, from the
    // grid's last offset.
    void scrolled(CGPoint offset);
    // A scrolling animation of the liquid pane ended: the drag takes its next step.
    void scrollAnimationEnded();

    // Ends the drag without a drop or a snap: the cells go back to their shading, the arrows
    // fade, the tint hides.
    void reset();
    // Ends a drag, and the press driving it, because the data changed under it.
    void endForDataChange();
    // A layout pass during a drag puts the held line back under the finger.
    void keepLineUnderFinger();

    // The held cell: the pressed one, or once the window let it go with the line across it, another
    // cell of the held line that the window holds, whose coordinate the drag then holds.
    Ref<LGridCell> heldCell();

    // The steps of a drag.
    Direction decideDirection();
    void reorderRowsAboutCell(const Ref<LGridCell>& cell);
    void reorderColsAboutCell(const Ref<LGridCell>& cell);
    void setRowBeingDragged(bool dragged);
    void setColBeingDragged(bool dragged);
    void switchRowsIfNeeded();
    void switchColsIfNeeded();
    void switchRowWithStaticRow(LGridRow staticRow, bool fromCurrentState);
    void switchColWithStaticCol(int32_t staticColumn, bool fromCurrentState);
    void exchangeIndexesOfDraggingRowWithRow(LGridRow staticRow);
    void expandHeader(const Ref<LGridSection>& section);
    Ref<LGridReorderArrow> arrowForOrientationAtGridCoord(int32_t orientation, const Ref<LGridCoord>& coord);

    // State.
    // The held cell's coordinate, following the line as it switches places; nil when no line is
    // held. The drag's alone: an edit keeps its own.
    const Ref<LGridCoord>& heldCoord() const { return m_heldCoord; }
    // Whether a finger holds row `row` (column `column`) under it: the window keeps such a line
    // wherever its place is, measures it at its place, and puts the cells of lines added across it
    // under the finger with it. The drag alone answers this: no cell keeps a note of being held.
    // While the switch of two lines runs, the cells already carry their new coordinates but the
    // drag still holds the line at its index from before the switch, which it moves once the
    // switch is done.
    bool holdsRow(LGridRow row) const;
    bool holdsColumn(int32_t column) const;
    Phase phase() const { return m_phase; }
    // A press is driving the drag (Pressed or Dragging).
    bool reordering() const { return m_phase != Phase::Idle; }
    bool currentlyDragging() const { return m_currentlyDragging; }
    // A line is picked up (Dragging).
    bool userDragging() const { return m_phase == Phase::Dragging; }
    const Ref<LGridCoordMutable>& draggingIndex() const { return m_draggingIndex; }
    Direction dragDecision() const { return m_dragDecision; }
    RevealScroll autoScroll() const { return m_autoScroll; }
    CGPoint positionToSnapDraggingCellsTo() const { return m_positionToSnapDraggingCellsTo; }
    int32_t sectionWaitingForExpand() const { return m_sectionWaitingForExpand; }
    const std::map<int32_t, Ref<LGridReorderArrow>>& activeArrows() const { return m_activeArrows; }

private:
    // The hover's expansion ended: the held row walks into the section.
    void walkIntoExpandedSection(const Ref<LGridSection>& section);

    LGridDragWindow& m_window;
    LGridDragGeometry& m_geometry;
    LGridDragCells& m_cells;
    LGridDragGesture& m_gesture;
    LGridLineDragClient& m_client;
    Phase m_phase { Phase::Idle };
    bool m_currentlyDragging { false };
    Direction m_dragDecision { Direction::Undecided };
    RevealScroll m_autoScroll { RevealScroll::None };
    CGPoint m_positionToSnapDraggingCellsTo { -1, -1 };
    CGPoint m_lastTouchPosition { -1, -1 };
    Ref<LGridCoordMutable> m_draggingIndex;
    Ref<LGridCoord> m_heldCoord;
    DecisionStep m_decisionStep { DecisionStep::Open };
    bool m_needsDrawArrows { true };
    // A layout pass put the row of a drag that has no direction yet back under the finger (the
    // content moved under the press): the press ending with no drop lays the window out, so that
    // the row goes back to its place.
    bool m_undecidedRowMoved { false };
    float m_cellReorderOffset { 0 };
    // -1 = none, so hovering over section 0 is scheduled at once.
    int32_t m_sectionWaitingForExpand { -1 };
    std::map<int32_t, Ref<LGridReorderArrow>> m_activeArrows;
    // Stands for the arrow cache as the target of its delayed purge.
    Ref<NSObject> m_activeArrowsPurgeTarget;
};
