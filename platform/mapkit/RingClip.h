#pragma once

#include "mapkit/LandOutlines.h"
#include "mapkit/MKGeometry.h"

#include <vector>

// Clips a closed ring of the land to a rect (Sutherland-Hodgman), so that drawing never sees
// coordinates far outside the rect it draws, which the rasteriser cannot represent at deep zoom.
// Any thread.
namespace RingClip {

// Working room, kept by the caller across rings so that a frame of many bands allocates once.
struct Buffers {
    std::vector<MKMapPoint> out; // the clipped ring
    std::vector<MKMapPoint> scratch;
    std::vector<MKMapPoint> shortened;
};

// The ring clipped to `rect`, into buffers.out. `extent` is the ring's. A ring whose extent lies
// beyond an edge of the rect comes out empty, and an edge with the whole ring on its inner side is
// passed over: clipping against it would keep every point (the points clipping adds stay within
// the ring's extent), so a ring inside the rect comes out as it is.
void clip(const std::vector<MKMapPoint>& ring, const LandOutlines::Extent& extent, MKMapRect rect, Buffers& buffers);

// The same points, to the bit, found faster where the rect sees a small part of a long ring (a
// band of a tilted map): `chunks` holds the extents of the ring's runs of
// LandOutlines::kChunkPoints points. A run the clip would drop whole, with nothing of it in the
// ring it leaves, is handed to the clip as its first and last points alone (see clip's .cpp).
void clip(const std::vector<MKMapPoint>& ring, const LandOutlines::Extent& extent,
    const std::vector<LandOutlines::Extent>& chunks, MKMapRect rect, Buffers& buffers);

} // namespace RingClip
