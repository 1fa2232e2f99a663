/*
 * Checks shapes, their renderers and the base map by drawing into small bitmaps and reading the
 * result back, next to plain numeric checks on points and rectangles. Coordinates become map
 * points on a square world, a zoom scale turns map units into screen points, and the draw calls
 * fill a tile context with one pixel per point. Land comes from a data directory set for the whole
 * process, which the fixture sets again before each test. Most picture checks compare pixels with
 * sea and land colours sampled earlier in the same test, while the overlay picture is held against
 * a stored image.
 */
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "mapkit/BaseMapRenderer.h"
#include "mapkit/LandOutlines.h"
#include "mapkit/MKGeodesicPolyline.h"
#include "mapkit/MKPolygonRenderer.h"
#include "mapkit/MKPolylineRenderer.h"
#include "testing/GoldenImage.h"
#include "vxbuild/TestPaths.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <thread>

namespace {

// A tile-shaped image context: draws `body` into a size x size top-left context.
template <typename Body> CGImageRef renderTile(int size, Body body)
{
    // Scale 1 makes one point one pixel, so the tests can use tile positions directly as pixel
    // indexes. The context is opaque, which lets rgb() read the colours without undoing any alpha.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(size, size), true, 1);
    body(UIGraphicsGetCurrentContext());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image->CGImage();
}

// RGB of a pixel (premultiplied BGRA storage, opaque here).
std::array<int, 3> rgb(const CGImageRef& image, int x, int y)
{
    // Rows are stepped by bytesPerRow rather than width * 4, as an image may pad its rows. Blue is
    // stored first, so the bytes are handed back in reverse.
    const uint8_t* p = image->bytes() + y * image->bytesPerRow() + x * 4;
    return { p[2], p[1], p[0] };
}

class OverlayTest : public ::testing::Test {
protected:
    // The directory is static state shared by all tests, and one test below ends by pointing it at
    // a folder without data. Setting it here keeps the tests independent of their order.
    void SetUp() override { LandOutlines::setDataDirectory(VX_TEST_DIR "/fixtures"); }
    void TearDown() override { LandOutlines::setDataDirectory(""); }
};

} // namespace

TEST_F(OverlayTest, ShapesKeepTheirPointsBoundsAndCoordinates)
{
    auto line = MKPolyline::polylineWithCoordinates({ { 10, 20 }, { -10, 40 }, { 0, 30 } });
    EXPECT_EQ(line->pointCount(), 3u);
    auto bounds = line->boundingMapRect();
    // Map y grows southwards, so the smallest y belongs to the northernmost latitude. The corner
    // is therefore latitude 10 with longitude 20, and the third point lies inside the box without
    // stretching it.
    auto nw = MKMapPointForCoordinate({ 10, 20 }), se = MKMapPointForCoordinate({ -10, 40 });
    EXPECT_TRUE(MKMapRectEqualToRect(bounds, MKMapRectMake(nw.x, nw.y, se.x - nw.x, se.y - nw.y)));
    // The coordinate is the centre of the bounds: (20 + 40) / 2 = 30 for longitude, and 0 for
    // latitude because 10 and -10 lie equally far from the equator on the map.
    EXPECT_NEAR(line->coordinate().longitude, 30, 1e-9);
    EXPECT_NEAR(line->coordinate().latitude, 0, 1e-9);
    // Asking for five coordinates from index 1 of a three-point line is cut to the two that exist.
    // The size check is an ASSERT because the next check indexes the result.
    auto middle = line->getCoordinates(1, 5);
    ASSERT_EQ(middle.size(), 2u);
    EXPECT_NEAR(middle[0].latitude, -10, 1e-9);
    EXPECT_TRUE(line->intersectsMapRect(MKMapRectInset(bounds, 10, 10)));
    EXPECT_FALSE(line->intersectsMapRect(MKMapRectOffset(bounds, bounds.size.width * 2, 0)));

    // A shape without points has no place on the map: its bounds are the null rect, not a zero
    // rect at the origin, and its coordinate is invalid.
    auto empty = MKPolyline::polylineWithPoints({});
    EXPECT_TRUE(MKMapRectIsNull(empty->boundingMapRect()));
    EXPECT_FALSE(CLLocationCoordinate2DIsValid(empty->coordinate()));
    EXPECT_EQ(MKPolylineRenderer::initWithPolyline(nullptr), nullptr);

    auto renderer = MKPolylineRenderer::initWithPolyline(line);
    // A renderer's own space starts at the top-left corner of the shape's bounds and keeps the
    // map's scale, so 12 and 34 map units from that corner become the point (12, 34), and the way
    // back adds the corner again.
    auto p = renderer->pointForMapPoint({ bounds.origin.x + 12, bounds.origin.y + 34 });
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 34);
    auto back = renderer->mapPointForPoint(p);
    EXPECT_EQ(back.x, bounds.origin.x + 12);
    auto rect = renderer->rectForMapRect(MKMapRectMake(bounds.origin.x, bounds.origin.y, 8, 9));
    EXPECT_TRUE(CGRectEqualToRect(rect, CGRectMake(0, 0, 8, 9)));

    auto shape = MKPolygon::polygonWithCoordinates({ { 0, 0 }, { 0, 1 }, { 1, 1 } });
    shape->setTitle("Area");
    EXPECT_EQ(shape->title(), "Area");
    EXPECT_EQ(shape->subtitle(), std::nullopt);
}

