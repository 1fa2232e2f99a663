/*
 * Turns a line series' data bins into vertex lists and draws them as fill, line and markers, and
 * answers value and touch queries along the line. Bins are drawn separately, yet each one starts
 * from the last point of the bin before it, so changes in one bin can affect its neighbour.
 * Coordinates are handled by role: the changed one runs along the series, the measured one carries
 * the value, and the orientation decides which of them is x. Stacked series keep a second list of
 * low points for the lower edge of their fill.
 */
#include "charts/LChartLineSeries.h"

#include "charts/LChartAxis.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartHitTestHost.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartMutableOrderedSet.h"
#include "charts/LChartOrderedDictionary.h"
#include "charts/LChartPointSeriesStyle.h"
#include "charts/LChartSeriesDataBin.h"
#include "charts/LChartTheme.h"
#include "charts/LatticeChartLog.h"
#include "foundation/NSString.h"
#include "graphics/UIColor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

VX_REGISTER_CLASS(LChartLineSeries);

LChartLineSeries::LChartLineSeries(Passkey key)
    : LChartScatterSeries(key)
{
}

Ref<LChartLineSeries> LChartLineSeries::init(std::shared_ptr<LChartErrorHandler> errorHandler)
{
    auto series = make<LChartLineSeries>();
    series->initLineSeries(std::move(errorHandler), false);
    return series;
}

// Completes a series after construction. The point series set-up runs first, then both styles
// become line styles, which the casts in style() and selectedStyle() rely on. The stepLine flag
// selects corners instead of slopes between points.
void LChartLineSeries::initLineSeries(std::shared_ptr<LChartErrorHandler> errorHandler, bool stepLine)
{
    initPointSeries(std::move(errorHandler));
    setBaseStyle(LChartLineSeriesStyle::init());
    setBaseSelectedStyle(LChartLineSeriesStyle::init());
    m_stepLine = stepLine;
    setEntryAnimation(LChartAnimation::televisionAnimation());
    setExitAnimation(LChartAnimation::televisionAnimation());
    m_maxOffsetAboveBaseline = m_maxOffsetBelowBaseline = 0.01f;
}

// The cast is unchecked, so the stored base style has to be a line style; the setter's parameter
// type ensures that for styles set through it.
Ref<LChartLineSeriesStyle> LChartLineSeries::style() const
{
    return std::static_pointer_cast<LChartLineSeriesStyle>(baseStyle());
}

void LChartLineSeries::setStyle(const Ref<LChartLineSeriesStyle>& style)
{
    setBaseStyle(style);
}

Ref<LChartLineSeriesStyle> LChartLineSeries::selectedStyle() const
{
    return std::static_pointer_cast<LChartLineSeriesStyle>(baseSelectedStyle());
}

void LChartLineSeries::setSelectedStyle(const Ref<LChartLineSeriesStyle>& style)
{
    setBaseSelectedStyle(style);
}

Ref<LChartSeriesStyle> LChartLineSeries::themeStyle(const LChartTheme& theme, int32_t index, bool selected) const
{
    return theme.lineSeriesStyleForSeriesAtIndex(index, selected);
}

// Passes each given style to the matching own one, skipping a pair when either side is null. Both
// arguments must be line styles, since the casts are unchecked.
void LChartLineSeries::supplementStylesFromStyles(
    const Ref<LChartSeriesStyle>& normal, const Ref<LChartSeriesStyle>& selected)
{
    if (normal && style())
        style()->supplementStyleFromStyle(static_cast<const LChartLineSeriesStyle&>(*normal));
    if (selected && selectedStyle())
        selectedStyle()->supplementStyleFromStyle(static_cast<const LChartLineSeriesStyle&>(*selected));
}

Ref<LChartSeriesDataBin> LChartLineSeries::dataBinWithStartValue(const Value& value)
{
    return LChartLineSeriesDataBin::initWithStartValueDataPointValueConverter(value, this);
}

// The names must match the slots drawBin looks up, whose addresses it hands to the drawer.
LChartCartesianSeries::RenderIndices LChartLineSeries::emptyRenderIndexDict() const
{
    return { { "Triangles", 0 }, { "Indexed Offset Triangles", 0 }, { "Lines", 0 }, { "Points", 0 } };
}

