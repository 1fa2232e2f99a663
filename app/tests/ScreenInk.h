#pragma once

#include "testing/ImagePixels.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UIView.h"

#include <cmath>
#include <cstdlib>

// What a person sees of a view in the key window: the window rendered once, then asked how much
// of a view's frame is drawn in a colour other than the one around it. A screen that leaves
// its content out shows one flat colour where the content belongs.
class ScreenInk {
public:
    ScreenInk()
        : m_pixels(UIApplicationHost::renderKeyWindow())
    {
    }

    // The share of the points of `frame` (window coordinates, sampled on a 1-point grid) whose
    // colour differs by more than `tolerance` on any channel from the colour at `frame`'s
    // top-left point.
    double inkShare(CGRect frame, int tolerance = 40) const
    {
        auto ground = m_pixels.at(frame.origin);
        int inked = 0, all = 0;
        for (CGFloat y = frame.origin.y; y < CGRectGetMaxY(frame); y += 1) {
            for (CGFloat x = frame.origin.x; x < CGRectGetMaxX(frame); x += 1) {
                auto c = m_pixels.at(CGPointMake(x, y));
                ++all;
                if (std::abs(c.red - ground.red) > tolerance || std::abs(c.green - ground.green) > tolerance
                    || std::abs(c.blue - ground.blue) > tolerance)
                    ++inked;
            }
        }
        return all ? double(inked) / all : 0;
    }
    // The same for a view's bounds.
    double inkShare(const Ref<UIView>& view, int tolerance = 40) const
    {
        return inkShare(view->convertRectToView(view->bounds(), nullptr), tolerance);
    }
    ImagePixels::Colour at(CGPoint point) const { return m_pixels.at(point); }

private:
    ImagePixels m_pixels;
};