TEST_F(OverlayTest, GeodesicLinesFollowTheGreatCircle)
{
    struct Case {
        const char* name;
        CLLocationCoordinate2D from, to;
        double highestLatitude; // the vertex of the great circle, NAN to skip
    };
    // For the first and third case the expected peak lies north of both ends, so a straight line
    // between the ends could not reach it. London and New York lie at 51.47 and 40.64, yet the
    // path climbs to 53.657.
    const Case cases[] {
        { "London to New York bows north", { 51.47, -0.45 }, { 40.64, -73.78 }, 53.657 },
        { "along the equator stays on it", { 0, 10 }, { 0, 60 }, 0 },
        { "Tokyo to San Francisco over the 180th meridian", { 35.55, 139.78 }, { 37.62, -122.38 }, 48.512 },
        { "short hop", { 47.45, 8.56 }, { 47.46, 8.57 }, NAN },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto line = MKGeodesicPolyline::polylineWithCoordinates({ c.from, c.to });
        const auto& points = line->points();
        ASSERT_GE(points.size(), 2u);
        auto first = MKCoordinateForMapPoint(points.front());
        EXPECT_NEAR(first.latitude, c.from.latitude, 1e-9);
        EXPECT_NEAR(first.longitude, c.from.longitude, 1e-9);
        auto last = MKCoordinateForMapPoint(points.back());
        EXPECT_NEAR(last.latitude, c.to.latitude, 1e-9);
        // The line may run on past 180 degrees instead of wrapping. An end at 237.62 is the same
        // place as -122.38: the difference is 360, whose remainder is 0.
        EXPECT_NEAR(std::remainder(last.longitude - c.to.longitude, 360.0), 0, 1e-9);
        double highest = -90, total = CLDistanceBetweenCoordinates(c.from, c.to), walked = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            auto coordinate = MKCoordinateForMapPoint(points[i]);
            highest = std::max(highest, coordinate.latitude);
            if (i > 0) {
                // A line that wrapped at the 180th meridian would jump by nearly the whole world
                // width between two neighbours and be drawn as a streak across the map.
                EXPECT_LT(std::fabs(points[i].x - points[i - 1].x), kMKMapWorldSide / 4) << "no jump across the map";
                auto previous = MKCoordinateForMapPoint(points[i - 1]);
                // Longitudes beyond 180 are folded back before measuring, for example 190 to -170,
                // so the distance is taken between ordinary coordinates.
                double step
                    = CLDistanceBetweenCoordinates({ previous.latitude, std::remainder(previous.longitude, 360.0) },
                        { coordinate.latitude, std::remainder(coordinate.longitude, 360.0) });
                // One degree of arc is a little over 111 km, so 112000 metres leaves a small
                // margin.
                EXPECT_LT(step, 112000) << "points at most a degree of arc apart";
                walked += step;
            }
        }
        // Walking the points is the geodesic distance: the line does not wander off the great circle.
        EXPECT_NEAR(walked, total, total * 0.004 + 1);
        if (!std::isnan(c.highestLatitude)) {
            // The vertex can fall between two points, so the highest point found may lie slightly
            // below it.
            EXPECT_NEAR(highest, c.highestLatitude, 0.05);
        }
    }
}

