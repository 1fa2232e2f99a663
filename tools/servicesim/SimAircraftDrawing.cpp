#include "servicesim/SimAircraftDrawing.h"

#include "servicesim/SimDrawing.h"

#include <algorithm>
#include <cmath>

namespace SimPictures::Drawing {

namespace {

// The fuselage outline in the airliner's frame: length 1 from the tail (x 0) to the nose (x 1),
// the centre line at y 0, y down, 0.1 across.
void fuselagePath(cairo_t* cr)
{
    cairo_move_to(cr, 0.0, -0.032);
    cairo_line_to(cr, 0.03, -0.048);
    cairo_line_to(cr, 0.86, -0.050);
    cairo_curve_to(cr, 0.93, -0.050, 0.985, -0.030, 1.0, 0.004);
    cairo_curve_to(cr, 1.0, 0.030, 0.96, 0.050, 0.90, 0.050);
    cairo_line_to(cr, 0.26, 0.050);
    cairo_curve_to(cr, 0.16, 0.050, 0.06, 0.012, 0.0, -0.016);
    cairo_close_path(cr);
}

// An engine nacelle from `rear` to `front` around the centre line `y`, `radius` at the intake.
void drawEngine(cairo_t* cr, double rear, double front, double y, double radius, Colour colour)
{
    cairo_move_to(cr, front, y - radius);
    cairo_curve_to(cr, front - (front - rear) * 0.5, y - radius * 1.08, rear + (front - rear) * 0.25, y - radius * 0.9,
        rear, y - radius * 0.55);
    cairo_line_to(cr, rear - radius * 0.5, y);
    cairo_line_to(cr, rear, y + radius * 0.55);
    cairo_curve_to(cr, rear + (front - rear) * 0.25, y + radius * 0.9, front - (front - rear) * 0.5, y + radius * 1.08,
        front, y + radius);
    cairo_close_path(cr);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, y - radius, 0, y + radius);
    cairo_pattern_add_color_stop_rgb(shade, 0, colour.r, colour.g, colour.b);
    Colour dark = scaled(colour, 0.62);
    cairo_pattern_add_color_stop_rgb(shade, 1, dark.r, dark.g, dark.b);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
    // The intake: a lip and the dark fan behind it.
    ellipse(cr, front, y, radius * 0.32, radius);
    setColour(cr, scaled(colour, 1.1));
    cairo_fill(cr);
    ellipse(cr, front - radius * 0.04, y, radius * 0.24, radius * 0.78);
    setColour(cr, { 0.13, 0.14, 0.16 });
    cairo_fill(cr);
}

void drawWheel(cairo_t* cr, double x, double y, double radius)
{
    cairo_arc(cr, x, y, radius, 0, 2 * M_PI);
    setColour(cr, { 0.12, 0.12, 0.13 });
    cairo_fill(cr);
    cairo_arc(cr, x, y, radius * 0.45, 0, 2 * M_PI);
    setColour(cr, { 0.55, 0.56, 0.58 });
    cairo_fill(cr);
}

void drawGearLeg(cairo_t* cr, double x, double top, double bottom)
{
    cairo_set_line_width(cr, 0.008);
    setColour(cr, { 0.42, 0.43, 0.46 });
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x, bottom);
    cairo_stroke(cr);
}

