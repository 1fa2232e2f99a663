/*
 * Turns the point arrays of bar, column, line, area and marker series into pieces of vertex data
 * that the drawer keeps for a series under an id. The builders pick colours against a baseline,
 * cut indexed data into batches that 16-bit indices can address, and hand the arrays to the add
 * methods, which wrap them in a RenderData. The shared m_depth shrinks with every step, so the
 * order of the calls decides what lies in front. The id counters run on from piece to piece, so a
 * rebuild has to make the same pieces in the same order to replace the old ones. Forms that show
 * nothing are therefore mostly kept as hidden pieces.
 */
#include "charts/gl/Drawer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace LChartGL {

namespace {

constexpr Colour4f kClear { 0, 0, 0, 0 };

// The fill passes everywhere and marks its pixels in the stencil. The outline is drawn only on
// marked pixels and zeroes them, so it stays inside the bar and blends no pixel twice.
const StencilSettings kBarFillUnderOutline { true, false, GL_REPLACE, GL_ALWAYS };
const StencilSettings kBarOutline { true, false, GL_ZERO, GL_EQUAL };
// Neighbouring segments of a wide line overlap at a bend. A pixel is drawn only while it is
// unmarked and is marked by that, so a half-transparent line does not darken where segments meet.
const StencilSettings kWideLineSegments { true, true, GL_REPLACE, GL_NOTEQUAL };

// Weighs main by f and ramp by 1 - f; without a ramp the colour fades to clear, as if the ramp
// were all zeros. With f = 0.25, a red of 0.8 in main and 0.4 in the ramp gives 0.2 + 0.3 = 0.5. f
// is not clamped, so a value over 1 overshoots main.
Colour4f mix(Colour4f main, float f, const Colour4f* ramp)
{
    if (!ramp)
        return { f * main.red, f * main.green, f * main.blue, f * main.alpha };
    return { f * main.red + (1 - f) * ramp->red, f * main.green + (1 - f) * ramp->green,
        f * main.blue + (1 - f) * ramp->blue, f * main.alpha + (1 - f) * ramp->alpha };
}

bool isClear(Colour4f colour)
{
    return colour.alpha == 0;
}

// Whether every vertex's alpha (the colour's fourth float, 24 bytes in) is 0.
bool allTransparent(const uint8_t* vertices, uint32_t count, size_t vertexSize)
{
    for (uint32_t i = 0; i < count; ++i) {
        float alpha;
        std::memcpy(&alpha, vertices + i * vertexSize + 24, sizeof(float));
        if (alpha != 0)
            return false;
    }
    // An empty array does not count as transparent, so makePiece does not mark a piece without
    // vertices as invisible.
    return count > 0;
}

// One bar of a bar or column bin: its value, its base and its four corners (p - h, v),
// (p - h, base), (p + h, v), (p + h, base), placed on x and y by the orientation.
struct BarGeometry {
    // Two floats for each bar, x then y; the orientation decides which of them is the value.
    const float* points;
    // One base for each bar, or null when they all stand on glBaseline.
    const float* baseValues;
    float glBaseline;
    // 1 lays the value along x; other numbers lay it along y.
    int32_t orientation;
    float halfWidth;

