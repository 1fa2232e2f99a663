/*
 * Paints a square icon for one of five application codes with Cairo and returns it as a bitmap.
 * The entry function looks the code up in a colour table, fills a rounded square with a gradient,
 * lays a gloss over it and then calls one symbol function. The symbols use unit coordinates, 0 to
 * 1 with y down, and depend on the scale set beforehand. They leave colour, line width and cap
 * changed, which works because each call has its own canvas and draws one symbol.
 */
#include "servicesim/SimPictures.h"

#include "servicesim/SimDrawing.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <iterator>

// The icons of the maker's applications: a symbol for each on a rounded square.
namespace SimPictures {

using namespace Drawing;

namespace {

void drawPlaneSymbol(cairo_t* cr)
{
    cairo_save(cr);
    // The outline is written nose up around the origin, then turned 45 degrees clockwise, so the
    // nose at (0, -0.38) lands near (0.77, 0.23), top right.
    cairo_translate(cr, 0.5, 0.5);
    cairo_rotate(cr, M_PI / 4);
    cairo_move_to(cr, 0, -0.38);
    cairo_curve_to(cr, 0.04, -0.35, 0.045, -0.29, 0.045, -0.23);
    cairo_line_to(cr, 0.045, -0.07);
    cairo_line_to(cr, 0.36, 0.08);
    cairo_line_to(cr, 0.36, 0.14);
    cairo_line_to(cr, 0.045, 0.07);
    cairo_line_to(cr, 0.04, 0.22);
    cairo_line_to(cr, 0.14, 0.29);
    cairo_line_to(cr, 0.14, 0.33);
    cairo_line_to(cr, 0, 0.3);
    cairo_line_to(cr, -0.14, 0.33);
    cairo_line_to(cr, -0.14, 0.29);
    cairo_line_to(cr, -0.04, 0.22);
    cairo_line_to(cr, -0.045, 0.07);
    cairo_line_to(cr, -0.36, 0.14);
    cairo_line_to(cr, -0.36, 0.08);
    cairo_line_to(cr, -0.045, -0.07);
    cairo_line_to(cr, -0.045, -0.23);
    cairo_curve_to(cr, -0.045, -0.29, -0.04, -0.35, 0, -0.38);
    cairo_close_path(cr);
    // Cairo stores path points already transformed and keeps the path outside the saved state, so
    // the turned outline survives this restore and can still be filled.
    cairo_restore(cr);
    setColour(cr, { 1, 1, 1 });
    cairo_fill(cr);
}

void drawRadarSymbol(cairo_t* cr)
{
    cairo_pattern_t* sweep = cairo_pattern_create_linear(0.5, 0.5, 0.82, 0.3);
    cairo_pattern_add_color_stop_rgba(sweep, 0, 1, 1, 1, 0.95);
    cairo_pattern_add_color_stop_rgba(sweep, 1, 1, 1, 1, 0.35);
    cairo_move_to(cr, 0.5, 0.5);
    // With y down, angles grow clockwise from the right, so this wedge runs from twelve o'clock to
    // two. The arc joins itself to the centre point set before it.
    cairo_arc(cr, 0.5, 0.5, 0.33, -M_PI / 2, -M_PI / 6);
    cairo_close_path(cr);
    cairo_set_source(cr, sweep);
    cairo_fill(cr);
    cairo_pattern_destroy(sweep);
    setColour(cr, { 1, 1, 1 });
    cairo_set_line_width(cr, 0.045);
    cairo_arc(cr, 0.5, 0.5, 0.35, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.025);
    for (double radius : { 0.12, 0.235 }) {
        cairo_arc(cr, 0.5, 0.5, radius, 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    cairo_move_to(cr, 0.15, 0.5);
    cairo_line_to(cr, 0.85, 0.5);
    cairo_move_to(cr, 0.5, 0.15);
    cairo_line_to(cr, 0.5, 0.85);
    cairo_stroke(cr);
    for (auto [x, y] : { std::pair { 0.34, 0.64 }, { 0.66, 0.71 }, { 0.3, 0.33 } }) {
        cairo_arc(cr, x, y, 0.04, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

void drawClockSymbol(cairo_t* cr, Colour hands)
{
    setColour(cr, { 1, 1, 1 });
    cairo_arc(cr, 0.5, 0.5, 0.34, 0, 2 * M_PI);
    cairo_fill(cr);
    setColour(cr, hands);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int hour = 0; hour < 12; ++hour) {
        // Angles count clockwise from twelve, hence sine for x and minus cosine for y. Hour 3
        // gives a tick from (0.73, 0.5) to (0.8, 0.5); quarter hours start further in and are
        // thicker.
        double angle = hour * M_PI / 6, inner = hour % 3 == 0 ? 0.23 : 0.27;
        cairo_set_line_width(cr, hour % 3 == 0 ? 0.04 : 0.025);
        cairo_move_to(cr, 0.5 + inner * std::sin(angle), 0.5 - inner * std::cos(angle));
        cairo_line_to(cr, 0.5 + 0.3 * std::sin(angle), 0.5 - 0.3 * std::cos(angle));
        cairo_stroke(cr);
    }
    cairo_set_line_width(cr, 0.055);
    cairo_move_to(cr, 0.5, 0.5);
    // The short hand points to ten and the long one to two, so the clock shows ten past ten.
    cairo_line_to(cr, 0.5 + 0.15 * std::sin(-M_PI / 3), 0.5 - 0.15 * std::cos(-M_PI / 3));
    cairo_stroke(cr);
    cairo_set_line_width(cr, 0.04);
    cairo_move_to(cr, 0.5, 0.5);
    cairo_line_to(cr, 0.5 + 0.24 * std::sin(M_PI / 3), 0.5 - 0.24 * std::cos(M_PI / 3));
    cairo_stroke(cr);
    cairo_arc(cr, 0.5, 0.5, 0.035, 0, 2 * M_PI);
    cairo_fill(cr);
}

void drawWeatherSymbol(cairo_t* cr)
{
    setColour(cr, { 1, 0.84, 0.25 });
    cairo_arc(cr, 0.38, 0.36, 0.16, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.035);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int ray = 0; ray < 8; ++ray) {
        double angle = ray * M_PI / 4;
        cairo_move_to(cr, 0.38 + 0.21 * std::cos(angle), 0.36 + 0.21 * std::sin(angle));
        cairo_line_to(cr, 0.38 + 0.27 * std::cos(angle), 0.36 + 0.27 * std::sin(angle));
        cairo_stroke(cr);
    }
    // Painted after the sun so that the cloud covers its lower right part.
    setColour(cr, { 1, 1, 1 });
    // Cairo links successive arcs with straight lines, so their order and direction form one
    // outline: left side, top, right side, then a closing line along the bottom.
    cairo_arc(cr, 0.47, 0.6, 0.13, M_PI / 2, 3 * M_PI / 2);
    cairo_arc(cr, 0.57, 0.47, 0.15, M_PI, 2 * M_PI);
    // The end angle is below the start, so Cairo adds a full turn and the arc passes through the
    // right side.
    cairo_arc(cr, 0.72, 0.59, 0.12, 3 * M_PI / 2, M_PI / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void drawBookSymbol(cairo_t* cr, Colour lines)
{
    setColour(cr, { 1, 1, 1 });
    // The sign mirrors one page outline about the spine at x 0.5.
    for (int side : { -1, 1 }) {
        cairo_move_to(cr, 0.5, 0.3);
        cairo_curve_to(cr, 0.5 + side * 0.1, 0.24, 0.5 + side * 0.24, 0.24, 0.5 + side * 0.34, 0.27);
        cairo_line_to(cr, 0.5 + side * 0.34, 0.75);
        cairo_curve_to(cr, 0.5 + side * 0.24, 0.72, 0.5 + side * 0.1, 0.72, 0.5, 0.78);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    setColour(cr, lines);
    cairo_set_line_width(cr, 0.022);
    for (int side : { -1, 1 }) {
        for (int row = 0; row < 5; ++row) {
            double y = 0.37 + row * 0.075;
            cairo_move_to(cr, 0.5 + side * 0.07, y);
            // The last row stops at 0.18 instead of 0.27, like the end of a paragraph.
            cairo_line_to(cr, 0.5 + side * (row == 4 ? 0.18 : 0.27), y - 0.01);
            cairo_stroke(cr);
        }
    }
    cairo_set_line_width(cr, 0.018);
    cairo_move_to(cr, 0.5, 0.3);
    cairo_line_to(cr, 0.5, 0.78);
    cairo_stroke(cr);
}

} // namespace

// The code must match exactly, case included; an unknown one gives nullopt before a canvas is
// created. The size is the side in pixels and must be positive, as Cairo rejects a zero scale.
std::optional<SimImages::Bitmap> appIcon(const std::string& appCode, int size)
{
    const struct {
        const char* code;
        Colour top, bottom;
    } kApps[] = {
        { "VX", { 0.3, 0.64, 0.98 }, { 0.06, 0.3, 0.72 } },
        { "VM", { 0.12, 0.62, 0.5 }, { 0.02, 0.26, 0.26 } },
        { "VA", { 1.0, 0.64, 0.22 }, { 0.86, 0.3, 0.06 } },
        { "RW", { 0.56, 0.48, 0.96 }, { 0.26, 0.16, 0.62 } },
        { "LB", { 0.9, 0.3, 0.32 }, { 0.5, 0.07, 0.14 } },
    };
    const auto* app
        = std::find_if(std::begin(kApps), std::end(kApps), [&](const auto& a) { return appCode == a.code; });
    if (app == std::end(kApps))
        return std::nullopt;
    Canvas canvas(size, size);
    cairo_t* cr = canvas.cr();
    // From here lengths are fractions of the side: at 57 pixels the corner radius of 0.2 is 11.4
    // pixels.
    cairo_scale(cr, size, size);
    roundedRectangle(cr, 0, 0, 1, 1, 0.2);
    verticalGradient(cr, 0, 1, app->top, app->bottom);
    cairo_fill_preserve(cr);
    // A soft gloss over the upper half.
    cairo_save(cr);
    // The clip takes over the preserved square so the gloss stays inside the rounded corners; the
    // restore lifts it before the symbol is drawn.
    cairo_clip(cr);
    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, 0, 0, 0.5);
    cairo_pattern_add_color_stop_rgba(gloss, 0, 1, 1, 1, 0.28);
    cairo_pattern_add_color_stop_rgba(gloss, 1, 1, 1, 1, 0.04);
    cairo_set_source(cr, gloss);
    cairo_rectangle(cr, 0, 0, 1, 0.5);
    cairo_fill(cr);
    cairo_pattern_destroy(gloss);
    cairo_restore(cr);

    // A string makes the comparisons below go by content, not by pointer. A table row without its
    // own branch gets the book.
    std::string code = app->code;
    if (code == "VX")
        drawPlaneSymbol(cr);
    else if (code == "VM")
        drawRadarSymbol(cr);
    else if (code == "VA")
        drawClockSymbol(cr, app->bottom);
    else if (code == "RW")
        drawWeatherSymbol(cr);
    else
        drawBookSymbol(cr, app->bottom);
    return canvas.bitmap();
}

} // namespace SimPictures
