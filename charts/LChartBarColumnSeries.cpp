/*
 * Maps bar and column points to axis coordinates, draws them as rectangles and tells hit testing
 * where each rectangle lies. Columns spread along x and measure along y; bars, with orientation 1,
 * swap the two, and the code calls these the changed and the measured axis. Mapping has to come
 * before drawing and hit testing, which read the coordinates it leaves on the points. For stacks,
 * mapping also yields a low point for each value, and drawBin passes these on as the rectangles'
 * lower ends.
 */
#include "charts/LChartBarColumnSeries.h"

#include "charts/LChartAxis.h"
#include "charts/LChartAxisStyle.h"
#include "charts/LChartBandSeriesStyle.h"
#include "charts/LChartHitTestHost.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartNumberRange.h"
#include "charts/LChartSeriesDataBin.h"
#include "foundation/NSString.h"
#include "graphics/UIColor.h"

#include <algorithm>
#include <cmath>
#include <limits>

VX_REGISTER_CLASS(LChartBarColumnSeries);

Ref<LChartBarColumnSeriesStyle> LChartBarColumnSeries::barColumnStyle() const
{
    return std::static_pointer_cast<LChartBarColumnSeriesStyle>(baseStyle());
}

Ref<LChartBarColumnSeriesStyle> LChartBarColumnSeries::barColumnSelectedStyle() const
{
    return std::static_pointer_cast<LChartBarColumnSeriesStyle>(baseSelectedStyle());
}

void LChartBarColumnSeries::drawBin(LChartSeriesDataBin& bin, LChartDrawer& drawer, float glBaseline,
    const LChartGLTranslation& translation, RenderIndices& slots)
{
    auto normal = barColumnStyle();
    if (!normal)
        return;
    auto chosen = selected() && barColumnSelectedStyle() ? barColumnSelectedStyle() : normal;
    auto pick = [&](auto getter) {
        auto value = ((*chosen).*getter)();
        if (!value)
            value = ((*normal).*getter)();
        return value;
    };
    const bool bars = orientation() == 1;
    std::vector<float> points;
    std::vector<float> lows;
    // Low points are used only when there is one for each point, since the loop pairs them by
    // index. Otherwise the drawer gets no lows, only glBaseline.
    const bool stacked = isStacked() && bin.lowDataPoints().size() == bin.dataPoints().size();
    Value previous;
    for (size_t i = 0; i < bin.dataPoints().size(); ++i) {
        const auto& point = bin.dataPoints()[i];
        points.insert(points.end(), { static_cast<float>(point->xCoord()), static_cast<float>(point->yCoord()) });
        if (stacked) {
            const auto& low = bin.lowDataPoints()[i];
            // Just the measured coordinate is kept, so two points give four floats in points but
            // two in lows.
            lows.push_back(static_cast<float>(bars ? low->xCoord() : low->yCoord()));
        }
        Value changed = changedValueOfDataPoint(*point);
        // Compares neighbours within this bin only, so it relies on the points being in order of
        // changed value: 1, 2, 2 is reported once.
        if (i > 0 && changed.isEqual(previous))
            errorHandler()->handleErrorWithMessageFromSource(
                NSString::stringWithFormat(
                    "Your bar/column series has multiple data points with the value of %@ on the "
                    "%@ axis.  Both have been displayed, so the smaller values will have been "
                    "obscured",
                    changed, std::string(bars ? "Y" : "X")),
                this);
        previous = changed;
    }
    const auto size = static_cast<uint32_t>(points.size());
    Value widthValue = chosen->lineWidth().isNilOrNull() ? normal->lineWidth() : chosen->lineWidth();
    const float lineWidth = widthValue.floatValue() * resolutionScale();
    const auto clear = UIColor::clearColor();
    auto area = pick(&LChartBarColumnSeriesStyle::areaColor);
    auto areaBelow = pick(&LChartBarColumnSeriesStyle::areaColorBelowBaseline);
    if (!area)
        area = clear;
    if (!areaBelow)
        areaBelow = clear;
    auto gradient = pick(&LChartBarColumnSeriesStyle::areaColorGradient);
    auto gradientBelow = pick(&LChartBarColumnSeriesStyle::areaColorGradientBelowBaseline);
    // Giving both ends of the gradient the same colour makes the fill flat. This comes after the
    // area colours have fallen back to clear, so the gradient follows them there too. The flag is
    // read from the chosen style alone, with no fallback to the normal one.
    if (!chosen->showAreaWithGradient()) {
        gradient = area;
        gradientBelow = areaBelow;
    }
    auto line = pick(&LChartBarColumnSeriesStyle::lineColor);
    auto lineBelow = pick(&LChartBarColumnSeriesStyle::lineColorBelowBaseline);
    const bool outlines = line || lineBelow;
    const bool showArea = chosen->showArea();
    const float width = seriesWidth().floatValue();
    const float* low = stacked ? lows.data() : nullptr;
    if (showArea || outlines) {
        // With outlines but no area the fill is still issued, all clear, so the outline keeps its mask.
        drawer.barColumnFill(points.data(), this, low, &slots["Triangles"], size, (showArea ? area : clear).get(),
            (showArea ? areaBelow : clear).get(), (showArea ? gradient : clear).get(),
            (showArea ? gradientBelow : clear).get(), width, glBaseline, orientation(), outlines, translation);
    }
    // Has to follow the fill, which was told about the outlines and prepares their mask.
    if (outlines)
        drawer.barColumnLine(points.data(), this, low, &slots["Lines"], size, line.get(), lineBelow.get(), width,
            lineWidth, glBaseline, orientation(), translation);
}

