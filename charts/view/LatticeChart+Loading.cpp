// Loading: the data source, the loading queue and its indicator, reloads read on the main thread
// or on the loading queue, grouping and mapping, the swap-in, and appends.

#include "charts/view/LatticeChart.h"

#include "charts/LChartAxisStyle.h"
#include "charts/LChartCartesianSeries.h"
#include "charts/LChartCategoryAxis.h"
#include "charts/LChartDataLoader.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartDateTimeAxis.h"
#include "charts/LChartDiscontinuousDateTimeAxis.h"
#include "charts/LChartDiscontinuousNumberAxis.h"
#include "charts/LChartDonutSeries.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartLegendStyle.h"
#include "charts/LChartMultiYDataPoint.h"
#include "charts/LChartNumberAxis.h"
#include "charts/LChartRange.h"
#include "charts/LChartSeries.h"
#include "charts/LChartSeriesGroup.h"
#include "charts/LChartStyle.h"
#include "charts/LChartTheme.h"
#include "charts/LChartTitle.h"
#include "charts/LatticeChartLog.h"
#include "charts/LatticeCharts.h"
#include "charts/gl/LChartGLView.h"
#include "charts/view/LChartAnnotation.h"
#include "charts/view/LChartCanvas.h"
#include "charts/view/LChartCanvasOverlay.h"
#include "charts/view/LChartCrosshair.h"
#include "charts/view/LChartDelegate.h"
#include "charts/view/LChartGradientView.h"
#include "charts/view/LChartLegend.h"
#include "charts/view/LChartThreadWarnings.h"
#include "foundation/Dispatch.h"
#include "foundation/NSString.h"
#include "foundation/NSThread.h"
#include "graphics/UIColor.h"
#include "uikit/UIActivityIndicatorView.h"
#include "uikit/UILabel.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <set>

namespace {

Ref<LChartCartesianSeries> asCartesian(const Ref<LChartSeries>& series)
{
    return std::dynamic_pointer_cast<LChartCartesianSeries>(series);
}

// Thrown out of a question to a data source the main thread has replaced since the load took it;
// the load stops reading there.
struct SourceReplacedWhileRead { };

// The data source as a load took it: each question goes to it unless the main thread has
// replaced it since, in which case nothing more is asked.
class LoadSourceQuestions final : public LChartDatasource {
public:
    explicit LoadSourceQuestions(std::function<LChartDatasource&()> source)
        : m_source(std::move(source))
    {
    }
    int32_t numberOfSeriesInSChart(LChartLoaderHost& chart) override
    {
        return m_source().numberOfSeriesInSChart(chart);
    }
    Ref<LChartLoadableSeries> sChartSeriesAtIndex(LChartLoaderHost& chart, int32_t index) override
    {
        return m_source().sChartSeriesAtIndex(chart, index);
    }
    int32_t sChartNumberOfDataPointsForSeriesAtIndex(LChartLoaderHost& chart, int32_t series) override
    {
        return m_source().sChartNumberOfDataPointsForSeriesAtIndex(chart, series);
    }
    Ref<LChartData> sChartDataPointAtIndexForSeriesAtIndex(
        LChartLoaderHost& chart, int32_t index, int32_t series) override
    {
        return m_source().sChartDataPointAtIndexForSeriesAtIndex(chart, index, series);
    }
    std::optional<std::vector<Ref<LChartData>>> sChartDataPointsForSeriesAtIndex(
        LChartLoaderHost& chart, int32_t series) override
    {
        return m_source().sChartDataPointsForSeriesAtIndex(chart, series);
    }
    bool respondsToTextureForPoint() const override { return m_source().respondsToTextureForPoint(); }
    Ref<UIImage> sChartTextureForPointDataPointAtIndexForSeriesAtIndex(
        LChartLoaderHost& chart, int32_t index, int32_t series) override
    {
        return m_source().sChartTextureForPointDataPointAtIndexForSeriesAtIndex(chart, index, series);
    }
    bool respondsToRadiusForDataPoint() const override { return m_source().respondsToRadiusForDataPoint(); }
    float sChartRadiusForDataPointDataPointAtIndexForSeriesAtIndex(
        LChartLoaderHost& chart, int32_t index, int32_t series) override
    {
        return m_source().sChartRadiusForDataPointDataPointAtIndexForSeriesAtIndex(chart, index, series);
    }
    bool respondsToInnerRadiusForDataPoint() const override { return m_source().respondsToInnerRadiusForDataPoint(); }
    float sChartInnerRadiusForDataPointDataPointAtIndexForSeriesAtIndex(
        LChartLoaderHost& chart, int32_t index, int32_t series) override
    {
        return m_source().sChartInnerRadiusForDataPointDataPointAtIndexForSeriesAtIndex(chart, index, series);
    }
    Ref<LChartAxis> sChartXAxisForSeriesAtIndex(LChartLoaderHost& chart, int32_t series) override
    {
        return m_source().sChartXAxisForSeriesAtIndex(chart, series);
    }
    Ref<LChartAxis> sChartYAxisForSeriesAtIndex(LChartLoaderHost& chart, int32_t series) override
    {
        return m_source().sChartYAxisForSeriesAtIndex(chart, series);
    }

private:
    std::function<LChartDatasource&()> m_source;
};

} // namespace

