/*
 * Stacks the chart's layers, lays out the plot area and runs the frame loop. layoutSubviews
 * measures the axes, gives the plot area the room they leave, and marks the render view for
 * display; that view's drawRect comes back to drawChart, which draws the series and queues another
 * frame while something still moves. Layout must come first, as drawing relies on the plot frame
 * it stores. The flags for reloaded data, changed orientation and rendering in progress carry
 * state between the two, and drawChart clears them at its end. Radial charts take their own branch
 * in both.
 */
#include "charts/view/LChartCanvas.h"
#include "charts/view/LChartCanvasOverlay.h"
#include "charts/view/LChartThreadWarnings.h"

#include "charts/LChartAxis.h"
#include "charts/LChartAxisStyle.h"
#include "charts/LChartDataSeries.h"
#include "charts/LChartDonutSeriesStyle.h"
#include "charts/LChartInternalDataPoint.h"
#include "charts/LChartPieSeries.h"
#include "charts/LChartSeriesGroup.h"
#include "charts/LChartTitle.h"
#include "charts/LChartTitleStyle.h"
#include "charts/LatticeChartLog.h"
#include "charts/gl/LChartGLView.h"
#include "charts/view/LChartAnnotation.h"
#include "charts/view/LChartCanvasUnderlay.h"
#include "charts/view/LatticeChart.h"
#include "foundation/NSNotificationCenter.h"
#include "foundation/NSRunLoop.h"
#include "graphics/CGAffineTransform.h"
#include "graphics/UIColor.h"
#include "uikit/UIDevice.h"

#include <algorithm>
#include <atomic>

VX_REGISTER_CLASS(LChartCanvasRenderView);
VX_REGISTER_CLASS(LChartCanvas);

namespace {

// Ignores changes of up to about 5 percent, so small shifts do not count as a new size: after 200,
// a width of 195 is unchanged and 211 is changed. A last size of 0, as before the first layout,
// counts as changed.
bool sizeChanged(float now, float last)
{
    return now < 0.95f * last || now > 1.05f * last || last == 0;
}

} // namespace

Ref<LChartCanvasRenderView> LChartCanvasRenderView::initWithCanvas(LChartCanvas* canvas)
{
    auto view = makeView<LChartCanvasRenderView>(CGRectMake(0, 0, 1, 1));
    view->m_canvas = canvas;
    view->setBackgroundColor(UIColor::clearColor());
    return view;
}

// The way from the display cycle into drawing: setNeedsToRenderChart marks this view, and its
// drawing pass calls the canvas.
void LChartCanvasRenderView::drawRect(CGRect rect)
{
    if (m_canvas)
        m_canvas->drawChart(rect);
}

Ref<LChartCanvas> LChartCanvas::initWithFrameUsingChart(CGRect frame, LatticeChart* chart)
{
    auto canvas = makeView<LChartCanvas>(frame);
    canvas->setClipsToBounds(true);
    canvas->m_chart = chart;
    CGRect bounds = canvas->bounds();
    canvas->m_glView = LChartGLView::initWithFrame(bounds);
    canvas->m_renderView = LChartCanvasRenderView::initWithCanvas(canvas.get());
    canvas->m_underlay = LChartCanvasUnderlay::initWithFrameUsingChart(bounds, chart);
    canvas->m_underlayForAnnotations = UIView::initWithFrame(bounds);
    canvas->m_underlayForAnnotations->setClipsToBounds(true);
    canvas->m_overlay = LChartCanvasOverlay::initWithFrameUsingChartAndCanvas(bounds, chart, canvas.get());
    canvas->m_glView->setUserInteractionEnabled(false);
    canvas->m_underlay->setUserInteractionEnabled(false);
    // The render view is left out because frameLayers places it by centre and scale, and
    // autoresizing would alter its unit bounds.
    for (const Ref<UIView>& layer :
        { Ref<UIView>(canvas->m_glView), canvas->m_underlay, canvas->m_overlay, canvas->m_underlayForAnnotations })
        layer->setAutoresizingMask(kLChartAllAutoresizing);
    canvas->frameLayers(bounds);
    auto device = UIDevice::currentDevice();
    // Paired with the end call in the destructor. The orientation is read once here so that the
    // first notification has something to be compared with.
    device->beginGeneratingDeviceOrientationNotifications();
    NSNotificationCenter::defaultCenter()->addObserver(
        canvas, &LChartCanvas::viewAboutToRotate, UIDeviceOrientationDidChangeNotification, nullptr);
    canvas->m_lastOrientation = device->orientation();
    // The order of adding is the stacking order: annotations that go below the series at the
    // bottom, then the underlay, the GL view and the render view, with the overlay on top to
    // receive gestures.
    canvas->addSubview(canvas->m_underlayForAnnotations);
    canvas->addSubview(canvas->m_underlay);
    canvas->addSubview(canvas->m_glView);
    canvas->addSubview(canvas->m_renderView);
    canvas->addSubview(canvas->m_overlay);
    return canvas;
}

