#include "app/overlays/KESTAppleMapsTileOverlay.h"

#include "app/core/DiskDataCache.h"
#include "app/core/KESTChartObject.h"
#include "foundation/NSString.h"
#include "graphics/UIImage.h"
#include "net/NSURL.h"

VX_REGISTER_CLASS(KESTAppleMapsTileOverlay);

Ref<KESTAppleMapsTileOverlay> KESTAppleMapsTileOverlay::initWithChartObject(const Ref<KESTChartObject>& chart)
{
    std::optional<std::string> urlTemplate;
    if (chart) {
        auto url = chart->url();
        if (url)
            urlTemplate = *url + "{z}/{x}/{y}.png";
    }
    auto overlay = make<KESTAppleMapsTileOverlay>(urlTemplate);
    overlay->m_chart = chart;
    if (chart) {
        overlay->m_boundingMapRect = chart->bounds();
        overlay->m_coordinate = chart->coordinate();
    }
    return overlay;
}

namespace {

// Whether the bytes decode as an image. A tile server (or a captive portal in its place) may answer
// 200 with an empty body or a page of HTML; such an answer is not a tile.
bool isTileImage(const Value& data)
{
    return data.isData() && !data.bytes().empty() && UIImage::imageWithData(data);
}

} // namespace

void KESTAppleMapsTileOverlay::loadTileAtPath(const MKTileOverlayPath& path, LoadResult result)
{
    auto url = NSURL::URLWithString(URLForTilePath(path));
    auto cache = DiskDataCache::sharedCache();
    Value cached = cache->dataForURL(url);
    if (!cached.isNil()) {
        if (isTileImage(cached)) {
            if (result)
                result(cached, nullptr);
            return;
        }
        // A stored entry that is not an image (kept by an older version, or damaged on disk) is
        // dropped from both levels and the tile fetched again.
        cache->removeDataForURL(url);
    }
    MKTileOverlay::loadTileAtPath(path, [result, url, cache](const Value& data, const Ref<NSError>& error) {
        if (result)
            result(data, error);
        // A failed load, or an answer that is not an image, is not kept, so the tile is asked for
        // again next time.
        if (!error && isTileImage(data))
            cache->setDataForURL(data, url);
    });
}