void LatticeChart::setLoadingIndicator(const Ref<UIView>& indicator)
{
    if (indicator == m_loadingIndicator)
        return;
    if (m_loadingIndicator && m_loadingIndicator->superview())
        m_loadingIndicator->removeFromSuperview();
    m_loadingIndicator = indicator;
}

void LatticeChart::startLoadingIndicator()
{
    if (!m_loadingIndicator)
        return;
    addSubview(m_loadingIndicator);
    if (auto* spinner = dynamic_cast<UIActivityIndicatorView*>(m_loadingIndicator.get()))
        spinner->startAnimating();
}

void LatticeChart::stopLoadingIndicator()
{
    if (!m_loadingIndicator)
        return;
    if (auto* spinner = dynamic_cast<UIActivityIndicatorView*>(m_loadingIndicator.get()))
        spinner->stopAnimating();
    m_loadingIndicator->removeFromSuperview();
}

int32_t LatticeChart::loadingQueueSize() const
{
    std::lock_guard guard(m_queueSizeLock);
    return m_loadingQueueSize;
}

void LatticeChart::incrementQueueSize()
{
    std::lock_guard guard(m_queueSizeLock);
    ++m_loadingQueueSize;
}

void LatticeChart::decrementQueueSize()
{
    std::lock_guard guard(m_queueSizeLock);
    --m_loadingQueueSize;
}

void LatticeChart::loadOnMainThread()
{
    notifyWillStartLoadingData();
    LoadSnapshot snapshot = makeLoadSnapshot();
    LoadResult result = readLoad(snapshot);
    m_shouldReloadData = false;
    result.groups = groupAndMapSeries(result.entries);
    result.radial = m_isRadial;
    finishLoad(result, snapshot);
    notifyDidFinishLoadingData();
}

void LatticeChart::queueLoad(bool readInBackground)
{
    // The block holds the chart until it has run, and lets it go on the main thread: the caller
    // may have let it go meanwhile, and a chart (its axes removing their views) goes there only.
    auto held = std::make_shared<Ref<LatticeChart>>(std::static_pointer_cast<LatticeChart>(shared_from_this()));
    incrementQueueSize();
    ++m_loadsQueued;
    dispatch_async(m_loadingDataQueue, [held, readInBackground] {
        LatticeChart* self = held->get();
        if (!readInBackground) {
            dispatch_sync(dispatch_get_main_queue(), [&] {
                self->startLoadingIndicator();
                self->loadOnMainThread();
                self->stopLoadingIndicator();
                self->setNeedsLayout();
                self->decrementQueueSize();
                held->reset();
            });
            return;
        }
        // The queue reads the data source against copies taken on the main thread and hands
        // its results back there; it never touches what the main thread draws with. What the
        // copies and the results hold (the chart's axes as they were among them) is let go on the
        // main thread: an axis let go removes its views.
        LoadSnapshot snapshot;
        dispatch_sync(dispatch_get_main_queue(), [&] {
            self->startLoadingIndicator();
            self->notifyWillStartLoadingData();
            snapshot = self->makeLoadSnapshot();
        });
        LoadResult result = self->readLoad(snapshot);
        result.groups = self->groupAndMapSeries(result.entries);
        result.radial = self->m_loadingIsRadial;
        dispatch_sync(dispatch_get_main_queue(), [&] {
            LoadSnapshot copies = std::move(snapshot);
            LoadResult read = std::move(result);
            self->finishLoad(read, copies);
            self->notifyDidFinishLoadingData();
            self->stopLoadingIndicator();
            self->setNeedsLayout();
            self->decrementQueueSize();
            held->reset();
        });
    });
}

