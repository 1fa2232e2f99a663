#include "app/categories/NSString+DiskDataCacheMD5.h"
#include "app/core/DiskDataCache.h"
#include "app/core/KESTChartObject.h"
#include "app/overlays/KESTAppleMapsTileOverlay.h"
#include "app/tests/AppTestSupport.h"
#include "foundation/NSError.h"
#include "foundation/NSFileManager.h"
#include "graphics/CGContext.h"
#include "graphics/UIGraphics.h"
#include "graphics/UIImage.h"
#include "net/NSURL.h"
#include "net/NSURLError.h"
#include "testing/ByteSweep.h"
#include "testing/Drain.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct CacheScope {
    AppTestScope app;
    CacheScope() { DiskDataCache::resetSharedCacheForTesting(); }
    ~CacheScope()
    {
        drainAll();
        DiskDataCache::resetSharedCacheForTesting();
    }
};

Value bytes(const std::string& text)
{
    return Value::data(text.data(), text.size());
}

// The bytes of a PNG tile of one colour (0 to 255 for its red), as a tile server sends them.
std::string tileImage(int red)
{
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(4, 4), true, 1);
    CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), CGFloat(red) / 255, 0.5f, 0.25f, 1);
    CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(0, 0, 4, 4));
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    Value png = UIImagePNGRepresentation(image);
    return std::string(png.bytes().begin(), png.bytes().end());
}

TEST(DiskDataCache, NamesFilesByTheLowerCaseMD5OfTheKey)
{
    struct Case {
        std::string text;
        std::string digest;
    };
    const std::vector<Case> cases = {
        { "", "d41d8cd98f00b204e9800998ecf8427e" },
        { "abc", "900150983cd24fb0d6963f7d28e17f72" },
        { "http://charts.test/A/1/0/0.png", NSString_DiskDataCacheMD5::ec_MD5("http://charts.test/A/1/0/0.png") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NSString_DiskDataCacheMD5::ec_MD5(c.text), c.digest);
        EXPECT_EQ(NSString_DiskDataCacheMD5::ec_MD5(c.text).size(), 32u);
    }
    CacheScope scope;
    std::string directory = DiskDataCache::cacheDirectory();
    EXPECT_NE(directory.find("/DiskDataCache"), std::string::npos);
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(directory));
    EXPECT_EQ(DiskDataCache::pathForKey("abc"), directory + "/900150983cd24fb0d6963f7d28e17f72");
    // Keys that differ only in case have files of their own.
    EXPECT_NE(DiskDataCache::pathForKey("ABC"), DiskDataCache::pathForKey("abc"));
}

TEST(DiskDataCache, ServesMemoryThenDiskAndEmptiesOnlyTheDisk)
{
    CacheScope scope;
    auto cache = DiskDataCache::sharedCache();
    EXPECT_TRUE(cache->dataForKey(std::nullopt).isNil());
    cache->setDataForKey(Value(), "k");
    cache->setDataForKey(bytes("x"), std::nullopt);
    drainAll();
    EXPECT_TRUE(cache->dataForKey("k").isNil());

    cache->setDataForKey(bytes("tile"), "k");
    drainAll();
    std::string path = DiskDataCache::pathForKey("k");
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(path));

    // A fresh memory level (a relaunch) finds the file and does not copy it back into memory.
    DiskDataCache::resetSharedCacheForTesting();
    auto relaunched = DiskDataCache::sharedCache();
    EXPECT_EQ(relaunched->dataForKey("k"), bytes("tile"));
    EXPECT_TRUE(relaunched->objectForKey(Value("k")).isNil());

    // Emptying removes the files; memory entries stay until evicted.
    relaunched->setDataForKey(bytes("second"), "m");
    drainAll();
    relaunched->emptyCache();
    drainAll();
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(path));
    EXPECT_TRUE(relaunched->dataForKey("k").isNil());
    EXPECT_EQ(relaunched->dataForKey("m"), bytes("second"));
    relaunched->simulateMemoryPressure();
    EXPECT_TRUE(relaunched->dataForKey("m").isNil());

    // Removal takes both levels.
    relaunched->setDataForKey(bytes("third"), "r");
    drainAll();
    relaunched->removeDataForKey("r");
    drainAll();
    EXPECT_TRUE(relaunched->dataForKey("r").isNil());
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(DiskDataCache::pathForKey("r")));
}

// A tile loader that answers from a table and counts what it was asked for.
struct FakeTileServer {
    std::map<std::string, std::string> tiles;
    std::map<std::string, int> requests;
    MKTileOverlay::TileLoader loader()
    {
        return [this](const std::string& url, MKTileOverlay::LoadResult result) {
            ++requests[url];
            auto tile = tiles.find(url);
            if (tile == tiles.end())
                result(Value(), NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorBadServerResponse));
            else
                result(bytes(tile->second), nullptr);
        };
    }
};

