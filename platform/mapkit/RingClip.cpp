#include "mapkit/RingClip.h"

#include <algorithm>
#include <utility>

namespace RingClip {

namespace {

// The rect's edges, and which of them the ring reaches beyond: the clip passes over those alone,
// in this order (west, east, north, south).
struct Edges {
    double minX, maxX, minY, maxY;
    bool west, east, north, south;
    bool missed; // the ring's extent lies beyond an edge: nothing of it is left

    Edges(const LandOutlines::Extent& extent, MKMapRect rect)
        : minX(MKMapRectGetMinX(rect))
        , maxX(MKMapRectGetMaxX(rect))
        , minY(MKMapRectGetMinY(rect))
        , maxY(MKMapRectGetMaxY(rect))
        , west(extent.minX < minX)
        , east(extent.maxX > maxX)
        , north(extent.minY < minY)
        , south(extent.maxY > maxY)
        , missed(extent.maxX < minX || extent.minX > maxX || extent.maxY < minY || extent.minY > maxY)
    {
    }
    bool any() const { return west || east || north || south; }
};

// The passes of the clip, one an edge, over `points` (the ring, or the ring shortened), into
// buffers.out. Each point inside the edge is kept, and where the ring crosses the edge the
// crossing is added. Each pass reads one buffer and writes the other (`points` is only read).
void passes(const std::vector<MKMapPoint>& points, const Edges& edges, Buffers& buffers)
{
    auto& out = buffers.out;
    auto& scratch = buffers.scratch;
    const std::vector<MKMapPoint>* current = &points;
    auto pass = [&](const auto& inside, const auto& crossing) {
        std::vector<MKMapPoint>& next = current == &out ? scratch : out;
        next.clear();
        const auto& from = *current;
        const size_t count = from.size();
        bool aIn = inside(from[0]);
        for (size_t i = 0; i < count; ++i) {
            MKMapPoint a = from[i], b = from[i + 1 < count ? i + 1 : 0];
            bool bIn = inside(b);
            if (aIn)
                next.push_back(a);
            if (aIn != bIn)
                next.push_back(crossing(a, b));
            aIn = bIn;
        }
        current = &next;
    };
    auto atX = [](MKMapPoint a, MKMapPoint b, double x) {
        double t = (x - a.x) / (b.x - a.x);
        return MKMapPoint { a.x + t * (b.x - a.x), a.y + t * (b.y - a.y) };
    };
    auto atY = [](MKMapPoint a, MKMapPoint b, double y) {
        double t = (y - a.y) / (b.y - a.y);
        return MKMapPoint { a.x + t * (b.x - a.x), a.y + t * (b.y - a.y) };
    };
    const double minX = edges.minX, maxX = edges.maxX, minY = edges.minY, maxY = edges.maxY;
    if (edges.west)
        pass([&](MKMapPoint p) { return p.x >= minX; }, [&](MKMapPoint a, MKMapPoint b) { return atX(a, b, minX); });
    if (edges.east && !current->empty())
        pass([&](MKMapPoint p) { return p.x <= maxX; }, [&](MKMapPoint a, MKMapPoint b) { return atX(a, b, maxX); });
    if (edges.north && !current->empty())
        pass([&](MKMapPoint p) { return p.y >= minY; }, [&](MKMapPoint a, MKMapPoint b) { return atY(a, b, minY); });
    if (edges.south && !current->empty())
        pass([&](MKMapPoint p) { return p.y <= maxY; }, [&](MKMapPoint a, MKMapPoint b) { return atY(a, b, maxY); });
    if (current == &points)
        out = points;
    else if (current == &scratch)
        std::swap(out, scratch);
}

// The edge (1 to 4, in the passes' order) that drops the whole of a run of points with extent
// `run`, every point of the run lying beyond it and inside each edge passed over before it; 0
// where there is none. Such a run adds nothing to what the passes leave but the crossings into it
// and out of it: each pass before that edge keeps its points as they are, and that pass meets
// them one after another outside, where it neither keeps a point nor adds a crossing until the
// ring comes back in. So its first and last points alone, taken in its place, make the passes
// add the same crossings, and leave the same points, to the bit.
int droppingEdge(const LandOutlines::Extent& run, const Edges& edges)
{
    if (edges.west) {
        if (run.maxX < edges.minX)
            return 1;
        if (!(run.minX >= edges.minX))
            return 0;
    }
    if (edges.east) {
        if (run.minX > edges.maxX)
            return 2;
        if (!(run.maxX <= edges.maxX))
            return 0;
    }
    if (edges.north) {
        if (run.maxY < edges.minY)
            return 3;
        if (!(run.minY >= edges.minY))
            return 0;
    }
    if (edges.south && run.minY > edges.maxY)
        return 4;
    return 0;
}

} // namespace

void clip(const std::vector<MKMapPoint>& ring, const LandOutlines::Extent& extent, MKMapRect rect, Buffers& buffers)
{
    buffers.out.clear();
    const Edges edges(extent, rect);
    if (ring.empty() || edges.missed)
        return;
    passes(ring, edges, buffers);
}

void clip(const std::vector<MKMapPoint>& ring, const LandOutlines::Extent& extent,
    const std::vector<LandOutlines::Extent>& chunks, MKMapRect rect, Buffers& buffers)
{
    buffers.out.clear();
    const Edges edges(extent, rect);
    if (ring.empty() || edges.missed)
        return;
    constexpr size_t kChunk = LandOutlines::kChunkPoints;
    if (!edges.any() || chunks.size() != (ring.size() + kChunk - 1) / kChunk
        || std::none_of(chunks.begin(), chunks.end(),
            [&](const LandOutlines::Extent& chunk) { return droppingEdge(chunk, edges) != 0; })) {
        passes(ring, edges, buffers);
        return;
    }
    // Neighbouring chunks that one edge drops make one run, handed on as its ends.
    auto& shortened = buffers.shortened;
    shortened.clear();
    int runEdge = 0;
    size_t runFirst = 0, runLast = 0;
    auto endRun = [&] {
        if (!runEdge)
            return;
        shortened.push_back(ring[runFirst]);
        if (runLast != runFirst)
            shortened.push_back(ring[runLast]);
        runEdge = 0;
    };
    for (size_t c = 0; c < chunks.size(); ++c) {
        const size_t first = c * kChunk, last = std::min(ring.size(), first + kChunk) - 1;
        const int edge = droppingEdge(chunks[c], edges);
        if (edge && edge == runEdge) {
            runLast = last;
            continue;
        }
        endRun();
        if (edge) {
            runEdge = edge;
            runFirst = first;
            runLast = last;
            continue;
        }
        shortened.insert(shortened.end(), ring.begin() + static_cast<std::ptrdiff_t>(first),
            ring.begin() + static_cast<std::ptrdiff_t>(last + 1));
    }
    endRun();
    passes(shortened, edges, buffers);
}

} // namespace RingClip
