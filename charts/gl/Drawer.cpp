/*
 * Holds the pieces a chart draws, grouped by series and type in an opaque and a transparent map,
 * and turns them into GL calls. Pieces enter through addOrReplaceRenderData, get a rising serial
 * that keeps their list sorted, and hand their vertex and index blocks to one buffer set per
 * vertex or index layout. A frame starts with beginFrame and is drawn by render, which first picks
 * the line points worth drawing, then writes changed blocks to the buffers, then draws. The
 * picking may swap a strip's drawn block, so it has to come before the writing. What render notes
 * down lets wouldDrawWhatWasDrawn tell whether another frame would look the same.
 */
#include "charts/gl/Drawer.h"

#include <algorithm>
#include <cmath>

namespace LChartGL {

namespace {

// A piece is known by its series, mode and id. Its texture is what it draws with, not who it
// is: markers rebuilt with other images replace the old ones instead of drawing beside them.
bool samePiece(const RenderData& a, const RenderData& b)
{
    // The type needs no test here, because the lists searched are already split by type. Two
    // pieces may share an id and differ in mode, so the id alone does not settle a match.
    return a.series->equals(*b.series) && a.mode == b.mode && a.id == b.id;
}

// Element size in bytes for a buffer set. Block offsets are counted in elements and multiplied by
// this size when attribute pointers are set, so it has to agree with the vertex struct written
// into the set. The default covers the kind with a size per vertex, and would also catch a new
// kind added without a case.
uint32_t strideOf(BufferKind kind)
{
    switch (kind) {
    case BufferKind::Vertices:
        return sizeof(PlainVertex);
    case BufferKind::Indices:
        return sizeof(uint16_t);
    case BufferKind::RadialVertices:
        return sizeof(RadialVertex);
    case BufferKind::OffsetVertices:
        return sizeof(OffsetVertex);
    default:
        return sizeof(SizedVertex);
    }
}

// A thin line strip or set of lines drawn from its vertices alone: no stencil, no sprites, no
// indices.
bool isPlainLine(const RenderData& piece)
{
    // The sprite test (width above 2) and the index test repeat the ones in drawPiece and
    // drawElementsOrArrays. If those change, this has to change with them, or a piece that needs
    // sprites or indices would be drawn as a bare line.
    return piece.type == RenderDataType::Line && (piece.mode == GL_LINE_STRIP || piece.mode == GL_LINES)
        && !piece.stencil.enabled && !(piece.drawAsSprites && piece.lineWidth > 2.0f)
        && !(piece.indexCount >= 1 && piece.indices) && piece.vertices;
}

// What every pick of a strip's points can use: whether x never falls and every coordinate is
// finite, and the first lowest and first highest point after the first.
RenderData::LinePick surveyLine(const PlainVertex* points, uint32_t count)
{
    RenderData::LinePick survey;
    survey.ordered = true;
    // The search starts at point 1 because a strip after the first in a run leaves out its point
    // 0, which the strip before it already drew. With y values 5, 2, 7, 2 the lowest is index 1
    // and the highest is index 2. A strip of one point has nothing after the first, so both stay
    // 0.
    survey.lowestAfterFirst = survey.highestAfterFirst = count > 1 ? 1 : 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The finite tests are needed beside the order test: a comparison with NaN is false, so a
        // NaN x would otherwise pass as not falling.
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || (i > 0 && points[i].x < points[i - 1].x))
            survey.ordered = false;
        if (i < 2)
            continue;
        // Strict comparisons keep the earliest of equal points, which is also how
        // pointsByPixelColumn settles ties. Both have to agree for the surveyed and the read
        // answer to match.
        if (points[i].y < points[survey.lowestAfterFirst].y)
            survey.lowestAfterFirst = i;
        if (points[i].y > points[survey.highestAfterFirst].y)
            survey.highestAfterFirst = i;
    }
    return survey;
}

// A point of a run of strips: the strip's place in the run and the point's index in it.
uint64_t runPoint(size_t strip, uint32_t index)
{
    // With the strip in the high 32 bits, plain number order is drawing order: strip 1 index 0
    // comes after strip 0 index 4000000000. The column code relies on this when it sorts points
    // with min and max.
    return (static_cast<uint64_t>(strip) << 32) | index;
}
size_t stripOf(uint64_t point)
{
    return static_cast<size_t>(point >> 32);
}
uint32_t indexOf(uint64_t point)
{
    return static_cast<uint32_t>(point & 0xffffffffu);
}