    uint32_t valueIndex() const { return orientation == 1 ? 0 : 1; }
    float value(uint32_t i) const { return points[2 * i + valueIndex()]; }
    float base(uint32_t i) const { return baseValues ? baseValues[i] : glBaseline; }
    PlainVertex place(float position, float value, Colour4f colour) const
    {
        return orientation == 1 ? PlainVertex { value, position, -0.0f, colour }
                                : PlainVertex { position, value, -0.0f, colour };
    }
    // Writes four vertices, which the index lists of fill and outline address as 0 to 3. The first
    // two form the near side and the last two the far side, so two different colours make a
    // gradient across the bar's width.
    void corners(uint32_t i, Colour4f nearSide, Colour4f farSide, PlainVertex* out) const
    {
        float position = points[2 * i + 1 - valueIndex()];
        // Swapping x and y mirrors the shape, so h changes sign to keep the corners turning the
        // same way. With orientation 1, position 10 and halfWidth 2, the near side lies at y = 12
        // and the far side at y = 8.
        float h = orientation == 1 ? -halfWidth : halfWidth;
        out[0] = place(position - h, value(i), nearSide);
        out[1] = place(position - h, base(i), nearSide);
        out[2] = place(position + h, value(i), farSide);
        out[3] = place(position + h, base(i), farSide);
    }
};

// The line rule: a point on the baseline takes the colour below when the line goes on below the
// baseline after it, or arrives from below.
bool belowByLineRule(const float* points, uint32_t count, int32_t coordinate, float baseline, uint32_t i)
{
    // coordinate indexes straight into the pair, so it must be 0 for x or 1 for y.
    auto c = [&](uint32_t at) { return points[2 * at + static_cast<uint32_t>(coordinate)]; };
    float value = c(i);
    // Past this test the value is on the baseline, or is NaN, for which both comparisons fail. The
    // neighbours then decide.
    if (value < baseline || value > baseline)
        return value < baseline;
    // The last point has no line after it: on the baseline it takes the colour above, even when
    // the line arrives from below. The test also keeps c(i + 1) inside the array.
    if (i == count - 1)
        return false;
    if (c(i + 1) < baseline)
        return true;
    // With baseline 0, the middle point of -1, 0, 2 counts as below, because the line comes from
    // there; the middle point of 2, 0, 3 counts as above.
    return i > 0 && c(i - 1) < baseline;
}

} // namespace

// count is the number of points, not of floats, and the result has one colour for each point in
// the same order.
std::vector<Colour4f> Drawer::colourByLineRule(
    const float* points, uint32_t count, int32_t coordinate, float baseline, Colour4f above, Colour4f below) const
{
    std::vector<Colour4f> colours(count);
    for (uint32_t i = 0; i < count; ++i)
        colours[i] = belowByLineRule(points, count, coordinate, baseline, i) ? below : above;
    return colours;
}

// Common start of the flat, wide-line, line and offset-line pieces; the callers then set the type
// and the fields that go with it. It needs a vertex type with the depth at byte 8 and the colour's
// alpha at byte 24, so a type laid out otherwise cannot pass through here.
RenderData Drawer::makePiece(const SeriesHandleRef& series, BufferKind vertexSet, void* vertices, uint32_t vertexCount,
    size_t vertexSize, uint16_t* indices, uint32_t indexCount, int32_t* idCounter, GLenum mode,
    const StencilSettings* stencil, const LChartGLTranslation* translation)
{
    // A piece lies at 0.998 times the depth before it: 0.5 is followed by 0.499 and then by about
    // 0.498. The value replaces the -0.0f that the builders put in each vertex.
    m_depth *= 0.998f;
    auto* bytes = static_cast<uint8_t*>(vertices);
    for (uint32_t i = 0; i < vertexCount; ++i)
        std::memcpy(bytes + i * vertexSize + 8, &m_depth, sizeof(float));
    auto vertexBlock = std::make_shared<VboData>(vertices, vertexCount, true, &set(vertexSet));
    std::shared_ptr<VboData> indexBlock;
    if (indices)
        indexBlock = std::make_shared<VboData>(indices, indexCount, true, &set(BufferKind::Indices));
    RenderData piece(series, vertexBlock, indexBlock, idCounter, mode, stencil, translation);
    // The array is read here after the block was made from it, so the block must not release it in
    // its constructor.
    piece.invisible = allTransparent(bytes, vertexCount, vertexSize);
    piece.vertexCount = static_cast<int32_t>(vertexCount);
    piece.indexCount = static_cast<int32_t>(indexCount);
    return piece;
}

