#pragma once

#include "graphics/CGGeometry.h"

#include <vector>

class UIView;

// Where a view's picture holds text: the ink of each string and line its drawRect drew when it
// was last displayed, in its bounds' coordinates. Labels and views that draw their own text
// (a bar's title, a chart's axis) alike; a check reads it to find text drawn over other text.
namespace UIViewDrawnText {

// The ink of the text in `view`'s picture, or nothing when its layer holds no picture the
// display pass drew (none yet, one it drew without text, or one set on the layer from outside).
std::vector<CGRect> inkOf(const UIView& view);

// Called by the display pass: `view`'s layer now holds the picture it just drew, with `ink`
// (in bounds coordinates) its text; or, with no picture, nothing of it.
void remember(const UIView& view, std::vector<CGRect> ink);

// Called as a view goes: it holds no picture any more.
void forget(const UIView& view);

} // namespace UIViewDrawnText
