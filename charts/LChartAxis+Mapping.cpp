// Value mapping of LChartAxis: data values, drawing coordinates and pixels.

#include "charts/LChartAxis.h"

#include "charts/LChartAxisStyle.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartDrawer.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartRange.h"
#include "charts/LatticeChartLog.h"
#include "foundation/NSString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Converts between data values, internal range values and pixels of the drawing view, and works
// out the slots in which bars and columns stand. The pixel conversions read the view's frame,
// which is all zero without a chart or view, and the internal axis range. The coordinate mappings
// write into the points and widen the shared m_glMin and m_glMax. For bars, the places of the
// matching points are kept in order together with the gaps between neighbours; their two ends and
// smallest gap become m_barColMin, m_barColMax and m_barColSpacing, which must be up to date
// before bar points are mapped.
CGRect LChartAxisHostGLFrame(const LChartAxisHost* chart)
{
    LChartDrawer* view = chart ? chart->glView() : nullptr;
    return view ? view->frame() : CGRect {};
}

namespace {

// A coordinate the drawing's single precision holds: values beyond it stand at its edge, still
// outside any visible range (which ends within LChartAxis::kDrawableLimit), so lines towards them
// leave the plot in the right direction instead of through a coordinate of infinity.
double drawableCoordinate(double c)
{
    constexpr double kEdge = 3 * LChartAxis::kDrawableLimit;
    // NaN and the infinities pass through unchanged, so a caller can still tell them from a
    // clamped finite value.
    return std::isfinite(c) ? std::clamp(c, -kEdge, kEdge) : c;
}

} // namespace

// Brings the value to the internal scale and interpolates it linearly over the frame's size,
// without the frame's origin. With a range of 0 to 10 and an extent of 200, the value 2.5 gives 50
// on an X axis and 200 - 50 = 150 on a Y axis, whose pixels grow downwards.
float LChartAxis::pixelValueForDataValue(const Value& value) const
{
    if (!m_axisRangeInternal) {
        LatticeChartLog::logMessageFromSource(
            "Calling pixelValueForDataValue: before an axisRange has been set.", this);
        // A value a little outside the range can map to -1 as well, so this result alone does not
        // prove that the range is missing.
        return -1.0f;
    }
    double v = transformValueToInternal(value).doubleValue();
    double min = m_axisRangeInternal->min();
    double span = m_axisRangeInternal->max() - min;
    CGRect frame = LChartAxisHostGLFrame(m_chart);
    double result;
    if (m_axisOrientation == 1) {
        double h = frame.size.height;
        result = h - h * (v - min) / span;
    } else {
        result = frame.size.width * (v - min) / span;
    }
    return static_cast<float>(result);
}

// Converts a length, not a position: with a span of 10 over 200 pixels, 50 pixels are 2.5. The
// range's minimum and the frame's origin play no part; mapDataValueForPixelValue adds them.
double LChartAxis::scaleDataValueForPixelValue(double pixels) const
{
    CGRect frame = LChartAxisHostGLFrame(m_chart);
    double extent = isXAxis() ? frame.size.width : frame.size.height;
    double span = m_axisRangeInternal ? m_axisRangeInternal->max() - m_axisRangeInternal->min() : 0;
    return span * pixels / extent;
}

double LChartAxis::mapDataValueForPixelValue(double pixel) const
{
    CGRect frame = LChartAxisHostGLFrame(m_chart);
    // The distance is measured from the end where the minimum lies: the left edge, or the bottom
    // edge on a Y axis. With a height of 200 and an origin of 20, pixel 170 lies 200 - 170 + 20 =
    // 50 above the bottom.
    double distance = m_axisOrientation == 1 ? frame.size.height - pixel + frame.origin.y : pixel - frame.origin.x;
    double min = m_axisRangeInternal ? m_axisRangeInternal->min() : 0;
    return min + scaleDataValueForPixelValue(distance);
}

Value LChartAxis::dataValueForPixelValue(float pixel) const
{
    double p = pixel;
    // mapDataValueForPixelValue takes the origin off again, so on an X axis the pixel counts from
    // the plot's left edge.
    if (isXAxis())
        p += LChartAxisHostGLFrame(m_chart).origin.x;
    return Value(transformValueToExternal(Value(mapDataValueForPixelValue(p))).doubleValue());
}