// Null for the first bin and for a bin whose index comes back negative.
Ref<LChartSeriesDataBin> LChartLineSeries::binBefore(const LChartSeriesDataBin& bin) const
{
    int32_t index = indexOfDataBin(bin);
    if (index <= 0)
        return nullptr;
    return dataBins().objectAtIndexAs<LChartSeriesDataBin>(static_cast<uint32_t>(index - 1));
}

// Widens the stored extents on both sides of the baseline and tells whether either grew; it never
// shrinks them. With a baseline of 0.2 and points at 0.1 and 0.5, above is 0.3 and below is 0.1.
bool LChartLineSeries::updateMaxOffsetsFromBaselineWithDataPoints(
    const std::vector<Ref<LChartInternalDataPoint>>& points, float glBaseline)
{
    if (points.empty())
        return false;
    float hi = -INFINITY, lo = INFINITY;
    for (const auto& point : points) {
        auto measured = static_cast<float>(orientation() == 0 ? point->yCoord() : point->xCoord());
        hi = std::max(hi, measured);
        lo = std::min(lo, measured);
    }
    // When no point lies on a side, that side counts as 0.01, the same floor initLineSeries sets,
    // and so does not replace a larger stored extent.
    float above = hi - glBaseline > 0 ? hi - glBaseline : 0.01f;
    float below = glBaseline - lo > 0 ? glBaseline - lo : 0.01f;
    bool grew = false;
    if (above > m_maxOffsetAboveBaseline) {
        m_maxOffsetAboveBaseline = above;
        grew = true;
    }
    if (below > m_maxOffsetBelowBaseline) {
        m_maxOffsetBelowBaseline = below;
        grew = true;
    }
    return grew;
}

// Extends the set of invalid bins before drawing. Neighbours are added first, so that their points
// are already included when the extents are measured.
void LChartLineSeries::willDrawBinsWithGLBaseline(float glBaseline)
{
    // A bin that lost all its points takes the next bin's first segment with it: redraw that too.
    for (const auto& object : invalidBins()->array()) {
        const auto& bin = static_cast<const LChartSeriesDataBin&>(*object);
        if (!bin.dataPoints().empty())
            continue;
        int32_t index = indexOfDataBin(bin);
        if (index >= 0 && static_cast<size_t>(index + 1) < dataBins().count())
            invalidateBin(dataBins().objectAtIndexAs<LChartSeriesDataBin>(static_cast<uint32_t>(index + 1)));
    }
    // The extents feed only the unstacked fill, so a series without a fill, or a stacked one, can
    // skip them.
    auto normal = style();
    if (!normal || !normal->showFill() || isStacked())
        return;
    std::vector<Ref<LChartInternalDataPoint>> points;
    for (const auto& object : invalidBins()->array()) {
        const auto& bin = static_cast<const LChartSeriesDataBin&>(*object);
        points.insert(points.end(), bin.dataPoints().begin(), bin.dataPoints().end());
    }
    // A new extreme changes every bin's fill gradient.
    if (updateMaxOffsetsFromBaselineWithDataPoints(points, glBaseline) && invalidBins()->count() < dataBins().count())
        invalidateAllBins();
}