LChartCanvas::~LChartCanvas()
{
    if (m_renderView)
        cancelPreviousPerformRequestsWithTarget(this);
    // The delayed fade-ins of viewAboutToRotate are queued with the layers as targets, so
    // cancelling for the canvas alone would not reach them.
    if (m_underlay)
        cancelPreviousPerformRequestsWithTarget(m_underlay);
    if (m_overlay)
        cancelPreviousPerformRequestsWithTarget(m_overlay);
    // The underlay exists only if the factory ran, and so only if notifications were begun; the
    // test keeps the two calls balanced.
    if (m_underlay)
        UIDevice::currentDevice()->endGeneratingDeviceOrientationNotifications();
}

void LChartCanvas::viewAboutToRotate(const Ref<NSNotification>&)
{
    UIDeviceOrientation orientation = UIDevice::currentDevice()->orientation();
    // Lying flat or unknown says nothing about how the interface is turned. These are not recorded
    // either, so portrait, face up, portrait counts as no rotation.
    if (orientation == UIDeviceOrientationUnknown || orientation == UIDeviceOrientationFaceUp
        || orientation == UIDeviceOrientationFaceDown || orientation == m_lastOrientation)
        return;
    m_lastOrientation = orientation;
    if (!m_chart || !m_chart->rotatesOnDeviceRotation())
        return;
    // Makes the next layout redraw the tick labels even if the plot area's size stays within the
    // tolerance of sizeChanged; drawChart clears it.
    m_orientationChanged = true;
    constexpr double duration = 0.5;
    // The layers fade out as the rotation starts and back in when it has ended.
    for (const Ref<UIView>& view : { m_underlay, m_overlay }) {
        auto* layer = dynamic_cast<LChartLayer*>(view.get());
        if (!layer)
            continue;
        layer->viewStartRotateWithDuration(duration);
        Weak<UIView> weak = view;
        performSelectorAfterDelay(
            view, "viewEndRotateWithDuration:",
            [weak] {
                if (auto target = weak.lock())
                    dynamic_cast<LChartLayer&>(*target).viewEndRotateWithDuration(duration);
            },
            duration);
    }
}

void LChartCanvas::setFrame(CGRect frame)
{
    CGRect previous = this->frame();
    UIView::setFrame(frame);
    // Autoresizing has no proportions to work from when the old size was empty, so these two
    // layers are fitted by hand. The other layers get their frames from frameLayers at the next
    // layout. The overlay is null until the factory has built it.
    if ((previous.size.width <= 0 || previous.size.height <= 0) && m_overlay) {
        m_overlay->setFrame(bounds());
        m_underlay->setFrame(bounds());
    }
}

