/*
 * Carries what series on an x and a y axis share: drawing bins, hit testing, mapping points and
 * stacking. Drawing walks the invalid bins, gives new ones their first render slots, calls the
 * subclass's drawBin and then empties the invalid list. Hit testing compares the touch with the
 * series' points, scaled by the axes' spans. Stacking gathers the changed values of the whole
 * stack, gives its members point finders and then lifts them one on another, so the finders must
 * be in place before the shared mapping step runs. Subclasses override the hooks that stacking and
 * drawing call.
 */
#include "charts/LChartCartesianSeries.h"

#include "charts/LChartAxis.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartHitTestHost.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartMutableOrderedSet.h"
#include "charts/LChartNumberRange.h"
#include "charts/LChartOrderedDictionary.h"
#include "charts/LChartRange.h"
#include "charts/LChartSeriesDataBin.h"
#include "charts/LChartSeriesDataPointFinder.h"
#include "foundation/NSString.h"

#include <algorithm>
#include <cmath>
#include <limits>

VX_REGISTER_CLASS(LChartCartesianSeries);

namespace {

// Packs the slots into a Value so that a bin can hold them between draws; fromDictionary reverses
// it.
Value toDictionary(const LChartCartesianSeries::RenderIndices& indices)
{
    Value dictionary = Value::mutableDictionary();
    for (const auto& [kind, slot] : indices)
        dictionary.setObjectForKey(Value(slot), Value(kind));
    return dictionary;
}

// Anything but a dictionary yields no slots at all.
LChartCartesianSeries::RenderIndices fromDictionary(const Value& dictionary)
{
    LChartCartesianSeries::RenderIndices indices;
    if (dictionary.isDictionary())
        for (const auto& [kind, slot] : dictionary.entries())
            indices[kind.string()] = slot.intValue();
    return indices;
}

} // namespace

LChartCartesianSeries::LChartCartesianSeries(Passkey key)
    : LChartSeries(key)
{
}

void LChartCartesianSeries::initCartesianSeries(std::shared_ptr<LChartErrorHandler> errorHandler)
{
    initSeries(std::move(errorHandler));
    m_isStacked = false;
    // emptyRenderIndexDict is virtual, so it is called here and not in the constructor, where a
    // subclass's override would not yet be reached.
    m_nextAvailableRenderDataIndices = emptyRenderIndexDict();
}

// The base refuses the index and stores nothing; series that can stack override this.
void LChartCartesianSeries::setStackIndex(const Value&)
{
    errorHandler()->handleErrorWithMessageFromSource("Stacking not available for this series type.", this);
}

// The range only ever widens: 0 to 5 joined with -2 to 3 becomes -2 to 5. Taking the extremes over
// all four numbers also copes with ends given in reverse, though the first pair is stored as
// passed.
void LChartCartesianSeries::checkForNewStackedRangeMinAndMax(double minimum, double maximum)
{
    if (!m_stackedRange) {
        m_stackedRange = LChartRange::initWithMinimumAndMaximum(Value(minimum), Value(maximum));
        return;
    }
    double oldMinimum = m_stackedRange->minimum().doubleValue();
    double oldMaximum = m_stackedRange->maximum().doubleValue();
    m_stackedRange
        = LChartRange::initWithMinimumAndMaximum(Value(std::min({ oldMinimum, oldMaximum, minimum, maximum })),
            Value(std::max({ oldMinimum, oldMaximum, minimum, maximum })));
}

void LChartCartesianSeries::setAnimationDuration(float duration)
{
    entryAnimation()->setDuration(Value(static_cast<double>(duration)));
    exitAnimation()->setDuration(Value(static_cast<double>(duration)));
    m_animationDuration = duration;
}

void LChartCartesianSeries::setAnimationCurve(int32_t curve)
{
    if (curve >= 0 && curve <= 4)
        entryAnimation()->animationWithCurve(curve);
    m_animationCurve = curve;
}

// The division is on integers. Three series get -1, 0 and 1; four get -1, 0, 1 and 2, as an even
// count has no middle slot and the extra one falls on the positive side.
float LChartCartesianSeries::offsetFromCentre() const
{
    return static_cast<float>(m_index - (m_numSeries - ((m_numSeries + 1) % 2)) / 2);
}

