/*
 * Checks the geometry and the piece bookkeeping the drawer produces for radial slices, bands
 * between two lines, candlesticks and OHLC bars, with the GL calls faked. A test hands angles or
 * raw float arrays to an add call, along with counters that give the pieces their ids, then reads
 * the stored pieces back by series handle and piece type. Opaque and transparent pieces lie in
 * separate maps, so an opaque slice's fill and its effect are found in different places. Where
 * drawing matters, a frame runs as beginFrame, the add calls, then render, and the recorded calls
 * are counted.
 */
#include "charts/gl/Drawer.h"

#include "charts/gl/tests/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <set>

using namespace LChartGL;

namespace {

// Red and blue share no channel, so one channel tells which colour a vertex took: red == 1 for the
// normal colour, blue == 1 for the inverted one.
const Colour4f kRadialRed { 1, 0, 0, 1 };
const Colour4f kRadialBlue { 0, 0, 1, 1 };
const Colour4f kWhite { 1, 1, 1, 1 };

// GoogleTest builds a new fixture for each test, so series indices and piece ids may start from 0
// again in every test without meeting pieces of another.
class DrawerRadialTest : public ::testing::Test {
protected:
    // With 400 pixels across, one pixel is 2 / 400 of the clip range; the projMat checks below
    // rest on that factor.
    void SetUp() override { m_drawer.setViewportSize(400, 400); }

    // Gathers a series' pieces from both maps, whatever their type. A handle that a map does not
    // know is skipped, so a series with no pieces gives an empty list. The pointers lead into the
    // drawer's own lists: ask again after adding or removing pieces.
    std::vector<const RenderData*> all(const SeriesHandleRef& handle)
    {
        std::vector<const RenderData*> result;
        for (const auto* map : { &m_drawer.opaqueRenderData(), &m_drawer.transparentRenderData() }) {
            auto found = map->find(handle);
            if (found == map->end())
                continue;
            for (const auto& [type, pieces] : found->second)
                for (const auto& piece : pieces)
                    result.push_back(&piece);
        }
        return result;
    }

    // Members are built in this order and destroyed in reverse, so the recorder is there before
    // the drawer is constructed and outlives it. The error handle is kept as a member because a
    // test reads what its handler logged.
    GLCallRecorder m_recorder { GLCallRecorder::Mode::Fake };
    LChartGL::ErrorHandlerHandleRef m_errors { throwingHandle() };
    Drawer m_drawer { false, m_errors };
};

} // namespace

TEST_F(DrawerRadialTest, SliceSegmentsGrowWithRadiusAndAngleAndNeverFallBelowNinety)
{
    struct Case {
        float span, inner, outer, scale;
        int32_t vertices, indices;
    };
    // In both rows the index count is three for each vertex beyond the first two: (92 - 2) * 3 =
    // 270 and (374 - 2) * 3 = 1116. The first row is the small slice that sits on the floor of
    // ninety triangles.
    const Case cases[] = { { float(M_PI / 2), 0, 100, 2, 92, 270 }, { float(2 * M_PI), 200, 400, 1, 374, 1116 } };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vertices);
        auto handle = series(index++);
        int32_t fill = 0, outline = 0;
        m_drawer.addRadialSlice(
            0, handle, &fill, &outline, 0, c.span, c.inner, c.outer, 0, kRadialRed, kWhite, 2, 1, c.scale);
        // The fill colour has alpha 1, so the fill is stored as opaque, while the effect and the
        // outlines of the same slice are stored as transparent.
        const auto& fillPiece = m_drawer.opaqueRenderData().at(handle).at(RenderDataType::RadialFill)[0];
        EXPECT_EQ(fillPiece.vertexCount, c.vertices);
        EXPECT_EQ(fillPiece.indexCount, c.indices);
        const auto& effect = m_drawer.transparentRenderData().at(handle).at(RenderDataType::RadialTexture)[0];
        // The fill and the effect share their indices.
        EXPECT_EQ(effect.indices, fillPiece.indices);
        // The fill took id 0 from the shared counter and the effect the next one.
        EXPECT_EQ(effect.id, 1);
        EXPECT_NE(effect.texture, 0u);
        const auto& outlines = m_drawer.transparentRenderData().at(handle).at(RenderDataType::RadialOutline);
        // An inner radius of 0 makes a pie, with one arc and the straight edges; a donut has a
        // second arc. The edges come last, as two separate lines of two vertices each.
        EXPECT_EQ(outlines.size(), c.inner == 0 ? 2u : 3u);
        EXPECT_EQ(outlines.back().vertexCount, 4);
        // The slice is added with an outline width of 2, and the edges carry 1 in both rows, so
        // the scale (2, then 1) does not enter here.
        EXPECT_EQ(outlines.back().lineWidth, 1);
    }
}