void LChartCanvas::frameLayers(CGRect glFrame)
{
    m_glView->setFrame(glFrame);
    m_underlayForAnnotations->setFrame(glFrame);
    // The render view is a unit square stretched over the plot area.
    m_renderView->setTransform(CGAffineTransformIdentity);
    m_renderView->setBounds(CGRectMake(0, 0, 1, 1));
    m_renderView->setCenter(CGPointMake(CGRectGetMidX(glFrame), CGRectGetMidY(glFrame)));
    // With unit bounds the scale equals the size in points: a 300 by 200 plot area gives (300,
    // 200). The floor of 1 keeps the transform from collapsing when the plot area is empty or
    // negative.
    m_renderView->setTransform(CGAffineTransformMakeScale(
        std::max<CGFloat>(glFrame.size.width, 1), std::max<CGFloat>(glFrame.size.height, 1)));
}

// Nests the donuts from the inside out in series order. With radius 100 and two donuts, the hole
// is 20 and the step 37.5, so the rings may reach 57.5 and 95. If their selected slices protrude
// by the default 11.1, the first ends at 46.4, the second starts at 57.5 and ends at 83.9. That
// leaves room for selected slices to move out without running into the next ring.
void LChartCanvas::layoutRadialSeries()
{
    std::vector<LChartDonutSeries*> donuts;
    for (const auto& series : m_chart->series())
        if (auto* donut = dynamic_cast<LChartDonutSeries*>(series.get()))
            donuts.push_back(donut);
    if (donuts.empty())
        return;
    auto n = static_cast<double>(donuts.size());
    CGRect glFrame = m_glView->frame();
    double radius = 0.5 * std::min(glFrame.size.width, glFrame.size.height);
    auto hole = static_cast<float>(0.4 * radius / n);
    auto step = static_cast<float>((0.95 * radius - hole) / n);
    LChartDonutSeries* previous = nullptr;
    for (size_t i = 0; i < donuts.size(); ++i) {
        LChartDonutSeries* donut = donuts[i];
        bool pie = donut->isKindOfClass(LChartPieSeries::classObject());
        float protrusion = pie ? 0.0f : static_cast<float>((radius / n) * 0.6666667 / 3);
        // The selection status holds one entry per data point, so a different number of points
        // makes the old entries meaningless.
        if (donut->selectedStatus().size() != donut->dataSeries()->dataPoints().size())
            donut->resetSelectedStatus();
        // Only a protrusion not set explicitly is filled in. The flag is put back to false so that
        // the value still counts as a default and the next layout works it out again for the new
        // radius.
        if (auto style = donut->style(); style && !style->protrusionSet()) {
            style->setProtrusion(0);
            style->setProtrusionSet(false);
        }
        if (auto style = donut->selectedStyle(); style && !style->protrusionSet()) {
            style->setProtrusion(protrusion);
            style->setProtrusionSet(false);
        }
        auto largestProtrusion = [](LChartDonutSeries* series) {
            float normal = series->style() ? series->style()->protrusion() : 0;
            float selected = series->selectedStyle() ? series->selectedStyle()->protrusion() : 0;
            return std::max(normal, selected);
        };
        // Each ring after the first starts where the one before it ends with its largest
        // protrusion. Only an innermost pie starts at the centre; an innermost donut leaves the
        // hole.
        float inner = previous ? previous->outerRadius() + largestProtrusion(previous) : (pie ? 0.0f : hole);
        float outer = hole + static_cast<float>(i + 1) * step - largestProtrusion(donut);
        donut->setLayoutRadii(inner, outer);
        previous = donut;
        // Existing labels are only moved. New ones are made after the radii are set, and only with
        // a data source to supply them.
        if (!donut->labels().empty()) {
            updateSeriesLabels(*donut);
        } else if (m_chart->datasource()) {
            donut->createLabelsOnChart(m_chart->datasource(), *m_chart);
            for (const auto& label : donut->labels())
                m_overlay->addSubview(label);
        }
    }
}