// Draws the airliner in its frame (see fuselagePath), seen from the side and a little above:
// the far wing and stabiliser show above the fuselage, the near ones below it.
void drawAirliner(cairo_t* cr, const Livery& livery, const AircraftLook& look, const DrawingStyle& style)
{
    Colour primary = colourOf(livery.primary), accent = colourOf(livery.accent), body = colourOf(livery.body);
    Colour wing = mix(body, { 0.72, 0.74, 0.78 }, 0.45);
    uint32_t pattern = hashOf(look.airlineCode.empty() ? look.registration : look.airlineCode, 3) % 2;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    // Far side: wing, engine and stabiliser, in shade.
    setColour(cr, scaled(wing, 0.78));
    polygon(cr, { { 0.56, -0.035 }, { 0.415, -0.12 }, { 0.38, -0.122 }, { 0.43, -0.035 } });
    cairo_fill(cr);
    if (look.engines >= 4)
        drawEngine(cr, 0.405, 0.475, -0.095, 0.014, scaled(wing, 0.8));
    drawEngine(cr, 0.455, 0.53, -0.062, 0.017, scaled(wing, 0.8));
    setColour(cr, scaled(wing, 0.78));
    polygon(cr, { { 0.17, -0.035 }, { 0.085, -0.085 }, { 0.06, -0.086 }, { 0.085, -0.035 } });
    cairo_fill(cr);

    // The fin in the airline's colour, its tip in the accent and the code on it.
    auto fin = [cr] { polygon(cr, { { 0.215, -0.046 }, { 0.088, -0.252 }, { 0.036, -0.252 }, { 0.004, -0.034 } }); };
    fin();
    setColour(cr, primary);
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip(cr);
    setColour(cr, accent);
    polygon(cr, { { 0.0, -0.232 }, { 0.2, -0.226 }, { 0.2, -0.3 }, { 0.0, -0.3 } });
    cairo_fill(cr);
    cairo_restore(cr);
    setColour(cr, { 1, 1, 1 });
    centredText(cr, look.airlineCode, 0.084, -0.152, 0.034, 0.098, style.mirrored);

    // Fuselage: shaded like a cylinder lit from above.
    fuselagePath(cr);
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, -0.05, 0, 0.05);
    Colour top = scaled(body, 1.0), side = scaled(body, 0.93), bottom = scaled(body, 0.66);
    cairo_pattern_add_color_stop_rgb(shade, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(shade, 0.55, side.r, side.g, side.b);
    cairo_pattern_add_color_stop_rgb(shade, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    cairo_save(cr);
    cairo_clip(cr);
    Colour registrationColour = { 0.2, 0.22, 0.26 };
    if (pattern == 0) {
        // A belly in the airline's colour under an accent line.
        verticalGradient(cr, 0.02, 0.05, primary, scaled(primary, 0.7));
        cairo_rectangle(cr, -0.1, 0.022, 1.2, 0.1);
        cairo_fill(cr);
        setColour(cr, accent);
        cairo_rectangle(cr, -0.1, 0.014, 1.2, 0.006);
        cairo_fill(cr);
    } else {
        // A cheat line along the windows that sweeps up over the tail.
        setColour(cr, primary);
        cairo_move_to(cr, 1.1, 0.006);
        cairo_line_to(cr, 0.34, 0.006);
        cairo_curve_to(cr, 0.27, 0.006, 0.24, -0.06, 0.2, -0.07);
        cairo_line_to(cr, -0.1, -0.07);
        cairo_line_to(cr, -0.1, 0.1);
        cairo_line_to(cr, 0.3, 0.1);
        cairo_curve_to(cr, 0.3, 0.03, 0.32, 0.02, 0.36, 0.02);
        cairo_line_to(cr, 1.1, 0.02);
        cairo_close_path(cr);
        cairo_fill(cr);
        setColour(cr, accent);
        cairo_rectangle(cr, 0.36, 0.022, 0.8, 0.005);
        cairo_fill(cr);
        registrationColour = { 1, 1, 1 };
    }
    cairo_restore(cr);
    fuselagePath(cr);
    cairo_set_line_width(cr, 0.0025);
    setColour(cr, scaled(body, 0.55), 0.6);
    cairo_stroke(cr);

    // Windows, doors, the cockpit, the airline's code and the registration.
    setColour(cr, { 0.16, 0.2, 0.27 });
    for (double x = 0.245; x < 0.855; x += 0.0155) {
        roundedRectangle(cr, x, -0.021, 0.0068, 0.011, 0.0025);
        cairo_fill(cr);
    }
    cairo_set_line_width(cr, 0.0018);
    setColour(cr, scaled(body, 0.6));
    for (double x : { 0.213, 0.868 }) {
        roundedRectangle(cr, x, -0.038, 0.018, 0.056, 0.004);
        cairo_stroke(cr);
    }
    setColour(cr, { 0.1, 0.12, 0.16 });
    polygon(cr, { { 0.915, -0.031 }, { 0.951, -0.033 }, { 0.97, -0.02 }, { 0.919, -0.019 } });
    cairo_fill(cr);
    setColour(cr, primary);
    centredText(cr, look.airlineCode, 0.6, -0.036, 0.016, 0.2, style.mirrored);
    setColour(cr, registrationColour);
    centredText(cr, look.registration, 0.135, -0.016, 0.011, 0.1, style.mirrored);

    // Near stabiliser.
    verticalGradient(cr, 0.0, 0.06, wing, scaled(wing, 0.8));
    polygon(cr, { { 0.175, 0.004 }, { 0.08, 0.062 }, { 0.05, 0.063 }, { 0.078, 0.004 } });
    cairo_fill(cr);

    // Near wing with its flap line and winglet.
    verticalGradient(cr, 0.03, 0.18, wing, scaled(wing, 0.82));
    polygon(cr, { { 0.575, 0.028 }, { 0.35, 0.176 }, { 0.31, 0.179 }, { 0.4, 0.04 } });
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.0022);
    setColour(cr, scaled(wing, 0.62));
    cairo_move_to(cr, 0.425, 0.044);
    cairo_line_to(cr, 0.33, 0.172);
    cairo_stroke(cr);
    setColour(cr, primary);
    polygon(cr, { { 0.352, 0.177 }, { 0.312, 0.18 }, { 0.296, 0.138 }, { 0.312, 0.14 } });
    cairo_fill(cr);

    // Landing gear: the nose leg, and the near main leg between the wing root and the engine.
    if (style.gearDown) {
        drawGearLeg(cr, 0.885, 0.04, 0.1);
        drawWheel(cr, 0.885, 0.104, 0.014);
        drawGearLeg(cr, 0.405, 0.045, 0.118);
        drawWheel(cr, 0.39, 0.124, 0.017);
        drawWheel(cr, 0.422, 0.124, 0.017);
    }

    // Near engines hanging under the wing.
    if (look.engines >= 4)
        drawEngine(cr, 0.365, 0.46, 0.135, 0.022, wing);
    drawEngine(cr, 0.455, 0.575, 0.085, 0.027, wing);
}