void LatticeChart::finishLoad(LoadResult& result, LoadSnapshot& snapshot)
{
    // A load run in the layout pass itself is not counted: none is queued then.
    if (m_loadsQueued > 0)
        --m_loadsQueued;
    // The axes the series were read against must be those the chart gives them now, else the
    // points were placed by axes (or copies of axes) the chart no longer draws with: the load is
    // dropped and read again.
    const bool stale = loadIsStale(result, snapshot);
    snapshot.shown.clear();
    if (!stale) {
        m_isRadial = result.radial;
        std::vector<Ref<LChartSeries>> replaced = m_series;
        updateChartWithNewChartSeriesNewSeriesGroups(result.entries, result.groups);
        letGoOfReplacedSeries(std::move(replaced));
    }
    const bool missed = m_announcements != snapshot.announcements;
    if (result.sourceChanged)
        LatticeChartLog::logger()->handleErrorWithMessageFromSource(
            "The datasource changed while it was read: the chart keeps what it read and reads it again", this);
    // A load queued after this one reads the data source (and the settings) afresh; otherwise the
    // chart asks for another one, read on the main thread when the source answers with the
    // series the chart shows.
    if ((stale || missed || result.sourceChanged) && m_loadsQueued == 0) {
        if (result.readsShownSeries) {
            queueLoad(false);
        } else {
            reloadData();
            setNeedsLayout();
        }
    }
}

void LatticeChart::letGoOfReplacedSeries(std::vector<Ref<LChartSeries>> replaced)
{
    // Nothing on the main thread reads a series held by `replaced` alone, nor its points and
    // bins: they are taken out of it here and freed on the loading queue once the frame after
    // this swap-in has been drawn (freed before it, they cost that frame more than they spare
    // it), while the series itself, whose animations and styles the main thread may share, goes
    // here. What an earlier swap-in left (no frame drawn since) goes to the queue now.
    sendReplacedDataToTheLoadingQueue();
    auto points = std::make_shared<std::vector<LChartSeries::HeldData>>();
    for (auto& series : replaced) {
        if (series.use_count() == 1)
            points->push_back(series->takeData());
        series.reset();
    }
    if (!points->empty())
        m_replacedData = std::move(points);
}

void LatticeChart::sendReplacedDataToTheLoadingQueue()
{
    if (!m_replacedData)
        return;
    // Cleared inside the block, so the points are freed on the queue whichever thread lets the
    // block itself go.
    dispatch_async(m_loadingDataQueue, [points = std::move(m_replacedData)] { points->clear(); });
    m_replacedData = nullptr;
}

void LatticeChart::setDatasource(LChartDatasource* datasource)
{
    if (datasource != m_datasource) {
        // A load reading the source replaced asks it nothing more.
        m_loadSource->replaced = true;
        m_loadSource = std::make_shared<LoadSource>(datasource);
    }
    m_datasource = datasource;
    reloadData();
}

void LatticeChart::reloadData()
{
    m_shouldReloadData = true;
    for (const auto& series : m_series)
        series->clearAppendFlags();
}