void LChartCanvas::updateSeriesLabels(LChartDonutSeries& series)
{
    if (series.hidden())
        series.removeLabels();
    const auto& points = series.dataSeries()->dataPoints();
    const auto& labels = series.labels();
    // Bounded by both lists, since labels made for earlier data may differ in number from the
    // points.
    for (size_t i = 0; i < labels.size() && i < points.size(); ++i) {
        const auto& label = labels[i];
        auto index = static_cast<int32_t>(i);
        label->setCenter(series.getSliceCenter(index));
        // A selected slice without a selected style falls back to the normal one, and with no
        // style at all the label is hidden.
        auto style = points[i]->selected() && series.selectedStyle() ? series.selectedStyle() : series.style();
        label->setHidden(!(style && style->showLabels()));
        // Told last, so that what the chart's listener changes on the label is not overwritten in
        // this pass.
        if (m_chart)
            m_chart->notifyAlterLabelForSlice(label, *points[i], index, series);
    }
}

// Donuts know only the canvas, which drawChart hands them; this and the next two methods pass
// their events on to the chart.
void LChartCanvas::radialSeriesDidEndDecelerating(LChartDonutSeries& series)
{
    if (m_chart)
        m_chart->notifyRadialSeriesDidEndDecelerating(series);
}

void LChartCanvas::radialSeriesToggledSelection(LChartDonutSeries& series, int32_t index, CGPoint tap)
{
    if (m_chart)
        m_chart->notifyToggledSelectionForRadialPoint(series, index, tap);
}

void LChartCanvas::radialSeriesNeedsRedraw()
{
    m_glView->setResetAnimationTimer(true);
    if (m_chart)
        m_chart->redrawChartIncludePlotArea(true);
}

void LChartCanvas::setNeedsToRenderChart()
{
    m_renderView->setNeedsDisplay();
}

