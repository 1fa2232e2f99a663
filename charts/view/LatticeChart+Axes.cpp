// Axes: taking, replacing and removing them, the axis host, choosing a series' axes, ranges and
// redraws, programmatic zoom, value texts and the axes' gesture callbacks.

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

std::vector<LChartAxis*> rawAxes(const std::vector<Ref<LChartAxis>>& axes)
{
    std::vector<LChartAxis*> list;
    for (const auto& axis : axes)
        list.push_back(axis.get());
    return list;
}

Ref<LChartCartesianSeries> asCartesian(const Ref<LChartSeries>& series)
{
    return std::dynamic_pointer_cast<LChartCartesianSeries>(series);
}

} // namespace

// Finds the axes by searching what each axis owns, since the link is read from the axis side. The
// owned entries are cast to LChartSeries first, so that addresses of the same type are compared.
// Either half of the pair is null when no axis in that list owns the series.
std::pair<LChartAxis*, LChartAxis*> LatticeChart::linkedAxesForSeries(const LChartSeries* series) const
{
    if (!series)
        return { nullptr, nullptr };
    auto linked = [&](const std::vector<Ref<LChartAxis>>& axes) -> LChartAxis* {
        for (const auto& axis : axes)
            for (const auto& owned : axis->ownedSeries())
                if (dynamic_cast<const LChartSeries*>(owned.get()) == series)
                    return axis.get();
        return nullptr;
    };
    return { linked(m_xAxes), linked(m_yAxes) };
}

// The strict form of linkedAxesForSeries: a series lacking either axis is a fatal error, so
// callers such as pointIsVisibleOnSeries use both pointers without a check.
std::pair<LChartAxis*, LChartAxis*> LatticeChart::axesForSeries(const LChartSeries* series) const
{
    auto log = LatticeChartLog::logger();
    if (!series)
        log->handleFatalErrorWithMessageFromSource("Attempting to find axes for nil series", this);
    auto [x, y] = linkedAxesForSeries(series);
    if (!x || !y)
        log->handleFatalErrorWithMessageFromSource(
            NSString::stringWithFormat("Couldn't find axis for series \"%s\"%s", series->description(),
                m_xAxes.empty() && m_yAxes.empty() ? " (this chart has no axes)" : ""),
            this);
    return { x, y };
}

// Checks the axis, dresses it from the theme and ties it to this chart, but leaves the axis lists
// to its callers: addXAxis and addYAxis append it afterwards, and replaceAxisWithAxisInArray puts
// it in the old axis' place. The checks come before any change to the axis. The canvas must
// already exist, as its frame becomes the axis frame.
void LatticeChart::takeAxis(const Ref<LChartAxis>& axis, int32_t orientation)
{
    auto log = LatticeChartLog::logger();
    if (!axis)
        log->handleFatalErrorWithMessageFromSource("Cannot assign a nil axis to the chart", this);
    // An axis this chart already holds says so, rather than that it belongs to another chart.
    if (isOwningAxis(axis.get()))
        log->handleFatalErrorWithMessageFromSource(
            NSString::stringWithFormat("LChartAxis at %p is already in use as a chart axis. Each chart axis must use a "
                                       "distinct object.",
                static_cast<const void*>(axis.get())),
            this);
    if (axis->chart())
        log->handleFatalErrorWithMessageFromSource(
            NSString::stringWithFormat("LChartAxis at %p already belongs to another "
                                       "chart at %p",
                static_cast<const void*>(axis.get()), static_cast<const void*>(axis->chart())),
            this);
    axis->setAxisOrientation(orientation);
    // The theme's axis style fills in what the user did not set on the axis, and its title
    // style dresses the axis' title label.
    if (m_theme) {
        const Ref<LChartAxisStyle>& themeStyle = orientation == 0 ? m_theme->xAxisStyle() : m_theme->yAxisStyle();
        if (themeStyle) {
            applyStyleToAxisPreservingSetValues(themeStyle, *axis, true);
            if (const auto& titleStyle = themeStyle->titleStyle()) {
                const auto& label = axis->titleLabel();
                label->setTextColor(titleStyle->textColor());
                label->setFont(titleStyle->font());
                label->setMinimumFontSize(titleStyle->minimumFontSize());
                label->setTextAlignment(static_cast<NSTextAlignment>(titleStyle->textAlign()));
                label->setBackgroundColor(titleStyle->backgroundColor());
            }
        }
    }
    axis->setAxisFrame(m_canvas->frame());
    axis->setChart(this);
    setNeedsLayoutIfHaveAxesAndData();
    axis->titleLabel()->setAutoresizingMask(kLChartAllAutoresizing);
    addSubview(axis->titleLabel());
}