void Drawer::addFlatTriangles(PlainVertex* vertices, const SeriesHandleRef& series, int32_t* idCounter,
    uint32_t vertexCount, uint16_t* indices, uint32_t indexCount, bool opaque, const StencilSettings* stencil,
    const LChartGLTranslation& translation)
{
    auto piece = makePiece(series, BufferKind::Vertices, vertices, vertexCount, sizeof(PlainVertex), indices,
        indexCount, idCounter, GL_TRIANGLES, stencil, &translation);
    piece.type = RenderDataType::Flat;
    addOrReplaceRenderData(series, piece, opaque);
}

// Holds a piece's place without any vertices. It uses the id counter and takes one depth step just
// as the drawn form would, so later pieces keep their ids and depths when a series changes between
// shown and hidden.
void Drawer::addHiddenPiece(const SeriesHandleRef& series, int32_t* idCounter, RenderDataType type, GLenum mode,
    bool kept, float lineWidth, GLuint texture, const StencilSettings* stencil, const LChartGLTranslation& translation)
{
    m_depth *= 0.998f;
    RenderData piece(series, nullptr, nullptr, idCounter, mode, stencil, &translation);
    piece.type = type;
    piece.lineWidth = lineWidth;
    piece.texture = texture;
    piece.invisible = true;
    // Where the visible form would have no vertices, the piece is removed as an empty one is.
    if (kept)
        addOrReplaceRenderData(series, piece, false);
    else
        removeRenderData(series, piece, false);
}

// Expects four vertices for each segment. Their positions do not contain the line's width, which
// travels in lineWidth alone.
void Drawer::addWideLineTriangles(OffsetVertex* vertices, const SeriesHandleRef& series, int32_t* idCounter,
    uint32_t vertexCount, uint16_t* indices, uint32_t indexCount, float lineWidth, bool opaque,
    const StencilSettings* stencil, const LChartGLTranslation& translation)
{
    auto piece = makePiece(series, BufferKind::OffsetVertices, vertices, vertexCount, sizeof(OffsetVertex), indices,
        indexCount, idCounter, GL_TRIANGLES, stencil, &translation);
    piece.type = RenderDataType::WideLine;
    piece.lineWidth = lineWidth;
    addOrReplaceRenderData(series, piece, opaque);
}

void Drawer::addLines(PlainVertex* vertices, const SeriesHandleRef& series, int32_t* idCounter, uint32_t vertexCount,
    uint16_t* indices, uint32_t indexCount, GLenum mode, float lineWidth, bool drawAsSprites, bool opaque,
    const StencilSettings* stencil, const LChartGLTranslation& translation)
{
    auto piece = makePiece(series, BufferKind::Vertices, vertices, vertexCount, sizeof(PlainVertex), indices,
        indexCount, idCounter, mode, stencil, &translation);
    piece.type = RenderDataType::Line;
    piece.lineWidth = lineWidth;
    piece.drawAsSprites = drawAsSprites;
    // A strip's points are picked by pixel column when it is rendered.
    if (mode == GL_LINE_STRIP && !indices)
        piece.allPoints = piece.vertices;
    addOrReplaceRenderData(series, piece, opaque);
}

void Drawer::addOffsetLines(OffsetVertex* vertices, const SeriesHandleRef& series, int32_t* idCounter,
    uint32_t vertexCount, GLenum mode, float lineWidth, bool opaque, const StencilSettings* stencil,
    const LChartGLTranslation& translation)
{
    auto piece = makePiece(series, BufferKind::OffsetVertices, vertices, vertexCount, sizeof(OffsetVertex), nullptr, 0,
        idCounter, mode, stencil, &translation);
    piece.type = RenderDataType::PixelOffset;
    piece.lineWidth = lineWidth;
    addOrReplaceRenderData(series, piece, opaque);
}