bool LChartCartesianSeries::drawWithDrawerWithGLBaselineAndGLTranslation(
    LChartDrawer& drawer, float glBaseline, const LChartGLTranslation& translation)
{
    if (auto* animation = activeAnimation())
        animation->setSeries(this);
    willDrawBinsWithGLBaseline(glBaseline);
    for (const auto& object : invalidBins()->array()) {
        auto bin = std::static_pointer_cast<LChartSeriesDataBin>(object);
        // A bin without a slot dictionary has not been drawn yet. It starts at the series' next
        // free slots; a bin drawn before starts again at its own.
        bool isNew = !bin->renderDataIndexDict().isDictionary();
        if (isNew)
            bin->setRenderDataIndexDict(toDictionary(m_nextAvailableRenderDataIndices));
        // The bin keeps its first slots; drawing advances a copy.
        auto slots = fromDictionary(bin->renderDataIndexDict());
        drawBin(*bin, drawer, glBaseline, translation, slots);
        // The counters move past what a new bin used, so the next new bin does not overwrite it:
        // if this one took "Lines" from 0 to 10, the next starts at 10. The maximum keeps a
        // counter from going back.
        if (isNew) {
            for (const auto& [kind, slot] : slots)
                m_nextAvailableRenderDataIndices[kind] = std::max(m_nextAvailableRenderDataIndices[kind], slot);
        }
    }
    // Empty bins are found by walking the invalid list, so this must come before the list is
    // cleared.
    removeEmptyInvalidBins();
    clearInvalidBins();
    return false;
}

void LChartCartesianSeries::updateWithDrawerAndGLTranslation(
    LChartDrawer& drawer, const LChartGLTranslation& translation)
{
    drawer.updateSeriesWithTranslation(this, translation);
}

void LChartCartesianSeries::removeEmptyInvalidBins()
{
    // Empty bins are collected first and removed afterwards, so the invalid list does not change
    // while it is being walked.
    std::vector<Ref<NSObject>> empty;
    for (const auto& object : invalidBins()->array()) {
        auto bin = std::static_pointer_cast<LChartSeriesDataBin>(object);
        if (bin->dataPoints().empty())
            empty.push_back(object);
    }
    for (const auto& object : empty) {
        auto bin = std::static_pointer_cast<LChartSeriesDataBin>(object);
        // Only the bin stored under its start value is dropped, never another that shares the key.
        auto& bins = mutableDataBins();
        if (bins.objectForKey(bin->startValue()) == object)
            bins.removeObjectForKey(bin->startValue());
    }
    invalidBins()->removeObjectsInArray(empty);
}

void LChartCartesianSeries::drawBin(
    LChartSeriesDataBin&, LChartDrawer&, float, const LChartGLTranslation&, RenderIndices&)
{
    errorHandler()->handleErrorWithMessageFromSource(
        "Should not be rendering the base LChartCartesianSeries class, you "
        "should be rendering one of the concrete subclasses instead.",
        this);
}

// Mode 0 is the straight-line distance, 1 looks at x alone and 2 at y alone. The scalars divide
// the differences first, so that x and y become comparable; neither may be 0 if the result is to
// be finite.
double LChartCartesianSeries::distanceToCoordFromCoordWithScalarsWithDistanceMode(
    LChartPoint a, LChartPoint b, LChartPoint scalars, int32_t mode) const
{
    double dx = (a.x - b.x) / scalars.x;
    double dy = (a.y - b.y) / scalars.y;
    switch (mode) {
    case 0:
        return std::sqrt(dx * dx + dy * dy);
    case 1:
        return std::fabs(dx);
    case 2:
        return std::fabs(dy);
    default:
        errorHandler()->handleFatalErrorWithMessageFromSource(
            NSString::stringWithFormat("bad distance mode %d", mode), this);
    }
    // Reached only for a bad mode, if the fatal error handler returns.
    return 0;
}

