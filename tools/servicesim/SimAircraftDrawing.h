#pragma once

#include "servicesim/SimPictures.h"

#include <cairo.h>

// The aircraft of the simulated services' pictures, drawn with Cairo (a private header of the
// pictures' files). Any thread.
namespace SimPictures::Drawing {

// How a drawing is posed: facing left or right, and for an airliner whether its wheels are down.
struct DrawingStyle {
    bool mirrored = false; // facing left
    bool gearDown = false;
};

// Draws the aircraft of the look's shape in the livery, in the aircraft's frame: length 1 from
// the tail (x 0) to the nose (x 1), the centre line at y 0, y down, seen from the side and a
// little above.
void drawAircraft(cairo_t* cr, const Livery& livery, const AircraftLook& look, const DrawingStyle& style);

} // namespace SimPictures::Drawing