void LatticeChart::announceChangeToSeriesAtIndex(
    int32_t seriesIndex, const char* verb, const std::function<void(LChartSeries&)>& change)
{
    if (m_isRadial) {
        LatticeChartLog::logger()->handleErrorWithMessageFromSource(
            NSString::stringWithFormat("Cannot %s data points %s a radial chart.  If your data has changed, you "
                                       "should call reloadData instead.",
                verb, std::string(verb) == "append" ? "to" : "from"),
            this);
        return;
    }
    // While a load is queued the series it swaps in replace these: the change is left to it.
    ++m_announcements;
    if (m_loadsQueued > 0)
        return;
    if (seriesIndex >= 0 && seriesIndex < static_cast<int32_t>(m_series.size()))
        change(*m_series[seriesIndex]);
}

void LatticeChart::appendNumberOfDataPointsToEndOfSeriesAtIndex(int32_t count, int32_t seriesIndex)
{
    announceChangeToSeriesAtIndex(
        seriesIndex, "append", [count](LChartSeries& series) { series.appendNumberOfDataPoints(count); });
}

void LatticeChart::removeNumberOfDataPointsFromStartOfSeriesAtIndex(int32_t count, int32_t seriesIndex)
{
    announceChangeToSeriesAtIndex(
        seriesIndex, "remove", [count](LChartSeries& series) { series.removeNumberOfDataPoints(count); });
}

void LatticeChart::appendAnnouncedData()
{
    std::set<std::string> touched;
    bool appended = false;
    for (size_t i = 0; i < m_series.size(); ++i) {
        const auto& series = m_series[i];
        if (!series->dataToAppendOrRemove())
            continue;
        auto [x, y] = linkedAxesForSeries(series.get());
        if (!x || !y) {
            // No axis holds the series yet: the chart had no point to make its axes from. A
            // full load reads the announced points and makes the axes from the first of them.
            reloadData();
            setNeedsLayout();
            return;
        }
        auto loader = LChartDataLoader::initWithChartDatasourceErrorHandler(this, m_datasource, series->errorHandler());
        std::vector<Ref<LChartInternalDataPoint>> dropped;
        auto points = loader->appendDataPointsToSeriesWithIndexNumberOfPointsToRemoveFromStartXAxisYAxis(
            series->numberOfNewDataPoints(), series, static_cast<int32_t>(i), series->numberOfPointsToRemoveFromStart(),
            *x, *y, &dropped);
        series->clearAppendFlags();
        std::vector<Ref<LChartAxisSeries>> all;
        for (const auto& each : m_series)
            if (auto cartesian = asCartesian(each))
                all.push_back(cartesian);
        if (auto cartesian = asCartesian(series)) {
            for (const auto& group : m_seriesGroups) {
                const auto& members = group->groupedSeries();
                if (std::find(members.begin(), members.end(), Ref<LChartGroupedSeries>(cartesian)) == members.end())
                    continue;
                // The bars' slots follow the places added and dropped; when they move, every bar
                // and column on the axis stands elsewhere and is placed again.
                for (LChartAxis* axis : { group->xAxis().get(), group->yAxis().get() })
                    if (axis->updateBarColumnsAfterAppend(all, *cartesian, points, dropped))
                        placeBarsAndColumnsAgainOnAxis(*axis);
                group->mapDataPointsInSeries(points, cartesian);
                group->xAxis()->updateGlRange();
                group->yAxis()->updateGlRange();
            }
        }
        touched.insert(x->axisKey());
        touched.insert(y->axisKey());
        appended = true;
    }
    for (const auto& axis : m_xAxes)
        if (touched.count(axis->axisKey()))
            updateRangesOnCartesianAxis(*axis);
    for (const auto& axis : m_yAxes)
        if (touched.count(axis->axisKey()))
            updateRangesOnCartesianAxis(*axis);
    if (appended)
        m_canvas->setRedrawGL(true);
}

void LatticeChart::placeBarsAndColumnsAgainOnAxis(LChartAxis& axis)
{
    for (const auto& group : m_seriesGroups) {
        if (group->xAxis().get() != &axis && group->yAxis().get() != &axis)
            continue;
        const auto& members = group->groupedSeries();
        if (std::none_of(
                members.begin(), members.end(), [](const auto& member) { return member->isBarColumnSeries(); }))
            continue;
        group->mapSeries();
        for (const auto& member : members)
            if (auto* series = dynamic_cast<LChartSeries*>(member.get()))
                series->invalidateAllBins();
    }
}