TEST_F(OverlayTest, RendersOverlaysOverTheBaseMap)
{
    // A 256-point tile over the fixture continent at world zoom 2 (the world is 1024 points wide).
    const MKZoomScale zoom = 1024 / kMKMapWorldSide;
    // The tile runs from 0.375 to 0.625 of the world on both axes, which is 384 to 640 of the 1024
    // points. That centres it on latitude 0, longitude 0, and makes it cover longitudes -45 to 45.
    const MKMapRect tile
        = MKMapRectMake(kMKMapWorldSide * 0.375, kMKMapWorldSide * 0.375, kMKMapWorldSide / 4, kMKMapWorldSide / 4);

    auto outer = std::vector<CLLocationCoordinate2D> { { 30, -30 }, { 30, 30 }, { -30, 30 }, { -30, -30 } };
    auto hole = MKPolygon::polygonWithCoordinates({ { 15, -15 }, { 15, 15 }, { -15, 15 }, { -15, -15 } });
    auto polygonRenderer = MKPolygonRenderer::initWithPolygon(MKPolygon::polygonWithCoordinates(outer, { hole }));
    polygonRenderer->setFillColor(UIColor::colorWithRedGreenBlueAlpha(0.9f, 0.2f, 0.2f, 0.6f));
    polygonRenderer->setStrokeColor(UIColor::redColor());
    polygonRenderer->setLineWidth(3);
    polygonRenderer->setAlpha(0.7f);
    auto lineRenderer
        = MKPolylineRenderer::initWithPolyline(MKPolyline::polylineWithCoordinates({ { -40, -40 }, { 40, 40 } }));
    lineRenderer->setStrokeColor(UIColor::blueColor());
    lineRenderer->setLineWidth(4);
    lineRenderer->setLineDashPattern({ 12, 6 });
    // Both ends lie at latitude 25, but the great circle peaks at about 31.3 degrees at longitude
    // 0, so the line bows just over the polygon's top edge at 30.
    auto geodesicRenderer = MKPolylineRenderer::initWithPolyline(
        MKGeodesicPolyline::polylineWithCoordinates({ { 25, -40 }, { 25, 40 } }));
    geodesicRenderer->setStrokeColor(UIColor::colorWithRedGreenBlueAlpha(0, 0.5f, 0, 1));
    geodesicRenderer->setLineWidth(2);
    geodesicRenderer->setAlpha(0.8f);

    // The order matters: the base map goes first, and the overlays are blended over it in list
    // order. Each draw must return true, since all three shapes touch the tile.
    auto drawAll = [&](const CGContextRef& context) {
        BaseMapRenderer::drawMapRect(MKMapTypeStandard, tile, zoom, context);
        for (auto& renderer :
            std::initializer_list<Ref<MKOverlayRenderer>> { polygonRenderer, lineRenderer, geodesicRenderer })
            EXPECT_TRUE(renderer->drawMapRectIntoTileContext(tile, zoom, context));
    };
    auto image = renderTile(256, drawAll);
    EXPECT_TRUE(GoldenImage::matches(image, VX_TEST_DIR "/golden/overlays.png"));

    // Renderers are drawn from rendering threads, several at once: every thread gets the same tile.
    std::vector<CGImageRef> images(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < images.size(); ++i) {
        threads.emplace_back([&, i] {
            auto context = CGBitmapContextCreate(nullptr, 256, 256, 8, 256 * 4, CGColorSpaceCreateDeviceRGB(),
                kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
            // Top-left user space, as the tile context above.
            CGContextTranslateCTM(context, 0, 256);
            // With the shift before it, the flip maps y to 256 - y: y = 10 lands at 246 in the
            // context's bottom-left space, ten rows below the top.
            CGContextScaleCTM(context, 1, -1);
            for (auto& renderer :
                std::initializer_list<Ref<MKOverlayRenderer>> { polygonRenderer, lineRenderer, geodesicRenderer })
                renderer->drawMapRectIntoTileContext(tile, zoom, context);
            images[i] = CGBitmapContextCreateImage(context);
        });
    }
    // All threads must be joined before the images are read and before the locals they hold by
    // reference go away.
    for (auto& thread : threads)
        thread.join();
    // These tiles hold the overlays without the base map, so they are compared with each other and
    // not with the stored image.
    for (auto& other : images)
        EXPECT_EQ(std::memcmp(other->bytes(), images[0]->bytes(), 256 * 256 * 4), 0);

    // A rect the overlay does not touch is not drawn.
    auto far = MKMapRectOffset(tile, kMKMapWorldSide / 2, 0);
    EXPECT_FALSE(renderTile(16, [&](const CGContextRef& context) {
        EXPECT_FALSE(polygonRenderer->drawMapRectIntoTileContext(far, zoom, context));
    }) == nullptr);
}

TEST_F(OverlayTest, MapTypesAreDistinguishableAndTheWorldRepeats)
{
    // World zoom 0: one 256-point tile shows the whole world; the fixture's continent is at the middle.
    const MKZoomScale zoom = 256 / kMKMapWorldSide;
    // Keeps the sea and land colour of each map type. The checks further down use the standard
    // pair as their reference, so this loop has to run first.
    std::map<MKMapType, std::pair<std::array<int, 3>, std::array<int, 3>>> seen;
    for (auto type : { MKMapTypeStandard, MKMapTypeSatellite, MKMapTypeHybrid }) {
        SCOPED_TRACE(type);
        auto image = renderTile(256,
            [&](const CGContextRef& context) { BaseMapRenderer::drawMapRect(type, MKMapRectWorld, zoom, context); });
        // At this zoom a pixel is about 1.4 degrees wide. Column 110 is near longitude -25 on the
        // continent, and column 124 near -6 in the lake at its middle.
        auto sea = rgb(image, 5, 200), land = rgb(image, 110, 110), lake = rgb(image, 124, 124);
        EXPECT_NE(sea, land);
        EXPECT_EQ(lake, sea) << "inner rings are lakes";
        seen[type] = { sea, land };
    }
    // The pairs differ as soon as either the sea or the land colour does.
    EXPECT_NE(seen[MKMapTypeStandard], seen[MKMapTypeSatellite]);
    auto plain = renderTile(
        256, [&](const CGContextRef& c) { BaseMapRenderer::drawMapRect(MKMapTypeSatellite, MKMapRectWorld, zoom, c); });
    auto hybrid = renderTile(
        256, [&](const CGContextRef& c) { BaseMapRenderer::drawMapRect(MKMapTypeHybrid, MKMapRectWorld, zoom, c); });
    EXPECT_NE(std::memcmp(plain->bytes(), hybrid->bytes(), 256 * 256 * 4), 0) << "hybrid draws lines over the imagery";

    // A tile straddling the 180th meridian shows both halves of the island there.
    const MKZoomScale closer = 4096 / kMKMapWorldSide;
    // At this zoom the world is 4096 points wide, so the tile is 256 points and starts 128 points
    // before the east edge. The meridian falls on column 128, and columns 100 and 156 lie 28
    // points to either side.
    auto across = MKMapRectMake(kMKMapWorldSide - kMKMapWorldSide / 32, MKMapPointForCoordinate({ 10, 0 }).y,
        kMKMapWorldSide / 16, kMKMapWorldSide / 16);
    auto image = renderTile(
        256, [&](const CGContextRef& c) { BaseMapRenderer::drawMapRect(MKMapTypeStandard, across, closer, c); });
    auto land = seen[MKMapTypeStandard].second;
    EXPECT_EQ(rgb(image, 100, 10), land) << "west of the meridian";
    EXPECT_EQ(rgb(image, 156, 10), land) << "east of it, from the repeated world";
    EXPECT_EQ(rgb(image, 128, 200), seen[MKMapTypeStandard].first);

    // An island written across the meridian, its east side's seam given as -180, is one piece
    // on each side: no sliver of it runs around the world.
    auto world = renderTile(
        256, [&](const CGContextRef& c) { BaseMapRenderer::drawMapRect(MKMapTypeStandard, MKMapRectWorld, zoom, c); });
    // Latitude -52.5 comes out at about row 172 of 256. A sliver running round the world would
    // cross this row at columns 64 and 128, where only sea may show.
    int islandRow = static_cast<int>(MKMapPointForCoordinate({ -52.5, 0 }).y * zoom);
    EXPECT_EQ(rgb(world, 128, islandRow), seen[MKMapTypeStandard].first) << "the middle of the world is sea";
    EXPECT_EQ(rgb(world, 64, islandRow), seen[MKMapTypeStandard].first);
    auto island = MKMapRectMake(kMKMapWorldSide - kMKMapWorldSide / 32, MKMapPointForCoordinate({ -50, 0 }).y,
        kMKMapWorldSide / 16, kMKMapWorldSide / 16);
    auto islandTile = renderTile(
        256, [&](const CGContextRef& c) { BaseMapRenderer::drawMapRect(MKMapTypeStandard, island, closer, c); });
    // The island's row is now measured from the tile's top at latitude -50, which gives about row
    // 45.
    int islandInside = static_cast<int>((MKMapPointForCoordinate({ -52.5, 0 }).y - island.origin.y) * closer);
    EXPECT_EQ(rgb(islandTile, 100, islandInside), land) << "east part, west of the meridian on screen";
    EXPECT_EQ(rgb(islandTile, 156, islandInside), land) << "west part, east of the meridian on screen";
    // This rect starts at the world's west edge and is 128 points wide but 256 high, so the
    // 128-pixel image holds only its upper half. Row 45 is still inside it.
    auto westEdge = MKMapRectMake(0, island.origin.y, kMKMapWorldSide / 32, kMKMapWorldSide / 16);
    auto westTile = renderTile(
        128, [&](const CGContextRef& c) { BaseMapRenderer::drawMapRect(MKMapTypeStandard, westEdge, closer, c); });
    EXPECT_EQ(rgb(westTile, 10, islandInside), land) << "the part past the meridian shows at the world's west edge";

    // Deep zoom inside the continent: all land, without overflowing the rasteriser.
    auto inside = MKMapPointForCoordinate({ 20, 20 });
    // At scale 1.0 one map unit is one point, so the continent's outline reaches enormously far
    // beyond the 64-point tile on all sides.
    auto deep = renderTile(64, [&](const CGContextRef& c) {
        BaseMapRenderer::drawMapRect(MKMapTypeStandard, MKMapRectMake(inside.x, inside.y, 64, 64), 1.0, c);
    });
    EXPECT_EQ(rgb(deep, 32, 32), land);

    // Without land data the sea is still drawn.
    LandOutlines::setDataDirectory(VX_TEST_DIR "/no-such-directory");
    auto empty = renderTile(16, [&](const CGContextRef& c) {
        BaseMapRenderer::drawMapRect(MKMapTypeStandard, MKMapRectWorld, 16 / kMKMapWorldSide, c);
    });
    EXPECT_EQ(rgb(empty, 8, 8), seen[MKMapTypeStandard].first);
}

// The satellite and hybrid looks show the land as a picture from above: patches of several tones
// at every zoom, the same wherever a tile starts; the sea stays one colour, and the standard look's
// land too.
TEST_F(OverlayTest, SatelliteLandShowsItsSurfaceAtEveryZoom)
{
    // Returns how many different colours a square holds and which share of its pixels the
    // commonest one takes. A flat square gives 1 and 1.0.
    auto colours = [](const CGImageRef& image, int x0, int y0, int size) {
        std::map<std::array<int, 3>, int> counts;
        for (int y = y0; y < y0 + size; ++y)
            for (int x = x0; x < x0 + size; ++x)
                ++counts[rgb(image, x, y)];
        int most = 0;
        for (const auto& [colour, count] : counts)
            most = std::max(most, count);
        return std::pair<size_t, double>(counts.size(), double(most) / (size * size));
    };
    const MKMapPoint land = MKMapPointForCoordinate({ 20, 20 }), sea = MKMapPointForCoordinate({ -52.5, 1 });
    struct Case {
        MKMapType type;
        bool patches;
    };
    for (auto c :
        { Case { MKMapTypeSatellite, true }, Case { MKMapTypeHybrid, true }, Case { MKMapTypeStandard, false } }) {
        // The steps run from a world 4096 points wide up to one point per map unit, where the zoom
        // scale is exactly 1.
        for (double worldPoints : { 4096.0, 65536.0, 4194304.0, kMKMapWorldSide }) {
            SCOPED_TRACE(std::to_string(c.type) + " at " + std::to_string(worldPoints));
            const MKZoomScale zoom = worldPoints / kMKMapWorldSide;
            auto tile = [&](MKMapPoint at, int size) {
                return renderTile(size, [&](const CGContextRef& context) {
                    // Dividing the size by the zoom gives the map units the tile covers. With a
                    // world of 4096 points, 256 points span a sixteenth of it.
                    BaseMapRenderer::drawMapRect(
                        c.type, MKMapRectMake(at.x, at.y, size / zoom, size / zoom), zoom, context);
                });
            };
            auto ground = tile(land, 256);
            auto [count, share] = colours(ground, 0, 0, 256);
            if (c.patches) {
                // Both limits are needed: a few stray pixels could supply five colours on
                // otherwise flat land, and the share check rules that out by keeping any one
                // colour under 80 percent.
                EXPECT_GE(count, 5u);
                EXPECT_LT(share, 0.8) << "the plain land colour";
            } else {
                EXPECT_EQ(count, 1u);
            }
            EXPECT_EQ(colours(tile(sea, 64), 0, 0, 64).first, 1u) << "the sea";
            // The same ground as the top-left quarter of a tile of its own.
            auto quarter = tile(land, 128);
            // Counting the differing pixels gives one failure with a useful number instead of up
            // to 16384 separate ones.
            int differing = 0;
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x)
                    differing += rgb(quarter, x, y) != rgb(ground, x, y);
            EXPECT_EQ(differing, 0);
        }
    }
}

