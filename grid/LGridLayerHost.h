#pragma once

#include "foundation/Ref.h"
#include "graphics/CGGeometry.h"
#include "grid/GridForward.h"
#include "grid/LGridInteractionHost.h"
#include "grid/LGridRow.h"

#include <cstdint>

class LGridCellHost;
class LGridStyles;

// What a grid's panes (their content and the section headers in them) need of the grid they
// belong to: the grid as its cells reach it (LGridCellHost, which a pane hands the cells put in
// it), the styles of the section headers and what they show, as the door to the client answers
// them, the border, the sizes of the frozen lines, and the panes a header goes behind. A pane
// reaches its grid through this alone; `LatticeGrid` implements it.
//
// Main thread only.
class LGridLayerHost : public LGridInteractionHost {
public:
    virtual Ref<LGridCellHost> cellHost() = 0;
    virtual LGridStyles& styles() = 0;
    virtual const Ref<LGridBorderStyle>& defaultBorderStyle() const = 0;
    virtual uint32_t numberOfFrozenColumns() const = 0;
    virtual float colStyleSizeForColIndex(int32_t column) = 0;
    virtual LGridRow lastFrozenRow() = 0;
    virtual float rowStyleSizeForRow(LGridRow row) = 0;
    virtual LGridRow findRowAfterRow(LGridRow row) = 0;
    virtual CGSize contentSize() const = 0;
    virtual int32_t firstVisibleColumnIndex() const = 0;
    virtual LGridRow firstVisibleRow() const = 0;
    virtual const Ref<LGridLayer>& staticLayer() const = 0;
    virtual const Ref<LGridLayer>& verticallyFrozenLayer() const = 0;

protected:
    ~LGridLayerHost() = default;
};
