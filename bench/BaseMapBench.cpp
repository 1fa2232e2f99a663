// Drawing one 256-point tile of the base map over the land and coast of south-east England, in
// each look the map has: the land filled (and its coast drawn), and in the satellite and hybrid
// looks the patchwork of the ground clipped to the land.

#include "graphics/CGColor.h"
#include "graphics/CGContext.h"
#include "mapkit/BaseMapRenderer.h"
#include "mapkit/MKGeometry.h"

#include <benchmark/benchmark.h>

#include <cmath>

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
