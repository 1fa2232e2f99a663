/*
 * Turns a data source's answers into the internal points of chart series, both on a full load and
 * on an append. On a load the points are read first, their finite x and y values widen the axes'
 * extents, and then the points are converted through those axes and added to their series. An
 * append drops old points first and then follows the same order. Conversion can change an axis,
 * which may learn a category or take its reference date. When the source runs out of points early,
 * one shared check separates a fatal error from a tolerated change.
 */
#include "charts/LChartDataLoader.h"

#include "charts/LChartAxis.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartDateRange.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartRange.h"
#include "foundation/NSString.h"

#include <algorithm>
#include <cmath>

namespace {

// Whether an axis can place the value: anything but a number or date that is NaN or infinite.
bool hasFinitePlace(const Value& value)
{
    if (value.isNumber())
        return std::isfinite(value.doubleValue());
    if (value.isDate())
        return std::isfinite(value.dateValue());
    // Nil passes too, so that the nil checks made during conversion can report it instead of the
    // point vanishing silently.
    return true;
}

} // namespace

// Used both when extents are gathered and when points are converted, so a point left out of the
// series does not stretch the axes either. It looks at the point's own x and y, not at its keyed
// values.
bool LChartDataLoader::pointHasFinitePlace(LChartData& point)
{
    return hasFinitePlace(point.sChartXValue()) && hasFinitePlace(point.sChartYValue());
}

Ref<LChartDataLoader> LChartDataLoader::initWithChartDatasourceErrorHandler(
    LChartLoaderHost* chart, LChartDatasource* datasource, std::shared_ptr<LChartErrorHandler> handler)
{
    auto loader = make<LChartDataLoader>();
    loader->m_chart = chart;
    loader->m_datasource = datasource;
    loader->m_errorHandler = std::move(handler);
    // A snapshot for endOfPointsBeforeIndex: a different number later means that a change was
    // announced after this loader was made.
    if (chart)
        loader->m_changesAnnouncedBefore = chart->changesAnnounced();
    if (datasource) {
        // The optional capabilities are asked for once here, and conversion then tests the stored
        // answers for each point.
        loader->m_respondsToTexture = datasource->respondsToTextureForPoint();
        loader->m_respondsToRadius = datasource->respondsToRadiusForDataPoint();
        loader->m_respondsToInnerRadius = datasource->respondsToInnerRadiusForDataPoint();
    }
    return loader;
}

std::vector<Ref<LChartLoadableSeries>> LChartDataLoader::emptyChartSeries()
{
    std::vector<Ref<LChartLoadableSeries>> list;
    int32_t count = m_datasource->numberOfSeriesInSChart(*m_chart);
    if (count == 0) {
        m_errorHandler->handleErrorWithMessageFromSource(
            "The datasource for this chart has specified that there are 0 series", this);
        return list;
    }
    for (int32_t i = 0; i < count; ++i) {
        auto series = m_datasource->sChartSeriesAtIndex(*m_chart, i);
        bool radial = series && series->isRadialSeries();
        if (i == 0) {
            // The first series decides whether the chart is radial, and later ones of the other
            // kind are dropped. With cartesian, radial, cartesian, the source's series 0 and 2 are
            // kept at list positions 0 and 1, so a list position need not equal the source's
            // series index.
            m_chart->setIsRadial(radial);
        } else if (radial != m_chart->isRadial()) {
            m_errorHandler->handleErrorWithMessageFromSource("Incompatible series added to chart. A chart can only "
                                                             "display cartesian OR radial series. This series will be "
                                                             "ignored.",
                this);
            continue;
        }
        if (!series) {
            m_errorHandler->handleFatalErrorWithMessageFromSource(
                NSString::stringWithFormat("nil chart series for series index %d, for datasource to LatticeChart", i),
                this);
        }
        list.push_back(series);
    }
    return list;
}

