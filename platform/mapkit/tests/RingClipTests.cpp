#include "mapkit/RingClip.h"

#include "mapkit/LandOutlines.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Clips `ring` to each rect with its chunks and without, and expects the same points to the bit.
// Counts the clips that shortened the ring, so that a sweep can show it tried the shortening.
class ClipComparison {
public:
    void compare(const std::vector<MKMapPoint>& ring, const std::vector<MKMapRect>& rects)
    {
        const auto extent = LandOutlines::extentOf(ring);
        const auto chunks = LandOutlines::chunksOf(ring);
        for (size_t i = 0; i < rects.size(); ++i) {
            RingClip::clip(ring, extent, rects[i], m_plain);
            m_chunked.shortened.clear();
            RingClip::clip(ring, extent, chunks, rects[i], m_chunked);
            m_shortened += !m_chunked.shortened.empty();
            ++m_clips;
            const auto& want = m_plain.out;
            const auto& got = m_chunked.out;
            if (got.size() != want.size()
                || std::memcmp(got.data(), want.data(), want.size() * sizeof(MKMapPoint)) != 0) {
                size_t at = 0;
                while (
                    at < std::min(got.size(), want.size()) && std::memcmp(&got[at], &want[at], sizeof(MKMapPoint)) == 0)
                    ++at;
                ADD_FAILURE() << "ring of " << ring.size() << " points, rect " << i << " {" << rects[i].origin.x << ", "
                              << rects[i].origin.y << ", " << rects[i].size.width << ", " << rects[i].size.height
                              << "}: " << got.size() << " points with the chunks, " << want.size()
                              << " without, first apart at point " << at;
                ++m_failures;
            }
        }
    }
    size_t clips() const { return m_clips; }
    size_t shortened() const { return m_shortened; }
    size_t failures() const { return m_failures; }

private:
    RingClip::Buffers m_plain, m_chunked;
    size_t m_clips = 0, m_shortened = 0, m_failures = 0;
};

// The rects a sweep clips a ring to: thin bands across it, east-west and north-south, some only
// part of its width; small squares about some of its points; squares with an edge or a corner on
// a point; the whole ring; and a rect beside it.
std::vector<MKMapRect> sweepRects(const std::vector<MKMapPoint>& ring)
{
    const auto e = LandOutlines::extentOf(ring);
    const double w = std::max(e.maxX - e.minX, 1.0), h = std::max(e.maxY - e.minY, 1.0);
    std::vector<MKMapRect> rects;
    for (double f : { 0.05, 0.3, 0.5, 0.7, 0.95 }) {
        rects.push_back(MKMapRectMake(e.minX - w / 10, e.minY + f * h, w * 1.2, h / 200));
        rects.push_back(MKMapRectMake(e.minX + f * w, e.minY - h / 10, w / 200, h * 1.2));
        rects.push_back(MKMapRectMake(e.minX + 0.4 * w, e.minY + f * h, w / 5, h / 50));
    }
    const size_t step = std::max<size_t>(1, ring.size() / 12);
    for (size_t i = 0; i < ring.size(); i += step) {
        const MKMapPoint p = ring[i];
        rects.push_back(MKMapRectMake(p.x - w / 100, p.y - h / 100, w / 50, h / 50));
        rects.push_back(MKMapRectMake(p.x, p.y, w / 20, h / 20));
        rects.push_back(MKMapRectMake(p.x - w / 20, p.y - h / 20, w / 20, h / 20));
        rects.push_back(MKMapRectMake(p.x, e.minY - 1, w / 30, h + 2));
    }
    rects.push_back(MKMapRectMake(e.minX - 1, e.minY - 1, w + 2, h + 2));
    rects.push_back(MKMapRectMake(e.maxX + 10, e.minY, w, h));
    return rects;
}

// A ring that wanders in small steps, now and then leaping across its box, so that its runs go in
// and out of a rect across every edge.
std::vector<MKMapPoint> wanderingRing(size_t points, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> step(-20, 20), anywhere(0, 1000), pick(0, 1);
    std::vector<MKMapPoint> ring;
    MKMapPoint at { 500, 500 };
    for (size_t i = 0; i < points; ++i) {
        if (pick(random) < 0.02)
            at = { anywhere(random), anywhere(random) };
        else
            at = { std::clamp(at.x + step(random), 0.0, 1000.0), std::clamp(at.y + step(random), 0.0, 1000.0) };
        ring.push_back(at);
    }
    return ring;
}

} // namespace

// Clipped with the extents of its runs, a ring comes out as it does clipped point by point, to the
// bit: rings of the bundle's outlines and wandering rings of any length against bands, small
// squares, rects with an edge on a point, the whole ring and a rect beside it.
TEST(RingClip, WithTheRunsExtentsEveryPointIsTheSameAsWithout)
{
    ClipComparison comparison;
    struct Wandering {
        size_t points;
        uint32_t seed;
    };
    const Wandering wandering[]
        = { { 3, 1 }, { 31, 2 }, { 32, 3 }, { 33, 4 }, { 64, 5 }, { 1000, 6 }, { 2048, 7 }, { 2049, 8 }, { 5000, 9 } };
    for (const auto& w : wandering) {
        SCOPED_TRACE("a wandering ring of " + std::to_string(w.points) + " points, seed " + std::to_string(w.seed));
        const auto ring = wanderingRing(w.points, w.seed);
        comparison.compare(ring, sweepRects(ring));
    }
    for (const auto& [name, outlines] :
        { std::pair { "coarse", LandOutlines::coarse() }, std::pair { "detailed", LandOutlines::detailed() } }) {
        SCOPED_TRACE(std::string("the bundle's ") + name + " outlines");
        ASSERT_TRUE(outlines) << "the bundle's outlines did not load";
        for (const auto& polygon : outlines->polygons())
            for (const auto& ring : polygon.rings)
                if (ring.size() > LandOutlines::kChunkPoints && comparison.failures() < 10)
                    comparison.compare(ring, sweepRects(ring));
    }
    // Most rects see a small part of a long ring: the sweep tried the shortening.
    EXPECT_GT(comparison.shortened(), comparison.clips() / 2)
        << comparison.shortened() << " of " << comparison.clips() << " clips shortened the ring";
}