double LChartAxis::mapPixelValueForDataValueUsingSeries(double value, const LChartAxisSeries* series) const
{
    CGRect frame = LChartAxisHostGLFrame(m_chart);
    double origin = isXAxis() ? frame.origin.x : frame.origin.y;
    // The value comes in on the internal scale, while pixelValueForDataValue expects an external
    // one and transforms it back itself. Passing it on directly would transform it twice.
    double pixel = origin + pixelValueForDataValue(transformValueToExternal(Value(value)));
    if (series)
        pixel += series->dataValueAdjustForAxis(*this);
    return pixel;
}

Value LChartAxis::dataValueFromCoord(double coord) const
{
    LChartDrawer* view = m_chart ? m_chart->glView() : nullptr;
    if (!view)
        return Value(coord);
    CGRect bounds = view->glBounds();
    double o = isXAxis() ? bounds.origin.x : bounds.origin.y;
    double g = isXAxis() ? view->glWidth() : view->glHeight();
    // (c − o) ÷ (g ÷ g) + o is the coordinate itself; a surface without size must not turn it
    // into NaN.
    if (g == 0)
        return Value(coord);
    return Value((coord - o) / (g / g) + o);
}

Value LChartAxis::offsetForSeries(const LChartAxisSeries& series) const
{
    return Value(series.dataValueAdjustForAxis(*this));
}

void LChartAxis::mapCoordinatesForDataPointInSeries(LChartInternalDataPoint& point, const LChartAxisSeries& series)
{
    LChartDataSeries* data = series.dataSeries();
    double c;
    if (isXAxis()) {
        // The keyed values are handed on without clamping and do not widen the range; just the
        // single value below does.
        if (data && !data->xValueKeys().empty() && point.xValues().count() > 0)
            point.setXCoords(point.xValues().mutableCopy());
        c = point.xValue().doubleValue();
        // The stored coordinate is clamped, but c itself goes on to the range below, so the range
        // follows the data and not the drawing limit.
        point.setXCoord(drawableCoordinate(c));
    } else {
        if (data && !data->yValueKeys().empty() && point.yValues().count() > 0)
            point.setYCoords(point.yValues().mutableCopy());
        c = point.yValue().doubleValue();
        point.setYCoord(drawableCoordinate(c));
    }
    // A point that is not at a finite place takes no part in the range.
    if (!std::isfinite(c))
        return;
    // The flags tell whether a bound holds anything yet, since 0 is a valid bound. The values 5,
    // 3, 8 leave the minimum at 5, 3, 3 and the maximum at 5, 5, 8.
    if (!m_glMinSet || c < m_glMin) {
        m_glMin = c;
        m_glMinSet = true;
    }
    if (!m_glMaxSet || c > m_glMax) {
        m_glMax = c;
        m_glMaxSet = true;
    }
}

// Centres a bar in its share of the slot around v. With spacing 1, set padding 0.2, series padding
// 0.1 and two series, the group is 0.8 wide, each share 0.4 and each bar 0.36; at v = 3 the
// centres are 2.8 and 3.2.
void LChartAxis::mapCoordinatesForBarColumnChartDataPointInSeries(
    LChartInternalDataPoint& point, LChartAxisSeries& series)
{
    double v = isXAxis() ? point.xValue().doubleValue() : point.yValue().doubleValue();
    // A single place has no neighbour to measure a gap from and leaves the spacing at 0, which
    // would give bars without width. It gets a slot of 1 instead.
    if (m_barColMax.isEqual(m_barColMin))
        m_barColSpacing = 1.0;
    double setPadding = m_style ? m_style->interSeriesSetPadding().doubleValue() : 0;
    double padding = m_style ? m_style->interSeriesPadding().doubleValue() : 0;
    double g = (1 - setPadding) * m_barColSpacing;
    double n = series.numSeries();
    double slot = g / n;
    double p = slot * (1 - padding);
    series.setSeriesWidth(Value(p));
    double i = series.index();
    // The terms add up to v - g / 2 + slot * (i + 0.5): the middle of share i, with half of the
    // padding on either side of the bar.
    double c = v + p / 2 - g / 2 + g * padding / (2 * n) + g * i / n;
    if (isXAxis())
        point.setXCoord(c);
    else
        point.setYCoord(c);

    // The range takes in the whole slot, not the centre, so that the outermost bars fit: v = 3
    // with spacing 1 widens it to 2.5 and 3.5.
    double lo = v - 0.5 * m_barColSpacing;
    double hi = v + 0.5 * m_barColSpacing;
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return;
    if (!m_glMinSet || lo < m_glMin) {
        m_glMin = lo;
        m_glMinSet = true;
    }
    if (!m_glMaxSet || hi > m_glMax) {
        m_glMax = hi;
        m_glMaxSet = true;
    }
}

