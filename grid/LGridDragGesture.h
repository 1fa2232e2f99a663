#pragma once

#include "foundation/Ref.h"

#include <cstdint>

class UIGestureRecognizer;
class UIImage;
class UILongPressGestureRecognizer;
class LGridViewTinter;

// What a line drag needs of its grid's gestures and of what it shows over the grid: the long
// press that drives it, the look-up of the cell under it, the way to cancel every gesture, the
// directions the grid lets a drag take when its client does not decide, the edit it ends, and
// the tint and the arrow image. `LatticeGrid` implements it.
//
// Main thread only.
class LGridDragGesture {
public:
    virtual const Ref<UILongPressGestureRecognizer>& holdToReorder() const = 0;
    // Finds the element under `recognizer` (gesture type 2, a long press finds a cell to hold);
    // false when it found none.
    virtual bool handleGestureTypeWithGesture(int32_t type, const Ref<UIGestureRecognizer>& recognizer) = 0;
    virtual void cancelGestures() = 0;
    // The bit values of the directions a drag may take (1 columns, 2 rows).
    virtual int32_t defaultPermittedDragDirection() const = 0;
    virtual void cancelEditing() = 0;
    virtual const Ref<LGridViewTinter>& tinter() const = 0;
    virtual const Ref<UIImage>& defaultArrowImage() const = 0;

protected:
    ~LGridDragGesture() = default;
};