void LChartDataLoader::updateUserExtremes(
    Value& xMin, Value& xMax, Value& yMin, Value& yMax, const Value& x, const Value& y)
{
    // A nil bound takes the first value it meets, so one point can set both ends. For x values 3,
    // 7 and 5 starting from nil, the minimum becomes 3 and the maximum 3 and then 7.
    if (xMin.isNil() || compareValues(x, xMin) < 0)
        xMin = x;
    if (xMax.isNil() || compareValues(x, xMax) > 0)
        xMax = x;
    if (yMin.isNil() || compareValues(y, yMin) < 0)
        yMin = y;
    if (yMax.isNil() || compareValues(y, yMax) > 0)
        yMax = y;
}

// The four bounds are starting values, taken by copy: nil on a full load, the extremes of the
// retained points on an append. If they are nil and no point has a finite place, the axes are
// handed nil bounds.
void LChartDataLoader::configureAxesWithExtremesOfPoints(LChartAxis& xAxis, LChartAxis& yAxis,
    const std::vector<Ref<LChartData>>& points, Value xMin, Value xMax, Value yMin, Value yMax)
{
    for (const auto& point : points) {
        // A NaN would compare as neither smaller nor larger and an infinity would become the
        // extreme: neither may reach the axes (a discontinuous date-time axis lays skips over the
        // extent).
        if (point && pointHasFinitePlace(*point))
            updateUserExtremes(xMin, xMax, yMin, yMax, point->sChartXValue(), point->sChartYValue());
    }
    // Each axis keeps the extent of every series told so far, in this load or since it.
    xAxis.widenDataExtentToDataMinAndDataMax(xMin, xMax);
    yAxis.widenDataExtentToDataMinAndDataMax(yMin, yMax);
}

void LChartDataLoader::configureXAxisYAxisWithUserData(
    LChartAxis& xAxis, LChartAxis& yAxis, const std::vector<Ref<LChartData>>& points)
{
    configureAxesWithExtremesOfPoints(xAxis, yAxis, points, Value(), Value(), Value(), Value());
}

void LChartDataLoader::populateChartSeriesAtIndexXAxisYAxis(
    const Ref<LChartLoadableSeries>& series, int32_t seriesIndex, LChartAxis& xAxis, LChartAxis& yAxis)
{
    // A list of one entry whose axes are already known, so the callback ignores the points it is
    // given.
    populateChartSeriesWithAxesForPoints({ { series, seriesIndex, [&](const SeriesPoints&) {
                                                return std::pair { &xAxis, &yAxis };
                                            } } });
}

// Works in three passes: read every series, widen the axes for every series, then fill every
// series. Merging the last two would convert the first series' points against an extent that lacks
// the later ones.
void LChartDataLoader::populateChartSeriesWithAxesForPoints(const std::vector<SeriesToFill>& list)
{
    std::vector<SeriesPoints> reads;
    std::vector<std::pair<LChartAxis*, LChartAxis*>> axes;
    // Reserving up front keeps the reference passed to axesFor valid while later reads are pushed.
    reads.reserve(list.size());
    axes.reserve(list.size());
    for (const auto& entry : list) {
        reads.push_back(readPointsOfSeriesAtIndex(entry.series, entry.seriesIndex));
        axes.push_back(entry.axesFor(reads.back()));
    }
    for (size_t i = 0; i < list.size(); ++i)
        configureXAxisYAxisWithUserData(*axes[i].first, *axes[i].second, reads[i].points);
    for (size_t i = 0; i < list.size(); ++i)
        fillChartSeriesAtIndexFromPointsXAxisYAxis(
            list[i].series, list[i].seriesIndex, reads[i], *axes[i].first, *axes[i].second);
}

Ref<LChartData> LChartDataLoader::readPointAtIndexOfSeries(int32_t index, int32_t seriesIndex, int32_t counted)
{
    auto point = m_datasource->sChartDataPointAtIndexForSeriesAtIndex(*m_chart, index, seriesIndex);
    if (!point)
        endOfPointsBeforeIndex(index, seriesIndex, counted);
    return point;
}

