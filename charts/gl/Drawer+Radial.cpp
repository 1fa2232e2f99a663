/*
 * Builds the pieces of pie and donut slices, of bands between two lines, of candlesticks and of
 * open-high-low-close points. A slice is made in a frame of its own and put in place by a
 * transform stored in its pieces; the other shapes are placed on x and y directly, by the
 * orientation. In candlesticks and open-high-low-close points the parts added first mark their
 * pixels in the stencil, and later parts draw only on or outside those marks. The order of the add
 * calls therefore matters, as it also does for the shared m_depth and for the id counters by which
 * a rebuilt piece replaces the old one.
 */
#include "charts/gl/Drawer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace LChartGL {

namespace {

const StencilSettings kSliceOutline { true, false, GL_REPLACE, GL_ALWAYS };
const StencilSettings kSliceEffect { true, true, GL_REPLACE, GL_ALWAYS };
// Midline and body draw only on unmarked pixels and mark them. The stick then keeps off the marks,
// so it does not show through a half-transparent body, and leaves them in place for the outline.
const StencilSettings kCandleBody { true, false, GL_REPLACE, GL_NOTEQUAL };
const StencilSettings kCandleStick { true, false, GL_KEEP, GL_NOTEQUAL };
// Differs from kCandleStick in the second flag alone. It is taken for the last batch when no
// outline follows to zero the marks.
const StencilSettings kCandleStickLast { true, true, GL_KEEP, GL_NOTEQUAL };
// Draws on marked pixels alone and zeroes them, which keeps the outline within the body.
const StencilSettings kCandleOutline { true, false, GL_ZERO, GL_EQUAL };
// The arms skip what the trunk has marked, so colours are not blended twice where they meet.
const StencilSettings kOHLCArms { true, true, GL_REPLACE, GL_NOTEQUAL };

// effect must lie in 1 to 5, since it indexes the tables without a check; addRadialSlice tests it
// before the call.
TextureKind effectTexture(int32_t effect, bool pie)
{
    static const TextureKind pies[] = { TextureKind::PieEffect1, TextureKind::PieEffect2, TextureKind::PieEffect3,
        TextureKind::PieEffect4, TextureKind::PieEffect5 };
    static const TextureKind donuts[] = { TextureKind::DonutEffect1, TextureKind::DonutEffect2,
        TextureKind::DonutEffect3, TextureKind::DonutEffect4, TextureKind::DonutEffect5 };
    return pie ? pies[effect - 1] : donuts[effect - 1];
}

// Places a (position, value) pair on x and y by the orientation.
void place(float position, float value, int32_t orientation, float& x, float& y)
{
    x = orientation == 1 ? value : position;
    y = orientation == 1 ? position : value;
}

// Gives k at e = 1 and q at e = 0; e = 0.25 takes a quarter of k and three quarters of q.
Colour4f blend(float e, Colour4f k, Colour4f q)
{
    return { e * k.red + (1 - e) * q.red, e * k.green + (1 - e) * q.green, e * k.blue + (1 - e) * q.blue,
        e * k.alpha + (1 - e) * q.alpha };
}

} // namespace