// takeAxis has to run before the axis joins the list, because it treats an axis already found
// there as a reuse. Panning is worked out last, as it reads the finished list.
void LatticeChart::addXAxis(const Ref<LChartAxis>& axis)
{
    takeAxis(axis, 0);
    m_xAxes.push_back(axis);
    axisPanningChanged();
}

void LatticeChart::addYAxis(const Ref<LChartAxis>& axis)
{
    takeAxis(axis, 1);
    m_yAxes.push_back(axis);
    axisPanningChanged();
}

void LatticeChart::setXAxis(const Ref<LChartAxis>& axis)
{
    if (m_xAxes.empty())
        addXAxis(axis);
    else
        replaceXAxisWithAxis(m_xAxes.front(), axis);
}

void LatticeChart::setYAxis(const Ref<LChartAxis>& axis)
{
    if (m_yAxes.empty())
        addYAxis(axis);
    else
        replaceYAxisWithAxis(m_yAxes.front(), axis);
}

void LatticeChart::replaceXAxisWithAxis(const Ref<LChartAxis>& old, const Ref<LChartAxis>& axis)
{
    replaceAxisWithAxisInArray(old, axis, m_xAxes);
}

void LatticeChart::replaceYAxisWithAxis(const Ref<LChartAxis>& old, const Ref<LChartAxis>& axis)
{
    replaceAxisWithAxisInArray(old, axis, m_yAxes);
}

// Swaps an axis in place, so the new one keeps the position in the list and with it the role of
// primary or secondary. An old axis that the list does not hold is fatal. So is handing in the
// same axis as old and new, through the ownership check in takeAxis.
void LatticeChart::replaceAxisWithAxisInArray(
    const Ref<LChartAxis>& oldAxis, const Ref<LChartAxis>& axis, std::vector<Ref<LChartAxis>>& axes)
{
    // A copy: the caller may hand in the array's own element, which is overwritten below.
    Ref<LChartAxis> old = oldAxis;
    auto log = LatticeChartLog::logger();
    if (!axis)
        log->handleFatalErrorWithMessageFromSource(
            NSString::stringWithFormat(
                "Cannot replace old axis at %p with a nil axis", static_cast<const void*>(old.get())),
            this);
    auto place = std::find(axes.begin(), axes.end(), old);
    if (!old || place == axes.end())
        log->handleFatalErrorWithMessageFromSource(
            NSString::stringWithFormat(
                "Cannot replace axis at %p as it is not assigned to the chart", static_cast<const void*>(old.get())),
            this);
    // The orientation is told by the address of the list, so callers must pass the chart's own
    // m_xAxes or m_yAxes and not a copy.
    takeAxis(axis, &axes == &m_xAxes ? 0 : 1);
    old->removeViews();
    *place = axis;
    // The series go over while the old axis still lists them; once it has been unlinked below
    // there would be nothing left to hand on.
    for (const auto& series : old->ownedSeries())
        axis->linkSeries(series);
    // The old axis no longer points at this chart, so it can join another and never reaches
    // this chart once it is gone.
    old->unlinkAllSeries();
    old->setChart(nullptr);
    m_shouldReloadData = true;
    // Panning follows the axes the chart now holds, the new one counted.
    axisPanningChanged();
}

void LatticeChart::removeXAxis(const Ref<LChartAxis>& axis)
{
    removeAxisFrom(axis, m_xAxes);
}

void LatticeChart::removeYAxis(const Ref<LChartAxis>& axis)
{
    removeAxisFrom(axis, m_yAxes);
}

