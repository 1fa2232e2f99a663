/*
 * Draws the two kinds of logo, each an emblem on the left and a text fitted into the space that
 * remains. Colours come from liveryFor, asked with the airline's code or the manufacturer's name.
 * Sizes are fractions of the height, and the width only sets how much room the text has. Each
 * function draws on its own Canvas and returns it as a bitmap.
 */
#include "servicesim/SimPictures.h"

#include "servicesim/SimDrawing.h"

#include <cairo.h>
#include <cctype>
#include <cmath>

// The airline and manufacturer logos.
namespace SimPictures {

using namespace Drawing;

SimImages::Bitmap airlineLogo(const std::string& airlineCode, int width, int height)
{
    Canvas canvas(width, height);
    cairo_t* cr = canvas.cr();
    Livery livery = liveryFor(airlineCode);
    Colour primary = colourOf(livery.primary), accent = colourOf(livery.accent);
    double h = height;
    // Outside the rounded corners the canvas stays transparent.
    roundedRectangle(cr, 0, 0, width, height, h * 0.18);
    setColour(cr, primary);
    cairo_fill(cr);

    // The emblem: a wing sweeping up across a disc of the accent colour.
    double radius = h * 0.34, cx = h * 0.12 + radius, cy = h / 2;
    cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI);
    setColour(cr, accent);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // The wing is given in units of the disc's radius, with y growing downwards. Restoring before
    // the fill undoes the scaling but keeps the path, which Cairo does not save with the state.
    cairo_scale(cr, radius, radius);
    cairo_move_to(cr, -0.78, 0.42);
    cairo_curve_to(cr, -0.2, 0.1, 0.25, -0.25, 0.72, -0.62);
    cairo_curve_to(cr, 0.45, -0.05, 0.05, 0.42, -0.78, 0.42);
    cairo_close_path(cr);
    cairo_restore(cr);
    setColour(cr, primary);
    cairo_fill(cr);

    // At 300 by 100 the disc spans x 12 to 80, so the text gets 90 to 288, centred on 189.
    double textLeft = cx + radius + h * 0.1, textRight = width - h * 0.12;
    setColour(cr, { 1, 1, 1 });
    centredText(cr, airlineCode, (textLeft + textRight) / 2, h / 2, h * 0.58, textRight - textLeft);
    return canvas.bitmap();
}

SimImages::Bitmap manufacturerLogo(const std::string& manufacturer, int width, int height)
{
    Canvas canvas(width, height);
    cairo_t* cr = canvas.cr();
    setColour(cr, { 1, 1, 1 });
    cairo_paint(cr);
    Livery livery = liveryFor(manufacturer);
    Colour colour = colourOf(livery.primary);
    // A long name shows as its initials ("De havilland canada" as "DHC").
    std::string mark = manufacturer;
    if (mark.size() > 10) {
        mark.clear();
        bool wordStart = true;
        for (char c : manufacturer) {
            if (wordStart && std::isalpha(static_cast<unsigned char>(c)))
                mark += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            // A hyphen starts a word as a space does. A word that begins with a digit adds no
            // initial.
            wordStart = c == ' ' || c == '-';
        }
    }
    // The emblem: two swept bars, like a wing in flight.
    double h = height, emblem = h * 0.5, left = h * 0.15, middle = h / 2;
    setColour(cr, colour);
    // At height 100 the bars start at x 15 and 33 and span y 25 to 66 and 34 to 75, together
    // filling the emblem's 50.
    for (int bar = 0; bar < 2; ++bar) {
        double x = left + bar * emblem * 0.36, top = middle - emblem / 2 + bar * emblem * 0.18;
        polygon(cr,
            { { x, top + emblem * 0.82 }, { x + emblem * 0.5, top }, { x + emblem * 0.76, top },
                { x + emblem * 0.26, top + emblem * 0.82 } });
        cairo_fill(cr);
    }
    double textLeft = left + emblem * 1.15, textRight = width - h * 0.12;
    // The source is still the bars' colour, so the text matches them.
    centredText(cr, mark, (textLeft + textRight) / 2, middle, h * 0.42, textRight - textLeft);
    return canvas.bitmap();
}

} // namespace SimPictures