void LChartDataLoader::endOfPointsBeforeIndex(int32_t index, int32_t seriesIndex, int32_t counted)
{
    // The error is fatal only if no change was announced and the source still reports the same
    // count, which means it gave nil inside its own range. Otherwise the source has changed: with
    // 10 points counted, nil at index 7 and a count now of 7, points 0 to 6 are kept.
    const bool announced = m_chart->changesAnnounced() != m_changesAnnouncedBefore;
    if (!announced && m_datasource->sChartNumberOfDataPointsForSeriesAtIndex(*m_chart, seriesIndex) == counted) {
        m_errorHandler->handleFatalErrorWithMessageFromSource(
            NSString::stringWithFormat("Datapoint cannot be nil. (series %lu, index %ld)",
                static_cast<unsigned long>(seriesIndex), static_cast<long>(index)),
            this);
        return;
    }
    m_sourceChanged = true;
    m_errorHandler->handleErrorWithMessageFromSource(
        NSString::stringWithFormat("The datasource counted %d points for series %d but has no point at index %d "
                                   "now: the series keeps the %d points read before it",
            counted, seriesIndex, index, index),
        this);
}

LChartDataLoader::SeriesPoints LChartDataLoader::readPointsOfSeriesAtIndex(
    const Ref<LChartLoadableSeries>& series, int32_t seriesIndex)
{
    SeriesPoints read;
    read.count = m_datasource->sChartNumberOfDataPointsForSeriesAtIndex(*m_chart, seriesIndex);
    // The old points are replaced before reading starts, so a reload does not add to them. A
    // negative count reserves nothing.
    if (auto data = series->dataSeries()) {
        std::vector<Ref<LChartInternalDataPoint>> fresh;
        fresh.reserve(read.count > 0 ? static_cast<size_t>(read.count) : 0);
        data->setDataPoints(std::move(fresh));
    }
    // A bulk answer is preferred over reading point by point. Its length is not compared with the
    // count here; the filling step deals with a shorter one.
    if (auto bulk = m_datasource->sChartDataPointsForSeriesAtIndex(*m_chart, seriesIndex)) {
        read.points = std::move(*bulk);
        return read;
    }
    for (int32_t i = 0; i < read.count; ++i) {
        auto point = readPointAtIndexOfSeries(i, seriesIndex, read.count);
        if (!point) {
            // Lowering the count to what was read stops the filling step from reporting the same
            // end again. With a count of 5 and nil at index 3, both the count and the list end up
            // at 3.
            read.count = i;
            break;
        }
        read.points.push_back(point);
    }
    return read;
}

void LChartDataLoader::fillChartSeriesAtIndexFromPointsXAxisYAxis(const Ref<LChartLoadableSeries>& series,
    int32_t seriesIndex, const SeriesPoints& read, LChartAxis& xAxis, LChartAxis& yAxis)
{
    const auto& points = read.points;
    for (int32_t i = 0; i < read.count; ++i) {
        // A bulk answer shorter than the count: its data may have shrunk since it was counted.
        if (static_cast<size_t>(i) >= points.size()) {
            endOfPointsBeforeIndex(i, seriesIndex, read.count);
            break;
        }
        addChartDataPointToChartSeriesWithIndexAtDataIndexXAxisYAxis(
            points[static_cast<size_t>(i)], series, seriesIndex, i, xAxis, yAxis);
    }
    series->setDelegate(m_chart->delegate());
}