// Cuts the sprites into runs of one texture, since a piece holds a single texture. Equal textures
// that are apart are not brought together, so the input order stays: textures 5, 5, 7, 5 make
// three pieces of 2, 1 and 1 sprites.
void Drawer::addSizedSprites(const std::vector<Sprite>& sprites, const SeriesHandleRef& series, int32_t* idCounter,
    float radius, const float* sizes, bool opaque, const LChartGLTranslation& translation)
{
    // One step for the whole call, so all its runs lie at the same depth. The z in the sprites
    // themselves is not read.
    m_depth *= 0.998f;
    if (sprites.empty()) {
        // The probe has no data; it serves to name the piece that an earlier call with sprites may
        // have left, so that it can be removed.
        RenderData probe(series, nullptr, nullptr, idCounter, GL_POINTS, nullptr, &translation);
        probe.type = RenderDataType::SizedPoints;
        removeRenderData(series, probe, opaque);
        return;
    }
    size_t start = 0;
    while (start < sprites.size()) {
        size_t end = start + 1;
        while (end < sprites.size() && sprites[end].texture == sprites[start].texture)
            ++end;
        auto count = static_cast<uint32_t>(end - start);
        auto* vertices = allocate<SizedVertex>(count);
        for (uint32_t i = 0; i < count; ++i) {
            const auto& sprite = sprites[start + i];
            // sizes runs parallel to the whole sprite list, hence start + i and not i. Without it
            // a sprite is as wide as its diameter, 2 * radius.
            vertices[i] = { sprite.x, sprite.y, m_depth, sprite.colour, sizes ? sizes[start + i] : 2 * radius };
        }
        auto vertexBlock = std::make_shared<VboData>(vertices, count, true, &set(BufferKind::VerticesWithWidth));
        RenderData piece(series, vertexBlock, nullptr, idCounter, GL_POINTS, nullptr, &translation);
        piece.type = RenderDataType::SizedPoints;
        piece.vertexCount = static_cast<int32_t>(count);
        piece.lineWidth = 2 * radius;
        piece.texture = sprites[start].texture;
        piece.invisible = allTransparent(reinterpret_cast<const uint8_t*>(vertices), count, sizeof(SizedVertex));
        addOrReplaceRenderData(series, piece, opaque);
        start = end;
    }
}

// size counts floats, two for each bar. linesToo announces an outline over the fill: the fill then
// marks its pixels for addBarColumnLine to draw on.
void Drawer::addBarColumnFill(const float* points, const SeriesHandleRef& series, const float* baseValues,
    int32_t* idCounter, uint32_t size, Colour4f colour, Colour4f colourBelow, Colour4f gradient, Colour4f gradientBelow,
    float barWidth, float glBaseline, int32_t orientation, bool linesToo, const LChartGLTranslation& translation)
{
    const uint32_t bars = size / 2;
    const BarGeometry geometry { points, baseValues, glBaseline, orientation, barWidth / 2 };
    auto colours
        = colourByLineRule(points, bars, static_cast<int32_t>(geometry.valueIndex()), glBaseline, colour, colourBelow);
    // A bar takes six indices and four vertices, so the indices run out first. With a limit of
    // 65536 that is 10922 bars, whose last vertex index, 43687, fits 16 bits.
    const uint32_t barsPerBatch = (kMaxDrawIndices / 6);
    uint32_t first = 0;
    // The body runs once even without bars. The empty piece it adds then clears what an earlier
    // build left under that id.
    do {
        uint32_t count = std::min(bars - first, barsPerBatch);
        auto* vertices = allocate<PlainVertex>(count * 4);
        auto* indices = allocate<uint16_t>(count * 6);
        for (uint32_t b = 0; b < count; ++b) {
            uint32_t i = first + b;
            // The near colour follows the line rule against glBaseline, the far one the bar's own
            // base. For value 5, glBaseline 0 and base 8 these are colour and gradientBelow.
            geometry.corners(
                i, colours[i], geometry.value(i) < geometry.base(i) ? gradientBelow : gradient, vertices + b * 4);
            const uint16_t v = static_cast<uint16_t>(b * 4);
            // The two triangles share the diagonal from corner 1 to corner 2 but turn opposite
            // ways, so face culling would drop one of them.
            const uint16_t quad[6] = { v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                static_cast<uint16_t>(v + 3), static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2) };
            std::memcpy(indices + b * 6, quad, sizeof(quad));
        }
        addFlatTriangles(vertices, series, idCounter, count * 4, indices, count * 6, false,
            linesToo ? &kBarFillUnderOutline : nullptr, translation);
        first += count;
    } while (first < bars);
}

