#pragma once

#include "grid/LGridRow.h"

#include <cstdint>

// The counts of the client's data as the grid's door to its client answers them: asked of the
// client when the grid may ask it, else the counts the grid holds. What the window's parts (cells,
// sections, the window's two directions) read of the data's shape; the data-source manager
// implements it.
//
// Main thread only.
class LGridCounts {
public:
    virtual int32_t totalNumberOfColumnsInGrid() = 0;
    virtual int32_t totalNumberOfSectionsInGrid() = 0;
    virtual int32_t totalNumberOfRowsInGrid() = 0;
    virtual int32_t numberOfRowsInSection(int32_t section) = 0;
    // The row at `index` counting every row of every section from 0; (-1, -1) past the last row.
    virtual LGridRow gridRowForRowWithAbsoluteIndex(uint32_t index) = 0;

protected:
    ~LGridCounts() = default;
};