Ref<KESTChartObject> chartAt(const std::string& url)
{
    Value record
        = Value::dictionary({ { Value("product_url"), Value(url) }, { Value("product_description"), Value(url) } });
    return KESTChartObject::initWithChartUrl(record, MKMapRectWorld, { 0, 0 });
}

// One chart over a fake tile server whose tile (0, 1, 1, 1) is `answer`, and its loading.
struct OneTile {
    FakeTileServer server;
    const std::string url = "http://a.test/1/0/1.png";
    Ref<KESTChartObject> chart = chartAt("http://a.test/");

    explicit OneTile(const std::string& answer)
    {
        server.tiles[url] = answer;
        chart->overlay()->setTileLoader(server.loader());
    }

    // What the overlay answers, once the cache's queues are drained.
    Value load()
    {
        Value answer;
        chart->overlay()->loadTileAtPath(
            { 0, 1, 1, 1 }, [&](const Value& data, const Ref<NSError>&) { answer = data; });
        drainAll();
        return answer;
    }
};

TEST(KESTAppleMapsTileOverlay, LoadsEachTileOnceAndRetriesFailures)
{
    CacheScope scope;
    FakeTileServer server;
    const std::string aTile = tileImage(10), bTile = tileImage(200);
    server.tiles["http://a.test/1/0/1.png"] = aTile;
    server.tiles["http://b.test/1/0/1.png"] = bTile;
    auto chartA = chartAt("http://a.test/"), chartB = chartAt("http://b.test/"), chartA2 = chartAt("http://a.test/");
    for (const auto& chart : { chartA, chartB, chartA2 })
        chart->overlay()->setTileLoader(server.loader());

    auto load = [](const Ref<KESTChartObject>& chart, MKTileOverlayPath path) {
        std::pair<Value, Ref<NSError>> answer { Value(), nullptr };
        int calls = 0;
        chart->overlay()->loadTileAtPath(path, [&](const Value& data, const Ref<NSError>& error) {
            ++calls;
            answer = { data, error };
        });
        drainAll();
        EXPECT_EQ(calls, 1);
        return answer;
    };

    MKTileOverlayPath path { 0, 1, 1, 1 };
    EXPECT_EQ(load(chartA, path).first, bytes(aTile));
    EXPECT_EQ(load(chartA, path).first, bytes(aTile));
    // The same URL in another chart shares the entry; another prefix does not.
    EXPECT_EQ(load(chartA2, path).first, bytes(aTile));
    EXPECT_EQ(load(chartB, path).first, bytes(bTile));
    EXPECT_EQ(server.requests["http://a.test/1/0/1.png"], 1);
    EXPECT_EQ(server.requests["http://b.test/1/0/1.png"], 1);

    // A hit from memory needs no file: remove it and the tile is still served.
    NSFileManager::defaultManager()->removeItemAtPath(DiskDataCache::pathForKey("http://a.test/1/0/1.png"), nullptr);
    EXPECT_EQ(load(chartA, path).first, bytes(aTile));
    // After a relaunch the file answers, without the network.
    DiskDataCache::resetSharedCacheForTesting();
    EXPECT_EQ(load(chartB, path).first, bytes(bTile));
    EXPECT_EQ(server.requests["http://b.test/1/0/1.png"], 1);

    // A failed tile is passed on, not stored, and asked for again next time.
    MKTileOverlayPath missing { 1, 1, 1, 1 };
    auto failed = load(chartA, missing);
    EXPECT_TRUE(failed.second);
    EXPECT_TRUE(failed.first.isNil());
    load(chartA, missing);
    EXPECT_EQ(server.requests["http://a.test/1/1/1.png"], 2);
    EXPECT_FALSE(
        NSFileManager::defaultManager()->fileExistsAtPath(DiskDataCache::pathForKey("http://a.test/1/1/1.png")));
}

// Only an image is kept: an answer that is not one (an empty body, a captive portal's page sent
// with status 200, a cut image) is passed on but not stored, so the tile is asked for again;
// an entry already stored that does not decode (written by an older version, or damaged) is
// dropped from both levels and the tile fetched again.
TEST(KESTAppleMapsTileOverlay, KeepsOnlyTilesThatDecodeAsImages)
{
    const std::string good = tileImage(120);
    struct Case {
        const char* name;
        std::string answer;
    };
    const Case cases[] = {
        { "empty body", "" },
        { "captive portal page", "<html><head><title>Sign in to the hotel network</title></head></html>" },
        { "text", "A-tile" },
        { "image cut short", good.substr(0, good.size() / 2) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CacheScope scope;
        OneTile tile(c.answer);
        auto& server = tile.server;
        const std::string& url = tile.url;
        auto load = [&] { return tile.load(); };

        // The answer reaches the map unchanged, but is not stored: the next load asks again.
        EXPECT_EQ(load(), bytes(c.answer));
        EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(DiskDataCache::pathForKey(url)));
        load();
        EXPECT_EQ(server.requests[url], 2);

        // The same bytes found in the cache (memory or file) are dropped and the tile fetched.
        server.tiles[url] = good;
        DiskDataCache::sharedCache()->setDataForKey(bytes(c.answer), url);
        drainAll();
        EXPECT_EQ(load(), bytes(good));
        EXPECT_EQ(server.requests[url], 3);
        EXPECT_EQ(load(), bytes(good));
        EXPECT_EQ(server.requests[url], 3);
        DiskDataCache::resetSharedCacheForTesting();
        EXPECT_EQ(load(), bytes(good));
        EXPECT_EQ(server.requests[url], 3);
    }
}