// Gives the divisors that turn data units into fractions of the plot's width on both axes. In a
// 200 by 100 frame with spans of 10 and 50 they are 10 and 100: 5 units of y, 10 high on screen,
// become 0.05, the same as 10 across.
LChartPoint LChartCartesianSeries::distanceScalarsInChart(const LChartHitTestHost& chart) const
{
    auto [xAxis, yAxis] = chart.axesForSeries(this);
    // An axis that is missing or has no range yet counts as a span of 0.
    auto span = [](const LChartAxis* axis) {
        const auto& range = axis ? axis->axisRangeInternal() : nullptr;
        return range ? range->max() - range->min() : 0.0;
    };
    CGRect frame = chart.glFrameForHitTesting();
    double aspect = static_cast<double>(frame.size.width) / static_cast<double>(frame.size.height);
    return { span(xAxis), aspect * span(yAxis) };
}

// Scans all points in order. The strict comparison keeps the first of several equally near points,
// and a NaN or infinite distance never wins, so dataPoint stays null when there are no points or
// none is at a finite distance.
void LChartCartesianSeries::findNearestPoint(LChartSeriesDistanceInfo& info, LChartPoint touch,
    const LChartHitTestHost& chart, bool isOnlySeries,
    const std::function<LChartPoint(LChartInternalDataPoint&)>& positionOf) const
{
    info.distance = std::numeric_limits<double>::max();
    info.dataPoint = nullptr;
    LChartPoint scalars = distanceScalarsInChart(chart);
    // The way of measuring may differ between choosing a point within a lone series and choosing
    // among several series.
    int32_t mode = isOnlySeries ? distanceComparisonModeForPoint() : distanceComparisonModeForSeries();
    for (const auto& point : dataSeries()->dataPoints()) {
        double d = distanceToCoordFromCoordWithScalarsWithDistanceMode(touch, positionOf(*point), scalars, mode);
        if (d < info.distance) {
            info.distance = d;
            info.dataPoint = point;
        }
    }
}

// Without both axes the info is left exactly as the caller passed it, not reset.
void LChartCartesianSeries::distanceInfoToPointInChartIsOnlySeries(
    LChartSeriesDistanceInfo& info, LChartPoint touch, const LChartHitTestHost& chart, bool isOnlySeries)
{
    auto [xAxis, yAxis] = chart.axesForSeries(this);
    if (!xAxis || !yAxis)
        return;
    LChartPoint offset;
    // A series with both a stack index and a baseline is shifted by that baseline along its
    // measured axis: x for orientation 1, y otherwise.
    if (!stackIndex().isNilOrNull() && !baseline().isNilOrNull())
        (orientation() == 1 ? offset.x : offset.y) = baseline().doubleValue();
    // Grouped series are drawn beside the true value, so the touch is compared with the shifted
    // slot position.
    double adjustX = dataValueAdjustForAxis(*xAxis);
    double adjustY = dataValueAdjustForAxis(*yAxis);
    findNearestPoint(info, touch, chart, isOnlySeries, [&](LChartInternalDataPoint& point) {
        return LChartPoint { point.sChartXValue().doubleValue() + adjustX + offset.x,
            point.sChartYValue().doubleValue() + adjustY + offset.y };
    });
    // The resolved point holds the point's own values, without the slot shift or the baseline used
    // in the search.
    setResolvedPointFromDataPoint(info);
}

// Null for a negative index or one past the end, which the callers below turn into a nil Value.
const LChartInternalDataPoint* LChartCartesianSeries::dataPointAtIndex(int32_t index) const
{
    const auto& points = dataSeries()->dataPoints();
    return index >= 0 && static_cast<size_t>(index) < points.size() ? points[static_cast<size_t>(index)].get()
                                                                    : nullptr;
}

// Goes from an internal axis coordinate to the external number and then to the axis's own data
// type, in that order. Without an axis the result is nil.
Value LChartCartesianSeries::coordinateOnAxis(const LChartAxis* axis, double coordinate)
{
    return axis ? axis->doubleToData(axis->transformValueToExternal(Value(coordinate)).doubleValue()) : Value();
}

Value LChartCartesianSeries::centreXOfDataPointAtIndexOnChart(int32_t index, const LChartHitTestHost& chart) const
{
    const auto* point = dataPointAtIndex(index);
    return point ? coordinateOnAxis(chart.axesForSeries(this).first, point->xCoord()) : Value();
}

