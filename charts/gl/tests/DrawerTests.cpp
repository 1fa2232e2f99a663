/*
 * Checks how the drawer stores, replaces, hides and draws its pieces, and the vertices it builds
 * for columns, lines, markers and area fills, with the GL calls faked. Some tests store hand-made
 * pieces to look at the frame itself: the order of GL calls, stencil bits, animation and buffer
 * places. The others pass float arrays to the add calls and read the stored vertices back. A
 * counter passed in gives the pieces their ids, and starting it from 0 again for the same series
 * replaces what was stored, which is how a redraw is imitated.
 */
#include "charts/gl/Drawer.h"

#include "charts/gl/tests/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace LChartGL;

namespace {

// Opaque colours with one full channel each, and a fully clear one, which the add calls take as a
// sign that a shape need not be shown.
const Colour4f kRed { 1, 0, 0, 1 };
const Colour4f kBlue { 0, 0, 1, 1 };
const Colour4f kGreen { 0, 1, 0, 1 };
const Colour4f kNone { 0, 0, 0, 0 };

// Compares the channels exactly, so an expected colour has to be one a float holds without
// rounding, such as the 0.5 of the gradient test.
bool operator==(const Colour4f& a, const Colour4f& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// Holds the drawer over a GL call recorder, with an animation manager whose values a test sets by
// series index. The recorder is declared first so that it exists before the drawer and outlives
// it.
class DrawerTest : public ::testing::Test {
protected:
    // A Flat piece of `count` vertices under `handle` with the given id and stencil.
    RenderData flatPiece(const SeriesHandleRef& handle, int32_t id, RenderDataType type = RenderDataType::Flat,
        const StencilSettings* stencil = nullptr)
    {
        // The vertices stay zero: tests with these pieces look at ids, draws, and places in the
        // buffer, not at coordinates.
        auto* vertices = static_cast<PlainVertex*>(std::calloc(3, sizeof(PlainVertex)));
        auto block = std::make_shared<VboData>(vertices, 3, true,
            &m_drawer.set(type == RenderDataType::WideLine ? BufferKind::OffsetVertices : BufferKind::Vertices));
        // No index block is given, so such a piece is drawn with DrawArrays.
        RenderData piece(handle, block, nullptr, &id, GL_TRIANGLES, stencil, &kIdentityTranslation);
        piece.type = type;
        piece.vertexCount = 3;
        return piece;
    }

    // The cast is unchecked: name the vertex type the piece was built with. A hidden piece has
    // null vertices and must not be passed here.
    template <typename T> const T* vertices(const RenderData& piece)
    {
        return static_cast<const T*>(piece.vertices->data());
    }
    // Looks among the transparent pieces only, and at() throws if the series or the type has no
    // entry. The list stays when its last piece goes, so a test can ask whether it is empty after
    // a removal. The reference is to the drawer's own list and shows later changes.
    const Drawer::PieceList& pieces(const SeriesHandleRef& handle, RenderDataType type)
    {
        return m_drawer.transparentRenderData().at(handle).at(type);
    }

    GLCallRecorder m_recorder { GLCallRecorder::Mode::Fake };
    Drawer m_drawer { false, throwingHandle() };
    TestAnimationManager m_animation;
};

} // namespace

TEST_F(DrawerTest, AnEmptyFrameDrawsNothingAndEndsWithDepthWritesOnAndNoProgram)
{
    m_drawer.beginFrame(true);
    // Drops the calls made while the drawer was set up and the frame begun, so the exact list
    // below is that of render alone.
    m_recorder.clear();
    EXPECT_FALSE(m_drawer.render(&m_animation));
    EXPECT_EQ(m_recorder.calls(),
        (std::vector<std::string> { GLCallRecorder::format("DepthMask", GL_FALSE),
            GLCallRecorder::format("DepthMask", GL_TRUE), "UseProgram(0)" }));
    // The animation manager is required even when there is nothing to draw.
    EXPECT_THROW(m_drawer.render(nullptr), std::runtime_error);
}

TEST_F(DrawerTest, OpaquePiecesDrawFirstWithoutBlendingAndProgramsSwitchOnlyOnChange)
{
    auto back = series(0);
    auto front = series(1);
    m_drawer.beginFrame(false);
    // The front series is added before the back one, and each series has an opaque and a
    // transparent piece, so the two phases cannot come from the order of adding.
    m_drawer.addOrReplaceRenderData(front, flatPiece(front, 0), true);
    m_drawer.addOrReplaceRenderData(back, flatPiece(back, 0), true);
    m_drawer.addOrReplaceRenderData(back, flatPiece(back, 1), false);
    m_drawer.addOrReplaceRenderData(front, flatPiece(front, 1), false);
    m_recorder.clear();
    m_drawer.render(&m_animation);

    auto sequence = m_recorder.callsTo({ "Enable", "Disable", "DepthMask", "DrawArrays", "UseProgram" });
    // Asked for after the render, so that the first use of the program, with its linking, falls
    // among the recorded calls.
    GLuint flat = m_drawer.resources().program(ProgramKind::CartesianFlat, false).name();
    auto use = GLCallRecorder::format("UseProgram", flat);
    auto draw = GLCallRecorder::format("DrawArrays", GL_TRIANGLES, 0, 3);
    // Linking puts the program in use once more; the drawer itself switches to it only once.
    EXPECT_EQ(sequence,
        (std::vector<std::string> { GLCallRecorder::format("Disable", GL_BLEND), use, use, draw, draw,
            GLCallRecorder::format("Enable", GL_BLEND), GLCallRecorder::format("DepthMask", GL_FALSE), draw, draw,
            GLCallRecorder::format("DepthMask", GL_TRUE), "UseProgram(0)" }));
    // Each draw enables the program's arrays and disables them again.
    EXPECT_EQ(m_recorder.count("EnableVertexAttribArray"), 8u);
    // Four draws with two vertex arrays each: 4 * 2 = 8.
    EXPECT_EQ(m_recorder.count("DisableVertexAttribArray"), 8u);
}

TEST_F(DrawerTest, StencilBitsCycleThroughEightThenTheStencilBufferIsCleared)
{
    auto handle = series(0);
    StencilSettings segments { true, true, GL_REPLACE, GL_NOTEQUAL };
    m_drawer.beginFrame(false);
    // Ten pieces are two more than the eight bits available, so the cycle has to wrap once.
    for (int32_t id = 0; id < 10; ++id)
        m_drawer.addOrReplaceRenderData(handle, flatPiece(handle, id, RenderDataType::WideLine, &segments), false);
    m_recorder.clear();
    m_drawer.render(&m_animation);
    // Each piece tests a bit of its own, so it does not see the marks of those before it. After
    // bit 128 none is unused: the buffer is cleared and the ninth and tenth pieces take bits 1 and
    // 2 again.
    std::vector<std::string> expected;
    for (int bit : { 1, 2, 4, 8, 16, 32, 64, 128 })
        expected.push_back(GLCallRecorder::format("StencilFunc", GL_NOTEQUAL, bit, bit));
    expected.push_back(GLCallRecorder::format("Clear", GL_STENCIL_BUFFER_BIT));
    expected.push_back(GLCallRecorder::format("StencilFunc", GL_NOTEQUAL, 1, 1));
    expected.push_back(GLCallRecorder::format("StencilFunc", GL_NOTEQUAL, 2, 2));
    EXPECT_EQ(m_recorder.callsTo({ "StencilFunc", "Clear" }), expected);
    EXPECT_EQ(m_recorder.count("Enable"), 11u); // ten stencil tests and the blend
}

TEST_F(DrawerTest, AnimationValuesDecideVisibilityProgramsAndTheAnswer)
{
    auto hidden = series(0);
    auto entering = series(1);
    auto moving = series(2);
    m_drawer.beginFrame(false);
    for (const auto& handle : { hidden, entering, moving })
        m_drawer.addOrReplaceRenderData(handle, flatPiece(handle, 0), false);
    // The first flag is false, so series 0 keeps its piece but is not drawn: three pieces, two
    // draws. Series 1 has no values set yet and is drawn as a still series.
    m_animation.values[0] = { 1, 1, 1, false, false, false, 0, 0 };
    m_animation.values[2] = { 1, 1, 1, true, true, false, 3, 4 };
    m_recorder.clear();
    EXPECT_FALSE(m_drawer.render(&m_animation));
    EXPECT_EQ(m_recorder.count("DrawArrays"), 2u);
    // The moving series uses the animated variant of the same program kind, so one frame switches
    // between two programs.
    GLuint animated = m_drawer.resources().program(ProgramKind::CartesianFlat, true).name();
    auto uses = m_recorder.callsTo({ "UseProgram" });
    EXPECT_NE(std::find(uses.begin(), uses.end(), GLCallRecorder::format("UseProgram", animated)), uses.end());
    // The still series sets the four translation uniforms, the moving one five animation ones more.
    EXPECT_EQ(m_recorder.count("Uniform1f"), 13u);

    // Until now no series had its last flag set, and render answered false even with one series
    // moving. With that flag set for series 1 the answer turns true.
    m_animation.values[1] = { 0.5f, 0.5f, 0.25f, true, true, true, 0, 0 };
    EXPECT_TRUE(m_drawer.render(&m_animation));
}

TEST_F(DrawerTest, ReplacingByIdKeepsTheBlockPlaceAndAnEmptyPieceRemoves)
{
    auto handle = series(0);
    m_drawer.beginFrame(false);
    m_drawer.addOrReplaceRenderData(handle, flatPiece(handle, 0), false);
    m_drawer.addOrReplaceRenderData(handle, flatPiece(handle, 1), false);
    m_drawer.render(&m_animation);
    // The sequence is the block's key in its buffer set. A replacement that takes it over can be
    // written where the old block lay; a new number would make it a further block.
    auto sequence = pieces(handle, RenderDataType::Flat)[0].vertices->sequence();

    m_drawer.beginFrame(false);
    m_drawer.addOrReplaceRenderData(handle, flatPiece(handle, 0), false);
    ASSERT_EQ(pieces(handle, RenderDataType::Flat).size(), 2u);
    EXPECT_EQ(pieces(handle, RenderDataType::Flat)[0].vertices->sequence(), sequence);

    int32_t id = 1;
    // A block of no vertices stored under an existing id takes that piece away. The allocation is
    // not zero bytes, so the block still has memory behind it.
    auto empty = std::make_shared<VboData>(std::calloc(1, 28), 0, true, &m_drawer.set(BufferKind::Vertices));
    RenderData removal(handle, empty, nullptr, &id, GL_TRIANGLES, nullptr, &kIdentityTranslation);
    m_drawer.addOrReplaceRenderData(handle, removal, false);
    EXPECT_EQ(pieces(handle, RenderDataType::Flat).size(), 1u);

    // Two handles on series with the same index share one entry.
    auto twin = series(0, 7);
    m_drawer.addOrReplaceRenderData(twin, flatPiece(twin, 0), false);
    EXPECT_EQ(m_drawer.transparentRenderData().size(), 1u);
    // The twin's piece also has id 0, yet it does not replace the first one: within the shared
    // entry, pieces are told apart by their handle as well as their id.
    EXPECT_EQ(pieces(handle, RenderDataType::Flat).size(), 2u);

    LChartGLTranslation moved { 2, 2, 5, 5 };
    m_drawer.updateSeriesTranslation(handle, moved);
    // The translation reaches only the pieces of the handle given. The twin's piece, second in the
    // list, keeps the -1 it got from kIdentityTranslation.
    EXPECT_EQ(pieces(handle, RenderDataType::Flat)[0].translation.xOffset, 5);
    EXPECT_EQ(pieces(handle, RenderDataType::Flat)[1].translation.xOffset, -1);
}

// An erased piece's block leaves its buffer set at the next frame instead of being held, and
// uploaded again, until a reload; a block another piece still draws with stays, and the pieces
// left keep their places in the buffer rather than move up over the gap (and be written again).
TEST_F(DrawerTest, AnErasedPiecesBlockLeavesItsSetAtTheNextFrame)
{
    auto handle = series(0);
    m_drawer.beginFrame(false);
    for (int32_t id = 0; id < 3; ++id)
        m_drawer.addOrReplaceRenderData(handle, flatPiece(handle, id), false);
    // A copy of the piece shares its vertex block, so ids 2 and 3 now draw from the same one: four
    // pieces, three blocks in the set.
    auto shared = pieces(handle, RenderDataType::Flat)[2];
    shared.id = 3;
    m_drawer.addOrReplaceRenderData(handle, shared, false);
    m_drawer.render(&m_animation);
    auto& set = m_drawer.set(BufferKind::Vertices);
    ASSERT_EQ(set.entryCount(), 3u);

    // A weak pointer, because a shared one would itself hold the block and keep it from being
    // dropped.
    std::weak_ptr<VboData> erased = pieces(handle, RenderDataType::Flat)[1].vertices;
    m_drawer.beginFrame(false);
    // Erasing id 1 leaves its block held by the set alone, so it goes. Erasing the copy with id 3
    // does not free the other block, which the piece with id 2 still uses.
    m_drawer.removeRenderData(handle, pieces(handle, RenderDataType::Flat)[1], false);
    m_drawer.removeRenderData(handle, shared, false);
    m_drawer.render(&m_animation);
    EXPECT_TRUE(erased.expired());
    EXPECT_EQ(set.entryCount(), 2u);
    ASSERT_EQ(pieces(handle, RenderDataType::Flat).size(), 2u);
    EXPECT_EQ(pieces(handle, RenderDataType::Flat)[0].vertices->offset(), 0u);
    // Blocks of three vertices lay at 0, 3 and 6. With the middle one gone the last stays at 6 and
    // 3 to 5 become a gap, which the used count of 6 leaves out.
    EXPECT_EQ(pieces(handle, RenderDataType::Flat)[1].vertices->offset(), 6u);
    EXPECT_EQ(set.usedItems(), 6u);
}

TEST_F(DrawerTest, ColumnFillsPlaceTheirCornersAndColourByTheLineRule)
{
    auto handle = series(0);
    int32_t counter = 0;
    // One column at position 10 with value 5. The size passed counts floats, two per column.
    const float columns[] = { 10, 5 };
    m_drawer.addBarColumnFill(
        columns, handle, nullptr, &counter, 2, kRed, kBlue, kGreen, kNone, 2, 0, 0, false, kIdentityTranslation);
    EXPECT_EQ(counter, 1);
    const auto* v = vertices<PlainVertex>(pieces(handle, RenderDataType::Flat)[0]);
    // The width of 2 puts the sides at 10 - 1 = 9 and 10 + 1 = 11. The first two corners are the
    // left side, value then baseline, and the last two the right side, so red runs to green across
    // the column.
    EXPECT_EQ(v[0].x, 9);
    EXPECT_EQ(v[0].y, 5);
    EXPECT_EQ(v[1].y, 0);
    EXPECT_EQ(v[2].x, 11);
    EXPECT_TRUE(v[0].colour == kRed && v[1].colour == kRed && v[2].colour == kGreen && v[3].colour == kGreen);

    // Horizontal bars swap the axes and negate the half width.
    counter = 0;
    auto bars = series(1);
    m_drawer.addBarColumnFill(
        columns, bars, nullptr, &counter, 2, kRed, kBlue, kGreen, kNone, 2, 0, 1, false, kIdentityTranslation);
    v = vertices<PlainVertex>(pieces(bars, RenderDataType::Flat)[0]);
    // The position is now the y value 5 and the half width is -1, so the first corner lies at 5 +
    // 1 = 6, while x = 10 is the bar's value.
    EXPECT_EQ(v[0].y, 6);
    EXPECT_EQ(v[0].x, 10);

    struct Case {
        std::vector<float> values;
        std::vector<Colour4f> colours;
    };
    // A value of exactly zero is neither above nor below, so its neighbours decide: with a value
    // below on either side it takes the lower colour, between two values above it takes the upper
    // one.
    const Case cases[] = {
        { { 3, 0, -2 }, { kRed, kBlue, kBlue } },
        { { -2, 0, 3 }, { kBlue, kBlue, kRed } },
        { { 3, 0, 3 }, { kRed, kRed, kRed } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values[0]);
        std::vector<float> points;
        for (size_t i = 0; i < c.values.size(); ++i)
            points.insert(points.end(), { static_cast<float>(i), c.values[i] });
        auto handle3 = series(9);
        // Starting again from id 0 on the same series replaces the piece of the case before.
        counter = 0;
        m_drawer.addBarColumnFill(points.data(), handle3, nullptr, &counter, static_cast<uint32_t>(points.size()), kRed,
            kBlue, kRed, kBlue, 1, 0, 0, false, kIdentityTranslation);
        const auto* corners = vertices<PlainVertex>(pieces(handle3, RenderDataType::Flat)[0]);
        // A bar has four corners, so bar i starts at vertex i * 4. Both sides share a colour here,
        // so looking at one corner is enough.
        for (size_t i = 0; i < c.colours.size(); ++i)
            EXPECT_TRUE(corners[i * 4].colour == c.colours[i]) << i;
    }
}

TEST_F(DrawerTest, LargeBinsSplitIntoPiecesOfAtMost65536Indices)
{
    struct Case {
        const char* what;
        uint32_t count;
        size_t pieces;
    };
    // A bar takes six indices: 10922 bars need 65532 and fit, 10923 need 65538 and are split. A
    // fill takes six per stretch between two points, one stretch fewer than points, so it holds
    // 10923 points in one piece and splits at 10924.
    const Case cases[] = { { "bars", 10923, 2 }, { "bars", 10922, 1 }, { "outline", 10923, 2 }, { "fill", 10923, 1 },
        { "fill", 10924, 2 } };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.count));
        std::vector<float> points;
        // The values cycle through -3 to 3, so the bins hold values above, below and on the line.
        for (uint32_t i = 0; i < c.count; ++i)
            points.insert(points.end(), { static_cast<float>(i), static_cast<float>(i % 7) - 3 });
        auto handle = series(++index);
        int32_t counter = 0;
        auto size = static_cast<uint32_t>(points.size());
        std::string what = c.what;
        if (what == "bars")
            m_drawer.addBarColumnFill(points.data(), handle, nullptr, &counter, size, kRed, kBlue, kRed, kBlue, 1, 0, 0,
                false, kIdentityTranslation);
        else if (what == "outline")
            m_drawer.addBarColumnLine(points.data(), handle, points.data(), &counter, size, kRed, kBlue, true, true, 1,
                1, 0, 0, kIdentityTranslation);
        else
            m_drawer.addHorizontalFill(points.data(), handle, &counter, static_cast<int32_t>(size), kRed, kBlue, kNone,
                kNone, false, false, 0, 3, 3, 1, false, kIdentityTranslation);
        const auto& stored = pieces(handle, what == "outline" ? RenderDataType::Line : RenderDataType::Flat);
        EXPECT_EQ(stored.size(), c.pieces);
        EXPECT_EQ(counter, static_cast<int32_t>(c.pieces));
        int32_t points_covered = 0;
        for (const auto& piece : stored) {
            EXPECT_LE(piece.indexCount, 65536);
            EXPECT_LE(piece.vertexCount, 65536);
            points_covered += piece.vertexCount;
        }
        if (what == "fill" && c.pieces == 2) { // the second batch repeats the boundary point
            // Two vertices per point, one on the line and one on the baseline. With the boundary
            // point in both batches that is 2 * (10924 + 1) = 21850; without the repeat, the area
            // would show a gap between the batches.
            EXPECT_EQ(points_covered, 2 * (static_cast<int32_t>(c.count) + 1));
        }
    }
}