bool LatticeChart::isRadial() const
{
    return NSThread::isMainThread() ? m_isRadial : m_loadingIsRadial;
}

void LatticeChart::setIsRadial(bool radial)
{
    if (NSThread::isMainThread())
        m_isRadial = radial;
    else
        m_loadingIsRadial = radial;
}

LatticeChart::LoadSnapshot LatticeChart::makeLoadSnapshot() const
{
    LoadSnapshot snapshot;
    const auto& views = subviews();
    snapshot.hasCanvas = std::any_of(views.begin(), views.end(),
        [](const Ref<UIView>& view) { return view && view->isMemberOfClass(LChartCanvas::classObject()); });
    snapshot.source = m_loadSource;
    for (auto [axes, copies] : { std::pair { &m_xAxes, &snapshot.xAxes }, std::pair { &m_yAxes, &snapshot.yAxes } })
        for (const auto& axis : *axes)
            copies->push_back({ axis, axis->axisKey(), axis->axisOrientation(), axis->stubCopyOfAxisForDataLoading(),
                axis->settingsChanged() });
    snapshot.theme = m_theme;
    snapshot.themeChanges = m_themeChanges;
    snapshot.shown = m_series;
    snapshot.announcements = m_announcements;
    return snapshot;
}

std::vector<LChartNewSeriesEntry> LatticeChart::loadNewChartSeriesEntries()
{
    LoadSnapshot snapshot = makeLoadSnapshot();
    auto entries = readLoad(snapshot).entries;
    m_shouldReloadData = false;
    return entries;
}

Ref<LChartAxis> LatticeChart::loadAxisForSeries(const LoadSnapshot& snapshot, LChartDatasource& source,
    int32_t orientation, int32_t seriesIndex, bool& standIn) const
{
    standIn = false;
    const auto& copies = orientation == 1 ? snapshot.yAxes : snapshot.xAxes;
    const Ref<LChartAxis> primary = copies.empty() ? nullptr : copies.front().axis;
    auto& host = const_cast<LatticeChart&>(*this);
    Ref<LChartAxis> chosen = orientation == 1 ? source.sChartYAxisForSeriesAtIndex(host, seriesIndex)
                                              : source.sChartXAxisForSeriesAtIndex(host, seriesIndex);
    if (!chosen)
        return primary;
    // Only what the snapshot recorded is read here: the main thread may be adding the chosen
    // axis, or giving an axis it let go to another chart, while this runs on the loading queue.
    // An axis the snapshot lacks, or of the other orientation, is judged on the main thread when
    // the load is swapped in (loadIsStale); the primary's copy reads the points meanwhile.
    for (const auto& copy : copies)
        if (copy.axis == chosen && copy.orientation == orientation)
            return chosen;
    standIn = true;
    return chosen;
}

LatticeChart::LoadResult LatticeChart::readLoad(const LoadSnapshot& snapshot)
{
    if (!snapshot.hasCanvas)
        LatticeChartLog::logger()->handleFatalErrorWithMessageFromSource(
            "LatticeChart: Couldn't find canvas subview", this);
    // The load reads the source it took, never m_datasource, and stops at the first question
    // after the main thread replaced it: what it read of it is dropped.
    LoadSourceQuestions source([&snapshot]() -> LChartDatasource& {
        if (snapshot.source->replaced)
            throw SourceReplacedWhileRead {};
        return *snapshot.source->source;
    });
    // A chart given no source (`setDatasource(nullptr)`, as the caller lets it go) after the load
    // was queued reads nothing either.
    try {
        if (snapshot.source->source)
            return readLoadFrom(snapshot, source);
    } catch (const SourceReplacedWhileRead&) {
    }
    LoadResult result;
    result.sourceReplaced = true;
    return result;
}