// The points of a run of joined strips that draw it within a pixel: of each run of points in one
// pixel column, the first, the lowest, the highest and the last, in their order, the run read as
// one line (a strip after the first from its second point on). Columns are counted from the left
// of the viewport (`width` pixels across) under the horizontal mapping; points left or right of
// it share a column on either side. False when no column can be told (a mapping without a scale,
// a coordinate that is not finite): then every point is drawn.
//
// Where x never falls the columns come in order: a strip within one column adds its first, lowest,
// highest and last point without its points being read, and a run of points in a column is ended
// by halving. A frame that moves the mapping of a dense line reads only the strips a column's edge
// crosses. The answer is the same either way.
bool pointsByPixelColumn(
    const std::vector<RenderData*>& run, float xScale, float xOffset, float width, std::vector<uint64_t>& kept)
{
    kept.clear();
    // Pixels per unit of x, where the viewport spans 2 * xScale units starting at xOffset. With a
    // width of 800 and an xScale of 50 this is 8, so a point 12.6 units from the left edge falls
    // in column 100. A zero xScale gives an infinite value and is turned down below.
    const double perUnit = static_cast<double>(width) / (2.0 * static_cast<double>(xScale));
    if (!std::isfinite(perUnit) || width <= 0)
        return false;
    const double last = static_cast<double>(width);
    auto columnOf = [&](const PlainVertex& point, double& column) {
        double at = std::floor((static_cast<double>(point.x) - xOffset) * perUnit);
        // Left of the viewport becomes -1 and right of it becomes `width`, one past the last real
        // column. The finite test looks at the value before clamping, since clamping would turn an
        // infinite position into an ordinary side column.
        column = std::clamp(at, -1.0, last);
        return std::isfinite(at) && std::isfinite(point.y);
    };
    // The column being read: its first, lowest, highest and last point.
    bool open = false;
    double column = 0;
    uint64_t first = 0, lowest = 0, highest = 0, end = 0;
    float lowY = 0, highY = 0;
    // Writes the column's points in drawing order and drops repeats, as one point can fill several
    // roles. A first and lowest of 3, a highest of 7 and an end of 9 give 3, 7, 9, and a column of
    // one point gives one entry.
    auto emit = [&] {
        uint64_t points[4] = { first, std::min(lowest, highest), std::max(lowest, highest), end };
        for (uint64_t point : points)
            if (kept.empty() || kept.back() < point)
                kept.push_back(point);
    };
    // Takes in a stretch of points by its summary alone: first, lowest, highest and last. A
    // stretch in the open column is merged into it, even when it comes from the next strip, so a
    // column that spans strips still yields at most four points. Any other column closes the open
    // one, and a line that turns back into an earlier column opens it anew.
    auto add
        = [&](double at, uint64_t from, uint64_t low, float lowValue, uint64_t high, float highValue, uint64_t to) {
              if (open && at == column) {
                  if (lowValue < lowY) {
                      lowest = low;
                      lowY = lowValue;
                  }
                  if (highValue > highY) {
                      highest = high;
                      highY = highValue;
                  }
                  end = to;
                  return;
              }
              if (open)
                  emit();
              open = true;
              column = at;
              first = from;
              lowest = low;
              lowY = lowValue;
              highest = high;
              highY = highValue;
              end = to;
          };
    // The shortcuts below need columns that rise with the points, so one unordered strip or a
    // scale that is not positive sends the whole run down the point by point path. Every strip
    // must have its linePick by now; pickLineRun fills them in before calling.
    bool ordered = perUnit > 0;
    for (const RenderData* strip : run)
        ordered = ordered && strip->linePick->ordered;
    for (size_t s = 0; s < run.size(); ++s) {
        const auto* points = static_cast<const PlainVertex*>(run[s]->allPoints->data());
        const uint32_t count = run[s]->allPoints->count();
        // Point 0 of a later strip equals the last point of the strip before, so counting it again
        // would repeat a point. A later strip with a single point therefore adds nothing.
        const uint32_t start = s == 0 ? 0 : 1;
        if (start >= count)
            continue;
        if (!ordered) {
            for (uint32_t i = start; i < count; ++i) {
                double at = 0;
                if (!columnOf(points[i], at)) {
                    // Points gathered so far are thrown away, so a caller is not left with part of
                    // a run.
                    kept.clear();
                    return false;
                }
                add(at, runPoint(s, i), runPoint(s, i), points[i].y, runPoint(s, i), points[i].y, runPoint(s, i));
            }
            continue;
        }
        double firstColumn = 0, lastColumn = 0;
        columnOf(points[start], firstColumn);
        columnOf(points[count - 1], lastColumn);
        // x never falls here, so if both ends lie in one column all points between them do too,
        // and the survey's lowest and highest can stand in for reading them.
        if (firstColumn == lastColumn) {
            const auto& survey = *run[s]->linePick;
            uint32_t low = survey.lowestAfterFirst, high = survey.highestAfterFirst;
            // The survey leaves out point 0, which counts only in the run's first strip. It wins
            // ties because it comes earlier, just as strict comparisons would decide when reading
            // the points in order.
            if (start == 0 && points[0].y <= points[low].y)
                low = 0;
            if (start == 0 && points[0].y >= points[high].y)
                high = 0;
            add(firstColumn, runPoint(s, start), runPoint(s, low), points[low].y, runPoint(s, high), points[high].y,
                runPoint(s, count - 1));
            continue;
        }
        for (uint32_t from = start; from < count;) {
            double at = 0;
            columnOf(points[from], at);
            // Halving works because the points still in column `at` form an unbroken stretch from
            // `from`. The search begins one past `from`, so `to` is at least from + 1 and the loop
            // moves on even when a column holds one point.
            auto beyond = std::partition_point(points + from + 1, points + count, [&](const PlainVertex& point) {
                double here = 0;
                columnOf(point, here);
                return here == at;
            });
            const auto to = static_cast<uint32_t>(beyond - points);
            uint32_t low = from, high = from;
            for (uint32_t i = from + 1; i < to; ++i) {
                if (points[i].y < points[low].y)
                    low = i;
                if (points[i].y > points[high].y)
                    high = i;
            }
            add(at, runPoint(s, from), runPoint(s, low), points[low].y, runPoint(s, high), points[high].y,
                runPoint(s, to - 1));
            from = to;
        }
    }
    // A column is written when the next one opens, so the last one is still waiting here.
    if (open)
        emit();
    return true;
}

// Whether `next` begins with the point `strip` ends with, and is drawn as it is: the same
// mapping, width and settings.
bool joins(const RenderData& strip, const RenderData& next)
{
    // Compares x and y exactly, without a tolerance, and leaves z out: pickLineRun gives a point
    // borrowed from an earlier strip the z of the strip that draws it. The plain line test must
    // agree as well, because pickLineRun asks it of the first strip and applies the answer to the
    // whole run. Empty strips are turned down before their last point is read.
    const uint32_t count = strip.allPoints->count();
    const auto& a = strip.translation;
    const auto& b = next.translation;
    if (count == 0 || next.allPoints->count() == 0 || a.xScale != b.xScale || a.xOffset != b.xOffset
        || a.yScale != b.yScale || a.yOffset != b.yOffset || strip.lineWidth != next.lineWidth
        || isPlainLine(strip) != isPlainLine(next))
        return false;
    const auto& end = static_cast<const PlainVertex*>(strip.allPoints->data())[count - 1];
    const auto& start = static_cast<const PlainVertex*>(next.allPoints->data())[0];
    return end.x == start.x && end.y == start.y;
}

} // namespace

// The buffer sets are made in the order of BufferKind and hold the addresses of buffers inside
// m_resources, so the resources are created before them and have to outlive them. The blending and
// depth state set here is what the drawing code later assumes and returns to.
Drawer::Drawer(bool opaqueLayer, ErrorHandlerHandleRef errorHandler)
    : m_opaqueLayer(opaqueLayer)
    , m_errorHandler(std::move(errorHandler))
    , m_resources(std::make_unique<GLResources>(m_errorHandler))
{
    for (size_t i = 0; i < static_cast<size_t>(BufferKind::Count); ++i) {
        auto kind = static_cast<BufferKind>(i);
        m_sets.push_back(std::make_unique<VboSet>(strideOf(kind),
            kind == BufferKind::Indices ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, &m_resources->buffer(kind)));
    }
    gl().Enable(GL_BLEND);
    gl().BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl().Enable(GL_DEPTH_TEST);
    // With GL_LESS a fragment at the same depth as one already written is dropped, so among opaque
    // pieces at equal depth the one drawn first stays visible.
    gl().DepthFunc(GL_LESS);
}

Drawer::~Drawer()
{
    // The pieces hold blocks that point at the sets; they go before the sets and the resources.
    m_opaqueRenderData.clear();
    m_transparentRenderData.clear();
    while (!m_sets.empty())
        m_sets.pop_back();
    m_resources.reset();
}

// The size feeds the pixel columns of lines, the pixel size uniforms and the radial matrices. The
// width is part of each strip's ColumnMapping, so lines are picked again at the next render, while
// radial matrices keep the old size until updateRadialSlice is called again.
void Drawer::setViewportSize(int32_t width, int32_t height)
{
    m_changed = true;
    m_viewportWidth = static_cast<float>(width);
    m_viewportHeight = static_cast<float>(height);
}

// Takes effect at the next render: the flag is part of ColumnMapping, so runs picked under the
// other setting count as stale and are picked again.
void Drawer::setLinesByPixelColumn(bool byColumn)
{
    m_linesByPixelColumn = byColumn;
}

// Read both when runs are picked and when they are drawn. For plain lines a change also alters
// their ColumnMapping, which makes pickLineRun move their points between the run's own memory and
// the strips' blocks.
void Drawer::setLinesShareSettings(bool share)
{
    m_shareLineSettings = share;
}

// Has to come before each render. The last render left no program bound but m_currentProgram still
// holds a name, and without the reset useProgram would take that program as bound and skip binding
// it.
void Drawer::beginFrame(bool reloaded)
{
    m_currentProgram = 0;
    m_depth = 1;
    if (reloaded)
        clearAllVbos();
}