void LChartCanvas::layoutSubviews()
{
    if (LChartIgnoresRequestOffTheMainThread(LChartThreadWarning::CanvasLayout, this))
        return;
    // Announced once per frame: further layouts before drawChart finishes find the flag set and
    // stay silent.
    if (!m_rendering && m_chart)
        m_chart->notifyRenderStartedWithFullRedraw(m_redrawGL);
    m_rendering = true;
    if (m_chart)
        m_chart->positionLegend();
    UIView::layoutSubviews();
    if (!m_chart)
        return;
    if (m_chart->isRadial()) {
        if (LChartAxis* axis = m_chart->xAxis())
            axis->removeViews();
        if (LChartAxis* axis = m_chart->yAxis())
            axis->removeViews();
        // A radial chart has no axes to make room for, so it takes the whole canvas.
        m_newGlFrame = bounds();
        m_lastGLWidth = static_cast<float>(m_newGlFrame.size.width);
        m_lastGLHeight = static_cast<float>(m_newGlFrame.size.height);
        frameLayers(m_newGlFrame);
        layoutRadialSeries();
        setNeedsToRenderChart();
        return;
    }
    LChartAxis* x = m_chart->xAxis();
    LChartAxis* y = m_chart->yAxis();
    // Until data has given the chart both axes there is no plot area to lay out or draw.
    if (!x || !y) {
        // An empty frame also stops drawChart from drawing series into an outdated plot area.
        m_newGlFrame = CGRectZero;
        return;
    }
    std::vector<LChartAxis*> axes = m_chart->allXAxes();
    for (LChartAxis* axis : m_chart->allYAxes())
        axes.push_back(axis);
    // Labels are measured before the axes are asked for their space, because the plot area is
    // whatever the axes leave over.
    for (LChartAxis* axis : axes)
        axis->sizeTickLabels();
    // Relies on the primary axis being first in a list that is not empty, which the null checks
    // above stand for.
    auto secondaries
        = [](const std::vector<LChartAxis*>& all) { return std::vector<LChartAxis*>(all.begin() + 1, all.end()); };
    calcAxisOffsetsWithInitialToSecondary(*x, secondaries(m_chart->allXAxes()));
    calcAxisOffsetsWithInitialToSecondary(*y, secondaries(m_chart->allYAxes()));

    // Side 0 is the bottom for X axes and the left for Y axes; side 1 is the top and the right.
    float xNormal = m_chart->spaceForAxes(m_chart->xAxes(), 0);
    float xReverse = m_chart->spaceForAxes(m_chart->xAxes(), 1);
    float yNormal = m_chart->spaceForAxes(m_chart->yAxes(), 0);
    float yReverse = m_chart->spaceForAxes(m_chart->yAxes(), 1);
    // A Y axis label on a tick at the end of the axis is centred on the plot area's top or
    // bottom edge: keep room for its outer half, so that it is not cut at the canvas' edge when
    // no X axis stands there. (Label heights follow the font alone, so the plot area does not
    // move as the axes pan; X labels, whose widths change with their texts, are left to the
    // axes' clipping modes.)
    float halfY = 0;
    for (LChartAxis* axis : m_chart->allYAxes()) {
        const auto& style = axis->style();
        if (style && style->majorTickStyle() && style->majorTickStyle()->showLabels())
            halfY = std::max(halfY, axis->largestLabelHeight() / 2);
    }
    xNormal = std::max(xNormal, halfY);
    xReverse = std::max(xReverse, halfY);
    CGRect b = bounds();
    // With bounds of 320 by 240, 40 taken on the left, 30 at the bottom and 8 at the top, the plot
    // area is (40, 8, 280, 202).
    m_newGlFrame = CGRectMake(b.origin.x + yNormal, b.origin.y + xReverse, b.size.width - (yNormal + yReverse),
        b.size.height - (xNormal + xReverse));
    auto width = static_cast<float>(m_newGlFrame.size.width);
    auto height = static_cast<float>(m_newGlFrame.size.height);
    // Compared before the last sizes are overwritten on the next lines.
    bool changed = sizeChanged(width, m_lastGLWidth) || sizeChanged(height, m_lastGLHeight);
    m_lastGLWidth = width;
    m_lastGLHeight = height;
    const CGRect previousGlFrame = m_glView->frame();
    // The layers move before the axes draw, since the axes take their geometry from the GL view's
    // frame. The old frame is kept above to tell whether the crosshair has to move.
    frameLayers(m_newGlFrame);

    for (LChartAxis* axis : axes) {
        axis->drawTickMarksWithGLFrameUsingAxisDrawerNeedToRedrawLabels(
            m_glView->frame(), m_glView.get(), changed || m_orientationChanged);
        axis->drawAxisWithGLFrameUsingAxisDrawer(m_glView->frame(), m_glView.get());
    }
    // The crosshair marks a point of the data, which the axes now map to a new place.
    if (!CGRectEqualToRect(previousGlFrame, m_glView->frame()))
        if (LChartCanvasOverlay* overlay = gestureOverlay())
            overlay->plotAreaDidChange();
    for (LChartAxis* axis : m_chart->allYAxes())
        positionTitleForYAxis(*axis);
    for (LChartAxis* axis : m_chart->allXAxes())
        positionTitleForXAxis(*axis);
    m_chart->positionChartTitle();
    setNeedsToRenderChart();
}

// Stacks secondary axes outward from the primary, with one running total per side; offsets on side
// 1 go negative. With a primary on side 0 needing 40, then a secondary on side 0 and two on side 1
// that need 25 and 20, the offsets are 40, 0 and -25.
void LChartCanvas::calcAxisOffsetsWithInitialToSecondary(LChartAxis& primary, const std::vector<LChartAxis*>& secondary)
{
    float space = primary.spaceRequiredToDrawWithTitle(true);
    bool primaryReverse = primary.axisPosition() == 1;
    float reverse = primaryReverse ? -space : 0;
    float normal = primaryReverse ? 0 : space;
    for (LChartAxis* axis : secondary) {
        if (axis->axisPosition() == 1) {
            axis->setSecondaryAxisOffset(reverse);
            reverse -= axis->spaceRequiredToDrawWithTitle(true);
        } else {
            axis->setSecondaryAxisOffset(normal);
            normal += axis->spaceRequiredToDrawWithTitle(true);
        }
    }
}

