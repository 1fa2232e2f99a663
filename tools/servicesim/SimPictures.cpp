/*
 * Draws aircraft pictures with cairo: a photo of an aircraft over a landscape, and a plain side
 * view. Hashes of the arguments take the place of chance: liveryFor turns a code into colours, and
 * aircraftPhoto seeds one Dice from the photo's identifier and hands it to drawScene before
 * placing the aircraft itself. The scene and the aircraft's placing share that one sequence, so an
 * added, removed or moved dice call changes what is drawn after it. Both pictures end in
 * drawAircraft, which is given coordinates scaled to the aircraft's length.
 */
#include "servicesim/SimPictures.h"

#include "servicesim/SimAircraftDrawing.h"
#include "servicesim/SimDrawing.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdlib>

namespace SimPictures {

using namespace Drawing;

namespace {

// ----- The photo's scene -----

enum class Light { Day, Golden, Dusk, Overcast };

// One light's palette. sceneColours fills it by position, so the order of the fields must match
// its lists.
struct SceneColours {
    Colour skyTop, skyMiddle, skyHorizon;
    Colour cloud;
    double cloudAlpha;
    Colour hills, fieldsNear, fieldsFar;
    Colour tint; // cast over the aircraft
    double tintAlpha;
};

SceneColours sceneColours(Light light)
{
    switch (light) {
    case Light::Day:
        return { { 0.13, 0.36, 0.74 }, { 0.34, 0.58, 0.88 }, { 0.72, 0.84, 0.95 }, { 1, 1, 1 }, 0.9,
            { 0.47, 0.58, 0.66 }, { 0.27, 0.43, 0.19 }, { 0.42, 0.56, 0.36 }, { 1, 1, 1 }, 0 };
    case Light::Golden:
        return { { 0.2, 0.3, 0.56 }, { 0.62, 0.58, 0.62 }, { 0.99, 0.78, 0.5 }, { 1, 0.9, 0.78 }, 0.85,
            { 0.55, 0.46, 0.5 }, { 0.36, 0.36, 0.18 }, { 0.6, 0.52, 0.36 }, { 1, 0.72, 0.4 }, 0.14 };
    case Light::Dusk:
        return { { 0.07, 0.08, 0.24 }, { 0.42, 0.26, 0.45 }, { 0.96, 0.5, 0.32 }, { 0.95, 0.62, 0.6 }, 0.55,
            { 0.24, 0.18, 0.3 }, { 0.1, 0.1, 0.13 }, { 0.22, 0.18, 0.24 }, { 0.55, 0.3, 0.45 }, 0.15 };
    case Light::Overcast:
        break;
    }
    return { { 0.46, 0.52, 0.6 }, { 0.62, 0.67, 0.73 }, { 0.8, 0.83, 0.86 }, { 0.93, 0.94, 0.96 }, 0.8,
        { 0.52, 0.57, 0.6 }, { 0.3, 0.38, 0.28 }, { 0.46, 0.52, 0.45 }, { 0.6, 0.64, 0.7 }, 0.1 };
}

void drawCloud(cairo_t* cr, Dice& dice, double x, double y, double width, Colour colour, double alpha)
{
    int puffs = 5 + dice.below(4);
    for (int i = 0; i < puffs; ++i) {
        double px = x + dice.between(-0.5, 0.5) * width;
        double py = y + dice.between(-0.12, 0.08) * width;
        // The last factor shrinks puffs towards the ends of the cloud: half a width off centre it
        // is 0.5.
        double radius = width * dice.between(0.14, 0.3) * (1 - std::fabs(px - x) / width);
        // The gradient's focus sits above the puff's centre (y grows downwards), which puts the
        // dense part on top; the last stop is fully transparent, so puffs blend without an edge.
        cairo_pattern_t* puff = cairo_pattern_create_radial(px, py - radius * 0.3, 0, px, py, radius);
        cairo_pattern_add_color_stop_rgba(puff, 0, colour.r, colour.g, colour.b, alpha);
        cairo_pattern_add_color_stop_rgba(puff, 0.6, colour.r, colour.g, colour.b, alpha * 0.75);
        cairo_pattern_add_color_stop_rgba(puff, 1, colour.r, colour.g, colour.b, 0);
        cairo_set_source(cr, puff);
        cairo_arc(cr, px, py, radius, 0, 2 * M_PI);
        cairo_fill(cr);
        // cairo_set_source holds its own reference, so the pattern can be released here.
        cairo_pattern_destroy(puff);
    }
}

// Paints from back to front, each layer over the one before: sky, glow, clouds, hills, fields,
// haze. The horizon must lie strictly between 0 and the height, since the code divides by both
// horizon and height - horizon.
void drawScene(cairo_t* cr, Dice& dice, Light light, double width, double height, double horizon)
{
    SceneColours colours = sceneColours(light);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, horizon);
    cairo_pattern_add_color_stop_rgb(sky, 0, colours.skyTop.r, colours.skyTop.g, colours.skyTop.b);
    cairo_pattern_add_color_stop_rgb(sky, 0.6, colours.skyMiddle.r, colours.skyMiddle.g, colours.skyMiddle.b);
    cairo_pattern_add_color_stop_rgb(sky, 1, colours.skyHorizon.r, colours.skyHorizon.g, colours.skyHorizon.b);
    cairo_rectangle(cr, 0, 0, width, horizon);
    cairo_set_source(cr, sky);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);

