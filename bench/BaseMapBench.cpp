// Drawing one 256-point tile of the base map over the land and coast of south-east England, in
// each look the map has: the land filled (and its coast drawn), and in the satellite and hybrid
// looks the patchwork of the ground clipped to the land. Then a map view's frame as a moving
// camera draws it, tilted and flat. Then the ground's cells put into a context's path: straight
// into it against a path of their own for each, appended. Last, the land's rings clipped to a band
// of a tilted map, passing over the runs of points far from it against clipping point by point.

#include "graphics/CALayer.h"
#include "graphics/CGColor.h"
#include "graphics/CGContext.h"
#include "graphics/CGPath.h"
#include "mapkit/BaseMapRenderer.h"
#include "mapkit/LandOutlines.h"
#include "mapkit/MKGeometry.h"
#include "mapkit/MKMapCamera.h"
#include "mapkit/MKMapView.h"
#include "mapkit/RingClip.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

void BM_BaseMapTile(benchmark::State& state)
{
    const auto type = static_cast<MKMapType>(state.range(0));
    const int zoom = static_cast<int>(state.range(1));
    constexpr double kTilePoints = 256;
    // The tile of that zoom level holding Heathrow.
    const double tileSide = kMKMapWorldSide / std::ldexp(1.0, zoom);
    MKMapPoint heathrow = MKMapPointForCoordinate(CLLocationCoordinate2DMake(51.47, -0.45));
    MKMapRect tile { { std::floor(heathrow.x / tileSide) * tileSide, std::floor(heathrow.y / tileSide) * tileSide },
        { tileSide, tileSide } };
    const MKZoomScale zoomScale = kTilePoints / tileSide;
    auto context = CGBitmapContextCreate(
        nullptr, 256, 256, 8, 256 * 4, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast);
    for (auto _ : state)
        BaseMapRenderer::drawMapRect(type, tile, zoomScale, context);
}
// Zoom 3 draws the coarse outlines, 7 the detailed ones.
BENCHMARK(BM_BaseMapTile)
    ->ArgNames({ "type", "zoom" })
    ->Args({ MKMapTypeStandard, 3 })
    ->Args({ MKMapTypeStandard, 7 })
    ->Args({ MKMapTypeSatellite, 3 })
    ->Args({ MKMapTypeSatellite, 7 })
    ->Args({ MKMapTypeHybrid, 7 })
    ->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// A map view drawn again after its camera moved a little, as each frame of a moving camera
// draws it: pitched 70 degrees over Heathrow from 5,000 m in the hybrid look (the flight tab's
// map, drawn in bands across its depth), and flat in the satellite look at twice the size of a
// screen-wide cockpit (larger than the screen: once found drawing, it is drawn at once).
void BM_MapViewFrame(benchmark::State& state)
{
    const double pitch = static_cast<double>(state.range(0));
    const auto width = static_cast<CGFloat>(state.range(1));
    const auto height = static_cast<CGFloat>(state.range(2));
    auto map = MKMapView::initWithFrame(CGRectMake(0, 0, width, height));
    map->setMapType(pitch > 0 ? MKMapTypeHybrid : MKMapTypeSatellite);
    auto camera = MKMapCamera::camera();
    camera->setCenterCoordinate(CLLocationCoordinate2DMake(51.47, -0.45));
    camera->setAltitude(5000);
    camera->setPitch(pitch);
    double heading = 0;
    for (auto _ : state) {
        heading += 0.01;
        camera->setHeading(heading);
        map->setCamera(camera);
        map->layer()->displayIfNeeded();
        benchmark::DoNotOptimize(map->layer()->contents());
    }
}
BENCHMARK(BM_MapViewFrame)
    ->ArgNames({ "pitch", "width", "height" })
    ->Args({ 70, 540, 135 })
    ->Args({ 0, 1080, 1400 })
    ->Unit(benchmark::kMillisecond);

// The flat map larger than the screen drawn the plain way: a fresh map view each frame, which the
// display finds out without pixels before it draws it (the map above, once found drawing, is
// drawn at once).
void BM_MapViewFrameFoundOutEachTime(benchmark::State& state)
{
    auto camera = MKMapCamera::camera();
    camera->setCenterCoordinate(CLLocationCoordinate2DMake(51.47, -0.45));
    camera->setAltitude(5000);
    double heading = 0;
    for (auto _ : state) {
        auto map = MKMapView::initWithFrame(CGRectMake(0, 0, 1080, 1400));
        map->setMapType(MKMapTypeSatellite);
        heading += 0.01;
        camera->setHeading(heading);
        map->setCamera(camera);
        map->layer()->displayIfNeeded();
        benchmark::DoNotOptimize(map->layer()->contents());
    }
}
BENCHMARK(BM_MapViewFrameFoundOutEachTime)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The rects of a tile's ground (a 64 x 64 grid of 4-point cells) added to a context's path and
// dropped, as the map adds each tone's cells: `CGContextAddRect`, which puts each rect straight
// into the path, against the plain way it took before, a path made for each rect and appended.
constexpr int kCellsAcross = 64;