// Builds flat lists of x, y pairs for one bin, adding step corners and baseline crossings between
// the points. The low list gains an entry wherever the main list does, so that both stay the same
// length.
LChartLineRenderDataPoints LChartLineSeries::renderDataPointsForDataBin(
    const LChartSeriesDataBin& bin, float glBaseline, int32_t fillDirection) const
{
    std::vector<Ref<LChartInternalDataPoint>> points = bin.dataPoints();
    std::vector<Ref<LChartInternalDataPoint>> lows = bin.lowDataPoints();
    // Starting from the previous bin's last point draws the segment that joins the two bins.
    if (auto before = binBefore(bin); before && !before->dataPoints().empty()) {
        points.insert(points.begin(), before->dataPoints().back());
        if (isStacked() && !before->lowDataPoints().empty())
            lows.insert(lows.begin(), before->lowDataPoints().back());
    }
    // Low points count only if each point has one; a previous bin without low points, for example,
    // leaves the lists unequal and turns them off here.
    const bool stacked = isStacked() && lows.size() == points.size();
    // Index of the measured coordinate within a pair: 0 for x, 1 for y; 1 - d is the changed one.
    const auto d = static_cast<size_t>(fillDirection == 0 ? 0 : 1);
    auto coords = [](const LChartInternalDataPoint& point) {
        return std::array<float, 2> { static_cast<float>(point.xCoord()), static_cast<float>(point.yCoord()) };
    };

    LChartLineRenderDataPoints result;
    auto& out = result.points;
    auto& low = result.lowPoints;
    auto push = [](std::vector<float>& list, std::array<float, 2> xy) { list.insert(list.end(), { xy[0], xy[1] }); };
    bool above = false;
    for (size_t i = 0; i < points.size(); ++i) {
        auto here = coords(*points[i]);
        // A point exactly on the baseline belongs to the upper side.
        bool side = here[d] >= glBaseline;
        if (i > 0) {
            if (m_stepLine) {
                // The corner: the previous vertex's measured coordinate at this point's changed one.
                std::array<float, 2> corner = here;
                // From (1, 2) to (3, 5) with d = 1 the corner is (3, 2): the line holds its level,
                // then jumps.
                corner[d] = out[out.size() - 2 + d];
                push(out, corner);
                if (stacked) {
                    std::array<float, 2> lowCorner = coords(*lows[i]);
                    lowCorner[d] = low[low.size() - 2 + d];
                    push(low, lowCorner);
                }
            }
            // The segment changes sides, so the baseline crossing is inserted by linear
            // interpolation. From (0, 3) to (4, -1) with baseline 0, dp is 3, dq is 1 and t is
            // 0.75, giving (3, 0). After a step corner both changed coordinates are equal, and the
            // crossing lies straight below or beside the corner.
            if (side != above) {
                float p = out[out.size() - 2 + d];
                float q = here[d];
                float previousChanged = out[out.size() - 2 + (1 - d)];
                float dp = std::fabs(p - glBaseline), dq = std::fabs(q - glBaseline);
                float t = dp + dq == 0 ? 1 : dp / (dp + dq);
                std::array<float, 2> crossing {};
                crossing[d] = glBaseline;
                crossing[1 - d] = previousChanged + t * (here[1 - d] - previousChanged);
                // Added twice, so the part on each side of the baseline has this vertex as its own
                // end.
                push(out, crossing);
                push(out, crossing);
                // At a crossing the low list takes the same two vertices, which keeps it in step
                // with the main list.
                if (stacked) {
                    push(low, crossing);
                    push(low, crossing);
                }
            }
        }
        above = side;
        push(out, here);
        if (stacked)
            push(low, coords(*lows[i]));
    }
    return result;
}

