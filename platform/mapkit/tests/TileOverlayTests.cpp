/*
 * Checks how a tile overlay turns map rects and zoom scales into tile paths and URLs, and how its
 * renderer loads, keeps and draws those tiles. Tiles reach a renderer either through a loader set
 * on the overlay, whose answers come back when the main queue is drained, or directly through
 * setTileData. The drawing tests render into an image context and compare single pixels, so they
 * depend on the context's scale and on what was painted beneath the tiles. Contexts nest as a
 * begin and end pair, and the image must be taken before the end.
 */
#include "foundation/Dispatch.h"
#include "foundation/NSError.h"
#include "foundation/Value.h"
#include "graphics/UIColor.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "mapkit/MKTileOverlayRenderer.h"
#include "testing/Drain.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>

namespace {

// PNG bytes of a solid colour square.
Value solidTile(const Ref<UIColor>& color, int size)
{
    // At scale 1 a point is a pixel, so the PNG is size by size pixels whatever the screen's
    // scale.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(size, size), true, 1);
    color->setFill();
    UIRectFill(CGRectMake(0, 0, size, size));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return UIImagePNGRepresentation(image);
}

// The red, green and blue of a pixel of a drawn picture.
std::array<int, 3> rgbAt(const Ref<UIImage>& image, int x, int y)
{
    // Rows lie bytesPerRow apart, which may exceed width * 4. The bytes of a pixel are stored
    // blue, green, red, so they are read backwards to give red first.
    const uint8_t* p = image->CGImage()->bytes() + y * image->CGImage()->bytesPerRow() + x * 4;
    return { p[2], p[1], p[0] };
}

} // namespace