namespace {

// Moves the title so its frame starts at (x, y), through its centre so that a rotated title
// keeps its bounds.
void placeTitle(UIView& title, double x, double y, CGSize size)
{
    CGPoint centre = CGPointMake(x + size.width / 2, y + size.height / 2);
    if (!CGPointEqualToPoint(centre, title.center()))
        title.setCenter(centre);
}

int32_t titleStylePosition(LChartAxis& axis)
{
    const auto& style = axis.style();
    return style && style->titleStyle() ? style->titleStyle()->position() : 0;
}

} // namespace

LChartCanvas::TitleFrames LChartCanvas::titleLayoutFrames(const UIView& title) const
{
    // The canvas frame is in its superview's coordinates and the GL frame in the canvas' own. The
    // title's size comes from its frame, which takes in a rotation that its bounds would not show.
    return { frame(), m_glView->frame(), title.frame().size };
}

void LChartCanvas::positionTitleForXAxis(LChartAxis& axis)
{
    const auto& title = axis.titleLabel();
    if (!title || title->isHidden())
        return;
    auto [c, g, size] = titleLayoutFrames(*title);
    double x;
    // Position 1 is the left end, inset by the border, 2 the right end, and any other value the
    // middle.
    switch (titleStylePosition(axis)) {
    case 1:
        x = c.origin.x + g.origin.x + m_chart->borderThickness();
        break;
    case 2:
        x = c.origin.x + g.origin.x + g.size.width - size.width;
        break;
    default:
        x = CGRectGetMidX(g) - size.width / 2;
        break;
    }
    double offset = axis.secondaryAxisOffset();
    double y;
    if (axis.axisPosition() == 1) {
        float bare = axis.spaceRequiredToDrawWithTitle(false);
        // The title adds its height only if the axis reserves room for it, seen from the two space
        // figures differing. With 30 for the bare axis and a title 15 high, the title starts 45
        // above the plot area, shifted by the axis' offset.
        bool titled = axis.spaceRequiredToDrawWithTitle(true) != bare;
        y = c.origin.y + g.origin.y + offset - (bare + (titled ? size.height : 0));
    } else {
        y = c.origin.y + c.size.height + offset - size.height;
    }
    placeTitle(*title, x, y, size);
}

void LChartCanvas::positionTitleForYAxis(LChartAxis& axis)
{
    const auto& title = axis.titleLabel();
    if (!title || title->isHidden())
        return;
    auto [c, g, size] = titleLayoutFrames(*title);
    double y;
    // Position 1 is the bottom end and 2 the top end, inset by the border; any other value centres
    // the title.
    switch (titleStylePosition(axis)) {
    case 1:
        y = c.origin.y + g.origin.y + g.size.height - size.height;
        break;
    case 2:
        y = c.origin.y + g.origin.y + m_chart->borderThickness();
        break;
    default:
        y = CGRectGetMidY(g) - size.height / 2;
        break;
    }
    double x
        = axis.axisPosition() == 1 ? c.origin.x + c.size.width - axis.secondaryAxisOffset() - size.width : c.origin.x;
    placeTitle(*title, x, y, size);
}