// Resolves the colours and widths, builds the bin's vertices, then draws fill, line and markers in
// that order. A selected series uses its selected style, and the normal style fills in what that
// one leaves unset.
void LChartLineSeries::drawBin(LChartSeriesDataBin& bin, LChartDrawer& drawer, float glBaseline,
    const LChartGLTranslation& translation, RenderIndices& slots)
{
    auto normal = style();
    auto chosen = selected() && selectedStyle() ? selectedStyle() : normal;
    // Reads one colour from the chosen style and falls back to the normal style when it is null;
    // the result is null if neither has it.
    auto pick = [&](auto getter) {
        auto value = chosen ? ((*chosen).*getter)() : decltype(((*normal).*getter)()) {};
        if (!value && normal)
            value = ((*normal).*getter)();
        return value;
    };
    // The same fallback for numbers, which are unset when the Value is nil or null; a width of
    // zero is set and therefore kept.
    auto pickWidth = [&](const Value& (LChartLineSeriesStyle::*getter)() const) {
        Value value = chosen ? ((*chosen).*getter)() : Value();
        if (value.isNilOrNull() && normal)
            value = ((*normal).*getter)();
        return value.floatValue();
    };
    // Unlike the colours, this flag has no fallback: the selected style alone decides for a
    // selected series.
    const bool showFill = chosen && chosen->showFill();
    auto areaColor = pick(&LChartLineSeriesStyle::areaColor);
    auto areaLineColor = pick(&LChartLineSeriesStyle::areaLineColor);
    // The area's own line colour and width replace the normal ones only if a fill is shown and
    // both area colours exist.
    bool useAreaLine = showFill && areaColor && areaLineColor;
    auto lineColor = useAreaLine ? areaLineColor : pick(&LChartLineSeriesStyle::lineColor);
    float width
        = useAreaLine ? pickWidth(&LChartLineSeriesStyle::areaLineWidth) : pickWidth(&LChartLineSeriesStyle::lineWidth);
    auto lineBelow = pick(&LChartLineSeriesStyle::lineColorBelowBaseline);
    if (showFill && areaColor)
        if (auto areaBelow = pick(&LChartLineSeriesStyle::areaLineColorBelowBaseline))
            lineBelow = areaBelow;
    const auto clear = UIColor::clearColor();
    // The drawer receives raw pointers, so a missing line colour is replaced by a clear one and
    // not passed as null.
    if (!lineColor)
        lineColor = clear;
    if (!lineBelow)
        lineBelow = clear;
    width *= resolutionScale();

    Ref<UIColor> fills[4] = { areaColor, pick(&LChartLineSeriesStyle::areaColorLowGradient),
        pick(&LChartLineSeriesStyle::areaColorBelowBaseline),
        pick(&LChartLineSeriesStyle::areaColorGradientBelowBaseline) };
    // The fill calls below run even without a fill; all four colours are then clear.
    for (auto& fill : fills)
        if (!showFill)
            fill = clear;

    // The measured coordinate's index: y for orientation 0, x otherwise.
    const int32_t d = 1 - (orientation() == 0 ? 0 : 1);
    auto vertices = renderDataPointsForDataBin(bin, glBaseline, d);
    // Counts floats, not vertices: three points make 6.
    auto size = static_cast<int32_t>(vertices.points.size());
    // A stacked series fills between its points and its low points; otherwise the fill is built
    // from the baseline, with the stored extents and the gradient colours.
    if (isStacked() && vertices.lowPoints.size() == vertices.points.size()) {
        drawer.drawBandSeriesFill(vertices.points.data(), this, vertices.lowPoints.data(), &slots["Triangles"], size,
            fills[0].get(), fills[2].get(), d, vertices.numBaselineCrosses, translation);
    } else {
        drawer.horizontalFill(vertices.points.data(), this, &slots["Triangles"], size, fills[0].get(), fills[2].get(),
            fills[1].get(), fills[3].get(), glBaseline, m_maxOffsetAboveBaseline, m_maxOffsetBelowBaseline, d,
            chosen && chosen->fillWithGradient(), translation);
    }
    drawer.drawLineStrip(vertices.points.data(), this, &slots["Lines"], &slots["Indexed Offset Triangles"],
        &slots["Points"], size, lineColor.get(), lineBelow.get(), width, glBaseline, d, translation);
    // The markers, as a scatter series draws them.
    LChartScatterSeries::drawBin(bin, drawer, glBaseline, translation, slots);
}

// Translates x and y into roles: with orientation 0 the x axis is the changed one, otherwise the y
// axis is. The variant for invalid bins follows the same rule.
void LChartLineSeries::mapWithStackedSeriesOnXAxisAndYAxis(
    const std::vector<Ref<LChartGroupedSeries>>& stack, LChartAxis& xAxis, LChartAxis& yAxis)
{
    if (orientation() == 0)
        mapWithStackedSeriesOnChangedAxisAndMeasuredAxis(stack, xAxis, yAxis);
    else
        mapWithStackedSeriesOnChangedAxisAndMeasuredAxis(stack, yAxis, xAxis);
}

void LChartLineSeries::mapInvalidBinsWithStackedSeriesOnXAxisAndYAxis(const std::vector<Value>& bins,
    const std::vector<Ref<LChartGroupedSeries>>& stack, LChartAxis& xAxis, LChartAxis& yAxis)
{
    if (orientation() == 0)
        mapInvalidBinsWithStackedSeriesOnChangedAxisAndMeasuredAxis(bins, stack, xAxis, yAxis);
    else
        mapInvalidBinsWithStackedSeriesOnChangedAxisAndMeasuredAxis(bins, stack, yAxis, xAxis);
}

// Gives 0.0 on an axis that does not allow interpolation.
double LChartLineSeries::valueAtChangedValue(const Value& value, LChartAxis& changedAxis, LChartAxis&)
{
    return changedAxis.allowsInterpolation() ? interpolatedValueForChangedValue(value) : 0.0;
}

