#pragma once

#include "foundation/Ref.h"
#include "graphics/CGGeometry.h"
#include "graphics/UIGeometry.h"
#include "grid/GridForward.h"
#include "grid/LGridInteractionHost.h"

class LGridSections;

// What an edit needs of its grid: the cell at the edited coordinate, in the window or, failing
// that, where its section holds it, and the panes' insets and offset, which keep the edited cell
// clear of the keyboard. `LatticeGrid` implements it.
//
// Main thread only.
class LGridEditHost : public LGridInteractionHost {
public:
    virtual Ref<LGridCell> visibleCellAtCoord(const Ref<LGridCoord>& coord) = 0;
    virtual LGridSections& sections() = 0;
    virtual const Ref<LGridLayer>& liquidLayer() const = 0;
    virtual void setContentInset(UIEdgeInsets inset) = 0;
    virtual void setScrollIndicatorInsets(UIEdgeInsets insets) = 0;
    virtual void setContentOffsetAnimated(CGPoint offset, bool animated) = 0;

protected:
    ~LGridEditHost() = default;
};