namespace {

// Whether two places print differently with six decimals: places closer than that share a slot.
bool printDifferently(double a, double b)
{
    if (a == b)
        return false;
    // Rounding to a millionth moves a place by half of one at most.
    if (std::fabs(a - b) > 2e-6)
        return true;
    // Unequal doubles this close together are below 2^34, so their text fits the buffers. What
    // counts is the rounded text: 0.0000004 and 0.0000006 differ, while 0.0000006 and 0.0000014
    // both print as 0.000001.
    char first[64], second[64];
    std::snprintf(first, sizeof first, "%f", a);
    std::snprintf(second, sizeof second, "%f", b);
    return std::strcmp(first, second) != 0;
}

} // namespace

// Keeps gaps equal to the distances between neighbouring places that print differently. A new
// place splits the gap it falls into: adding 2 between 1 and 4 takes out 3 and puts in 1 and 2.
void LChartAxis::BarColumnPlaces::add(double place, const Value& value)
{
    auto at = places.emplace(place, value);
    auto next = std::next(at);
    const bool hasPrevious = at != places.begin(), hasNext = next != places.end();
    auto previous = hasPrevious ? std::prev(at) : places.end();
    // The lookup must succeed: this gap was stored as the same difference of the same two doubles.
    // Erasing by iterator takes out one entry, so equal gaps elsewhere stay counted.
    if (hasPrevious && hasNext && printDifferently(previous->first, next->first))
        gaps.erase(gaps.find(next->first - previous->first));
    if (hasPrevious && printDifferently(previous->first, place))
        gaps.insert(place - previous->first);
    if (hasNext && printDifferently(place, next->first))
        gaps.insert(next->first - place);
}

// Reverses add: the gaps on both sides go and the joined one comes in. On false the gaps may
// already be partly changed, so the caller must read the places again whole.
bool LChartAxis::BarColumnPlaces::drop(double place)
{
    auto at = places.find(place);
    if (at == places.end())
        return false;
    auto next = std::next(at);
    const bool hasPrevious = at != places.begin(), hasNext = next != places.end();
    auto previous = hasPrevious ? std::prev(at) : places.end();
    auto forget = [this](double gap) {
        auto found = gaps.find(gap);
        if (found == gaps.end())
            return false;
        gaps.erase(found);
        return true;
    };
    if (hasPrevious && printDifferently(previous->first, place) && !forget(place - previous->first))
        return false;
    if (hasNext && printDifferently(place, next->first) && !forget(next->first - place))
        return false;
    if (hasPrevious && hasNext && printDifferently(previous->first, next->first))
        gaps.insert(next->first - previous->first);
    places.erase(at);
    return true;
}

std::vector<const void*> LChartAxis::barColumnSources(
    const std::vector<Ref<LChartAxisSeries>>& series, size_t* points) const
{
    std::vector<const void*> sources;
    *points = 0;
    for (const auto& s : series) {
        // This must stay the same condition as in recalculateBarColumns; otherwise the sources and
        // point count compared after an append would not describe the places that were read.
        if (!s || !s->isBarColumnSeries() || s->orientation() != m_axisOrientation || !s->dataSeries())
            continue;
        sources.push_back(s->dataSeries());
        *points += s->dataSeries()->dataPoints().size();
    }
    return sources;
}

void LChartAxis::takeBarColumnsFromPlaces()
{
    const auto& places = m_barColumnPlaces->places;
    m_barColMin = places.empty() ? Value() : places.begin()->second;
    m_barColMax = places.empty() ? Value() : places.rbegin()->second;
    // The smallest gap sets the slot width, so that slots of neighbouring places do not overlap:
    // places 1, 2 and 4 have gaps 1 and 2 and give a spacing of 1.
    m_barColSpacing = m_barColumnPlaces->gaps.empty() ? 0 : *m_barColumnPlaces->gaps.begin();
    m_recalculateBarColumnsRequired = false;
}