Ref<LChartInternalDataPoint> LChartDataLoader::addChartDataPointToChartSeriesWithIndexAtDataIndexXAxisYAxis(
    const Ref<LChartData>& point, const Ref<LChartLoadableSeries>& series, int32_t seriesIndex, int32_t pointIndex,
    LChartAxis& xAxis, LChartAxis& yAxis)
{
    if (!point) {
        m_errorHandler->handleFatalErrorWithMessageFromSource(
            NSString::stringWithFormat("Datapoint cannot be nil. (series %lu, index %lu)",
                static_cast<unsigned long>(seriesIndex), static_cast<unsigned long>(pointIndex)),
            this);
    }
    auto internal = internalDataPointFromExternalDataPoint(point, *series, seriesIndex, pointIndex, xAxis, yAxis);
    LChartDataSeries* data = series->dataSeries();
    // Recorded before the result is tested, because a point that is left out has still been read.
    // A point skipped at index 4 moves the mark to 5 all the same.
    if (data)
        data->noteSourcePointsReadTo(static_cast<int64_t>(pointIndex) + 1);
    if (internal) {
        // The position refers to the source rather than to the series' own list, which may have
        // gaps from left-out points. A source start of 100 and index 3 give 103.
        if (data)
            internal->setSourcePosition(data->sourceStart() + pointIndex);
        series->addDataPoint(internal);
    }
    return internal;
}

// Returns null for a point that must be left out, and callers treat that as normal. Axes may
// already have been told of its values by then, since the skipped-data test comes after
// registration.
Ref<LChartInternalDataPoint> LChartDataLoader::internalDataPointFromExternalDataPoint(const Ref<LChartData>& point,
    const LChartLoadableSeries& series, int32_t seriesIndex, int32_t pointIndex, LChartAxis& xAxis, LChartAxis& yAxis)
{
    // A point whose x or y is NaN or infinite has no place on any axis and could be neither
    // ordered into a bin nor drawn: it is left out like skipped data, before anything (a
    // category, a reference date) is derived from it.
    if (!pointHasFinitePlace(*point))
        return nullptr;
    // The axes learn of the point's values (a category axis registers its categories) only once
    // it is known to have a place.
    xAxis.willAddDataPointToSeriesWithValue(point->sChartXValue());
    yAxis.willAddDataPointToSeriesWithValue(point->sChartYValue());
    auto internal = LChartInternalDataPoint::init();
    // May be null; the key lists below then count as empty and the keyed dictionaries stay empty.
    LChartDataSeries* data = series.dataSeries();
    auto fail = [&](const char* format) {
        m_errorHandler->handleFatalErrorWithMessageFromSource(
            NSString::stringWithFormat(
                format, static_cast<unsigned long>(seriesIndex), static_cast<unsigned long>(pointIndex)),
            this);
    };
    if (point->respondsToSChartXValueForKey()) {
        Value keyed = Value::mutableDictionary();
        for (const auto& key : data ? data->xValueKeys() : std::vector<std::string> {}) {
            Value value = point->sChartXValueForKey(key);
            if (!value.isNil()) {
                // The axis must hear of the value before transforming it: a category axis looks up
                // an index that exists only after registration. If "A" is known and "B" arrives,
                // registering it first yields index 1. Keys with a nil value get no entry.
                xAxis.willAddDataPointToSeriesWithValue(value);
                keyed.setObjectForKey(xAxis.transformValueToInternal(value), Value(key));
            }
        }
        internal->setXValues(keyed);
    } else if (point->sChartXValue().isNil()) {
        // A nil x is an error only for points that offer no keyed x values; the y side follows the
        // same rule.
        fail("Datapoint can't have a nil x-object (series %lu, index %lu)");
    }
    if (point->respondsToSChartYValueForKey()) {
        Value keyed = Value::mutableDictionary();
        for (const auto& key : data ? data->yValueKeys() : std::vector<std::string> {}) {
            Value value = point->sChartYValueForKey(key);
            if (!value.isNil()) {
                yAxis.willAddDataPointToSeriesWithValue(value);
                keyed.setObjectForKey(yAxis.transformValueToInternal(value), Value(key));
            }
        }
        internal->setYValues(keyed);
    } else if (point->sChartYValue().isNil()) {
        fail("Datapoint can't have a nil y-object (series %lu, index %lu)");
    }
    if (point->respondsToSChartValueForKey()) {
        // These values belong to neither axis, so they are stored as given, without registration
        // or transformation.
        Value values = Value::mutableDictionary();
        for (const auto& key : data ? data->valueKeys() : std::vector<std::string> {}) {
            Value value = point->sChartValueForKey(key);
            if (!value.isNil())
                values.setObjectForKey(value, Value(key));
        }
        internal->setValues(values);
    }
    // A point that gives no answer keeps the selection state it was created with.
    if (auto selected = point->sChartPointIsSelected())
        internal->setSelected(*selected);

    Value x = point->sChartXValue();
    Value y = point->sChartYValue();
    // Radial charts keep the raw values: no skipped-data test, reference date or axis
    // transformation applies to them.
    if (m_chart->isRadial()) {
        internal->setXValue(x);
        internal->setYValue(y);
    } else {
        // Tested before the reference date is set, so a skipped point cannot become an axis's
        // reference.
        if (xAxis.isSkippedData(x) || yAxis.isSkippedData(y))
            return nullptr;
        setupRefDateForAxisWithFirstDP(xAxis, x);
        setupRefDateForAxisWithFirstDP(yAxis, y);
        // A multi-valued point without a value of its own reads as 0 downstream, not as nil.
        Value internalX = xAxis.transformValueToInternal(x);
        Value internalY = yAxis.transformValueToInternal(y);
        // A value the axis cannot place (a logarithm of zero or less) leaves the point out too:
        // it would spoil every range it joined.
        auto notFinite = [](const Value& value) { return value.isNumber() && !std::isfinite(value.doubleValue()); };
        if (notFinite(internalX) || notFinite(internalY))
            return nullptr;
        internal->setXValue(internalX.isNil() ? Value(0.0) : internalX);
        internal->setYValue(internalY.isNil() ? Value(0.0) : internalY);
    }
    // These queries come last, so the source is not asked about points that were left out. They
    // use the point's index in the source.
    if (m_respondsToTexture)
        internal->setTexture(
            m_datasource->sChartTextureForPointDataPointAtIndexForSeriesAtIndex(*m_chart, pointIndex, seriesIndex));
    if (m_respondsToRadius)
        internal->setRadius(
            m_datasource->sChartRadiusForDataPointDataPointAtIndexForSeriesAtIndex(*m_chart, pointIndex, seriesIndex));
    if (m_respondsToInnerRadius)
        internal->setInnerRadius(m_datasource->sChartInnerRadiusForDataPointDataPointAtIndexForSeriesAtIndex(
            *m_chart, pointIndex, seriesIndex));
    return internal;
}