TEST(MKTileOverlay, FillsTheURLTemplate)
{
    struct Case {
        std::optional<std::string> urlTemplate;
        MKTileOverlayPath path;
        std::string expected;
    };
    // Paths are written x, y, z, scale while the URLs put z first: { 3, 5, 4, 1 } gives /4/3/5.
    // The other cases cover a placeholder used twice, a fractional scale, and an absent template,
    // which gives an empty URL.
    const Case cases[] {
        { "https://tiles.example/{z}/{x}/{y}.png", { 3, 5, 4, 1 }, "https://tiles.example/4/3/5.png" },
        { "https://tiles.example/{z}/{x}/{y}@{scale}x.png", { 0, 0, 0, 2 }, "https://tiles.example/0/0/0@2x.png" },
        { "http://t/{x}-{x}?z={z}&s={scale}", { 7, 1, 9, 1.5f }, "http://t/7-7?z=9&s=1.5" },
        { "no placeholders", { 1, 1, 1, 1 }, "no placeholders" },
        { std::nullopt, { 1, 1, 1, 1 }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(MKTileOverlay::initWithURLTemplate(c.urlTemplate)->URLForTilePath(c.path), c.expected);
    }
    auto overlay = MKTileOverlay::initWithURLTemplate("t");
    EXPECT_TRUE(CGSizeEqualToSize(overlay->tileSize(), CGSizeMake(256, 256)));
    EXPECT_EQ(overlay->minimumZ(), 0);
    EXPECT_EQ(overlay->maximumZ(), 21);
    EXPECT_FALSE(overlay->isGeometryFlipped());
    EXPECT_TRUE(MKMapRectEqualToRect(overlay->boundingMapRect(), MKMapRectWorld));
}

TEST(MKTileOverlay, AddressesTilesForMapRects)
{
    auto overlay = MKTileOverlay::initWithURLTemplate("t");
    const double w = kMKMapWorldSide;
    // With 256-point tiles the level is the power of two of tiles across the world: 256 / w draws
    // it one tile wide, level 0, and 1024 / w four tiles wide, level 2.
    EXPECT_EQ(overlay->zoomLevelForZoomScale(256 / w), 0);
    EXPECT_EQ(overlay->zoomLevelForZoomScale(1024 / w), 2);
    EXPECT_EQ(overlay->zoomLevelForZoomScale(1.0), 20);

    struct Case {
        const char* name;
        MKMapRect rect;
        int32_t z;
        bool flipped;
        std::vector<std::tuple<int, int, int>> expected; // x, y, z
    };
    // At level 2 the world is four tiles a side, each w / 4 wide. A point just inside the second
    // column and row is tile 1/1; flipped, top row 0 becomes 3 - 0 = 3. A rect from w - 10 to w +
    // 10 covers column 3 and then column 4, which wraps to 0. Rows do not wrap, so those above the
    // world give no tile.
    const Case cases[] {
        { "whole world at 1", MKMapRectWorld, 1, false, { { 0, 0, 1 }, { 1, 0, 1 }, { 0, 1, 1 }, { 1, 1, 1 } } },
        { "one tile", MKMapRectMake(w / 4 + 1, w / 4 + 1, 10, 10), 2, false, { { 1, 1, 2 } } },
        { "flipped rows count from the bottom", MKMapRectMake(w / 4 + 1, 1, 10, 10), 2, true, { { 1, 3, 2 } } },
        { "across the 180th meridian", MKMapRectMake(w - 10, 1, 20, 10), 2, false, { { 3, 0, 2 }, { 0, 0, 2 } } },
        { "rows off the world are dropped", MKMapRectMake(1, -w, 10, w + 10), 2, false, { { 0, 0, 2 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        overlay->setGeometryFlipped(c.flipped);
        std::vector<std::tuple<int, int, int>> got;
        for (auto& tile : overlay->tilesForMapRect(c.rect, c.z, 1)) {
            got.emplace_back(tile.path.x, tile.path.y, tile.path.z);
            EXPECT_TRUE(MKMapRectIntersectsRect(tile.mapRect, c.rect));
            auto home = overlay->mapRectForTilePath(tile.path);
            // A wrapped tile keeps the position where the rect meets it, a whole number of worlds
            // from its home: across the meridian, column 0 lies at x = w while its home is 0.
            // Hence x is compared modulo w and y exactly.
            EXPECT_EQ(std::fmod(tile.mapRect.origin.x - home.origin.x, w), 0);
            EXPECT_EQ(tile.mapRect.origin.y, home.origin.y);
        }
        // Comparing vectors also fixes the order: row by row, and within a row in the direction of
        // the rect, so column 3 comes before column 0 across the meridian.
        EXPECT_EQ(got, c.expected);
    }
}

TEST(MKTileOverlayRenderer, LoadsMissingTilesOnceThenDrawsThem)
{
    auto overlay = MKTileOverlay::initWithURLTemplate("https://tiles.example/{z}/{x}/{y}.png");
    overlay->setMinimumZ(1);
    overlay->setMaximumZ(2);
    // Tiles arrive later on the main queue, as a network fetch would; tile 1/0/1 fails.
    std::mutex lock;
    std::vector<std::string> requested;
    overlay->setTileLoader([&](const std::string& url, MKTileOverlay::LoadResult result) {
        {
            std::lock_guard guard(lock);
            requested.push_back(url);
        }
        // Answering from the queue keeps the tiles missing until drainAll, so both calls of
        // canDrawMapRect below see requests still under way. The block outlives this call, so it
        // copies url and result.
        dispatch_async(dispatch_get_main_queue(), [url, result] {
            if (url.ends_with("/1/0/1.png"))
                result(Value(), NSError::errorWithDomain("NSURLErrorDomain", -1004));
            else
                result(
                    solidTile(url.ends_with("/1/1/0.png") ? UIColor::redColor() : UIColor::blueColor(), 256), nullptr);
        });
    });
    auto renderer = MKTileOverlayRenderer::initWithTileOverlay(overlay);
    int redraws = 0;
    renderer->setDisplayHandler([&](MKMapRect, MKZoomScale) { ++redraws; });

    const MKZoomScale zoom = 512 / kMKMapWorldSide; // level 1: four tiles over the world
    EXPECT_FALSE(renderer->canDrawMapRect(MKMapRectWorld, zoom));
    EXPECT_FALSE(renderer->canDrawMapRect(MKMapRectWorld, zoom)); // asks for nothing twice
    EXPECT_EQ(requested.size(), 4u);
    drainAll();
    // Four answers, the failed one among them, bring four redraws.
    EXPECT_EQ(redraws, 4);
    // A failed tile counts as settled: the rect can be drawn although 1/0/1 has no picture, or one
    // bad tile would hold back its neighbours.
    EXPECT_TRUE(renderer->canDrawMapRect(MKMapRectWorld, zoom));
    EXPECT_EQ(requested.size(), 4u) << "a failed tile is not asked for again";
    EXPECT_FALSE(renderer->canDrawMapRect(MKMapRectWorld, 128 / kMKMapWorldSide)) << "below minimumZ";

    UIGraphicsBeginImageContextWithOptions(CGSizeMake(64, 64), true, 1);
    auto context = UIGraphicsGetCurrentContext();
    EXPECT_TRUE(renderer->drawMapRectIntoTileContext(MKMapRectWorld, 64 / kMKMapWorldSide * 1.0, context) == false)
        << "level 0 is below minimumZ";
    UIGraphicsEndImageContext();

    // Draw level 1 into a 512-point tile context and look at each quadrant.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(512, 512), true, 1);
    // The earlier context has ended, so the pointer must be fetched again.
    context = UIGraphicsGetCurrentContext();
    // White is none of the tiles' colours, so a quadrant left undrawn can be told apart.
    UIColor::whiteColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 512, 512));
    EXPECT_TRUE(renderer->drawMapRectIntoTileContext(MKMapRectWorld, zoom, context));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto pixel = [&](int x, int y) { return rgbAt(image, x, y); };
    // Each tile covers 256 points, so 100 falls in column or row 0 and 400 in 1. URLs read z/x/y,
    // which puts the failed /1/0/1 at the lower left and the red /1/1/0 at the upper right.
    EXPECT_EQ(pixel(100, 100), (std::array<int, 3> { 0, 0, 255 })) << "tile 0/0";
    EXPECT_EQ(pixel(400, 100), (std::array<int, 3> { 255, 0, 0 })) << "tile 1/0";
    EXPECT_EQ(pixel(100, 400), (std::array<int, 3> { 255, 255, 255 })) << "the failed tile 0/1 draws nothing";
    EXPECT_EQ(pixel(400, 400), (std::array<int, 3> { 0, 0, 255 })) << "tile 1/1";

    // Reloading forgets the tiles; answers to requests made before the reload are ignored.
    renderer->canDrawMapRect(MKMapRectMake(0, 0, 10, 10), 1024 / kMKMapWorldSide); // level 2, tile 0/0
    // The level 2 request has been made but its answer still waits on the main queue, so the
    // reload falls between the two. Draining before it would test nothing about late answers.
    renderer->reloadData();
    drainAll();
    // This tile's answer came after the reload; the level 1 tile below had been loaded before it.
    EXPECT_FALSE(renderer->hasTile({ 0, 0, 2, 1 }));
    EXPECT_FALSE(renderer->hasTile({ 0, 0, 1, 1 }));
    // The loader refers to locals that are destroyed before the overlay, so it is removed while
    // they still exist.
    overlay->setTileLoader(nullptr);
}

// A tile is drawn the right way up, its first row along its northern edge, so the rows of tiles
// above and below it run on into it.
TEST(MKTileOverlayRenderer, DrawsTilesTheRightWayUp)
{
    auto overlay = MKTileOverlay::initWithURLTemplate("https://tiles.example/{z}/{x}/{y}.png");
    auto renderer = MKTileOverlayRenderer::initWithTileOverlay(overlay);
    // The bands are unequal, 64 rows of red over 192 of blue, so a tile drawn upside down cannot
    // pass for an upright one.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(256, 256), true, 1);
    UIColor::redColor()->setFill();
    UIRectFill(CGRectMake(0, 0, 256, 64));
    UIColor::blueColor()->setFill();
    UIRectFill(CGRectMake(0, 64, 256, 192));
    // Handing the data to the renderer directly makes a loader unnecessary.
    renderer->setTileData({ 0, 0, 0, 1 }, UIImagePNGRepresentation(UIGraphicsGetImageFromCurrentImageContext()));
    UIGraphicsEndImageContext();

    // The world is drawn 256 points wide, so tile rows and picture rows agree: row 16 is in the
    // red band and row 240 in the blue. Upside down, red would fill rows 192 to 255 and both
    // checks would fail.
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(256, 256), true, 1);
    ASSERT_TRUE(
        renderer->drawMapRectIntoTileContext(MKMapRectWorld, 256 / kMKMapWorldSide, UIGraphicsGetCurrentContext()));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto pixel = [&](int x, int y) { return rgbAt(image, x, y); };
    EXPECT_EQ(pixel(128, 16), (std::array<int, 3> { 255, 0, 0 })) << "the tile's top rows";
    EXPECT_EQ(pixel(128, 240), (std::array<int, 3> { 0, 0, 255 })) << "the tile's bottom rows";
}

// Neighbouring tiles meet without a seam wherever their shared edge falls between device pixels:
// the pixels along the edge show the tiles' colour as their middles do, with nothing of what lies
// under the overlay showing through, also for translucent tiles (as a rain radar's are) and on a
// screen of two pixels a point.
TEST(MKTileOverlayRenderer, NeighbouringTilesMeetWithoutASeam)
{
    // A square tile of one colour, opaque or not.
    auto tile = [](const Ref<UIColor>& color, bool opaque) {
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(256, 256), opaque, 1);
        color->setFill();
        UIRectFill(CGRectMake(0, 0, 256, 256));
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        return UIImagePNGRepresentation(image);
    };
    struct Case {
        const char* name;
        CGFloat world; // points the world is drawn across: level 1, two tiles a side
        CGFloat screenScale;
        bool opaque;
    };
    // The shared edge lies at world * screenScale / 2 device pixels: 451 gives 225.5, 452.6 gives
    // 226.3, and 450.75 at two pixels a point gives 450.75.
    const Case cases[] = {
        { "an edge on half a pixel", 451, 1, true },
        { "an edge on a third of a pixel", 452.6, 1, true },
        { "translucent tiles", 451, 1, false },
        { "two pixels a point", 450.75, 2, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto overlay = MKTileOverlay::initWithURLTemplate("https://tiles.example/{z}/{x}/{y}.png");
        auto renderer = MKTileOverlayRenderer::initWithTileOverlay(overlay);
        auto blue = UIColor::colorWithRedGreenBlueAlpha(0, 0, 1, c.opaque ? 1 : 0.5f);
        for (int32_t x : { 0, 1 })
            for (int32_t y : { 0, 1 })
                renderer->setTileData({ x, y, 1, 1 }, tile(blue, c.opaque));

        // Rounded up so that the whole world fits: 450.75 needs 451 points.
        const CGFloat side = std::ceil(c.world);
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(side, side), true, c.screenScale);
        // White beneath the tiles makes both faults visible: a gap lets it through and looks
        // lighter, while translucent tiles that overlap cover it twice and look darker.
        UIColor::whiteColor()->setFill();
        UIRectFill(CGRectMake(0, 0, side, side));
        ASSERT_TRUE(renderer->drawMapRectIntoTileContext(
            MKMapRectWorld, c.world / kMKMapWorldSide, UIGraphicsGetCurrentContext()));
        auto image = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();

        // The pixels on and beside the edges, across and down the middle of the world, against a
        // pixel well inside a tile.
        const int pixels = static_cast<int>(std::floor(c.world * c.screenScale));
        const int edge = static_cast<int>(std::floor(c.world * c.screenScale / 2));
        // A quarter of the way in is about the middle of the upper left tile, far from any edge.
        // Taking the reference from the picture spares working out the blended colour of
        // translucent tiles.
        const auto inside = rgbAt(image, pixels / 4, pixels / 4);
        EXPECT_EQ(inside[2], 255);
        int seams = 0;
        std::string first;
        auto check = [&](int x, int y) {
            auto seen = rgbAt(image, x, y);
            // The count goes up only for a differing pixel, and the text is built just for the
            // first, which keeps a failure message short.
            if (seen != inside && seams++ == 0)
                first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(seen[0]) + " "
                    + std::to_string(seen[1]) + " " + std::to_string(seen[2]);
        };
        // Samples every seventh position along the edges and five pixels across them, 223 to 227
        // for an edge at 225. Swapping the coordinates covers the vertical edge and then the
        // horizontal one.
        for (int along = 2; along < pixels - 2; along += 7)
            for (int across = edge - 2; across <= edge + 2; ++across) {
                check(across, along);
                check(along, across);
            }
        EXPECT_EQ(seams, 0) << "pixels along the edges unlike the tiles' " << inside[0] << " " << inside[1] << " "
                            << inside[2] << ", the first " << first;
    }
}

TEST(MKTileOverlay, LoadingWithoutALoaderFailsCleanly)
{
    auto overlay = MKTileOverlay::initWithURLTemplate("https://tiles.example/{z}/{x}/{y}.png");
    Ref<NSError> error;
    int calls = 0;
    overlay->loadTileAtPath({ 0, 0, 0, 1 }, [&](const Value& data, const Ref<NSError>& e) {
        ++calls;
        error = e;
        EXPECT_TRUE(data.isNil());
    });
    // Nothing is drained before this check, so the failure has to be reported before
    // loadTileAtPath returns.
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), -1002);

    // The process default loader serves overlays without their own.
    MKTileOverlay::setDefaultTileLoader(
        [](const std::string& url, MKTileOverlay::LoadResult result) { result(Value(url), nullptr); });
    // The loader answers with the URL itself, so the data shows what was asked for. The overlay
    // was made before this default was set, so the default must be looked up when a tile is
    // loaded.
    Value got;
    overlay->loadTileAtPath({ 1, 2, 3, 1 }, [&](const Value& data, const Ref<NSError>&) { got = data; });
    MKTileOverlay::setDefaultTileLoader(nullptr);
    EXPECT_EQ(got.string(), "https://tiles.example/3/1/2.png");
}
