#include "mapkit/BaseMapRenderer.h"

#include "graphics/CGPath.h"
#include "mapkit/LandOutlines.h"
#include "mapkit/RingClip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace BaseMapRenderer {

namespace {

// The look of the ground in a picture taken from above: patches of the land's surface (woods,
// grass, crops, bare earth, built-up ground), each one cell of a square grid fixed to the map,
// its kind drawn from a hash of the cell. `share` is out of 100; what no tone takes stays the
// plain land colour.
struct GroundTone {
    float colour[3];
    int share;
};
constexpr GroundTone kWideTones[] = {
    { { 0.20f, 0.27f, 0.15f }, 22 }, // woods
    { { 0.38f, 0.45f, 0.26f }, 14 }, // grass
    { { 0.50f, 0.49f, 0.33f }, 10 }, // crops
    { { 0.42f, 0.36f, 0.27f }, 6 }, // bare earth
    { { 0.47f, 0.47f, 0.45f }, 4 }, // built-up ground
};
constexpr GroundTone kFieldTones[] = {
    { { 0.36f, 0.43f, 0.24f }, 10 },
    { { 0.55f, 0.53f, 0.36f }, 8 },
    { { 0.25f, 0.31f, 0.18f }, 8 },
    { { 0.45f, 0.39f, 0.29f }, 6 },
};
// The grid of fields has cells 12 to 24 points wide on screen, whatever the zoom; the wide
// patches are 2^3 = 8 fields across.
constexpr double kFieldPoints = 12;
constexpr int kPatchLevelsAboveFields = 3;

uint64_t cellHash(int level, uint64_t x, uint64_t y)
{
    uint64_t h = (uint64_t(level) << 58) ^ (x * 0x9E3779B97F4A7C15ull) ^ (y * 0xC2B2AE3D27D4EB4Full);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h;
}

// Fills the cells of grid `level` (2^level cells across the world) that meet `region` (map
// points, in the world copy that starts at `worldOffset`) with their tones; the caller clips
// to the land. Each cell's kind is drawn once and its rect put with its tone's (`byTone`, kept by
// the caller across polygons); then each tone's cells are filled as one path, tone by tone, in
// the order the cells were met.
template <size_t N, typename ToContext>
void fillGroundCells(const CGContextRef& context, MKMapRect region, double worldOffset, int level,
    const GroundTone (&tones)[N], const ToContext& toContext, std::array<std::vector<CGRect>, N>& byTone)
{
    const double cells = std::ldexp(1.0, level);
    const double side = kMKMapWorldSide / cells;
    const double x0 = std::floor((MKMapRectGetMinX(region) - worldOffset) / side);
    const double x1 = std::floor((MKMapRectGetMaxX(region) - worldOffset) / side);
    const double y0 = std::max(0.0, std::floor(MKMapRectGetMinY(region) / side));
    const double y1 = std::min(cells - 1, std::floor(MKMapRectGetMaxY(region) / side));
    // The tone each of the hash's 100 picks falls to, N where none takes it.
    std::array<uint8_t, 100> toneOfPick;
    toneOfPick.fill(static_cast<uint8_t>(N));
    for (size_t t = 0, from = 0; t < N; from += static_cast<size_t>(tones[t].share), ++t)
        std::fill_n(toneOfPick.begin() + static_cast<std::ptrdiff_t>(from), tones[t].share, static_cast<uint8_t>(t));
    for (auto& rects : byTone)
        rects.clear();
    for (double y = y0; y <= y1; ++y) {
        for (double x = x0; x <= x1; ++x) {
            // Cells repeat with the world.
            const double wrapped = x - cells * std::floor(x / cells);
            const size_t tone = toneOfPick[cellHash(level, uint64_t(wrapped), uint64_t(y)) % 100];
            if (tone == N)
                continue;
            CGPoint a = toContext(MKMapPoint { x * side, y * side }, worldOffset);
            CGPoint b = toContext(MKMapPoint { (x + 1) * side, (y + 1) * side }, worldOffset);
            byTone[tone].push_back(CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y));
        }
    }
    for (size_t t = 0; t < N; ++t) {
        CGContextBeginPath(context);
        if (byTone[t].empty())
            continue;
        for (const CGRect& rect : byTone[t])
            CGContextAddRect(context, rect);
        CGContextSetRGBFillColor(context, tones[t].colour[0], tones[t].colour[1], tones[t].colour[2], 1);
        CGContextFillPath(context);
    }
}

} // namespace

