#pragma once

#include "foundation/Ref.h"
#include "graphics/CGGeometry.h"
#include "grid/GridForward.h"
#include "grid/LGridInteractionHost.h"
#include "grid/LGridRow.h"

#include <cstdint>
#include <vector>

class LGridCellClient;
class LGridCounts;
class LGridEdit;
class LGridStyles;
class LGridTextInputCell;

// What a grid's cells (and their borders, reorder arrows and text input) need of the grid they
// are in: their client's questions and news (LGridCellClient), the data's counts and the lines'
// styles, as the door to the client answers them, the styles a selected cell blends, the
// selection and the taps they report, the edit they begin and end, and where they stand among the
// sections and the frozen lines. A cell reaches its grid through this alone; `LatticeGrid`
// implements it.
//
// Main thread only.
class LGridCellHost : public LGridInteractionHost {
public:
    virtual LGridCellClient& cellClient() = 0;
    virtual LGridCounts& counts() = 0;
    virtual LGridStyles& styles() = 0;

    // Styles.
    virtual std::vector<Ref<LGridCellStyle>> unselectedStyleHierarchyForCell(const Ref<LGridCell>& cell) = 0;
    virtual const Ref<LGridCellStyle>& defaultSelectedCellStyle() const = 0;
    virtual Ref<LGridCellStyle> blendedStyleFromHierarchyCellIsSelected(
        const std::vector<Ref<LGridCellStyle>>& hierarchy, bool selected)
        = 0;
    virtual bool rowStylesTakePriority() const = 0;

    // Selection and taps.
    virtual void recordGridCoordAsSelected(const Ref<LGridCoord>& coord, bool selected) = 0;
    virtual bool reordering() const = 0;
    virtual void handleSelectionEventOnCell(const Ref<LGridCell>& cell) = 0;
    virtual void handleEditEventOnCell(const Ref<LGridCell>& cell) = 0;
    // Whether `cell` still stands for `coord` and the client may be asked (no client reload waits,
    // as one asked for from inside news a cell tells does, the data renumbered): a selection or an
    // edit the cell began goes on only then.
    virtual bool cellStandsFor(const Ref<LGridCell>& cell, const Ref<LGridCoord>& coord) const = 0;

    // The edit.
    virtual bool mayAskClient() const = 0;
    virtual LGridEdit& edit() = 0;
    // The edit of `cell` ended: the client is told, for the cell's place, when its data still has
    // that place. A client reload asked for meanwhile runs once the client has been told.
    virtual void editOfCellEnded(const Ref<LGridTextInputCell>& cell) = 0;

    // Where a cell stands.
    virtual Ref<LGridSection> firstUncollapsedSection() = 0;
    virtual Ref<LGridSection> lastUncollapsedSection() = 0;
    virtual LGridRow findRowBeforeRow(LGridRow row) = 0;
    virtual CGPoint contentOffset() const = 0;
    virtual uint32_t numberOfFrozenColumns() const = 0;
    virtual uint32_t numberOfFrozenRows() const = 0;

protected:
    ~LGridCellHost() = default;
};