// The place index is keyed by the addresses of the piece lists, so it must be emptied with the
// maps; a new list at an old address would otherwise inherit stale serials. m_nextSerial is not
// set back, so serials keep rising across a clear.
void Drawer::clearAllVbos()
{
    m_opaqueRenderData.clear();
    m_transparentRenderData.clear();
    m_piecePlaces.clear();
    for (auto& set : m_sets)
        set->clear();
    m_needsRebuffer = true;
    m_changed = true;
}

void Drawer::enlist(const std::shared_ptr<VboData>& block)
{
    if (block && block->set())
        block->set()->add(block);
}

// Gives up a block that a piece no longer uses. A fresh block with the same sequence has taken
// over the old one's place in the set, and dropping that sequence would remove the new block, so
// nothing is done then. A null `fresh` means the piece is gone.
void Drawer::retire(const std::shared_ptr<VboData>& old, const std::shared_ptr<VboData>& fresh)
{
    if (old && old != fresh && old->set() && (!fresh || fresh->sequence() != old->sequence()))
        old->set()->dropIfUnheld(old->sequence());
}

// Adds a piece, replaces the one with the same series, type, mode and id, or removes it when
// `data` carries a vertex block with no vertices. A piece with no vertex block at all is kept. The
// address of the list found here is the key into m_piecePlaces, so a list must not move while it
// holds pieces.
void Drawer::addOrReplaceRenderData(const SeriesHandleRef& series, const RenderData& data, bool opaque)
{
    m_needsRebuffer = true;
    auto& pieces = (opaque ? m_opaqueRenderData : m_transparentRenderData)[series][data.type];
    auto it = findPiece(pieces, data);
    if (it != pieces.end()) {
        if (data.vertices && data.vertices->count() < 1) {
            m_changed = true;
            erasePiece(pieces, it);
        } else {
            // A piece built again just as it was (a ring builds its slices every frame) changes
            // nothing to draw.
            m_changed = m_changed || !it->buildsLike(data);
            // Copied before replaceWith overwrites them. For a strip that drew picked points,
            // oldAll is a different block from oldVertices, so both have to be retired.
            const auto oldVertices = it->vertices, oldIndices = it->indices, oldAll = it->allPoints;
            it->replaceWith(data);
            retire(oldVertices, it->vertices);
            retire(oldIndices, it->indices);
            retire(oldAll, it->vertices);
            enlist(it->indices);
            enlist(it->vertices);
        }
        return;
    }
    m_changed = true;
    // An empty piece only ever removes; it is not kept.
    if (!data.vertices || data.vertices->count() > 0) {
        // The index entry and the piece must carry the same serial, hence the increment only after
        // both have used it. Appending with a rising serial keeps the list sorted, which the
        // binary search in locate depends on.
        m_piecePlaces[&pieces].emplace(data.id, m_nextSerial);
        pieces.push_back(data);
        pieces.back().serial = m_nextSerial++;
        enlist(data.indices);
        enlist(data.vertices);
    }
}

// Finds a piece by binary search over the serials. In a list with serials 3, 7, 9, looking for 7
// gives the second piece, while 8 stops at 9, does not match and gives end.
Drawer::PieceList::iterator Drawer::locate(PieceList& pieces, uint64_t serial)
{
    auto it = std::partition_point(
        pieces.begin(), pieces.end(), [serial](const RenderData& piece) { return piece.serial < serial; });
    return it != pieces.end() && it->serial == serial ? it : pieces.end();
}

// Goes from id to serials to pieces, so the cost depends on how many pieces share the id and not
// on a walk through the list. An id can have several serials because pieces with different modes
// may share it.
Drawer::PieceList::iterator Drawer::findPiece(PieceList& pieces, const RenderData& data)
{
    auto places = m_piecePlaces.find(&pieces);
    if (places == m_piecePlaces.end())
        return pieces.end();
    auto [first, last] = places->second.equal_range(data.id);
    for (auto place = first; place != last; ++place) {
        auto it = locate(pieces, place->second);
        if (it != pieces.end() && samePiece(*it, data))
            return it;
    }
    return pieces.end();
}

// Removes the index entry with exactly this piece's serial, leaving other pieces with the same id
// in place. The iterator is invalid after the call.
void Drawer::erasePiece(PieceList& pieces, PieceList::iterator piece)
{
    auto& places = m_piecePlaces[&pieces];
    auto [first, last] = places.equal_range(piece->id);
    for (auto place = first; place != last; ++place) {
        if (place->second == piece->serial) {
            places.erase(place);
            break;
        }
    }
    // The erase destroys the piece, so its blocks are copied out first and retired after the piece
    // has let go of them.
    const auto vertices = piece->vertices, indices = piece->indices, all = piece->allPoints;
    pieces.erase(piece);
    retire(vertices, nullptr);
    retire(indices, nullptr);
    retire(all, nullptr);
}

// Gathers the textures of all pieces, invisible ones included, since they may be shown again.
// Texture 0 stands for none and is left out.
std::set<GLuint> Drawer::texturesInUse() const
{
    std::set<GLuint> textures;
    for (const auto* map : { &m_opaqueRenderData, &m_transparentRenderData })
        for (const auto& [handle, types] : *map)
            for (const auto& [type, pieces] : types)
                for (const auto& piece : pieces)
                    if (piece.texture != 0)
                        textures.insert(piece.texture);
    return textures;
}

// The match uses series, type, mode and id from `data`; its vertices play no part. The drawer is
// marked changed even if no such piece exists, which costs at most one extra frame.
void Drawer::removeRenderData(const SeriesHandleRef& series, const RenderData& data, bool opaque)
{
    m_needsRebuffer = true;
    m_changed = true;
    auto& pieces = (opaque ? m_opaqueRenderData : m_transparentRenderData)[series][data.type];
    auto it = findPiece(pieces, data);
    if (it != pieces.end())
        erasePiece(pieces, it);
}

// Marks nothing as changed. A move shows up when wouldDrawWhatWasDrawn compares each piece with
// how it was rendered, and a horizontal one also makes the line picks stale. The series of each
// piece is compared, not the key of the map.
void Drawer::updateSeriesTranslation(const SeriesHandleRef& series, const LChartGLTranslation& translation)
{
    for (auto* map : { &m_opaqueRenderData, &m_transparentRenderData }) {
        for (auto& [handle, types] : *map) {
            for (auto& [type, pieces] : types)
                for (auto& piece : pieces)
                    if (piece.series->equals(*series))
                        piece.translation = translation;
        }
    }
}

// Visits ids from firstId up to firstId + count - 1, so 4 and 3 cover 4, 5 and 6, and a count of
// zero visits nothing. `visit` may change a piece but must not add or erase any, because the index
// is being walked while it runs.
void Drawer::forEachPieceWithIds(
    const SeriesHandleRef& series, int32_t firstId, int32_t count, const std::function<void(RenderData&)>& visit)
{
    // Found by series, kind and id (whatever mode they draw with), not searched for among every
    // piece: a ring looks up each of its slices every frame.
    for (auto* map : { &m_opaqueRenderData, &m_transparentRenderData }) {
        auto types = map->find(series);
        if (types == map->end())
            continue;
        for (auto& [type, pieces] : types->second) {
            auto places = m_piecePlaces.find(&pieces);
            if (places == m_piecePlaces.end())
                continue;
            for (int32_t id = firstId; id < firstId + count; ++id) {
                auto [first, last] = places->second.equal_range(id);
                for (auto place = first; place != last; ++place) {
                    auto piece = locate(pieces, place->second);
                    if (piece != pieces.end() && piece->series->equals(*series))
                        visit(*piece);
                }
            }
        }
    }
}