// Gives an axis its reference date from the first usable point. An axis that does not use one, or
// already has one, is left alone.
void LChartDataLoader::setupRefDateForAxisWithFirstDP(LChartAxis& axis, const Value& value)
{
    if (!axis.usesReferenceDate() || axis.refDateInitialised())
        return;
    double reference = value.isDate() ? value.dateValue() : value.doubleValue();
    auto defaultRange = axis.defaultRangeInternal();
    if (!defaultRange) {
        axis.setRefDate(reference);
        return;
    }
    // The default range is turned into external values under the old reference and back under the
    // new one, so it still covers the same dates. If internal values were offsets from the
    // reference, a range of 0 to 10 at reference 0 would become -5 to 5 at reference 5. Setting
    // the reference first would shift the range instead.
    double min = axis.transformValueToExternal(defaultRange->minimum()).doubleValue();
    double max = axis.transformValueToExternal(defaultRange->maximum()).doubleValue();
    axis.setRefDate(reference);
    auto range = axis.transformRangeToInternal(LChartDateRange::initWithMinimumAndMaximum(Value(min), Value(max)));
    // The current range is reset to the converted default as well, so both use the new reference.
    axis.setAxisRangeInternal(range);
    axis.setDefaultRangeInternal(range);
}

// MARK: Appending