    // The sun low over the horizon in the morning and evening light.
    if (light == Light::Golden || light == Light::Dusk) {
        double sunX = width * dice.between(0.1, 0.9);
        double sunY = horizon - height * (light == Light::Golden ? 0.1 : 0.01);
        cairo_pattern_t* glow = cairo_pattern_create_radial(sunX, sunY, 0, sunX, sunY, height * 0.45);
        cairo_pattern_add_color_stop_rgba(glow, 0, 1, 0.95, 0.8, light == Light::Golden ? 0.85 : 0.6);
        cairo_pattern_add_color_stop_rgba(glow, 0.12, 1, 0.85, 0.55, 0.5);
        cairo_pattern_add_color_stop_rgba(glow, 1, 1, 0.7, 0.4, 0);
        cairo_set_source(cr, glow);
        cairo_rectangle(cr, 0, 0, width, horizon);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
        if (light == Light::Golden) {
            cairo_arc(cr, sunX, sunY, height * 0.035, 0, 2 * M_PI);
            setColour(cr, { 1, 0.97, 0.88 });
            cairo_fill(cr);
        }
    }

    int clouds = (light == Light::Overcast ? 9 : 3) + dice.below(4);
    for (int i = 0; i < clouds; ++i) {
        double y = horizon * dice.between(0.08, 0.85);
        // Clouds near the horizon are farther away, so smaller and flatter.
        double depth = y / horizon;
        // Halfway down to the horizon depth is 0.5: the width factor is 0.95 and the vertical
        // scale below is 0.6.
        double cloudWidth = width * dice.between(0.12, 0.3) * (1.3 - 0.7 * depth);
        cairo_save(cr);
        // Moving the origin to the cloud first makes the scale flatten it about its own height
        // instead of shifting it up the picture.
        cairo_translate(cr, 0, y);
        cairo_scale(cr, 1, 0.75 - 0.3 * depth);
        drawCloud(cr, dice, width * dice.between(-0.05, 1.05), 0, cloudWidth, colours.cloud,
            colours.cloudAlpha * (0.6 + 0.4 * dice.unit()));
        cairo_restore(cr);
    }

    // Distant hills, then fields in strips that widen towards the viewer.
    setColour(cr, colours.hills);
    cairo_move_to(cr, 0, horizon + 2);
    double phase = dice.between(0, 2 * M_PI), wave = dice.between(2.5, 5.5);
    for (double x = 0; x <= width + 8; x += 8) {
        double rise = std::sin(x / width * wave + phase) * 0.5 + std::sin(x / width * wave * 2.7 + phase * 1.7) * 0.3;
        // rise stays within -0.8 and 0.8, so the crest lies 0.012 to 0.041 of the height above the
        // horizon and never dips under it.
        cairo_line_to(cr, x, horizon - height * 0.012 - height * 0.018 * (rise + 0.8));
    }
    cairo_line_to(cr, width, horizon + 2);
    cairo_close_path(cr);
    cairo_fill(cr);
    verticalGradient(cr, horizon, height, colours.fieldsFar, colours.fieldsNear);
    cairo_rectangle(cr, 0, horizon, width, height - horizon);
    cairo_fill(cr);
    double y = horizon;
    // Strips start at 4% of the ground and grow by 1.45 each time, so seven of them cover it; the
    // last runs past the bottom edge.
    double strip = (height - horizon) * 0.04;
    while (y < height) {
        double next = y + strip;
        double shade = dice.between(-0.05, 0.05);
        Colour field
            = scaled(mix(colours.fieldsFar, colours.fieldsNear, (y - horizon) / (height - horizon)), 1 + shade);
        // Each strip is cut into fields of a few shades by slanting hedges.
        double x = -dice.between(0, width * 0.2);
        while (x < width) {
            double fieldWidth = width * dice.between(0.08, 0.3) * (0.5 + (y - horizon) / (height - horizon));
            // Zero in the middle and growing to the sides, so hedges lean outwards from the centre
            // line as they come nearer.
            double slant = (x - width / 2) * (next - y) / (height - horizon) * 1.5;
            setColour(cr, scaled(field, 1 + dice.between(-0.08, 0.08)));
            polygon(cr, { { x, y }, { x + fieldWidth, y }, { x + fieldWidth + slant, next }, { x + slant, next } });
            cairo_fill(cr);
            x += fieldWidth;
        }
        setColour(cr, scaled(colours.fieldsNear, 0.6), 0.5);
        cairo_rectangle(cr, 0, next - 1, width, std::max(1.0, strip * 0.08));
        cairo_fill(cr);
        y = next;
        strip *= 1.45;
    }
    // Haze along the horizon.
    cairo_pattern_t* haze = cairo_pattern_create_linear(0, horizon - height * 0.06, 0, horizon + height * 0.06);
    Colour h = colours.skyHorizon;
    cairo_pattern_add_color_stop_rgba(haze, 0, h.r, h.g, h.b, 0);
    cairo_pattern_add_color_stop_rgba(haze, 0.5, h.r, h.g, h.b, 0.55);
    cairo_pattern_add_color_stop_rgba(haze, 1, h.r, h.g, h.b, 0);
    cairo_set_source(cr, haze);
    cairo_rectangle(cr, 0, horizon - height * 0.06, width, height * 0.12);
    cairo_fill(cr);
    cairo_pattern_destroy(haze);
}

} // namespace