// Builds a slice as fill, outline and shading effect at three depths: starting from 1 they lie at
// 0.998, about 0.996 and about 0.994. Fill and effect take their ids from fillCounter, the parts
// of the outline from outlineCounter.
void Drawer::addRadialSlice(int32_t sliceIndex, const SeriesHandleRef& series, int32_t* fillCounter,
    int32_t* outlineCounter, float startAngle, float endAngle, float innerRadius, float outerRadius, float displacement,
    Colour4f fillColour, Colour4f lineColour, float lineWidth, int32_t effect, float resolutionScale)
{
    const float k = resolutionScale;
    const float R = outerRadius * k;
    const float r = innerRadius * k;
    const float displace = displacement * k;
    const float span = endAngle - startAngle;
    // Any inner radius other than exactly 0 makes a ring with two rims, which changes the vertex
    // layout and the number of outline pieces.
    const bool pie = r == 0;
    // A slice without finite angles or radii has no outline to build: it is left out, not turned
    // into a vertex count no integer holds.
    if (!std::isfinite(span) || !std::isfinite(startAngle) || !std::isfinite(R) || !std::isfinite(r)
        || !std::isfinite(displace)) {
        // No counter or depth has moved yet at this point. Without a handler the slice is left out
        // silently.
        if (auto* handler = m_errorHandler ? m_errorHandler->errorHandler() : nullptr)
            handler->log("Radial slice " + std::to_string(sliceIndex) + " has no finite angles or radii: not drawn");
        return;
    }
    // Segments along the arc, at least 90; no more than the 16-bit indices of a ring can reach.
    const double segments
        = std::max(90.0, std::trunc(std::fabs(span) * R * std::max(0.1f, (0.5f - R / 1500) / k) / M_PI));
    // With scale 1, a full circle of radius 300 has a rate of 0.5 - 300 / 1500 = 0.3 and gets
    // about 2 * 300 * 0.3 = 180 segments; a quarter of it would get 45 and is raised to 90. The
    // rate falls as the radius grows, but not below 0.1. The cap comes from the ring's fill, whose
    // last index is 2 * n + 1: with a limit of 65536, n stops at 32767 and that index at 65535.
    auto n = static_cast<uint32_t>(std::min(segments, static_cast<double>(kMaxDrawIndices / 2 - 1)));
    // The slice is built around the x axis, so it has to be turned by its middle angle, here with
    // a quarter turn added: start 0 and span pi / 2 give pi / 4 + pi / 2 = 3 pi / 4.
    const double theta = static_cast<double>(startAngle) + span / 2.0 + M_PI / 2;
    RadialTransform transform;
    // Clip space runs from -1 to 1, so 2 / size scales viewport units to it. Entries 0 and 1 carry
    // the scale of x, entries 2 and 3 that of y. The signs make the matrix a turn with a mirror,
    // which does not show because the slice is symmetric about its own x axis.
    const auto sx = static_cast<float>(2 / m_viewportWidth), sy = static_cast<float>(2 / m_viewportHeight);
    transform.projMat[0] = sx * static_cast<float>(std::cos(theta));
    transform.projMat[1] = sx * static_cast<float>(std::sin(theta));
    transform.projMat[2] = sy * static_cast<float>(std::sin(theta));
    transform.projMat[3] = -sy * static_cast<float>(std::cos(theta));
    transform.displace = displace;
    // Runs from minus half to plus half the span: for 90 degrees and n = 90, i = 0 gives -45, i =
    // 45 gives 0 and i = 90 gives 45. The sign of the span matters only for the middle angle
    // above.
    auto angle = [&](uint32_t i) { return -std::fabs(span) / 2 + static_cast<float>(i) * std::fabs(span) / n; };

    // Built every frame; a slice turned from pie to donut (or back) first loses the outline pieces
    // its new form does not build.
    dropOtherOutline(series, *outlineCounter, pie);

    // The fill, in the slice's own frame.
    const uint32_t vertexCount = pie ? n + 2 : 2 * (n + 1);
    // A pie is a fan of the centre and n + 1 rim points, with one triangle for each segment. A
    // ring has two rims of n + 1 points and two triangles for each segment: n = 90 gives 182
    // vertices and 540 indices.
    const uint32_t indexCount = pie ? 3 * n : 6 * n;
    auto* fill = allocate<RadialVertex>(vertexCount);
    auto* indices = allocate<uint16_t>(indexCount);
    if (pie) {
        // The last two fields are the same for all points of a rim, so across the slice they
        // change with the radius and not with the angle.
        fill[0] = { 0, 0, 0, fillColour, 0.52f, 0.52f };
        for (uint32_t i = 0; i <= n; ++i)
            fill[i + 1] = { R * std::cos(angle(i)), R * std::sin(angle(i)), 0, fillColour, 0.955f, 0.955f };
        for (uint32_t i = 0; i < n; ++i) {
            indices[3 * i] = 0;
            indices[3 * i + 1] = static_cast<uint16_t>(i + 1);
            indices[3 * i + 2] = static_cast<uint16_t>(i + 2);
        }
    } else {
        // The inner rim runs forward and the outer one backward. The vertices thus go once round
        // the ring, and each rim is a run of consecutive indices, as addArc needs.
        for (uint32_t i = 0; i <= n; ++i) {
            fill[i] = { r * std::cos(angle(i)), r * std::sin(angle(i)), 0, fillColour, 0.95f, 0.95f };
            fill[2 * n + 1 - i] = { R * std::cos(angle(i)), R * std::sin(angle(i)), 0, fillColour, 0.05f, 0.05f };
        }
        for (uint32_t i = 0; i < n; ++i) {
            // Inner point i faces outer point j + 1. With n = 90 and i = 0, the quad joins inner 0
            // and 1 to outer 181 and 180.
            uint32_t j = 2 * n - i;
            const uint16_t quad[6]
                = { static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(j + 1),
                      static_cast<uint16_t>(i + 1), static_cast<uint16_t>(j), static_cast<uint16_t>(j + 1) };
            std::memcpy(indices + 6 * i, quad, sizeof(quad));
        }
    }
    // The fill and its effect share one index block.
    auto indexBlock = std::make_shared<VboData>(indices, indexCount, true, &set(BufferKind::Indices));

    // The depth is written by hand because makePiece would make a separate index block for each
    // piece.
    m_depth *= 0.998f;
    for (uint32_t i = 0; i < vertexCount; ++i)
        fill[i].z = m_depth;
    {
        auto block = std::make_shared<VboData>(fill, vertexCount, true, &set(BufferKind::RadialVertices));
        RenderData piece(series, block, indexBlock, fillCounter, GL_TRIANGLES, nullptr, nullptr);
        piece.type = RenderDataType::RadialFill;
        piece.vertexCount = static_cast<int32_t>(vertexCount);
        piece.indexCount = static_cast<int32_t>(indexCount);
        piece.radial = transform;
        addOrReplaceRenderData(series, piece, true);
    }
    // A piece that would draw nothing (a clear outline, an effect without texture) keeps its id,
    // hidden and without vertices: nothing is built, uploaded or drawn for it.
    auto addHidden = [&](int32_t* counter, RenderDataType type, GLenum mode, const StencilSettings* stencil,
                         float width, GLuint texture, bool sprites) {
        // Unlike addHiddenPiece, this takes no depth step: the slice steps m_depth once for the
        // whole outline and once for the effect, whether they show or not.
        RenderData piece(series, nullptr, nullptr, counter, mode, stencil, nullptr);
        piece.type = type;
        piece.lineWidth = width;
        piece.texture = texture;
        piece.drawAsSprites = sprites;
        piece.invisible = true;
        piece.radial = transform;
        addOrReplaceRenderData(series, piece, false);
    };

    // The outline: wide arcs along the rims, then the two straight edges.
    m_depth *= 0.998f;
    const bool outlineShows = lineColour.alpha > 0;
    const GLuint disc = m_resources->texture(TextureKind::DiscSprite);
    // Reads the fill's array after a block was made from it, as the effect's copy does further
    // down, so the array must stay valid until then.
    auto position = [&](uint32_t i) { return std::pair { fill[i].x, fill[i].y }; };
    // Follows the fill's vertices from the first index to the second, both included, which makes
    // to - from segments. Each becomes four vertices that carry its direction with both signs.
    auto addArc = [&](uint32_t from, uint32_t to) {
        if (!outlineShows) {
            addHidden(
                outlineCounter, RenderDataType::RadialOutline, GL_LINE_STRIP, &kSliceOutline, lineWidth, disc, true);
            return;
        }
        uint32_t segments = to - from;
        auto* vertices = allocate<OffsetVertex>(segments * 4);
        auto* arcIndices = allocate<uint16_t>(segments * 6);
        for (uint32_t s = 0; s < segments; ++s) {
            auto [px, py] = position(from + s);
            auto [qx, qy] = position(from + s + 1);
            float dx = qx - px, dy = qy - py;
            vertices[4 * s] = { px, py, m_depth, lineColour, dx, dy };
            vertices[4 * s + 1] = { px, py, m_depth, lineColour, -dx, -dy };
            vertices[4 * s + 2] = { qx, qy, m_depth, lineColour, dx, dy };
            vertices[4 * s + 3] = { qx, qy, m_depth, lineColour, -dx, -dy };
            auto v = static_cast<uint16_t>(4 * s);
            const uint16_t quad[6] = { v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2),
                static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 3), static_cast<uint16_t>(v + 2) };
            std::memcpy(arcIndices + 6 * s, quad, sizeof(quad));
        }
        auto vertexBlock = std::make_shared<VboData>(vertices, segments * 4, true, &set(BufferKind::OffsetVertices));
        auto arcIndexBlock = std::make_shared<VboData>(arcIndices, segments * 6, true, &set(BufferKind::Indices));
        // dropOtherOutline tells an arc from the edges by this mode, so the hidden form above has
        // to use the same one.
        RenderData piece(series, vertexBlock, arcIndexBlock, outlineCounter, GL_LINE_STRIP, &kSliceOutline, nullptr);
        piece.type = RenderDataType::RadialOutline;
        piece.vertexCount = static_cast<int32_t>(segments * 4);
        piece.indexCount = static_cast<int32_t>(segments * 6);
        piece.lineWidth = lineWidth;
        piece.texture = disc;
        piece.drawAsSprites = true;
        piece.radial = transform;
        addOrReplaceRenderData(series, piece, false);
    };
    if (pie) {
        // Vertex 0 is the centre, so a pie's rim is vertices 1 to n + 1.
        addArc(1, n + 1);
    } else {
        addArc(0, n);
        addArc(n + 1, 2 * n + 1);
    }
    if (outlineShows) {
        // Two separate lines, given as pairs of fill vertices. A pie joins the centre to the rim's
        // start and the rim's end to the centre. A ring with n = 90 joins 90 to 91 at one end and
        // 181 to 0 at the other.
        const uint32_t edgeIndices[4] = { pie ? 0 : n, pie ? 1 : n + 1, pie ? n + 1 : 2 * n + 1, 0u };
        auto* edges = allocate<PlainVertex>(4);
        for (uint32_t i = 0; i < 4; ++i) {
            auto [x, y] = position(edgeIndices[i]);
            edges[i] = { x, y, m_depth, lineColour };
        }
        auto block = std::make_shared<VboData>(edges, 4, true, &set(BufferKind::Vertices));
        RenderData piece(series, block, nullptr, outlineCounter, GL_LINES, &kSliceOutline, nullptr);
        piece.type = RenderDataType::RadialOutline;
        piece.vertexCount = 4;
        piece.lineWidth = lineWidth / 2;
        piece.radial = transform;
        addOrReplaceRenderData(series, piece, false);
    } else {
        addHidden(outlineCounter, RenderDataType::RadialOutline, GL_LINES, &kSliceOutline, lineWidth / 2, 0, false);
    }

    // The shading effect over the fill: a copy of it a step nearer.
    m_depth *= 0.998f;
    // The range test has to come first, as it guards the tables in effectTexture. A clear fill
    // gets no effect, so no shading appears over a slice that is not seen.
    const GLuint texture
        = effect >= 1 && effect <= 5 && fillColour.alpha > 0 ? m_resources->texture(effectTexture(effect, pie)) : 0;
    if (texture == 0) {
        addHidden(fillCounter, RenderDataType::RadialTexture, GL_TRIANGLES, &kSliceEffect, 0, 0, false);
        return;
    }
    auto* effectVertices = allocate<RadialVertex>(vertexCount);
    // Same vertices in the same order, so the fill's index block fits the copy; only the depth
    // differs.
    std::memcpy(effectVertices, fill, vertexCount * sizeof(RadialVertex));
    for (uint32_t i = 0; i < vertexCount; ++i)
        effectVertices[i].z = m_depth;
    auto block = std::make_shared<VboData>(effectVertices, vertexCount, true, &set(BufferKind::RadialVertices));
    RenderData piece(series, block, indexBlock, fillCounter, GL_TRIANGLES, &kSliceEffect, nullptr);
    piece.type = RenderDataType::RadialTexture;
    piece.vertexCount = static_cast<int32_t>(vertexCount);
    piece.indexCount = static_cast<int32_t>(indexCount);
    piece.texture = texture;
    piece.radial = transform;
    addOrReplaceRenderData(series, piece, false);
    (void)sliceIndex;
}