Value LChartCartesianSeries::centreYOfDataPointAtIndexOnChart(int32_t index, const LChartHitTestHost& chart) const
{
    const auto* point = dataPointAtIndex(index);
    return point ? coordinateOnAxis(chart.axesForSeries(this).second, point->yCoord()) : Value();
}

// A plain point has no extent, so a valid index gives 0 and an invalid one nil; callers can tell
// the two apart. The height works the same way.
Value LChartCartesianSeries::widthOfDataPointAtIndexOnChart(int32_t index, const LChartHitTestHost&) const
{
    return dataPointAtIndex(index) ? Value(0) : Value();
}

Value LChartCartesianSeries::heightOfDataPointAtIndexOnChart(int32_t index, const LChartHitTestHost&) const
{
    return dataPointAtIndex(index) ? Value(0) : Value();
}

void LChartCartesianSeries::setResolvedPointFromDataPoint(LChartSeriesDistanceInfo& info) const
{
    if (!info.dataPoint)
        return;
    info.resolvedPoint = { info.dataPoint->sChartXValue().doubleValue(), info.dataPoint->sChartYValue().doubleValue() };
}

// Bins are stored under their start values, so these keys can be used to find them again in
// dataBins.
std::vector<Value> LChartCartesianSeries::invalidBinKeys() const
{
    std::vector<Value> keys;
    for (const auto& object : invalidBins()->array())
        keys.push_back(std::static_pointer_cast<LChartSeriesDataBin>(object)->startValue());
    return keys;
}

void LChartCartesianSeries::mapDataPointOnXAxisAndYAxis(
    LChartInternalDataPoint& point, LChartAxis& xAxis, LChartAxis& yAxis)
{
    xAxis.mapCoordinatesForDataPointInSeries(point, *this);
    yAxis.mapCoordinatesForDataPointInSeries(point, *this);
}

void LChartCartesianSeries::mapWithStackedSeriesOnXAxisAndYAxis(
    const std::vector<Ref<LChartGroupedSeries>>&, LChartAxis&, LChartAxis&)
{
    errorHandler()->handleFatalErrorWithMessageFromSource("Stacking not available for this series type.", this);
}

void LChartCartesianSeries::mapInvalidBinsWithStackedSeriesOnXAxisAndYAxis(
    const std::vector<Value>&, const std::vector<Ref<LChartGroupedSeries>>&, LChartAxis&, LChartAxis&)
{
    errorHandler()->handleFatalErrorWithMessageFromSource("Stacking not available for this series type.", this);
}

Ref<LChartRange> LChartCartesianSeries::visibleRangeOnAxis(const LChartAxis& axis) const
{
    const Ref<LChartRange>& range = axis.isXAxis() ? dataSeries()->rangeX() : dataSeries()->rangeY();
    // A series without a kept point (all of them left out, or none yet) has no extent: read as
    // numbers its missing ends would be 0, pulling the axis back to its origin.
    if (!range || range->minimum().isNil() || range->maximum().isNil())
        return nullptr;
    return LChartNumberRange::initWithMinimumAndMaximum(range->minimum(), range->maximum());
}

namespace {

// The cast to a reference throws std::bad_cast for a series that is not cartesian, so a wrong
// stack member cannot go on unnoticed.
LChartCartesianSeries& asCartesian(const Ref<LChartGroupedSeries>& series)
{
    return dynamic_cast<LChartCartesianSeries&>(*series);
}

// std::unique drops only neighbouring equals, so the sort must come first: 3, 1, 3 becomes 1, 3.
// Values are compared as doubles, and NaN must not occur because it has no place in the order.
void sortAndUnique(std::vector<Value>& values)
{
    std::sort(
        values.begin(), values.end(), [](const Value& a, const Value& b) { return a.doubleValue() < b.doubleValue(); });
    values.erase(std::unique(values.begin(), values.end(),
                     [](const Value& a, const Value& b) { return a.doubleValue() == b.doubleValue(); }),
        values.end());
}

} // namespace