Livery liveryFor(const std::string& airlineCode)
{
    // The choices are cut out of one hash: hue from the whole value, the rest from it shifted by
    // 9, 14, 19 and 23 bits, so codes with the same hue can still differ in the others.
    uint32_t hash = hashOf(airlineCode);
    double hue = hash % 360;
    Colour primary = fromHsv(hue, 0.62 + (hash >> 9) % 32 / 100.0, 0.42 + (hash >> 14) % 34 / 100.0);
    // Dark enough that white letters stand out on it.
    while (luminance(primary) > 0.36)
        primary = scaled(primary, 0.9);
    static const double kAccentTurns[] = { 180, 150, 40, 210, 320 };
    Colour accent = fromHsv(hue + kAccentTurns[(hash >> 19) % 5], 0.78, 0.96);
    Colour body = (hash >> 23) % 6 == 0 ? Colour { 0.88, 0.9, 0.93 } : Colour { 0.97, 0.97, 0.98 };
    return { rgbaOf(primary), rgbaOf(accent), rgbaOf(body) };
}

SimImages::Bitmap aircraftPhoto(const std::string& photoId, const AircraftLook& look, int width, int height)
{
    Canvas canvas(width, height);
    cairo_t* cr = canvas.cr();
    Dice dice(static_cast<uint64_t>(hashOf(photoId)) << 32 | hashOf(photoId, 1));
    // A gallery's photos are "<registration>-<n>": the light turns with n, so neighbours differ.
    size_t dash = photoId.rfind('-');
    // For "G-ABCD-3" the hash below covers "G-ABCD" and the index is 3, so photos 3 and 4 get
    // neighbouring lights and four in a row show all four. Without a dash the whole identifier is
    // hashed and the index is 0.
    int index = dash == std::string::npos ? 0 : std::atoi(photoId.c_str() + dash + 1);
    auto light = static_cast<Light>((hashOf(photoId.substr(0, dash)) + static_cast<uint32_t>(index)) % 4);

    double horizon = height * dice.between(0.68, 0.86);
    drawScene(cr, dice, light, width, height, horizon);

    // The aircraft stays near the middle, so a square crop of the photo still shows most of it.
    double length = width * dice.between(0.5, 0.72) * (look.shape == AircraftShape::Helicopter ? 0.8 : 1);
    double pitch = dice.between(-3, 9) * M_PI / 180;
    DrawingStyle style { dice.below(2) == 0, dice.below(3) == 0 };
    double left = length * 0.52 + width * 0.03, right = width - left;
    double top = length * 0.26 + height * 0.05, bottom = height - length * 0.2 - height * 0.05;
    // std::clamp needs its lower bound to be no greater than the upper; folding both onto the
    // middle keeps that true for an aircraft too long for the margins.
    double x = std::clamp(
        width * (0.5 + dice.between(-0.08, 0.08)), std::min(left, width / 2.0), std::max(right, width / 2.0));
    double y = top + std::max(0.0, bottom - top) * dice.unit();

    // The aircraft is drawn in a group of its own so that the ATOP tint below colours only its
    // pixels and not the landscape already painted.
    cairo_push_group(cr);
    cairo_translate(cr, x, y);
    // Flipping outside the rotation mirrors the tilt as well, so a climbing aircraft climbs
    // whichever way it faces.
    if (style.mirrored)
        cairo_scale(cr, -1, 1);
    cairo_rotate(cr, -pitch);
    cairo_scale(cr, length, length);
    cairo_translate(cr, -0.5, 0);
    drawAircraft(cr, liveryFor(look.airlineCode.empty() ? look.registration : look.airlineCode), look, style);
    cairo_identity_matrix(cr);
    // The light of the hour falls on the aircraft too.
    SceneColours colours = sceneColours(light);
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    setColour(cr, colours.tint, colours.tintAlpha);
    cairo_paint(cr);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
    return canvas.bitmap();
}

SimImages::Bitmap aircraftSideView(const AircraftLook& look, int width, int height)
{
    Canvas canvas(width, height);
    cairo_t* cr = canvas.cr();
    // The drawing is taken to be 0.44 lengths tall: in 400 x 100 the height decides, giving
    // min(376, 218) = 218.
    double length = std::min(width * 0.94, height * 0.96 / 0.44);
    cairo_translate(cr, width / 2.0, height * 0.02 + length * 0.255);
    cairo_scale(cr, -length, length);
    cairo_translate(cr, -0.5, 0);
    drawAircraft(cr, liveryFor(look.airlineCode.empty() ? look.registration : look.airlineCode), look, { true, false });
    return canvas.bitmap();
}

} // namespace SimPictures
