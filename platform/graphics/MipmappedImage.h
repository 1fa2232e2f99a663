#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A bitmap of premultiplied 32-bit pixels and its successive halvings, sampled at any size it
// is shown at: between neighbouring pixels and between neighbouring halvings, so a picture
// shrunk on screen shows the mean of what a screen pixel covers, not one pixel of it. Halvings
// are made on first use. Any thread, one at a time.
class MipmappedImage {
public:
    // `pixels` holds width * height pixels of four bytes, row after row.
    MipmappedImage(std::vector<uint8_t> pixels, int64_t width, int64_t height);

    int64_t width() const { return m_levels.front().width; }
    int64_t height() const { return m_levels.front().height; }

    // The four bytes' values at (x, y), in pixels of the full-size bitmap (a pixel's centre at
    // .5), from the halving `detail` steps down (0 the bitmap itself, 1.5 between the first and
    // second halvings). Past the edges the edge pixels go on.
    std::array<float, 4> sample(double x, double y, double detail);

private:
    struct Level {
        int64_t width { 0 }, height { 0 };
        std::vector<uint8_t> pixels;
    };
    // The halving `index` steps down, made (with those above it) when first asked for; the
    // smallest there is for an index beyond it.
    const Level& level(size_t index);
    static std::array<float, 4> bilinear(const Level& level, double x, double y);

    std::vector<Level> m_levels;
};
