#pragma once

#include "foundation/Ref.h"
#include "graphics/CGGeometry.h"
#include "graphics/UIGeometry.h"
#include "grid/GridForward.h"
#include "grid/LGridInteractionHost.h"

// What an edit needs of its grid: the cell at the edited coordinate, in the window or, failing
// that, where its section holds it loaded, and the panes' insets and offset, which keep the edited
// cell clear of the keyboard. `LatticeGrid` implements it.
//
// Main thread only.
class LGridEditHost : public LGridInteractionHost {
public:
    virtual Ref<LGridCell> visibleCellAtCoord(const Ref<LGridCoord>& coord) = 0;
    // The cell loaded at `coord` where its section holds it, whether or not the window counts its
    // line as shown (nil when none is loaded: the client is not asked).
    virtual Ref<LGridCell> loadedCellAtCoord(const Ref<LGridCoord>& coord) = 0;
    virtual CGPoint contentOffset() const = 0;
    virtual void setContentInset(UIEdgeInsets inset) = 0;
    virtual void setScrollIndicatorInsets(UIEdgeInsets insets) = 0;
    virtual void setContentOffsetAnimated(CGPoint offset, bool animated) = 0;

protected:
    ~LGridEditHost() = default;
};
