#pragma once

#include "charts/ChartsForward.h"
#include "foundation/NSObject.h"
#include "foundation/Value.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

// A series' internal points with the keys of their values, their data ranges (internal units)
// and the indices of their extreme points. Main thread, or the loading queue while loading.
class LChartDataSeries final : public NSObject {
    VX_OBJECT(LChartDataSeries, NSObject)
public:
    explicit LChartDataSeries(Passkey key)
        : NSObject(key)
    {
    }
    // With a new logger as error handler.
    static Ref<LChartDataSeries> init();
    static Ref<LChartDataSeries> initWithErrorHandler(std::shared_ptr<LChartErrorHandler> handler);

    const std::vector<Ref<LChartInternalDataPoint>>& dataPoints() const { return m_dataPoints; }
    // The points to change in place (reorder, add, take away): the extremes are found again
    // over every point the next time they are asked for.
    std::vector<Ref<LChartInternalDataPoint>>& mutableDataPoints();
    void setDataPoints(std::vector<Ref<LChartInternalDataPoint>> points);
    // Adds the point at the end.
    void appendDataPoint(const Ref<LChartInternalDataPoint>& point);
    // Takes the first `count` points away in one step (all of them when it holds fewer) and
    // gives them back in order.
    std::vector<Ref<LChartInternalDataPoint>> removeDataPointsFromStart(size_t count);
    // The data source's points: where its first point now stands among all it ever gave the
    // series, and how many it holds that were read (the points left out, with no place on an
    // axis, among them).
    int64_t sourceStart() const { return m_sourceStart; }
    int64_t sourcePointCount() const { return m_sourceEnd - m_sourceStart; }
    // The source's points up to `end` (an index of the source's as it is now) were read.
    void noteSourcePointsReadTo(int64_t end) { m_sourceEnd = std::max(m_sourceEnd, m_sourceStart + end); }
    // The data source dropped `count` points from its start: the points read from them go, and
    // those it left out count among them. Gives the points taken away.
    std::vector<Ref<LChartInternalDataPoint>> removeSourcePointsFromStart(int64_t count);
    // Sets the ranges and the indices of the extreme points from the points held: over their
    // own and keyed values that are numbers with a finite value or other non-nil values, the
    // first point holding an extreme named for it. While points only come at the end and go
    // from the start, this costs what came and went since the last call, not what is held.
    void updateRangesFromDataPoints();

    const std::vector<std::string>& xValueKeys() const { return m_xValueKeys; }
    void setXValueKeys(std::vector<std::string> keys) { m_xValueKeys = std::move(keys); }
    const std::vector<std::string>& yValueKeys() const { return m_yValueKeys; }
    void setYValueKeys(std::vector<std::string> keys) { m_yValueKeys = std::move(keys); }
    const std::vector<std::string>& valueKeys() const { return m_valueKeys; }
    void setValueKeys(std::vector<std::string> keys) { m_valueKeys = std::move(keys); }

    int32_t indexOfDatapointWithMaxX() const { return m_indexOfMaxX; }
    void setIndexOfDatapointWithMaxX(int32_t i) { m_indexOfMaxX = i; }
    int32_t indexOfDatapointWithMinX() const { return m_indexOfMinX; }
    void setIndexOfDatapointWithMinX(int32_t i) { m_indexOfMinX = i; }
    int32_t indexOfDatapointWithMaxY() const { return m_indexOfMaxY; }
    void setIndexOfDatapointWithMaxY(int32_t i) { m_indexOfMaxY = i; }
    int32_t indexOfDatapointWithMinY() const { return m_indexOfMinY; }
    void setIndexOfDatapointWithMinY(int32_t i) { m_indexOfMinY = i; }

    const Ref<LChartRange>& rangeX() const { return m_rangeX; }
    void setRangeX(Ref<LChartRange> range) { m_rangeX = std::move(range); }
    const Ref<LChartRange>& rangeY() const { return m_rangeY; }
    void setRangeY(Ref<LChartRange> range) { m_rangeY = std::move(range); }

    const std::shared_ptr<LChartErrorHandler>& errorHandler() const { return m_errorHandler; }
    void setErrorHandler(std::shared_ptr<LChartErrorHandler> handler) { m_errorHandler = std::move(handler); }

    // Per point in order: every keyed x value when it has any, else its single x value.
    std::vector<Value> allXValues() const;
    std::vector<Value> allYValues() const;

private:
    // The candidates for one extreme of a window of points: each later than the one before it
    // and not beaten by any point after it, so the first is the extreme, and a point dropped
    // from the start or added at the end changes only an end of the list.
    struct Candidate {
        int64_t position;
        int32_t pointIndex;
        Value value;
    };
    struct Extremes {
        // Min x, max x, min y, max y.
        std::deque<Candidate> candidates[4];
        // The position of the first point held and of the next one to come.
        int64_t first { 0 };
        int64_t next { 0 };
    };
    void addToExtremes(const LChartInternalDataPoint& point);
    void rebuildExtremes();

    std::vector<Ref<LChartInternalDataPoint>> m_dataPoints;
    Extremes m_extremes;
    // Whether m_extremes holds the candidates of the points as they are.
    bool m_extremesKept { false };
    int64_t m_sourceStart { 0 };
    int64_t m_sourceEnd { 0 };
    std::vector<std::string> m_xValueKeys;
    std::vector<std::string> m_yValueKeys;
    int32_t m_indexOfMaxX { 0 };
    int32_t m_indexOfMinX { 0 };
    int32_t m_indexOfMaxY { 0 };
    int32_t m_indexOfMinY { 0 };
    std::vector<std::string> m_valueKeys;
    Ref<LChartRange> m_rangeX;
    Ref<LChartRange> m_rangeY;
    std::shared_ptr<LChartErrorHandler> m_errorHandler;
};