// Maps the complete stack. An axis that does not allow stacking leaves all members untouched.
void LChartCartesianSeries::mapWithStackedSeriesOnChangedAxisAndMeasuredAxis(
    const std::vector<Ref<LChartGroupedSeries>>& stack, LChartAxis& changedAxis, LChartAxis& measuredAxis)
{
    if (!measuredAxis.allowsStacking())
        return;
    // A stack of one is not marked as stacked.
    if (stack.size() > 1)
        for (const auto& series : stack)
            series->setIsStacked(true);
    // The values are the union over all members, so a value that only one series has still gets
    // its turn: 1, 2 and 2, 3 give 1, 2, 3.
    std::vector<Value> values;
    for (const auto& series : stack)
        for (const auto& point : series->dataSeries()->dataPoints())
            values.push_back(changedValueOfDataPoint(*point));
    sortAndUnique(values);
    // Fresh finders are needed for every pass, and all members must have theirs before mapping,
    // which treats a member without one as having no points.
    for (const auto& series : stack) {
        auto& member = asCartesian(series);
        member.m_dataPointFinder = LChartSeriesSteppingDataPointFinder::initWithSeries(&member);
    }
    mapDataPointsMatchingChangedValuesInStackedSeries(values, stack, measuredAxis, changedAxis);
}

// Remaps only the parts of the stack under the given bins of this series. The other members are
// mapped along with it, since a changed value in one moves those above it.
void LChartCartesianSeries::mapInvalidBinsWithStackedSeriesOnChangedAxisAndMeasuredAxis(const std::vector<Value>& bins,
    const std::vector<Ref<LChartGroupedSeries>>& stack, LChartAxis& changedAxis, LChartAxis& measuredAxis)
{
    if (!measuredAxis.allowsStacking())
        return;
    for (const Value& key : bins) {
        // A key whose bin is no longer there is passed over.
        auto bin = dataBins().objectForKeyAs<LChartSeriesDataBin>(key);
        if (!bin)
            continue;
        std::vector<Value> values;
        for (const auto& series : stack) {
            auto more = asCartesian(series).uniqueChangedValuesWithinRange(bin->startValue(), bin->endValue());
            values.insert(values.end(), more.begin(), more.end());
        }
        sortAndUnique(values);
        for (const auto& series : stack) {
            auto& member = asCartesian(series);
            member.m_dataPointFinder = LChartSeriesSearchDataPointFinder::initWithSeries(&member);
        }
        mapDataPointsMatchingChangedValuesInStackedSeries(values, stack, measuredAxis, changedAxis);
    }
}

// Both ends are included: points at 1, 2, 2, 3 and 5 with a range of 2 to 3 give 2 and 3.
std::vector<Value> LChartCartesianSeries::uniqueChangedValuesWithinRange(const Value& start, const Value& end) const
{
    const auto& points = dataSeries()->dataPoints();
    double low = start.doubleValue();
    // With no end value the range shrinks to the start value alone.
    double high = end.isNilOrNull() ? low : end.doubleValue();
    // The binary search, and the early stop below, rely on the points being in ascending order of
    // their changed values.
    auto first = std::partition_point(points.begin(), points.end(),
        [&](const Ref<LChartInternalDataPoint>& p) { return changedValueOfDataPoint(*p).doubleValue() < low; });
    std::vector<Value> values;
    for (auto it = first; it != points.end(); ++it) {
        Value value = changedValueOfDataPoint(**it);
        if (value.doubleValue() > high)
            break;
        values.push_back(value);
    }
    sortAndUnique(values);
    return values;
}

