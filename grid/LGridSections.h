#pragma once

#include "foundation/Ref.h"
#include "grid/GridForward.h"

#include <cstdint>
#include <vector>

// The grid's section objects, which the data-source manager keeps across reloads and implements
// this for: a section found or made, and what the sections tell of themselves so that the walks
// over them and the count of collapsed ones stay right.
//
// Main thread only.
class LGridSections {
public:
    // The section at `index`, made when first asked for.
    virtual Ref<LGridSection> sectionAtIndex(int32_t index) = 0;
    // The section if it was made, without making it.
    virtual const Ref<LGridSection>& existingSectionAtIndex(int32_t index) const = 0;
    // The sections whose row store may hold rows.
    virtual std::vector<Ref<LGridSection>> sectionsHoldingRows() = 0;
    // Section `index`'s row store stopped being empty.
    virtual void noteSectionHoldsRows(int32_t index) = 0;
    // Section `index`'s collapsed state changed to `collapsed`.
    virtual void sectionCollapsedStateChanged(int32_t index, bool collapsed) = 0;

protected:
    ~LGridSections() = default;
};
