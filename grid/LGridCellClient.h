#pragma once

#include "foundation/Ref.h"
#include "graphics/CGGeometry.h"
#include "grid/GridForward.h"
#include "grid/LGridAnswer.h"

#include <cstdint>

class LGridTextInputCell;

// The questions a grid's cells, their reorder arrows and its sections put to the grid's client,
// and the news they tell it, and the only way they reach it. Each passes the door that keeps the
// grid's rule (while the grid may not ask its client, none reaches it: a question is answered as
// though the client did not answer it, news goes nowhere), and each reaches only a client that
// answers it, told of the grid the cell is in. `LGridClientAsks` implements it for a grid
// (`LatticeGrid::cellClient`).
//
// Main thread only.
class LGridCellClient {
public:
    // A cell's style, changed by the client before the cell takes it.
    virtual void alterStyleBeforeApplyingToCellAtCoord(const Ref<LGridCellStyle>& style, const Ref<LGridCoord>& coord)
        = 0;
    // Whether the cell at `coord` may be selected (`selected`) or deselected: yes unless the client
    // answers no.
    virtual bool shouldSelectCellAtCoord(bool selected, const Ref<LGridCoord>& coord) = 0;
    // The cell at `coord` is about to be selected or deselected, and has been.
    virtual void willSelectCellAtCoord(bool selected, const Ref<LGridCoord>& coord) = 0;
    virtual void didSelectCellAtCoord(bool selected, const Ref<LGridCoord>& coord) = 0;
    // Where the client moves a reorder arrow of `orientation` on the cell at `coord` (zero by default).
    virtual CGPoint offsetForArrowImageWithOrientationForCellAtCoord(int32_t orientation, const Ref<LGridCoord>& coord)
        = 0;
    // Whether an edit of `cell` may begin: yes unless the client answers no (answered yes by a
    // client without the question; not asked while the door is shut).
    virtual LGridAnswer<bool> shouldBeginEditingAutoCell(const Ref<LGridTextInputCell>& cell) = 0;
    // An edit of `cell` begins (told by the newer name when the client answers it, else the older).
    virtual LGridAnswer<void> willBeginEditingAutoCell(const Ref<LGridTextInputCell>& cell) = 0;
    // Whether section `index` may expand (`expanding`) or collapse: yes unless the client answers no.
    virtual bool shouldToggleSectionAtIndex(uint32_t index, bool expanding) = 0;
    // Section `index` is about to expand or collapse.
    virtual void willToggleSectionAtIndex(uint32_t index, bool expanding) = 0;

protected:
    ~LGridCellClient() = default;
};