void LChartAxis::recalculateBarColumns(const std::vector<Ref<LChartAxisSeries>>& series)
{
    m_barColSpacing = 0;
    // Without stored places, the next append is bound to come back here instead of editing places
    // that no longer apply.
    m_barColumnPlaces = nullptr;
    if (series.empty())
        return;
    std::vector<Ref<LChartInternalDataPoint>> points;
    for (const auto& s : series) {
        if (!s || !s->isBarColumnSeries() || s->orientation() != m_axisOrientation || !s->dataSeries())
            continue;
        const auto& own = s->dataSeries()->dataPoints();
        points.insert(points.end(), own.begin(), own.end());
    }
    // The loop below measures each gap to the point read just before, so the points of all series
    // must first be in one common order.
    sortDataIfRequired(points);
    auto read = std::make_unique<BarColumnPlaces>();
    size_t counted = 0;
    read->from = barColumnSources(series, &counted);
    const bool vertical = m_axisOrientation != 0;
    const double* last = nullptr;
    for (const auto& point : points) {
        const Value& value = vertical ? point->yValue() : point->xValue();
        // A place that is not a number has no slot; the places then never add up to the
        // points, and every append reads them whole.
        if (!std::isfinite(value.doubleValue()))
            continue;
        auto at = read->places.emplace_hint(read->places.end(), value.doubleValue(), value);
        if (last && printDifferently(*last, at->first))
            read->gaps.insert(at->first - *last);
        // Map nodes do not move when others are inserted, so the pointer to this key stays valid
        // for the next round.
        last = &at->first;
    }
    m_barColumnPlaces = std::move(read);
    takeBarColumnsFromPlaces();
}

// Brings the places up to date after an append by editing them where possible, and tells whether
// the spacing or either end changed. The series must already hold the added points and no longer
// the dropped ones, as their present sizes are compared.
bool LChartAxis::updateBarColumnsAfterAppend(const std::vector<Ref<LChartAxisSeries>>& series,
    const LChartAxisSeries& changed, const std::vector<Ref<LChartInternalDataPoint>>& added,
    const std::vector<Ref<LChartInternalDataPoint>>& dropped)
{
    const double spacing = m_barColSpacing;
    const Value first = m_barColMin, last = m_barColMax;
    auto moved
        = [&] { return m_barColSpacing != spacing || !m_barColMin.isEqual(first) || !m_barColMax.isEqual(last); };
    size_t held = 0;
    const bool along = changed.isBarColumnSeries() && changed.orientation() == m_axisOrientation;
    // The places read last must be those of the same series, less the dropped and plus the
    // added ones of the changed series; else (series loaded, added or changed otherwise since)
    // they are read again whole.
    if (!m_barColumnPlaces || barColumnSources(series, &held) != m_barColumnPlaces->from
        || held != m_barColumnPlaces->places.size() + (along ? added.size() : 0) - (along ? dropped.size() : 0)) {
        recalculateBarColumns(series);
        return moved();
    }
    // The places match and the changed series has no bars along this axis, so nothing can have
    // moved.
    if (!along)
        return false;
    const bool vertical = m_axisOrientation != 0;
    for (const auto& point : dropped) {
        if (!m_barColumnPlaces->drop((vertical ? point->yValue() : point->xValue()).doubleValue())) {
            recalculateBarColumns(series);
            return moved();
        }
    }
    for (const auto& point : added) {
        const Value& value = vertical ? point->yValue() : point->xValue();
        // Skipped as in the full reading. The place count then falls short of the point count,
        // which makes the next append read everything again.
        if (std::isfinite(value.doubleValue()))
            m_barColumnPlaces->add(value.doubleValue(), value);
    }
    takeBarColumnsFromPlaces();
    return moved();
}

// Takes spacing and ends from the caller instead of measuring them, and withdraws any pending
// recalculation.
void LChartAxis::configureBarColumnsWithMinWithMax(double spacing, const Value& min, const Value& max)
{
    m_recalculateBarColumnsRequired = false;
    setBarColSpacing(spacing);
    m_barColMin = min;
    m_barColMax = max;
    m_barColumnsConfigured = true;
}