TEST_F(DrawerTest, BarOutlinesDrawOnlySidesWithAColour)
{
    auto handle = series(0);
    int32_t counter = 0;
    const float columns[] = { 0, 5, 1, -5 };
    // The colour above the line is clear and the one below is blue, so only the second bar, with
    // value -5, has an outline.
    m_drawer.addBarColumnLine(
        columns, handle, nullptr, &counter, 4, kNone, kBlue, false, true, 1, 1.5f, 0, 0, kIdentityTranslation);
    const auto& piece = pieces(handle, RenderDataType::Line)[0];
    // Four corners and three lines of two indices each. The first vertex already has y = -5, so
    // the clear bar left no vertices ahead of it.
    EXPECT_EQ(piece.vertexCount, 4);
    EXPECT_EQ(piece.indexCount, 6);
    EXPECT_EQ(piece.lineWidth, 3);
    EXPECT_EQ(piece.mode, static_cast<GLenum>(GL_LINES));
    EXPECT_TRUE(piece.stencil.enabled);
    EXPECT_EQ(vertices<PlainVertex>(piece)[0].y, -5);
}

TEST_F(DrawerTest, LinesAreThinUpToWidthTwoAndRectanglesWithDiscsAbove)
{
    const float line[] = { 0, 1, 1, 2, 2, 1 };
    // A width of 2 is the last one drawn as a thin line, so the pair tests both sides of the
    // limit.
    for (float width : { 2.0f, 2.5f }) {
        SCOPED_TRACE(width);
        auto handle = series(width > 2 ? 1 : 0);
        int32_t lines = 0, segments = 0, joins = 0;
        m_drawer.addLineStrip(
            line, handle, &lines, &segments, &joins, 6, kRed, kBlue, width, 0, 1, kIdentityTranslation);
        // Each counter moves on by one whichever form shows, so the ids stay the same when the
        // width changes.
        EXPECT_EQ(lines, 1);
        EXPECT_EQ(segments, 1);
        EXPECT_EQ(joins, 1);
        const auto& thin = pieces(handle, RenderDataType::Line)[0];
        const auto& wide = pieces(handle, RenderDataType::WideLine)[0];
        const auto& discs = pieces(handle, RenderDataType::SizedPoints)[0];
        EXPECT_EQ(thin.mode, static_cast<GLenum>(GL_LINE_STRIP));
        EXPECT_TRUE(thin.drawAsSprites);
        // Above width 2 the thin strip is still stored with its vertices, but not in the line's
        // colour.
        bool thinShows = vertices<PlainVertex>(thin)[0].colour == kRed;
        EXPECT_EQ(thinShows, width <= 2);
        if (width > 2) {
            // Three points make two segments, each a rectangle of six indices, and a disc as wide
            // as the line covers each point.
            EXPECT_EQ(wide.indexCount, 12);
            EXPECT_EQ(discs.vertexCount, 3);
            EXPECT_EQ(vertices<SizedVertex>(discs)[0].size, width);
            EXPECT_TRUE(vertices<OffsetVertex>(wide)[0].colour == kRed);
        } else {
            // The wide form of a thin line would be all clear: its pieces are kept hidden, with
            // no vertices to build or upload.
            for (const auto* hidden : { &wide, &discs }) {
                EXPECT_TRUE(hidden->invisible);
                EXPECT_EQ(hidden->vertices, nullptr);
                EXPECT_EQ(hidden->indices, nullptr);
            }
        }
    }

    // A line made thin after it was wide keeps no wide vertices; made wide again, it shows them.
    auto resized = series(7);
    // The same series is redrawn with its counters back at 0, so each width has to replace the
    // pieces of the one before and the list stays at one piece.
    for (float width : { 3.0f, 1.0f, 3.0f }) {
        SCOPED_TRACE(width);
        int32_t lines = 0, segments = 0, joins = 0;
        m_drawer.addLineStrip(
            line, resized, &lines, &segments, &joins, 6, kRed, kBlue, width, 0, 1, kIdentityTranslation);
        const auto& wide = pieces(resized, RenderDataType::WideLine);
        ASSERT_EQ(wide.size(), 1u);
        EXPECT_EQ(wide[0].invisible, width <= 2);
        EXPECT_EQ(wide[0].vertices == nullptr, width <= 2);
        EXPECT_EQ(pieces(resized, RenderDataType::SizedPoints).size(), 1u);
    }

    // One point: a single disc, a thin piece of one vertex and no segment piece.
    auto single = series(5);
    // The size of 2 is in floats, so only the first point of the line is used.
    int32_t lines = 0, segments = 0, joins = 0;
    m_drawer.addLineStrip(line, single, &lines, &segments, &joins, 2, kRed, kBlue, 3, 0, 1, kIdentityTranslation);
    EXPECT_EQ(pieces(single, RenderDataType::Line)[0].vertexCount, 1);
    EXPECT_TRUE(pieces(single, RenderDataType::WideLine).empty());
    EXPECT_EQ(pieces(single, RenderDataType::SizedPoints)[0].vertexCount, 1);
}

