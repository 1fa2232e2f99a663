#pragma once

#include "foundation/Ref.h"
#include "graphics/CGGeometry.h"
#include "grid/GridForward.h"
#include "grid/LGridRow.h"

#include <cstdint>
#include <string>

class UIView;

// The looks the client gives the grid's lines and section headers, as the grid's door to its
// client answers them: asked of the client when the grid may ask it, else what the grid keeps or
// its defaults. What cells' borders, sections and panes read; the data-source manager implements
// it.
//
// Main thread only.
class LGridStyles {
public:
    // The grid line below row `index` of `section` (-1: above the section's first row), and the
    // one right of column `index` (-1: left of the first).
    virtual Ref<LGridLineStyle> gridLineStyleHorizontalAtIndexInSection(int32_t index, int32_t section) = 0;
    virtual Ref<LGridLineStyle> gridLineStyleVerticalAtIndex(int32_t index) = 0;
    // A row's style, kept while the row is loaded.
    virtual Ref<LGridColRowStyle> styleOfCellAtRow(LGridRow row) = 0;
    virtual Ref<LGridSectionHeaderStyle> sectionHeaderStyleAtIndex(int32_t index) = 0;

    // What a section's header shows in the liquid pane and in the frozen one: a view of the
    // client's (nil when it gives none), else a title.
    virtual std::string sectionTitleForLiquidSectionAtIndex(int32_t index) = 0;
    virtual std::string sectionTitleForFrozenSectionAtIndex(int32_t index) = 0;
    virtual Ref<UIView> sectionViewForLiquidSectionAtIndexInFrame(int32_t index, CGRect frame) = 0;
    virtual Ref<UIView> sectionViewForFrozenSectionAtIndexInFrame(int32_t index, CGRect frame) = 0;

protected:
    ~LGridStyles() = default;
};