LatticeChart::LoadResult LatticeChart::readLoadFrom(const LoadSnapshot& snapshot, LChartDatasource& source)
{
    LoadResult result;
    auto loader = LChartDataLoader::initWithChartDatasourceErrorHandler(this, &source, LatticeChartLog::logger());
    loader->setChangesAnnouncedBefore(snapshot.announcements);
    // The stub copy of a chosen axis among the snapshot's, or of the primary axis when the
    // series was read against a stand-in; null without axes of the orientation.
    auto stubOf = [&snapshot](int32_t orientation, const Ref<LChartAxis>& axis, bool standIn) -> Ref<LChartAxis> {
        const auto& copies = orientation == 1 ? snapshot.yAxes : snapshot.xAxes;
        if (copies.empty() || !axis)
            return nullptr;
        if (standIn)
            return copies.front().stub;
        for (const auto& copy : copies)
            if (copy.axis == axis)
                return copy.stub;
        return nullptr;
    };

    // A chart without axes of an orientation takes one from its data: made here from the first
    // point with a place, of whichever series has one first, loaded against like the stub of an
    // axis the chart has, and taken by the chart at the swap-in, so the data source is read once.
    Ref<LChartAxis> made[2];
    // Each series with the axes it maps against and is loaded against; the loader reads every
    // series before it fills any, choosing the axes as it reads.
    struct Pending {
        Ref<LChartSeries> series;
        Ref<LChartAxis> mapping[2];
        Ref<LChartAxis> load[2];
    };
    auto offeredList = loader->emptyChartSeries();
    // A series the chart shows is drawn by the main thread: a load on the queue stops before it
    // touches one, and the chart reads the source on the main thread instead.
    if (!NSThread::isMainThread())
        for (const auto& offered : offeredList)
            for (const auto& shown : snapshot.shown)
                if (offered && offered.get() == static_cast<LChartLoadableSeries*>(shown.get())) {
                    result.readsShownSeries = true;
                    return result;
                }
    std::vector<Pending> pending;
    pending.reserve(offeredList.size());
    std::vector<LChartDataLoader::SeriesToFill> fills;
    int32_t index = 0;
    for (const auto& offered : offeredList) {
        auto series = std::dynamic_pointer_cast<LChartSeries>(offered);
        if (!series) {
            ++index;
            continue;
        }
        series->setSeriesIndex(index);
        if (snapshot.theme)
            series->applyStylesFromThemeAtStyleIndexPreservingSetValues(*snapshot.theme, index, true);
        LoadResult::ReadAgainst against;
        Pending entry { series, {}, {} };
        for (int32_t orientation : { 0, 1 }) {
            against.axes[orientation]
                = loadAxisForSeries(snapshot, source, orientation, index, against.standIn[orientation]);
            entry.mapping[orientation] = stubOf(orientation, against.axes[orientation], against.standIn[orientation]);
        }
        result.readAgainst.push_back(std::move(against));
        pending.push_back(std::move(entry));
        size_t slot = pending.size() - 1;
        fills.push_back({ offered, index, [&, slot](const LChartDataLoader::SeriesPoints& read) {
                             auto& entry = pending[slot];
                             for (int32_t orientation : { 0, 1 }) {
                                 if (entry.mapping[orientation] || isRadial())
                                     continue;
                                 if (!made[orientation])
                                     made[orientation] = axisMadeFromPoints(read, orientation);
                                 entry.mapping[orientation] = made[orientation];
                             }
                             // Without an axis at all (a radial chart, or data with no first
                             // value) the points are loaded against throwaway number axes.
                             for (int32_t orientation : { 0, 1 })
                                 entry.load[orientation] = entry.mapping[orientation]
                                     ? entry.mapping[orientation]
                                     : Ref<LChartAxis>(LChartNumberAxis::init());
                             return std::pair { entry.load[0].get(), entry.load[1].get() };
                         } });
        ++index;
    }
    loader->populateChartSeriesWithAxesForPoints(fills);
    result.sourceChanged = loader->sourceChangedWhileRead();
    // A series read before the point that made an axis had no point with a place, so it holds
    // none: it maps against the made axes like the rest, and joins their groups.
    for (auto& entry : pending)
        for (int32_t orientation : { 0, 1 })
            if (!entry.mapping[orientation])
                entry.mapping[orientation] = made[orientation];

    std::vector<Ref<LChartAxisSeries>> loaded;
    for (const auto& entry : pending) {
        result.entries.push_back({ entry.series, entry.mapping[0], entry.mapping[1] });
        if (auto cartesian = asCartesian(entry.series))
            loaded.push_back(cartesian);
        for (const auto& axis : entry.load)
            if (axis && axis != entry.mapping[0] && axis != entry.mapping[1])
                result.throwaway.push_back(axis);
    }
    for (const auto& copies : { &snapshot.xAxes, &snapshot.yAxes })
        for (const auto& copy : *copies)
            copy.stub->initialiseAxisIfNeededFromChartSeries(loaded);
    for (const auto& axis : made)
        if (axis)
            axis->initialiseAxisIfNeededFromChartSeries(loaded);
    // A load on the loading queue leaves the reload flag alone: the layout pass that queued it
    // cleared it, and a reload asked for while it reads must survive to the next layout pass.
    return result;
}