void LChartBarColumnSeries::mapDataPointOnXAxisAndYAxis(
    LChartInternalDataPoint& point, LChartAxis& xAxis, LChartAxis& yAxis)
{
    // Only the changed axis takes the bar and column mapping, because the series sit side by side
    // along that axis alone.
    if (orientation() != 1) {
        xAxis.mapCoordinatesForBarColumnChartDataPointInSeries(point, *this);
        yAxis.mapCoordinatesForDataPointInSeries(point, *this);
    } else {
        xAxis.mapCoordinatesForDataPointInSeries(point, *this);
        yAxis.mapCoordinatesForBarColumnChartDataPointInSeries(point, *this);
    }
}

Value LChartBarColumnSeries::centreXOfDataPointAtIndexOnChart(int32_t index, const LChartHitTestHost& chart) const
{
    const auto* point = dataPointAtIndex(index);
    if (!point)
        return {};
    // The mapped coordinate is the bar's tip, so half its value leads back to the middle. A
    // stacked bar of value 4 on an offset of 6 has its tip at 10 and its centre at 8. A column's x
    // is already its centre and needs no shift.
    const double half = orientation() == 1 ? point->xValue().doubleValue() / 2 : 0;
    return coordinateOnAxis(chart.axesForSeries(this).first, point->xCoord() - half);
}

Value LChartBarColumnSeries::centreYOfDataPointAtIndexOnChart(int32_t index, const LChartHitTestHost& chart) const
{
    const auto* point = dataPointAtIndex(index);
    if (!point)
        return {};
    const double half = orientation() != 1 ? point->yValue().doubleValue() / 2 : 0;
    return coordinateOnAxis(chart.axesForSeries(this).second, point->yCoord() - half);
}

Value LChartBarColumnSeries::widthOfDataPointAtIndexOnChart(int32_t index, const LChartHitTestHost&) const
{
    const auto* point = dataPointAtIndex(index);
    if (!point)
        return {};
    // A bar is as long as its value, sign included, so -3 gives a width of -3.
    return orientation() == 1 ? point->xValue() : seriesWidth();
}

Value LChartBarColumnSeries::heightOfDataPointAtIndexOnChart(int32_t index, const LChartHitTestHost&) const
{
    const auto* point = dataPointAtIndex(index);
    if (!point)
        return {};
    return orientation() == 1 ? seriesWidth() : point->yValue();
}