// firstId is the id that the first outline piece is about to take, so this must run before
// outlineCounter moves. Counted from there, a pie has its arc at place 0 and its edges at 1; a
// donut has arcs at 0 and 1 and its edges at 2.
void Drawer::dropOtherOutline(const SeriesHandleRef& series, int32_t firstId, bool pie)
{
    // A pie's outline is an arc and its edges; a donut's two arcs and its edges.
    auto stale = [&](const RenderData& piece) {
        if (piece.type != RenderDataType::RadialOutline)
            return false;
        const int32_t place = piece.id - firstId;
        // Place 0 is an arc in both forms and is simply replaced. For a pie, the donut's second
        // arc and its edges are stale; for a donut, the pie's edges are.
        return pie ? (place == 1 && piece.mode != GL_LINES) || place == 2 : place == 1 && piece.mode == GL_LINES;
    };
    // Collected first and removed afterwards, so that the pieces do not change while they are
    // being walked.
    std::vector<RenderData> old;
    forEachPieceWithIds(series, firstId + 1, 2, [&](RenderData& piece) {
        if (stale(piece))
            old.push_back(piece);
    });
    for (const auto& piece : old)
        removeRenderData(series, piece, false);
}

// Fills the band with a single strip, coloured by which of the two lines is higher. low must hold
// its points at the same positions as high, because only its values are read. The strip has no
// indices and so needs no batches.
void Drawer::addBandFill(const float* high, const SeriesHandleRef& series, const float* low, int32_t* idCounter,
    int32_t size, Colour4f colourAbove, Colour4f colourBelow, int32_t orientation,
    const LChartGLTranslation& translation)
{
    const uint32_t n = size > 0 ? static_cast<uint32_t>(size) / 2 : 0;
    const uint32_t positionIndex = orientation == 1 ? 1 : 0, valueIndex = 1 - positionIndex;
    auto p = [&](uint32_t i) { return high[2 * i + positionIndex]; };
    auto h = [&](uint32_t i) { return high[2 * i + valueIndex]; };
    auto l = [&](uint32_t i) { return low[2 * i + valueIndex]; };

    // Every crossing adds two vertices; count them first so the strip is sized exactly.
    uint32_t crossings = 0;
    // This test must agree with the one in the loop below: each crossing found there writes two
    // more vertices into an array sized from this count.
    for (uint32_t i = 1; i < n; ++i)
        if ((h(i - 1) >= l(i - 1)) != (h(i) >= l(i)))
            ++crossings;
    const uint32_t vertexCount = 2 * n + 2 * crossings;
    auto* strip = allocate<PlainVertex>(vertexCount);
    uint32_t written = 0;
    auto write = [&](float position, float value, Colour4f colour) {
        PlainVertex vertex { 0, 0, -0.0f, colour };
        place(position, value, orientation, vertex.x, vertex.y);
        strip[written++] = vertex;
    };
    bool above = false;
    for (uint32_t i = 0; i < n; ++i) {
        Colour4f colour;
        bool crossing = false;
        if (i == 0) {
            above = h(i) >= l(i);
            colour = above ? colourAbove : colourBelow;
        } else if (h(i) < l(i)) {
            colour = colourBelow;
            crossing = above;
            above = false;
        } else {
            colour = colourAbove;
            crossing = !above;
            // The lines have met, with the same values as at the point before, and high drops
            // under low next, so this point already takes the colour below. above still becomes
            // true, so the crossing counted for the next point is written; with no gap here its m
            // is 0 and it falls on this point.
            bool touching = h(i) == l(i) && i + 1 < n && h(i - 1) == h(i) && l(i - 1) == l(i) && h(i + 1) < l(i + 1);
            if (touching)
                colour = colourBelow;
            above = true;
        }
        if (crossing) {
            float dPrevious = std::fabs(h(i - 1) - l(i - 1)), dThis = std::fabs(h(i) - l(i));
            // The crossing divides the step in the ratio of the two gaps. Gaps of 3 and then 1
            // give m = 0.75: between positions 10 and 20 it lies at 17.5, and a high line going
            // from 8 to 4 is then at 5.
            float m = dPrevious + dThis == 0 ? 1 : dPrevious / (dPrevious + dThis);
            float position = p(i - 1) + m * (p(i) - p(i - 1));
            float value = h(i - 1) + m * (h(i) - h(i - 1));
            PlainVertex previous = strip[written - 1];
            // The crossing is written twice, in the old and in the new colour, so the colour
            // changes there at once. Triangles that use both copies have no area.
            write(position, value, previous.colour);
            write(position, value, colour);
        }
        write(p(i), h(i), colour);
        write(p(i), l(i), colour);
    }
    auto piece = makePiece(series, BufferKind::Vertices, strip, written, sizeof(PlainVertex), nullptr, 0, idCounter,
        GL_TRIANGLE_STRIP, nullptr, &translation);
    piece.type = RenderDataType::Flat;
    addOrReplaceRenderData(series, piece, false);
}

