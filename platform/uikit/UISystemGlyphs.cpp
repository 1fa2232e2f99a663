/*
 * Draws small control pictures from vector paths and keeps the results for reuse. image looks up
 * the glyph and screen scale in a static map; on a miss it opens an image context of the size from
 * sizeOf, has draw paint into it, and stores the result as a template image. The coordinates in
 * draw are fixed to the sizes in sizeOf, so the two must be changed together.
 */
#include "uikit/UISystemGlyphs.h"

#include "foundation/ThreadChecks.h"
#include "graphics/CGContext.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"

#include <map>
#include <utility>

namespace UISystemGlyphs {

namespace {

CGSize sizeOf(Glyph glyph)
{
    switch (glyph) {
    case Glyph::Action:
        return CGSizeMake(20, 27);
    case Glyph::Add:
        return CGSizeMake(20, 20);
    case Glyph::BackIndicator:
        return CGSizeMake(13, 21);
    case Glyph::DisclosureIndicator:
        return CGSizeMake(8, 13);
    case Glyph::DetailButton:
        return CGSizeMake(22, 22);
    case Glyph::Checkmark:
        return CGSizeMake(14, 11);
    case Glyph::Reorder:
        return CGSizeMake(18, 11);
    }
    // Reached only by a value outside the enumeration.
    return CGSizeZero;
}

// Strokes one line through the points, `width` wide: the chevrons and the tick.
void strokeLine(const CGContextRef& c, CGFloat width, CGPoint from, CGPoint through, CGPoint to)
{
    // One path for both segments, so the corner gets the round join set in draw.
    CGContextSetLineWidth(c, width);
    CGContextMoveToPoint(c, from.x, from.y);
    CGContextAddLineToPoint(c, through.x, through.y);
    CGContextAddLineToPoint(c, to.x, to.y);
    CGContextStrokePath(c);
}

// Draws the glyph in black into the current context, top-left origin, in points.
void draw(Glyph glyph, const CGContextRef& c)
{
    CGContextSetRGBStrokeColor(c, 0, 0, 0, 1);
    CGContextSetRGBFillColor(c, 0, 0, 0, 1);
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextSetLineJoin(c, kCGLineJoinRound);
    switch (glyph) {
    case Glyph::Action:
        // The top edge stops at x = 7 and resumes at x = 13, leaving a gap of 6 around the arrow's
        // shaft at x = 10.
        CGContextSetLineWidth(c, 1.5f);
        // The box, open where the arrow leaves it.
        CGContextMoveToPoint(c, 7, 10);
        CGContextAddLineToPoint(c, 1, 10);
        CGContextAddLineToPoint(c, 1, 26);
        CGContextAddLineToPoint(c, 19, 26);
        CGContextAddLineToPoint(c, 19, 10);
        CGContextAddLineToPoint(c, 13, 10);
        // The arrow.
        CGContextMoveToPoint(c, 10, 18);
        CGContextAddLineToPoint(c, 10, 1);
        CGContextMoveToPoint(c, 5.5f, 5.5f);
        CGContextAddLineToPoint(c, 10, 1);
        CGContextAddLineToPoint(c, 14.5f, 5.5f);
        CGContextStrokePath(c);
        break;
    case Glyph::Add:
        // The round caps add half the line width at each end, so strokes from 1 to 19 fill the
        // whole 20 points.
        CGContextSetLineWidth(c, 2);
        CGContextMoveToPoint(c, 10, 1);
        CGContextAddLineToPoint(c, 10, 19);
        CGContextMoveToPoint(c, 1, 10);
        CGContextAddLineToPoint(c, 19, 10);
        CGContextStrokePath(c);
        break;
    case Glyph::BackIndicator:
        strokeLine(c, 2.5f, CGPointMake(11, 1.5f), CGPointMake(2, 10.5f), CGPointMake(11, 19.5f));
        break;
    case Glyph::DisclosureIndicator:
        strokeLine(c, 2, CGPointMake(1.5f, 1.5f), CGPointMake(6.5f, 6.5f), CGPointMake(1.5f, 11.5f));
        break;
    case Glyph::DetailButton:
        CGContextSetLineWidth(c, 1);
        // Inset by half the line width, so the circle's outer edge just touches the 22 point
        // bounds.
        CGContextAddEllipseInRect(c, CGRectMake(0.5f, 0.5f, 21, 21));
        CGContextStrokePath(c);
        // The dot, the stem and the foot of the "i" are all centred on x = 11; the bar at the top
        // of the stem reaches out to the left only.
        CGContextAddEllipseInRect(c, CGRectMake(9.75f, 5, 2.5f, 2.5f));
        CGContextFillPath(c);
        CGContextFillRect(c, CGRectMake(10, 9, 2, 8));
        CGContextFillRect(c, CGRectMake(8.5f, 9, 3.5f, 1));
        CGContextFillRect(c, CGRectMake(8.5f, 16, 5, 1));
        break;
    case Glyph::Checkmark:
        strokeLine(c, 2, CGPointMake(1.5f, 5.5f), CGPointMake(5, 9.5f), CGPointMake(12.5f, 1.5f));
        break;
    case Glyph::Reorder:
        // Bars 1 point high at 0, 5 and 10 end at 11, the glyph's height.
        for (CGFloat y : { 0.0f, 5.0f, 10.0f })
            CGContextFillRect(c, CGRectMake(0, y, 18, 1));
        break;
    }
}

} // namespace

Ref<UIImage> image(Glyph glyph)
{
    // The static map below has no lock, so it relies on calls staying on the main thread.
    assertIsMainThread();
    // Made once per glyph and screen scale.
    static std::map<std::pair<Glyph, CGFloat>, Ref<UIImage>> s_images;
    CGFloat scale = UIGraphicsScreenScale();
    // The lookup inserts a null entry on a miss. If drawing yields no image, the entry stays null,
    // null is returned and the next call tries again.
    auto& cached = s_images[{ glyph, scale }];
    if (!cached) {
        // Not opaque, so the area around the glyph stays clear; a template image takes its shape
        // from that alpha.
        UIGraphicsBeginImageContextWithOptions(sizeOf(glyph), false, scale);
        draw(glyph, UIGraphicsGetCurrentContext());
        // The image must be taken before the context is ended.
        auto drawn = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        if (drawn)
            cached = drawn->imageWithRenderingMode(UIImageRenderingModeAlwaysTemplate);
    }
    return cached;
}

} // namespace UISystemGlyphs
