#pragma once

#include "foundation/Ref.h"
#include "grid/GridForward.h"
#include "grid/LGridRow.h"

#include <cstdint>
#include <optional>

class UIImage;

// The questions a line drag puts to the grid's client and the news it tells it, and the only way
// it reaches the client. Each passes the door that keeps the grid's rule (while the grid may not
// ask its client, none reaches it: a question is answered as though the client did not answer
// it, news goes nowhere), and each reaches only a client that answers it. `LGridClientAsks`
// implements it for a grid.
//
// Main thread only.
class LGridLineDragClient {
public:
    // Whether the client decides which way a drag may go, rather than the grid's default.
    virtual bool decidesDragDirection() = 0;
    // The bit values of the directions the client lets the held cell's line be dragged in (0 to
    // 3; 0 while the client may not be asked), or nothing for an answer outside them: the drag
    // then goes as the grid's default permits.
    virtual std::optional<int32_t> permittedDragDirectionForCellAtCoord(const Ref<LGridCoord>& coord) = 0;
    // The client's arrow for `orientation`, or nil for the grid's own.
    virtual Ref<UIImage> arrowImageForOrientationForCellAtCoord(int32_t orientation, const Ref<LGridCoord>& coord) = 0;
    virtual void rowHasBeenSwitchedWithRow(LGridRow from, LGridRow to) = 0;
    virtual void colAtIndexHasBeenSwitchedWithColAtIndex(int32_t from, int32_t to) = 0;
    virtual void willEndReorderingRow(LGridRow row) = 0;
    virtual void didEndReorderingRow(LGridRow row) = 0;
    virtual void willEndReorderingColumnAtIndex(uint32_t column) = 0;
    virtual void didEndReorderingColumnAtIndex(uint32_t column) = 0;

protected:
    ~LGridLineDragClient() = default;
};