TEST_F(OverlayTest, RedrawRequestsReachTheDisplayHandler)
{
    auto line = MKPolyline::polylineWithCoordinates({ { 0, 0 }, { 1, 1 } });
    auto renderer = MKPolylineRenderer::initWithPolyline(line);
    std::vector<std::pair<MKMapRect, MKZoomScale>> requests;
    // The handler runs during the calls below, so the requests can be checked straight away, in
    // the order they were made.
    renderer->setDisplayHandler([&](MKMapRect rect, MKZoomScale zoom) { requests.emplace_back(rect, zoom); });
    renderer->setStrokeColor(UIColor::redColor());
    renderer->setNeedsDisplayInMapRect(MKMapRectMake(1, 2, 3, 4), 0.5);
    // Two requests are expected: setting the stroke colour asks for the shape's whole bounds with
    // a zoom of 0, and the explicit call passes on its own rect and zoom unchanged. The ASSERT
    // guards the indexing that follows.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(MKMapRectEqualToRect(requests[0].first, line->boundingMapRect()));
    EXPECT_EQ(requests[0].second, 0);
    EXPECT_TRUE(MKMapRectEqualToRect(requests[1].first, MKMapRectMake(1, 2, 3, 4)));
    EXPECT_EQ(requests[1].second, 0.5);
}