// Relies on the marks of a fill built with linesToo; where nothing is marked, no outline appears.
void Drawer::addBarColumnLine(const float* points, const SeriesHandleRef& series, const float* baseValues,
    int32_t* idCounter, uint32_t size, Colour4f colour, Colour4f colourBelow, bool hasColour, bool hasColourBelow,
    float barWidth, float lineWidth, float glBaseline, int32_t orientation, const LChartGLTranslation& translation)
{
    const uint32_t bars = size / 2;
    const BarGeometry geometry { points, baseValues, glBaseline, orientation, barWidth / 2 };
    auto colours
        = colourByLineRule(points, bars, static_cast<int32_t>(geometry.valueIndex()), glBaseline, colour, colourBelow);
    // Two indices for each side: a bar with its own base gets a closed outline, one on the common
    // baseline stays open there.
    const uint32_t perBar = baseValues ? 8 : 6;
    // 16-bit indices: a batch holds at most 65536 indices and 65536 vertices.
    const uint32_t barsPerBatch = std::min(kMaxDrawIndices / perBar, kMaxDrawIndices / 4);
    uint32_t first = 0;
    do {
        uint32_t count = std::min(bars - first, barsPerBatch);
        auto* vertices = allocate<PlainVertex>(count * 4);
        auto* indices = allocate<uint16_t>(count * perBar);
        // These counts move on only for bars that are outlined, so skipped bars leave no gap in
        // the arrays, and the counts may end below the sizes allocated.
        uint32_t vertexCount = 0;
        uint32_t indexCount = 0;
        for (uint32_t b = 0; b < count; ++b) {
            uint32_t i = first + b;
            // An outline shows only on the side of the base that has a colour.
            if (!(geometry.value(i) >= geometry.base(i) ? hasColour : hasColourBelow))
                continue;
            auto v = static_cast<uint16_t>(vertexCount);
            geometry.corners(i, colours[i], colours[i], vertices + vertexCount);
            vertexCount += 4;
            // Left side, top, right side; the base side only when the bar has its own base.
            const uint16_t sides[8]
                = { static_cast<uint16_t>(v + 1), v, v, static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 2),
                      static_cast<uint16_t>(v + 3), static_cast<uint16_t>(v + 3), static_cast<uint16_t>(v + 1) };
            std::memcpy(indices + indexCount, sides, perBar * sizeof(uint16_t));
            indexCount += perBar;
        }
        // Twice the width, because the stencil cuts off the half outside the bar: a lineWidth of 3
        // is drawn 6 wide and 3 of it show.
        addLines(vertices, series, idCounter, vertexCount, indices, indexCount, GL_LINES, lineWidth * 2, false, false,
            &kBarOutline, translation);
        first += count;
    } while (first < bars);
}