// Takes an axis off the chart and hands its series to the primary axis, or to the second one when
// the primary itself leaves. Unlike a bad replacement, a bad removal is logged as an ordinary
// error and changes nothing. One axis must stay in each list, so that there is an heir.
void LatticeChart::removeAxisFrom(const Ref<LChartAxis>& leaving, std::vector<Ref<LChartAxis>>& axes)
{
    // A copy: the caller may hand in the array's own element, which is erased below.
    Ref<LChartAxis> axis = leaving;
    auto log = LatticeChartLog::logger();
    if (axes.size() <= 1) {
        log->handleErrorWithMessageFromSource("Can't remove a primary axis", this);
        return;
    }
    auto place = std::find(axes.begin(), axes.end(), axis);
    if (!axis || place == axes.end()) {
        log->handleErrorWithMessageFromSource(
            NSString::stringWithFormat("Axis not present: %s", axis ? axis->description() : std::string("(null)")),
            this);
        return;
    }
    // The primary axis itself leaves only when another takes its place: its series go to the
    // axis that becomes primary.
    const Ref<LChartAxis>& heir = place == axes.begin() ? axes[1] : axes.front();
    axis->removeViews();
    for (const auto& series : axis->ownedSeries())
        heir->linkSeries(series);
    axis->unlinkAllSeries();
    axis->setChart(nullptr);
    // The heir is a reference to a slot in the vector, and erasing shifts the slots. With A, B and
    // C, removing A makes B in slot 1 the heir, but after the erase slot 1 holds C. The copy keeps
    // B.
    Ref<LChartAxis> kept = heir;
    axes.erase(place);
    axisPanningChanged();
    // Groups drawn against the axis move to the heir and are mapped again on its ranges, so
    // nothing is drawn against an axis the chart no longer has.
    bool moved = false;
    for (const auto& group : m_seriesGroups) {
        if (group->xAxis() == axis)
            group->setXAxis(kept);
        else if (group->yAxis() == axis)
            group->setYAxis(kept);
        else
            continue;
        moved = true;
    }
    if (!moved)
        return;
    // The heir's range is initialised first, since the groups are then mapped on it. The remapping
    // covers every group on the heir, including those it had before, because they share its range.
    // The GL range and the axis' own ranges are updated after the mapping, and the canvas is told
    // to redraw last.
    kept->initialiseAxisIfNeededFromChartSeries(kept->ownedSeries());
    for (const auto& group : m_seriesGroups)
        if (group->xAxis() == kept || group->yAxis() == kept)
            group->mapSeries();
    kept->updateGlRange();
    updateRangesOnCartesianAxis(*kept);
    m_canvas->setRedrawGL(true);
}

// Compares addresses in both lists, so an x axis offered as a y axis is found as well.
bool LatticeChart::isOwningAxis(const LChartAxis* axis) const
{
    auto same = [axis](const Ref<LChartAxis>& each) { return each.get() == axis; };
    return std::any_of(m_xAxes.begin(), m_xAxes.end(), same) || std::any_of(m_yAxes.begin(), m_yAxes.end(), same);
}

LChartDrawer* LatticeChart::glView() const
{
    return m_canvas ? m_canvas->glView().get() : nullptr;
}

Ref<UIView> LatticeChart::canvasOverlay() const
{
    return m_canvas ? m_canvas->overlay() : nullptr;
}

Ref<UIView> LatticeChart::canvasUnderlay() const
{
    return m_canvas ? m_canvas->underlay() : nullptr;
}

std::vector<LChartAxis*> LatticeChart::allXAxes() const
{
    return rawAxes(m_xAxes);
}

std::vector<LChartAxis*> LatticeChart::allYAxes() const
{
    return rawAxes(m_yAxes);
}

// Sides are told apart only as 1 or not 1. With positions 0, 1 and 0 needing 40, 30 and 20 points,
// side 1 gets 30 and any other side gets 40 + 20 = 60.
float LatticeChart::spaceForAxes(const std::vector<Ref<LChartAxis>>& axes, int32_t side) const
{
    float space = 0;
    for (const auto& axis : axes)
        if ((axis->axisPosition() == 1) == (side == 1))
            space += axis->spaceRequiredToDrawWithTitle(true);
    return space;
}

// A group counts if it uses the axis in either direction. Ranges that are missing or lack an end
// are dropped, so callers can read minimum and maximum without testing for nil.
std::vector<Ref<LChartRange>> LatticeChart::visibleRangesOfSeriesGroupsOnAxis(const LChartAxis& axis) const
{
    std::vector<Ref<LChartRange>> ranges;
    for (const auto& group : m_seriesGroups) {
        if (group->xAxis().get() != &axis && group->yAxis().get() != &axis)
            continue;
        Ref<LChartRange> range = group->visibleRangeForAxis(axis);
        if (range && !range->minimum().isNil() && !range->maximum().isNil())
            ranges.push_back(range);
    }
    return ranges;
}