TEST_F(DrawerRadialTest, ASliceMovesAsAWholeAndAClearSliceGetsNoEffectTexture)
{
    auto handle = series(0);
    const int32_t slice = 2;
    // A slice owns three ids starting at three times its number, here 6, 7 and 8. Both counters
    // start there, so the fill, its effect and the outlines can be addressed by id alone.
    int32_t fill = 3 * slice, outline = 3 * slice;
    m_drawer.addRadialSlice(slice, handle, &fill, &outline, 0, 1, 50, 100, 0, { 0, 0, 0, 0 }, kWhite, 2, 1, 1);
    EXPECT_EQ(m_drawer.transparentRenderData().at(handle).at(RenderDataType::RadialTexture)[0].texture, 0u);

    // Going through the slice's three ids reaches its fill, its effect and its outlines, which is
    // how the whole slice moves together.
    for (int32_t id = 3 * slice; id < 3 * slice + 3; ++id)
        m_drawer.updateRadialSlice(handle, id, 7, float(M_PI), 3);
    for (const auto* piece : all(handle)) {
        SCOPED_TRACE(piece->id);
        EXPECT_EQ(piece->radial.displace, 7);
        // The angle passed is pi, and 2 / 400 * cos(pi) = -2 / 400. The angle is used as given,
        // with no quarter turn added to it.
        EXPECT_NEAR(piece->radial.projMat[0], -2.0f / 400, 1e-6);
        EXPECT_EQ(piece->lineWidth, 3);
    }
}

TEST_F(DrawerRadialTest, BandsSwitchColourWhereTheLinesCross)
{
    struct Case {
        std::vector<float> high, low;
        int32_t vertices;
    };
    // Two vertices per data point plus two per crossing. The first row has two points and one
    // crossing: 4 + 2 = 6. The second has three points on lines that coincide, which is no
    // crossing: 6. The third has three points and two crossings: 6 + 4 = 10.
    const Case cases[] = {
        { { 0, 1, 1, 0 }, { 0, 0, 1, 1 }, 6 },
        { { 0, 1, 1, 1, 2, 1 }, { 0, 1, 1, 1, 2, 1 }, 6 },
        { { 0, 1, 1, 0, 2, 1 }, { 0, 0, 1, 1, 2, 0 }, 10 },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vertices);
        auto handle = series(index++);
        int32_t counter = 0;
        m_drawer.addBandFill(c.high.data(), handle, c.low.data(), &counter, static_cast<int32_t>(c.high.size()),
            kRadialRed, kRadialBlue, 0, kIdentityTranslation);
        const auto& piece = m_drawer.transparentRenderData().at(handle).at(RenderDataType::Flat)[0];
        EXPECT_EQ(piece.vertexCount, c.vertices);
        EXPECT_EQ(piece.mode, static_cast<GLenum>(GL_TRIANGLE_STRIP));
        const auto* v = static_cast<const PlainVertex*>(piece.vertices->data());
        // The index was already raised when the handle was made, so 1 means the first row. There
        // the lines y = 1 - x and y = x meet at (0.5, 0.5), and both vertices of the crossing
        // stand at that point, red first and then blue.
        if (index == 1) {
            EXPECT_EQ(v[2].x, 0.5f);
            EXPECT_EQ(v[2].y, 0.5f);
            EXPECT_EQ(v[2].colour.red, 1);
            EXPECT_EQ(v[3].colour.blue, 1);
            EXPECT_EQ(v[5].colour.blue, 1);
        }
        // In the second row the lines coincide all along, and a gap of zero with no inversion
        // after it keeps the normal colour.
        if (index == 2) {
            for (int i = 0; i < piece.vertexCount; ++i)
                EXPECT_EQ(v[i].colour.red, 1);
        }
    }
}