// Builds the area between a line and its baseline from quads: each point gives a top vertex on the
// line and a foot vertex on the baseline. With gradientFill the colour depends on the point's
// distance from the baseline; otherwise the line rule picks one of two flat colours for top and
// foot alike.
void Drawer::addHorizontalFill(const float* points, const SeriesHandleRef& series, int32_t* idCounter, int32_t size,
    Colour4f colour, Colour4f colourBelow, Colour4f gradient, Colour4f gradientBelow, bool hasGradient,
    bool hasGradientBelow, float baseline, float maxOffsetAbove, float maxOffsetBelow, int32_t fillDirection,
    bool gradientFill, const LChartGLTranslation& translation)
{
    const uint32_t n = size > 0 ? static_cast<uint32_t>(size) / 2 : 0;
    // The coordinate measured against the baseline: x for fillDirection 0, y for any other number.
    const auto d = static_cast<uint32_t>(fillDirection == 0 ? 0 : 1);
    auto c = [&](uint32_t i) { return points[2 * i + d]; };
    // Segments per piece: 6 indices each; a later batch starts again at its predecessor's last
    // point, so the area has no gap.
    const uint32_t segmentsPerBatch = kMaxDrawIndices / 6;
    // A single point spans no area. The test also keeps n - 1 from wrapping round when n is 0.
    const uint32_t segments = n >= 2 ? n - 1 : 0;

    // Every vertex would be clear (a line series whose style shows no area): its pieces are kept
    // under their ids, hidden and without vertices, as a thin line's wide form is.
    if (isClear(colour) && isClear(colourBelow) && (!hasGradient || isClear(gradient))
        && (!hasGradientBelow || isClear(gradientBelow))) {
        // Batches are counted as in the visible form below, so both take the same number of ids
        // and depth steps.
        uint32_t first = 0;
        do {
            uint32_t count = std::min(segments - first, segmentsPerBatch);
            addHiddenPiece(
                series, idCounter, RenderDataType::Flat, GL_TRIANGLES, count > 0, 0, 0, nullptr, translation);
            first += count;
        } while (first < segments);
        return;
    }

    std::vector<Colour4f> colours;
    if (gradientFill) {
        colours.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            float e = c(i) - baseline;
            Colour4f main;
            const Colour4f* ramp;
            float f;
            if (e >= 0) {
                main = colour;
                ramp = hasGradient ? &gradient : nullptr;
                // f is the point's share of the greatest distance on its side: 5 above the
                // baseline with maxOffsetAbove 10 gives half main and half ramp. A greatest
                // distance of 0 gives f = 0 instead of a division by zero.
                f = maxOffsetAbove != 0 ? std::abs(e) / maxOffsetAbove : 0;
                bool nextBelow = i + 1 < n && c(i + 1) < baseline;
                bool previousBelow = i > 0 && c(i - 1) < baseline;
                // The same rule as in belowByLineRule, the last point's exception included. f is 0
                // on the baseline, so main has no weight and the ramp alone sets the result.
                if (e == 0 && i + 1 < n && (nextBelow || previousBelow)) {
                    main = colourBelow;
                    if (hasGradientBelow)
                        ramp = &gradientBelow;
                }
            } else {
                main = colourBelow;
                ramp = hasGradientBelow ? &gradientBelow : nullptr;
                f = maxOffsetBelow != 0 ? std::abs(e) / maxOffsetBelow : 0;
            }
            colours[i] = mix(main, f, ramp);
        }
    } else {
        colours = colourByLineRule(points, n, static_cast<int32_t>(d), baseline, colour, colourBelow);
    }
    // On the baseline f would be 0, so a foot takes the ramp's colour, or clear where there is
    // none.
    const Colour4f footAbove = hasGradient ? gradient : kClear;
    const Colour4f footBelow = hasGradientBelow ? gradientBelow : kClear;

    uint32_t firstSegment = 0;
    do {
        uint32_t count = std::min(segments - firstSegment, segmentsPerBatch);
        // One point more than segments, but none for an empty piece. If a batch held 3 segments, 7
        // points would make two pieces, of points 0 to 3 and 3 to 6.
        uint32_t pointCount = count > 0 ? count + 1 : 0;
        auto* vertices = allocate<PlainVertex>(pointCount * 2);
        auto* indices = allocate<uint16_t>(count * 6);
        for (uint32_t k = 0; k < pointCount; ++k) {
            uint32_t i = firstSegment + k;
            PlainVertex top { points[2 * i], points[2 * i + 1], -0.0f, colours[i] };
            PlainVertex foot = top;
            (d == 0 ? foot.x : foot.y) = baseline;
            if (gradientFill) {
                bool above = c(i) >= baseline;
                foot.colour = above ? footAbove : footBelow;
                // The first point below also recolours the foot before it, so the foot edge of the
                // segment that goes under has one colour. For values 3 and -2, the foot of the 3
                // starts as footAbove and ends as footBelow. At k = 0 there is nothing to change,
                // because that segment belongs to the batch before, which handled it at its own
                // last point.
                if (!above && i > 0 && c(i - 1) >= baseline && k > 0)
                    vertices[2 * (k - 1) + 1].colour = footBelow;
            }
            vertices[2 * k] = top;
            vertices[2 * k + 1] = foot;
        }
        // Tops and feet alternate, so segment s uses vertices 2 * s to 2 * s + 3; segment 1 uses 2
        // to 5.
        for (uint32_t s = 0; s < count; ++s) {
            auto t = static_cast<uint16_t>(2 * s);
            const uint16_t quad[6] = { t, static_cast<uint16_t>(t + 1), static_cast<uint16_t>(t + 2),
                static_cast<uint16_t>(t + 1), static_cast<uint16_t>(t + 3), static_cast<uint16_t>(t + 2) };
            std::memcpy(indices + s * 6, quad, sizeof(quad));
        }
        addFlatTriangles(vertices, series, idCounter, pointCount * 2, indices, count * 6, false, nullptr, translation);
        firstSegment += count;
    } while (firstSegment < segments);
}