void LatticeChart::setNeedsLayoutIfHaveAxesAndData()
{
    if (m_datasource && (m_isRadial || (!m_xAxes.empty() && !m_yAxes.empty())))
        setNeedsLayout();
}

// With automatic ranges off, the axis is only adjusted to its panning limits. With them on, an
// axis that has a default range gets its zoom reset at once, without animation; one without a
// default keeps what updateRanges produced.
void LatticeChart::updateRangesOnCartesianAxis(LChartAxis& axis)
{
    axis.updateRanges();
    if (!m_autoCalculateAxisRanges)
        axis.adjustRangesIfDataIsOutsideOfAllowedPanningLimits();
    else if (axis.defaultRangeInternal())
        axis.resetZoomLevelWithAnimation(false);
}

// Brings what depends on the axes up to date: bar columns, layout, crosshair, annotations and tick
// labels. With includePlotArea the series also drop their bins and the animation timer is reset.
// The canvas may not exist yet, in which case its share is skipped.
void LatticeChart::redrawChartIncludePlotArea(bool includePlotArea)
{
    std::vector<Ref<LChartAxisSeries>> all;
    for (const auto& series : m_series)
        if (auto cartesian = asCartesian(series))
            all.push_back(cartesian);
    for (const auto& group : m_seriesGroups) {
        if (!group->requiresRecalculation())
            continue;
        for (const auto& axis : { group->xAxis(), group->yAxis() }) {
            axis->setRecalculateBarColumnsRequired(true);
            axis->recalculateBarColumns(all);
        }
    }
    if (includePlotArea) {
        for (const auto& series : m_series)
            series->invalidateAllBins();
        if (m_canvas)
            m_canvas->glView()->setResetAnimationTimer(true);
    }
    setNeedsLayoutIfHaveAxesAndData();
    if (m_canvas)
        m_canvas->setNeedsLayout();
    if (LChartCanvasOverlay* overlay = canvasOverlayView())
        overlay->positionCrosshairIfVisible();
    // Annotations, like the crosshair, follow the axes at once rather than with the next frame.
    if (m_canvas)
        for (const auto& annotation : m_annotations)
            annotation->updateViewWithCanvas(*m_canvas);
    for (const auto& axis : allAxes())
        axis->restyleTickLabels();
}

LChartAxis* LatticeChart::axisWithOrientationForSeriesWithIndex(int32_t orientation, int32_t seriesIndex) const
{
    return axisForSeriesAmongAxes(orientation, seriesIndex, m_xAxes, m_yAxes);
}

// The data source chooses first. If it gives no axis, or there is no data source, the first axis
// of the list for that orientation serves, and null comes back when that list is empty. The lists
// are parameters, so the choice need not be among the chart's current axes.
LChartAxis* LatticeChart::axisForSeriesAmongAxes(int32_t orientation, int32_t seriesIndex,
    const std::vector<Ref<LChartAxis>>& xAxes, const std::vector<Ref<LChartAxis>>& yAxes) const
{
    Ref<LChartAxis> chosen;
    if (m_datasource) {
        auto& host = const_cast<LatticeChart&>(*this);
        chosen = orientation == 1 ? m_datasource->sChartYAxisForSeriesAtIndex(host, seriesIndex)
                                  : m_datasource->sChartXAxisForSeriesAtIndex(host, seriesIndex);
    }
    if (!chosen) {
        const auto& axes = orientation == 1 ? yAxes : xAxes;
        return axes.empty() ? nullptr : axes.front().get();
    }
    auto log = LatticeChartLog::logger();
    auto same = [&chosen](const Ref<LChartAxis>& each) { return each == chosen; };
    // Both lists are searched, so an x axis returned for a y question passes here and gets the
    // more exact orientation message below. Being in a list also keeps the axis alive after the
    // local reference is gone, which matters as a plain pointer is returned.
    if (std::none_of(xAxes.begin(), xAxes.end(), same) && std::none_of(yAxes.begin(), yAxes.end(), same))
        log->handleFatalErrorWithMessageFromSource(
            NSString::stringWithFormat(
                "Axis %p has not been assigned to this chart", static_cast<const void*>(chosen.get())),
            this);
    if (chosen->axisOrientation() != orientation)
        log->handleFatalErrorWithMessageFromSource(
            NSString::stringWithFormat("Axis at %p is the wrong orientation", static_cast<const void*>(chosen.get())),
            this);
    return chosen.get();
}