// Draws a single-engine light aircraft in the same frame as the airliner: a propeller in the
// nose, a cabin with side windows, a straight low wing and fixed wheels.
void drawLightAircraft(cairo_t* cr, const Livery& livery, const AircraftLook& look, const DrawingStyle& style)
{
    Colour primary = colourOf(livery.primary), accent = colourOf(livery.accent), body = colourOf(livery.body);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);

    // Far stabiliser, then the fin.
    setColour(cr, scaled(body, 0.72));
    polygon(cr, { { 0.13, -0.03 }, { 0.05, -0.08 }, { 0.02, -0.08 }, { 0.03, -0.03 } });
    cairo_fill(cr);
    polygon(cr, { { 0.17, -0.04 }, { 0.07, -0.2 }, { 0.015, -0.2 }, { 0.0, -0.03 } });
    setColour(cr, primary);
    cairo_fill(cr);
    setColour(cr, { 1, 1, 1 });
    centredText(cr, look.airlineCode, 0.07, -0.13, 0.03, 0.08, style.mirrored);

    auto fuselage = [cr] {
        cairo_move_to(cr, 0.0, -0.035);
        cairo_line_to(cr, 0.44, -0.058);
        cairo_curve_to(cr, 0.48, -0.09, 0.52, -0.104, 0.58, -0.106);
        cairo_line_to(cr, 0.68, -0.106);
        cairo_curve_to(cr, 0.73, -0.1, 0.77, -0.072, 0.8, -0.06);
        cairo_line_to(cr, 0.93, -0.05);
        cairo_curve_to(cr, 0.962, -0.047, 0.972, -0.022, 0.972, 0.0);
        cairo_curve_to(cr, 0.972, 0.03, 0.95, 0.046, 0.9, 0.052);
        cairo_line_to(cr, 0.55, 0.06);
        cairo_curve_to(cr, 0.3, 0.052, 0.1, 0.022, 0.0, 0.004);
        cairo_close_path(cr);
    };
    fuselage();
    cairo_pattern_t* shade = cairo_pattern_create_linear(0, -0.1, 0, 0.06);
    Colour top = body, bottom = scaled(body, 0.68);
    cairo_pattern_add_color_stop_rgb(shade, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(shade, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    cairo_save(cr);
    cairo_clip(cr);
    setColour(cr, primary);
    cairo_rectangle(cr, -0.1, 0.006, 1.2, 0.018);
    cairo_fill(cr);
    setColour(cr, accent);
    cairo_rectangle(cr, -0.1, 0.026, 1.2, 0.006);
    cairo_fill(cr);
    cairo_restore(cr);
    fuselage();
    cairo_set_line_width(cr, 0.0025);
    setColour(cr, scaled(body, 0.55), 0.6);
    cairo_stroke(cr);

    // Cabin windows and the registration along the rear fuselage.
    setColour(cr, { 0.16, 0.2, 0.27 });
    polygon(cr, { { 0.515, -0.088 }, { 0.6, -0.097 }, { 0.6, -0.06 }, { 0.5, -0.058 } });
    cairo_fill(cr);
    polygon(cr, { { 0.62, -0.097 }, { 0.69, -0.097 }, { 0.765, -0.064 }, { 0.62, -0.06 } });
    cairo_fill(cr);
    setColour(cr, { 0.2, 0.22, 0.26 });
    centredText(cr, look.registration, 0.27, -0.02, 0.026, 0.3, style.mirrored);

    // The nose: spinner and the blur of the turning propeller.
    setColour(cr, primary);
    cairo_move_to(cr, 0.968, -0.022);
    cairo_curve_to(cr, 0.99, -0.02, 1.0, -0.006, 1.003, 0.0);
    cairo_curve_to(cr, 1.0, 0.006, 0.99, 0.02, 0.968, 0.022);
    cairo_close_path(cr);
    cairo_fill(cr);
    ellipse(cr, 0.985, 0.0, 0.012, 0.15);
    setColour(cr, { 0.3, 0.32, 0.35 }, 0.28);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.01);
    setColour(cr, { 0.18, 0.18, 0.2 }, 0.7);
    cairo_move_to(cr, 0.983, -0.13);
    cairo_line_to(cr, 0.987, 0.13);
    cairo_stroke(cr);

    // Near stabiliser, the wheels and the wing with its coloured tip.
    setColour(cr, scaled(body, 0.85));
    polygon(cr, { { 0.13, 0.005 }, { 0.04, 0.055 }, { 0.01, 0.055 }, { 0.02, 0.008 } });
    cairo_fill(cr);
    Colour wing = mix(body, { 0.75, 0.77, 0.8 }, 0.3);
    verticalGradient(cr, 0.04, 0.16, wing, scaled(wing, 0.82));
    polygon(cr, { { 0.665, 0.045 }, { 0.61, 0.15 }, { 0.47, 0.156 }, { 0.52, 0.052 } });
    cairo_fill(cr);
    setColour(cr, primary);
    polygon(cr, { { 0.618, 0.135 }, { 0.61, 0.15 }, { 0.47, 0.156 }, { 0.478, 0.14 } });
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.003);
    setColour(cr, scaled(wing, 0.65));
    cairo_move_to(cr, 0.55, 0.052);
    cairo_line_to(cr, 0.505, 0.14);
    cairo_stroke(cr);
    drawGearLeg(cr, 0.9, 0.045, 0.105);
    drawWheel(cr, 0.9, 0.112, 0.02);
    drawGearLeg(cr, 0.57, 0.09, 0.165);
    drawWheel(cr, 0.57, 0.172, 0.024);
}