TEST_F(DrawerRadialTest, BandStripsInsertTheCrossingPointOfTheLinesWhereverTheyCross)
{
    // A strip vertex: x, y and whether it has the inverted colour (blue) rather than the normal
    // one (red). Crossings lie where the two lines meet, worked out by hand.
    struct Vertex {
        float x, y;
        bool inverted;
        // Compares floats exactly. That works because the crossings in the table are binary
        // fractions such as 0.75 and 3.75, which a float holds without rounding.
        bool operator==(const Vertex&) const = default;
    };
    struct Case {
        const char* name;
        std::vector<float> high, low;
        int32_t orientation;
        std::vector<Vertex> strip;
    };
    // A strip lists the high point, then the low point, for each data point. A crossing adds two
    // vertices at the same spot, the first in the colour being left and the second in the new one,
    // so the colour switches there instead of blending along the segment. The row along y is the
    // row before it with x and y exchanged, in the input and in the expected strip.
    const Case cases[] = {
        { "no crossing", { 0, 4, 1, 5, 2, 6 }, { 0, 1, 1, 2, 2, 3 }, 0,
            { { 0, 4, false }, { 0, 1, false }, { 1, 5, false }, { 1, 2, false }, { 2, 6, false }, { 2, 3, false } } },
        // The lines meet half-way, at (1, 2).
        { "one crossing", { 0, 4, 2, 0 }, { 0, 0, 2, 4 }, 0,
            { { 0, 4, false }, { 0, 0, false }, { 1, 2, false }, { 1, 2, true }, { 2, 0, true }, { 2, 4, true } } },
        { "one crossing along y", { 4, 0, 0, 2 }, { 0, 0, 4, 2 }, 1,
            { { 4, 0, false }, { 0, 0, false }, { 2, 1, false }, { 2, 1, true }, { 0, 2, true }, { 4, 2, true } } },
        // Gaps 3 then 1 meet three quarters of the way; 1 then 3 a quarter; 3 then 1 again.
        { "three crossings", { 0, 3, 1, 0, 3, 3, 4, -1 }, { 0, 0, 1, 1, 3, 0, 4, 0 }, 0,
            { { 0, 3, false }, { 0, 0, false }, { 0.75f, 0.75f, false }, { 0.75f, 0.75f, true }, { 1, 0, true },
                { 1, 1, true }, { 1.5f, 0.75f, true }, { 1.5f, 0.75f, false }, { 3, 3, false }, { 3, 0, false },
                { 3.75f, 0, false }, { 3.75f, 0, true }, { 4, -1, true }, { 4, 0, true } } },
        // The lines touch at the first two points and part inverted: the touching stretch takes
        // the inverted colour, and the crossing sits where the lines still touch.
        { "a touching stretch before an inversion", { 0, 1, 1, 1, 2, 0 }, { 0, 1, 1, 1, 2, 2 }, 0,
            { { 0, 1, false }, { 0, 1, false }, { 1, 1, true }, { 1, 1, true }, { 1, 1, true }, { 1, 1, true },
                { 2, 0, true }, { 2, 2, true } } },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto handle = series(index++);
        int32_t counter = 0;
        m_drawer.addBandFill(c.high.data(), handle, c.low.data(), &counter, static_cast<int32_t>(c.high.size()),
            kRadialRed, kRadialBlue, c.orientation, kIdentityTranslation);
        const auto& piece = m_drawer.transparentRenderData().at(handle).at(RenderDataType::Flat)[0];
        ASSERT_EQ(piece.vertexCount, static_cast<int32_t>(c.strip.size()));
        const auto* v = static_cast<const PlainVertex*>(piece.vertices->data());
        std::vector<Vertex> strip;
        for (int32_t i = 0; i < piece.vertexCount; ++i) {
            // Makes sure a vertex has one of the two pure colours, since the next line reads
            // anything that is not blue as normal.
            EXPECT_TRUE(v[i].colour.red == 1 || v[i].colour.blue == 1) << i;
            strip.push_back({ v[i].x, v[i].y, v[i].colour.blue == 1 });
        }
        EXPECT_EQ(strip, c.strip);
    }
}

