#pragma once

// For test programs that link UIKit: looks at the key window the way a person checks a screen.

#include "graphics/CGGeometry.h"
#include "testing/ImagePixels.h"
#include "uikit/NSIndexPath.h"
#include "uikit/UIApplicationHost.h"
#include "uikit/UITableView.h"
#include "uikit/UIView.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

// The key window rendered once (after pending layout and display), asked in window
// coordinates: what colour a point has, whether anything is drawn inside a frame and how much
// of it, where a view or a table's first row lies and whether it sits below a bar. Render again with refresh()
// after changing the screen. Main thread only.
class ScreenProbe {
public:
    using Colour = ImagePixels::Colour;

    ScreenProbe() { refresh(); }

    void refresh()
    {
        m_image = UIApplicationHost::renderKeyWindow();
        m_pixels.emplace(m_image);
    }
    const Ref<UIImage>& image() const { return m_image; }

    // The colour at a point of the window; points outside it answer the nearest edge pixel.
    Colour colourAt(CGPoint point) const
    {
        CGSize size = m_pixels->size();
        CGFloat step = 1 / m_pixels->scale();
        point.x = std::clamp<CGFloat>(point.x, 0, size.width - step);
        point.y = std::clamp<CGFloat>(point.y, 0, size.height - step);
        return m_pixels->at(point);
    }

    // How many pixels inside `rect` (window coordinates) stand out from the colour most of the
    // rect has by more than `tolerance` in some channel: zero for a blank area, a flat fill or
    // a plain background, however large.
    size_t inkInside(CGRect rect, int tolerance = 24) const
    {
        std::map<std::tuple<int, int, int>, size_t> counts;
        std::vector<Colour> colours;
        forEachPixel(rect, [&](const Colour& c) {
            colours.push_back(c);
            ++counts[{ c.red, c.green, c.blue }];
        });
        if (colours.empty())
            return 0;
        auto common = std::max_element(
            counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        Colour background { std::get<0>(common->first), std::get<1>(common->first), std::get<2>(common->first) };
        return size_t(std::count_if(
            colours.begin(), colours.end(), [&](const Colour& c) { return c.distance(background) > tolerance; }));
    }
    // Whether something is drawn inside `rect`: a glyph, a line, an image, not only a fill.
    bool drawsInside(CGRect rect, size_t minimumPixels = 4, int tolerance = 24) const
    {
        return inkInside(rect, tolerance) >= minimumPixels;
    }
    // The share of the points of `rect` (window coordinates, sampled on a one-point grid from
    // its top-left corner) whose colour differs by more than `tolerance` in some channel from
    // the colour at that corner: 0 for a flat area, more the more is drawn over it.
    double inkShare(CGRect rect, int tolerance = 40) const
    {
        Colour ground = colourAt(rect.origin);
        size_t inked = 0, all = 0;
        for (CGFloat y = rect.origin.y; y < CGRectGetMaxY(rect); y += 1) {
            for (CGFloat x = rect.origin.x; x < CGRectGetMaxX(rect); x += 1) {
                ++all;
                inked += colourAt(CGPointMake(x, y)).distance(ground) > tolerance;
            }
        }
        return all ? double(inked) / double(all) : 0;
    }
    // The same over a view's frame in the window.
    double inkShare(const Ref<UIView>& view, int tolerance = 40) const
    {
        return inkShare(frameInWindow(view), tolerance);
    }
    // How many pixels inside `rect` are within `tolerance` of `colour`.
    size_t pixelsOfColour(CGRect rect, const Colour& colour, int tolerance = 24) const
    {
        size_t count = 0;
        forEachPixel(rect, [&](const Colour& c) { count += c.distance(colour) <= tolerance; });
        return count;
    }
    // The smallest rect (window coordinates, whole pixels) holding every pixel inside `rect`
    // within `tolerance` of `colour`: where a glyph, a mark or a line of that colour lies;
    // CGRectNull when there is none.
    CGRect boundsOfColour(CGRect rect, const Colour& colour, int tolerance = 24) const
    {
        CGRect bounds = CGRectNull;
        forEachPixel(rect, [&](const Colour& c, CGRect pixel) {
            if (c.distance(colour) <= tolerance)
                bounds = CGRectUnion(bounds, pixel);
        });
        return bounds;
    }

    // A view's frame in window coordinates.
    static CGRect frameInWindow(const Ref<UIView>& view) { return view->convertRectToView(view->bounds(), nullptr); }
    // Whether two frames agree to less than `tolerance` points in each of origin and size.
    static bool framesAgree(CGRect a, CGRect b, CGFloat tolerance)
    {
        return std::abs(a.origin.x - b.origin.x) < tolerance && std::abs(a.origin.y - b.origin.y) < tolerance
            && std::abs(a.size.width - b.size.width) < tolerance && std::abs(a.size.height - b.size.height) < tolerance;
    }
    // Whether `frame` (window coordinates) starts at or below the bottom edge of `bar`.
    static bool isBelow(CGRect frame, const Ref<UIView>& bar)
    {
        return CGRectGetMinY(frame) >= CGRectGetMaxY(frameInWindow(bar)) - 0.5f;
    }
    // The frame of a table's first row (the first row of the first section that has one) in
    // window coordinates; nothing when the table has no rows.
    static std::optional<CGRect> firstRowFrame(const Ref<UITableView>& table)
    {
        for (int32_t section = 0; section < table->numberOfSections(); ++section) {
            if (table->numberOfRowsInSection(section) == 0)
                continue;
            CGRect row = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRowInSection(0, section));
            return table->convertRectToView(row, nullptr);
        }
        return std::nullopt;
    }

private:
    template <typename Visit> void forEachPixel(CGRect rect, Visit visit) const
    {
        CGRect window = CGRectMake(0, 0, m_pixels->size().width, m_pixels->size().height);
        rect = CGRectIntersection(CGRectStandardize(rect), window);
        if (CGRectIsEmpty(rect))
            return;
        CGFloat scale = m_pixels->scale();
        int x0 = int(std::ceil(CGRectGetMinX(rect) * scale - 0.5f)),
            x1 = int(std::floor(CGRectGetMaxX(rect) * scale - 0.5f));
        int y0 = int(std::ceil(CGRectGetMinY(rect) * scale - 0.5f)),
            y1 = int(std::floor(CGRectGetMaxY(rect) * scale - 0.5f));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                Colour colour = m_pixels->at(CGPointMake((x + 0.5f) / scale, (y + 0.5f) / scale));
                if constexpr (std::is_invocable_v<Visit, const Colour&, CGRect>)
                    visit(colour, CGRectMake(x / scale, y / scale, 1 / scale, 1 / scale));
                else
                    visit(colour);
            }
        }
    }

    Ref<UIImage> m_image;
    std::optional<ImagePixels> m_pixels;
};
