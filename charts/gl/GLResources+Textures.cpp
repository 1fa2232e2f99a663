/*
 * Computes the pixels of the point sprites and of the pie and donut ramps, and uploads them.
 * fillTextures walks the textures by kind: discs come from discSpritePixels, with spriteLevels
 * adding the smaller sizes for the soft one, and the others from effectRamp, which expands the
 * grey and alpha pairs of texels into RGBA bytes. The textures must exist and a GL context be
 * current before fillTextures runs.
 */
#include "charts/gl/GLResources.h"

#include <cmath>
#include <cstdint>

namespace LChartGL {

namespace {

constexpr int kSpriteSize = 256;

struct Texel {
    uint8_t grey;
    uint8_t alpha;
};

// Both ends are included, so `to` must stay below the ramp's size.
void put(std::vector<Texel>& ramp, size_t from, size_t to, Texel texel)
{
    for (size_t i = from; i <= to; ++i)
        ramp[i] = texel;
}

// A 32-texel donut ramp: a dark rim given by its first eight alphas, mirrored at the far edge.
std::vector<Texel> donutRim(const uint8_t (&rim)[8], Texel inner)
{
    std::vector<Texel> ramp(32);
    for (size_t i = 0; i < 8; ++i) {
        ramp[i] = { 0, rim[i] };
        ramp[31 - i] = ramp[i];
    }
    ramp[8] = ramp[23] = inner;
    put(ramp, 9, 22, { 8, 4 });
    return ramp;
}

// Builds 64 texels: clear up to 31, faint from 32 to 53, light54 as the alpha of texel 54, then
// the nine edge alphas in 55 to 63.
std::vector<Texel> pieEdge(uint8_t light54, const uint8_t (&edge)[9])
{
    std::vector<Texel> ramp(64, { 0, 0 });
    put(ramp, 32, 53, { 2, 4 });
    ramp[54] = { 2, light54 };
    for (size_t i = 0; i < 9; ++i)
        ramp[55 + i] = { 0, edge[i] };
    return ramp;
}

// Shades along a circular arc whose height h is near 1 in the middle and near 0 at both ends. b is
// the part of the arc used; it must be above 0, or the divisor is zero, and at most 1, or the
// roots fail.
std::vector<Texel> computedPie(int n, float a, float b, float c)
{
    std::vector<Texel> ramp(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        float u = b * static_cast<float>(2 * i + 1 - n) / static_cast<float>(n);
        float t = std::sqrt(1.0f - u * u);
        float s = std::sqrt(1.0f - b * b);
        float h = (t - s) / (1.0f - s);
        // The sign picks a light texel or a black one. With a = 0.85, b = 0.75, c = 3.5 and n =
        // 32, texel 0 has v of about -200 and becomes black with alpha 199, while texel 15 has v
        // of about 6 and becomes grey 21 with alpha 6.
        float v = (255.0f * a + 25.5f * a / c) * h - 255.0f * a;
        ramp[static_cast<size_t>(i)] = v >= 0 ? Texel { static_cast<uint8_t>(c * v), static_cast<uint8_t>(v) }
                                              : Texel { 0, static_cast<uint8_t>(-v) };
    }
    return ramp;
}

std::vector<Texel> texels(TextureKind kind)
{
    switch (kind) {
    case TextureKind::DonutEffect1: {
        const uint8_t rim[8] = { 222, 185, 136, 104, 76, 52, 32, 16 };
        return donutRim(rim, { 4, 8 });
    }
    case TextureKind::DonutEffect2: {
        const uint8_t rim[8] = { 185, 154, 113, 87, 63, 43, 27, 13 };
        return donutRim(rim, { 2, 4 });
    }
    case TextureKind::PieEffect1: {
        const uint8_t edge[9] = { 15, 32, 51, 76, 107, 139, 185, 222, 255 };
        return pieEdge(8, edge);
    }
    case TextureKind::PieEffect2: {
        const uint8_t edge[9] = { 11, 24, 38, 57, 80, 105, 139, 185, 222 };
        return pieEdge(6, edge);
    }
    case TextureKind::DonutEffect3:
        return { { 0, 171 }, { 0, 132 }, { 0, 94 }, { 0, 65 }, { 0, 41 }, { 0, 22 }, { 0, 5 }, { 20, 4 }, { 22, 4 },
            { 0, 2 }, { 0, 18 }, { 0, 38 }, { 0, 61 }, { 0, 91 }, { 0, 128 }, { 0, 167 } };
    case TextureKind::DonutEffect4:
        return { { 0, 115 }, { 0, 87 }, { 0, 59 }, { 0, 34 }, { 0, 15 }, { 4, 4 }, { 13, 4 }, { 36, 4 }, { 39, 4 },
            { 15, 2 }, { 7, 4 }, { 0, 13 }, { 0, 32 }, { 0, 57 }, { 0, 85 }, { 0, 114 } };
    case TextureKind::DonutEffect5: {
        // Two white bands of growing alpha, at 1 to 18 and 43 to 53, each drop straight to clear
        // after their last texel.
        std::vector<Texel> ramp(64, { 0, 0 });
        const std::pair<size_t, size_t> spans[] = { { 0, 0 }, { 1, 2 }, { 3, 4 }, { 5, 10 }, { 11, 13 }, { 14, 18 } };
        const uint8_t alphas[] = { 0, 5, 10, 15, 16, 17 };
        for (size_t i = 0; i < 6; ++i)
            put(ramp, spans[i].first, spans[i].second, { 255, alphas[i] });
        const std::pair<size_t, size_t> spans2[]
            = { { 42, 42 }, { 43, 44 }, { 45, 46 }, { 47, 48 }, { 49, 50 }, { 51, 52 }, { 53, 53 } };
        const uint8_t alphas2[] = { 0, 5, 10, 15, 20, 25, 30 };
        for (size_t i = 0; i < 7; ++i)
            put(ramp, spans2[i].first, spans2[i].second, { 255, alphas2[i] });
        return ramp;
    }
    case TextureKind::PieEffect3:
        return computedPie(32, 0.85f, 0.75f, 3.5f);
    case TextureKind::PieEffect4:
        return computedPie(32, 0.7f, 0.95f, 5.0f);
    case TextureKind::PieEffect5: {
        std::vector<Texel> ramp(128, { 255, 0 });
        // Half a sine wave: alpha starts at 0, peaks at 30 in texel 117 and is back to 9 in texel
        // 121.
        for (int i = 112; i < 122; ++i)
            ramp[static_cast<size_t>(i)].alpha = static_cast<uint8_t>(30.0 * std::sin((i - 112) * M_PI / 10.0));
        return ramp;
    }
    // The disc kinds have no ramp; a new ramp kind without a case would give an empty, zero-width
    // texture.
    default:
        return {};
    }
}

} // namespace

std::vector<uint16_t> GLResources::discSpritePixels(float feather)
{
    std::vector<uint16_t> pixels(kSpriteSize * kSpriteSize);
    const float r = kSpriteSize / 2.0f;
    const float inner = r - feather / 2.0f;
    const float inner2 = inner * inner;
    for (int row = 0; row < kSpriteSize; ++row) {
        for (int column = 0; column < kSpriteSize; ++column) {
            float ax = std::fabs(column + 0.5f - r);
            float ay = std::fabs(row + 0.5f - r);
            // far and near are squared distances from the centre with the pixel moved out and in
            // by feather on both axes. With feather 0 they are equal, so the blended case below
            // cannot occur and the edge is hard.
            float far = (ax + feather) * (ax + feather) + (ay + feather) * (ay + feather);
            float near = (ax - feather) * (ax - feather) + (ay - feather) * (ay - feather);
            uint16_t value = 0;
            if (far <= inner2)
                value = 0xFFFF;
            else if (near < inner2) {
                // Here far > inner2 > near, so the divisor is positive. With feather 0.5, ax =
                // 127.5 and ay = 0.5 give near 16129, far 16385 and inner2 about 16320, so 16 *
                // 191 / 256 becomes 11 and the value 0xBBBB. The cap keeps a rounded-up 16 from
                // spilling into the next channel.
                auto v = static_cast<uint16_t>(std::min(15.0f, 16.0f * (inner2 - near) / (far - near)));
                value = static_cast<uint16_t>(v << 12 | v << 8 | v << 4 | v);
            }
            pixels[static_cast<size_t>(row * kSpriteSize + column)] = value;
        }
    }
    return pixels;
}

// Returns the given image and its halvings down to 1 by 1, so side 256 gives nine levels. side
// must be a power of two and match the pixel count.
std::vector<std::vector<uint16_t>> GLResources::spriteLevels(std::vector<uint16_t> pixels, size_t side)
{
    std::vector<std::vector<uint16_t>> levels;
    levels.push_back(std::move(pixels));
    for (; side > 1; side /= 2) {
        // The push_back below can move the list, so this reference is taken anew for each level.
        const auto& above = levels.back();
        const size_t half = side / 2;
        std::vector<uint16_t> level(half * half);
        for (size_t row = 0; row < half; ++row) {
            for (size_t column = 0; column < half; ++column) {
                const size_t at = 2 * row * side + 2 * column;
                const uint16_t four[4] = { above[at], above[at + 1], above[at + side], above[at + side + 1] };
                uint16_t value = 0;
                for (int shift = 0; shift < 16; shift += 4) {
                    unsigned sum = 0;
                    for (uint16_t texel : four)
                        sum += (texel >> shift) & 0xFu;
                    // Adding 2 rounds to nearest: channels 15, 15, 15 and 0 give 47 / 4 = 11.
                    value = static_cast<uint16_t>(value | ((sum + 2) / 4) << shift);
                }
                level[row * half + column] = value;
            }
        }
        levels.push_back(std::move(level));
    }
    return levels;
}

std::vector<uint8_t> GLResources::effectRamp(TextureKind kind)
{
    std::vector<uint8_t> bytes;
    for (const auto& texel : texels(kind))
        bytes.insert(bytes.end(), { texel.grey, texel.grey, texel.grey, texel.alpha });
    return bytes;
}

void GLResources::fillTextures()
{
    for (size_t i = 0; i < m_textures.size(); ++i) {
        auto kind = static_cast<TextureKind>(i);
        gl().BindTexture(GL_TEXTURE_2D, m_textures[i]->name());
        if (kind == TextureKind::DiscSprite || kind == TextureKind::SoftDiscSprite) {
            bool soft = kind == TextureKind::SoftDiscSprite;
            auto pixels = discSpritePixels(soft ? 0.5f : 0.0f);
            // A mipmap filter needs all levels down to 1 by 1; the hard disc has level 0 alone, so
            // it needs a filter without mipmaps.
            gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, soft ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST);
            gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // The soft sprite's levels are averaged here: the GL's own mipmap pass would build
            // and compile a program in every new context, a large part of making a chart.
            auto levels = soft ? spriteLevels(std::move(pixels), kSpriteSize)
                               : std::vector<std::vector<uint16_t>> { std::move(pixels) };
            for (size_t level = 0; level < levels.size(); ++level) {
                auto side = static_cast<GLsizei>(kSpriteSize >> level);
                gl().TexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA, side, side, 0, GL_RGBA,
                    GL_UNSIGNED_SHORT_4_4_4_4, levels[level].data());
            }
        } else {
            auto bytes = effectRamp(kind);
            gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            // Without clamping, linear magnification would blend the first texel with the last at
            // the ramp's ends.
            gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            gl().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(bytes.size() / 4), 1, 0, GL_RGBA,
                GL_UNSIGNED_BYTE, bytes.data());
        }
    }
    gl().BindTexture(GL_TEXTURE_2D, 0);
}

} // namespace LChartGL