// Builds a line in two forms of which one shows: a strip up to width 2, quads with discs above
// that. Three counters keep the ids of strip, segments and joins apart. fillDirection is used here
// as the coordinate index itself, so it must be 0 or 1, whereas addHorizontalFill maps other
// numbers to 1.
void Drawer::addLineStrip(const float* points, const SeriesHandleRef& series, int32_t* linesCounter,
    int32_t* segmentsCounter, int32_t* joinsCounter, int32_t size, Colour4f colour, Colour4f colourBelow, float width,
    float baseline, int32_t fillDirection, const LChartGLTranslation& translation)
{
    const uint32_t n = size > 0 ? static_cast<uint32_t>(size) / 2 : 0;
    const bool thin = width <= 2;
    // The form not in use gets clear colours. For a wide line makePiece thus finds the strip
    // transparent and marks it invisible.
    const Colour4f thinAbove = thin ? colour : kClear, thinBelow = thin ? colourBelow : kClear;
    const Colour4f wideAbove = thin ? kClear : colour, wideBelow = thin ? kClear : colourBelow;

    // The thin line, always made so a series keeps the same pieces whatever its width.
    auto* lineVertices = allocate<PlainVertex>(n);
    for (uint32_t i = 0; i < n; ++i)
        lineVertices[i] = { points[2 * i], points[2 * i + 1], -0.0f,
            belowByLineRule(points, n, fillDirection, baseline, i) ? thinBelow : thinAbove };
    addLines(
        lineVertices, series, linesCounter, n, nullptr, 0, GL_LINE_STRIP, width, true, false, nullptr, translation);

    // The wide line: a rectangle per segment, a disc at every point.
    const uint32_t segments = n >= 2 ? n - 1 : 0;
    const uint32_t segmentsPerBatch = kMaxDrawIndices / 6;
    const GLuint disc = m_resources->texture(TextureKind::DiscSprite);
    if (thin) {
        // All clear for a thin line: its pieces are kept under the same ids, hidden and without
        // vertices, so nothing is built or uploaded for them. The depth steps are taken as if
        // they were built, so what is drawn after them lies at the same depths.
        uint32_t first = 0;
        do {
            uint32_t count = std::min(segments - first, segmentsPerBatch);
            addHiddenPiece(series, segmentsCounter, RenderDataType::WideLine, GL_TRIANGLES, count > 0, width, 0,
                &kWideLineSegments, translation);
            first += count;
        } while (first < segments);
        addHiddenPiece(
            series, joinsCounter, RenderDataType::SizedPoints, GL_POINTS, n > 0, width, disc, nullptr, translation);
        return;
    }
    auto wideColours = colourByLineRule(points, n, fillDirection, baseline, wideAbove, wideBelow);
    uint32_t first = 0;
    do {
        uint32_t count = std::min(segments - first, segmentsPerBatch);
        auto* vertices = allocate<OffsetVertex>(count * 4);
        auto* indices = allocate<uint16_t>(count * 6);
        for (uint32_t s = 0; s < count; ++s) {
            uint32_t i = first + s;
            float px = points[2 * i], py = points[2 * i + 1], qx = points[2 * i + 2], qy = points[2 * i + 3];
            float dx = qx - px, dy = qy - py;
            // The two vertices at an end share its position and carry the segment's direction with
            // opposite signs, which tells the two sides of the line apart. Equal neighbouring
            // points give a direction of zero.
            vertices[s * 4 + 0] = { px, py, -0.0f, wideColours[i], dx, dy };
            vertices[s * 4 + 1] = { px, py, -0.0f, wideColours[i], -dx, -dy };
            vertices[s * 4 + 2] = { qx, qy, -0.0f, wideColours[i + 1], dx, dy };
            vertices[s * 4 + 3] = { qx, qy, -0.0f, wideColours[i + 1], -dx, -dy };
            auto v = static_cast<uint16_t>(s * 4);
            const uint16_t quad[6] = { v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 3), static_cast<uint16_t>(v + 2) };
            std::memcpy(indices + s * 6, quad, sizeof(quad));
        }
        addWideLineTriangles(vertices, series, segmentsCounter, count * 4, indices, count * 6, width, false,
            &kWideLineSegments, translation);
        first += count;
    } while (first < segments);

    // A disc as wide as the line fills the notch at a bend and rounds the ends: width 6 gives
    // radius 3. A series of one point has no segments and shows just its disc.
    std::vector<Sprite> joins(n);
    for (uint32_t i = 0; i < n; ++i)
        joins[i] = { points[2 * i], points[2 * i + 1], -0.0f, wideColours[i], disc };
    addSizedSprites(joins, series, joinsCounter, width / 2, nullptr, false, translation);
}

