#pragma once

#include "charts/LChartDrawer.h"
#include "charts/gl/SeriesHandle.h"
#include "charts/gl/VboData.h"
#include "gles/GLFunctions.h"

#include <memory>
#include <vector>

namespace LChartGL {

enum class RenderDataType : int32_t {
    Flat = 0,
    WideLine = 1,
    Line = 2,
    PixelOffset = 3,
    SizedPoints = 4,
    RadialFill = 5,
    RadialOutline = 6,
    RadialTexture = 7,
};

struct StencilSettings {
    bool enabled { false };
    bool incrementAfter { false };
    GLenum zpassOp { GL_KEEP };
    GLenum func { GL_ALWAYS };
};

struct RadialTransform {
    float projMat[4] { 0, 0, 0, 0 };
    float displace { 0 };
};

// Vertex layouts (floats): position x, y, z; colour r, g, b, a; then the layout's own fields.
struct PlainVertex {
    float x, y, z;
    Colour4f colour;
};
struct OffsetVertex {
    float x, y, z;
    Colour4f colour;
    float offsetX, offsetY;
};
struct RadialVertex {
    float x, y, z;
    Colour4f colour;
    float u, v;
};
struct SizedVertex {
    float x, y, z;
    Colour4f colour;
    float size;
};
static_assert(
    sizeof(PlainVertex) == 28 && sizeof(OffsetVertex) == 36 && sizeof(RadialVertex) == 36 && sizeof(SizedVertex) == 32);

// One drawable piece of a series: its kind, its number within the series (`id`), how to draw it
// and its blocks in the buffer sets. Pieces are copied freely; the blocks are shared.
struct RenderData {
    // Takes the piece's id from `idCounter` and advances it.
    RenderData(SeriesHandleRef series, std::shared_ptr<VboData> vertices, std::shared_ptr<VboData> indices,
        int32_t* idCounter, GLenum mode, const StencilSettings* stencil, const LChartGLTranslation* translation);

    RenderDataType type { RenderDataType::Flat };
    int32_t id { 0 };
    // The order the drawer took the piece in (its lists stay in this order).
    uint64_t serial { 0 };
    float lineWidth { 0 };
    GLuint texture { 0 };
    GLenum mode { GL_TRIANGLES };
    bool drawAsSprites { false };
    // Every vertex is fully transparent (a line's hidden thin or wide form): kept, never drawn.
    bool invisible { false };
    int32_t vertexCount { 0 };
    int32_t indexCount { 0 };
    StencilSettings stencil;
    LChartGLTranslation translation;
    RadialTransform radial;
    SeriesHandleRef series;
    std::shared_ptr<VboData> vertices;
    std::shared_ptr<VboData> indices;
    // A line strip drawn by pixel column: every point of it (`vertices` holds those drawn), and
    // the horizontal mapping and the choice the drawn points were picked for.
    std::shared_ptr<VboData> allPoints;
    struct ColumnMapping {
        float xScale { 0 };
        float xOffset { 0 };
        float viewportWidth { -1 };
        bool byColumn { false };
        // Whether each strip of a run draws its own picked points, or the run is drawn as one.
        bool byStrip { false };
        bool operator==(const ColumnMapping&) const = default;
    };
    ColumnMapping pointsPickedFor;
    // What a strip's points say once for every pick: whether they run left to right with every
    // coordinate finite, the first lowest and first highest of them after the first (the first is
    // the point the strip before it ends with, when it joins one), the points `vertices` was last
    // picked from (each a piece's serial and a point of it; empty while it holds every point), the
    // neighbours (serials) it was picked between, and how the run it belongs to is drawn.
    struct LinePick {
        bool ordered { false };
        uint32_t lowestAfterFirst { 0 };
        uint32_t highestAfterFirst { 0 };
        std::vector<std::pair<uint64_t, uint32_t>> kept;
        uint64_t previous { 0 };
        uint64_t next { 0 };
        // A strip of a run of plain thin strips drawn as one line: the first holds the run's picked
        // points and how many strips the run holds; the others are drawn with it.
        bool drawnWithRun { false };
        uint32_t runLength { 0 };
        std::vector<PlainVertex> runPoints;
    };
    std::shared_ptr<LinePick> linePick;
    // What the piece was last rendered with, set by the drawer's render.
    RadialTransform drawnRadial;
    LChartGLTranslation drawnTranslation;
    float drawnLineWidth { -1 };

    // Whether it would now draw as it was last rendered.
    bool drawsAsRendered() const;
    void noteRendered();
    // Whether `other`, built to replace it, draws the same: the same kind, mode, texture, stencil,
    // counts and items in its blocks. Where the piece lies (its transforms and line width) is
    // left to `drawsAsRendered`.
    bool buildsLike(const RenderData& other) const;

    // Takes over `other`'s fields; new blocks inherit the old blocks' places in their sets. What
    // the piece was last rendered with stays: it is still what the shown image holds, and so does
    // its place in the drawer's order.
    void replaceWith(const RenderData& other);
};

} // namespace LChartGL