TEST_F(DrawerRadialTest, CandlesAndOHLCBarsMakeTheirPiecesWithTheirStencilRoles)
{
    auto handle = series(0);
    int32_t bodies = 0, lines = 0;
    // position, upper stick, upper body, lower body, lower stick; the second is flat.
    const float candles[] = { 1, 10, 8, 4, 2, 2, 6, 5, 5, 4 };
    // The 2 is the number of candles, five floats each, not the number of floats.
    m_drawer.addCandlesticks(candles, handle, &bodies, &lines, 2, { kRadialRed, kRadialRed },
        { kRadialBlue, kRadialBlue }, kWhite, kWhite, true, false, 0.5f, 1, 1, 0, 1, kIdentityTranslation);
    const auto& types = m_drawer.transparentRenderData().at(handle);
    // Two triangles for each of the two bodies: 2 * 6 = 12 indices. The flat candle, whose upper
    // and lower body are both 5, has its six as well.
    EXPECT_EQ(types.at(RenderDataType::Flat)[0].indexCount, 12);
    EXPECT_EQ(types.at(RenderDataType::Line).size(), 2u); // sticks and outlines
    EXPECT_EQ(types.at(RenderDataType::Line)[1].stencil.func, static_cast<GLenum>(GL_EQUAL));
    EXPECT_EQ(types.at(RenderDataType::Line)[1].lineWidth, 2);
    const auto& mids = types.at(RenderDataType::PixelOffset)[0];
    EXPECT_EQ(mids.lineWidth, 2);
    // Each mid line has two vertices, so index 2 is the first vertex of the second candle.
    const auto* mid = static_cast<const OffsetVertex*>(mids.vertices->data());
    EXPECT_EQ(mid[2].y, 5); // the flat candle's mid line lies on its body
    EXPECT_EQ(mid[2].offsetX, 0.5f);
    // Sticks, outlines and mid lines draw their ids from the one line counter, though the mid
    // lines are stored under another type; the bodies have a counter of their own.
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(bodies, 1);

    auto ohlc = series(1);
    int32_t trunks = 0, arms = 0;
    const float points[] = { 1, 5, 5, 5, 5 };
    m_drawer.addOHLCPoints(
        points, ohlc, &trunks, &arms, 1, { kRadialRed }, { kRadialBlue }, 0, 1, 1, 1, kIdentityTranslation);
    const auto& armPiece = m_drawer.transparentRenderData().at(ohlc).at(RenderDataType::PixelOffset)[0];
    const auto* arm = static_cast<const OffsetVertex*>(armPiece.vertices->data());
    // The arms reach half a unit to either side of the point's position 1, from 0.5 to 1.5.
    EXPECT_EQ(arm[0].x, 0.5f);
    EXPECT_EQ(arm[3].x, 1.5f);
    EXPECT_EQ(arm[0].colour.red, 1); // high equal to low: the point's own colour
    EXPECT_TRUE(armPiece.stencil.incrementAfter);
}

TEST_F(DrawerRadialTest, ASliceWithoutFiniteAnglesOrRadiiIsLeftOutAndAHugeSweepStaysWithinItsIndices)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float start, end, inner, outer;
    };
    const Case cases[] = {
        { "an infinite end angle", 0, inf, 20, 40 },
        { "a NaN start angle", nan, 1, 20, 40 },
        { "an infinite outer radius", 0, 1, 0, inf },
        { "a NaN inner radius", 0, 1, nan, 40 },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto handle = series(index++);
        int32_t fill = 0, outline = 0;
        m_drawer.addRadialSlice(
            0, handle, &fill, &outline, c.start, c.end, c.inner, c.outer, 0, kRadialRed, kWhite, 2, 1, 1);
        EXPECT_TRUE(all(handle).empty());
    }
    // The cast holds because the handle came from throwingHandle(). Each row's slice is reported
    // by one log entry and leaves no piece behind, and the add call itself returns normally.
    auto* handler = static_cast<ThrowingErrorHandler*>(m_errors->errorHandler());
    EXPECT_EQ(handler->logged.size(), std::size(cases));

    // A sweep of a million radians: as many segments as 16-bit indices can reach, no more.
    auto handle = series(index++);
    int32_t fill = 0, outline = 0;
    m_drawer.addRadialSlice(0, handle, &fill, &outline, 0, 1e6f, 50, 100, 0, kRadialRed, kWhite, 2, 1, 1);
    const auto& piece = m_drawer.opaqueRenderData().at(handle).at(RenderDataType::RadialFill)[0];
    EXPECT_GT(piece.vertexCount, 90);
    // 16-bit indices run from 0 to 65535, so they can address 65536 vertices at most.
    EXPECT_LE(piece.vertexCount, 65536);
}