// Draws a light helicopter in the same frame: a glazed cabin, a tail boom with its rotor, the
// blur of the main rotor above and a pair of skids.
void drawHelicopter(cairo_t* cr, const Livery& livery, const AircraftLook& look, const DrawingStyle& style)
{
    Colour primary = colourOf(livery.primary), accent = colourOf(livery.accent), body = colourOf(livery.body);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

    // Skids on the far side, then the tail boom, fin and tail rotor.
    cairo_set_line_width(cr, 0.012);
    setColour(cr, { 0.32, 0.33, 0.36 });
    cairo_move_to(cr, 0.44, 0.15);
    cairo_line_to(cr, 0.86, 0.15);
    cairo_curve_to(cr, 0.9, 0.15, 0.92, 0.14, 0.93, 0.125);
    cairo_stroke(cr);
    verticalGradient(cr, -0.06, 0.03, body, scaled(body, 0.7));
    polygon(cr, { { 0.5, -0.07 }, { 0.5, 0.03 }, { 0.06, -0.01 }, { 0.06, -0.035 } });
    cairo_fill(cr);
    setColour(cr, primary);
    polygon(cr, { { 0.13, -0.03 }, { 0.04, -0.16 }, { 0.0, -0.16 }, { 0.02, 0.03 }, { 0.08, 0.03 } });
    cairo_fill(cr);
    setColour(cr, accent);
    polygon(cr, { { 0.22, -0.028 }, { 0.17, -0.028 }, { 0.15, 0.035 }, { 0.2, 0.035 } });
    cairo_fill(cr);
    cairo_arc(cr, 0.03, -0.05, 0.07, 0, 2 * M_PI);
    setColour(cr, { 0.3, 0.32, 0.35 }, 0.25);
    cairo_fill(cr);

    // The cabin, its lower half in the operator's colour, and the glazing.
    auto cabin = [cr] {
        cairo_move_to(cr, 0.42, -0.1);
        cairo_curve_to(cr, 0.7, -0.17, 0.96, -0.12, 1.0, -0.01);
        cairo_curve_to(cr, 1.01, 0.07, 0.9, 0.11, 0.66, 0.11);
        cairo_curve_to(cr, 0.5, 0.11, 0.4, 0.07, 0.4, 0.0);
        cairo_close_path(cr);
    };
    cabin();
    verticalGradient(cr, -0.15, 0.11, body, scaled(body, 0.7));
    cairo_fill_preserve(cr);
    cairo_save(cr);
    cairo_clip(cr);
    setColour(cr, primary);
    cairo_rectangle(cr, 0.3, 0.025, 0.8, 0.1);
    cairo_fill(cr);
    setColour(cr, scaled(primary, 0.7));
    cairo_rectangle(cr, 0.3, 0.09, 0.8, 0.03);
    cairo_fill(cr);
    setColour(cr, { 0.14, 0.2, 0.3 });
    cairo_move_to(cr, 0.74, -0.135);
    cairo_curve_to(cr, 0.9, -0.12, 1.0, -0.06, 1.02, 0.02);
    cairo_line_to(cr, 0.8, 0.02);
    cairo_close_path(cr);
    cairo_fill(cr);
    polygon(cr, { { 0.56, -0.125 }, { 0.71, -0.135 }, { 0.77, 0.015 }, { 0.58, 0.015 } });
    cairo_fill(cr);
    cairo_restore(cr);
    setColour(cr, { 1, 1, 1 }, 0.25);
    polygon(cr, { { 0.8, -0.11 }, { 0.86, -0.11 }, { 0.82, -0.02 }, { 0.79, -0.02 } });
    cairo_fill(cr);
    setColour(cr, { 0.2, 0.22, 0.26 });
    centredText(cr, look.registration, 0.3, -0.05, 0.022, 0.2, style.mirrored);
    setColour(cr, { 1, 1, 1 });
    centredText(cr, look.airlineCode, 0.68, 0.065, 0.028, 0.2, style.mirrored);

    // Engine fairing, mast and the main rotor's blur.
    verticalGradient(cr, -0.2, -0.12, body, scaled(body, 0.8));
    polygon(cr, { { 0.46, -0.11 }, { 0.52, -0.16 }, { 0.72, -0.165 }, { 0.78, -0.14 }, { 0.76, -0.12 } });
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.018);
    setColour(cr, { 0.3, 0.31, 0.34 });
    cairo_move_to(cr, 0.62, -0.16);
    cairo_line_to(cr, 0.62, -0.205);
    cairo_stroke(cr);
    ellipse(cr, 0.62, -0.21, 0.46, 0.028);
    setColour(cr, { 0.3, 0.32, 0.35 }, 0.22);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.008);
    setColour(cr, { 0.15, 0.15, 0.17 }, 0.8);
    cairo_move_to(cr, 0.2, -0.2);
    cairo_line_to(cr, 1.04, -0.22);
    cairo_stroke(cr);

    // Near skid and its legs.
    cairo_set_line_width(cr, 0.014);
    setColour(cr, { 0.38, 0.39, 0.42 });
    cairo_move_to(cr, 0.52, 0.1);
    cairo_line_to(cr, 0.5, 0.175);
    cairo_move_to(cr, 0.8, 0.1);
    cairo_line_to(cr, 0.82, 0.175);
    cairo_move_to(cr, 0.4, 0.175);
    cairo_line_to(cr, 0.88, 0.175);
    cairo_curve_to(cr, 0.92, 0.175, 0.945, 0.16, 0.955, 0.14);
    cairo_stroke(cr);
}

} // namespace

void drawAircraft(cairo_t* cr, const Livery& livery, const AircraftLook& look, const DrawingStyle& style)
{
    switch (look.shape) {
    case AircraftShape::LightAircraft:
        drawLightAircraft(cr, livery, look, style);
        return;
    case AircraftShape::Helicopter:
        drawHelicopter(cr, livery, look, style);
        return;
    case AircraftShape::Airliner:
        break;
    }
    drawAirliner(cr, livery, look, style);
}

} // namespace SimPictures::Drawing