double LChartBarColumnSeries::dataValueAdjustForAxis(const LChartAxis& axis) const
{
    // Series are set apart only along the changed axis; values on the measured axis are not
    // shifted.
    if (orientation() != axis.axisOrientation())
        return 0.0;
    int32_t n = numSeries();
    float k = offsetFromCentre();
    // With an even number of series no slot lies on the centre, so the offsets move by half a
    // slot: for two series, 0 and 1 become -0.5 and 0.5.
    if (n % 2 == 0)
        k -= 0.5f;
    // The check on n must stay ahead of the division below.
    if (k == 0 || n <= 0)
        return 0.0;
    double padding = axis.style() ? axis.style()->interSeriesSetPadding().doubleValue() : 0.0;
    // Slot width times offset. With a spacing of 1, a padding of 0.2 and two series, a slot is 0.4
    // wide and the series move by -0.2 and 0.2, filling -0.4 to 0.4 about the value.
    return k * (axis.barColSpacing() * (1 - padding) / n);
}

void LChartBarColumnSeries::mapWithStackedSeriesOnXAxisAndYAxis(
    const std::vector<Ref<LChartGroupedSeries>>& stack, LChartAxis& xAxis, LChartAxis& yAxis)
{
    // From here on the stacking code knows only a changed and a measured axis, so this is where
    // the orientation is resolved.
    if (orientation() == 0)
        mapWithStackedSeriesOnChangedAxisAndMeasuredAxis(stack, xAxis, yAxis);
    else
        mapWithStackedSeriesOnChangedAxisAndMeasuredAxis(stack, yAxis, xAxis);
}

void LChartBarColumnSeries::mapInvalidBinsWithStackedSeriesOnXAxisAndYAxis(const std::vector<Value>& bins,
    const std::vector<Ref<LChartGroupedSeries>>& stack, LChartAxis& xAxis, LChartAxis& yAxis)
{
    if (orientation() == 0)
        mapInvalidBinsWithStackedSeriesOnChangedAxisAndMeasuredAxis(bins, stack, xAxis, yAxis);
    else
        mapInvalidBinsWithStackedSeriesOnChangedAxisAndMeasuredAxis(bins, stack, yAxis, xAxis);
}

Ref<LChartInternalDataPoint> LChartBarColumnSeries::lowDataPointToMatchDataPoint(
    const LChartInternalDataPoint& point, double offset, LChartAxis& changedAxis, LChartAxis& measuredAxis)
{
    // The low point shares the changed value and goes through the same two mappings as the point
    // itself, so both ends of the rectangle line up. Its measured value is the stack's offset.
    auto low = LChartInternalDataPoint::init();
    setChangedValueOfDataPoint(changedValueOfDataPoint(point), *low);
    setMeasuredValueOfDataPoint(Value(offset), *low);
    changedAxis.mapCoordinatesForBarColumnChartDataPointInSeries(*low, *this);
    measuredAxis.mapCoordinatesForDataPointInSeries(*low, *this);
    return low;
}

void LChartBarColumnSeries::mapStackedDataPoint(
    LChartInternalDataPoint& point, LChartAxis& changedAxis, LChartAxis& measuredAxis, double offset)
{
    Value own = measuredValueOfDataPoint(point);
    double top = own.doubleValue() + offset;
    // The point briefly holds the stacked top so that the axis maps that instead of its own value.
    // The own value must be put back afterwards, because centres, lengths and hit tests read it as
    // the segment's size: value 4 on offset 6 maps at 10 but still reads 4.
    setMeasuredValueOfDataPoint(Value(top), point);
    measuredAxis.mapCoordinatesForDataPointInSeries(point, *this);
    // Downward stacks put the top below the offset, hence the min and max: -4 on -6 reports -10 to
    // -6.
    checkForNewStackedRangeMinAndMax(std::min(offset, top), std::max(offset, top));
    setMeasuredValueOfDataPoint(own, point);
    changedAxis.mapCoordinatesForBarColumnChartDataPointInSeries(point, *this);
}

Ref<LChartRange> LChartBarColumnSeries::visibleRangeOnAxis(const LChartAxis& axis) const
{
    Ref<LChartRange> range = LChartCartesianSeries::visibleRangeOnAxis(axis);
    // True for columns on a y axis and for bars on an x axis.
    bool measured = (orientation() == 0) != axis.isXAxis();
    if (measured) {
        // A stacked series must show the totals it reaches, not its own values, so its stacked
        // range takes precedence.
        if (!stackIndex().isNilOrNull() && stackedRange())
            return rangeBaselinedWithRangeOnAxis(stackedRange(), axis);
        return rangeBaselinedWithRangeOnAxis(range, axis);
    }
    if (!range)
        return nullptr;
    // Half a spacing is added at each end so that the outer rectangles are not cut: 1 to 5 with a
    // spacing of 1 becomes 0.5 to 5.5.
    double half = axis.barColSpacing() / 2;
    return LChartNumberRange::initWithMinimumAndMaximum(Value(range->min() - half), Value(range->max() + half));
}

