#include "charts/LChartDataSeries.h"

#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartRange.h"
#include "charts/LatticeChartLog.h"

#include <algorithm>
#include <cmath>
#include <iterator>

Ref<LChartDataSeries> LChartDataSeries::init()
{
    return initWithErrorHandler(LatticeChartLog::logger());
}

Ref<LChartDataSeries> LChartDataSeries::initWithErrorHandler(std::shared_ptr<LChartErrorHandler> handler)
{
    auto series = make<LChartDataSeries>();
    series->m_errorHandler = std::move(handler);
    return series;
}

namespace {

std::vector<Value> allValues(const std::vector<Ref<LChartInternalDataPoint>>& points, bool x)
{
    std::vector<Value> result;
    for (const auto& point : points) {
        const Value& keyed = x ? point->xValues() : point->yValues();
        if (keyed.count() > 0) {
            for (const auto& entry : keyed.entries())
                result.push_back(entry.second);
        } else {
            result.push_back(x ? point->xValue() : point->yValue());
        }
    }
    return result;
}

} // namespace

std::vector<Value> LChartDataSeries::allXValues() const
{
    return allValues(m_dataPoints, true);
}

std::vector<Value> LChartDataSeries::allYValues() const
{
    return allValues(m_dataPoints, false);
}

std::vector<Ref<LChartInternalDataPoint>>& LChartDataSeries::mutableDataPoints()
{
    m_extremesKept = false;
    return m_dataPoints;
}

void LChartDataSeries::setDataPoints(std::vector<Ref<LChartInternalDataPoint>> points)
{
    m_dataPoints = std::move(points);
    m_extremesKept = false;
    m_sourceStart = m_sourceEnd = 0;
}

std::vector<Ref<LChartInternalDataPoint>> LChartDataSeries::removeSourcePointsFromStart(int64_t count)
{
    const int64_t start = m_sourceStart + std::max<int64_t>(count, 0);
    // A point without a position stands just after the one before it.
    size_t taken = 0;
    int64_t next = m_sourceStart;
    while (taken < m_dataPoints.size()) {
        int64_t position = m_dataPoints[taken]->sourcePosition();
        if (position < 0)
            position = next;
        if (position >= start)
            break;
        next = position + 1;
        ++taken;
    }
    m_sourceStart = start;
    m_sourceEnd = std::max(m_sourceEnd, start);
    return removeDataPointsFromStart(taken);
}

void LChartDataSeries::appendDataPoint(const Ref<LChartInternalDataPoint>& point)
{
    m_dataPoints.push_back(point);
    if (m_extremesKept)
        addToExtremes(*point);
}

std::vector<Ref<LChartInternalDataPoint>> LChartDataSeries::removeDataPointsFromStart(size_t count)
{
    count = std::min(count, m_dataPoints.size());
    const auto end = m_dataPoints.begin() + static_cast<std::ptrdiff_t>(count);
    std::vector<Ref<LChartInternalDataPoint>> removed(
        std::make_move_iterator(m_dataPoints.begin()), std::make_move_iterator(end));
    m_dataPoints.erase(m_dataPoints.begin(), end);
    if (m_extremesKept) {
        m_extremes.first += static_cast<int64_t>(count);
        for (auto& list : m_extremes.candidates)
            while (!list.empty() && list.front().position < m_extremes.first)
                list.pop_front();
    }
    return removed;
}

namespace {

// Whether a value takes part in a range: a number that is not finite compares with nothing (as
// the first value NaN would hold the whole range), and nil and null are no values.
bool ranges(const Value& value)
{
    return !value.isNilOrNull() && !(value.isNumber() && !std::isfinite(value.doubleValue()));
}

// The point's smallest or largest x or y among its own value and its keyed ones; nil when none
// takes part in a range.
Value extremeOfPoint(const LChartInternalDataPoint& point, bool x, bool max)
{
    Value result;
    auto consider = [&](const Value& value) {
        if (!ranges(value))
            return;
        if (result.isNil() || compareValues(value, result) == (max ? 1 : -1))
            result = value;
    };
    consider(x ? point.xValue() : point.yValue());
    const Value& keyed = x ? point.xValues() : point.yValues();
    if (keyed.isDictionary())
        for (const auto& [key, value] : keyed.entries())
            consider(value);
    return result;
}

} // namespace

void LChartDataSeries::addToExtremes(const LChartInternalDataPoint& point)
{
    const int64_t position = m_extremes.next++;
    for (int kind = 0; kind < 4; ++kind) {
        const bool x = kind < 2;
        const bool max = kind % 2 == 1;
        Value value = extremeOfPoint(point, x, max);
        if (value.isNil())
            continue;
        // Candidates the new point beats can never be the extreme again while it is held; one
        // it only ties stays, as the first point holding the extreme.
        auto& list = m_extremes.candidates[kind];
        while (!list.empty() && compareValues(value, list.back().value) == (max ? 1 : -1))
            list.pop_back();
        list.push_back({ position, point.sChartDataPointIndex(), std::move(value) });
    }
}

void LChartDataSeries::rebuildExtremes()
{
    m_extremes = Extremes();
    for (const auto& point : m_dataPoints)
        addToExtremes(*point);
    m_extremesKept = true;
}

void LChartDataSeries::updateRangesFromDataPoints()
{
    if (!m_extremesKept)
        rebuildExtremes();
    auto extreme = [this](int kind) {
        const auto& list = m_extremes.candidates[kind];
        return list.empty() ? Value() : list.front().value;
    };
    // With no value at all, the indices stay as they were.
    auto index = [this](int kind, int32_t& stored) {
        const auto& list = m_extremes.candidates[kind];
        if (!list.empty())
            stored = list.front().pointIndex;
    };
    index(0, m_indexOfMinX);
    index(1, m_indexOfMaxX);
    index(2, m_indexOfMinY);
    index(3, m_indexOfMaxY);
    m_rangeX = LChartRange::initWithMinimumAndMaximum(extreme(0), extreme(1));
    m_rangeY = LChartRange::initWithMinimumAndMaximum(extreme(2), extreme(3));
}