// count is the number of candles. Each has five floats: the position, one end of the stick, the
// two ends of the body and the other end of the stick. A batch adds midlines, bodies, sticks and
// outlines in that order, on which the stencil settings rely.
void Drawer::addCandlesticks(const float* data, const SeriesHandleRef& series, int32_t* bodyCounter,
    int32_t* linesCounter, int32_t count, const std::vector<Colour4f>& colours,
    const std::vector<Colour4f>& gradientColours, Colour4f outlineColour, Colour4f stickColour, bool hasOutline,
    bool hasStickColour, float candleWidth, float outlineWidth, float stickWidth, int32_t orientation,
    float resolutionScale, const LChartGLTranslation& translation)
{
    const uint32_t candles = count > 0 ? static_cast<uint32_t>(count) : 0;
    const float hw = candleWidth / 2;
    // The outline needs the most indices, eight for a candle. With a limit of 65536 a batch holds
    // 8192 candles, whose 32768 body vertices fit 16-bit indices.
    const uint32_t perBatch = kMaxDrawIndices / 8;
    // Candles past the end of a colour list get a default colour instead of a read outside the
    // vector.
    auto colourAt
        = [](const std::vector<Colour4f>& list, uint32_t i) { return i < list.size() ? list[i] : Colour4f {}; };
    uint32_t first = 0;
    do {
        const uint32_t n = std::min(candles - first, perBatch);
        // Also true without candles, when the loop still runs once and adds empty pieces.
        const bool last = first + n >= candles;
        auto* mids = allocate<OffsetVertex>(n * 2);
        auto* bodies = allocate<PlainVertex>(n * 4);
        auto* bodyIndices = allocate<uint16_t>(n * 6);
        auto* sticks = allocate<PlainVertex>(n * 2);
        auto* outlines = hasOutline ? allocate<PlainVertex>(n * 4) : nullptr;
        auto* outlineIndices = hasOutline ? allocate<uint16_t>(n * 8) : nullptr;
        for (uint32_t c = 0; c < n; ++c) {
            const float* candle = data + 5 * (first + c);
            float p = candle[0], H = candle[1], U = candle[2], W = candle[3], L = candle[4];
            Colour4f K = colourAt(colours, first + c), Q = colourAt(gradientColours, first + c);
            auto vertex = [&](float position, float value, Colour4f colour) {
                PlainVertex v { 0, 0, -0.0f, colour };
                place(position, value, orientation, v.x, v.y);
                return v;
            };
            bodies[4 * c] = vertex(p - hw, U, K);
            bodies[4 * c + 1] = vertex(p - hw, W, K);
            bodies[4 * c + 2] = vertex(p + hw, U, Q);
            bodies[4 * c + 3] = vertex(p + hw, W, Q);
            auto b = static_cast<uint16_t>(4 * c);
            const uint16_t quad[6] = { b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2) };
            std::memcpy(bodyIndices + 6 * c, quad, sizeof(quad));
            // The stick runs from end to end, through the body; the stencil hides the part inside.
            sticks[2 * c] = vertex(p, H, hasStickColour ? stickColour : K);
            sticks[2 * c + 1] = vertex(p, L, hasStickColour ? stickColour : K);
            // The midline keeps a candle visible when both ends of its body are equal and the quad
            // has no area. For ends 12 and 8 it lies at 10.
            float m = U - (U - W) / 2;
            PlainVertex left = vertex(p - hw, m, K), right = vertex(p + hw, m, Q);
            float ox = orientation == 1 ? 0 : 0.5f, oy = orientation == 1 ? 0.5f : 0;
            mids[2 * c] = { left.x, left.y, -0.0f, K, ox, oy };
            mids[2 * c + 1] = { right.x, right.y, -0.0f, Q, -ox, -oy };
            if (hasOutline) {
                for (uint32_t corner = 0; corner < 4; ++corner) {
                    outlines[4 * c + corner] = bodies[4 * c + corner];
                    outlines[4 * c + corner].colour = outlineColour;
                }
                // A-D1, D1-D2, D2-B, B-A.
                const uint16_t sides[8]
                    = { b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3),
                          static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 1), b };
                std::memcpy(outlineIndices + 8 * c, sides, sizeof(sides));
            }
        }
        // Goes ahead of the bodies, which then skip the pixels it has marked instead of blending
        // over them.
        addOffsetLines(
            mids, series, linesCounter, n * 2, GL_LINES, 2 * resolutionScale, false, &kCandleBody, translation);
        addFlatTriangles(bodies, series, bodyCounter, n * 4, bodyIndices, n * 6, false, &kCandleBody, translation);
        // The sticks lie a depth step nearer than the bodies, so without the stencil test they
        // would cover them.
        addLines(sticks, series, linesCounter, n * 2, nullptr, 0, GL_LINES, stickWidth, false, false,
            last && !hasOutline ? &kCandleStickLast : &kCandleStick, translation);
        // Drawn at double width because the half outside the marked body is cut off: an
        // outlineWidth of 2 is drawn 4 wide and 2 of it show.
        if (hasOutline)
            addLines(outlines, series, linesCounter, n * 4, outlineIndices, n * 8, GL_LINES, 2 * outlineWidth, false,
                false, &kCandleOutline, translation);
        first += n;
    } while (first < candles);
}

