#pragma once

#include "foundation/NSObject.h"

#include <set>

// Helpers shared by the files that make up UIView. Internal to platform/uikit.
namespace UIViewInternal {

// Classes whose drawRect is the default one: their views are not displayed automatically.
std::set<Class>& nonDrawingClasses();

// Classes whose drawRect has drawn text: their views are drawn again when their size changes,
// whatever their content mode, since text stretched with the picture is no longer text of its
// font (a field widened by a turn would show its letters drawn wide).
std::set<Class>& textDrawingClasses();

} // namespace UIViewInternal