// Scales pixels to clip space, which is 2 units across, and turns them by the angle. For a
// viewport of 800 by 400 and an angle of 0 the matrix is 0.0025, 0, 0, -0.005. The viewport size
// must be set first, since both sides are divisors.
void Drawer::updateRadialSlice(
    const SeriesHandleRef& series, int32_t sliceIndex, float displacement, float angle, float lineWidth)
{
    float sx = 2 / m_viewportWidth;
    float sy = 2 / m_viewportHeight;
    forEachPieceWithIds(series, sliceIndex, 1, [&](RenderData& piece) {
        piece.lineWidth = lineWidth;
        piece.radial.displace = displacement;
        piece.radial.projMat[0] = sx * std::cos(angle);
        piece.radial.projMat[1] = sx * std::sin(angle);
        piece.radial.projMat[2] = sy * std::sin(angle);
        piece.radial.projMat[3] = -sy * std::cos(angle);
    });
}

// Gives one entry per series in each map, opaque first, so a series in both maps appears twice.
// The order follows the maps, which makes two results comparable as long as no series was added in
// between. `running` is raised but not lowered, so the caller sets it to false beforehand.
std::vector<bool> Drawer::visibilityOfSeries(AnimationManager& animationManager, bool* running) const
{
    std::vector<bool> visible;
    for (const auto* map : { &m_opaqueRenderData, &m_transparentRenderData }) {
        for (const auto& [series, types] : *map) {
            AnimationValues values = animationManager.updateValues(*series);
            visible.push_back(values.visible);
            if (values.running && running)
                *running = true;
        }
    }
    return visible;
}

bool Drawer::wouldDrawWhatWasDrawn(AnimationManager& animationManager) const
{
    if (m_changed)
        return false;
    bool running = false;
    auto visible = visibilityOfSeries(animationManager, &running);
    // m_drawnAnimated forces one more frame after an animation stops; the last frame drawn still
    // shows it under way, not at its end.
    if (running || m_drawnAnimated || visible != m_drawnVisibility)
        return false;
    // Transforms may be set more than once a frame (a ring's slices are placed, then turned):
    // what counts is where each piece ends up.
    for (const auto* map : { &m_opaqueRenderData, &m_transparentRenderData })
        for (const auto& [series, types] : *map)
            for (const auto& [type, pieces] : types)
                for (const auto& piece : pieces)
                    if (!piece.drawsAsRendered())
                        return false;
    return true;
}

// Draws all pieces and returns true while a visible piece belongs to a series with a running entry
// or exit animation, so the caller knows that more frames are needed. The state noted first is
// what wouldDrawWhatWasDrawn later compares against.
bool Drawer::render(AnimationManager* animationManager)
{
    if (!animationManager)
        fatal(m_errorHandler, "Null animationManager");
    m_drawnAnimated = false;
    m_drawnVisibility = visibilityOfSeries(*animationManager, &m_drawnAnimated);
    m_changed = false;
    for (auto* map : { &m_opaqueRenderData, &m_transparentRenderData })
        for (auto& [series, types] : *map)
            for (auto& [type, pieces] : types)
                for (auto& piece : pieces)
                    piece.noteRendered();
    m_animationManager = animationManager;
    m_animating = false;
    // Has to run before rebuffer: it can swap or rewrite the block a strip draws and then raises
    // m_needsRebuffer itself.
    pickLinePoints();
    rebuffer();
    m_stencilBit = 0;
    if (!m_opaqueRenderData.empty())
        gl().Disable(GL_BLEND);
    // Opaque series go in reverse map order, without blending, and the depth test sorts out what
    // covers what. Transparent ones follow in map order, since blending depends on what is already
    // beneath them.
    for (auto it = m_opaqueRenderData.rbegin(); it != m_opaqueRenderData.rend(); ++it)
        drawSeries(it->second);
    if (!m_transparentRenderData.empty())
        gl().Enable(GL_BLEND);
    // Transparent pieces are still tested against the opaque depths but do not write their own, so
    // they do not cut each other out.
    gl().DepthMask(GL_FALSE);
    for (const auto& [series, types] : m_transparentRenderData)
        drawSeries(types);
    // Clearing the depth buffer obeys this mask too, so leaving it off would stop the next frame's
    // depth clear from working.
    gl().DepthMask(GL_TRUE);
    gl().UseProgram(0);
    m_animationManager = nullptr;
    return m_animating;
}

// Splits each series' line pieces, in the order they were added, into runs whose ends meet. An
// invisible piece, or one without allPoints, ends the run, so no line is drawn across the gap it
// leaves.
void Drawer::pickLinePoints()
{
    for (auto* map : { &m_opaqueRenderData, &m_transparentRenderData })
        for (auto& [series, types] : *map) {
            auto lines = types.find(RenderDataType::Line);
            if (lines == types.end())
                continue;
            auto& run = m_run;
            run.clear();
            for (auto& piece : lines->second) {
                if (!piece.allPoints || piece.invisible) {
                    if (!run.empty())
                        pickLineRun(run);
                    run.clear();
                    continue;
                }
                if (!run.empty() && !joins(*run.back(), piece)) {
                    pickLineRun(run);
                    run.clear();
                }
                run.push_back(&piece);
            }
            if (!run.empty())
                pickLineRun(run);
            // m_run is a member to spare allocations between frames. It is emptied here because it
            // points at pieces that may be erased before the next frame.
            run.clear();
        }
}