TEST_F(DrawerRadialTest, ASliceDrawnAgainStandsWhereItNowLiesAndKeepsOnlyTheOutlineOfItsNewForm)
{
    // What a ring hands the drawer for one slice each frame.
    struct Slice {
        float start, end, inner, outer, displacement;
        Colour4f fill, line;
        float width;
        int32_t effect;
        float scale;
    };
    const Slice pie { 0, 1, 0, 100, 0, kRadialRed, kWhite, 2, 1, 1 };
    Slice donut = pie;
    donut.inner = 50;
    struct Case {
        const char* name;
        const Slice& drawn;
        // A plain function pointer is enough, as the changes capture nothing. The slice drawn
        // first is held by reference, so the pie and the donut must outlive the table.
        void (*change)(Slice&);
    };
    const Case cases[] = {
        { "unchanged", pie, [](Slice&) {} },
        { "turned and moved out", pie,
            [](Slice& s) {
                s.start += 2;
                s.end += 2;
                s.displacement = 6;
            } },
        { "wider", pie, [](Slice& s) { s.end += 0.25f; } },
        { "another fill", pie, [](Slice& s) { s.fill = kRadialBlue; } },
        { "another outline colour", pie, [](Slice& s) { s.line = kRadialBlue; } },
        { "another outline width", pie, [](Slice& s) { s.width = 3; } },
        { "another effect", pie, [](Slice& s) { s.effect = 2; } },
        { "another scale", pie, [](Slice& s) { s.scale = 2; } },
        { "a pie's turned donut", pie, [](Slice& s) { s.inner = 50; } },
        { "a donut's turned pie", donut, [](Slice& s) { s.inner = 0; } },
        { "a donut's without its crust turned pie", donut,
            [](Slice& s) {
                s.inner = 0;
                // A clear outline still keeps its pieces under their ids, so this row expects the
                // same arc and edges as a pie with a visible outline.
                s.line = { 0, 0, 0, 0 };
            } },
    };
    TestAnimationManager animations;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_drawer.beginFrame(true);
        auto handle = series(0);
        // Two slices: the first is changed by the case, the second stays as it was.
        auto draw = [&](const Slice& first) {
            m_drawer.beginFrame(false);
            for (int32_t slice = 0; slice < 2; ++slice) {
                const Slice& s = slice == 0 ? first : c.drawn;
                int32_t fill = 3 * slice, outline = 3 * slice;
                m_drawer.addRadialSlice(slice, handle, &fill, &outline, s.start + 3 * slice, s.end + 3 * slice, s.inner,
                    s.outer, s.displacement, s.fill, s.line, s.width, s.effect, s.scale);
            }
            m_drawer.render(&animations);
        };
        draw(c.drawn);
        // The change goes to a copy, since the second slice and later rows still need the
        // original.
        Slice changed = c.drawn;
        c.change(changed);
        draw(changed);
        // Each piece stands where its slice now lies.
        std::multiset<std::pair<int32_t, GLenum>> outlines;
        for (const auto* piece : all(handle)) {
            SCOPED_TRACE(piece->id);
            bool first = piece->id < 3;
            const Slice& s = first ? changed : c.drawn;
            // A piece is turned to the middle of its slice plus a quarter turn. For the unchanged
            // pie that is 0.5 + pi / 2, whose cosine is about -0.479, so projMat[0] is about
            // -0.0024.
            double start = s.start + (first ? 0 : 3), theta = start + (s.end - s.start) / 2.0 + M_PI / 2;
            EXPECT_NEAR(piece->radial.projMat[0], 2.0 / 400 * std::cos(theta), 1e-6);
            EXPECT_NEAR(piece->radial.projMat[1], 2.0 / 400 * std::sin(theta), 1e-6);
            EXPECT_EQ(piece->radial.displace, s.displacement * s.scale);
            // Only the changed slice's outlines are gathered, with their modes, because id 1 is
            // the edges of a pie but an arc of a donut: a left-over form shows as a wrong mode or
            // as an extra id 2.
            if (piece->type == RenderDataType::RadialOutline && first)
                outlines.insert({ piece->id, piece->mode });
        }
        // A pie's outline is its arc and edges; a donut's its two arcs and edges: nothing of the
        // slice's old form is left to be drawn.
        const std::multiset<std::pair<int32_t, GLenum>> expected = changed.inner == 0
            ? std::multiset<std::pair<int32_t, GLenum>> { { 0, GL_LINE_STRIP }, { 1, GL_LINES } }
            : std::multiset<std::pair<int32_t, GLenum>> { { 0, GL_LINE_STRIP }, { 1, GL_LINE_STRIP }, { 2, GL_LINES } };
        EXPECT_EQ(outlines, expected);
        // A pie has a fill, an effect and two outline pieces, a donut one outline piece more. A
        // pie turned donut beside an unchanged pie gives 5 + 4 = 9.
        EXPECT_EQ(all(handle).size(), (changed.inner == 0 ? 4u : 5u) + (c.drawn.inner == 0 ? 4u : 5u));
    }
}