TEST_F(DrawerTest, DataPointsFormOnePiecePerRunOfTexturesWithTheirSizes)
{
    const float points[] = { 0, 1, 1, -1, 2, 1, 3, 1 };
    const GLuint a = 40, b = 41;
    // Points are drawn in order, so only neighbours with the same texture share a piece. The last
    // point returns to the first image but starts a third run.
    const GLuint textures[] = { a, a, b, a };
    auto handle = series(0);
    int32_t counter = 0;
    m_drawer.addDataPoints(points, handle, &counter, textures, 8, kRed, kBlue, 4, nullptr, 0, 1, kIdentityTranslation);
    const auto& runs = pieces(handle, RenderDataType::SizedPoints);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].vertexCount, 2);
    EXPECT_EQ(runs[0].texture, a);
    EXPECT_EQ(runs[1].texture, b);
    EXPECT_EQ(runs[2].texture, a);
    // Without a size per point the 4 passed gives markers of size 8; sizes given per point, as
    // below, are taken as they are.
    EXPECT_EQ(vertices<SizedVertex>(runs[0])[0].size, 8);
    EXPECT_TRUE(vertices<SizedVertex>(runs[0])[1].colour == kBlue);

    const float sizes[] = { 10, 20 };
    auto sized = series(1);
    counter = 0;
    m_drawer.addDataPoints(points, sized, &counter, nullptr, 4, kRed, kBlue, 4, sizes, 0, 1, kIdentityTranslation);
    const auto& disc = pieces(sized, RenderDataType::SizedPoints)[0];
    // With no textures given, the points use the built-in disc.
    EXPECT_EQ(disc.texture, m_drawer.resources().texture(TextureKind::DiscSprite));
    EXPECT_EQ(vertices<SizedVertex>(disc)[1].size, 20);

    // No points: the stored piece of that id goes.
    counter = 0;
    // With the counter back at 0, the empty call names the stored piece's id and so removes it.
    m_drawer.addDataPoints(points, sized, &counter, nullptr, 0, kRed, kBlue, 4, nullptr, 0, 1, kIdentityTranslation);
    EXPECT_TRUE(pieces(sized, RenderDataType::SizedPoints).empty());
}

