#pragma once

#include "foundation/Ref.h"
#include "graphics/CGGeometry.h"
#include "grid/GridForward.h"
#include "grid/LGridInteractionHost.h"
#include "grid/LGridRow.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class LGridCellClient;
class LGridCounts;
class LGridSections;
class LGridStyles;

// What a grid's sections need of the grid they are in: the data's counts, the styles and the
// other section objects, as the door to the client answers them; the client's questions and news
// of a toggle (LGridCellClient); the measuring of their rows' heights, which the grid's row
// geometry decides; the section animation and the slide of the sections below a toggled one; and
// the window's lines a slide or a column switch moves. A section reaches its grid through this
// alone; `LatticeGrid` implements it.
//
// Main thread only.
class LGridSectionHost : public LGridInteractionHost {
public:
    virtual LGridCounts& counts() = 0;
    virtual LGridStyles& styles() = 0;
    virtual LGridSections& sections() = 0;
    virtual LGridCellClient& cellClient() = 0;

    // Row heights.
    virtual uint64_t rowHeightsGeneration() = 0;
    virtual bool remeasuringRows() const = 0;
    virtual float estimatedRowHeight(int32_t section) = 0;
    virtual void forEachRunOfEqualRowHeights(
        int32_t section, int32_t rows, const std::function<void(int32_t, int32_t, float)>& run)
        = 0;
    virtual float measureRowHeight(LGridRow row) = 0;
    // The heights of section `section`'s `rows` rows the layout holds (measured when it holds
    // none row by row).
    virtual std::vector<float> rowHeightsHeldForSection(int32_t section, int32_t rows) = 0;
    virtual void sectionRowsMeasured(int32_t section, double rowsHeight) = 0;
    virtual void sectionHeightChangedBy(int32_t section, double delta) = 0;
    virtual float rowStyleSizeForRow(LGridRow row) = 0;
    virtual void countSectionsVisited(size_t sections) = 0;

    // Collapsing and expanding.
    virtual void sectionAnimationWillStart() = 0;
    virtual void sectionAnimationDidEnd(bool ran) = 0;
    virtual void sectionToggleEnded(uint32_t index, bool expanded) = 0;
    virtual void sectionCollapseChanged(int32_t section) = 0;
    virtual void showSectionHeadersForSlideBelow(int32_t section, double from) = 0;
    virtual CGSize contentSize() const = 0;
    virtual void setContentSize(CGSize size) = 0;
    virtual float currentContentHeightForAllSections() = 0;
    virtual void removeSectionFromVisibleRows(int32_t section) = 0;

    // The window, and the lines a finger holds.
    virtual int32_t firstVisibleColumnIndex() const = 0;
    virtual LGridRow lastVisibleRow() const = 0;
    virtual const std::vector<int32_t>& sectionsWithHeadersShown() const = 0;
    // Whether a line drag holds row `row`.
    virtual bool rowIsHeld(LGridRow row) const = 0;
    virtual bool cellIsHeld(int32_t column, LGridRow row) const = 0;
    virtual const Ref<LGridCoordMutable>& draggingIndex() const = 0;
    virtual void animateGridElementToPositionInFrontFromCurrentState(
        const Ref<LGridCell>& cell, CGPoint position, bool inFront, bool fromCurrentState)
        = 0;
    virtual float xPosOfCell(const Ref<LGridCell>& cell) = 0;

protected:
    ~LGridSectionHost() = default;
};
