#pragma once

#include "foundation/Ref.h"
#include "grid/GridForward.h"

class UIView;

// What every interaction class needs of its grid: the grid itself, to keep alive across a call
// out to its delegate and to pass to it; the grid as a view, for locations in it and as the
// target of delayed work; the client's delegate, as the manager hands it out (nil while the grid
// may not ask its client); and the manager that asks the client for data.
// The interactions' own host interfaces (LGridLineDragHost, LGridColumnResizeHost) add what each
// needs besides.
//
// Main thread only.
class LGridInteractionHost {
public:
    virtual Ref<LatticeGrid> protectedGrid() = 0;
    virtual Ref<UIView> gridView() = 0;
    virtual Ref<LGridDelegate> askableDelegate() const = 0;
    virtual const Ref<LGridDataSourceDelegateManager>& dataSourceDelegateManager() const = 0;

protected:
    ~LGridInteractionHost() = default;
};