TEST_F(DrawerTest, RebuiltMarkersReplaceThePiecesOfTheirIdsWhateverTheirTexturesWere)
{
    // A bin redrawn with other images (a selection style's, say) must not leave its old markers
    // drawn beside the new ones.
    const GLuint a = 40, b = 41, disc = m_drawer.resources().texture(TextureKind::DiscSprite);
    struct Case {
        const char* name;
        std::vector<GLuint> before, after; // one texture per point, 0 for the built-in disc
        std::vector<GLuint> pieces; // the texture of each stored piece, in id order
    };
    const Case cases[] = {
        { "one image for another", { a, a }, { b, b }, { b } },
        { "two runs swap their images", { a, b }, { b, a }, { b, a } },
        { "an image for the disc", { a, a }, { 0, 0 }, { disc } },
        { "the disc for an image", { 0, 0 }, { a, a }, { a } },
        { "the same image again", { a, a }, { a, a }, { a } },
    };
    const float points[] = { 0, 1, 1, 2 };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto handle = series(index++);
        m_drawer.beginFrame(false);
        int32_t counter = 0;
        m_drawer.addDataPoints(
            points, handle, &counter, c.before.data(), 4, kRed, kBlue, 4, nullptr, 0, 1, kIdentityTranslation);
        m_drawer.render(&m_animation);
        // Second frame for the same bin: the pieces of the first are still stored, and the counter
        // restarts so that the new markers claim the same ids.
        m_drawer.beginFrame(false);
        counter = 0;
        m_drawer.addDataPoints(
            points, handle, &counter, c.after.data(), 4, kRed, kBlue, 4, nullptr, 0, 1, kIdentityTranslation);
        std::vector<GLuint> stored;
        for (const auto& piece : pieces(handle, RenderDataType::SizedPoints))
            stored.push_back(piece.texture);
        EXPECT_EQ(stored, c.pieces);
    }
}

