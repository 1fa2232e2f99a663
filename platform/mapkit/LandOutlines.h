#pragma once

#include "mapkit/MKGeometry.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

// Land polygons in map points, read from a JSON file {"polygons": [[ring, ...], ...]} where each
// ring is a list of [longitude, latitude] pairs and the first ring of a polygon is its outline
// (the others are lakes). The bundle holds a coarse and a detailed set ("data/land-110m.json",
// "data/land-50m.json"). Immutable once loaded; any thread.
class LandOutlines {
public:
    // The least and greatest coordinates of a ring's points, kept with it so that drawing,
    // which clips every ring it meets to each rect it draws, need not walk the ring to find them.
    struct Extent {
        double minX, maxX, minY, maxY;
    };
    struct Polygon {
        MKMapRect bounds;
        std::vector<std::vector<MKMapPoint>> rings;
        std::vector<Extent> ringExtents; // one per ring, in the same order
        // Per ring, the extents of its runs of kChunkPoints points (the last run may be shorter),
        // so that clipping a long ring to a small rect can pass over the runs far from it.
        std::vector<std::vector<Extent>> ringChunks;
    };
    static constexpr size_t kChunkPoints = 32;
    // The least and greatest coordinates of `points`, which holds at least one.
    static Extent extentOf(std::span<const MKMapPoint> points);
    // The extents of the ring's runs of kChunkPoints points, as ringChunks holds them.
    static std::vector<Extent> chunksOf(const std::vector<MKMapPoint>& ring);

    // Nullptr when the file is missing or not in the format above.
    static std::shared_ptr<const LandOutlines> loadFromFile(const std::string& path);
    // The bundle's sets, loaded once (nullptr when absent).
    static std::shared_ptr<const LandOutlines> coarse();
    static std::shared_ptr<const LandOutlines> detailed();
    // Reads both sets from another directory (tests, hosts); "" goes back to the bundle's.
    static void setDataDirectory(const std::string& directory);

    const std::vector<Polygon>& polygons() const { return m_polygons; }

private:
    std::vector<Polygon> m_polygons;
};