// A tile's context, drawn at half scale as a tile at twice the zoom is.
CGContextRef groundContext()
{
    auto context = CGBitmapContextCreate(
        nullptr, 256, 256, 8, 256 * 4, CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedLast);
    CGContextScaleCTM(context, 0.5, 0.5);
    return context;
}

void BM_GroundCellsIntoPath(benchmark::State& state)
{
    auto context = groundContext();
    for (auto _ : state) {
        CGContextBeginPath(context);
        for (int y = 0; y < kCellsAcross; ++y)
            for (int x = 0; x < kCellsAcross; ++x)
                CGContextAddRect(context, CGRectMake(x * 8, y * 8, 8, 8));
        benchmark::DoNotOptimize(CGContextIsPathEmpty(context));
    }
    state.SetItemsProcessed(state.iterations() * kCellsAcross * kCellsAcross);
}
BENCHMARK(BM_GroundCellsIntoPath)->Unit(benchmark::kMicrosecond);

void BM_GroundCellsIntoPathOneEach_Plain(benchmark::State& state)
{
    auto context = groundContext();
    for (auto _ : state) {
        CGContextBeginPath(context);
        for (int y = 0; y < kCellsAcross; ++y)
            for (int x = 0; x < kCellsAcross; ++x) {
                auto path = CGPathCreateMutable();
                CGPathAddRect(path, nullptr, CGRectMake(x * 8, y * 8, 8, 8));
                CGContextAddPath(context, path);
            }
        benchmark::DoNotOptimize(CGContextIsPathEmpty(context));
    }
    state.SetItemsProcessed(state.iterations() * kCellsAcross * kCellsAcross);
}
BENCHMARK(BM_GroundCellsIntoPathOneEach_Plain)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// Every ring of the detailed outlines (the tilted map's near bands draw them) that meets a band of
// a tilted map across the coast at The Hague, 100 km east to west and 1 km north to south, clipped
// to it as the drawing clips them: each ring whose polygon's bounds meet the band, in each of the
// worlds either side too (a ring that crosses the 180th meridian runs on into the next world).
template <typename Clip> void clipRingsToBand(benchmark::State& state, const Clip& clip)
{
    auto outlines = LandOutlines::detailed();
    if (!outlines) {
        state.SkipWithError("the bundle's outlines did not load (VX_RESOURCES)");
        return;
    }
    const MKMapPoint coast = MKMapPointForCoordinate(CLLocationCoordinate2DMake(52.0, 4.3));
    const double perMetre = MKMapPointsPerMeterAtLatitude(52.0);
    const MKMapRect band = MKMapRectMake(coast.x - 50000 * perMetre, coast.y, 100000 * perMetre, 1000 * perMetre);
    // The polygons the band meets, each with the band moved into its world.
    std::vector<std::pair<const LandOutlines::Polygon*, MKMapRect>> met;
    for (double world : { -1.0, 0.0, 1.0 }) {
        const MKMapRect seen = MKMapRectOffset(band, -world * kMKMapWorldSide, 0);
        for (const auto& polygon : outlines->polygons())
            if (MKMapRectIntersectsRect(MKMapRectInset(polygon.bounds, -1, -1), seen))
                met.emplace_back(&polygon, seen);
    }
    RingClip::Buffers buffers;
    size_t rings = 0;
    for (auto _ : state) {
        for (const auto& [polygon, seen] : met) {
            for (size_t r = 0; r < polygon->rings.size(); ++r) {
                clip(*polygon, r, seen, buffers);
                benchmark::DoNotOptimize(buffers.out.data());
                ++rings;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(rings));
}

void BM_ClipRingsToBand(benchmark::State& state)
{
    clipRingsToBand(
        state, [](const LandOutlines::Polygon& polygon, size_t r, MKMapRect band, RingClip::Buffers& buffers) {
            RingClip::clip(polygon.rings[r], polygon.ringExtents[r], polygon.ringChunks[r], band, buffers);
        });
}
BENCHMARK(BM_ClipRingsToBand)->Unit(benchmark::kMicrosecond);

void BM_ClipRingsToBand_Plain(benchmark::State& state)
{
    clipRingsToBand(
        state, [](const LandOutlines::Polygon& polygon, size_t r, MKMapRect band, RingClip::Buffers& buffers) {
            RingClip::clip(polygon.rings[r], polygon.ringExtents[r], band, buffers);
        });
}
BENCHMARK(BM_ClipRingsToBand_Plain)->Unit(benchmark::kMicrosecond);

} // namespace