void LChartDataLoader::initialiseDataRangesFromDataSeries(const LChartDataSeries& data)
{
    // A series without a range yields nil bounds, which updateUserExtremes later fills from the
    // first new point.
    m_dataMinX = data.rangeX() ? data.rangeX()->minimum() : Value();
    m_dataMaxX = data.rangeX() ? data.rangeX()->maximum() : Value();
    m_dataMinY = data.rangeY() ? data.rangeY()->minimum() : Value();
    m_dataMaxY = data.rangeY() ? data.rangeY()->maximum() : Value();
    m_indexOfDataMinX = data.indexOfDatapointWithMinX();
    m_indexOfDataMinY = data.indexOfDatapointWithMinY();
    m_indexOfDataMaxX = data.indexOfDatapointWithMaxX();
    m_indexOfDataMaxY = data.indexOfDatapointWithMaxY();
}

std::vector<Ref<LChartInternalDataPoint>>
LChartDataLoader::appendDataPointsToSeriesWithIndexNumberOfPointsToRemoveFromStartXAxisYAxis(int32_t count,
    const Ref<LChartLoadableSeries>& series, int32_t seriesIndex, int32_t removeFromStart, LChartAxis& xAxis,
    LChartAxis& yAxis, std::vector<Ref<LChartInternalDataPoint>>* dropped)
{
    std::vector<Ref<LChartInternalDataPoint>> added;
    LChartDataSeries* data = series->dataSeries();
    if (!data)
        return added;
    // The series keeps its extremes as points come and go: what this costs grows with the
    // points appended and dropped, not with those held.
    if (removeFromStart > 0) {
        // Old points go before new ones are read, so their extremes can be left out of the
        // starting bounds. The dropped list is written only when a removal was requested.
        auto removed = series->removeDataPointsFromStart(removeFromStart);
        if (dropped)
            *dropped = std::move(removed);
    }
    data->updateRangesFromDataPoints();
    initialiseDataRangesFromDataSeries(*data);
    // The total is expected to include the new points already: a total of 105 with 5 new ones
    // reads indexes 100 to 104, while a total of 3 reads 0 to 2.
    int32_t total = m_datasource->sChartNumberOfDataPointsForSeriesAtIndex(*m_chart, seriesIndex);
    // A total below the number of new points starts the new points at index 0.
    int32_t first = std::max(total - count, 0);

    // The series keeps its extremes in internal units but new points arrive in external ones; they
    // must share a unit before they are compared. Nil stays nil.
    auto external = [](LChartAxis& axis, const Value& v) { return v.isNil() ? v : axis.transformValueToExternal(v); };
    std::vector<Ref<LChartData>> points;
    for (int32_t index = first; count >= 1 && index < total; ++index) {
        auto point = readPointAtIndexOfSeries(index, seriesIndex, total);
        // An early end keeps the points read so far, and they are still added below.
        if (!point)
            break;
        points.push_back(point);
    }
    configureAxesWithExtremesOfPoints(xAxis, yAxis, points, external(xAxis, m_dataMinX), external(xAxis, m_dataMaxX),
        external(yAxis, m_dataMinY), external(yAxis, m_dataMaxY));
    for (size_t i = 0; i < points.size(); ++i) {
        auto internal = addChartDataPointToChartSeriesWithIndexAtDataIndexXAxisYAxis(
            points[i], series, seriesIndex, first + static_cast<int32_t>(i), xAxis, yAxis);
        // Left-out points are not reported, so the result can be shorter than the requested count.
        if (internal)
            added.push_back(internal);
    }
    // Refreshed again so that the series' ranges and the loader's stored extremes include the
    // points just added.
    data->updateRangesFromDataPoints();
    initialiseDataRangesFromDataSeries(*data);
    return added;
}