TEST_F(DrawerTest, GradientAreaFillsFadeTowardsTheBaseline)
{
    const float points[] = { 0, 10, 1, 5 };
    auto handle = series(0);
    int32_t counter = 0;
    m_drawer.addHorizontalFill(
        points, handle, &counter, 4, kRed, kBlue, kNone, kNone, false, false, 0, 10, 10, 1, true, kIdentityTranslation);
    // Vertices come in pairs, the point on the line first and its foot on the baseline second.
    const auto* v = vertices<PlainVertex>(pieces(handle, RenderDataType::Flat)[0]);
    EXPECT_TRUE(v[0].colour == kRed);
    // The second point has value 5 against an extreme of 10, so its colour is scaled by 5 / 10 =
    // 0.5, alpha and red alike. The first, at 10, keeps its full colour, and the feet are clear.
    EXPECT_TRUE(v[2].colour == (Colour4f { 0.5f, 0, 0, 0.5f }));
    EXPECT_TRUE(v[1].colour == kNone && v[3].colour == kNone);
    EXPECT_EQ(v[1].y, 0);
    EXPECT_EQ(v[1].x, 0);
    EXPECT_LT(v[0].z, 1);
}

TEST_F(DrawerTest, TheHiddenFormOfALineIsKeptButNotDrawn)
{
    const float line[] = { 0, 1, 1, 2, 2, 1 };
    auto handle = series(0);
    int32_t lines = 0, segments = 0, joins = 0;
    m_drawer.addLineStrip(line, handle, &lines, &segments, &joins, 6, kRed, kBlue, 1, 0, 1, kIdentityTranslation);
    // Cleared after the line is built, so that only the calls of the render are compared.
    m_recorder.clear();
    m_drawer.render(&m_animation);
    // Only the thin strip: the clear rectangles and discs are skipped.
    EXPECT_EQ(m_recorder.callsTo({ "DrawArrays", "DrawElements" }),
        std::vector<std::string> { GLCallRecorder::format("DrawArrays", GL_LINE_STRIP, 0, 3) });
    EXPECT_TRUE(pieces(handle, RenderDataType::WideLine)[0].invisible);
}