bool LatticeChart::loadIsStale(const LoadResult& result, const LoadSnapshot& snapshot) const
{
    if (result.sourceReplaced || result.readsShownSeries || snapshot.source != m_loadSource
        || snapshot.themeChanges != m_themeChanges)
        return true;
    // What the caller set on an axis since the load took its copy (skips, left-out periods, a
    // default range) would be undone by what the copy hands back at the swap-in.
    for (const auto& copies : { &snapshot.xAxes, &snapshot.yAxes })
        for (const auto& copy : *copies)
            if (copy.axis->settingsChanged() != copy.settings)
                return true;
    if (result.radial)
        return false;
    for (size_t i = 0; i < result.entries.size() && i < result.readAgainst.size(); ++i) {
        if (!asCartesian(result.entries[i].series))
            continue;
        const auto& against = result.readAgainst[i];
        for (int32_t orientation : { 0, 1 }) {
            // Asked again on the main thread, where a data source naming an axis the chart does
            // not hold (or of the wrong orientation) is fatal.
            LChartAxis* now = axisWithOrientationForSeriesWithIndex(orientation, static_cast<int32_t>(i));
            if (against.standIn[orientation] || now != against.axes[orientation].get())
                return true;
        }
    }
    return false;
}

std::vector<Ref<LChartSeriesGroup>> LatticeChart::groupAndMapSeries(const std::vector<LChartNewSeriesEntry>& entries)
{
    if (isRadial())
        return {};
    auto groups = putSeriesIntoGroups(entries);
    for (const auto& entry : entries)
        entry.series->calcMinMax();
    for (const auto& group : groups)
        group->mapSeries();
    return groups;
}

std::vector<Ref<LChartSeriesGroup>> LatticeChart::putSeriesIntoGroups(const std::vector<LChartNewSeriesEntry>& entries)
{
    std::vector<Ref<LChartSeriesGroup>> groups;
    for (const auto& entry : entries)
        addEntryToGroups(entry, groups);
    for (const auto& group : groups)
        group->setStacks();
    return groups;
}

void LatticeChart::addEntryToGroups(const LChartNewSeriesEntry& entry, std::vector<Ref<LChartSeriesGroup>>& groups)
{
    auto series = asCartesian(entry.series);
    // A series with no axis to map against waits for axes made from the data.
    if (!series || !entry.xAxisForMapping || !entry.yAxisForMapping)
        return;
    bool joined = false;
    for (const auto& group : groups) {
        if (group->xAxis() == entry.xAxisForMapping && group->yAxis() == entry.yAxisForMapping
            && group->seriesClass() == series->seriesClass() && group->seriesOrientation() == series->orientation()) {
            group->addSeries(series);
            joined = true;
        }
    }
    if (!joined)
        groups.push_back(LChartSeriesGroup::initWithSeriesAndXAxisAndYAxisErrorHandler(
            series, entry.xAxisForMapping, entry.yAxisForMapping, LatticeChartLog::logger()));
}