// Finds the points on either side of the value, inside one bin or across the gap between two, and
// interpolates between them. Returns 0.0 when it finds no such pair. The points in a bin must be
// ordered by ascending changed value for the binary search to work.
double LChartLineSeries::interpolatedValueForChangedValue(const Value& value) const
{
    double v = value.doubleValue();
    const LChartInternalDataPoint* before = nullptr;
    const LChartInternalDataPoint* after = nullptr;
    if (auto found = dataBinContainingChangedValue(value)) {
        const auto& points = found->first->dataPoints();
        // The first point at or past the value; it and the one before it enclose the value.
        auto position = std::partition_point(points.begin(), points.end(),
            [&](const Ref<LChartInternalDataPoint>& p) { return changedValueOfDataPoint(*p).doubleValue() < v; });
        if (position == points.begin() || position == points.end())
            return 0.0;
        before = (position - 1)->get();
        after = position->get();
    } else {
        // No bin contains the value, so the pair is the last point of the closest lower bin and
        // the first point of the bin after it.
        auto closest = closestDataBinLessThanChangedValue(value);
        if (!closest || closest->second + 1 >= static_cast<int32_t>(dataBins().count()))
            return 0.0;
        auto next = dataBins().objectAtIndexAs<LChartSeriesDataBin>(static_cast<uint32_t>(closest->second + 1));
        if (closest->first->dataPoints().empty() || !next || next->dataPoints().empty())
            return 0.0;
        before = closest->first->dataPoints().back().get();
        after = next->dataPoints().front().get();
        // Written as a negated test, so that a value that is not a number also ends in 0.0.
        if (!(changedValueOfDataPoint(*before).doubleValue() <= v
                && v <= changedValueOfDataPoint(*after).doubleValue()))
            return 0.0;
    }
    auto x0 = static_cast<float>(changedValueOfDataPoint(*before).doubleValue());
    auto x1 = static_cast<float>(changedValueOfDataPoint(*after).doubleValue());
    auto y0 = static_cast<float>(measuredValueOfDataPoint(*before).doubleValue());
    auto y1 = static_cast<float>(measuredValueOfDataPoint(*after).doubleValue());
    // Two points at the same changed value would divide by zero; the earlier one's value is used.
    if (x1 == x0)
        return y0;
    float dy = y1 - y0;
    float dx = x1 - x0;
    // Between (2, 10) and (4, 20) a value of 3 gives 10 + 10 * 1 / 2 = 15.
    return static_cast<float>(y0 + dy * (v - x0) / dx);
}

// Makes the point on the lower edge of the stacked fill: the same changed value as the given
// point, with the stack's offset as its measured value, mapped on both axes.
Ref<LChartInternalDataPoint> LChartLineSeries::lowDataPointToMatchDataPoint(
    const LChartInternalDataPoint& point, double offset, LChartAxis& changedAxis, LChartAxis& measuredAxis)
{
    auto low = LChartInternalDataPoint::init();
    setChangedValueOfDataPoint(changedValueOfDataPoint(point), *low);
    setMeasuredValueOfDataPoint(Value(offset), *low);
    changedAxis.mapCoordinatesForDataPointInSeries(*low, *this);
    measuredAxis.mapCoordinatesForDataPointInSeries(*low, *this);
    return low;
}

// Places a point on top of the stack without altering its data for good: the stacked value is
// written in just while the axes map it. With a value of 5 and an offset of 10 the coordinates are
// those of 15.
void LChartLineSeries::mapStackedDataPoint(
    LChartInternalDataPoint& point, LChartAxis& changedAxis, LChartAxis& measuredAxis, double offset)
{
    Value own = measuredValueOfDataPoint(point);
    double top = own.doubleValue() + offset;
    setMeasuredValueOfDataPoint(Value(top), point);
    changedAxis.mapCoordinatesForDataPointInSeries(point, *this);
    measuredAxis.mapCoordinatesForDataPointInSeries(point, *this);
    // Must follow both mappings, which read the stacked value, and must not be left out, or the
    // next mapping would add the offset to an already stacked value.
    setMeasuredValueOfDataPoint(own, point);
    // Ordering the two ends covers negative values: -4 on an offset of -2 reports -6 to -2.
    checkForNewStackedRangeMinAndMax(std::min(offset, top), std::max(offset, top));
}

