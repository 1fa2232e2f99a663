#pragma once

#include "graphics/CALayer.h"
#include "graphics/NSString+Drawing.h"
#include "graphics/UIColor.h"
#include "graphics/UIFont.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "testing/ImagePixels.h"
#include "testing/ScreenProbe.h"
#include "uikit/UILabel.h"
#include "uikit/UITextField.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

// Checks that a view shows its whole text. As laid out: whether a text field's one line fits it.
// In pixels: the ink the view draws in the rendered key window has the size of the same text
// drawn alone with room to spare. A text cut off short draws its ellipsis where its tail should
// stand, so its ink is narrower (one line) or shorter (wrapped lines) than the whole text's, and
// a text drawn whole ends where the whole text ends. Main thread only.
namespace WholeText {

using Colour = ImagePixels::Colour;

// The font a text field draws its text in.
inline Ref<UIFont> fontOf(const Ref<UITextField>& field)
{
    return field->font() ? field->font() : UIFont::systemFontOfSize(17);
}

// Whether a text field (not being edited) cuts its text off: it draws the text on one line in
// its bounds less the inset its border takes at either end, truncated with an ellipsis where the
// line is wider than that.
inline bool fieldCutsText(const Ref<UITextField>& field)
{
    if (field->text().empty())
        return false;
    CGFloat inset = field->borderStyle() == UITextBorderStyleNone ? 0 : 7;
    return NSString_Drawing::sizeWithFont(field->text(), fontOf(field)).width
        > field->bounds().size.width - 2 * inset + 0.5f;
}

// The colour most pixels inside `rect` have (its points sampled at `scale` pixels a point).
template <typename ColourAt> Colour groundOf(const ColourAt& colourAt, CGRect rect, CGFloat scale)
{
    std::map<std::tuple<int, int, int>, size_t> counts;
    for (CGFloat y = rect.origin.y + 0.5f / scale; y < CGRectGetMaxY(rect); y += 1 / scale) {
        for (CGFloat x = rect.origin.x + 0.5f / scale; x < CGRectGetMaxX(rect); x += 1 / scale) {
            Colour c = colourAt(CGPointMake(x, y));
            ++counts[{ c.red, c.green, c.blue }];
        }
    }
    if (counts.empty())
        return { 255, 255, 255 };
    auto common = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it) {
        if (it->second > common->second)
            common = it;
    }
    return { std::get<0>(common->first), std::get<1>(common->first), std::get<2>(common->first) };
}

// The smallest rect of whole pixels inside `rect` holding every pixel whose colour differs from
// `ground(point)` by more than `tolerance` in some channel: where the glyphs' bodies stand;
// CGRectNull for none.
template <typename ColourAt, typename GroundAt>
CGRect inkBounds(const ColourAt& colourAt, const GroundAt& groundAt, CGRect rect, CGFloat scale, int tolerance = 60)
{
    CGRect bounds = CGRectNull;
    for (CGFloat y = rect.origin.y + 0.5f / scale; y < CGRectGetMaxY(rect); y += 1 / scale) {
        for (CGFloat x = rect.origin.x + 0.5f / scale; x < CGRectGetMaxX(rect); x += 1 / scale) {
            CGPoint point = CGPointMake(x, y);
            if (colourAt(point).distance(groundAt(point)) > tolerance)
                bounds = CGRectUnion(bounds, CGRectMake(x - 0.5f / scale, y - 0.5f / scale, 1 / scale, 1 / scale));
        }
    }
    return bounds;
}

