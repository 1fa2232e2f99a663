#pragma once

#include "grid/LGridRow.h"

#include <cstdint>

// What a line drag needs of its grid's geometry: the counts of its lines, the rows before and
// after a row, the sizes of lines, borders and section headers, and the exchange of two lines'
// sizes as they switch places. `LatticeGrid` implements it.
//
// Main thread only.
class LGridDragGeometry {
public:
    virtual int32_t numberOfSections() = 0;
    virtual uint32_t numberOfRowsForSection(int32_t section) = 0;
    virtual int32_t numberOfColumns() = 0;
    virtual bool sectionIsValidWithIndex(uint32_t index) = 0;
    virtual LGridRow lastRow() = 0;
    virtual LGridRow findRowAfterRow(LGridRow row) = 0;
    virtual LGridRow findRowAfterRowIgnoringCollapsedSections(LGridRow row, bool ignoring) = 0;
    virtual LGridRow findRowBeforeRowIgnoringCollapsedSections(LGridRow row, bool ignoring) = 0;

    // Sizes.
    virtual float rowStyleSizeForRow(LGridRow row) = 0;
    virtual float colStyleSizeForColIndex(int32_t column) = 0;
    virtual float widthOfLeftBorder() const = 0;
    virtual float headerHeightOfSection(int32_t section) = 0;
    virtual float totalHeightOfSectionHeadersFromSectionIndexToSectionIndex(int32_t from, int32_t to) = 0;

    // Two lines switching places take each other's styles, and with them their sizes.
    virtual void exchangeRowStyleAtRowWithRowStyleAtRow(LGridRow a, LGridRow b) = 0;
    virtual void switchColStyleAtIndexWithColStyleAtIndex(int32_t a, int32_t b) = 0;

protected:
    ~LGridDragGeometry() = default;
};