// The measured axis comes before the changed axis here, the reverse of the two callers' own
// parameters; swapping them would still compile. The order of the stack decides who sits on whom,
// as each member starts where the one before it ended.
void LChartCartesianSeries::mapDataPointsMatchingChangedValuesInStackedSeries(const std::vector<Value>& values,
    const std::vector<Ref<LChartGroupedSeries>>& stack, LChartAxis& measuredAxis, LChartAxis& changedAxis)
{
    auto group = m_seriesGroup.lock();
    // The baseline is looked up once, through this series' group, and used for the whole stack.
    // Without a group the stack starts at 0.
    double base = group ? group->baselineForSeries(*this) : 0.0;
    for (const Value& value : values) {
        // The offset starts again at the base for each changed value. With a base of 0 and
        // measured values 3 and 2, the first member is mapped at 0, the second at 3, and a third
        // would be at 5.
        double offset = base;
        for (const auto& entry : stack) {
            auto& series = asCartesian(entry);
            double contribution = 0;
            auto results
                = series.m_dataPointFinder ? series.m_dataPointFinder->resultsForChangedValue(value) : std::nullopt;
            if (results && !results->empty()) {
                for (const auto& result : *results) {
                    // An existing low point is reused: it takes the offset as its measured value
                    // and is mapped again on both axes. Otherwise the subclass may make one, which
                    // the bin then keeps; null means none is needed.
                    if (result.lowDataPoint) {
                        series.setMeasuredValueOfDataPoint(Value(offset), *result.lowDataPoint);
                        changedAxis.mapCoordinatesForDataPointInSeries(*result.lowDataPoint, series);
                        measuredAxis.mapCoordinatesForDataPointInSeries(*result.lowDataPoint, series);
                    } else if (result.dataBin) {
                        if (auto low
                            = series.lowDataPointToMatchDataPoint(*result.dataPoint, offset, changedAxis, measuredAxis))
                            result.dataBin->addLowDataPoint(low);
                    }
                    series.mapStackedDataPoint(*result.dataPoint, changedAxis, measuredAxis, offset);
                    double measured = series.measuredValueOfDataPoint(*result.dataPoint).doubleValue();
                    // The point has moved, so its bin must be drawn again. The check avoids
                    // invalidating a bin twice.
                    if (result.dataBin && !result.dataBin->invalid())
                        series.invalidateBin(
                            std::static_pointer_cast<LChartSeriesDataBin>(result.dataBin->shared_from_this()));
                    // When a series has several points at one value, the one of largest magnitude
                    // lifts the next series: 3 and -4 contribute -4, not -1.
                    if (std::fabs(measured) > std::fabs(contribution))
                        contribution = measured;
                }
            } else {
                // A member with no point here may still supply a height for those above it. The
                // base answer is 0, which leaves the offset as it was.
                contribution = series.valueAtChangedValue(value, changedAxis, measuredAxis);
            }
            offset += contribution;
        }
    }
}

// Widens the range just enough to take in the baseline: 3 to 8 becomes 0 to 8 for a baseline of 0,
// and 3 to 10 for one of 10. A baseline already inside returns the same range object.
Ref<LChartRange> LChartCartesianSeries::rangeBaselinedWithRangeOnAxis(
    const Ref<LChartRange>& range, const LChartAxis& axis) const
{
    if (!range)
        return nullptr;
    // A baseline set on the series is in external terms and must be transformed before it can be
    // compared with the range; the axis's default is used as it stands.
    double baseline
        = m_baseline.isNilOrNull() ? axis.defaultBaseline() : axis.transformValueToInternal(m_baseline).doubleValue();
    if (baseline < range->min())
        return LChartNumberRange::initWithMinimumAndMaximum(Value(baseline), range->maximum());
    if (baseline > range->max())
        return LChartNumberRange::initWithMinimumAndMaximum(range->minimum(), Value(baseline));
    return range;
}

double LChartCartesianSeries::valueAtChangedValue(const Value&, LChartAxis&, LChartAxis&)
{
    return 0.0;
}

// A subclass that stacks has to override this and mapStackedDataPoint, because the stacked mapping
// calls both; here they only report an error, and the null keeps a low point from being added.
Ref<LChartInternalDataPoint> LChartCartesianSeries::lowDataPointToMatchDataPoint(
    const LChartInternalDataPoint&, double, LChartAxis&, LChartAxis&)
{
    errorHandler()->handleErrorWithMessageFromSource("This should be done in child class", this);
    return nullptr;
}

void LChartCartesianSeries::mapStackedDataPoint(LChartInternalDataPoint&, LChartAxis&, LChartAxis&, double)
{
    errorHandler()->handleErrorWithMessageFromSource("This should be done in child class", this);
}