// The size of the ink of `text` drawn alone in `font` and `colour` on `ground` at `scale`: on one
// line with room to spare, or wrapped at `wrapWidth` onto as many lines as it needs.
inline CGSize wholeInk(const std::string& text, const Ref<UIFont>& font, const Ref<UIColor>& colour,
    const Colour& ground, CGFloat scale, std::optional<CGFloat> wrapWidth)
{
    auto label = UILabel::initWithFrame(CGRectMake(0, 0, wrapWidth.value_or(4000), 0));
    label->setText(text);
    label->setFont(font);
    label->setTextColor(colour);
    label->setNumberOfLines(wrapWidth ? 0 : 1);
    label->setBackgroundColor(UIColor::colorWithRedGreenBlueAlpha(
        CGFloat(ground.red) / 255, CGFloat(ground.green) / 255, CGFloat(ground.blue) / 255, 1));
    CGSize fits = label->sizeThatFits(CGSizeMake(wrapWidth.value_or(4000), 0));
    // A margin round the text, so that no glyph touches the image's edge.
    label->setFrame(CGRectMake(0, 0, wrapWidth ? *wrapWidth : std::ceil(fits.width) + 20, std::ceil(fits.height) + 20));
    CGSize size = label->bounds().size;
    UIGraphicsBeginImageContextWithOptions(size, true, scale);
    label->layer()->renderInContext(UIGraphicsGetCurrentContext());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    ImagePixels pixels(image);
    CGRect ink = inkBounds([&](CGPoint p) { return pixels.at(p); }, [&](CGPoint) { return ground; },
        CGRectMake(0, 0, size.width, size.height), pixels.scale());
    return CGRectIsNull(ink) ? CGSizeZero : ink.size;
}

// Whether the ink `view` adds to the key window, rendered with it and without it, has the size of
// `text` drawn whole in `font`: within a point and a half along and across its lines (one pixel
// of antialiasing at either end), in whichever way the interface is turned. Only what the view
// draws counts, inside its frame and as its ancestors clip it, not its neighbours; the whole text
// is drawn on the colour most of its frame has without it.
inline testing::AssertionResult drawsWhole(const Ref<UIView>& view, const std::string& text, const Ref<UIFont>& font,
    const Ref<UIColor>& colour, std::optional<CGFloat> wrapWidth)
{
    CGRect frame = ScreenProbe::frameInWindow(view);
    ScreenProbe shown;
    bool hidden = view->isHidden();
    view->setHidden(true);
    ScreenProbe without;
    view->setHidden(hidden);
    CGFloat scale = shown.image()->scale();
    auto colourAt = [&](CGPoint p) { return shown.colourAt(p); };
    auto groundAt = [&](CGPoint p) { return without.colourAt(p); };
    CGRect drawn = inkBounds(colourAt, groundAt, frame, scale);
    CGSize whole = wholeInk(text, font, colour, groundOf(groundAt, frame, scale), scale, wrapWidth);
    // In an interface turned a quarter, the view's lines run up or down the window.
    CGPoint origin = view->convertPointToView(CGPointZero, nullptr);
    CGPoint along = view->convertPointToView(CGPointMake(1, 0), nullptr);
    if (std::abs(along.x - origin.x) < std::abs(along.y - origin.y))
        std::swap(whole.width, whole.height);
    std::string what = "\"" + text + "\" in " + NSStringFromCGRect(frame) + " draws ink "
        + (CGRectIsNull(drawn) ? std::string("nowhere") : NSStringFromCGRect(drawn)) + " where the whole text draws "
        + NSStringFromCGSize(whole);
    if (CGRectIsNull(drawn))
        return testing::AssertionFailure() << what;
    const CGFloat tolerance = 1.5f;
    if (std::abs(drawn.size.width - whole.width) > tolerance || std::abs(drawn.size.height - whole.height) > tolerance)
        return testing::AssertionFailure() << what;
    return testing::AssertionSuccess() << what;
}

// A label as it lays its text out: in the font it fits its width with, on one line or wrapped
// at its width.
inline testing::AssertionResult labelDrawsWhole(const Ref<UILabel>& label)
{
    std::optional<CGFloat> wrap;
    if (label->numberOfLines() != 1)
        wrap = label->bounds().size.width;
    return drawsWhole(label, label->text(), label->fittedFont(), label->textColor(), wrap);
}

// A text field's one line.
inline testing::AssertionResult fieldDrawsWhole(const Ref<UITextField>& field)
{
    auto colour = field->textColor() ? field->textColor() : UIColor::blackColor();
    return drawsWhole(field, field->text(), fontOf(field), colour, std::nullopt);
}

} // namespace WholeText