void LatticeChart::updateChartWithNewChartSeriesNewSeriesGroups(
    const std::vector<LChartNewSeriesEntry>& entries, const std::vector<Ref<LChartSeriesGroup>>& groups)
{
    // The crosshair's series leaves with the old ones: its tracking ends before the axes take
    // the new series, since an axis that moves its range then (animated, say) redraws at once.
    crosshairChartDidReload();
    m_series.clear();
    for (const auto& entry : entries)
        m_series.push_back(entry.series);
    m_seriesGroups = groups;
    for (const auto& axis : m_xAxes)
        axis->unlinkAllSeries();
    for (const auto& axis : m_yAxes)
        axis->unlinkAllSeries();

    if (m_isRadial) {
        for (const auto& axis : m_xAxes)
            axis->removeViews();
        for (const auto& axis : m_yAxes)
            axis->removeViews();
    } else {
        // Axes made from the data (by the load, which mapped the series against them); a chart
        // whose data gives no first value stays without them (and undrawn) until data arrives.
        // A chart that had no axes when the load began has none now: axes are never all removed.
        for (int32_t orientation : { 0, 1 }) {
            if (!(orientation == 0 ? m_xAxes : m_yAxes).empty())
                continue;
            const Ref<LChartAxis>* made = entries.empty()
                ? nullptr
                : &(orientation == 0 ? entries.front().xAxisForMapping : entries.front().yAxisForMapping);
            auto axis = made && *made ? takeAxisMadeFromData(*made, orientation)
                                      : createAxisFromDataWithOrientation(orientation);
            if (axis && orientation == 0)
                addXAxis(axis);
            else if (axis)
                addYAxis(axis);
        }
        if (m_xAxes.empty() || m_yAxes.empty()) {
            m_seriesGroups.clear();
        } else {
            std::vector<Ref<LChartAxisSeries>> cartesian;
            for (const auto& series : m_series)
                if (auto c = asCartesian(series))
                    cartesian.push_back(c);
            for (const auto& axis : m_xAxes)
                axis->initialiseAxisIfNeededFromChartSeries(cartesian);
            for (const auto& axis : m_yAxes)
                axis->initialiseAxisIfNeededFromChartSeries(cartesian);
            for (size_t i = 0; i < entries.size(); ++i) {
                const auto& entry = entries[i];
                auto series = asCartesian(entry.series);
                if (!series)
                    continue;
                LChartAxis* x = axisWithOrientationForSeriesWithIndex(0, static_cast<int32_t>(i));
                LChartAxis* y = axisWithOrientationForSeriesWithIndex(1, static_cast<int32_t>(i));
                x->linkSeries(series);
                y->linkSeries(series);
                // Only the axis' own stub hands back what the load found. An axis made from the
                // data mapped the series itself: it only takes its GL range from that mapping.
                for (auto [axis, stub] :
                    { std::pair { x, entry.xAxisForMapping.get() }, std::pair { y, entry.yAxisForMapping.get() } }) {
                    if (stub == axis)
                        axis->updateGlRange();
                    else if (stub && stub->axisKey() == axis->axisKey())
                        axis->reconfigureFromStubbedAxisCopy(*stub);
                }
            }
            for (const auto& group : m_seriesGroups) {
                for (const auto& axis : m_xAxes)
                    if (axis->axisKey() == group->xAxis()->axisKey()) {
                        group->setXAxis(axis);
                        break;
                    }
                for (const auto& axis : m_yAxes)
                    if (axis->axisKey() == group->yAxis()->axisKey()) {
                        group->setYAxis(axis);
                        break;
                    }
            }
            for (const auto& axis : m_xAxes)
                updateRangesOnCartesianAxis(*axis);
            for (const auto& axis : m_yAxes)
                updateRangesOnCartesianAxis(*axis);
        }
    }
    if (LChartCanvasOverlay* overlay = canvasOverlayView())
        overlay->enableAppropriateGestureRecognisers();
    if (m_legend && !m_legend->isHidden())
        m_legend->reload();
    m_canvas->setReloadedData(true);
    m_canvas->setRedrawGL(true);
}