void LChartCanvas::drawChart(CGRect)
{
    if (LChartIgnoresRequestOffTheMainThread(LChartThreadWarning::CanvasDrawing, this))
        return;
    // A cartesian chart that has no axes yet has nothing to draw.
    if (!m_chart || (!m_chart->isRadial() && (!m_chart->xAxis() || !m_chart->yAxis())))
        return;
    m_underlayForAnnotations->setBackgroundColor(m_chart->plotAreaBackgroundColor());
    // Read before the flag is cleared below, so a reload is followed by at least one more frame.
    bool more = m_reloadedData;
    bool radial = m_chart->isRadial();
    if (radial) {
        for (const auto& series : m_chart->series())
            if (series->requiresRecalculation())
                m_glView->setResetAnimationTimer(true);
    } else {
        // Groups map their series again before rendering begins, so that the frame draws from
        // current positions.
        for (const auto& group : m_chart->seriesGroups()) {
            if (group->requiresRecalculation()) {
                m_glView->setResetAnimationTimer(true);
                group->mapSeries();
            }
        }
    }
    m_glView->beginRenderWithReloadedDataIsRadialChart(m_reloadedData, radial);
    if (radial) {
        m_glView->setFrame(bounds());
        for (const auto& series : m_chart->series()) {
            if (auto* donut = dynamic_cast<LChartDonutSeries*>(series.get())) {
                donut->setCanvas(this);
                // Both animations step by the time since the last frame before the donut is drawn,
                // and the labels are placed after it, so slices and labels agree within a frame.
                // Each result is stored first, so neither step is skipped by short-circuiting.
                bool turned = donut->rotateWithStep(m_glView->timeIncrement());
                bool moved = donut->moveInOutWithStep(m_glView->timeIncrement());
                donut->drawWithDrawer(*m_glView);
                donut->updateWithDrawer(*m_glView);
                updateSeriesLabels(*donut);
                donut->setRequiresRecalculation(false);
                more = more || turned || moved;
            }
        }
    } else if (m_newGlFrame.size.width > 0 && m_newGlFrame.size.height > 0) {
        m_reloadedData = false;
        // The draw call stands on the left of the "or" so that each group draws even when an
        // earlier one has already asked for more frames.
        for (const auto& group : m_chart->seriesGroups())
            more = group->drawSeriesOnChart(m_chart) || more;
    }
    // Every series' entry or exit animation steps with the frames, whether the series draws
    // anything or not (one without points, or hidden before its first frame, draws nothing),
    // and frames go on until each animated one has ended.
    // A surface without size draws nothing and steps nothing: it asks for no frames either.
    const CGRect surface = m_glView->UIView::bounds();
    // Whether this frame could show anything: a radial chart needs only a surface, a cartesian one
    // a plot area as well.
    const bool drawn = surface.size.width > 0 && surface.size.height > 0
        && (radial || (m_newGlFrame.size.width > 0 && m_newGlFrame.size.height > 0));
    for (const auto& series : m_chart->series()) {
        m_glView->animateSeries(series.get());
        // Without a plot area (axes and legend taking all the room) no frame would step an
        // entry or exit, and nothing of it could be seen: it ends now, rather than stand mid-way.
        if (!drawn && surface.size.width > 0 && surface.size.height > 0)
            series->finishEntryOrExit();
        // Without the drawn test, an animation that cannot be seen would keep asking for frames. A
        // series whose animation is delayed does not keep the loop going either.
        more = more
            || (drawn && series->animationEnabled() && (series->isEntering() || series->isExiting())
                && !series->delayAnimation());
    }
    bool still = m_glView->endRender();
    m_reloadedData = false;
    ++m_framesDrawn;
    if (still || more) {
        auto self = std::static_pointer_cast<LChartCanvas>(shared_from_this());
        // The zero delay puts the request on a later turn of the run loop, after this drawing pass
        // has returned. The block holds a strong reference, so the canvas lives until it has run
        // or been cancelled.
        performSelectorAfterDelay(
            self, "setNeedsToRenderChart", [self] { self->setNeedsToRenderChart(); }, 0);
    }
    // Annotations, and the crosshair, follow the axes as this frame left them.
    for (const auto& annotation : m_chart->annotations())
        annotation->updateViewWithCanvas(*this);
    if (!radial)
        if (LChartCanvasOverlay* overlay = gestureOverlay())
            overlay->crosshairFollowsTheAxes();
    m_orientationChanged = false;
    // Cleared before the chart is told, so a layout caused by that notification opens a new frame
    // with its own start notice.
    m_rendering = false;
    m_chart->notifyRenderFinished();
}

LChartCanvasOverlay* LChartCanvas::gestureOverlay() const
{
    // The factory stores an LChartCanvasOverlay here, so the cast needs no runtime check; the
    // result is null before the factory has set it.
    return static_cast<LChartCanvasOverlay*>(m_overlay.get());
}

void LChartCanvas::enablePanning(bool enable)
{
    if (LChartCanvasOverlay* overlay = gestureOverlay())
        overlay->enablePanning(enable);
}
