#pragma once

#include "foundation/NSObject.h"

#include <set>

// Helpers shared by the files that make up UIView. Internal to platform/uikit.
namespace UIViewInternal {

// Classes a view of which was found drawing nothing (the default drawRect ran and drew nothing):
// a view of one is first drawn without pixels, and a bitmap is made for it only when that finds
// it draws, so that the many containers of a class cost no bitmap each. It is a hint, not a rule:
// a view of a class whose earlier view drew nothing is still drawn when it draws.
std::set<Class>& nonDrawingClasses();

// Classes whose drawRect has drawn text: their views are drawn again when their size changes,
// whatever their content mode, since text stretched with the picture is no longer text of its
// font (a field widened by a turn would show its letters drawn wide).
std::set<Class>& textDrawingClasses();

} // namespace UIViewInternal
