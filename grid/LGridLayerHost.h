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
// them, the border, how wide the frozen columns and how high the frozen rows (their section
// headers with them) stand, and the panes a header goes behind. A pane reaches its grid through
// this alone; `LatticeGrid` implements it.
//
// Main thread only.
class LGridLayerHost : public LGridInteractionHost {
public:
    virtual Ref<LGridCellHost> cellHost() = 0;
    virtual LGridStyles& styles() = 0;
    virtual const Ref<LGridBorderStyle>& defaultBorderStyle() const = 0;
    virtual uint32_t numberOfFrozenColumns() const = 0;
    // The frozen columns' widths added up, and the frozen rows' heights with the headers of their
    // sections.
    virtual float frozenColumnsWidth() = 0;
    virtual float frozenRowsHeight() = 0;
    virtual CGSize contentSize() const = 0;
    virtual int32_t firstVisibleColumnIndex() const = 0;
    virtual LGridRow firstVisibleRow() const = 0;
    virtual const Ref<LGridLayer>& staticLayer() const = 0;
    virtual const Ref<LGridLayer>& verticallyFrozenLayer() const = 0;

protected:
    ~LGridLayerHost() = default;
};