void Drawer::pickLineRun(const std::vector<RenderData*>& run)
{
    // A run is picked again when its mapping moved, a strip of it was built again, or its strips
    // are not the ones it was picked with (one dropped from its start, one appended at its end).
    constexpr uint64_t kNone = ~uint64_t { 0 };
    const bool together = m_shareLineSettings && isPlainLine(*run.front());
    // Holds the horizontal mapping only. A vertical move changes neither the column a point falls
    // in nor which point of it is lowest or highest in data values, so the picks stay good.
    const RenderData::ColumnMapping mapping { run.front()->translation.xScale, run.front()->translation.xOffset,
        m_viewportWidth, m_linesByPixelColumn, !together };
    auto previousOf = [&](size_t s) { return s > 0 ? run[s - 1]->serial : kNone; };
    auto nextOf = [&](size_t s) { return s + 1 < run.size() ? run[s + 1]->serial : kNone; };
    // One stale strip is enough to pick the whole run again, because a pixel column can span
    // several strips and its points may then fall in others.
    bool stale = false;
    for (size_t s = 0; s < run.size() && !stale; ++s) {
        const RenderData& strip = *run[s];
        stale = strip.pointsPickedFor != mapping || !strip.linePick || strip.linePick->previous != previousOf(s)
            || strip.linePick->next != nextOf(s);
    }
    if (!stale)
        return;
    // Strips built since the last pick: the points drawn from them are written again.
    std::vector<bool> built(run.size());
    for (size_t s = 0; s < run.size(); ++s) {
        RenderData& strip = *run[s];
        // Noted before the survey is made, since a missing linePick is the sign of a newly built
        // strip. The survey then stays with the strip, so a later change of mapping does not scan
        // its points again.
        built[s] = !strip.linePick;
        if (!strip.linePick)
            strip.linePick = std::make_shared<RenderData::LinePick>(
                surveyLine(static_cast<const PlainVertex*>(strip.allPoints->data()), strip.allPoints->count()));
        strip.pointsPickedFor = mapping;
        strip.linePick->previous = previousOf(s);
        strip.linePick->next = nextOf(s);
    }
    auto& kept = m_runKept;
    const bool byColumn = m_linesByPixelColumn
        && pointsByPixelColumn(run, mapping.xScale, mapping.xOffset, mapping.viewportWidth, kept);
    // Wipes what an earlier pick left behind. A strip that used to lead a run would otherwise
    // still have its points and draw them a second time under the new leader.
    for (RenderData* strip : run) {
        strip->linePick->drawnWithRun = together;
        strip->linePick->runLength = 0;
        strip->linePick->runPoints.clear();
    }
    if (together) {
        // Plain thin strips drawn together: the run's picked points (every point without a pick)
        // are drawn as one line from memory; the strips' own blocks stay as they are.
        auto& first = *run.front()->linePick;
        first.runLength = static_cast<uint32_t>(run.size());
        auto& points = first.runPoints;
        if (byColumn) {
            points.reserve(kept.size());
            for (uint64_t point : kept)
                points.push_back(
                    static_cast<const PlainVertex*>(run[stripOf(point)]->allPoints->data())[indexOf(point)]);
            return;
        }
        for (size_t s = 0; s < run.size(); ++s) {
            const auto* all = static_cast<const PlainVertex*>(run[s]->allPoints->data());
            // Later strips leave out the point they share with the one before, so strips of 4 and
            // 3 points give 6 in all.
            points.insert(points.end(), all + (s == 0 ? 0 : 1), all + run[s]->allPoints->count());
        }
        return;
    }

    // Each strip draws the picked points that fall in it, from the picked point before them: the
    // strips draw the run's segments between them, each segment once.
    size_t next = 0;
    for (size_t s = 0; s < run.size(); ++s) {
        RenderData& piece = *run[s];
        const auto* all = static_cast<const PlainVertex*>(piece.allPoints->data());
        const uint32_t count = piece.allPoints->count();
        auto& strip = m_kept;
        strip.clear();
        bool fromBuilt = built[s];
        // The picked point before this strip's own, when it lies in an earlier strip.
        const PlainVertex* earlier = nullptr;
        if (byColumn) {
            const size_t begin = next;
            while (next < kept.size() && stripOf(kept[next]) == s)
                ++next;
            if (begin > 0) {
                const uint64_t before = kept[begin - 1];
                const RenderData& from = *run[stripOf(before)];
                // The point the strip before ends with is this strip's first.
                if (stripOf(before) + 1 == s && indexOf(before) + 1 == from.allPoints->count()) {
                    strip.emplace_back(piece.serial, 0);
                } else {
                    strip.emplace_back(from.serial, indexOf(before));
                    earlier = static_cast<const PlainVertex*>(from.allPoints->data()) + indexOf(before);
                    fromBuilt = fromBuilt || built[stripOf(before)];
                }
            }
            for (size_t k = begin; k < next; ++k)
                strip.emplace_back(piece.serial, indexOf(kept[k]));
            // An empty list means that the strip draws its full block. When the picks turn out to
            // be exactly points 0 to count - 1, the list is emptied so that no copy of the block
            // is made.
            bool everyPoint = strip.size() == count;
            for (size_t i = 0; i < strip.size() && everyPoint; ++i)
                everyPoint = strip[i].first == piece.serial && strip[i].second == i;
            if (everyPoint)
                strip.clear();
        }
        const bool drawsAll = piece.vertices == piece.allPoints;
        // Nothing to do when the same points are picked from unchanged strips and the drawn block
        // is already of the right sort. The list alone is not enough: a strip built again can have
        // the same serial and indices but other coordinates, which is what fromBuilt catches.
        if (!fromBuilt && strip == piece.linePick->kept && strip.empty() == drawsAll)
            continue;
        piece.linePick->kept = strip;
        // A point from an earlier strip is drawn at this strip's depth.
        auto write = [&](PlainVertex* vertices) {
            for (size_t i = 0; i < strip.size(); ++i) {
                if (strip[i].first == piece.serial) {
                    vertices[i] = all[strip[i].second];
                } else {
                    vertices[i] = *earlier;
                    vertices[i].z = all[0].z;
                }
            }
        };
        // The test on drawsAll matters here: when the piece draws allPoints itself, writing over
        // the drawn block would destroy the points that later picks read from.
        if (!strip.empty() && !drawsAll && piece.vertices->count() == strip.size()) {
            // As many points as before: written over the drawn block, which keeps its place.
            write(static_cast<PlainVertex*>(piece.vertices->mutableData()));
            piece.vertices->setDirty(true);
            enlist(piece.vertices);
            m_needsRebuffer = true;
            continue;
        }
        std::shared_ptr<VboData> drawn = piece.allPoints;
        if (!strip.empty()) {
            auto* vertices = allocate<PlainVertex>(strip.size());
            write(vertices);
            drawn = std::make_shared<VboData>(
                vertices, static_cast<uint32_t>(strip.size()), true, &set(BufferKind::Vertices));
        }
        // The strip already draws its full block, as a newly built one does when no point is left
        // out. That block was handed to its set when the piece was added.
        if (drawn == piece.vertices)
            continue;
        // The drawn block takes the place of the one before it in the buffer.
        drawn->setSequence(piece.vertices->sequence());
        drawn->setDirty(true);
        piece.vertices = drawn;
        // The draw calls use vertexCount and not the block's own count, so the two have to be kept
        // in step.
        piece.vertexCount = static_cast<int32_t>(drawn->count());
        enlist(drawn);
        m_needsRebuffer = true;
    }
}

void Drawer::rebuffer()
{
    // Raised whenever pieces are added, replaced or removed and when a pick changes a drawn block;
    // in other frames the buffers are left alone.
    if (!m_needsRebuffer)
        return;
    // Only the blocks handed to the sets since the last frame are written; erased pieces' blocks
    // go, leaving their room.
    for (auto kind : { BufferKind::Indices, BufferKind::Vertices, BufferKind::RadialVertices,
             BufferKind::OffsetVertices, BufferKind::VerticesWithWidth })
        set(kind).buffer();
    m_needsRebuffer = false;
}

namespace {

// Decides whether two pieces can share one setting of the animation uniforms. The comparison is
// exact, so the smallest difference starts a new setting.
bool sameValues(const AnimationValues& a, const AnimationValues& b)
{
    return a.xScale == b.xScale && a.yScale == b.yScale && a.alphaScale == b.alphaScale && a.running == b.running
        && a.visible == b.visible && a.entryExit == b.entryExit && a.originX == b.originX && a.originY == b.originY;
}

bool sameTranslation(const LChartGLTranslation& a, const LChartGLTranslation& b)
{
    return a.xScale == b.xScale && a.yScale == b.yScale && a.xOffset == b.xOffset && a.yOffset == b.yOffset;
}

} // namespace