// Only the measured axis gets special treatment: a stacked series uses its stacked range, and an
// unstacked one with a baseline has its ordinary range extended through the same helper. Stacking
// is checked first, so it wins if both apply.
Ref<LChartRange> LChartLineSeries::visibleRangeOnAxis(const LChartAxis& axis) const
{
    // True for the y axis with orientation 0 and for the x axis with any other orientation.
    bool measured = (orientation() == 0) != axis.isXAxis();
    if (measured) {
        if (!stackIndex().isNilOrNull())
            return rangeBaselinedWithRangeOnAxis(stackedRange(), axis);
        if (!baseline().isNilOrNull())
            return rangeBaselinedWithRangeOnAxis(LChartCartesianSeries::visibleRangeOnAxis(axis), axis);
    }
    return LChartCartesianSeries::visibleRangeOnAxis(axis);
}

// Maps the style's trace setting to a comparison mode: 1 compares along x and 2 along y, as
// interpolatePointForCoord reads them. A missing style counts as setting 0.
int32_t LChartLineSeries::distanceComparisonModeForPoint() const
{
    int32_t trace = style() ? style()->lineCrosshairTraceStyle() : 0;
    if (trace == 1)
        return 2;
    // Any other style value than 0 and 1 traces as 0 does.
    if (trace != 0)
        LatticeChartLog::logMessageFromSource(
            NSString::stringWithFormat("bad line trace mode %d: the crosshair traces along x", trace), this);
    return 1;
}

void LChartLineSeries::distanceInfoUsingGLToPointInChartIsOnlySeries(
    LChartSeriesDistanceInfo& info, LChartPoint touch, const LChartHitTestHost& chart, bool isOnlySeries) const
{
    findNearestPoint(info, touch, chart, isOnlySeries, [](LChartInternalDataPoint& point) {
        return LChartPoint { point.xCoord(), point.yCoord() };
    });
}

// Finds the nearest data point, then sets the place the crosshair should use: a position on the
// line if the chart interpolates, else the point itself. Without a nearest point resolvedPoint is
// left as it was.
void LChartLineSeries::distanceInfoToPointInChartIsOnlySeries(
    LChartSeriesDistanceInfo& info, LChartPoint touch, const LChartHitTestHost& chart, bool isOnlySeries)
{
    distanceInfoUsingGLToPointInChartIsOnlySeries(info, touch, chart, isOnlySeries);
    if (!info.dataPoint)
        return;
    if (chart.crosshairInterpolatesPoints())
        info.resolvedPoint = interpolatePointForCoord(*info.dataPoint, touch);
    else
        info.resolvedPoint = { info.dataPoint->xCoord(), info.dataPoint->yCoord() };
}

// Searches all segments of the data series for those spanning the touch along the traced axis and
// returns the position closest to the touch on the other axis. If none spans it, the given point's
// own coordinates are returned.
LChartPoint LChartLineSeries::interpolatePointForCoord(const LChartInternalDataPoint& point, LChartPoint touch) const
{
    // Trace along x (0) or y (1); the other coordinate measures the distance.
    bool traceX = distanceComparisonModeForPoint() == 1;
    const float h = static_cast<float>(traceX ? touch.x : touch.y);
    LChartPoint best { point.xCoord(), point.yCoord() };
    double bestDistance = std::numeric_limits<double>::max();
    const auto& points = dataSeries()->dataPoints();
    for (size_t i = 1; i < points.size(); ++i) {
        std::array<float, 2> a { static_cast<float>(points[i - 1]->xCoord()),
            static_cast<float>(points[i - 1]->yCoord()) };
        std::array<float, 2> b { static_cast<float>(points[i]->xCoord()), static_cast<float>(points[i]->yCoord()) };
        const size_t trace = traceX ? 0 : 1;
        const size_t other = 1 - trace;
        // Putting the lower end first lets one range test serve segments running in either
        // direction.
        if (a[trace] > b[trace])
            std::swap(a, b);
        if (!(a[trace] <= h && h <= b[trace]))
            continue;
        // A segment with no length along the traced axis takes its second end, avoiding a division
        // by zero. From (2, 10) to (6, 30), tracing x at 3, s is 0.25 and the position is (3, 15).
        float s = a[trace] == b[trace] ? 1.0f : std::fabs((h - a[trace]) / (b[trace] - a[trace]));
        std::array<float, 2> at { a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]) };
        // A step line takes the level of end a instead of the slope: 10 and not 15 in that
        // example.
        if (stepLine())
            at[other] = a[other];
        double distance = std::fabs((traceX ? touch.y : touch.x) - at[other]);
        // Several segments can span the touch when the line doubles back; on equal distances the
        // earlier one stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = { at[0], at[1] };
        }
    }
    return best;
}