TEST_F(DrawerTest, AllClearFillsAndMarkersAreKeptHiddenWithoutVertices)
{
    // A line series' markers and area are built for every bin even when its style shows neither:
    // all clear, they are kept under their ids hidden, as a thin line's wide form is, with no
    // vertices to build, upload or check; shown again, they take their vertices back.
    const float points[] = { 0, 1, 1, -2, 2, 1 };
    struct Case {
        const char* name;
        RenderDataType type;
        // Builds the shape from the counter, the size in floats and the colours above and below
        // the line. It is a std::function because the rows capture the points.
        std::function<void(Drawer&, const SeriesHandleRef&, int32_t*, int32_t, Colour4f, Colour4f)> build;
    };
    const Case cases[] = {
        { "markers", RenderDataType::SizedPoints,
            [&](Drawer& drawer, const SeriesHandleRef& handle, int32_t* counter, int32_t size, Colour4f above,
                Colour4f below) {
                drawer.addDataPoints(
                    points, handle, counter, nullptr, size, above, below, 4, nullptr, 0, 1, kIdentityTranslation);
            } },
        { "area", RenderDataType::Flat,
            [&](Drawer& drawer, const SeriesHandleRef& handle, int32_t* counter, int32_t size, Colour4f above,
                Colour4f below) {
                drawer.addHorizontalFill(points, handle, counter, size, above, below, kNone, kNone, false, false, 0, 2,
                    2, 1, false, kIdentityTranslation);
            } },
        { "area with a clear gradient", RenderDataType::Flat,
            [&](Drawer& drawer, const SeriesHandleRef& handle, int32_t* counter, int32_t size, Colour4f above,
                Colour4f below) {
                drawer.addHorizontalFill(points, handle, counter, size, above, below, kNone, kNone, true, true, 0, 2, 2,
                    1, true, kIdentityTranslation);
            } },
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto handle = series(index++);
        // Goes back and forth twice, so that hiding a shown piece and showing a hidden one are
        // both tried on the same id.
        for (bool shown : { true, false, true, false }) {
            SCOPED_TRACE(shown ? "shown" : "clear");
            int32_t counter = 0;
            const float depthBefore = m_drawer.depth();
            c.build(m_drawer, handle, &counter, 6, shown ? kRed : kNone, shown ? kBlue : kNone);
            // A hidden piece uses up its id as well, so pieces built after it keep theirs.
            EXPECT_EQ(counter, 1);
            // The same depth steps either way, so what is drawn after lies where it did.
            EXPECT_FLOAT_EQ(m_drawer.depth(), depthBefore * 0.998f);
            const auto& stored = pieces(handle, c.type);
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(stored[0].invisible, !shown);
            EXPECT_EQ(stored[0].vertices == nullptr, !shown);
        }
        // Clear with too few points to draw: the piece goes, as an empty visible one does.
        int32_t counter = 0;
        // One point spans no area, so the fill gets 2 floats and the markers none. Nothing could
        // be drawn in any colour, so the piece is removed rather than kept hidden.
        c.build(m_drawer, handle, &counter, c.type == RenderDataType::Flat ? 2 : 0, kNone, kNone);
        EXPECT_TRUE(pieces(handle, c.type).empty());
    }
}
