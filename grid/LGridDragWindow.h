#pragma once

#include "foundation/Ref.h"
#include "graphics/CGGeometry.h"
#include "grid/GridForward.h"
#include "grid/LGridInteractionHost.h"
#include "grid/LGridRow.h"

#include <cstdint>
#include <functional>
#include <vector>

// What a line drag needs of its grid's window: the lines it holds and the frozen ones, the
// layout passes and reloads that place them, the liquid pane and its offset (a reveal scroll),
// and the frozen shades. `LatticeGrid` implements it.
//
// Main thread only.
class LGridDragWindow : public LGridInteractionHost {
public:
    // The lines in the window.
    virtual std::vector<int32_t> visibleColumnIndexes() const = 0;
    virtual std::vector<LGridRow> visibleRowsPrivate(bool isPrivate) = 0;
    virtual LGridRow firstVisibleRow() const = 0;
    virtual int32_t firstVisibleColumnIndex() const = 0;
    virtual LGridRow firstVisibleNonFrozenRow() = 0;
    virtual int32_t firstVisibleNonFrozenColumnIndex() const = 0;
    virtual uint32_t innerNumberOfFrozenColumns() const = 0;
    virtual LGridRow lastFrozenRow() = 0;
    // Grows the window at its far edge until it holds `row` or no row is left to add.
    virtual void growWindowDownToRow(LGridRow row) = 0;
    // Runs `step` as one operation of the grid's: a call the client makes from inside news or an
    // answer the step asks for (a reload among them) waits until the step is done.
    virtual void runAsOneOperation(const std::function<void()>& step) = 0;

    // Layout.
    // The window lets go of the lines that left sight while it kept the held one.
    virtual void tidyRowAndColEdges() = 0;
    // A client reload, or a layout pass when `internal`.
    virtual void reloadInternal(bool internal) = 0;
    // A layout pass is to run on the next turn of the run loop.
    virtual void requestLayoutPass() = 0;
    virtual bool reloadingGrid() const = 0;
    virtual bool aSectionIsCollapsing() const = 0;

    // The view, its liquid pane and the offset.
    virtual CGRect viewFrame() const = 0;
    virtual const Ref<LGridLayer>& liquidLayer() const = 0;
    virtual CGPoint contentOffset() const = 0;
    // The offset the window was last laid out for.
    virtual CGPoint lastContentOffset() const = 0;
    virtual void setContentOffsetAnimatedBoundedByContentSize(CGPoint offset, bool animated, bool bounded) = 0;
    virtual void showFrozenShade(bool show) = 0;

protected:
    ~LGridDragWindow() = default;
};
