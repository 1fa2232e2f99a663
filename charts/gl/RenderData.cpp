/*
 * Compares a rebuilt piece of a series with the one it would replace, and carries state across
 * when it is replaced. Two questions are kept apart: `buildsLike` looks at content, while
 * `drawsAsRendered` looks at placement and line width against the values `noteRendered` saved.
 * `replaceWith` hands the old blocks' sequences to the new ones, so `VboSet::add` finds the
 * existing entry and passes on its place in the buffer.
 */
#include "charts/gl/RenderData.h"

#include "charts/gl/VboSet.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace LChartGL {

RenderData::RenderData(SeriesHandleRef series, std::shared_ptr<VboData> vertices, std::shared_ptr<VboData> indices,
    int32_t* idCounter, GLenum mode, const StencilSettings* stencil, const LChartGLTranslation* translation)
    : id(idCounter ? (*idCounter)++ : 0)
    , mode(mode)
    , stencil(stencil ? *stencil : StencilSettings {})
    , translation(translation ? *translation : LChartGLTranslation {})
    , series(std::move(series))
    , vertices(std::move(vertices))
    , indices(std::move(indices))
{
}

namespace {
void inherit(const std::shared_ptr<VboData>& old, const std::shared_ptr<VboData>& fresh)
{
    // A block shared by both pieces is left as it is, and a fresh block with no predecessor keeps
    // its own sequence.
    if (!old || !fresh || old == fresh)
        return;
    fresh->setSequence(old->sequence());
    // Going from 150 items to 100 gives -50; the casts keep the unsigned subtraction from
    // wrapping.
    fresh->setDeltaSize(static_cast<int32_t>(fresh->count()) - static_cast<int32_t>(old->count()));
}

// Whether two blocks hold the same items of the same set.
bool sameItems(const std::shared_ptr<VboData>& a, const std::shared_ptr<VboData>& b)
{
    if (a == b)
        return true;
    // Distinct blocks without a set never match, since the item size needed for the comparison
    // comes from the set.
    if (!a || !b || !a->set() || a->set() != b->set() || a->count() != b->count())
        return false;
    return std::memcmp(a->data(), b->data(), static_cast<size_t>(a->count()) * a->set()->stride()) == 0;
}
} // namespace

bool RenderData::drawsAsRendered() const
{
    // `drawnLineWidth` starts at -1, so a piece whose width is 0 or more counts as changed until
    // `noteRendered` has run.
    return lineWidth == drawnLineWidth && radial.displace == drawnRadial.displace
        && std::equal(std::begin(radial.projMat), std::end(radial.projMat), std::begin(drawnRadial.projMat))
        && translation.xScale == drawnTranslation.xScale && translation.yScale == drawnTranslation.yScale
        && translation.xOffset == drawnTranslation.xOffset && translation.yOffset == drawnTranslation.yOffset;
}

void RenderData::noteRendered()
{
    drawnRadial = radial;
    drawnTranslation = translation;
    drawnLineWidth = lineWidth;
}

bool RenderData::buildsLike(const RenderData& other) const
{
    return type == other.type && mode == other.mode && texture == other.texture && drawAsSprites == other.drawAsSprites
        && invisible == other.invisible && indexCount == other.indexCount && stencil.enabled == other.stencil.enabled
        && stencil.incrementAfter == other.stencil.incrementAfter && stencil.zpassOp == other.stencil.zpassOp
        && stencil.func == other.stencil.func
        // A line drawn by pixel column is built from all its points, whichever of them it draws.
        && (allPoints || other.allPoints ? sameItems(allPoints, other.allPoints)
                                         : vertexCount == other.vertexCount && sameItems(vertices, other.vertices))
        && sameItems(indices, other.indices);
}

void RenderData::replaceWith(const RenderData& other)
{
    // This must precede the assignment below, after which the old blocks' sequences and counts can
    // no longer be reached from here.
    inherit(vertices, other.vertices);
    inherit(indices, other.indices);
    const RadialTransform radial = drawnRadial;
    const LChartGLTranslation translation = drawnTranslation;
    const float lineWidth = drawnLineWidth;
    const uint64_t order = serial;
    *this = other;
    serial = order;
    drawnRadial = radial;
    drawnTranslation = translation;
    drawnLineWidth = lineWidth;
}

} // namespace LChartGL