// The value's type picks the axis: a date-time axis for dates, a number axis for numbers and a
// category axis for anything else that is set, such as text. A nil or null value gives no axis, so
// callers have to test the result.
Ref<LChartAxis> LatticeChart::axisForValue(const Value& value)
{
    if (value.isDate())
        return LChartDateTimeAxis::init();
    if (value.isNumber())
        return LChartNumberAxis::init();
    if (!value.isNilOrNull())
        return LChartCategoryAxis::init();
    return nullptr;
}

// Only the first point with a finite place is asked. If its value yields no axis the result is
// null, and later points are not tried. Both the reported count and the vector's size bound the
// loop, so it stops at the smaller of the two.
Ref<LChartAxis> LatticeChart::axisMadeFromPoints(const LChartDataLoader::SeriesPoints& read, int32_t orientation)
{
    // The first point the load keeps: the first one, passing over any without a finite place.
    for (int32_t i = 0; i < read.count && static_cast<size_t>(i) < read.points.size(); ++i) {
        const auto& point = read.points[static_cast<size_t>(i)];
        if (!point || !LChartDataLoader::pointHasFinitePlace(*point))
            continue;
        auto axis = axisForValue(orientation == 0 ? point->sChartXValue() : point->sChartYValue());
        if (axis)
            axis->setAxisOrientation(orientation);
        return axis;
    }
    return nullptr;
}

// Links every cartesian series to an axis made from the data and returns that same axis. It is not
// added to the chart's lists here, nor is its chart set; that is left to the caller.
Ref<LChartAxis> LatticeChart::takeAxisMadeFromData(const Ref<LChartAxis>& axis, int32_t orientation) const
{
    LatticeChartLog::logInfoWithMessageFromSource(Value::dictionary({ { Value("Axis"), Value(axis->description()) } }),
        NSString::stringWithFormat("Defaulting %c-axis", orientation == 0 ? 'x' : 'y'), this);
    for (const auto& series : m_series)
        if (auto cartesian = asCartesian(series))
            axis->linkSeries(cartesian);
    return axis;
}

// Judges by the first point of the first series alone, so an empty first series gives null even
// when later ones have points.
Ref<LChartAxis> LatticeChart::createAxisFromDataWithOrientation(int32_t orientation) const
{
    if (m_series.empty() || m_series.front()->dataSeries()->dataPoints().empty())
        return nullptr;
    const auto& first = m_series.front()->dataSeries()->dataPoints().front();
    auto axis = axisForValue(orientation == 0 ? first->xValue() : first->yValue());
    return axis ? takeAxisMadeFromData(axis, orientation) : nullptr;
}

std::vector<Ref<LChartAxis>> LatticeChart::allAxes() const
{
    std::vector<Ref<LChartAxis>> axes = m_xAxes;
    axes.insert(axes.end(), m_yAxes.begin(), m_yAxes.end());
    return axes;
}

LChartAxis* LatticeChart::firstAxisIn(const std::vector<Ref<LChartAxis>>& axes, char orientation) const
{
    if (axes.empty()) {
        LatticeChartLog::logger()->handleErrorWithMessageFromSource(
            NSString::stringWithFormat("No primary %c-axis to customize.", orientation), this);
        return nullptr;
    }
    return axes.front().get();
}

// Without an x axis the result is empty even if a y axis exists, so a first element is the primary
// x axis and a second the primary y axis.
std::vector<LChartAxis*> LatticeChart::primaryAxes() const
{
    std::vector<LChartAxis*> axes;
    if (m_xAxes.empty())
        return axes;
    axes.push_back(m_xAxes.front().get());
    if (!m_yAxes.empty())
        axes.push_back(m_yAxes.front().get());
    return axes;
}

std::vector<Ref<LChartAxis>> LatticeChart::secondaryXAxes() const
{
    return m_xAxes.size() > 1 ? std::vector<Ref<LChartAxis>>(m_xAxes.begin() + 1, m_xAxes.end())
                              : std::vector<Ref<LChartAxis>>();
}