// Builds a trunk from high to low for each point, with an arm for the open value on one side and
// one for the close value on the other. All trunks go into one piece and all arms into another,
// whatever the count, as neither uses indices.
void Drawer::addOHLCPoints(const float* data, const SeriesHandleRef& series, int32_t* trunkCounter, int32_t* armCounter,
    int32_t count, const std::vector<Colour4f>& colours, const std::vector<Colour4f>& gradientColours,
    int32_t orientation, float armSpan, float trunkWidth, float armWidth, const LChartGLTranslation& translation)
{
    const uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0;
    auto* trunks = allocate<PlainVertex>(n * 2);
    auto* arms = allocate<OffsetVertex>(n * 4);
    for (uint32_t i = 0; i < n; ++i) {
        const float* point = data + 5 * i;
        float p = point[0], high = point[1], open = point[2], close = point[3], low = point[4];
        Colour4f K = i < colours.size() ? colours[i] : Colour4f {};
        Colour4f Q = i < gradientColours.size() ? gradientColours[i] : Colour4f {};
        // Gives an arm the colour the trunk has at that height: with low 10 and high 20, a value
        // of 15 gives half of each colour. Where high equals low, e is 1, which avoids dividing by
        // zero and gives the colour at the high end.
        auto colourAt = [&](float v) { return blend(high - low > 0 ? (v - low) / (high - low) : 1, K, Q); };
        auto plain = [&](float position, float value, Colour4f colour) {
            PlainVertex v { 0, 0, -0.0f, colour };
            place(position, value, orientation, v.x, v.y);
            return v;
        };
        auto offset = [&](float position, float value, Colour4f colour) {
            PlainVertex v = plain(position, value, colour);
            return OffsetVertex { v.x, v.y, -0.0f, colour, 0, 0 };
        };
        trunks[2 * i] = plain(p, high, K);
        trunks[2 * i + 1] = plain(p, low, Q);
        // An arm is half of armSpan long and meets the trunk: position 10 and span 4 give 8 to 10
        // for open and 10 to 12 for close.
        arms[4 * i] = offset(p - armSpan / 2, open, colourAt(open));
        arms[4 * i + 1] = offset(p, open, colourAt(open));
        arms[4 * i + 2] = offset(p, close, colourAt(close));
        arms[4 * i + 3] = offset(p + armSpan / 2, close, colourAt(close));
    }
    // The trunks go first, to mark the pixels that the arms must leave out.
    addLines(
        trunks, series, trunkCounter, n * 2, nullptr, 0, GL_LINES, trunkWidth, false, false, &kCandleBody, translation);
    addOffsetLines(arms, series, armCounter, n * 4, GL_LINES, armWidth, false, &kOHLCArms, translation);
}

} // namespace LChartGL