void LChartBarColumnSeries::supplementStylesFromStyles(
    const Ref<LChartSeriesStyle>& normal, const Ref<LChartSeriesStyle>& selected)
{
    supplementStylesOfClass<LChartBarColumnSeriesStyle>(normal, selected);
}

void LChartBarColumnSeries::normaliseRangeStartAndLength(double& start, double& length)
{
    // Turns a backward span into a forward one over the same stretch: start 5 and length -3 become
    // 2 and 3.
    if (length < 0) {
        start += length;
        length = -length;
    }
}

bool LChartBarColumnSeries::pointInsideBounds(LChartPoint point, std::array<double, 4> bounds)
{
    // The bounds are x, y, width and height. They arrive by value, so normalising them leaves the
    // caller's array alone. Edges count as inside.
    normaliseRangeStartAndLength(bounds[0], bounds[2]);
    normaliseRangeStartAndLength(bounds[1], bounds[3]);
    return bounds[0] <= point.x && point.x <= bounds[0] + bounds[2] && bounds[1] <= point.y
        && point.y <= bounds[1] + bounds[3];
}

void LChartBarColumnSeries::distanceInfoInsideNearestRectangle(
    LChartSeriesDistanceInfo& info, LChartPoint touch, const LChartHitTestHost& chart, bool isOnlySeries)
{
    // The base class picks the nearest point; the rest only decides whether the touch lies in that
    // point's rectangle. Without a point, info stays as the base left it.
    LChartCartesianSeries::distanceInfoToPointInChartIsOnlySeries(info, touch, chart, isOnlySeries);
    if (!info.dataPoint)
        return;
    const LChartInternalDataPoint& point = *info.dataPoint;
    auto [xAxis, yAxis] = chart.axesForSeries(this);
    const bool bars = orientation() == 1;
    LChartAxis* changedAxis = bars ? yAxis : xAxis;
    auto group = seriesGroup().lock();

    // Along the measured axis: from the baseline to the value, or where the stack put it.
    const double b = group ? group->baselineForSeries(*this) : 0.0;
    const double v = measuredValueOfDataPoint(point).doubleValue();
    double start = std::min(b, v);
    double length = std::fabs(v - b);
    // A reference into info, so the assignments below change the reported point directly.
    double& resolvedMeasured = bars ? info.resolvedPoint.x : info.resolvedPoint.y;
    if (isStacked()) {
        // What the stack added to the value: mapped at 10 with value 4 and baseline 0, the lift is
        // 6. The segment then runs from 6 to 10 and resolves to 10.
        const double lift = (bars ? point.xCoord() : point.yCoord()) - v - b;
        if (!baseline().isNilOrNull()) {
            start = b + lift;
            // May be negative; pointInsideBounds turns it round.
            length = v;
            resolvedMeasured = v + start;
        } else {
            start = std::min(b, v) + lift;
            resolvedMeasured = start + (v < b ? 0 : length);
        }
    }

    // Along the changed axis: the series' slot about the changed value.
    const double width = seriesWidth().doubleValue();
    // Centres the width on the value, then moves it to the series' slot: value 3, width 0.4 and
    // shift 0.2 cover 3.0 to 3.4.
    const double changedStart = changedValueOfDataPoint(point).doubleValue() - width / 2
        + (changedAxis ? dataValueAdjustForAxis(*changedAxis) : 0.0);

    std::array<double, 4> bounds = bars ? std::array<double, 4> { start, changedStart, length, width }
                                        : std::array<double, 4> { changedStart, start, width, length };
    // A miss gets the largest finite distance, so a hit, at 0, compares as nearer.
    info.distance = pointInsideBounds(touch, bounds) ? 0.0 : std::numeric_limits<double>::max();
}
