#pragma once

#include "foundation/Ref.h"

class UIImage;

// The small pictures the platform draws for its own controls: the share ("action") bar item,
// the navigation bar's back chevron, the table cell accessories and the reorder grip. Each is a template image (black
// on clear) at the screen's scale, so an image view shows it in its tint colour. Main thread only.
namespace UISystemGlyphs {

enum class Glyph {
    Action, // a box open at the top with an arrow leaving it upwards, 20 x 27
    Add, // a plus, 20 x 20
    BackIndicator, // a chevron pointing left, 13 x 21
    DisclosureIndicator, // a chevron pointing right, 8 x 13
    DetailButton, // an "i" in a circle, 22 x 22
    Checkmark, // a tick, 14 x 11
    Reorder, // three horizontal bars, 18 x 11
};

Ref<UIImage> image(Glyph glyph);

} // namespace UISystemGlyphs
