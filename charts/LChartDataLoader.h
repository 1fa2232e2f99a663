#pragma once

#include "charts/LChartDatasource.h"
#include "charts/LChartErrorHandler.h"

#include <functional>
#include <memory>
#include <utility>

class LChartDateTimeAxis;

// Talks to a chart's data source about series and points: lists the series, fills each with
// internal points through its axes, keeps the data's extremes and tells the axes about the
// data; appends and drops points. One loader serves one load or one append, on one thread
// (a full load may run on the chart's loading queue against load copies of the axes). The chart
// and data source are not owned and must outlive the loader.
class LChartDataLoader final : public NSObject {
    VX_OBJECT(LChartDataLoader, NSObject)
public:
    explicit LChartDataLoader(Passkey key)
        : NSObject(key)
    {
    }
    static Ref<LChartDataLoader> initWithChartDatasourceErrorHandler(
        LChartLoaderHost* chart, LChartDatasource* datasource, std::shared_ptr<LChartErrorHandler> handler);

    // The chart's series, not yet filled; sets the chart's radial flag from the first one.
    std::vector<Ref<LChartLoadableSeries>> emptyChartSeries();
    // The points of a series as the data source gives them: the whole bulk answer when there is
    // one (the axes see the extremes of all of it), else one point per index; `count` is how
    // many of them are loaded.
    struct SeriesPoints {
        int32_t count { 0 };
        std::vector<Ref<LChartData>> points;
    };
    // Chooses the axes a series' points are loaded against once they are read (a chart without
    // an axis of an orientation makes one from the first point). The axes must outlive the call.
    using AxesForPoints = std::function<std::pair<LChartAxis*, LChartAxis*>(const SeriesPoints&)>;
    // Reads the series' points and fills the series with them through the axes.
    void populateChartSeriesAtIndexXAxisYAxis(
        const Ref<LChartLoadableSeries>& series, int32_t seriesIndex, LChartAxis& xAxis, LChartAxis& yAxis);
    // A series to fill, and how its axes are chosen once its points are read.
    struct SeriesToFill {
        Ref<LChartLoadableSeries> series;
        int32_t seriesIndex { 0 };
        AxesForPoints axesFor;
    };
    // Reads the points of every series in order and tells each axis the extremes of all the
    // series on it before filling any: a point is placed through skips that already cover every
    // series on its axis, whichever series comes first. What the chart's full load runs.
    void populateChartSeriesWithAxesForPoints(const std::vector<SeriesToFill>& list);
    // The internal points added; the points dropped from the start go to `dropped` when given.
    std::vector<Ref<LChartInternalDataPoint>>
    appendDataPointsToSeriesWithIndexNumberOfPointsToRemoveFromStartXAxisYAxis(int32_t count,
        const Ref<LChartLoadableSeries>& series, int32_t seriesIndex, int32_t removeFromStart, LChartAxis& xAxis,
        LChartAxis& yAxis, std::vector<Ref<LChartInternalDataPoint>>* dropped = nullptr);
    Ref<LChartInternalDataPoint> addChartDataPointToChartSeriesWithIndexAtDataIndexXAxisYAxis(
        const Ref<LChartData>& point, const Ref<LChartLoadableSeries>& series, int32_t seriesIndex, int32_t pointIndex,
        LChartAxis& xAxis, LChartAxis& yAxis);
    Ref<LChartInternalDataPoint> internalDataPointFromExternalDataPoint(const Ref<LChartData>& point,
        const LChartLoadableSeries& series, int32_t seriesIndex, int32_t pointIndex, LChartAxis& xAxis,
        LChartAxis& yAxis);
    void configureXAxisYAxisWithUserData(
        LChartAxis& xAxis, LChartAxis& yAxis, const std::vector<Ref<LChartData>>& points);
    static void updateUserExtremes(Value& xMin, Value& xMax, Value& yMin, Value& yMax, const Value& x, const Value& y);
    static void setupRefDateForAxisWithFirstDP(LChartAxis& axis, const Value& value);
    // Whether the point's x and y values have a finite place on an axis (no NaN or infinite
    // number or date); points without one are left out of every load and append.
    static bool pointHasFinitePlace(LChartData& point);

    const Value& dataMinX() const { return m_dataMinX; }
    const Value& dataMaxX() const { return m_dataMaxX; }
    const Value& dataMinY() const { return m_dataMinY; }
    const Value& dataMaxY() const { return m_dataMaxY; }
    const std::shared_ptr<LChartErrorHandler>& errorHandler() const { return m_errorHandler; }
    // Whether the data source was found to have changed while it was read: it answered nil for a
    // point it had counted, and the chart was told of a change since the read began (or the
    // source counts otherwise now). What was read is kept (and logged); the caller may read again.
    bool sourceChangedWhileRead() const { return m_sourceChanged; }
    // The chart's changesAnnounced() when the read began; by default, when the loader was made.
    void setChangesAnnouncedBefore(uint64_t count) { m_changesAnnouncedBefore = count; }

private:
    // Asks the data source for the count and the points, and empties the series' data.
    SeriesPoints readPointsOfSeriesAtIndex(const Ref<LChartLoadableSeries>& series, int32_t seriesIndex);
    // Adds one internal point per point; the axes were told the points' extremes before.
    void fillChartSeriesAtIndexFromPointsXAxisYAxis(const Ref<LChartLoadableSeries>& series, int32_t seriesIndex,
        const SeriesPoints& read, LChartAxis& xAxis, LChartAxis& yAxis);
    // Point `index` of the series, read from the data source, or nil at the end of its points
    // (endOfPointsBeforeIndex).
    Ref<LChartData> readPointAtIndexOfSeries(int32_t index, int32_t seriesIndex, int32_t counted);
    // The data source has no point at `index` though it counted `counted`. When the application
    // announced a change of the data to the chart since the read began, or the source now counts
    // otherwise, its data changed since it was counted (a rolling window fed while the loading
    // queue reads; any answer, asked again, may have changed once more): that is logged, naming
    // the series and the index, and the caller keeps the points read before. A source that
    // still counts the point without a change announced made a programming error (fatal).
    void endOfPointsBeforeIndex(int32_t index, int32_t seriesIndex, int32_t counted);
    // Tells the axes the extremes of the points' user values that have a finite place, starting
    // from the given ones.
    void configureAxesWithExtremesOfPoints(LChartAxis& xAxis, LChartAxis& yAxis,
        const std::vector<Ref<LChartData>>& points, Value xMin, Value xMax, Value yMin, Value yMax);
    void initialiseDataRangesFromDataSeries(const LChartDataSeries& data);

    LChartLoaderHost* m_chart { nullptr };
    LChartDatasource* m_datasource { nullptr };
    std::shared_ptr<LChartErrorHandler> m_errorHandler;
    bool m_respondsToTexture { false };
    bool m_respondsToRadius { false };
    bool m_respondsToInnerRadius { false };
    bool m_sourceChanged { false };
    uint64_t m_changesAnnouncedBefore { 0 };
    Value m_dataMinX, m_dataMaxX, m_dataMinY, m_dataMaxY;
    int32_t m_indexOfDataMinX { 0 }, m_indexOfDataMinY { 0 }, m_indexOfDataMaxX { 0 }, m_indexOfDataMaxY { 0 };
};