std::vector<Ref<LChartAxis>> LatticeChart::secondaryYAxes() const
{
    return m_yAxes.size() > 1 ? std::vector<Ref<LChartAxis>>(m_yAxes.begin() + 1, m_yAxes.end())
                              : std::vector<Ref<LChartAxis>>();
}

std::vector<Ref<LChartAxis>> LatticeChart::secondaryAxes() const
{
    auto axes = secondaryXAxes();
    auto y = secondaryYAxes();
    axes.insert(axes.end(), y.begin(), y.end());
    return axes;
}

// The same point and range go to every axis, secondary ones included, and each reads the numbers
// on its own scale.
void LatticeChart::zoomToPointWithRange(LChartPoint point, LChartSize range)
{
    for (const auto& axis : m_xAxes)
        axis->zoomToPointWithRange(point.x, range.width);
    for (const auto& axis : m_yAxes)
        axis->zoomToPointWithRange(point.y, range.height);
}

// The series must be linked to both axes, or the lookup is fatal. A series that is not an
// LChartAxisSeries is passed on as null.
bool LatticeChart::pointIsVisibleOnSeries(LChartPoint point, const LChartSeries& series) const
{
    auto [x, y] = axesForSeries(&series);
    auto cartesian = dynamic_cast<const LChartAxisSeries*>(&series);
    return x->valueIsVisibleOnSeries(point.x, cartesian) && y->valueIsVisibleOnSeries(point.y, cartesian);
}

std::string LatticeChart::stringForIdXAndIdYUsingSeries(
    const Value& x, const Value& y, const LChartSeries& series) const
{
    auto [xAxis, yAxis] = axesForSeries(&series);
    return NSString::stringWithFormat("%s, %s", xAxis->stringForId(x), yAxis->stringForId(y));
}

// A missing axis leaves its half empty but the comma stays: without an x axis and with a y text of
// 12, the result is a comma, a space and 12.
std::string LatticeChart::stringForXAndYUsingXAxisAndYAxis(
    double x, double y, LChartAxis* xAxis, LChartAxis* yAxis) const
{
    return NSString::stringWithFormat(
        "%@, %@", xAxis ? xAxis->stringForValue(x) : std::string(), yAxis ? yAxis->stringForValue(y) : std::string());
}

// A nil series falls back on the chart's xAxis() and yAxis(), while a series that lacks an axis is
// fatal in axesForSeries.
std::string LatticeChart::stringForXAndYUsingSeries(double x, double y, const LChartSeries* series) const
{
    if (!series)
        return stringForXAndY(x, y);
    auto [xAxis, yAxis] = axesForSeries(series);
    return stringForXAndYUsingXAxisAndYAxis(x, y, xAxis, yAxis);
}

std::string LatticeChart::stringForXAndY(double x, double y) const
{
    return stringForXAndYUsingXAxisAndYAxis(x, y, xAxis(), yAxis());
}

// One axis that allows panning is enough to turn it on for the overlay, so this has to run again
// after each change to the lists.
void LatticeChart::axisPanningChanged()
{
    bool panning = false;
    for (LChartAxis* axis : allXAxes())
        panning = panning || axis->enableGesturePanning();
    for (LChartAxis* axis : allYAxes())
        panning = panning || axis->enableGesturePanning();
    if (LChartCanvasOverlay* overlay = canvasOverlayView())
        overlay->enablePanning(panning);
}

// The axes report their zooming and panning here and the chart passes it on to the canvas overlay,
// as the callbacks below do too. Without an overlay the report is dropped.
void LatticeChart::axisIsZooming(LChartAxis& axis)
{
    if (LChartCanvasOverlay* overlay = canvasOverlayView())
        overlay->axisIsZooming(axis);
}

void LatticeChart::axisIsPanning(LChartAxis& axis)
{
    if (LChartCanvasOverlay* overlay = canvasOverlayView())
        overlay->axisIsPanning(axis);
}

void LatticeChart::axisFinishedMomentumZooming(LChartAxis& axis)
{
    if (LChartCanvasOverlay* overlay = canvasOverlayView())
        overlay->axisFinishedMomentumZooming(axis);
}

void LatticeChart::axisFinishedMomentumPanning(LChartAxis& axis)
{
    if (LChartCanvasOverlay* overlay = canvasOverlayView())
        overlay->axisFinishedMomentumPanning(axis);
}
