#include "servicesim/SimDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace SimPictures::Drawing {

Colour colourOf(uint32_t rgba)
{
    return { ((rgba >> 24) & 0xFF) / 255.0, ((rgba >> 16) & 0xFF) / 255.0, ((rgba >> 8) & 0xFF) / 255.0 };
}

uint32_t rgbaOf(Colour colour)
{
    auto byte = [](double value) { return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    return byte(colour.r) << 24 | byte(colour.g) << 16 | byte(colour.b) << 8 | 0xFFu;
}

Colour mix(Colour a, Colour b, double t)
{
    return { a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t };
}

Colour scaled(Colour colour, double factor)
{
    return { std::min(1.0, colour.r * factor), std::min(1.0, colour.g * factor), std::min(1.0, colour.b * factor) };
}

Colour fromHsv(double hue, double saturation, double value)
{
    double h = std::fmod(hue, 360.0) / 60.0;
    double c = value * saturation, x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1)), m = value - c;
    Colour base = h < 1 ? Colour { c, x, 0 }
        : h < 2         ? Colour { x, c, 0 }
        : h < 3         ? Colour { 0, c, x }
        : h < 4         ? Colour { 0, x, c }
        : h < 5         ? Colour { x, 0, c }
                        : Colour { c, 0, x };
    return { base.r + m, base.g + m, base.b + m };
}

double luminance(Colour colour)
{
    return 0.2126 * colour.r + 0.7152 * colour.g + 0.0722 * colour.b;
}

uint32_t hashOf(const std::string& text, uint32_t salt)
{
    uint32_t hash = 2166136261u ^ salt;
    for (unsigned char c : text)
        hash = (hash ^ c) * 16777619u;
    return hash;
}

Canvas::Canvas(int width, int height)
    : m_width(width)
    , m_height(height)
    , m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))
    , m_cr(cairo_create(m_surface))
{
    // Fixed font options, so text does not follow the desktop's settings.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(m_cr, options);
    cairo_font_options_destroy(options);
    cairo_select_font_face(m_cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
}

SimImages::Bitmap Canvas::bitmap() const
{
    cairo_surface_flush(m_surface);
    SimImages::Bitmap bitmap { m_width, m_height, {} };
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    if (!data) {
        // Cairo could not make the surface: a transparent picture of the asked size.
        bitmap.pixels.assign(static_cast<size_t>(m_width) * m_height, 0);
        return bitmap;
    }
    bitmap.pixels.reserve(static_cast<size_t>(bitmap.width) * bitmap.height);
    int stride = cairo_image_surface_get_stride(m_surface);
    for (int y = 0; y < bitmap.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < bitmap.width; ++x) {
            // Cairo keeps premultiplied 0xAARRGGBB words.
            uint32_t pixel = row[x], alpha = pixel >> 24;
            if (alpha == 0xFF) {
                bitmap.pixels.push_back(pixel << 8 | 0xFF);
                continue;
            }
            if (alpha == 0) {
                bitmap.pixels.push_back(0);
                continue;
            }
            auto straight = [&](int shift) { return (((pixel >> shift) & 0xFF) * 255 + alpha / 2) / alpha; };
            bitmap.pixels.push_back(straight(16) << 24 | straight(8) << 16 | straight(0) << 8 | alpha);
        }
    }
    return bitmap;
}

void setColour(cairo_t* cr, Colour colour, double alpha)
{
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
}

void polygon(cairo_t* cr, std::initializer_list<std::pair<double, double>> points)
{
    bool first = true;
    for (auto [x, y] : points) {
        if (first)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
        first = false;
    }
    cairo_close_path(cr);
}

// Adds an ellipse centred on (x, y) with radii rx and ry to the path.
void ellipse(cairo_t* cr, double x, double y, double rx, double ry)
{
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

void roundedRectangle(cairo_t* cr, double x, double y, double width, double height, double radius)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A vertical gradient between two colours over [top, bottom], as the current source.
void verticalGradient(cairo_t* cr, double top, double bottom, Colour from, Colour to)
{
    cairo_pattern_t* pattern = cairo_pattern_create_linear(0, top, 0, bottom);
    cairo_pattern_add_color_stop_rgb(pattern, 0, from.r, from.g, from.b);
    cairo_pattern_add_color_stop_rgb(pattern, 1, to.r, to.g, to.b);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
}

// Fills `text` in the current font and source, centred on (x, y) with capitals `capHeight`
// high, made smaller when it would be wider than `maxWidth`. `mirrored` undoes a mirrored
// transformation, so the letters read the right way round. The letters are measured at about
// their final size: FreeType fails on fonts tens of thousands of pixels high, and the font then
// stays broken for the whole process.
void centredText(
    cairo_t* cr, const std::string& text, double x, double y, double capHeight, double maxWidth, bool mirrored)
{
    if (text.empty())
        return;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    if (mirrored)
        cairo_scale(cr, -1, 1);
    double size = capHeight / 0.73;
    cairo_set_font_size(cr, size);
    cairo_text_extents_t capital, extents;
    cairo_text_extents(cr, "H", &capital);
    cairo_text_extents(cr, text.c_str(), &extents);
    double scale = capital.y_bearing < 0 ? capHeight / -capital.y_bearing : 1;
    if (extents.width * scale > maxWidth)
        scale = maxWidth / extents.width;
    cairo_set_font_size(cr, size * scale);
    cairo_move_to(cr, -(extents.x_bearing + extents.width / 2) * scale, -capital.y_bearing * scale / 2);
    cairo_text_path(cr, text.c_str());
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace SimPictures::Drawing