Palette paletteFor(MKMapType type)
{
    switch (type) {
    case MKMapTypeSatellite:
        return { { 0.04f, 0.10f, 0.22f }, { 0.30f, 0.36f, 0.22f }, { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, true };
    case MKMapTypeHybrid:
        return { { 0.04f, 0.10f, 0.22f }, { 0.30f, 0.36f, 0.22f }, { 0.98f, 0.86f, 0.40f, 1 },
            { 0.85f, 0.85f, 0.85f, 0.6f }, true };
    case MKMapTypeStandard:
    default:
        return { { 0.64f, 0.80f, 0.96f }, { 0.95f, 0.94f, 0.90f }, { 0.55f, 0.66f, 0.78f, 1 }, { 0, 0, 0, 0 }, false };
    }
}

void drawMapRect(MKMapType type, MKMapRect mapRect, MKZoomScale zoomScale, const CGContextRef& context)
{
    if (!context || MKMapRectIsEmpty(mapRect) || !(zoomScale > 0))
        return;
    auto palette = paletteFor(type);
    const CGRect area = CGRectMake(0, 0, static_cast<CGFloat>(mapRect.size.width * zoomScale),
        static_cast<CGFloat>(mapRect.size.height * zoomScale));
    CGContextSaveGState(context);
    CGContextClipToRect(context, area);
    CGContextSetRGBFillColor(context, palette.sea[0], palette.sea[1], palette.sea[2], 1);
    CGContextFillRect(context, area);

    auto outlines = kMKMapWorldSide * zoomScale > 2048 ? LandOutlines::detailed() : nullptr;
    if (!outlines)
        outlines = LandOutlines::coarse();

    // Map points to context points in double, so large map coordinates keep their precision.
    auto toContext = [&](MKMapPoint p, double worldOffset) {
        return CGPointMake(static_cast<CGFloat>((p.x + worldOffset - mapRect.origin.x) * zoomScale),
            static_cast<CGFloat>((p.y - mapRect.origin.y) * zoomScale));
    };
    // Clipping margin of a few points, so that the edges clipping adds stay outside the tile.
    const MKMapRect clip = MKMapRectInset(mapRect, -4 / zoomScale, -4 / zoomScale);
    const double firstWorld = std::floor(MKMapRectGetMinX(mapRect) / kMKMapWorldSide);
    const double lastWorld = std::floor(MKMapRectGetMaxX(mapRect) / kMKMapWorldSide);
    // Land that crosses the 180th meridian reaches into the worlds either side of its own.
    const double firstLandWorld = firstWorld - 1, lastLandWorld = lastWorld + 1;
    if (outlines) {
        // The imagery's grids: fields 12 to 24 points wide on screen, and the wide patches.
        const int fieldLevel
            = std::clamp(static_cast<int>(std::floor(std::log2(kMKMapWorldSide * zoomScale / kFieldPoints))), 0, 40);
        const int patchLevel = std::max(0, fieldLevel - kPatchLevelsAboveFields);
        // A polygon's rings, clipped to the tile, as one path: filled, then (for imagery) the clip
        // of the ground's patches, then stroked as the coast.
        RingClip::Buffers clipped;
        const std::vector<MKMapPoint>& ring = clipped.out;
        std::array<std::vector<CGRect>, std::size(kWideTones)> wideCells;
        std::array<std::vector<CGRect>, std::size(kFieldTones)> fieldCells;
        auto ringsPath = [&](const LandOutlines::Polygon& polygon, double offset) {
            CGMutablePathRef path = CGPathCreateMutable();
            for (size_t r = 0; r < polygon.rings.size(); ++r) {
                RingClip::clip(polygon.rings[r], polygon.ringExtents[r], polygon.ringChunks[r],
                    MKMapRectOffset(clip, -offset, 0), clipped);
                if (ring.size() < 3)
                    continue;
                CGPoint last = toContext(ring[0], offset);
                CGPathMoveToPoint(path, nullptr, last.x, last.y);
                for (size_t i = 1; i < ring.size(); ++i) {
                    CGPoint p = toContext(ring[i], offset);
                    // Points closer than a quarter point add nothing visible.
                    if (std::fabs(p.x - last.x) < 0.25f && std::fabs(p.y - last.y) < 0.25f && i + 1 < ring.size())
                        continue;
                    CGPathAddLineToPoint(path, nullptr, p.x, p.y);
                    last = p;
                }
                CGPathCloseSubpath(path);
            }
            return path;
        };
        const double drawnMinX = MKMapRectGetMinX(mapRect), drawnMaxX = MKMapRectGetMaxX(mapRect);
        const double drawnMinY = MKMapRectGetMinY(mapRect), drawnMaxY = MKMapRectGetMaxY(mapRect);
        const bool coast = palette.coast[3] > 0;
        if (coast) {
            CGContextSetRGBStrokeColor(context, palette.coast[0], palette.coast[1], palette.coast[2], palette.coast[3]);
            CGContextSetLineWidth(context, 1);
            CGContextSetLineJoin(context, kCGLineJoinRound);
        }
        // The patches set fill colours of their own inside a saved state, which puts the land's back.
        CGContextSetRGBFillColor(context, palette.land[0], palette.land[1], palette.land[2], 1);
        for (double world = firstLandWorld; world <= lastLandWorld; ++world) {
            double offset = world * kMKMapWorldSide;
            for (auto& polygon : outlines->polygons()) {
                // MKMapRectIntersectsRect(MKMapRectInset(bounds, -1, -1), mapRect) for the
                // polygon's bounds in this world, worked out here: it runs for every polygon of
                // every world each time a rect is drawn (a tilted map draws one per band).
                const MKMapRect& own = polygon.bounds;
                if (std::isinf(own.origin.x) || std::isinf(own.origin.y))
                    continue;
                const double wideX = own.origin.x + offset - 1, wideY = own.origin.y - 1;
                if (!(wideX < drawnMaxX && drawnMinX < wideX + (own.size.width + 2) && wideY < drawnMaxY
                        && drawnMinY < wideY + (own.size.height + 2)))
                    continue;
                MKMapRect bounds = MKMapRectOffset(polygon.bounds, offset, 0);
                auto rings = ringsPath(polygon, offset);
                if (!palette.imagery) {
                    CGContextAddPath(context, rings);
                    CGContextDrawPath(context, coast ? kCGPathEOFillStroke : kCGPathEOFill);
                    continue;
                }
                CGContextAddPath(context, rings);
                CGContextEOFillPath(context);
                CGContextSaveGState(context);
                CGContextAddPath(context, rings);
                CGContextEOClip(context);
                MKMapRect region = MKMapRectIntersection(bounds, clip);
                fillGroundCells(context, region, offset, patchLevel, kWideTones, toContext, wideCells);
                fillGroundCells(context, region, offset, fieldLevel, kFieldTones, toContext, fieldCells);
                CGContextRestoreGState(context);
                if (coast) {
                    CGContextAddPath(context, rings);
                    CGContextStrokePath(context);
                }
            }
        }
    }

    if (palette.grid[3] > 0) {
        // Lines every 15 degrees of longitude and latitude.
        CGContextSetRGBStrokeColor(context, palette.grid[0], palette.grid[1], palette.grid[2], palette.grid[3]);
        CGContextSetLineWidth(context, 1);
        CGContextBeginPath(context);
        for (double world = firstWorld; world <= lastWorld; ++world) {
            double offset = world * kMKMapWorldSide;
            for (int longitude = -180; longitude < 180; longitude += 15) {
                double x = (longitude + 180.0) / 360.0 * kMKMapWorldSide;
                if (x + offset < MKMapRectGetMinX(clip) || x + offset > MKMapRectGetMaxX(clip))
                    continue;
                auto top = toContext({ x, std::max(0.0, MKMapRectGetMinY(clip)) }, offset);
                auto bottom = toContext({ x, std::min(kMKMapWorldSide, MKMapRectGetMaxY(clip)) }, offset);
                CGContextMoveToPoint(context, top.x, top.y);
                CGContextAddLineToPoint(context, bottom.x, bottom.y);
            }
            for (int latitude = -75; latitude <= 75; latitude += 15) {
                double y = MKMapPointForCoordinate({ static_cast<double>(latitude), 0 }).y;
                if (y < MKMapRectGetMinY(clip) || y > MKMapRectGetMaxY(clip))
                    continue;
                auto west = toContext({ std::max(0.0, MKMapRectGetMinX(clip) - offset), y }, offset);
                auto east = toContext({ std::min(kMKMapWorldSide, MKMapRectGetMaxX(clip) - offset), y }, offset);
                CGContextMoveToPoint(context, west.x, west.y);
                CGContextAddLineToPoint(context, east.x, east.y);
            }
        }
        CGContextStrokePath(context);
    }
    CGContextRestoreGState(context);
}

} // namespace BaseMapRenderer