// Draws the gathered pieces and empties the list. The program, its uniforms and the line width
// must already be set by drawSeries; only attributes and draw calls are handled here.
void Drawer::drawSharedLines()
{
    if (m_sharedRun.empty())
        return;
    auto& program = *m_sharedProgram;
    if (m_sharedRun.size() == 1) {
        // One piece needs no indices. The attributes start at the beginning of the buffer, so the
        // piece's offset is passed as the first vertex.
        const RenderData& piece = *m_sharedRun.front();
        setAttributes(program, BufferKind::Vertices, 0);
        gl().DrawArrays(piece.mode, static_cast<GLint>(piece.vertices->offset()), piece.vertexCount);
        m_sharedRun.clear();
        return;
    }
    // The strips' segments as separate lines, in the pieces' order, indexed from a first vertex
    // that keeps every index within 16 bits: a new draw begins where a piece lies beyond that.
    auto& indices = m_sharedIndices;
    indices.clear();
    uint32_t base = 0;
    auto draw = [&] {
        if (indices.empty())
            return;
        setAttributes(program, BufferKind::Vertices, base);
        // With no index buffer bound, GL reads the last argument of DrawElements as an address in
        // memory; with one bound it would take it as an offset into that buffer.
        gl().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        gl().DrawElements(GL_LINES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        indices.clear();
    };
    for (const RenderData* piece : m_sharedRun) {
        const uint32_t first = piece->vertices->offset();
        const auto count = static_cast<uint32_t>(std::max(piece->vertexCount, 0));
        // Too many vertices to index in one draw, so the piece goes out on its own. What was
        // gathered before it is drawn first to keep the order, and the emptied indices make the
        // next piece choose a new base.
        if (count > kMaxDrawIndices) {
            draw();
            setAttributes(program, BufferKind::Vertices, 0);
            gl().DrawArrays(piece->mode, static_cast<GLint>(first), piece->vertexCount);
            continue;
        }
        // The test first < base comes ahead of the subtraction because the numbers are unsigned
        // and would wrap around. With a base of 900, a piece at 1000 with 200 vertices reaches
        // 300, which is what gets compared with the limit.
        if (indices.empty() || first < base || first + count - base > kMaxDrawIndices) {
            draw();
            base = first;
        }
        const auto at = static_cast<uint16_t>(first - base);
        // A strip of n points becomes n - 1 separate segments: 3 points at index 10 give 10, 11,
        // 11, 12. Separate lines keep the end of one piece from being joined to the start of the
        // next.
        if (piece->mode == GL_LINE_STRIP) {
            for (uint32_t i = 0; i + 1 < count; ++i) {
                indices.push_back(static_cast<uint16_t>(at + i));
                indices.push_back(static_cast<uint16_t>(at + i + 1));
            }
        } else {
            // Steps by two since the vertices already come in pairs. An odd one at the end is left
            // out, as GL_LINES itself would do.
            for (uint32_t i = 0; i + 1 < count; i += 2) {
                indices.push_back(static_cast<uint16_t>(at + i));
                indices.push_back(static_cast<uint16_t>(at + i + 1));
            }
        }
    }
    draw();
    m_sharedRun.clear();
}

void Drawer::drawSeries(const TypeMap& types)
{
    // Plain lines that follow one another with the same mapping, width and animation are drawn
    // together under one setting of the program, its uniforms and its attributes: their segments
    // as separate lines in one draw call. A dense line has a piece a bin, thousands of them.
    const RenderData* shared = nullptr;
    AnimationValues sharedValues;
    // Draws what has been gathered and puts the GL state back. It has to run before anything else
    // is drawn, or the order of the pieces would change and the gathered lines would be drawn with
    // another piece's settings.
    auto endShared = [&] {
        if (!shared)
            return;
        drawSharedLines();
        finish(*m_sharedProgram);
        if (m_opaqueLayer)
            gl().BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl().BindTexture(GL_TEXTURE_2D, 0);
        shared = nullptr;
    };
    // A series' animation values, asked once for its run of pieces.
    const SeriesHandle* asked = nullptr;
    AnimationValues values;
    for (const auto& [type, pieces] : types) {
        for (const auto& piece : pieces) {
            // The address is compared first because it is cheaper than equals, which is needed
            // when two handle objects stand for the same series.
            if (!asked || !(asked == piece.series.get() || asked->equals(*piece.series))) {
                values = m_animationManager->updateValues(*piece.series);
                asked = piece.series.get();
            }
            if (!values.visible || piece.invisible)
                continue;
            // Only entry and exit animations count towards the result of render; other running
            // animations leave it as it is.
            if (values.running)
                m_animating = m_animating || values.entryExit;
            // The strip's points are part of a run picked in pickLineRun. The first strip draws
            // them all and the rest are skipped, as drawing them here would repeat the line. Plain
            // lines without such a pick go on to the shared drawing below.
            if (piece.linePick && piece.linePick->drawnWithRun && isPlainLine(piece) && m_shareLineSettings) {
                if (piece.linePick->runLength > 0) {
                    endShared();
                    drawRun(piece, values);
                }
                continue;
            }
            if (!isPlainLine(piece) || !m_shareLineSettings) {
                endShared();
                drawPiece(piece, values);
                continue;
            }
            // A change of width, mapping or animation values needs new uniforms, so the pieces
            // gathered so far are drawn before the settings are replaced.
            if (!shared || shared->lineWidth != piece.lineWidth
                || !sameTranslation(shared->translation, piece.translation) || !sameValues(sharedValues, values)) {
                endShared();
                m_sharedProgram = &m_resources->program(ProgramKind::CartesianFlat, values.running);
                useProgram(*m_sharedProgram);
                setTranslation(*m_sharedProgram, piece.translation);
                setAnimation(*m_sharedProgram, values);
                gl().LineWidth(piece.lineWidth);
                shared = &piece;
                sharedValues = values;
            }
            m_sharedRun.push_back(&piece);
        }
    }
    // Pieces gathered up to the end of the last list have not been drawn yet.
    endShared();
}

// Draws a whole run as one line strip straight from memory, with the mapping and width of its
// first strip; joins made sure that the others have the same. Fewer than two points make no
// segment, so nothing is drawn.
void Drawer::drawRun(const RenderData& first, const AnimationValues& values)
{
    const auto& points = first.linePick->runPoints;
    if (points.size() < 2)
        return;
    auto& program = m_resources->program(ProgramKind::CartesianFlat, values.running);
    useProgram(program);
    setTranslation(program, first.translation);
    setAnimation(program, values);
    gl().LineWidth(first.lineWidth);
    setAttributes(program, points.data());
    gl().DrawArrays(GL_LINE_STRIP, 0, static_cast<GLsizei>(points.size()));
    finish(program);
    if (m_opaqueLayer)
        gl().BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl().BindTexture(GL_TEXTURE_2D, 0);
}

// Binds the program only if it is not the current one, but enables its attributes each time,
// because finish turns them off after every draw.
void Drawer::useProgram(Program& program)
{
    GLuint name = program.name();
    if (m_currentProgram != name) {
        gl().UseProgram(name);
        m_currentProgram = name;
    }
    program.enableAttributes();
}

// Uniforms go to the program that is bound, so useProgram must come first. A program without this
// uniform is passed over, which lets one setter serve programs with different inputs.
void Drawer::setUniform(Program& program, Uniform slot, float value)
{
    if (program.hasUniform(slot))
        gl().Uniform1f(program.uniform(slot), value);
}

// xOffset is the x value at the left edge of the viewport and not a shift in pixels, which is also
// how pointsByPixelColumn reads it. The two must agree for picked columns to match the pixels
// drawn.
void Drawer::setTranslation(Program& program, const LChartGLTranslation& translation)
{
    setUniform(program, Uniform::ZoomX, translation.xScale);
    setUniform(program, Uniform::ZoomY, translation.yScale);
    setUniform(program, Uniform::MinX, translation.xOffset);
    setUniform(program, Uniform::MinY, translation.yOffset);
}

// Without a running animation there is nothing to set: the callers choose the program with the
// same flag and get the variant that is not animated.
void Drawer::setAnimation(Program& program, const AnimationValues& values)
{
    if (!values.running)
        return;
    setUniform(program, Uniform::ScaleX, values.xScale);
    setUniform(program, Uniform::ScaleY, values.yScale);
    setUniform(program, Uniform::RefPointX, static_cast<float>(values.originX));
    setUniform(program, Uniform::RefPointY, static_cast<float>(values.originY));
    setUniform(program, Uniform::AlphaMod, values.alphaScale);
}

// The matrix is passed without transposing, so GL takes the first two of its four numbers as the
// first column. updateRadialSlice fills them in that order.
void Drawer::setRadial(Program& program, const RadialTransform& radial)
{
    setUniform(program, Uniform::Displace, radial.displace);
    if (program.hasUniform(Uniform::ProjMat))
        gl().UniformMatrix2fv(program.uniform(Uniform::ProjMat), 1, GL_FALSE, radial.projMat);
}

void Drawer::setAttributes(Program& program, BufferKind kind, const RenderData& piece)
{
    setAttributes(program, kind, piece.vertices ? piece.vertices->offset() : 0);
}

// Points the attributes at `firstVertex`, so that vertex 0 of a draw call, or index 0, is that
// vertex. With a stride of 36 bytes, vertex 100 starts at byte 3600 and its colour at 3612. The
// byte positions must match the vertex structs: three floats of position, four of colour, then
// what the kind adds from byte 28.
void Drawer::setAttributes(Program& program, BufferKind kind, uint32_t firstVertex)
{
    const auto& vboSet = set(kind);
    gl().BindBuffer(GL_ARRAY_BUFFER, vboSet.vertexBuffer().name());
    auto stride = static_cast<GLsizei>(vboSet.stride());
    size_t base = static_cast<size_t>(firstVertex) * vboSet.stride();
    auto pointer = [&](Attribute slot, GLint size, size_t at) {
        GLint location = program.attribute(slot);
        // A location of -1 means that the program does not use the attribute, and it must not be
        // passed on as an unsigned index.
        if (location != -1)
            gl().VertexAttribPointer(static_cast<GLuint>(location), size, GL_FLOAT, GL_FALSE, stride,
                reinterpret_cast<const void*>(base + at));
    };
    pointer(Attribute::Position, 3, 0);
    pointer(Attribute::Colour, 4, 12);
    if (kind == BufferKind::OffsetVertices)
        pointer(Attribute::Offset, 2, 28);
    else if (kind == BufferKind::RadialVertices)
        pointer(Attribute::UV, 2, 28);
    else if (kind == BufferKind::VerticesWithWidth)
        pointer(Attribute::PointSize, 1, 28);
}

// For vertices read straight from memory. Buffer 0 has to be bound, or GL would take the addresses
// as offsets into a buffer. The points must stay in place until the draw call has been made.
void Drawer::setAttributes(Program& program, const PlainVertex* vertices)
{
    gl().BindBuffer(GL_ARRAY_BUFFER, 0);
    const auto* base = reinterpret_cast<const uint8_t*>(vertices);
    auto pointer = [&](Attribute slot, GLint size, size_t at) {
        GLint location = program.attribute(slot);
        if (location != -1)
            gl().VertexAttribPointer(
                static_cast<GLuint>(location), size, GL_FLOAT, GL_FALSE, sizeof(PlainVertex), base + at);
    };
    pointer(Attribute::Position, 3, 0);
    pointer(Attribute::Colour, 4, 12);
}

// Expects setAttributes to have been called for the piece, which is why arrays start at 0 and
// indices count from the piece's own first vertex. The offset into the index buffer is in indices
// of two bytes, so an offset of 30 becomes byte 60.
void Drawer::drawElementsOrArrays(const RenderData& piece, GLenum mode)
{
    if (piece.indexCount >= 1 && piece.indices) {
        gl().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, set(BufferKind::Indices).vertexBuffer().name());
        gl().DrawElements(mode, piece.indexCount, GL_UNSIGNED_SHORT,
            reinterpret_cast<const void*>(static_cast<size_t>(piece.indices->offset()) * sizeof(uint16_t)));
    } else {
        gl().DrawArrays(mode, 0, piece.vertexCount);
    }
}

