/*
 * Turns JSON rings of longitude and latitude into polygons in map points, with bounds and extents
 * that let drawing pass over what lies far from a rect. The coarse and the detailed set are each
 * loaded on first request and kept until setDataDirectory drops them. The two sets, their flags
 * and the directory are shared by the whole process under one lock. Sets are handed out as shared
 * pointers, so one that is being drawn outlives a change of directory.
 */
#include "mapkit/LandOutlines.h"

#include "foundation/NSBundle.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

namespace {

std::mutex s_lock;
std::string s_directory;
// Kept apart from the pointers so that a failed load, which leaves nullptr, also counts as done
// and the file is not tried again at every draw.
bool s_coarseLoaded = false, s_detailedLoaded = false;
std::shared_ptr<const LandOutlines> s_coarse, s_detailed;

// Reads s_directory without locking: callers already hold s_lock, which cannot be taken twice by
// one thread.
std::string pathFor(const std::string& name)
{
    if (!s_directory.empty())
        return s_directory + "/" + name + ".json";
    return NSBundle::mainBundle()->pathForResource(name, "json", "data").value_or("");
}

} // namespace

LandOutlines::Extent LandOutlines::extentOf(std::span<const MKMapPoint> points)
{
    const auto alongX = std::ranges::minmax(points, {}, &MKMapPoint::x);
    const auto alongY = std::ranges::minmax(points, {}, &MKMapPoint::y);
    return { alongX.min.x, alongX.max.x, alongY.min.y, alongY.max.y };
}

std::vector<LandOutlines::Extent> LandOutlines::chunksOf(const std::vector<MKMapPoint>& ring)
{
    std::vector<Extent> chunks;
    // Rounded up to count a shorter last run: 70 points give (70 + 31) / 32 = 3 chunks, of 32, 32
    // and 6 points.
    chunks.reserve((ring.size() + kChunkPoints - 1) / kChunkPoints);
    for (size_t first = 0; first < ring.size(); first += kChunkPoints)
        chunks.push_back(extentOf(std::span(ring).subspan(first, std::min(kChunkPoints, ring.size() - first))));
    return chunks;
}

std::shared_ptr<const LandOutlines> LandOutlines::loadFromFile(const std::string& path)
{
    std::ifstream file(path);
    if (!file)
        return nullptr;
    // With exceptions turned off, malformed text gives a discarded value, which the check below
    // turns into nullptr.
    auto json = nlohmann::json::parse(file, nullptr, false);
    if (json.is_discarded() || !json.is_object() || !json.contains("polygons") || !json["polygons"].is_array())
        return nullptr;
    auto outlines = std::make_shared<LandOutlines>();
    for (auto& polygonJson : json["polygons"]) {
        if (!polygonJson.is_array())
            continue;
        // A union with the null rect gives the other rect, so the first point alone sets the
        // bounds.
        Polygon polygon { MKMapRectNull, {}, {}, {} };
        for (auto& ringJson : polygonJson) {
            if (!ringJson.is_array())
                continue;
            std::vector<MKMapPoint> ring;
            std::optional<double> previousLongitude;
            for (auto& pair : ringJson) {
                if (!pair.is_array() || pair.size() < 2 || !pair[0].is_number() || !pair[1].is_number())
                    continue;
                double longitude = pair[0].get<double>();
                double latitude = pair[1].get<double>();
                if (!std::isfinite(longitude) || !std::isfinite(latitude))
                    continue;
                // A ring that crosses the 180th meridian (or runs along it, written as -180 on
                // its east side) is kept continuous: each point is taken in whichever world lies
                // nearest the point before it. Otherwise the edge back across the map would draw
                // a sliver of land around the whole world. The drawing repeats rings that reach
                // into the neighbouring world.
                if (previousLongitude) {
                    // After 179, a point at -179 is 358 degrees away and becomes 181, so its x
                    // lies past kMKMapWorldSide.
                    while (longitude - *previousLongitude > 180)
                        longitude -= 360;
                    while (*previousLongitude - longitude > 180)
                        longitude += 360;
                } else if (longitude >= 180.0) {
                    longitude = 180.0; // the world's east edge, not its west one
                }
                previousLongitude = longitude;
                MKMapPoint p { (longitude + 180.0) / 360.0 * kMKMapWorldSide,
                    MKMapPointForCoordinate({ latitude, 0 }).y };
                ring.push_back(p);
                polygon.bounds = MKMapRectUnion(polygon.bounds, MKMapRectMake(p.x, p.y, 0, 0));
            }
            // Fewer than three points enclose no area. The extents are taken before the move
            // empties the ring, and the three lists grow together so that one index serves them
            // all.
            if (ring.size() >= 3) {
                polygon.ringExtents.push_back(extentOf(ring));
                polygon.ringChunks.push_back(chunksOf(ring));
                polygon.rings.push_back(std::move(ring));
            }
        }
        if (!polygon.rings.empty())
            outlines->m_polygons.push_back(std::move(polygon));
    }
    return outlines;
}

std::shared_ptr<const LandOutlines> LandOutlines::coarse()
{
    // Held during the load too, so a second thread waits for the set instead of reading the file
    // again.
    std::lock_guard guard(s_lock);
    if (!s_coarseLoaded) {
        s_coarse = loadFromFile(pathFor("land-110m"));
        s_coarseLoaded = true;
    }
    return s_coarse;
}

std::shared_ptr<const LandOutlines> LandOutlines::detailed()
{
    std::lock_guard guard(s_lock);
    if (!s_detailedLoaded) {
        s_detailed = loadFromFile(pathFor("land-50m"));
        s_detailedLoaded = true;
    }
    return s_detailed;
}

void LandOutlines::setDataDirectory(const std::string& directory)
{
    std::lock_guard guard(s_lock);
    s_directory = directory;
    s_coarseLoaded = s_detailedLoaded = false;
    s_coarse = s_detailed = nullptr;
}