// Every byte of a stored entry's file changed in turn, and the file cut at every length: after
// a relaunch the cache never answers with other bytes than those stored. A damaged file is a
// miss, and it is removed so that the entry is stored afresh.
TEST(DiskDataCache, ADamagedOrCutFileIsNeverServed)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    CacheScope scope;
    const std::string key = "http://a.test/1/0/1.png";
    const Value tile = bytes(tileImage(70));
    DiskDataCache::sharedCache()->setDataForKey(tile, key);
    drainAll();
    const std::string path = DiskDataCache::pathForKey(key);
    const auto stored = ByteSweep::fileBytes(path);
    ASSERT_FALSE(stored.empty());
    size_t cases = 0, served = 0, kept = 0;
    std::string firstServed, firstKept;
    ByteSweep::forEach(stored, ByteSweep::sampled(7, "VX_KIT_SWEEP"), [&](const ByteSweep::Damage& damage) {
        ++cases;
        ByteSweep::writeFileBytes(path, damage.bytes);
        DiskDataCache::resetSharedCacheForTesting();
        Value answer = DiskDataCache::sharedCache()->dataForKey(key);
        drainAll();
        if (!answer.isNil() && answer != tile && served++ == 0)
            firstServed = damage.label;
        if (answer.isNil() && NSFileManager::defaultManager()->fileExistsAtPath(path) && kept++ == 0)
            firstKept = damage.label;
    });
    EXPECT_EQ(served, 0u) << served << " of " << cases << " damages of a " << stored.size()
                          << "-byte tile file were served, the first " << firstServed;
    EXPECT_EQ(kept, 0u) << kept << " of " << cases << " damaged files were left in place, the first " << firstKept;
}

// A tile whose file is damaged or cut is not shown: the overlay fetches it again, passes on the
// server's bytes and stores them afresh, so the next relaunch is answered from the file again.
TEST(KESTAppleMapsTileOverlay, ADamagedTileFileIsFetchedAgain)
{
    ByteSweep::InMemoryTemporaryDirectory memory;
    CacheScope scope;
    const std::string good = tileImage(90);
    OneTile tile(good);
    auto& server = tile.server;
    const std::string& url = tile.url;
    auto load = [&] { return tile.load(); };
    ASSERT_EQ(load(), bytes(good));
    const std::string path = DiskDataCache::pathForKey(url);
    const auto stored = ByteSweep::fileBytes(path);
    ASSERT_FALSE(stored.empty());
    size_t cases = 0, shown = 0, notFetched = 0, notStored = 0;
    std::string firstShown, firstNotFetched, firstNotStored;
    ByteSweep::forEach(stored, ByteSweep::sampled(7, "VX_KIT_SWEEP"), [&](const ByteSweep::Damage& damage) {
        ++cases;
        ByteSweep::writeFileBytes(path, damage.bytes);
        DiskDataCache::resetSharedCacheForTesting();
        int before = server.requests[url];
        if (load() != bytes(good) && shown++ == 0)
            firstShown = damage.label;
        if (server.requests[url] != before + 1 && notFetched++ == 0)
            firstNotFetched = damage.label;
        // Stored afresh: a relaunch is answered from the file, without the network.
        DiskDataCache::resetSharedCacheForTesting();
        before = server.requests[url];
        if ((load() != bytes(good) || server.requests[url] != before) && notStored++ == 0)
            firstNotStored = damage.label;
    });
    EXPECT_EQ(shown, 0u) << shown << " of " << cases << " damages of a " << stored.size()
                         << "-byte tile file were shown, the first " << firstShown;
    EXPECT_EQ(notFetched, 0u) << notFetched << " of " << cases << " damaged tiles were not fetched again, the first "
                              << firstNotFetched;
    EXPECT_EQ(notStored, 0u) << notStored << " of " << cases
                             << " tiles fetched again were not answered from their file after a relaunch, the first "
                             << firstNotStored;
}

} // namespace
