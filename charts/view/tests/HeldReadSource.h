#pragma once

#include "charts/LChartAxis.h"
#include "charts/LChartDataPoint.h"
#include "charts/LChartDatasource.h"
#include "charts/LChartLineSeries.h"
#include "charts/view/tests/ChartViewTestSupport.h"
#include "foundation/Dispatch.h"
#include "foundation/NSThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// A question a data source is asked while the chart loads.
struct SourceQuestion {
    enum class Kind { SeriesCount, Series, PointCount, Point };
    Kind kind;
    int32_t series { -1 };
    int32_t index { -1 };
};

// Line series of (x, y) points, made afresh for every load, whose reading on the chart's loading
// queue can be held at a chosen question: the queue then waits on a semaphore until the main
// thread, having made its change, releases it. A point past the end of a series answers nil.
//
// The points and the axis choice are written by the main thread only while the queue is held or
// no load runs; the semaphores order those writes before the queue's next reads.
class HeldReadSource final : public AxisChoosingSource {
public:
    std::vector<std::vector<std::pair<double, double>>> data;
    // The x values as dates (seconds since 1970), for date axes.
    bool datesAlongX { false };
    // The questions asked so far, on any thread.
    std::atomic<int64_t> questions { 0 };
    // Answers every load with the same series, made at the first (cleared to make them again).
    bool keepSeries { false };
    std::vector<Ref<LChartLoadableSeries>> kept;

    ~HeldReadSource() override { release(); }

    // From now on the first question on the loading queue that `match` accepts holds the queue.
    void holdAt(std::function<bool(const SourceQuestion&)> match)
    {
        std::lock_guard guard(m_lock);
        m_match = std::move(match);
    }
    // Whether the queue is held (call it once drainAll has returned).
    bool held() { return dispatch_semaphore_wait(m_reached, DISPATCH_TIME_NOW) == 0 ? (m_held = true) : m_held; }
    // Lets the held queue go on.
    void release()
    {
        if (!m_held)
            return;
        m_held = false;
        dispatch_semaphore_signal(m_released);
    }

    int32_t numberOfSeriesInSChart(LChartLoaderHost&) override
    {
        ask({ SourceQuestion::Kind::SeriesCount });
        return static_cast<int32_t>(data.size());
    }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost&, int32_t series) override
    {
        ask({ SourceQuestion::Kind::Series, series });
        if (!keepSeries)
            return LChartLineSeries::init();
        if (kept.size() <= static_cast<size_t>(series))
            kept.resize(static_cast<size_t>(series) + 1);
        if (!kept[series])
            kept[series] = LChartLineSeries::init();
        return kept[series];
    }
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost&, int32_t series) override
    {
        ask({ SourceQuestion::Kind::PointCount, series });
        return static_cast<int32_t>(data[series].size());
    }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(LChartLoaderHost&, int32_t index, int32_t series) override
    {
        ask({ SourceQuestion::Kind::Point, series, index });
        if (index < 0 || static_cast<size_t>(index) >= data[series].size())
            return nullptr;
        auto point = LChartDataPoint::init();
        const double x = data[series][index].first;
        point->setXValue(datesAlongX ? Value::date(x) : Value(x));
        point->setYValue(Value(data[series][index].second));
        return point;
    }

private:
    void ask(const SourceQuestion& question)
    {
        ++questions;
        if (NSThread::isMainThread())
            return;
        {
            std::lock_guard guard(m_lock);
            if (!m_match || !m_match(question))
                return;
            m_match = nullptr;
        }
        dispatch_semaphore_signal(m_reached);
        dispatch_semaphore_wait(m_released, DISPATCH_TIME_FOREVER);
    }

    std::mutex m_lock;
    std::function<bool(const SourceQuestion&)> m_match;
    dispatch_semaphore_t m_reached { dispatch_semaphore_create(0) };
    dispatch_semaphore_t m_released { dispatch_semaphore_create(0) };
    // Main thread only.
    bool m_held { false };
};

// Matchers for HeldReadSource::holdAt.
inline std::function<bool(const SourceQuestion&)> atSeries(int32_t series)
{
    return [series](const SourceQuestion& q) { return q.kind == SourceQuestion::Kind::Series && q.series == series; };
}
inline std::function<bool(const SourceQuestion&)> atPointCount(int32_t series)
{
    return
        [series](const SourceQuestion& q) { return q.kind == SourceQuestion::Kind::PointCount && q.series == series; };
}
inline std::function<bool(const SourceQuestion&)> atPoint(int32_t series, int32_t index)
{
    return [series, index](const SourceQuestion& q) {
        return q.kind == SourceQuestion::Kind::Point && q.series == series && q.index == index;
    };
}