TEST_F(DrawerRadialTest, AClearOutlineAndAnEffectWithoutTextureKeepTheirIdsButAreNeitherBuiltNorDrawn)
{
    const Colour4f clear { 0, 0, 0, 0 };
    struct Case {
        const char* name;
        Colour4f fill, line;
        int32_t effect;
        bool outline, shading; // whether the outline and the effect are built and drawn
    };
    // An effect of -1 or 0 has no texture to draw with, and a clear fill suppresses the effect
    // even when one is asked for.
    const Case cases[] = {
        { "outline and effect", kRadialRed, kWhite, 1, true, true },
        { "a clear outline", kRadialRed, clear, 1, false, true },
        { "no effect", kRadialRed, kWhite, -1, true, false },
        { "a clear fill, so no effect", clear, kWhite, 1, true, false },
        { "neither", kRadialRed, clear, 0, false, false },
    };
    TestAnimationManager animations;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_drawer.beginFrame(true);
        auto handle = series(0);
        int32_t fill = 3, outline = 3;
        m_drawer.addRadialSlice(1, handle, &fill, &outline, 0, 1, 0, 100, 0, c.fill, c.line, 2, c.effect, 1);
        // Forgets what was recorded so far, so the counts below cover this one render.
        m_recorder.clear();
        m_drawer.render(&animations);
        // The pieces keep their ids whatever is shown, so a ring moves them all the same.
        std::map<RenderDataType, std::vector<int32_t>> ids;
        for (const auto* piece : all(handle)) {
            ids[piece->type].push_back(piece->id);
            // The fill is built and drawn in every row, even in the one where its colour is clear.
            bool shown = piece->type == RenderDataType::RadialFill
                || (piece->type == RenderDataType::RadialOutline ? c.outline : c.shading);
            EXPECT_EQ(piece->vertices != nullptr, shown) << int(piece->type) << " " << piece->id;
            EXPECT_EQ(piece->vertexCount > 0, shown) << int(piece->type) << " " << piece->id;
        }
        // This is slice 1, so both counters start at 3. The fill counter gives 3 and 4 to the fill
        // and the effect, the outline counter 3 and 4 to the arc and the edges; equal ids do not
        // clash across types.
        EXPECT_EQ(ids[RenderDataType::RadialFill], std::vector<int32_t> { 3 });
        EXPECT_EQ(ids[RenderDataType::RadialTexture], std::vector<int32_t> { 4 });
        EXPECT_EQ(ids[RenderDataType::RadialOutline], (std::vector<int32_t> { 3, 4 }));
        size_t draws = m_recorder.count("DrawElements") + m_recorder.count("DrawArrays");
        // One draw for the fill, two for the outline and one for the effect: 4 in the first row, 1
        // in the last. Indexed and plain draws are added together, as pieces may use either.
        EXPECT_EQ(draws, 1u + (c.outline ? 2 : 0) + (c.shading ? 1 : 0));
    }
}
