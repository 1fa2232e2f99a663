/*
 * Keeps a bitmap together with smaller versions of it, each built from the one before when a
 * sample first needs it. Sampling splits the requested detail into a level number and a fraction,
 * scales the full-size coordinates to that level and reads it bilinearly. Because sampling can add
 * levels to the shared list, it changes the object, and references into the list rely on the
 * capacity reserved at construction.
 */
#include "graphics/MipmappedImage.h"

#include <algorithm>
#include <cmath>
#include <utility>

MipmappedImage::MipmappedImage(std::vector<uint8_t> pixels, int64_t width, int64_t height)
{
    // Room for every halving there can be, so a level handed out stays where it is.
    m_levels.reserve(64);
    // Sizes below 1 become 1, so there is a front level with at least one pixel and the edge
    // clamping elsewhere has a valid range.
    m_levels.push_back({ std::max<int64_t>(width, 1), std::max<int64_t>(height, 1), std::move(pixels) });
    // Too few bytes are filled up with zeros and extra ones cut off, so pixel offsets worked out
    // from the size stay inside the buffer.
    m_levels.front().pixels.resize(size_t(m_levels.front().width * m_levels.front().height * 4), 0);
}

const MipmappedImage::Level& MipmappedImage::level(size_t index)
{
    while (m_levels.size() <= index) {
        const Level& above = m_levels.back();
        // Halving ends at one by one, which then serves any higher index. A 4 by 4 bitmap has
        // levels 0 to 2, so index 3 returns level 2.
        if (above.width == 1 && above.height == 1)
            return above;
        // Each pixel is the mean of the two by two above it; an odd last row or column is
        // taken twice.
        Level next { (above.width + 1) / 2, (above.height + 1) / 2, {} };
        next.pixels.resize(size_t(next.width * next.height * 4));
        for (int64_t y = 0; y < next.height; ++y) {
            int64_t y0 = 2 * y, y1 = std::min(2 * y + 1, above.height - 1);
            for (int64_t x = 0; x < next.width; ++x) {
                // For a row of 5 the next level has 3 pixels; its last one has x0 = 4 and x1 =
                // min(5, 4) = 4, so column 4 counts twice.
                int64_t x0 = 2 * x, x1 = std::min(2 * x + 1, above.width - 1);
                const uint8_t* a = &above.pixels[size_t((y0 * above.width + x0) * 4)];
                const uint8_t* b = &above.pixels[size_t((y0 * above.width + x1) * 4)];
                const uint8_t* c = &above.pixels[size_t((y1 * above.width + x0) * 4)];
                const uint8_t* d = &above.pixels[size_t((y1 * above.width + x1) * 4)];
                uint8_t* out = &next.pixels[size_t((y * next.width + x) * 4)];
                // Adding 2 before dividing rounds to nearest: 0, 0, 1, 1 gives 4 / 4 = 1, where
                // plain division would give 0.
                for (int k = 0; k < 4; ++k)
                    out[k] = uint8_t((a[k] + b[k] + c[k] + d[k] + 2) / 4);
            }
        }
        m_levels.push_back(std::move(next));
    }
    return m_levels[index];
}

std::array<float, 4> MipmappedImage::bilinear(const Level& level, double x, double y)
{
    // Pixel centres lie at .5, so x = 2.0 becomes 1.5 and mixes pixels 1 and 2 equally.
    double fx = x - 0.5, fy = y - 0.5;
    double x0f = std::floor(fx), y0f = std::floor(fy);
    auto tx = float(fx - x0f), ty = float(fy - y0f);
    // Clamping happens before the conversion to an integer, so far-off coordinates still convert
    // within range. Outside the bitmap both neighbours land on the same edge pixel and the weight
    // no longer matters.
    auto clampX = [&](double v) { return int64_t(std::clamp<double>(v, 0, double(level.width - 1))); };
    auto clampY = [&](double v) { return int64_t(std::clamp<double>(v, 0, double(level.height - 1))); };
    int64_t x0 = clampX(x0f), x1 = clampX(x0f + 1), y0 = clampY(y0f), y1 = clampY(y0f + 1);
    const uint8_t* a = &level.pixels[size_t((y0 * level.width + x0) * 4)];
    const uint8_t* b = &level.pixels[size_t((y0 * level.width + x1) * 4)];
    const uint8_t* c = &level.pixels[size_t((y1 * level.width + x0) * 4)];
    const uint8_t* d = &level.pixels[size_t((y1 * level.width + x1) * 4)];
    std::array<float, 4> out {};
    for (int k = 0; k < 4; ++k) {
        float top = float(a[k]) + (float(b[k]) - float(a[k])) * tx;
        float bottom = float(c[k]) + (float(d[k]) - float(c[k])) * tx;
        out[size_t(k)] = top + (bottom - top) * ty;
    }
    return out;
}

std::array<float, 4> MipmappedImage::sample(double x, double y, double detail)
{
    detail = std::max(0.0, detail);
    auto upper = size_t(std::floor(detail));
    auto blend = float(detail - double(upper));
    const Level& first = level(upper);
    // Uses the level's real size, since odd sizes round up: a width of 5 halves to 3, a scale of
    // 0.6 and not 0.5.
    double scale = double(first.width) / double(width());
    double scaleY = double(first.height) / double(height());
    auto near = bilinear(first, x * scale, y * scaleY);
    if (blend <= 0 || &first == &m_levels.back())
        return near;
    const Level& second = level(upper + 1);
    auto far
        = bilinear(second, x * double(second.width) / double(width()), y * double(second.height) / double(height()));
    for (size_t k = 0; k < 4; ++k)
        near[k] += (far[k] - near[k]) * blend;
    return near;
}