// A marker's colour comes from its own value alone: on the baseline it takes the colour above,
// whatever its neighbours do.
void Drawer::addDataPoints(const float* points, const SeriesHandleRef& series, int32_t* idCounter,
    const GLuint* textures, int32_t size, Colour4f colour, Colour4f colourBelow, float radius, const float* sizes,
    float baseline, int32_t fillDirection, const LChartGLTranslation& translation)
{
    const uint32_t n = size > 0 ? static_cast<uint32_t>(size) / 2 : 0;
    const auto d = static_cast<uint32_t>(fillDirection == 0 ? 0 : 1);
    const GLuint disc = m_resources->texture(TextureKind::DiscSprite);
    // Clear markers of the built-in disc (a series whose style shows no points) make one piece
    // whose every vertex is clear: it is kept hidden, without vertices. Images keep their pieces,
    // one per run of an image.
    const bool images = textures && std::any_of(textures, textures + n, [](GLuint texture) { return texture != 0; });
    if (isClear(colour) && isClear(colourBelow) && !images) {
        addHiddenPiece(
            series, idCounter, RenderDataType::SizedPoints, GL_POINTS, n > 0, 2 * radius, disc, nullptr, translation);
        return;
    }
    std::vector<Sprite> sprites(n);
    for (uint32_t i = 0; i < n; ++i) {
        // textures may be null, and a 0 in it stands for the built-in disc.
        GLuint texture = textures && textures[i] != 0 ? textures[i] : disc;
        Colour4f c = points[2 * i + d] < baseline ? colourBelow : colour;
        sprites[i] = { points[2 * i], points[2 * i + 1], -0.0f, c, texture };
    }
    // The sprites are in the order of the points, so sizes still lines up with them.
    addSizedSprites(sprites, series, idCounter, radius, sizes, false, translation);
}

} // namespace LChartGL
