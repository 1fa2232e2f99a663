#pragma once

#include "servicesim/SimImages.h"

#include <cairo.h>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

// What the simulated services' pictures are drawn with (a private header of the pictures' files,
// the only ones that see Cairo): colours, a deterministic source of variations, a canvas read back
// as a bitmap, and shapes and text added to a Cairo path. Any thread; a canvas is used on one.
namespace SimPictures::Drawing {

struct Colour {
    double r, g, b;
};

// From and to 0xRRGGBBAA (the alpha is dropped, and written opaque).
Colour colourOf(uint32_t rgba);
uint32_t rgbaOf(Colour colour);
// From a to b by t (0 to 1).
Colour mix(Colour a, Colour b, double t);
// Each channel times factor, at most 1.
Colour scaled(Colour colour, double factor);
Colour fromHsv(double hue, double saturation, double value);
double luminance(Colour colour);

// A 32-bit hash of the text, varied by the salt: the same text always gives the same number.
uint32_t hashOf(const std::string& text, uint32_t salt = 0);

// A small deterministic source of numbers for a picture's variations.
class Dice {
public:
    explicit Dice(uint64_t seed)
        : m_state(seed)
    {
    }

    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    double between(double low, double high) { return low + (high - low) * unit(); }
    int below(int count) { return static_cast<int>(next() % static_cast<uint64_t>(count)); }

private:
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    uint64_t m_state;
};

// A Cairo image surface and its context, read back as a bitmap.
class Canvas {
public:
    // A transparent surface of the size, with the pictures' fixed font settings.
    Canvas(int width, int height);
    ~Canvas()
    {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return m_cr; }

    // The picture drawn so far, in straight (not premultiplied) 0xRRGGBBAA pixels.
    SimImages::Bitmap bitmap() const;

private:
    int m_width;
    int m_height;
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

void setColour(cairo_t* cr, Colour colour, double alpha = 1);
// Adds the closed polygon through the points to the path.
void polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> points);
// Adds an ellipse centred on (x, y) with radii rx and ry to the path.
void ellipse(cairo_t* cr, double x, double y, double rx, double ry);
void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius);
// A vertical gradient between two colours over [top, bottom], as the current source.
void verticalGradient(cairo_t* cr, double top, double bottom, Colour from, Colour to);
// Fills `text` in the current font and source, centred on (x, y) with capitals `capHeight`
// high, made smaller when it would be wider than `maxWidth`. `mirrored` undoes a mirrored
// transformation, so the letters read the right way round. The letters are measured at about
// their final size: FreeType fails on fonts tens of thousands of pixels high, and the font then
// stays broken for the whole process.
void centredText(
    cairo_t* cr, const std::string& text, double x, double y, double capHeight, double maxWidth, bool mirrored = false);

} // namespace SimPictures::Drawing