// An attribute array left enabled would still be read by the next program's draw, with a pointer
// meant for another layout.
void Drawer::finish(Program& program)
{
    program.disableAttributes();
}

// Sets up the stencil with one bit per group of pieces, so with m_stencilBit at 3 both reference
// and mask are 8. Pieces that belong together use the same bit until one of them has
// incrementAfter set. After eight bits the buffer is cleared and counting starts again at bit 0.
void Drawer::stencilBegin(const RenderData& piece)
{
    if (!piece.stencil.enabled)
        return;
    gl().Enable(GL_STENCIL_TEST);
    gl().StencilOp(GL_KEEP, GL_KEEP, piece.stencil.zpassOp);
    if (m_stencilBit >= 8) {
        gl().Clear(GL_STENCIL_BUFFER_BIT);
        m_stencilBit = 0;
    }
    gl().StencilFunc(piece.stencil.func, 1 << m_stencilBit, 1u << m_stencilBit);
}

void Drawer::stencilEnd(const RenderData& piece)
{
    if (!piece.stencil.enabled)
        return;
    if (piece.stencil.incrementAfter)
        m_stencilBit += 1;
    gl().Disable(GL_STENCIL_TEST);
}

// Draws one piece with the program for its type, in the animated variant when its series is being
// animated. The cases that change the blend function, the texture or the vertex attributes put
// them back before leaving, since the next piece counts on the usual state; the stencil is the
// exception, as a radial fill hands it on to its outline.
void Drawer::drawPiece(const RenderData& piece, const AnimationValues& values)
{
    const bool animated = values.running;
    auto premultipliedBlend = [&] {
        if (m_opaqueLayer)
            gl().BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    };
    auto normalBlend = [&] {
        if (m_opaqueLayer)
            gl().BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    };
    // One pixel in clip space, which is 2 units across: 0.0025 for a viewport 800 pixels wide.
    float pixelWidth = 2 / m_viewportWidth;
    float pixelHeight = 2 / m_viewportHeight;

    switch (piece.type) {
    case RenderDataType::Flat: {
        stencilBegin(piece);
        auto& program = m_resources->program(ProgramKind::CartesianFlat, animated);
        useProgram(program);
        setTranslation(program, piece.translation);
        setAnimation(program, values);
        setAttributes(program, BufferKind::Vertices, piece);
        drawElementsOrArrays(piece, piece.mode);
        finish(program);
        stencilEnd(piece);
        break;
    }
    case RenderDataType::WideLine: {
        stencilBegin(piece);
        auto& program = m_resources->program(ProgramKind::WideLine, animated);
        useProgram(program);
        setTranslation(program, piece.translation);
        setUniform(program, Uniform::PointSize, piece.lineWidth * 0.5f);
        setUniform(program, Uniform::PixelWidth, pixelWidth);
        setUniform(program, Uniform::PixelHeight, pixelHeight);
        setAnimation(program, values);
        setAttributes(program, BufferKind::OffsetVertices, piece);
        drawElementsOrArrays(piece, piece.mode);
        finish(program);
        stencilEnd(piece);
        break;
    }
    case RenderDataType::Line: {
        stencilBegin(piece);
        Program* program;
        if (piece.drawAsSprites && piece.lineWidth > 2.0f) {
            premultipliedBlend();
            gl().BindTexture(GL_TEXTURE_2D, piece.texture);
            if (piece.texture == m_resources->texture(TextureKind::SoftDiscSprite)) {
                // Replaces the operation that stencilBegin chose, so it has to come after that
                // call. These sprites then leave the stencil as it was, while other textures keep
                // the piece's own operation and use the cut-off program.
                gl().StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
                program = &m_resources->program(ProgramKind::UniformSizeSprite, animated);
            } else {
                program = &m_resources->program(ProgramKind::UniformSizeSpriteCutOff, animated);
            }
            useProgram(*program);
            setTranslation(*program, piece.translation);
            setUniform(*program, Uniform::PointSize, piece.lineWidth);
            setAnimation(*program, values);
            setAttributes(*program, BufferKind::Vertices, piece);
            gl().DrawArrays(GL_POINTS, 0, piece.vertexCount);
        } else {
            program = &m_resources->program(ProgramKind::CartesianFlat, animated);
            useProgram(*program);
            setTranslation(*program, piece.translation);
            setAnimation(*program, values);
            gl().LineWidth(piece.lineWidth);
            setAttributes(*program, BufferKind::Vertices, piece);
            drawElementsOrArrays(piece, piece.mode);
        }
        finish(*program);
        normalBlend();
        gl().BindTexture(GL_TEXTURE_2D, 0);
        stencilEnd(piece);
        break;
    }
    case RenderDataType::PixelOffset: {
        auto& program = m_resources->program(ProgramKind::PixelOffset, animated);
        useProgram(program);
        setTranslation(program, piece.translation);
        setUniform(program, Uniform::PixelWidth, pixelWidth);
        setUniform(program, Uniform::PixelHeight, pixelHeight);
        setAnimation(program, values);
        stencilBegin(piece);
        gl().LineWidth(piece.lineWidth);
        setAttributes(program, BufferKind::OffsetVertices, piece);
        drawElementsOrArrays(piece, piece.mode);
        finish(program);
        stencilEnd(piece);
        break;
    }
    case RenderDataType::SizedPoints: {
        premultipliedBlend();
        gl().BindTexture(GL_TEXTURE_2D, piece.texture);
        auto& program = m_resources->program(ProgramKind::PerVertexSizeSprite, animated);
        useProgram(program);
        setTranslation(program, piece.translation);
        setAnimation(program, values);
        setAttributes(program, BufferKind::VerticesWithWidth, piece);
        gl().DrawArrays(GL_POINTS, 0, piece.vertexCount);
        finish(program);
        gl().BindTexture(GL_TEXTURE_2D, 0);
        normalBlend();
        break;
    }
    case RenderDataType::RadialFill: {
        // The fill marks its pixels with the current bit and leaves the stencil test on for the
        // RadialOutline pieces that follow. It therefore does not use stencilBegin and stencilEnd,
        // and must be drawn before its outline.
        gl().Enable(GL_STENCIL_TEST);
        gl().StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        if (m_stencilBit >= 8) {
            gl().Clear(GL_STENCIL_BUFFER_BIT);
            m_stencilBit = 0;
        }
        gl().StencilFunc(GL_ALWAYS, 1 << m_stencilBit, 1u << m_stencilBit);
        auto& program = m_resources->program(ProgramKind::RadialFlat, animated);
        useProgram(program);
        setAnimation(program, values);
        setRadial(program, piece.radial);
        setAttributes(program, BufferKind::RadialVertices, piece);
        drawElementsOrArrays(piece, GL_TRIANGLES);
        finish(program);
        break;
    }
    case RenderDataType::RadialOutline: {
        // The outline passes only where the fill left its mark and sets the stencil to zero there.
        // A pixel is thus drawn once, even where parts of the outline overlap, and a see-through
        // colour does not build up.
        gl().StencilOp(GL_KEEP, GL_KEEP, GL_ZERO);
        gl().StencilFunc(GL_EQUAL, 1 << m_stencilBit, 1u << m_stencilBit);
        Program* program;
        // The mode here picks a way of drawing and is not handed to GL: GL_LINE_STRIP means a wide
        // outline built from triangles. Other modes are drawn as GL lines with the mode as given.
        if (piece.mode == GL_LINE_STRIP) {
            premultipliedBlend();
            program = &m_resources->program(ProgramKind::RadialWideLine, animated);
            useProgram(*program);
            setRadial(*program, piece.radial);
            // Unlike in the other cases, this is the ratio of the viewport's sides and not the
            // size of a pixel: 0.75 for 800 by 600.
            setUniform(*program, Uniform::PixelWidth, m_viewportHeight / m_viewportWidth);
            setUniform(*program, Uniform::PointSize, piece.lineWidth * 0.5f);
            setAnimation(*program, values);
            setAttributes(*program, BufferKind::OffsetVertices, piece);
            drawElementsOrArrays(piece, GL_TRIANGLES);
            normalBlend();
        } else {
            program = &m_resources->program(ProgramKind::RadialFlat, animated);
            useProgram(*program);
            setAnimation(*program, values);
            setRadial(*program, piece.radial);
            gl().LineWidth(piece.lineWidth);
            setAttributes(*program, BufferKind::Vertices, piece);
            gl().DrawArrays(piece.mode, 0, piece.vertexCount);
        }
        finish(*program);
        // The last outline of a group moves on to the next bit and turns the test off. Until then
        // the bit stays in use for further outlines of the same fill.
        if (piece.stencil.incrementAfter) {
            m_stencilBit += 1;
            gl().Disable(GL_STENCIL_TEST);
        }
        break;
    }
    case RenderDataType::RadialTexture: {
        // No texture means nothing to show, and leaving this early changes no GL state.
        if (piece.texture == 0)
            break;
        auto& program = m_resources->program(ProgramKind::RadialTextured, animated);
        useProgram(program);
        setAnimation(program, values);
        setRadial(program, piece.radial);
        premultipliedBlend();
        gl().BindTexture(GL_TEXTURE_2D, piece.texture);
        setAttributes(program, BufferKind::RadialVertices, piece);
        drawElementsOrArrays(piece, GL_TRIANGLES);
        gl().BindTexture(GL_TEXTURE_2D, 0);
        normalBlend();
        finish(program);
        break;
    }
    }
}

} // namespace LChartGL
