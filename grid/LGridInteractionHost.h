#pragma once

#include "foundation/Ref.h"

class UIView;

// What every interaction class needs of the grid it lives in: the grid as a view, for locations
// in it, as the target of delayed work and as the source of log lines; and, by holding that
// view, to keep the grid alive across a call out to its client (which may drop the last
// reference to it), or, weakly, to learn that the grid went before delayed work runs. It hands
// out neither the grid's own type nor its data-source manager: each interaction's host
// interfaces add only what that interaction needs (LGridDragWindow and its neighbours for the
// line drag, LGridColumnResizeHost for the column resize), and each reaches the client only
// through an interface of the questions it puts to it (LGridLineDragClient,
// LGridColumnResizeClient).
//
// Main thread only.
class LGridInteractionHost {
public:
    virtual Ref<UIView> gridView() = 0;

protected:
    ~LGridInteractionHost() = default;
};
